// zip_member_name.h -- member names as text, and which of them can serve as file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kendor {

// The stored name bytes as a string view, for the text helpers.
inline std::string_view NameBytes(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The stored name as text: UTF-8 when the bytes are well-formed UTF-8 (what current archivers
// and every workbook package write), otherwise Latin-1, which maps each byte to one character.
std::u16string DecodeMemberName(const std::vector<uint8_t>& bytes);

// Whether `name` can serve as the path of an unpacked file: not empty, at most 259 characters,
// none of \ : * ? " < > | or a control character, not absolute, and no ".." segment that would
// climb out of the folder it is unpacked into. "/" separates folders and is allowed.
bool IsValidFileName(std::u16string_view name);

// "RecoveredFile<n>" with a counter shared by every run in this library, starting at 0.
std::string NextReplacementName();

}  // namespace kendor
