// formula_byte_cursor.cpp -- bounds-checked field and string reading for the decompiler.
#include "formula_byte_cursor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kendor/unicode.h"

namespace kendor::xls_formula {
namespace {

// Bits of the string option byte: 2-byte characters, extension size present, run count present.
constexpr uint8_t kHighByte = 0x01;
constexpr uint8_t kExtension = 0x04;
constexpr uint8_t kRichText = 0x08;

}  // namespace

FormulaByteCursor::FormulaByteCursor(std::span<const uint8_t> data,
                                     std::span<const std::size_t> continueStarts, std::size_t begin,
                                     std::size_t end)
    : data_(data),
      continueStarts_(continueStarts),
      position_(std::min(begin, data.size())),
      end_(std::min(end, data.size())) {
  // Failure is sticky: once ok_ is false every later read returns zero or an empty string.
  if (begin > end_) ok_ = false;
}

bool FormulaByteCursor::Take(std::size_t count) {
  // Only checks; the caller advances. Comparing with end_ - position_ avoids overflow that
  // position_ + count could cause.
  if (!ok_ || count > end_ - position_) {
    ok_ = false;
    return false;
  }
  return true;
}

uint64_t FormulaByteCursor::ReadLittleEndian(std::size_t size) {
  if (!Take(size)) return 0;
  uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= uint64_t{data_[position_ + i]} << (8 * i);
  position_ += size;
  return value;
}

uint8_t FormulaByteCursor::ReadU8() { return static_cast<uint8_t>(ReadLittleEndian(1)); }
uint16_t FormulaByteCursor::ReadU16() { return static_cast<uint16_t>(ReadLittleEndian(2)); }
int16_t FormulaByteCursor::ReadI16() { return static_cast<int16_t>(ReadU16()); }
uint32_t FormulaByteCursor::ReadU32() { return static_cast<uint32_t>(ReadLittleEndian(4)); }
double FormulaByteCursor::ReadDouble() { return std::bit_cast<double>(ReadLittleEndian(8)); }

void FormulaByteCursor::Skip(std::size_t count) {
  if (Take(count)) position_ += count;
}

// continueStarts_ must be sorted ascending. With starts {10, 30}, position 12 gives 30 and
// position 10 gives 10, so a string that just reached a boundary reads the option byte there.
std::size_t FormulaByteCursor::SegmentEnd() const {
  const auto next = std::lower_bound(continueStarts_.begin(), continueStarts_.end(), position_);
  return next == continueStarts_.end() ? end_ : std::min(*next, end_);
}

std::string FormulaByteCursor::ReadUnicodeString(int countSize) {
  std::size_t remaining = countSize == 1 ? ReadU8() : ReadU16();
  const uint8_t options = ReadU8();
  const std::size_t runs = (options & kRichText) != 0 ? ReadU16() : 0;
  const std::size_t extension = (options & kExtension) != 0 ? ReadU32() : 0;
  std::u16string units;
  bool wide = (options & kHighByte) != 0;
  // Characters run to the end of the record body and go on after a fresh option byte in the
  // next one; a character is never split between two bodies.
  while (ok_ && remaining > 0) {
    const std::size_t width = wide ? 2 : 1;
    const std::size_t segmentEnd = SegmentEnd();
    // Characters that fit before the segment end: with 7 bytes left and wide characters, 3.
    const std::size_t here = std::min(remaining, (segmentEnd - position_) / width);
    for (std::size_t i = 0; i < here; ++i) {
      units += wide ? static_cast<char16_t>(data_[position_] | data_[position_ + 1] << 8)
                    : static_cast<char16_t>(data_[position_]);
      position_ += width;
    }
    remaining -= here;
    if (remaining == 0) break;
    // Stopping short of the boundary means a character would be split, and reaching end_ means no
    // body follows; both are damage.
    if (position_ != segmentEnd || segmentEnd == end_) {
      ok_ = false;
      break;
    }
    wide = (ReadU8() & kHighByte) != 0;
  }
  // Runs and extension are skipped even after a failure; Take then refuses them.
  Skip(4 * runs);
  Skip(extension);
  if (!ok_) return {};
  // find returns npos when there is no NUL, and min then keeps the whole string.
  units.resize(std::min(units.size(), units.find(u'\0')));
  return Utf16ToUtf8(units);
}

std::string FormulaByteCursor::ReadByteString(int lengthSize) {
  const std::size_t length = lengthSize == 1 ? ReadU8() : ReadU16();
  if (!Take(length)) return {};
  // The bytes are returned raw, not converted by any code page, and cut at the first NUL.
  std::string bytes(reinterpret_cast<const char*>(data_.data() + position_), length);
  position_ += length;
  bytes.resize(std::min(bytes.size(), bytes.find('\0')));
  return bytes;
}

}  // namespace kendor::xls_formula
