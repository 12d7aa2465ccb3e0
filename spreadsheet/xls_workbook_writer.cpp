// xls_workbook_writer.cpp -- the globals substream, then one worksheet substream per sheet.
//
// A first walk over the cells gathers what the globals must list before any sheet: the shared
// strings, and the sheets, linked workbooks and add-in functions that formulas name. The globals
// are then written with placeholder sheet positions, each sheet streamed after them, and the
// positions patched.
#include "xls_workbook_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cell_format_table.h"
#include "defined_name.h"
#include "formula/formula_compiler.h"
#include "kendor/spreadsheet/case_folding.h"
#include "kendor/spreadsheet/number_formats.h"
#include "kendor/unicode.h"
#include "number_format.h"
#include "prefix_lookup.h"
#include "sheet_data.h"
#include "text_slots.h"
#include "xls_bytes.h"
#include "xls_compound_file.h"
#include "xls_records.h"

namespace kendor::spreadsheet::detail {
namespace {

using formula::kLegacyColumns;
using formula::kLegacyRows;

// Record numbers.
constexpr uint16_t kFormulaRecord = 0x0006;
constexpr uint16_t kEofRecord = 0x000A;
constexpr uint16_t kExternSheetRecord = 0x0017;
constexpr uint16_t kExternNameRecord = 0x0023;
constexpr uint16_t kNameRecord = 0x0018;
constexpr uint16_t kDateModeRecord = 0x0022;
constexpr uint16_t kFontRecord = 0x0031;
constexpr uint16_t kWindow1Record = 0x003D;
constexpr uint16_t kCodePageRecord = 0x0042;
constexpr uint16_t kBoundSheetRecord = 0x0085;
constexpr uint16_t kXfRecord = 0x00E0;
constexpr uint16_t kSstRecord = 0x00FC;
constexpr uint16_t kLabelSstRecord = 0x00FD;
constexpr uint16_t kExtSstRecord = 0x00FF;
constexpr uint16_t kSupBookRecord = 0x01AE;
constexpr uint16_t kDimensionsRecord = 0x0200;
constexpr uint16_t kBlankRecord = 0x0201;
constexpr uint16_t kLabelRecord = 0x0204;
constexpr uint16_t kNumberRecord = 0x0203;
constexpr uint16_t kBoolErrRecord = 0x0205;
constexpr uint16_t kStringRecord = 0x0207;
constexpr uint16_t kRowRecord = 0x0208;
constexpr uint16_t kArrayRecord = 0x0221;
constexpr uint16_t kWindow2Record = 0x023E;
constexpr uint16_t kRkRecord = 0x027E;
constexpr uint16_t kStyleRecord = 0x0293;
constexpr uint16_t kFormatRecord = 0x041E;
constexpr uint16_t kBofRecord = 0x0809;

constexpr uint16_t kGlobalsSubstream = 0x0005;
constexpr uint16_t kWorksheetSubstream = 0x0010;
constexpr uint16_t kUnicodeCodePage = 1200;
// Fonts 0 to 3 and 5: the format has no font 4, so five records give five usable fonts.
constexpr int kFontCount = 5;
// XFs 0 to 14 are the style XFs every workbook has; the cell XF of number format id n is
// 15 + n (15 itself, General, is the default cell XF).
constexpr uint16_t kStyleXfCount = 15;
constexpr uint32_t kMaxXfCount = 4050;
constexpr uint16_t kXfPattern = 0x20C0;  // no fill, the automatic colours
constexpr uint8_t kAlignBottom = 0x20;
// A FORMULA record's options: calculate when the workbook is opened.
constexpr uint16_t kCalculateOnLoad = 0x0002;
constexpr uint16_t kSelfReference = 0x0401;   // the SUPBOOK of this workbook's own sheets
constexpr uint16_t kAddInReference = 0x3A01;  // the SUPBOOK of add-in functions
constexpr uint16_t kAddInSheet = 0xFFFE;      // the sheet an add-in function's entry names
constexpr std::size_t kMaxSstBuckets = 128;
constexpr uint8_t kExpToken = 0x01;

// Built-in names by the code NAME records store for them.
constexpr std::string_view kBuiltInNames[] = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};

uint8_t ErrorCode(CellError error) { return BiffErrorCode(static_cast<uint8_t>(error)); }

bool IsArrayMember(const CellRecord& cell) { return (cell.flags & CellRecord::kArrayMember) != 0; }

bool InLegacySheet(uint32_t row, uint32_t column) {
  return row < static_cast<uint32_t>(kLegacyRows) && column < static_cast<uint32_t>(kLegacyColumns);
}

// A cell the sheet lists: one with a value, a formula, a number format, or in an array formula.
bool IsWritten(const SheetData& data, const CellRecord& cell) {
  return cell.kind != CellKind::kEmpty || cell.formatId != CellFormatTable::kDefaultId ||
         data.HasFormula(cell) || IsArrayMember(cell);
}

// A plain cell's text goes to the shared strings; formula results go to STRING records.
bool IsSharedText(const SheetData& data, const CellRecord& cell) {
  return cell.kind == CellKind::kText && !data.HasFormula(cell) && !IsArrayMember(cell);
}

void PutCellHeader(std::string& out, const CellRecord& cell, uint16_t xf) {
  PutU16(out, cell.row);
  PutU16(out, cell.column);
  PutU16(out, xf);
}

// The RK form of a number when it has one: a 30-bit integer, or the top 30 bits of the double,
// either of them optionally scaled by 100.
std::optional<uint32_t> RkValue(double number) {
  const auto asInteger = [](double value) -> std::optional<uint32_t> {
    if (value != std::floor(value) || value < -(1 << 29) || value >= (1 << 29)) return std::nullopt;
    return static_cast<uint32_t>(static_cast<int32_t>(value)) << 2 | 2;
  };
  const auto asTopBits = [](double value) -> std::optional<uint32_t> {
    const auto bits = std::bit_cast<uint64_t>(value);
    if ((bits & 0x3FFFFFFFFull) != 0) return std::nullopt;
    return static_cast<uint32_t>(bits >> 32);
  };
  if (std::signbit(number) && number == 0) return std::nullopt;  // -0 reads back as 0
  if (auto rk = asInteger(number)) return rk;
  if (auto rk = asTopBits(number)) return rk;
  const double scaled = std::round(number * 100);
  if (scaled / 100 != number) return std::nullopt;
  if (auto rk = asInteger(scaled)) return *rk | 1;
  if (auto rk = asTopBits(scaled); rk && std::bit_cast<double>(uint64_t{*rk} << 32) / 100 == number)
    return *rk | 1;
  return std::nullopt;
}

// The eight bytes of a FORMULA record's cached result.
void PutCachedResult(std::string& out, const SheetData& data, const CellRecord& cell) {
  const auto special = [&](uint8_t type, uint8_t value) {
    PutU8(out, type);
    PutU8(out, 0);
    PutU8(out, value);
    PutU8(out, 0);
    PutU16(out, 0);
    PutU16(out, 0xFFFF);
  };
  switch (cell.kind) {
    case CellKind::kNumber:
      PutF64(out, cell.number);
      return;
    case CellKind::kText:
      special(data.TextOf(cell).empty() ? 3 : 0, 0);
      return;
    case CellKind::kBoolean:
      special(1, cell.boolean ? 1 : 0);
      return;
    case CellKind::kError:
      special(2, ErrorCode(cell.error));
      return;
    case CellKind::kEmpty:
      // No result: the empty one the format has, rather than a value nobody computed; the
      // record asks readers to calculate it on loading.
      special(3, 0);
      return;
  }
}

// ---- The workbook's sheet and name tables, as formulas point into them ----------------------

// EXTERNSHEET entries and the SUPBOOKs they name: SUPBOOK 0 is this workbook, SUPBOOK n the
// n-th linked workbook with the sheet names its formulas used, and the last one the add-in
// functions formulas call, with an EXTERNNAME each. Entries are added by a first walk over the
// formulas, so that the globals can list them before any sheet.
class LinkTables : public formula::CompileContext {
 public:
  LinkTables(const Workbook& workbook, const WorkbookPrefixLookup& prefixes)
      : workbook_(workbook), prefixes_(prefixes), books_(workbook.ExternalLinks().size()) {
    const Worksheets& sheets = workbook.Worksheets();
    for (int32_t i = 1; i <= sheets.Count(); ++i)
      sheetPositions_.emplace(sheets.Item(i).Name(), static_cast<uint16_t>(i - 1));
    const Names& names = workbook.Names();
    for (int32_t i = 1; i <= names.Count(); ++i) {
      const DefinedName& name = names.Item(i);
      const int32_t scope = name.Scope() == nullptr ? 0 : name.Scope()->Index();
      nameIndexes_.emplace(NameKey(scope, name.Name()), static_cast<uint16_t>(i));
    }
  }

