// member_name.cpp -- turning a member's stored name into a safe relative path.
#include "member_name.h"

#include "kendor/zip_format.h"

namespace kendor::unpack {
namespace {

bool IsControl(char c) {
  auto byte = static_cast<unsigned char>(c);
  // Bytes 0x00 to 0x1F and 0x7F; bytes 0x80 and above pass, so UTF-8 text is left as it is.
  return byte < 0x20 || byte == 0x7F;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Shortens to at most `limit` bytes without splitting a UTF-8 sequence.
void TruncateUtf8(std::string* text, size_t limit) {
  if (text->size() <= limit) return;
  size_t cut = limit;
  while (cut > 0 && IsContinuationByte((*text)[cut])) --cut;
  text->resize(cut);
}

bool IsDrive(std::string_view piece) {
  return piece.size() == 2 && piece[1] == ':' &&
         ((piece[0] >= 'A' && piece[0] <= 'Z') || (piece[0] >= 'a' && piece[0] <= 'z'));
}

std::vector<std::string> SafeComponents(std::string_view name) {
  std::vector<std::string> components;
  size_t start = 0;
  bool first = true;
  // `<=` lets the piece after the last separator be seen; a trailing separator gives an empty
  // piece, which is dropped. Example: "a//b/" gives "a" and "b".
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view piece = name.substr(start, end - start);
    // The drive test applies only to the very first piece, even when it is empty, so "/C:/x" keeps
    // "C:" as a folder.
    bool drop = piece.empty() || piece == "." || piece == ".." || (first && IsDrive(piece));
    if (!drop) {
      std::string component(piece);
      for (char& c : component) {
        if (IsControl(c)) c = '_';
      }
      TruncateUtf8(&component, kMaxComponentBytes);
      components.push_back(std::move(component));
    }
    first = false;
    start = end + 1;
  }
  return components;
}

// How many of the leading folders a path keeps: at most kMaxFolderDepth, and only as many as
// leave room within kMaxPathBytes for a file name of kMaxComponentBytes. A taken name's numbered
// form (" (2)") adds a few bytes to a folder at most, well inside the system's limit.
size_t KeptFolderCount(const std::vector<std::string>& folders) {
  size_t kept = 0;
  size_t length = 0;
  while (kept < folders.size() && kept < kMaxFolderDepth) {
    length += folders[kept].size() + 1;  // the folder and the '/' after it
    // Example: folders of 200 bytes each add 201 apiece; eight reach 1608, and 1608 + 255 fits in
    // 2048, but a ninth gives 2064, so eight are kept.
    if (length + kMaxComponentBytes > kMaxPathBytes) break;
    ++kept;
  }
  return kept;
}

}  // namespace

std::string DecodeMemberName(std::span<const uint8_t> rawName) {
  return zip::DecodeMemberName(
      std::string_view(reinterpret_cast<const char*>(rawName.data()), rawName.size()));
}

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string printable;
  printable.reserve(name.size());
  for (char c : name) {
    if (IsControl(c)) {
      auto byte = static_cast<unsigned char>(c);
      printable += "\\x";
      // High nibble first: byte 0x1B prints as "\x1B".
      printable.push_back(kHex[byte >> 4]);
      printable.push_back(kHex[byte & 0xF]);
    } else {
      printable.push_back(c);
    }
  }
  return printable;
}

std::string MemberPath::Joined() const {
  std::string joined;
  for (const std::string& folder : folders) {
    if (!joined.empty()) joined.push_back('/');
    joined += folder;
  }
  if (!leaf.empty()) {
    if (!joined.empty()) joined.push_back('/');
    joined += leaf;
  }
  return joined;
}

MemberPath SanitiseMemberName(std::string_view name) {
  MemberPath path;
  // Taken from the raw name, since splitting drops trailing separators.
  path.isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
  path.folders = SafeComponents(name);
  if (!path.isFolder) {
    if (path.folders.empty()) {
      path.leaf = "unnamed";
    } else {
      path.leaf = std::move(path.folders.back());
      path.folders.pop_back();
    }
  }
  const size_t kept = KeptFolderCount(path.folders);
  if (kept < path.folders.size()) {
    std::string rest;
    // Example: one folder kept of "a", "b", "c" with leaf "f" gives folder "a" and leaf "b_c_f"; a
    // folder entry just loses the rest.
    for (size_t i = kept; i < path.folders.size(); ++i) rest += path.folders[i] + "_";
    path.folders.resize(kept);
    if (!path.isFolder) {
      path.leaf = rest + path.leaf;
      TruncateUtf8(&path.leaf, kMaxComponentBytes);
    }
  }
  std::string expected = path.Joined();
  // A stored "dir/" thus counts as unchanged, while "dir\" does not.
  if (path.isFolder && !expected.empty()) expected.push_back('/');
  path.changed = expected != name;
  return path;
}

std::string NumberedName(std::string_view name, uint32_t n) {
  if (n <= 1) return std::string(name);
  constexpr size_t kLongestExtension = 32;
  size_t dot = name.rfind('.');
  // A leading dot or a tail over 32 bytes counts as no extension, so ".bashrc" becomes ".bashrc
  // (2)".
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension) {
    dot = name.size();
  }
  std::string suffix = " (" + std::to_string(n) + ")";
  std::string stem(name.substr(0, dot));
  // Only the stem is shortened, so the suffix and extension survive: "report.pdf" with n 3 gives
  // "report (3).pdf".
  TruncateUtf8(&stem, kMaxComponentBytes - suffix.size() - (name.size() - dot));
  return stem + suffix + std::string(name.substr(dot));
}

}  // namespace kendor::unpack
