// saved_log.h -- the repair log saved as a text file, alone or after the information block, and
// the file it is written to as a run goes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kendor::console {

// What comes before the log's lines when the information block is saved with it: a title, the
// block (the system's and the settings' lines, each part already ending in its separator), then
// "Log:" between separators.
std::vector<std::string> LogInformationHead(const std::vector<std::string>& information);
// The line that closes a log saved after the information block.
const std::string& LogInformationTail();

// The information block, the log's lines and the closing line.
std::vector<std::string> LogWithInformation(const std::vector<std::string>& information,
                                            const std::vector<std::string>& log);

// A log file written line by line as the run goes, so that no log is held in memory. It is
// opened without following a symbolic link at its name: a link planted where a log is expected
// would otherwise have the file it points to truncated. An existing regular file is replaced.
class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // False with `error` set when the file cannot be opened (a symbolic link among them).
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  // The line and a line feed; a failure is kept for Close to report.
  void WriteLine(const std::string& line);
  // False with `error` set when a line could not be written or the file not closed.
  bool Close(std::string& error);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int writeError_ = 0;
};

// Writes the lines as UTF-8 text, each ending in a line feed, replacing the file (never through
// a symbolic link). False with `error` set when it cannot be written.
bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines,
                  std::string& error);

}  // namespace kendor::console
