// code_page.cpp -- 8-bit workbook text to UTF-8 through iconv.
#include "code_page.h"

#include <iconv.h>

#include <string>

#include "kendor/unicode.h"

namespace kendor {
namespace {

// The iconv name of a Windows code page number as CODEPAGE records store it.
std::string IconvName(uint16_t codePage) {
  // Maps the CODEPAGE record's number to an iconv source name: 367 to ASCII, 1200 to LATIN1, 10000
  // and 32768 both to MACINTOSH, 32769 to CP1252, and any other number n to "CPn" (1252 gives
  // "CP1252"). Whether that name opens is left to iconv_open in Open.
  switch (codePage) {
    case 367:
      return "ASCII";
    case 1200:  // BIFF8 files state UTF-16; their 8-bit strings are Latin-1 anyway
      return "LATIN1";
    case 10000:
    case 32768:
      return "MACINTOSH";
    case 32769:
      return "CP1252";
    default:
      return "CP" + std::to_string(codePage);
  }
}

void* Open(uint16_t codePage) {
  iconv_t converter = iconv_open("UTF-8", IconvName(codePage).c_str());
  // iconv_open reports failure as (iconv_t)-1; turning that into nullptr lets the decoder test one
  // value for "no converter".
  return converter == reinterpret_cast<iconv_t>(-1) ? nullptr : converter;
}

// Appends U+FFFD, encoded in UTF-8, which Decode writes once for each byte iconv rejects.
void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

}  // namespace

std::string Latin1ToUtf8(const uint8_t* bytes, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each byte is taken as a code point from 0 to 255, so the output grows by one byte below 0x80
    // and by two above it.
    AppendUtf8(out, bytes[i]);
  }
  return out;
}

CodePageDecoder::CodePageDecoder() { SetCodePage(kWindows1252); }

CodePageDecoder::~CodePageDecoder() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

bool CodePageDecoder::SetCodePage(uint16_t codePage) {
  // Asking again for the code page in force keeps the open converter rather than reopening it.
  if (codePage == codePage_ && converter_ != nullptr) return true;
  void* converter = Open(codePage);
  // On failure nothing changes: the old converter and code page stay in force.
  if (converter == nullptr) return false;
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
  converter_ = converter;
  codePage_ = codePage;
  return true;
}

std::string CodePageDecoder::Decode(const uint8_t* bytes, std::size_t count) const {
  std::size_t ascii = 0;
  while (ascii < count && bytes[ascii] < 0x80) ++ascii;
  // All-ASCII text is already valid UTF-8 and is copied as is; with no converter the bytes fall
  // back to Latin-1.
  if (ascii == count || converter_ == nullptr) {
    return ascii == count ? std::string(reinterpret_cast<const char*>(bytes), count)
                          : Latin1ToUtf8(bytes, count);
  }
  iconv_t converter = static_cast<iconv_t>(converter_);
  // Resets the converter's shift state so text left over from an earlier call cannot affect this
  // one.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // Four output bytes per input byte, plus room for one replacement, so the loop should not run
  // out of space; a 3-byte input gives a 16-byte buffer.
  std::string out(count * 4 + 4, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  std::size_t inLeft = count;
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    // Any result other than (size_t)-1 means all remaining input was converted.
    if (iconv(converter, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    // An unconvertible or cut byte sequence: replace one byte and go on.
    const std::size_t written = out.size() - outLeft;
    std::string replacement;
    AppendReplacement(replacement);
    if (outLeft < replacement.size()) break;
    std::copy(replacement.begin(), replacement.end(),
              out.begin() + static_cast<std::ptrdiff_t>(written));
    outPtr += replacement.size();
    outLeft -= replacement.size();
    // Steps past exactly one rejected byte, so a two-byte sequence with a bad second byte costs
    // one replacement and a retry at the second byte.
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  // Cuts the buffer down to the bytes actually written.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace kendor
