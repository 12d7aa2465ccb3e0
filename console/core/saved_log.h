// saved_log.h -- the repair log saved as a text file, alone or after the information block.
#pragma once

#include <string>
#include <vector>

namespace kendor::console {

// The information block (the system's and the settings' lines, each part already ending in
// its separator) followed by "Log:" and the log's lines.
std::vector<std::string> LogWithInformation(const std::vector<std::string>& information,
                                            const std::vector<std::string>& log);

// Writes the lines as UTF-8 text, each ending in a line feed, replacing the file. False with
// `error` set when it cannot be written.
bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines,
                  std::string& error);

}  // namespace kendor::console
