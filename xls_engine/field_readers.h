// field_readers.h -- BIFF field and string readers that follow a record into its CONTINUE record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "code_page.h"
#include "file_ex.h"

namespace kendor {

constexpr uint16_t kContinueRecord = 0x003C;

// Reads the fields of one record body from the scanned file at its position, keeping the count of
// body bytes not yet consumed. A field that does not fit in what remains is continued in the
// CONTINUE record that follows (at most one per field); nothing is read beyond what the record and
// that CONTINUE record hold. Every reader returns false on failure; the caller rejects the record.
class RecordCursor {
 public:
  RecordCursor(CFileEx& file, const CodePageDecoder& codePage, uint32_t remaining = 0)
      : file_(file), codePage_(codePage), remaining_(remaining) {}

  CFileEx& File() { return file_; }
  const CodePageDecoder& CodePage() const { return codePage_; }
  // Body bytes of the current record (or of the CONTINUE record that took over) not yet read.
  uint32_t Remaining() const { return remaining_; }
  void SetRemaining(uint32_t remaining) { remaining_ = remaining; }

  bool ReadBytes(std::size_t count, void* destination);
  bool SkipBytes(std::size_t count);
  bool ReadU8(uint8_t& value) { return ReadBytes(1, &value); }
  bool ReadU16(uint16_t& value) {
    uint8_t bytes[2];
    // Inline for the common case of a field inside the record; ReadBytes crosses a CONTINUE.
    if (remaining_ >= 2 ? !Take(2, bytes) : !ReadBytes(2, bytes)) return false;
    value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
  }
  bool ReadU32(uint32_t& value);
  bool ReadDouble(double& value);
  // An unsigned little-endian value of `width` (1 or 2) bytes.
  bool ReadCount(int width, uint32_t& value);

  // 8-bit string (BIFF2-7) with a `lengthWidth`-byte length, in the workbook's code page.
  bool ReadByteString(int lengthWidth, std::string& text);
  // BIFF8 string with a `countWidth`-byte character count.
  bool ReadUnicodeString(int countWidth, std::string& text);
  // The part of a BIFF8 string after its count: option byte, run count, extension size,
  // characters (switching width at a CONTINUE), runs and extension.
  bool ReadUnicodeChars(uint32_t count, std::string& text);
  // Reads a header that must be a CONTINUE record's; gives its body length.
  bool ReadContinueHeader(uint32_t& length);

 private:
  // Moves or reads `count` bytes that the record still holds.
  bool Take(std::size_t count, uint8_t* destination) {
    if (count > remaining_) return false;
    if (destination != nullptr) {
      if (file_.Read(destination, count) != count) return false;
    } else if (count > 0) {
      file_.Seek(static_cast<int64_t>(count), CFile::current);
    }
    remaining_ -= static_cast<uint32_t>(count);
    return true;
  }
  bool CrossToContinue();

  CFileEx& file_;
  const CodePageDecoder& codePage_;
  uint32_t remaining_;
};

}  // namespace kendor
