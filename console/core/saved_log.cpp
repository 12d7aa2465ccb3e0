// saved_log.cpp -- composing and writing the saved log.
#include "saved_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine_messages.h"

namespace kendor::console {
namespace {

// `error` is an errno value saved by the caller, turned into words by strerror.
std::string CannotWrite(const std::string& path, int error) {
  return "Cannot write the log file '" + path + "': " + std::strerror(error);
}

}  // namespace

// The layout is: separator, title, separator, the information lines, two empty lines, then "Log:"
// between separators; the log lines follow and LogInformationTail closes it.
std::vector<std::string> LogInformationHead(const std::vector<std::string>& information) {
  std::vector<std::string> lines{kSeparatorLine,
                                 "Version, system and setting information:", kSeparatorLine};
  lines.insert(lines.end(), information.begin(), information.end());
  lines.insert(lines.end(), {"", "", kSeparatorLine, "Log:", kSeparatorLine});
  return lines;
}

const std::string& LogInformationTail() { return kSeparatorLine; }

std::vector<std::string> LogWithInformation(const std::vector<std::string>& information,
                                            const std::vector<std::string>& log) {
  std::vector<std::string> lines = LogInformationHead(information);
  lines.insert(lines.end(), log.begin(), log.end());
  lines.push_back(LogInformationTail());
  return lines;
}

LogFile::~LogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LogFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  writeError_ = 0;
  // With O_NOFOLLOW, a symbolic link as the last component fails with ELOOP. O_TRUNC empties an
  // existing file, 0666 is reduced by the umask, and O_CLOEXEC keeps the descriptor from programs
  // started by exec.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    // errno is saved before the message strings are built, since building them may change errno.
    const int reason = errno;
    error = reason == ELOOP ? "Cannot write the log file '" + path +
                                  "': it is a symbolic link, which a log never follows; name "
                                  "the file itself"
                            : CannotWrite(path, reason);
    return false;
  }
  // Once fdopen succeeds, the stream owns the descriptor and fclose closes it; on failure the
  // descriptor is closed here.
  file_ = ::fdopen(descriptor, "w");
  if (file_ == nullptr) {
    error = CannotWrite(path, errno);
    ::close(descriptor);
    return false;
  }
  return true;
}

void LogFile::WriteLine(const std::string& line) {
  // After the first failure, later lines are skipped, so Close reports that first error.
  if (file_ == nullptr || writeError_ != 0) return;
  // The stream may fail without setting errno; EIO is used then, so writeError_ is never left at 0
  // after a failure.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
      std::fputc('\n', file_) == EOF)
    writeError_ = errno != 0 ? errno : EIO;
}

bool LogFile::Close(std::string& error) {
  if (file_ == nullptr) return true;
  // A close error is kept only when no write error came before it. file_ is cleared either way, so
  // the destructor does not close the stream again.
  if (std::fclose(file_) != 0 && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
  file_ = nullptr;
  if (writeError_ == 0) return true;
  error = CannotWrite(path_, writeError_);
  return false;
}

bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines,
                  std::string& error) {
  LogFile file;
  if (!file.Open(path, error)) return false;
  // Errors from WriteLine surface only in Close.
  for (const std::string& line : lines) file.WriteLine(line);
  return file.Close(error);
}

}  // namespace kendor::console
