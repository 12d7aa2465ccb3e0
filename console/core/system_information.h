// system_information.h -- the system part of the saved log's information block.
#pragma once

#include <string>
#include <vector>

namespace kendor::console {

// Version, operating system, folders, memory, environment and mounted file systems, each block
// followed by the separator line, then "End of System Information" and the separator.
std::vector<std::string> SystemInformation(const std::string& version);

// "NAME=value" as the saved log shows it: the value is masked when the name looks like it
// holds a secret, and a password inside a URL ("scheme://user:password@host") is masked too.
std::string MaskedEnvironmentEntry(const std::string& entry);

}  // namespace kendor::console