  // The sheet whose formulas are compiled next (1-based; 0 for workbook-level names).
  void SetCurrentSheet(int32_t sheet) { currentSheet_ = sheet; }

  // Adds the entries a formula's prefixes and add-in calls need; formulas that do not parse
  // are left alone.
  void AddTablesOf(std::string_view text, formula::FormulaPlace place) {
    if (text.find('!') == std::string_view::npos && !formula::MayCallAddIn(text)) return;
    const formula::ParseResult parsed = formula::ParseFormula(text, place);
    if (!parsed.ok()) return;
    for (const formula::SheetPrefix& prefix : parsed.formula->impl().prefixes) {
      if (const auto key = EntryKey(prefix)) AddEntry(*key);
    }
    for (const std::string& name : formula::AddInCalls(*parsed.formula)) AddAddIn(name);
  }

  std::optional<AddInName> AddInFunction(std::string_view name) const override {
    const auto found = addInIndexes_.find(CaseFolded(name));
    if (found == addInIndexes_.end()) return std::nullopt;
    return AddInName{entryIndexes_.at(AddInEntry()), found->second};
  }

  std::optional<uint16_t> ExternSheetIndex(const formula::SheetPrefix& prefix) const override {
    const auto key = EntryKey(prefix);
    if (!key) return std::nullopt;
    const auto found = entryIndexes_.find(*key);
    if (found == entryIndexes_.end()) return std::nullopt;
    return found->second;
  }

