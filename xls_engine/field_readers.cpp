// field_readers.cpp -- BIFF field and string readers with CONTINUE crossing.
#include "field_readers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kendor/unicode.h"

namespace kendor {

// The four header bytes are consumed even when they turn out not to be a CONTINUE header, so a
// false return leaves the file past them.
bool RecordCursor::ReadContinueHeader(uint32_t& length) {
  uint8_t header[4];
  if (file_.Read(header, 4) != 4) return false;
  if ((header[0] | header[1] << 8) != kContinueRecord) return false;
  length = static_cast<uint32_t>(header[2] | header[3] << 8);
  return true;
}

bool RecordCursor::CrossToContinue() {
  uint32_t length = 0;
  if (!ReadContinueHeader(length)) return false;
  // The new length replaces the old count, so the caller must have consumed the current body
  // first, as ReadBytes does.
  remaining_ = length;
  return true;
}

bool RecordCursor::ReadBytes(std::size_t count, void* destination) {
  auto* out = static_cast<uint8_t*>(destination);
  // A null destination skips the bytes rather than reading them.
  if (count <= remaining_) return Take(count, out);
  const std::size_t here = remaining_;
  if (!Take(here, out) || !CrossToContinue()) return false;
  // Only one crossing: with 3 bytes left, an 8-byte field takes 3 here and 5 from the CONTINUE
  // body, and fails if that body holds fewer than 5.
  return Take(count - here, out != nullptr ? out + here : nullptr);
}

bool RecordCursor::SkipBytes(std::size_t count) { return ReadBytes(count, nullptr); }

bool RecordCursor::ReadU32(uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadBytes(4, bytes)) return false;
  value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

bool RecordCursor::ReadDouble(double& value) {
  uint8_t bytes[8];
  if (!ReadBytes(8, bytes)) return false;
  std::memcpy(&value, bytes, 8);  // the workbook and this machine are both little-endian
  return true;
}

// Any width other than 1 reads two bytes.
bool RecordCursor::ReadCount(int width, uint32_t& value) {
  if (width == 1) {
    uint8_t byte = 0;
    if (!ReadU8(byte)) return false;
    value = byte;
    return true;
  }
  uint16_t word = 0;
  if (!ReadU16(word)) return false;
  value = word;
  return true;
}

bool RecordCursor::ReadByteString(int lengthWidth, std::string& text) {
  uint32_t length = 0;
  // The length is at most 65535, so the buffer stays bounded.
  if (!ReadCount(lengthWidth, length)) return false;
  std::vector<uint8_t> bytes(length);
  // In this form the continued part carries no option byte: ReadBytes crosses as for any field.
  if (!ReadBytes(length, bytes.data())) return false;
  text = codePage_.Decode(bytes.data(), bytes.size());
  return true;
}

bool RecordCursor::ReadUnicodeString(int countWidth, std::string& text) {
  uint32_t count = 0;
  return ReadCount(countWidth, count) && ReadUnicodeChars(count, text);
}

bool RecordCursor::ReadUnicodeChars(uint32_t count, std::string& text) {
  // A string whose count ended the record has its option byte at the start of the CONTINUE body.
  if (remaining_ == 0 && !CrossToContinue()) return false;
  uint8_t options = 0;
  if (!Take(1, &options)) return false;
  uint16_t runs = 0;
  uint32_t extension = 0;
  if (options & 0x08) {
    // A run count that does not fit is not split: the leftover byte is skipped and the count is
    // read from the CONTINUE body.
    if (remaining_ < 2 && (!Take(remaining_, nullptr) || !CrossToContinue())) return false;
    if (!ReadU16(runs)) return false;
  }
  if (options & 0x04) {
    if (remaining_ < 4 && (!Take(remaining_, nullptr) || !CrossToContinue())) return false;
    if (!ReadU32(extension)) return false;
  }
  std::u16string units;
  std::vector<uint8_t> bytes;
  uint32_t missing = count;
  while (true) {
    const std::size_t width = (options & 0x01) ? 2 : 1;
    // Takes as many whole characters as the record holds: with 5 bytes left and 2-byte characters,
    // 2 characters, leaving 1 byte that fails below.
    const uint32_t here = std::min<uint32_t>(missing, static_cast<uint32_t>(remaining_ / width));
    bytes.resize(here * width);
    if (!Take(bytes.size(), bytes.data())) return false;
    if (width == 2) {
      for (uint32_t i = 0; i < here; ++i)
        units += static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    } else {
      units.append(bytes.begin(), bytes.end());  // Latin-1: the code unit is the byte
    }
    missing -= here;
    if (missing == 0) break;
    // The characters go on in a CONTINUE record that starts with a fresh option byte, so the
    // width may change there. A half character left in the record is damage.
    if (remaining_ != 0 || !CrossToContinue() || !Take(1, &options)) return false;
  }
  // The text ends at the first NUL code unit.
  const std::size_t zero = units.find(u'\0');
  if (zero != std::u16string::npos) units.resize(zero);
  // Formatting runs take 4 bytes each; they and the extension are skipped so the cursor lands
  // after the string.
  if (!SkipBytes(4u * runs) || !SkipBytes(extension)) return false;
  text = Utf16ToUtf8(units);
  return true;
}

}  // namespace kendor
