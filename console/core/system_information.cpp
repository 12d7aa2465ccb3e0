// system_information.cpp -- uname, os-release, meminfo, the environment and the mounts.
#include "system_information.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_messages.h"
#include "single_repair.h"

// The process environment, walked directly so that every variable is listed.
extern char** environ;

namespace kendor::console {
namespace {

constexpr const char* kMask = "********";

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// A name counts as secret when its upper-cased form contains any listed word anywhere. For
// example, "SSH_AUTH_SOCK" matches AUTH and "KEYBOARD" matches KEY, so their values are masked
// too.
bool NameLooksSecret(const std::string& name) {
  static const char* const kWords[] = {"TOKEN",      "SECRET",  "PASSWORD",   "PASSWD",
                                       "PASSPHRASE", "KEY",     "CREDENTIAL", "AUTH",
                                       "PRIVATE",    "SESSION", "COOKIE",     "SIGNATURE"};
  const std::string upper = Upper(name);
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](const char* word) { return upper.find(word) != std::string::npos; });
}

// Returns the PRETTY_NAME value with every double quote removed; a missing file or line gives
// empty. The offset 12 is the length of "PRETTY_NAME=".
std::string OsReleaseName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string value = line.substr(12);
      value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
      return value;
    }
  return {};
}

// The /proc/meminfo lines the block shows, in bytes.
void AddMemory(std::vector<std::string>& lines) {
  static const std::pair<const char*, const char*> kFields[] = {
      {"MemTotal", "Total physical memory"},
      {"MemAvailable", "Free physical memory"},
      {"SwapTotal", "Total swap memory"},
      {"SwapFree", "Free swap memory"}};
  std::ifstream in("/proc/meminfo");
  std::string name;
  uint64_t kib = 0;
  std::string unit;
  std::vector<std::pair<std::string, uint64_t>> values;
  // Each meminfo line is read as a name, a number and a rest (the unit), which getline discards.
  // The name loses its trailing colon, and the kibibytes are multiplied by 1024.
  while (in >> name >> kib) {
    std::getline(in, unit);
    values.emplace_back(name.substr(0, name.size() - 1), kib * 1024);
  }
  lines.push_back("Memory Status:");
  for (const auto& [field, label] : kFields) {
    auto hit =
        std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == field; });
    // A field absent from the file is shown as -1.
    lines.push_back(std::string(label) + ": " +
                    (hit == values.end() ? "-1" : GroupedNumber(hit->second)) + " bytes");
  }
}

bool IsLocalFileSystem(const std::string& type, const std::string& device) {
  static const char* const kSkipped[] = {
      "proc",      "sysfs",      "devtmpfs", "devpts",  "tmpfs",    "cgroup",
      "cgroup2",   "securityfs", "pstore",   "debugfs", "tracefs",  "mqueue",
      "hugetlbfs", "configfs",   "fusectl",  "bpf",     "autofs",   "binfmt_misc",
      "nfs",       "nfs4",       "cifs",     "smb3",    "sshfs",    "fuse.sshfs",
      "overlay",   "squashfs",   "nsfs",     "ramfs",   "efivarfs", "rpc_pipefs"};
  // A type in the list is never shown, whatever its device.
  if (std::find(std::begin(kSkipped), std::end(kSkipped), type) != std::end(kSkipped)) return false;
  return device.rfind("/", 0) == 0;  // backed by a device node, not a pseudo source
}

void AddFileSystems(std::vector<std::string>& lines) {
  lines.push_back("File System Information:");
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    fields >> device >> mountPoint >> type;
    if (!IsLocalFileSystem(type, device)) continue;
    struct statvfs info {};
    std::string total = "-1", free = "-1";
    // A mount that statvfs cannot read keeps -1 for both numbers.
    if (statvfs(mountPoint.c_str(), &info) == 0) {
      total = GroupedNumber(static_cast<uint64_t>(info.f_blocks) * info.f_frsize);
      free = GroupedNumber(static_cast<uint64_t>(info.f_bavail) * info.f_frsize);
    }
    lines.push_back(mountPoint + ", " + type + ", Total Disk Spaces: " + total +
                    " bytes, Free Disk Spaces: " + free + " bytes.");
  }
}

}  // namespace

std::string MaskedEnvironmentEntry(const std::string& entry) {
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) return entry;
  const std::string name = entry.substr(0, equals);
  if (NameLooksSecret(name)) return name + "=" + kMask;
  std::string value = entry.substr(equals + 1);
  for (std::size_t scheme = value.find("://"); scheme != std::string::npos;
       scheme = value.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    const std::size_t at = value.find('@', start);
    const std::size_t colon = value.find(':', start);
    const std::size_t end = value.find_first_of("/ ", start);
    // The test needs a colon after the scheme and before the "@"; a missing colon is npos, which
    // is never below `at`.
    if (at != std::string::npos && colon < at && (end == std::string::npos || at < end))
      value.replace(colon + 1, at - colon - 1, kMask);
  }
  return name + "=" + value;
}

std::vector<std::string> SystemInformation(const std::string& version) {
  std::vector<std::string> lines{"Version Information:", "File Version: " + version,
                                 "Product Version: " + version, kSeparatorLine};
  struct utsname system {};
  // When uname fails, the operating system line is left out.
  if (uname(&system) == 0)
    lines.push_back(std::string("Operating System: ") + system.sysname + " " + system.release +
                    " " + system.machine +
                    (OsReleaseName().empty() ? "" : " (" + OsReleaseName() + ")"));
  lines.push_back(kSeparatorLine);
  std::error_code failed;
  // A failing temp_directory_path puts the system's error message in the line instead of a folder.
  const std::string temporary = std::filesystem::temp_directory_path(failed).string();
  lines.push_back(
      "Temporary Directory: " +
      (failed ? "Cannot get the required information: " + failed.message() : temporary));
  lines.push_back(kSeparatorLine);
  AddMemory(lines);
  lines.push_back(kSeparatorLine);
  lines.push_back("Environment Information:");
  // Each entry passes through MaskedEnvironmentEntry before it reaches the report.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    lines.push_back(MaskedEnvironmentEntry(*entry));
  lines.push_back(kSeparatorLine);
  AddFileSystems(lines);
  lines.push_back(kSeparatorLine);
  lines.push_back("End of System Information");
  lines.push_back(kSeparatorLine);
  return lines;
}

}  // namespace kendor::console