  std::optional<uint16_t> NameIndex(std::string_view name, std::string_view sheet) const override {
    int32_t scope = currentSheet_;
    if (!sheet.empty()) {
      const auto current = prefixes_.SheetName(sheet);
      const auto position = current ? sheetPositions_.find(*current) : sheetPositions_.end();
      if (position == sheetPositions_.end()) return std::nullopt;
      scope = position->second + 1;
    }
    if (const auto found = nameIndexes_.find(NameKey(scope, name)); found != nameIndexes_.end())
      return found->second;
    if (!sheet.empty()) return std::nullopt;
    const auto found = nameIndexes_.find(NameKey(0, name));
    if (found == nameIndexes_.end()) return std::nullopt;
    return found->second;
  }

  // Names need EXTERNSHEET for their references; one entry at least makes it well-formed.
  void EnsureOneEntry() {
    if (entries_.empty()) AddEntry({0, 0, 0});
  }
  bool Empty() const { return entries_.empty(); }

  void Write(RecordWriter& records) const {
    std::string body;
    PutU16(body, static_cast<uint32_t>(workbook_.Worksheets().Count()));
    PutU16(body, kSelfReference);
    records.Write(kSupBookRecord, body);
    const auto& links = workbook_.ExternalLinks();
    for (std::size_t i = 0; i < links.size(); ++i) {
      body.clear();
      PutU16(body, static_cast<uint32_t>(books_[i].size()));
      PutUnicodeString(body, Utf8ToUtf16(EncodedPath(links[i].target)));
      for (const std::string& sheet : books_[i]) PutUnicodeString(body, Utf8ToUtf16(sheet));
      records.Write(kSupBookRecord, body);
    }
    WriteAddIns(records);
    body.clear();
    PutU16(body, static_cast<uint32_t>(entries_.size()));
    for (const Entry& entry : entries_) {
      PutU16(body, entry.book);
      PutU16(body, entry.first);
      PutU16(body, entry.last);
    }
    records.Write(kExternSheetRecord, body);
  }

 private:
  struct Entry {
    uint16_t book;
    uint16_t first;
    uint16_t last;
    auto operator<=>(const Entry&) const = default;
  };

  // The add-in SUPBOOK, after the linked workbooks', and an EXTERNNAME per function; each name's
  // definition is #REF!, as the format's writers give add-in functions.
  void WriteAddIns(RecordWriter& records) const {
    if (addIns_.empty()) return;
    std::string body;
    PutU16(body, 1);
    PutU16(body, kAddInReference);
    records.Write(kSupBookRecord, body);
    for (const std::string& name : addIns_) {
      body.clear();
      PutU16(body, 0);
      PutU32(body, 0);
      PutShortUnicodeString(body, Utf8ToUtf16(name));
      PutU16(body, 2);
      PutU8(body, 0x1C);  // tErr
      PutU8(body, BiffErrorCode(static_cast<uint8_t>(CellError::kRef)));
      records.Write(kExternNameRecord, body);
    }
  }

  Entry AddInEntry() const {
    return {static_cast<uint16_t>(books_.size() + 1), kAddInSheet, kAddInSheet};
  }

  void AddAddIn(const std::string& name) {
    const auto [found, added] =
        addInIndexes_.try_emplace(CaseFolded(name), static_cast<uint16_t>(addIns_.size() + 1));
    if (!added) return;
    addIns_.push_back(name);
    AddEntry(AddInEntry());
  }

  static std::string NameKey(int32_t scope, std::string_view name) {
    return std::to_string(scope) + '\x01' + CaseFolded(name);
  }

  // A linked workbook's path as SUPBOOK stores it: 0x01 first, 0x03 between folders.
  static std::string EncodedPath(const std::string& target) {
    std::string path = "\x01";
    for (const char c : target) path.push_back(c == '/' || c == '\\' ? '\x03' : c);
    return path;
  }

  // The entry a prefix needs: its sheets by position, or a linked workbook's sheets by name.
  std::optional<Entry> EntryKey(const formula::SheetPrefix& prefix) const {
    const auto resolved = formula::ResolvePrefix(prefix, prefixes_);
    if (!resolved || resolved->firstSheet.empty()) return std::nullopt;
    const std::string& last =
        resolved->lastSheet.empty() ? resolved->firstSheet : resolved->lastSheet;
    if (resolved->book.empty()) {
      const auto first = sheetPositions_.find(resolved->firstSheet);
      const auto second = sheetPositions_.find(last);
      if (first == sheetPositions_.end() || second == sheetPositions_.end()) return std::nullopt;
      return Entry{0, std::min(first->second, second->second),
                   std::max(first->second, second->second)};
    }
    const std::size_t book = std::stoul(resolved->book);
    const auto first = ExternalSheet(book, resolved->firstSheet);
    const auto second = ExternalSheet(book, last);
    if (!first || !second) return std::nullopt;
    return Entry{static_cast<uint16_t>(book), *first, *second};
  }

