// archive_file.h -- read-only positional access to the archive being unpacked.
#ifndef KENDOR_UNPACK_ARCHIVE_FILE_H
#define KENDOR_UNPACK_ARCHIVE_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

}  // namespace kendor::unpack

#endif  // KENDOR_UNPACK_ARCHIVE_FILE_H
