// code_page.h -- 8-bit workbook text to UTF-8, by the code page the workbook names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kendor {

// Converts the 8-bit strings of BIFF2-7 records. Until a CODEPAGE record names another code page
// the text is taken as Windows-1252. Not copyable: it owns a conversion descriptor.
class CodePageDecoder {
 public:
  static constexpr uint16_t kWindows1252 = 1252;

  CodePageDecoder();
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // Switches to the code page of a CODEPAGE record; a code page the system cannot convert keeps
  // the one in force. Returns whether it switched.
  bool SetCodePage(uint16_t codePage);
  uint16_t CodePage() const { return codePage_; }

  // Bytes that cannot be converted become U+FFFD.
  std::string Decode(const uint8_t* bytes, std::size_t count) const;

 private:
  void* converter_ = nullptr;  // iconv_t
  uint16_t codePage_ = 0;
};

// BIFF8 "compressed" characters are UTF-16 code units without their high byte: Latin-1.
std::string Latin1ToUtf8(const uint8_t* bytes, std::size_t count);

}  // namespace kendor