  // A linked workbook's sheet by its position in the SUPBOOK, added when new.
  std::optional<uint16_t> ExternalSheet(std::size_t book, const std::string& sheet) const {
    if (book == 0 || book > books_.size()) return std::nullopt;
    auto& names = books_[book - 1];
    const auto found = std::find(names.begin(), names.end(), sheet);
    if (found != names.end()) return static_cast<uint16_t>(found - names.begin());
    names.push_back(sheet);
    return static_cast<uint16_t>(names.size() - 1);
  }

  void AddEntry(const Entry& entry) {
    if (entryIndexes_.count(entry) != 0) return;
    entryIndexes_.emplace(entry, static_cast<uint16_t>(entries_.size()));
    entries_.push_back(entry);
  }

  const Workbook& workbook_;
  const WorkbookPrefixLookup& prefixes_;
  std::unordered_map<std::string, uint16_t> sheetPositions_;  // by current name
  std::unordered_map<std::string, uint16_t> nameIndexes_;     // scope and folded name
  mutable std::vector<std::vector<std::string>> books_;       // sheet names per linked workbook
  std::vector<Entry> entries_;
  std::map<Entry, uint16_t> entryIndexes_;
  std::vector<std::string> addIns_;                         // add-in functions, as first spelt
  std::unordered_map<std::string, uint16_t> addInIndexes_;  // folded name -> EXTERNNAME number
  int32_t currentSheet_ = 0;
};

// ---- The writer ------------------------------------------------------------------------------

class XlsWriter {
 public:
  XlsWriter(const Workbook& workbook, const std::filesystem::path& file)
      : workbook_(workbook),
        file_(file),
        records_(file_),
        prefixes_(workbook),
        links_(workbook, prefixes_) {}

  Workbook::SaveNotes Write() {
    Survey();
    WriteGlobals();
    const Worksheets& sheets = workbook_.Worksheets();
    for (int32_t i = 1; i <= sheets.Count(); ++i) {
      std::string position;
      PutU32(position, static_cast<uint32_t>(records_.Position()));
      records_.Patch(sheetPositionFields_[static_cast<std::size_t>(i - 1)], position);
      links_.SetCurrentSheet(i);
      WriteSheet(sheets.Item(i));
    }
    file_.Finish();
    return Notes();
  }

 private:
  // ---- First walk: strings, and what formulas name -----------------------------------------

  void Survey() {
    const Worksheets& sheets = workbook_.Worksheets();
    for (int32_t i = 1; i <= sheets.Count(); ++i) {
      const SheetData& data = sheets.Item(i).Data();
      std::vector<bool> arraySeen;  // each array formula once, whatever its size
      for (uint32_t index = 0; index < data.Size(); ++index) {
        const CellRecord& cell = data.At(index);
        if (!InLegacySheet(cell.row, cell.column)) continue;
        if (IsSharedText(data, cell)) sharedStrings_.Add(data.TextOf(cell));
        if (data.HasFormula(cell))
          links_.AddTablesOf(data.FormulaOf(cell), formula::FormulaPlace::kCell);
        if (!IsArrayMember(cell)) continue;
        if (arraySeen.size() < cell.formulaId) arraySeen.resize(cell.formulaId, false);
        if (arraySeen[cell.formulaId - 1]) continue;
        arraySeen[cell.formulaId - 1] = true;
        links_.AddTablesOf(data.Array(cell.formulaId).text, formula::FormulaPlace::kCell);
      }
    }
    const Names& names = workbook_.Names();
    for (int32_t i = 1; i <= names.Count(); ++i)
      links_.AddTablesOf(names.Item(i).RefersTo().substr(1), formula::FormulaPlace::kDefinedName);
    if (names.Count() > 0) links_.EnsureOneEntry();
  }

  // ---- Globals -----------------------------------------------------------------------------

  void WriteGlobals() {
    WriteBof(kGlobalsSubstream);
    WriteU16Record(kCodePageRecord, kUnicodeCodePage);
    WriteWindow1();
    if (workbook_.Date1904()) WriteU16Record(kDateModeRecord, 1);
    for (int i = 0; i < kFontCount; ++i) WriteFont();
    WriteFormatsAndXfs();
    WriteStyle();
    WriteBoundSheets();
    if (!links_.Empty()) links_.Write(records_);
    WriteNames();
    WriteSharedStrings();
    records_.Write(kEofRecord, {});
  }

  void WriteBof(uint16_t substream) {
    std::string body;
    PutU16(body, 0x0600);  // BIFF8
    PutU16(body, substream);
    PutU16(body, 0x0DBB);  // build
    PutU16(body, 0x07CC);  // year
    PutU32(body, 0);       // file history
    PutU32(body, 0x0006);  // lowest version that saved the file
    records_.Write(kBofRecord, body);
  }

