// cell_recovery.h -- readers of the cell records: strict checks, then one write to the output.
#pragma once

#include <cstdint>
#include <string>

#include "field_readers.h"
#include "scan_context.h"

namespace kendor {

// Every reader takes the cursor at the first body byte and the record length; it returns true
// when it accepted the record and every write it made succeeded.
bool ReadIeeeNumber(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadRk(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadMulRk(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadLabel(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadLabelSst(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadRString(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadBoolErr(ScanContext& context, RecordCursor& cursor, uint16_t length);
// BLANK and MULBLANK are accepted by their checks alone; the cells are written only when the
// options ask for blank cells.
bool ReadBlank(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadMulBlank(ScanContext& context, RecordCursor& cursor, uint16_t length);
// `type` tells the layout: 0x0006 (BIFF5-8), 0x0206 (BIFF3), 0x0406 (BIFF4).
bool ReadFormula(ScanContext& context, RecordCursor& cursor, uint16_t type, uint16_t length);
bool ReadArrayFormula(ScanContext& context, RecordCursor& cursor, uint16_t length);
bool ReadSharedFormula(ScanContext& context, RecordCursor& cursor, uint16_t length);

double RkToDouble(uint32_t rk);
// "#NULL!" .. "#N/A" for the seven error codes; nothing for any other byte.
std::optional<spreadsheet::CellError> ErrorOfCode(uint8_t code);

}  // namespace kendor
