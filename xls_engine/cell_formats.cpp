// cell_formats.cpp -- the number formats of a legacy workbook.
#include "cell_formats.h"

#include "kendor/spreadsheet/number_formats.h"

namespace kendor {

bool CellFormats::ReadFormat(RecordCursor& cursor, uint16_t type, uint16_t length, int version) {
  cursor.SetRemaining(length);
  // BIFF2-4 formats carry no index: each takes the count of FORMAT records accepted before it, so
  // the third accepted one gets index 2.
  uint16_t index = nextOrdinal_;
  std::string code;
  bool read = false;
  if (type == record::kFormat2) {
    read = cursor.ReadByteString(1, code);
  } else if (version < 50) {
    read = cursor.SkipBytes(2) && cursor.ReadByteString(1, code);
  } else {
    read = cursor.ReadU16(index) &&
           (version >= 80 ? cursor.ReadUnicodeString(2, code) : cursor.ReadByteString(1, code));
  }
  // A short read, a leftover body byte or an empty code rejects the record.
  if (!read || cursor.Remaining() != 0 || code.empty()) return false;
  // The ordinal advances only for a stored format, so a rejected record leaves later indexes
  // unchanged.
  if (version < 50) ++nextOrdinal_;
  codes_[index] = std::move(code);
  return true;
}

bool CellFormats::ReadXf(RecordCursor& cursor, uint16_t type, uint16_t length) {
  cursor.SetRemaining(length);
  uint16_t format = 0;
  if (type == record::kXf) {
    // BIFF8 XF records hold 20 bytes, BIFF5/7 ones 16: the font, then the format index.
    if ((length != 20 && length != 16) || !cursor.SkipBytes(2) || !cursor.ReadU16(format))
      return false;
  } else {
    uint8_t narrow = 0;
    if (length != 12 || !cursor.SkipBytes(1) || !cursor.ReadU8(narrow)) return false;
    format = narrow;
  }
  // An XF's index is its position here, so a rejected XF record lets every later one take a lower
  // index.
  xfFormats_.push_back(format);
  return true;
}

const std::string& CellFormats::CodeOfXf(uint16_t xf) {
  static const std::string kGeneral;
  if (xf >= xfFormats_.size()) return kGeneral;
  // A change in the XF count since the last call discards every cached code and starts over.
  if (resolved_.size() != xfFormats_.size()) {
    resolved_.assign(xfFormats_.size(), std::string());
    isResolved_.assign(xfFormats_.size(), false);
  }
  if (!isResolved_[xf]) {
    isResolved_[xf] = true;
    const uint16_t index = xfFormats_[xf];
    if (auto declared = codes_.find(index); declared != codes_.end()) {
      resolved_[xf] = declared->second;
    } else if (auto builtIn = spreadsheet::BuiltInNumberFormatCode(index)) {
      resolved_[xf] = std::string(*builtIn);
    }
    // General is kept as "", as for an unknown index.
    if (resolved_[xf] == "General") resolved_[xf].clear();
  }
  return resolved_[xf];
}

}  // namespace kendor
