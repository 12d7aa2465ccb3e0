// destination.cpp -- destination names.
#include "destination.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kendor::console {
namespace {

std::size_t ExtensionDot(std::string_view path) {
  std::size_t last = path.find_last_of("./");
  return last != std::string_view::npos && path[last] == '.' ? last : std::string_view::npos;
}

}  // namespace

std::string DefaultDestination(std::string_view source, int32_t spreadsheetVersion) {
  std::size_t dot = ExtensionDot(source);
  std::string base(dot == std::string_view::npos ? source : source.substr(0, dot));
  return base + "_fixed" + (spreadsheetVersion < 12 ? ".xls" : ".xlsx");
}

bool IsValidDestinationExtension(std::string_view destination) {
  std::size_t dot = ExtensionDot(destination);
  if (dot == std::string_view::npos) return false;
  std::string extension(destination.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".xls" || extension == ".xlw" || extension == ".xlsx";
}

bool IsSameFile(const std::string& source, const std::string& destination) {
  struct stat sourceInfo {};
  struct stat destinationInfo {};
  if (::stat(source.c_str(), &sourceInfo) == 0 &&
      ::stat(destination.c_str(), &destinationInfo) == 0)
    return sourceInfo.st_dev == destinationInfo.st_dev &&
           sourceInfo.st_ino == destinationInfo.st_ino;
  // One of them cannot be looked at (not there yet, or behind a folder this user cannot search):
  // the paths decide, made absolute, with every link and ".." resolved as far as they exist.
  std::error_code failed;
  auto resolved = [&failed](const std::string& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    return failed ? absolute : std::filesystem::weakly_canonical(absolute, failed);
  };
  const std::filesystem::path sourcePath = resolved(source);
  if (failed) return false;  // no path at all, say
  const std::filesystem::path destinationPath = resolved(destination);
  return !failed && sourcePath == destinationPath;
}

}  // namespace kendor::console
