// saved_log.cpp -- composing and writing the saved log.
#include "saved_log.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine_messages.h"

namespace kendor::console {

std::vector<std::string> LogWithInformation(const std::vector<std::string>& information,
                                            const std::vector<std::string>& log) {
  std::vector<std::string> lines{kSeparatorLine,
                                 "Version, system and setting information:", kSeparatorLine};
  lines.insert(lines.end(), information.begin(), information.end());
  lines.insert(lines.end(), {"", "", kSeparatorLine, "Log:", kSeparatorLine});
  lines.insert(lines.end(), log.begin(), log.end());
  lines.push_back(kSeparatorLine);
  return lines;
}

bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines,
                  std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
  out.close();
  if (out) return true;
  error = "Cannot write the log file '" + path + "': " + std::strerror(errno);
  return false;
}

}  // namespace kendor::console
