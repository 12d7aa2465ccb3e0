// archive_file.cpp -- read-only positional access to the archive being unpacked.
#include "archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kendor::unpack {

// Checks the type with fstat on the open descriptor rather than the path, so the size recorded
// belongs to the very file later read; on each failure `fd` closes itself when it goes out of
// scope.
std::optional<ArchiveFile> ArchiveFile::Open(const std::filesystem::path& path,
                                             std::string* error) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "not a regular file";
    return std::nullopt;
  }
  return ArchiveFile(std::move(fd), static_cast<uint64_t>(info.st_size));
}

size_t ArchiveFile::ReadAt(uint64_t offset, std::span<uint8_t> dst) const {
  size_t done = 0;
  // Stops at the size Open recorded; after a short pread it resumes for the rest, EINTR retries,
  // and an error or zero return ends with the count read so far.
  while (done < dst.size() && offset + done < size_) {
    ssize_t got =
        ::pread(fd_.get(), dst.data() + done, dst.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace kendor::unpack