  void WriteU16Record(uint16_t id, uint16_t value) {
    std::string body;
    PutU16(body, value);
    records_.Write(id, body);
  }

  void WriteWindow1() {
    std::string body;
    for (const uint16_t field : {0x0168, 0x010E, 0x3A5C, 0x23BE, 0x0038}) PutU16(body, field);
    PutU16(body, static_cast<uint32_t>(workbook_.ActiveSheet().Index() - 1));  // active tab
    PutU16(body, 0);                                                           // first tab shown
    PutU16(body, 1);                                                           // tabs selected
    PutU16(body, 600);  // tab bar width, per mille
    records_.Write(kWindow1Record, body);
  }

  void WriteFont() {
    std::string body;
    PutU16(body, 200);     // 10 points, in twips
    PutU16(body, 0);       // options
    PutU16(body, 0x7FFF);  // automatic colour
    PutU16(body, 400);     // normal weight
    PutU16(body, 0);       // no super- or subscript
    PutU8(body, 0);        // no underline
    PutU8(body, 0);        // family
    PutU8(body, 0);        // character set
    PutU8(body, 0);
    PutShortUnicodeString(body, u"Arial");
    records_.Write(kFontRecord, body);
  }

  // FORMAT records for the codes no id is built in for, then the style XFs and one cell XF per
  // cell format, with its number format. (Fonts, fills and borders of the cell formats are not
  // written in this format yet.)
  void WriteFormatsAndXfs() {
    const FormatTable& formats = workbook_.Formats();
    const CellFormatTable& cellFormats = workbook_.CellFormats();
    const uint32_t cellXfs = std::min(cellFormats.Count(), kMaxXfCount - kStyleXfCount);
    std::vector<uint16_t> formatIds(formats.Count());
    uint32_t nextCustom = kFirstCustomNumberFormatId;
    for (uint32_t id = 0; id < formats.Count(); ++id) {
      const std::string& code = formats.Code(id);
      if (const auto builtIn = BuiltInNumberFormatId(code)) {
        formatIds[id] = static_cast<uint16_t>(*builtIn);
        continue;
      }
      formatIds[id] = static_cast<uint16_t>(nextCustom++);
      std::string body;
      PutU16(body, formatIds[id]);
      PutUnicodeString(body, Utf8ToUtf16(code));
      records_.Write(kFormatRecord, body);
    }
    for (uint16_t i = 0; i < kStyleXfCount; ++i) WriteXf(0, true, i == 0 ? 0x00 : 0xF4);
    for (uint32_t id = 0; id < cellXfs; ++id) {
      const uint32_t numberFormat = cellFormats.NumberFormatOf(id);
      WriteXf(formatIds[numberFormat], false,
              numberFormat == FormatTable::kGeneralId ? 0x00 : 0x04);
    }
    cellXfCount_ = cellXfs;
  }

  // `used`: which attribute groups the XF sets (bits 2 to 7; number format is bit 2).
  void WriteXf(uint16_t format, bool style, uint8_t used) {
    std::string body;
    PutU16(body, 0);  // font
    PutU16(body, format);
    PutU16(body, style ? 0xFFF5 : 0x0001);  // locked; a style XF has no parent style
    PutU8(body, kAlignBottom);
    PutU8(body, 0);  // rotation
    PutU8(body, 0);  // indent, shrink, reading order
    PutU8(body, used);
    PutU32(body, 0);  // borders
    PutU32(body, 0);
    PutU16(body, kXfPattern);
    records_.Write(kXfRecord, body);
  }

  void WriteStyle() {
    std::string body;
    PutU16(body, 0x8000);  // built-in style of XF 0
    PutU8(body, 0);        // Normal
    PutU8(body, 0xFF);
    records_.Write(kStyleRecord, body);
  }

  void WriteBoundSheets() {
    const Worksheets& sheets = workbook_.Worksheets();
    for (int32_t i = 1; i <= sheets.Count(); ++i) {
      std::string body;
      PutU32(body, 0);  // the sheet's position, patched once it is written
      PutU8(body, 0);   // visible
      PutU8(body, 0);   // worksheet
      PutShortUnicodeString(body, Utf8ToUtf16(sheets.Item(i).Name()));
      sheetPositionFields_.push_back(records_.Position() + 4);
      records_.Write(kBoundSheetRecord, body);
    }
  }

  void WriteNames() {
    const Names& names = workbook_.Names();
    for (int32_t i = 1; i <= names.Count(); ++i) {
      const DefinedName& name = names.Item(i);
      const int32_t scope = name.Scope() == nullptr ? 0 : name.Scope()->Index();
      links_.SetCurrentSheet(scope);
      formula::CompiledFormula compiled = CompileOrRefError(name.RefersTo().substr(1));
      WriteName(name, scope, compiled);
    }
    links_.SetCurrentSheet(0);
  }

