// exceptions.h -- the exceptions the engine frame throws and the drivers catch.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kendor {

// A failed file operation: what failed, on which file, and the system's reason.
class CFileException : public std::runtime_error {
 public:
  enum class Cause {
    kNone,
    kGeneric,
    kFileNotFound,
    kBadPath,
    kAccessDenied,
    kSharingViolation,
    kDiskFull,
    kEndOfFile
  };

  CFileException() : std::runtime_error(""), cause_(Cause::kNone) {}
  CFileException(Cause cause, int systemError, const std::string& message)
      : std::runtime_error(message), cause_(cause), systemError_(systemError) {}

  Cause GetCause() const { return cause_; }
  int SystemError() const { return systemError_; }

  // Builds the exception for `errno`-style error `systemError` of `operation` on `path`.
  static CFileException FromErrno(int systemError, const std::string& operation,
                                  const std::string& path);

 private:
  Cause cause_;
  int systemError_ = 0;
};

// An engine's abort: thrown when the host asks it to stop. It carries a code and no message.
class CKendorException : public std::exception {
 public:
  static constexpr int32_t kStopRequested = 1004;
  explicit CKendorException(int32_t code) : code_(code) {}
  int32_t Code() const { return code_; }
  const char* what() const noexcept override { return ""; }

 private:
  int32_t code_;
};

}  // namespace kendor
