// reference_targets.h -- what 3-D references and names resolve to: the sheets a reference
// spans and the name a token stands for. The decompiler's context answers with them and the
// operand spelling (formula_text.h) writes them without depending on the decompiler.
#pragma once

#include <string>

namespace kendor {

// One sheet or a range of sheets, as a 3-D reference names them.
struct SheetSpan {
  std::string firstSheet;
  std::string lastSheet;  // empty, or equal to firstSheet, for a single sheet
  std::string workbook;   // empty: this workbook; else the number n of another one ([n])
};

// A defined or external name, resolved.
struct ResolvedName {
  std::string name;
  std::string sheet;     // the sheet of a sheet-level defined name; empty for workbook level
  std::string workbook;  // an external name's workbook number ([n]); empty for add-in
                         // functions and names of this workbook
};

}  // namespace kendor