  // A name whose formula the format cannot hold refers to #REF!, as a name whose sheet is gone.
  formula::CompiledFormula CompileOrRefError(std::string_view text) {
    const formula::ParseResult parsed =
        formula::ParseFormula(text, formula::FormulaPlace::kDefinedName);
    if (parsed.ok()) {
      formula::CompileResult result =
          formula::CompileFormula(*parsed.formula, formula::CompiledPlace::kName, links_);
      if (result.ok()) return std::move(*result.formula);
    }
    ++namesAsRefErrors_;
    formula::CompiledFormula refError;
    PutU8(refError.tokens, 0x1C);
    PutU8(refError.tokens, 0x17);
    return refError;
  }

  void WriteName(const DefinedName& name, int32_t scope, const formula::CompiledFormula& compiled) {
    const auto code = std::find(std::begin(kBuiltInNames), std::end(kBuiltInNames), name.Name());
    const bool builtIn = name.IsBuiltIn() && code != std::end(kBuiltInNames);
    const std::u16string text =
        builtIn ? std::u16string(1, static_cast<char16_t>(code - std::begin(kBuiltInNames)))
                : Utf8ToUtf16(name.Name());
    std::string body;
    PutU16(body, (name.Visible() ? 0 : 0x0001) | (builtIn ? 0x0020 : 0));
    PutU8(body, 0);  // keyboard shortcut
    PutU8(body, static_cast<uint32_t>(text.size()));
    PutU16(body, static_cast<uint32_t>(compiled.tokens.size()));
    PutU16(body, 0);
    PutU16(body, static_cast<uint32_t>(scope));
    PutU32(body, 0);  // menu, description, help and status texts: none
    PutCharacters(body, text, IsCompressible(text));
    body.append(compiled.tokens).append(compiled.extra);
    records_.Write(kNameRecord, body);
  }

  // The shared strings, with the index readers use to find every few strings in the stream.
  void WriteSharedStrings() {
    ContinuedRecord sst(kSstRecord);
    std::string counts;
    PutU32(counts, static_cast<uint32_t>(std::min<uint64_t>(sharedStrings_.Uses(), UINT32_MAX)));
    PutU32(counts, static_cast<uint32_t>(sharedStrings_.Texts().size()));
    sst.AddFixed(counts);
    const std::size_t bucket = std::max<std::size_t>(
        8, (sharedStrings_.Texts().size() + kMaxSstBuckets - 1) / kMaxSstBuckets);
    std::vector<ContinuedRecord::Place> marks;
    for (std::size_t i = 0; i < sharedStrings_.Texts().size(); ++i) {
      const auto place = sst.AddString(Utf8ToUtf16(sharedStrings_.Texts()[i]));
      if (i % bucket == 0) marks.push_back(place);
    }
    const uint64_t start = records_.Position();
    sst.WriteTo(records_);
    std::string body;
    PutU16(body, static_cast<uint32_t>(bucket));
    for (const auto& place : marks) {
      PutU32(body, static_cast<uint32_t>(sst.PositionOf(place, start)));
      PutU16(body, static_cast<uint32_t>(place.offset + 4));
      PutU16(body, 0);
    }
    records_.Write(kExtSstRecord, body);
  }

  // ---- Worksheets --------------------------------------------------------------------------

  struct Extent {
    uint32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    bool any = false;
  };

  void WriteSheet(const Worksheet& sheet) {
    const SheetData& data = sheet.Data();
    const RowMajorCells order = data.RowMajorOrder();
    std::vector<uint32_t> written;
    written.reserve(order.size());
    for (const uint32_t index : order) {
      const CellRecord& cell = data.At(index);
      if (!IsWritten(data, cell)) continue;
      if (!InLegacySheet(cell.row, cell.column)) {
        ++cellsOutside_;
        continue;
      }
      written.push_back(index);
    }
    WriteBof(kWorksheetSubstream);
    WriteDimensions(ExtentOf(data, written));
    arrays_.clear();
    for (std::size_t begin = 0; begin < written.size();) {
      std::size_t end = begin;
      while (end < written.size() && data.At(written[end]).row == data.At(written[begin]).row)
        ++end;
      WriteRow(data, written, begin, end);
      begin = end;
    }
    WriteWindow2(&sheet == &workbook_.ActiveSheet());
    records_.Write(kEofRecord, {});
  }

  static Extent ExtentOf(const SheetData& data, const std::vector<uint32_t>& written) {
    Extent extent;
    if (written.empty()) return extent;
    extent.any = true;
    extent.firstRow = data.At(written.front()).row;
    extent.lastRow = data.At(written.back()).row;
    extent.firstColumn = UINT32_MAX;
    for (const uint32_t index : written) {
      extent.firstColumn = std::min<uint32_t>(extent.firstColumn, data.At(index).column);
      extent.lastColumn = std::max<uint32_t>(extent.lastColumn, data.At(index).column);
    }
    return extent;
  }

  void WriteDimensions(const Extent& extent) {
    std::string body;
    PutU32(body, extent.firstRow);
    PutU32(body, extent.any ? extent.lastRow + 1 : 0);
    PutU16(body, extent.firstColumn);
    PutU16(body, extent.any ? extent.lastColumn + 1 : 0);
    PutU16(body, 0);
    records_.Write(kDimensionsRecord, body);
  }

