// file_type.h -- common base of the engines' repair objects.
#pragma once

namespace kendor {

class CFileType {
 public:
  CFileType() = default;
  virtual ~CFileType() = default;
  CFileType(const CFileType&) = delete;
  CFileType& operator=(const CFileType&) = delete;
};

}  // namespace kendor
