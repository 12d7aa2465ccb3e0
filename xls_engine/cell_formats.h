// cell_formats.h -- the number formats of a legacy workbook: FORMAT records (the codes by
// index) and XF records (each cell format's number format index), read from the globals in the
// sheet-list pass, so that every recovered number gets its cell's number format.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "field_readers.h"

namespace kendor {

namespace record {
constexpr uint16_t kFormat2 = 0x001E;  // BIFF2-3: the code alone, indexed by its order
constexpr uint16_t kFormat = 0x041E;   // BIFF4-8
constexpr uint16_t kXf = 0x00E0;       // BIFF5-8
constexpr uint16_t kXf3 = 0x0243;
constexpr uint16_t kXf4 = 0x0443;
}  // namespace record

class CellFormats {
 public:
  // `version`: 80 for BIFF8 (index and a Unicode string), 50 for BIFF5/7 (index and an 8-bit
  // string), 40 and less for BIFF2-4, whose formats are indexed by their order (BIFF4 puts two
  // unused bytes before the code). Strict: the body must be used up exactly.
  bool ReadFormat(RecordCursor& cursor, uint16_t type, uint16_t length, int version);
  bool ReadXf(RecordCursor& cursor, uint16_t type, uint16_t length);

  // The number format code of cell format `xf`: a code the file declares for its index, else
  // the built-in code of that index; "" for General and for what is unknown.
  const std::string& CodeOfXf(uint16_t xf);

 private:
  std::unordered_map<uint16_t, std::string> codes_;
  uint16_t nextOrdinal_ = 0;
  std::vector<uint16_t> xfFormats_;
  std::vector<std::string> resolved_;  // by XF, filled on first use
  std::vector<bool> isResolved_;
};

}  // namespace kendor