  void WriteRow(const SheetData& data, const std::vector<uint32_t>& written, std::size_t begin,
                std::size_t end) {
    const CellRecord& first = data.At(written[begin]);
    std::string& body = scratch_;
    body.clear();
    PutU16(body, first.row);
    PutU16(body, first.column);
    PutU16(body, data.At(written[end - 1]).column + 1u);
    PutU16(body, 0x00FF);  // default height
    PutU32(body, 0);
    PutU16(body, 0x0100);  // options: the default, no outline
    PutU16(body, kStyleXfCount);
    records_.Write(kRowRecord, body);
    for (std::size_t i = begin; i < end; ++i) WriteCell(data, data.At(written[i]));
  }

  // The format holds about 4000 XFs: cells of the number formats past them show General.
  uint16_t XfOf(const CellRecord& cell) {
    if (cell.formatId < cellXfCount_) return static_cast<uint16_t>(kStyleXfCount + cell.formatId);
    ++formatsAsGeneral_;
    return kStyleXfCount;
  }

  void WriteCell(const SheetData& data, const CellRecord& cell) {
    if (IsArrayMember(cell)) {
      WriteArrayMember(data, cell);
    } else if (data.HasFormula(cell)) {
      WriteFormulaCell(data, cell);
    } else {
      WriteValueCell(data, cell);
    }
  }

  void WriteValueCell(const SheetData& data, const CellRecord& cell) {
    std::string& body = scratch_;
    body.clear();
    PutCellHeader(body, cell, XfOf(cell));
    switch (cell.kind) {
      case CellKind::kNumber:
        if (const auto rk = RkValue(cell.number)) {
          PutU32(body, *rk);
          records_.Write(kRkRecord, body);
        } else {
          PutF64(body, cell.number);
          records_.Write(kNumberRecord, body);
        }
        return;
      case CellKind::kText:
        PutU32(body, sharedStrings_.IndexOf(data.TextOf(cell)));
        records_.Write(kLabelSstRecord, body);
        return;
      case CellKind::kBoolean:
      case CellKind::kError:
        PutU8(body, cell.kind == CellKind::kBoolean ? cell.boolean : ErrorCode(cell.error));
        PutU8(body, cell.kind == CellKind::kError);
        records_.Write(kBoolErrRecord, body);
        return;
      case CellKind::kEmpty:
        records_.Write(kBlankRecord, body);
        return;
    }
  }

  // Compiled tokens of a cell's formula, or nothing when the format cannot hold it.
  std::optional<formula::CompiledFormula> Compile(std::string_view text,
                                                  formula::CompiledPlace place) {
    const formula::ParseResult parsed = formula::ParseFormula(text, formula::FormulaPlace::kCell);
    if (!parsed.ok()) return std::nullopt;
    formula::CompileResult result = formula::CompileFormula(*parsed.formula, place, links_);
    if (!result.ok()) return std::nullopt;
    return std::move(result.formula);
  }

  void WriteFormulaCell(const SheetData& data, const CellRecord& cell) {
    const auto compiled = Compile(data.FormulaOf(cell), formula::CompiledPlace::kCell);
    if (!compiled) {
      ++formulasAsValues_;
      WriteCachedValue(data, cell);
      return;
    }
    WriteFormulaRecord(data, cell, *compiled);
    WriteStringResult(data, cell);
  }

  // A formula's cached result as a plain cell; no result and no format leave no cell. A text
  // result has no shared string (the
  // globals are written before the sheets), so it goes in a LABEL record of its own.
  void WriteCachedValue(const SheetData& data, const CellRecord& cell) {
    if (cell.kind == CellKind::kEmpty && cell.formatId == CellFormatTable::kDefaultId) return;
    if (cell.kind != CellKind::kText) {
      WriteValueCell(data, cell);
      return;
    }
    ContinuedRecord record(kLabelRecord);
    std::string header;
    PutCellHeader(header, cell, XfOf(cell));
    record.AddFixed(header);
    record.AddString(Utf8ToUtf16(data.TextOf(cell)));
    record.WriteTo(records_);
  }

  void WriteFormulaRecord(const SheetData& data, const CellRecord& cell,
                          const formula::CompiledFormula& compiled) {
    std::string& body = scratch_;
    body.clear();
    PutCellHeader(body, cell, XfOf(cell));
    PutCachedResult(body, data, cell);
    PutU16(body, kCalculateOnLoad);
    PutU32(body, 0);
    PutU16(body, static_cast<uint32_t>(compiled.tokens.size()));
    body.append(compiled.tokens).append(compiled.extra);
    records_.Write(kFormulaRecord, body);
  }

  // The STRING record that carries a text result, after its FORMULA (and ARRAY) record.
  void WriteStringResult(const SheetData& data, const CellRecord& cell) {
    if (cell.kind != CellKind::kText || data.TextOf(cell).empty()) return;
    ContinuedRecord record(kStringRecord);
    record.AddString(Utf8ToUtf16(data.TextOf(cell)));
    record.WriteTo(records_);
  }

