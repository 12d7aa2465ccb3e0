// formula_decompiler.h -- BIFF parsed-formula tokens (FORMULA, ARRAY, SHRFMLA, NAME) back to
// the formula text the spreadsheet application accepts.
//
// The token stream is reverse Polish; the decompiler rebuilds the expression, adds parentheses
// only where the stream's own structure needs them (a stream written without parentheses
// tokens still reads back as the same calculation), and writes references, names and constants
// as the application writes them. It is strict: an unknown token, a missing operand, a field
// that cannot be read or a declared length that does not match makes the formula undecodable
// under the BIFF version it was tried with, and the record reader tries the next one.
//
// References to other sheets and names are resolved through a FormulaContext that the record
// scanner fills from the EXTERNSHEET, SUPBOOK, EXTERNNAME, NAME and BOUNDSHEET records it has
// read. What the context cannot resolve becomes #REF!, so a formula shows that it lost a
// reference rather than computing something else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reference_targets.h"

namespace kendor {

// BIFF version codes as the record readers pass them. 80 and above read the BIFF8 layout,
// 50 to 79 the BIFF5/BIFF7 layout, anything below the BIFF3/BIFF4 layout.
inline constexpr int kBiff3 = 30;
inline constexpr int kBiff4 = 40;
inline constexpr int kBiff5 = 50;
inline constexpr int kBiff7 = 70;
inline constexpr int kBiff8 = 80;

// The bytes of one parsed formula as the record reader hands them over: from the u16 token
// count (cce) on, then the tokens, then the extra data (array constants, rectangle lists) and
// whatever else is left of the record body. When the body went on in CONTINUE records, their
// bodies are appended (headers removed) and `continueStarts` lists, ascending, the offsets in
// `data` where each appended body begins: a BIFF8 string that crosses such a boundary carries
// a fresh option byte there, and only the decompiler knows where strings are.
struct FormulaBytes {
  std::span<const uint8_t> data;
  std::span<const std::size_t> continueStarts = {};
};

// The cell that relative-offset tokens (tRefN, tAreaN, and 3-D references of a shared
// formula) are resolved against: (0, 0) for FORMULA and ARRAY records, the range's top-left
// cell for SHRFMLA. Zero-based.
struct FormulaCell {
  uint16_t row = 0;
  uint16_t column = 0;
};

// What the decompiler needs from the records outside the formula. Every lookup answers
// std::nullopt when the records are missing, damaged, or point at a deleted sheet; the
// default implementations know nothing, so every such reference becomes #REF!. Text is UTF-8.
class FormulaContext {
 public:
  virtual ~FormulaContext() = default;

  // BIFF8: entry `index` (0-based) of the EXTERNSHEET record's XTI array, resolved through the
  // SUPBOOK it names (the workbook's own sheets by their BOUNDSHEET position).
  virtual std::optional<SheetSpan> ExternSheet(uint16_t index) const;
  // BIFF8: EXTERNNAME `number` (1-based) of the SUPBOOK that EXTERNSHEET entry
  // `externSheetIndex` names. For an add-in SUPBOOK this is the add-in function's name; for
  // the workbook's own SUPBOOK `number` counts this workbook's NAME records, as in DefinedName.
  virtual std::optional<ResolvedName> ExternName(uint16_t externSheetIndex, uint16_t number) const;

  // BIFF2-7: the sheet at `tab` (0-based) in this workbook's BOUNDSHEET order, every sheet kind
  // counted (worksheets, charts, macro sheets alike).
  virtual std::optional<std::string> SheetAt(uint16_t tab) const;
  // BIFF2-7: the sheet that EXTERNSHEET record `number` (1-based, in stream order) encodes.
  virtual std::optional<SheetSpan> ExternSheetRecord(uint16_t number) const;
  // BIFF2-7: EXTERNNAME `number` (1-based) among those following EXTERNSHEET record
  // `externSheetRecord` (1-based).
  virtual std::optional<ResolvedName> ExternNameOfRecord(uint16_t externSheetRecord,
                                                         uint16_t number) const;

  // All versions: NAME record `number` (1-based, in stream order).
  virtual std::optional<ResolvedName> DefinedName(uint16_t number) const;

  // 8-bit strings of BIFF2-7 (string constants, array elements) in the file's code page, to
  // UTF-8. The default reads Windows-1252; the scanner overrides it once it has met the
  // file's CODEPAGE record.
  virtual std::string DecodeByteString(std::string_view bytes) const;
};

struct DecompiledFormula {
  // True when every token was known, every operator and call found its operands, every field
  // could be read and the token stream ended exactly where its count said. False means the
  // bytes are recognised as invalid under this version code: try the next one.
  bool decoded = false;
  // The formula with its leading "=" ("=A1+SUM(B1:B3)"), UTF-8; empty unless decoded.
  std::string text;
  // Bytes of FormulaBytes::data read: the count field, the tokens and the extra data. The
  // record reader accepts the formula only when this equals what it handed over (the record's
  // remaining count ends at exactly 0); see UsesExactly.
  std::size_t bytesUsed = 0;
  // True when at least one 3-D reference, name or add-in call became #REF! because the
  // context could not resolve it (deleted sheets included).
  bool lostReference = false;
  // Whether the same formula entered `d` rows further down its column reads from exactly these
  // bytes with `d` added to each row field listed in relativeRows, and its text is this text
  // with each of those references moved down `d` rows: a BIFF8 cell formula without CONTINUE
  // data whose only relative rows are in plain references (no offset-based or 3-D reference,
  // no whole-column area with a relative row). A column of formulas filled down is then
  // recognised from its bytes, without being decompiled again.
  bool movesByRows = false;
  // Offsets in FormulaBytes::data of the 16-bit row fields of plain references whose row is
  // relative, when movesByRows.
  std::vector<std::size_t> relativeRows;

  bool UsesExactly(std::size_t handedOver) const { return decoded && bytesUsed == handedOver; }
};

// Decompiles one parsed formula. `context` may be null: then every 3-D reference and name
// becomes #REF!. Never throws for any input bytes (std::bad_alloc aside); reads nothing outside
// `bytes.data`; runs in time and memory linear in the input size.
DecompiledFormula DecompileFormula(const FormulaBytes& bytes, int versionCode, FormulaCell baseCell,
                                   const FormulaContext* context);

}  // namespace kendor
