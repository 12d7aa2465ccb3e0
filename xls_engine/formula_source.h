// formula_source.h -- how the cell readers obtain formula text: the record's token bytes handed
// to the formula decompiler, with the workbook's links as its lookup context.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "code_page.h"
#include "field_readers.h"
#include "formula/formula_decompiler.h"
#include "workbook_links.h"

namespace kendor {

// Resolves the sheet, name and external-name numbers of formula tokens through what the
// sheet-list pass read. Every lookup gives nothing when a record it needs is missing or damaged.
class LinksFormulaContext : public FormulaContext {
 public:
  LinksFormulaContext(const WorkbookLinks& links, const CodePageDecoder& codePage)
      : links_(links), codePage_(codePage) {}

  std::optional<SheetSpan> ExternSheet(uint16_t index) const override;
  std::optional<ResolvedName> ExternName(uint16_t externSheetIndex, uint16_t number) const override;
  std::optional<std::string> SheetAt(uint16_t tab) const override;
  std::optional<SheetSpan> ExternSheetRecord(uint16_t number) const override;
  std::optional<ResolvedName> DefinedName(uint16_t number) const override;
  std::string DecodeByteString(std::string_view bytes) const override;

 private:
  // "n" for the n-th external workbook, "" for this workbook and add-ins.
  std::string ExternalBook(std::size_t supbook) const;

  const WorkbookLinks& links_;
  const CodePageDecoder& codePage_;
};

// Decodes the formula whose cce field is at the cursor's position under BIFF version code
// `version`, relative references resolved against (baseRow, baseColumn). The token bytes are the
// rest of the record body, and, when they do not decode alone, the body with the CONTINUE
// records that follow it. On success gives the "=..." text, leaves the file after the bytes used
// and the remaining count at 0; on failure the position is undefined.
// With `kept`, the bytes that decoded and their version are copied there, to be decoded again
// against other cells (a shared formula's members).
struct KeptFormula {
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> continueStarts;
  int version = 0;
};
// A cell formula's bytes as decoded in one cell, with where its relative rows are stored: the
// same formula filled down a column differs from them only there (DecompiledFormula::movesByRows).
// Empty bytes mean the formula is not recognised that way.
struct FormulaShape {
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> relativeRows;

  bool Empty() const { return bytes.empty(); }
  void Clear() {
    bytes.clear();
    relativeRows.clear();
  }
  // Whether `moved` are these bytes with `rows` added to every relative row, none of them
  // passing the last row.
  bool MovedDown(std::span<const uint8_t> moved, uint32_t rows) const;
};

// With `shape`, it receives the decoded bytes' shape when the formula decoded from the record
// alone and moves by rows, and is emptied otherwise.
bool DecodeFormulaTokens(RecordCursor& cursor, int version, uint16_t baseRow, uint16_t baseColumn,
                         const FormulaContext& context, std::string& text,
                         KeptFormula* kept = nullptr, FormulaShape* shape = nullptr);
// The kept formula with its relative references resolved against (baseRow, baseColumn).
std::optional<std::string> DecodeKeptFormula(const KeptFormula& kept, uint16_t baseRow,
                                             uint16_t baseColumn, const FormulaContext& context);

}  // namespace kendor
