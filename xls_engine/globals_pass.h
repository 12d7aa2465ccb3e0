// globals_pass.h -- the workbook-globals readers and the passes that run them: shared strings
// from a partial copy, then the sheet list, formats and the links formulas need.
#pragma once

#include <cstdint>
#include <string>

#include "field_readers.h"
#include "file_ex.h"
#include "scan_context.h"

namespace kendor {

// Shared strings (and the code page) of the partial copy, up to the first worksheet BOF once
// strings were found.
void RunSharedStringPass(ScanContext& context, const std::string& path);

// The sheet list, shared strings, formats, code page, date system and the links formulas need.
void RunSheetListPass(ScanContext& context, CFileEx& file);

// Workbook-level readers; the cursor stands at the first body byte. ReadBoundSheet accepts the
// records of every sheet kind (their names number the sheets for formulas) and lists worksheets.
uint16_t ReadBof(RecordCursor& cursor, uint16_t type, uint16_t length, uint16_t* version = nullptr);
bool ReadBoundSheet(ScanContext& context, RecordCursor& cursor, uint16_t length, int version);
bool ReadSst(ScanContext& context, RecordCursor& cursor, uint16_t length);

}  // namespace kendor
