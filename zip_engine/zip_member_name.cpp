// zip_member_name.cpp -- decoding, judging and replacing member names.
#include "zip_member_name.h"

#include <atomic>

#include "kendor/unicode.h"
#include "kendor/zip_format.h"

namespace kendor {

namespace {

// The longest name IsValidFileName accepts, counted in UTF-16 units.
constexpr std::size_t kMaxFileNameLength = 259;
constexpr std::u16string_view kForbiddenCharacters = u"\\:*?\"<>|";

// Shared by every run. Relaxed ordering is enough because each fetch_add still hands out a
// distinct number.
std::atomic<uint32_t> replacementCounter{0};

// Splits the name at "/" and checks each piece. Example: "a/../b" gives "a", "..", "b", so the
// result is true. "a..b" has no such segment. Because the loop runs while start <= size, an empty
// final segment is also checked.
bool HasClimbingSegment(std::u16string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(u'/', start);
    if (end == std::u16string_view::npos) end = name.size();
    if (name.substr(start, end - start) == u"..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::u16string DecodeMemberName(const std::vector<uint8_t>& bytes) {
  return Utf8ToUtf16(zip::DecodeMemberName(NameBytes(bytes)));
}

bool IsValidFileName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxFileNameLength) return false;
  for (char16_t c : name)
    if (c < 0x20 || kForbiddenCharacters.find(c) != std::u16string_view::npos) return false;
  return name.front() != u'/' && !HasClimbingSegment(name);
}

// The first call gives "RecoveredFile0".
std::string NextReplacementName() {
  return "RecoveredFile" +
         std::to_string(replacementCounter.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace kendor
