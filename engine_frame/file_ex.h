// file_ex.h -- the fault-tolerant buffered file the engines scan damaged inputs with.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "file.h"

namespace kendor {

// A file read through two cache windows, with a position of its own. The engines scan their
// inputs byte by byte, re-reading a few bytes at each offset; the windows turn those reads into
// memory copies. Reads below the windows go to the platform in sector-sized pieces, and a piece
// the platform cannot read is delivered as zero bytes, so one bad sector costs only its own
// bytes and never fails the read.
class CFileEx : public CFile {
 public:
  static constexpr uint32_t kDefaultSectorSize = 512;

  explicit CFileEx(uint32_t windowSize);
  ~CFileEx() override;

  bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr) override;
  void Close() override;
  void Abort() override;
  void SetLength(uint64_t length) override;
  void Flush() override;

  // Bytes delivered; fewer than asked only at the end of the file (the end-reached flag is then
  // set). Unreadable regions come back as zeros and do not count as short.
  std::size_t Read(void* buffer, std::size_t count) {
    // The scan's reads of a few bytes nearly always lie inside a window: copied here, inline.
    if (Window* window = WindowHoldingAll(count)) {
      std::memcpy(buffer, window->data + (position_ - window->offset), count);
      position_ += count;
      endReached_ = false;
      return count;
    }
    return ReadThroughWindows(buffer, count);
  }
  // Writes at the position; throws CFileException on failure. Writes bypass the windows: a
  // CFileEx either reads or writes a file, never both.
  void Write(const void* buffer, std::size_t count);
  // No bound check: a position past the end is allowed and reads there deliver nothing.
  uint64_t Seek(int64_t offset, SeekOrigin origin);
  uint64_t GetPosition() const { return position_; }
  bool IsEOF() const { return endReached_; }
  uint32_t SectorSize() const { return sectorSize_; }
  uint32_t WindowSize() const { return windowSize_; }

 protected:
  // One platform read of `count` bytes at `offset`: bytes read, 0 at the end, -1 on error.
  // Tests replace it to simulate unreadable sectors.
  virtual ssize_t PlatformRead(void* buffer, std::size_t count, uint64_t offset);
  // Bytes per sector of the volume holding the open file; 0 when it cannot be told.
  virtual uint32_t QuerySectorSize();

 private:
  struct Window {
    uint8_t* data = nullptr;
    uint64_t offset = 0;
    std::size_t valid = 0;
    bool Holds(uint64_t position) const {
      return valid > 0 && position >= offset && position - offset < valid;
    }
  };

  // The window holding the `count` (at least 1) bytes at the position, if one holds them all.
  Window* WindowHoldingAll(std::size_t count) {
    for (Window* window : {&windowA_, &windowB_})
      if (count != 0 && window->Holds(position_) &&
          window->valid - (position_ - window->offset) >= count)
        return window;
    return nullptr;
  }
  std::size_t ReadThroughWindows(void* buffer, std::size_t count);

  std::size_t RawRead(uint8_t* buffer, std::size_t count);
  std::size_t RawReadPieces(uint8_t* buffer, std::size_t count, uint64_t offset);
  Window& WindowToRefill();
  void ResetState();

  uint32_t windowSize_;
  std::unique_ptr<uint8_t[]> windowMemory_;
  Window windowA_;
  Window windowB_;
  uint64_t position_ = 0;
  uint32_t sectorSize_ = kDefaultSectorSize;
  bool endReached_ = false;
};

}  // namespace kendor
