// unicode.h -- conversions between the UTF-16 of the engine ABI and UTF-8 used inside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kendor {

// Invalid sequences become U+FFFD; nothing throws.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Appends one code point as UTF-8; a surrogate or a number past U+10FFFF names no character
// and gives U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Length in UTF-16 units of well-formed UTF-8 text (the unit spreadsheet limits count in).
std::size_t Utf16Length(std::string_view text);

// Copies a NUL-terminated UTF-16 string; a null pointer gives the empty string.
std::u16string CopyUtf16(const char16_t* text);

}  // namespace kendor
