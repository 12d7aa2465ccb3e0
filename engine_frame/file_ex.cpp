// file_ex.cpp -- windowed, fault-tolerant reads over damaged media.
#include "file_ex.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kendor {

CFileEx::CFileEx(uint32_t windowSize)
    : windowSize_(windowSize),
      windowMemory_(new uint8_t[2 * static_cast<std::size_t>(windowSize)]) {
  windowA_.data = windowMemory_.get();
  windowB_.data = windowMemory_.get() + windowSize;
}

CFileEx::~CFileEx() = default;

// Runs on every open, close and abort, so window contents from an earlier file never answer a
// read.
void CFileEx::ResetState() {
  endReached_ = false;
  position_ = 0;
  windowA_.valid = 0;
  windowB_.valid = 0;
}

bool CFileEx::Open(const std::string& path, unsigned flags, CFileException* error) {
  ResetState();
  if (!CFile::Open(path, flags, error)) return false;
  uint32_t sector = QuerySectorSize();
  // The volume's sector size is used when known, otherwise 512, so RawReadPieces never takes a
  // modulo by zero.
  sectorSize_ = sector == 0 ? kDefaultSectorSize : sector;
  return true;
}

void CFileEx::Close() {
  CFile::Close();
  ResetState();
}

void CFileEx::Abort() {
  CFile::Abort();
  ResetState();
}

void CFileEx::SetLength(uint64_t length) {
  CFile::SetLength(length);
  position_ = 0;
  endReached_ = false;
}

void CFileEx::Flush() { CFile::Flush(); }

uint32_t CFileEx::QuerySectorSize() {
  // The file system's fragment size is the smallest unit the kernel reads or loses to a media
  // error, which is what a "sector" means for the piecewise reads.
  struct statvfs info {};
  if (fstatvfs(Descriptor(), &info) != 0) return 0;
  unsigned long size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
  // Only powers of two from 512 to 65536 are accepted. For example, 4096 passes, while 1000 or
  // 131072 give 0.
  return powerOfTwo && size >= 512 && size <= 65536 ? static_cast<uint32_t>(size) : 0;
}

ssize_t CFileEx::PlatformRead(void* buffer, std::size_t count, uint64_t offset) {
  for (;;) {
    ssize_t got = ::pread(Descriptor(), buffer, count, static_cast<off_t>(offset));
    // Only EINTR is retried; any other error returns -1 to RawReadPieces.
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::size_t CFileEx::RawRead(uint8_t* buffer, std::size_t count) {
  if (count == 0) return 0;
  // Healthy media answer the whole request at once; only a failed or short read is retried
  // piece by piece, which delivers the same bytes the piecewise reads would have.
  ssize_t got = PlatformRead(buffer, count, position_);
  if (got == static_cast<ssize_t>(count)) return count;
  // A failed read counts as 0 bytes done. If 300 of 1000 bytes arrive, the other 700 are read
  // piecewise from position_ + 300. RawRead never moves position_; its callers do.
  std::size_t done = got > 0 ? static_cast<std::size_t>(got) : 0;
  return done + RawReadPieces(buffer + done, count - done, position_ + done);
}

std::size_t CFileEx::RawReadPieces(uint8_t* buffer, std::size_t count, uint64_t offset) {
  std::size_t delivered = 0;
  while (delivered < count) {
    uint64_t intoSector = offset % sectorSize_;
    // Each piece ends at the next sector boundary. With 512-byte sectors and an offset of 1000,
    // the first piece is at most 24 bytes and the rest are whole sectors, so a bad sector zeroes
    // only its own bytes.
    std::size_t piece = std::min<std::size_t>(count - delivered, sectorSize_ - intoSector);
    ssize_t got = PlatformRead(buffer + delivered, piece, offset);
    if (got < 0) {
      std::memset(buffer + delivered, 0, piece);  // unreadable: zeros, and move on
      // Zeroed bytes count as delivered, so an unreadable region never makes the read look short.
      got = static_cast<ssize_t>(piece);
    } else if (got == 0) {
      break;  // end of file
    }
    delivered += static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return delivered;
}

CFileEx::Window& CFileEx::WindowToRefill() {
  // An empty window is used first. Otherwise a window at or past the position is replaced, and
  // failing that the older (lower) one, so the window just behind the position survives for
  // re-reads.
  if (windowA_.valid == 0) return windowA_;
  if (windowB_.valid == 0) return windowB_;
  if (windowB_.offset >= position_) return windowB_;
  if (windowA_.offset >= position_) return windowA_;
  return windowA_.offset < windowB_.offset ? windowA_ : windowB_;
}

std::size_t CFileEx::ReadThroughWindows(void* buffer, std::size_t count) {
  if (count == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  std::size_t remaining = count;
  while (remaining > 0) {
    Window* hit = windowA_.Holds(position_)   ? &windowA_
                  : windowB_.Holds(position_) ? &windowB_
                                              : nullptr;
    if (hit != nullptr) {
      std::size_t from = static_cast<std::size_t>(position_ - hit->offset);
      std::size_t take = std::min(remaining, hit->valid - from);
      std::memcpy(out, hit->data + from, take);
      out += take;
      position_ += take;
      remaining -= take;
      continue;
    }
    // Large requests skip the windows for all but the tail. With a 4096-byte window and 10000
    // bytes left, 8192 go straight to the caller and the last 1808 go through a window.
    if (remaining > windowSize_) {
      std::size_t direct = remaining - remaining % windowSize_;
      std::size_t got = RawRead(out, direct);
      out += got;
      position_ += got;
      remaining -= got;
      // A short direct read means the end of the file.
      if (got < direct) break;
      continue;
    }
    Window& window = WindowToRefill();
    window.offset = position_;
    window.valid = RawRead(window.data, windowSize_);
    // A refill that gets nothing leaves the window empty and stops the loop with bytes still owed,
    // which marks the end.
    if (window.valid == 0) break;
  }
  endReached_ = remaining > 0;
  return count - remaining;
}

void CFileEx::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  std::size_t written = 0;
  while (written < count) {
    ssize_t put = ::pwrite(Descriptor(), in + written, count - written,
                           static_cast<off_t>(position_ + written));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A zero-byte write is reported as a full disk. The bytes already written still advance the
      // position before the throw.
      int failure = put < 0 ? errno : ENOSPC;
      position_ += written;
      endReached_ = false;
      throw CFileException::FromErrno(failure, "Writing", GetFilePath());
    }
    written += static_cast<std::size_t>(put);
  }
  if (count > 0) {
    position_ += count;
    endReached_ = false;
  }
}

uint64_t CFileEx::Seek(int64_t offset, SeekOrigin origin) {
  uint64_t base = origin == begin ? 0 : origin == current ? position_ : GetLength();
  // Unsigned arithmetic applies the signed offset. For example, Seek(-10, end) on a 100-byte file
  // gives 90.
  position_ = base + static_cast<uint64_t>(offset);
  endReached_ = false;
  return position_;
}

}  // namespace kendor
