// zip_source.h -- the damaged archive as the member scan reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "file_ex.h"

namespace kendor {

// Reads the source through its CFileEx windows for the small reads of headers and signatures,
// and searches long stretches for the next member boundary through a large buffer of its own,
// so that a damaged region costs a memchr per candidate byte rather than a read per offset.
class CZIPSource {
 public:
  static constexpr uint64_t kNotFound = UINT64_MAX;

  explicit CZIPSource(CFileEx& file);
  virtual ~CZIPSource();
  CZIPSource(const CZIPSource&) = delete;
  CZIPSource& operator=(const CZIPSource&) = delete;

  uint64_t Length() const { return length_; }

  // Reads up to `count` bytes at `offset`; the number delivered (short only at the end).
  virtual std::size_t ReadAt(uint64_t offset, void* buffer, std::size_t count);

  // The first offset in [from, limit) where one of the four member-boundary signatures (local
  // header, data descriptor, archive extra data, central directory) starts and is whole before
  // the end of the file; kNotFound when there is none.
  virtual uint64_t FindBoundarySignature(uint64_t from, uint64_t limit);

 protected:
  CFileEx& File() { return file_; }

 private:
  bool FillSearchBuffer(uint64_t offset);

  CFileEx& file_;
  uint64_t length_;
  std::unique_ptr<uint8_t[]> searchBuffer_;
  uint64_t searchStart_ = 0;
  std::size_t searchValid_ = 0;
};

// True when the four bytes at `offset` hold a member-boundary signature.
bool IsBoundarySignature(uint32_t signature);

}  // namespace kendor
