// formula_byte_cursor.h -- bounds-checked reading of formula bytes whose failure stays set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kendor::xls_formula {

// Reads little-endian fields from [begin, end) of a formula's bytes. A read that would pass
// `end` reads nothing, gives 0 or empty, and leaves the cursor failed for good: callers read a
// whole token and check ok() once. The offsets where appended CONTINUE bodies begin matter
// only to BIFF8 strings, which restart with an option byte there.
class FormulaByteCursor {
 public:
  FormulaByteCursor(std::span<const uint8_t> data, std::span<const std::size_t> continueStarts,
                    std::size_t begin, std::size_t end);

  bool ok() const { return ok_; }
  std::size_t position() const { return position_; }
  bool AtEnd() const { return position_ >= end_; }
  void Fail() { ok_ = false; }

  uint8_t ReadU8();
  uint16_t ReadU16();
  int16_t ReadI16();
  uint32_t ReadU32();
  double ReadDouble();
  void Skip(std::size_t count);

  // BIFF8 string: a character count of `countSize` bytes (1 or 2), an option byte, optional
  // run count and extension size, the characters (1 or 2 bytes each, possibly switching width
  // at a CONTINUE boundary), then the runs and the extension, skipped. UTF-8; the text ends at
  // a zero character.
  std::string ReadUnicodeString(int countSize);
  // BIFF2-7 string: a length of `lengthSize` bytes (1 or 2) and that many 8-bit characters,
  // returned as they are (cut at a zero byte) for the code-page conversion.
  std::string ReadByteString(int lengthSize);

 private:
  bool Take(std::size_t count);
  uint64_t ReadLittleEndian(std::size_t size);
  // End of the record body that holds the byte before the position: the first CONTINUE start
  // at or after it, or end_. A string whose characters reach a body's end goes on after it.
  std::size_t SegmentEnd() const;

  std::span<const uint8_t> data_;
  std::span<const std::size_t> continueStarts_;
  std::size_t position_;
  std::size_t end_;
  bool ok_ = true;
};

}  // namespace kendor::xls_formula