  // ---- Array formulas ----------------------------------------------------------------------

  // Each array is compiled at its first cell (its top-left one in row order); an array that
  // reaches past the legacy sheet or that the format cannot express leaves its cells' values.
  const std::optional<formula::CompiledFormula>& ArrayTokens(const ArrayFormula& array,
                                                             uint32_t id) {
    auto found = arrays_.find(id);
    if (found != arrays_.end()) return found->second;
    std::optional<formula::CompiledFormula> compiled;
    if (InLegacySheet(static_cast<uint32_t>(array.lastRow),
                      static_cast<uint32_t>(array.lastColumn)))
      compiled = Compile(array.text, formula::CompiledPlace::kArray);
    if (!compiled) ++formulasAsValues_;
    return arrays_.emplace(id, std::move(compiled)).first->second;
  }

  void WriteArrayMember(const SheetData& data, const CellRecord& cell) {
    const ArrayFormula& array = data.Array(cell.formulaId);
    const auto& compiled = ArrayTokens(array, cell.formulaId);
    if (!compiled) {
      WriteCachedValue(data, cell);
      return;
    }
    formula::CompiledFormula reference;
    PutU8(reference.tokens, kExpToken);
    PutU16(reference.tokens, static_cast<uint32_t>(array.firstRow));
    PutU16(reference.tokens, static_cast<uint32_t>(array.firstColumn));
    WriteFormulaRecord(data, cell, reference);
    if (cell.row == static_cast<uint32_t>(array.firstRow) &&
        cell.column == static_cast<uint32_t>(array.firstColumn)) {
      WriteArrayRecord(array, *compiled);
    }
    WriteStringResult(data, cell);
  }

  void WriteArrayRecord(const ArrayFormula& array, const formula::CompiledFormula& compiled) {
    std::string& body = scratch_;
    body.clear();
    PutU16(body, static_cast<uint32_t>(array.firstRow));
    PutU16(body, static_cast<uint32_t>(array.lastRow));
    PutU8(body, static_cast<uint32_t>(array.firstColumn));
    PutU8(body, static_cast<uint32_t>(array.lastColumn));
    PutU16(body, kCalculateOnLoad);
    PutU32(body, 0);
    PutU16(body, static_cast<uint32_t>(compiled.tokens.size()));
    body.append(compiled.tokens).append(compiled.extra);
    records_.Write(kArrayRecord, body);
  }

  void WriteWindow2(bool active) {
    std::string body;
    // Grid lines, headers, zeros, automatic grid colour, outline symbols; the active sheet is
    // selected and shown.
    PutU16(body, active ? 0x06B6 : 0x00B6);
    PutU16(body, 0);     // top row
    PutU16(body, 0);     // left column
    PutU16(body, 0x40);  // grid colour: automatic
    PutU16(body, 0);
    PutU16(body, 0);  // zoom in page break preview: default
    PutU16(body, 0);  // zoom in normal view: default
    PutU32(body, 0);
    records_.Write(kWindow2Record, body);
  }

  Workbook::SaveNotes Notes() const {
    Workbook::SaveNotes notes;
    notes.cellsOutsideSheet = cellsOutside_;
    notes.formulasAsValues = formulasAsValues_;
    const auto note = [&](int64_t count, const char* what) {
      if (count > 0) notes.messages.push_back(std::to_string(count) + what);
    };
    note(cellsOutside_,
         " cell(s) lie beyond row 65536 or column IV, the limits of the Excel 97-2003 format, "
         "and were not saved.");
    note(formulasAsValues_,
         " formula(s) cannot be expressed in the Excel 97-2003 format and were saved as their "
         "last results.");
    note(formatsAsGeneral_,
         " cell(s) have a number format beyond the 4035 the Excel 97-2003 format holds and were "
         "saved as General.");
    note(namesAsRefErrors_,
         " defined name(s) cannot be expressed in the Excel 97-2003 format and were saved as "
         "#REF!.");
    return notes;
  }

  const Workbook& workbook_;
  CompoundFileWriter file_;
  RecordWriter records_;
  const WorkbookPrefixLookup prefixes_;
  LinkTables links_;
  SharedStringList sharedStrings_;  // views into the sheets' texts, which outlive the save
  std::vector<uint64_t> sheetPositionFields_;
  uint32_t cellXfCount_ = 1;
  std::unordered_map<uint32_t, std::optional<formula::CompiledFormula>> arrays_;
  std::string scratch_;
  int64_t cellsOutside_ = 0;
  int64_t formulasAsValues_ = 0;
  int64_t namesAsRefErrors_ = 0;
  int64_t formatsAsGeneral_ = 0;
};

}  // namespace

Workbook::SaveNotes WriteXlsWorkbook(const Workbook& workbook, const std::filesystem::path& file) {
  XlsWriter writer(workbook, file);
  return writer.Write();
}

}  // namespace kendor::spreadsheet::detail
