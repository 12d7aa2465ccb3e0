// zip_file.h -- pallis's repair object.
#pragma once

#include <cstdint>
#include <string>

#include "communicator.h"
#include "file_type.h"
#include "options.h"

namespace kendor {

class CZIPFile1 : public CFileType {
 public:
  explicit CZIPFile1(const CCommunicator& communicator)
      : communicator_(communicator), options_(COptions::PallisDefaults()) {}

  // Rebuilds the archive at `source` into a well-formed one at `destination`. True when at
  // least one member was recovered. Never throws.
  bool Repair(const std::u16string& source, const std::u16string& destination);

 private:
  const CCommunicator& communicator_;
  COptions options_;
};

}  // namespace kendor
