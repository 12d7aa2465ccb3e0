// record_scanner.h -- the byte-by-byte record scan of the workbook stream in three passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "field_readers.h"
#include "scan_context.h"
#include "scan_loop.h"

namespace kendor {

// Runs the three passes over the scan list of ExtractWorkbookStream: shared strings from the
// partial copy (two-entry lists only); sheet list, shared strings and the links formulas need
// from the first entry; then the cells of the first entry into the output.
void ScanWorkbook(ScanContext& context, const std::vector<std::string>& scanList);

// The cell pass's records and what it does with each, for the passes over parts of the stream.
const RecordTable& CellRecordTable();
Handled ReadCellRecord(ScanPass& pass, const RecordReader& reader, const RecordAt& record);

// A BIFF4 sheet bundle's header; the cursor stands at the first body byte.
bool ReadBundleHeader(RecordCursor& cursor, uint16_t length, std::string& name);

}  // namespace kendor
