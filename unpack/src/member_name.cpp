// member_name.cpp -- turning a member's stored name into a safe relative path.
#include "member_name.h"

#include <array>

#include "kendor/unicode.h"

namespace kendor::unpack {
namespace {

// Code page 437, bytes 0x80-0xFF.
constexpr std::array<char32_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool IsControl(char c) {
  auto byte = static_cast<unsigned char>(c);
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
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view piece = name.substr(start, end - start);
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

}  // namespace

std::string DecodeMemberName(std::span<const uint8_t> rawName) {
  std::string_view rawText(reinterpret_cast<const char*>(rawName.data()), rawName.size());
  if (IsValidUtf8(rawText)) return std::string(rawText);
  std::string decoded;
  decoded.reserve(rawName.size() * 2);
  for (uint8_t byte : rawName) {
    AppendUtf8(byte < 0x80 ? char32_t{byte} : kCodePage437High[byte - 0x80], &decoded);
  }
  return decoded;
}

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string printable;
  printable.reserve(name.size());
  for (char c : name) {
    if (IsControl(c)) {
      auto byte = static_cast<unsigned char>(c);
      printable += "\\x";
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
  if (path.folders.size() > kMaxFolderDepth) {
    std::string rest;
    for (size_t i = kMaxFolderDepth; i < path.folders.size(); ++i) rest += path.folders[i] + "_";
    path.folders.resize(kMaxFolderDepth);
    if (!path.isFolder) {
      path.leaf = rest + path.leaf;
      TruncateUtf8(&path.leaf, kMaxComponentBytes);
    }
  }
  std::string expected = path.Joined();
  if (path.isFolder && !expected.empty()) expected.push_back('/');
  path.changed = expected != name;
  return path;
}

std::string NumberedName(std::string_view name, uint32_t n) {
  if (n <= 1) return std::string(name);
  constexpr size_t kLongestExtension = 32;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension) {
    dot = name.size();
  }
  std::string suffix = " (" + std::to_string(n) + ")";
  std::string stem(name.substr(0, dot));
  TruncateUtf8(&stem, kMaxComponentBytes - suffix.size() - (name.size() - dot));
  return stem + suffix + std::string(name.substr(dot));
}

}  // namespace kendor::unpack
