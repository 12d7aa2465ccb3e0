// workbook_links.h -- what formulas refer to outside their sheet: sheets, 3-D reference entries,
// external workbooks and defined names, read from the workbook globals in the sheet-list pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "field_readers.h"
#include "formula/formula_decompiler.h"

namespace kendor {

// One BIFF8 EXTERNSHEET entry: a workbook (SUPBOOK index) and a range of its sheets.
struct XtiEntry {
  uint16_t supbook = 0;
  uint16_t firstSheet = 0;
  uint16_t lastSheet = 0;
};

// One SUPBOOK record with the EXTERNNAME records that follow it.
struct Supbook {
  // kProgram: a DDE or OLE link to another program ("MTX" 0x03 "DATA"), or a path that names
  // nothing; the output carries no such links.
  enum class Kind { kSelf, kAddIn, kExternal, kProgram };
  Kind kind = Kind::kSelf;
  std::string fileName;                    // external workbooks: the file name of their path
  std::string path;                        // external workbooks: their path, decoded
  std::vector<std::string> sheetNames;     // external workbooks only
  std::vector<std::string> externalNames;  // EXTERNNAME texts, in order (index 1 is the first)
};

// One NAME record.
struct DefinedName {
  std::string text;    // built-in names get their English name ("Print_Area")
  uint16_t sheet = 0;  // 1-based sheet of a local name, 0 for a workbook-level name
  bool hidden = false;
  int version = 0;               // the BIFF version code the record was read under
  std::vector<uint8_t> formula;  // the token count (cce) and the tokens, as FormulaBytes wants
};

// What the sheet-list pass learns about the records formulas refer to. Indexes are those the
// formula tokens use; the formula context (formula_source.h) resolves them.
struct WorkbookLinks {
  std::vector<std::string>
      sheetNames;  // BOUNDSHEET order, every sheet kind: formulas' sheet numbers
  std::vector<XtiEntry> externSheets;  // BIFF8 EXTERNSHEET entries
  std::vector<Supbook> supbooks;
  std::vector<std::string> biff5ExternSheets;  // BIFF5-7: own-workbook sheet names, "" otherwise
  std::vector<DefinedName> names;
};

// Pass-2 readers of the records above (strict: the body must be used up exactly). Each takes
// the record length and reads through the cursor; `version` is 80 for BIFF8, less for older forms.
bool ReadExternSheet(RecordCursor& cursor, uint16_t length, int version, WorkbookLinks& links);
bool ReadSupbook(RecordCursor& cursor, uint16_t length, WorkbookLinks& links);
bool ReadExternName(RecordCursor& cursor, uint16_t length, WorkbookLinks& links);
bool ReadName(RecordCursor& cursor, uint16_t length, int version, WorkbookLinks& links);

// The number formulas give the external workbook of supbooks[index] ("[n]"): its place among the
// external workbooks, counted from 1; 0 when that SUPBOOK is no external workbook.
uint16_t ExternalBookNumber(const WorkbookLinks& links, std::size_t index);

// The "=..." text of a name's formula, decompiled as cells' formulas are; "=#REF!" when its
// tokens do not decode or it refers to a sheet or name the context cannot resolve.
std::string DefinedNameFormula(const DefinedName& name, const FormulaContext& context);

}  // namespace kendor
