// file.h -- a plain file: open with access and share modes, positioned reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "exceptions.h"

namespace kendor {

class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,  // others may neither read-lock nor write-lock the file
    shareDenyWrite = 0x0020,  // others may not hold a write lock while the file is open
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,      // create, truncating an existing file
    modeNoTruncate = 0x2000,  // with modeCreate: keep an existing file's content
  };
  enum SeekOrigin { begin = 0, current = 1, end = 2 };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens `path` (UTF-8). Share modes are taken as open-file-description locks, so another
  // program that holds a conflicting lock makes the open fail with a sharing violation.
  virtual bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr);
  virtual void Close();
  // Closes without reporting errors.
  virtual void Abort();
  virtual uint64_t GetLength() const;
  virtual void SetLength(uint64_t length);
  virtual void Flush();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& GetFilePath() const { return path_; }

 protected:
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace kendor
