// xls_bytes.h -- little-endian fields appended to a byte string: the one encoder of the binary
// .xls writers (compound file, workbook records, formula tokens).
#ifndef KENDOR_SPREADSHEET_XLS_BYTES_H
#define KENDOR_SPREADSHEET_XLS_BYTES_H

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

inline void PutU8(std::string& out, uint32_t value) { out.push_back(static_cast<char>(value)); }

inline void PutU16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void PutU32(std::string& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

inline void PutF64(std::string& out, double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  PutU32(out, static_cast<uint32_t>(bits));
  PutU32(out, static_cast<uint32_t>(bits >> 32));
}

// Overwrites four bytes at a position already written.
inline void SetU32(std::string& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The codes BIFF stores for the seven error values, in the order #NULL!, #DIV/0!, #VALUE!, #REF!,
// #NAME?, #NUM!, #N/A (the order of the model's CellError and the formulas' ErrorValue).
inline uint8_t BiffErrorCode(uint8_t error) {
  constexpr uint8_t kCodes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
  return error < sizeof kCodes ? kCodes[error] : 0x2A;
}

// Whether every UTF-16 unit fits one byte: such strings are stored compressed, a byte a character.
inline bool IsCompressible(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

// The option byte saying how the characters are stored, then the characters.
inline void PutCharacters(std::string& out, std::u16string_view text, bool compressed) {
  PutU8(out, compressed ? 0 : 1);
  for (const char16_t c : text) {
    if (compressed) {
      PutU8(out, c);
    } else {
      PutU16(out, c);
    }
  }
}

// A string with a 16-bit length (XLUnicodeString) or an 8-bit one (ShortXLUnicodeString).
inline void PutUnicodeString(std::string& out, std::u16string_view text) {
  PutU16(out, static_cast<uint32_t>(text.size()));
  PutCharacters(out, text, IsCompressible(text));
}

inline void PutShortUnicodeString(std::string& out, std::u16string_view text) {
  PutU8(out, static_cast<uint32_t>(text.size()));
  PutCharacters(out, text, IsCompressible(text));
}

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLS_BYTES_H
