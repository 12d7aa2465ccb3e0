// file.cpp -- the plain file on POSIX descriptors.
#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kendor {
namespace {

CFileException::Cause CauseOf(int systemError) {
  switch (systemError) {
    case ENOENT:
      return CFileException::Cause::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR:
      return CFileException::Cause::kBadPath;
    case EACCES:
    case EPERM:
    case EROFS:
      return CFileException::Cause::kAccessDenied;
    case EAGAIN:
      return CFileException::Cause::kSharingViolation;
    case ENOSPC:
    case EDQUOT:
      return CFileException::Cause::kDiskFull;
    default:
      return CFileException::Cause::kGeneric;
  }
}

int OpenMode(unsigned flags) {
  int mode = (flags & CFile::modeReadWrite) ? O_RDWR : (flags & CFile::modeWrite) ? O_WRONLY : O_RDONLY;
  // Truncation waits until the share lock is held (see Open), so a file that another program
  // holds is never emptied.
  if (flags & CFile::modeCreate) mode |= O_CREAT;
  return mode | O_CLOEXEC;
}

// Takes the lock that stands for the share mode; false when another holder conflicts.
bool LockForShareMode(int fd, unsigned flags) {
  short type;
  if (flags & CFile::shareExclusive)
    type = F_WRLCK;
  else if (flags & CFile::shareDenyWrite)
    type = F_RDLCK;
  else
    return true;
  if (type == F_WRLCK && !(flags & (CFile::modeWrite | CFile::modeReadWrite))) {
    // A write lock needs a writable descriptor; a reader that wants exclusivity probes with a
    // read lock instead, which still fails while anyone writes.
    type = F_RDLCK;
  }
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

}  // namespace

CFileException CFileException::FromErrno(int systemError, const std::string& operation,
                                         const std::string& path) {
  std::string reason = systemError == EAGAIN ? "the file is in use by another program"
                                             : std::strerror(systemError);
  return CFileException(CauseOf(systemError), systemError,
                        operation + " '" + path + "' failed: " + reason + ".");
}

CFile::~CFile() { Abort(); }

bool CFile::Open(const std::string& path, unsigned flags, CFileException* error) {
  Abort();
  struct stat info {};
  int fd = ::open(path.c_str(), OpenMode(flags), 0644);
  int failure = fd < 0 ? errno : 0;
  if (fd >= 0 && fstat(fd, &info) != 0) failure = errno;
  if (failure == 0 && S_ISDIR(info.st_mode)) failure = EISDIR;
  if (failure == 0 && !LockForShareMode(fd, flags)) failure = EAGAIN;
  // Devices and pipes have no length to cut, as with O_TRUNC.
  bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate) && S_ISREG(info.st_mode);
  if (failure == 0 && truncate && ftruncate(fd, 0) != 0) failure = errno;
  if (failure != 0) {
    if (fd >= 0) ::close(fd);
    if (error != nullptr) *error = CFileException::FromErrno(failure, "Opening", path);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void CFile::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw CFileException::FromErrno(errno, "Closing", path_);
}

void CFile::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

uint64_t CFile::GetLength() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

void CFile::SetLength(uint64_t length) {
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0)
    throw CFileException::FromErrno(errno, "Setting the length of", path_);
}

void CFile::Flush() {
  if (fd_ >= 0 && fsync(fd_) != 0 && errno != EINVAL)
    throw CFileException::FromErrno(errno, "Flushing", path_);
}

}  // namespace kendor
