// archive_file.h -- read-only positional access to the archive being unpacked.
#ifndef KENDOR_UNPACK_ARCHIVE_FILE_H
#define KENDOR_UNPACK_ARCHIVE_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "file_descriptor.h"

namespace kendor::unpack {

class ArchiveFile {
 public:
  // Opens a regular file; on failure returns nothing and says why in `error`.
  static std::optional<ArchiveFile> Open(const std::filesystem::path& path, std::string* error);

  uint64_t size() const { return size_; }

  // Reads up to dst.size() bytes at `offset`; fewer at the end of the file or on a read error.
  size_t ReadAt(uint64_t offset, std::span<uint8_t> dst) const;
  bool ReadExactAt(uint64_t offset, std::span<uint8_t> dst) const {
    return ReadAt(offset, dst) == dst.size();
  }

 private:
  ArchiveFile(FileDescriptor fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}

  FileDescriptor fd_;
  uint64_t size_ = 0;
};

// A buffer that archive bytes are read into. It is not cleared when made: every byte used is
// read into it first, and clearing the hundreds of KiB of a chunk cost more than unpacking a
// small archive.
class ReadBuffer {
 public:
  explicit ReadBuffer(size_t size = 0)
      : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {}

  uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  std::span<uint8_t> span() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

}  // namespace kendor::unpack

#endif  // KENDOR_UNPACK_ARCHIVE_FILE_H
