// destination.cpp -- destination names.
#include "destination.h"

#include <algorithm>
#include <cctype>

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

}  // namespace kendor::console
