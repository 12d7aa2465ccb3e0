// zip_output.h -- the rebuilt archive as it is written: sequential, buffered writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file.h"

namespace kendor {

// A plain file written from start to end. Small records collect in a buffer so that a member's
// header, name and extra field cost one system call between them; large blocks go straight to
// the file. Whatever was written reaches the file when it is closed or destroyed, also when a
// run is abandoned half-way.
class CZIPOutputFile : public CFile {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  CZIPOutputFile();
  ~CZIPOutputFile() override;

  // Throws CFileException when the file cannot be written.
  void Write(const void* data, std::size_t count);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  // Offset of the next byte written.
  uint64_t GetPosition() const { return position_; }

  // Writes out the buffer, then closes.
  void Close() override;
  void Abort() override;

 protected:
  // Writes `count` bytes at `offset` through the platform; tests replace it to fail writes.
  virtual void WriteAt(const uint8_t* data, std::size_t count, uint64_t offset);

 private:
  void FlushBuffer();

  std::vector<uint8_t> buffer_;
  uint64_t flushed_ = 0;   // bytes already in the file
  uint64_t position_ = 0;  // bytes written by the caller
};

}  // namespace kendor
