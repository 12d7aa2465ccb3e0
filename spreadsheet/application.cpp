// application.cpp -- application, workbooks, workbook, worksheets, worksheet and styles.
#include "kendor/spreadsheet/application.h"

#include <algorithm>
#include <utility>

#include "atomic_file.h"
#include "cell_format_table.h"
#include "kendor/a1_address.h"
#include "kendor/spreadsheet/case_folding.h"
#include "number_format.h"
#include "sheet_data.h"
#include "sheet_name.h"
#include "text_entry.h"
#include "utf8.h"
#include "xls_workbook_writer.h"
#include "xlsx_package_writer.h"

namespace kendor::spreadsheet {
namespace {

// Upper bound checked by SetSheetsInNewWorkbook; the lower bound there is 1.
constexpr int32_t kMaxSheetsInNewWorkbook = 255;

// Wraps the text in double quotes as it stands, for error messages.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The rectangle a reference names: one cell or "first:last".
struct Rectangle {
  // Inclusive bounds; ParseRangeReference always leaves first no greater than last in each
  // direction.
  int32_t firstRow, firstColumn, lastRow, lastColumn;
};

// Without a colon, substr(0, npos) is the whole reference and both corners are the same cell. The
// corners may come in any order: "B3:A1" gives rows 1 to 3 and columns 1 to 2. An invalid corner
// on either side throws.
Rectangle ParseRangeReference(std::string_view reference) {
  const std::size_t colon = reference.find(':');
  const auto first = ParseA1Cell(reference.substr(0, colon));
  const auto last =
      colon == std::string_view::npos ? first : ParseA1Cell(reference.substr(colon + 1));
  if (!first || !last) {
    throw SpreadsheetError("Range(" + Quoted(reference) +
                           ") is not a cell or a rectangle inside the worksheet.");
  }
  return {std::min(first->row, last->row), std::min(first->column, last->column),
          std::max(first->row, last->row), std::max(first->column, last->column)};
}

}  // namespace

// ---- Worksheet ------------------------------------------------------------------------------

Worksheet::Worksheet(Workbook* workbook, std::string name)
    : workbook_(workbook), name_(std::move(name)), data_(std::make_unique<detail::SheetData>()) {}

Worksheet::~Worksheet() = default;

// The name is checked for form first, then for uniqueness ignoring case. Because the sheet itself
// is excluded, "Sheet1" may be renamed to "SHEET1". The workbook is marked changed even when the
// name is unchanged.
void Worksheet::SetName(std::string_view name) {
  if (auto problem = detail::SheetNameProblem(name))
    throw SpreadsheetError(SpreadsheetError::Kind::kName, *problem);
  if (workbook_->Worksheets().IsNameTaken(name, this)) {
    throw SpreadsheetError(SpreadsheetError::Kind::kName,
                           "The workbook already has a sheet named " + Quoted(name) +
                               " (names are compared ignoring case).");
  }
  workbook_->Worksheets().Rename(*this, name);
  workbook_->MarkChanged();
}

// Empty aliases are ignored, as are aliases equal to the current name or to a known alias,
// ignoring case. The comparison with name_ happens only at the moment of adding.
void Worksheet::AddAlias(std::string_view alias) {
  if (alias.empty() || detail::EqualIgnoringCase(alias, name_)) return;
  for (const std::string& known : aliases_) {
    if (detail::EqualIgnoringCase(alias, known)) return;
  }
  aliases_.emplace_back(alias);
}

// Returns a 1-based position found by linear search, or 0 when the sheet is not in its workbook's
// list.
int32_t Worksheet::Index() const {
  const auto& sheets = workbook_->Worksheets().sheets_;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].get() == this) return static_cast<int32_t>(i) + 1;
  }
  return 0;
}

// Row and column are 1-based, and both limits are inclusive.
spreadsheet::Range Worksheet::Cells(int32_t row, int32_t column) {
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
    throw SpreadsheetError(
        SpreadsheetError::Kind::kLimit,
        "Cells(" + std::to_string(row) + ", " + std::to_string(column) +
            ") lies outside the worksheet (rows 1 to 1048576, columns 1 to 16384).");
  }
  return spreadsheet::Range(this, row, column, row, column);
}

spreadsheet::Range Worksheet::Range(std::string_view reference) {
  const Rectangle rect = ParseRangeReference(reference);
  return spreadsheet::Range(this, rect.firstRow, rect.firstColumn, rect.lastRow, rect.lastColumn);
}

// Each text is parsed to a range, and the result is their bounding rectangle: ("C3", "A1:B5")
// gives rows 1 to 5 and columns 1 to 3.
spreadsheet::Range Worksheet::Range(std::string_view first, std::string_view last) {
  return Range(Range(first), Range(last));
}

spreadsheet::Range Worksheet::Range(const spreadsheet::Range& first,
                                    const spreadsheet::Range& last) {
  // Identity is compared by address, so an equal-looking sheet of another workbook is refused.
  if (&first.Parent() != this || &last.Parent() != this) {
    throw SpreadsheetError("Range(first, last) needs two ranges of worksheet " + Quoted(name_) +
                           ".");
  }
  return spreadsheet::Range(
      this, std::min(first.Row(), last.Row()), std::min(first.Column(), last.Column()),
      std::max(first.LastRow(), last.LastRow()), std::max(first.LastColumn(), last.LastColumn()));
}

// ---- Worksheets -----------------------------------------------------------------------------

Worksheet& Worksheets::Item(int32_t index) {
  // Delegates to the const overload so that the bounds check lives in one place.
  return const_cast<Worksheet&>(std::as_const(*this).Item(index));
}

const Worksheet& Worksheets::Item(int32_t index) const {
  if (index < 1 || index > Count()) {
    throw SpreadsheetError("Worksheets(" + std::to_string(index) + "): the workbook has " +
                           std::to_string(Count()) + " sheet(s).");
  }
  return *sheets_[static_cast<std::size_t>(index) - 1];
}

// Only current names are in the map, so an alias is not found here, and the lookup folds case.
Worksheet& Worksheets::Item(std::string_view name) {
  const auto found = sheetsByFoldedName_.find(CaseFolded(name));
  if (found != sheetsByFoldedName_.end()) return *found->second;
  throw SpreadsheetError("The workbook has no sheet named " + Quoted(name) + ".");
}

// The first sheet added becomes active, and the workbook is marked changed.
Worksheet& Worksheets::Add(const Worksheet* after, int32_t count) {
  if (count < 1) {
    throw SpreadsheetError("Worksheets.Add: the count must be at least 1, not " +
                           std::to_string(count) + ".");
  }
  // Written as a subtraction so that a huge count cannot overflow count + Count().
  if (count > kMaxSheets - Count()) {
    throw SpreadsheetError(
        SpreadsheetError::Kind::kLimit,
        "Worksheets.Add: a workbook holds at most " + std::to_string(kMaxSheets) + " sheets.");
  }
  std::size_t position = 0;
  // With a sheet given, the new sheets go right after it, since its 1-based index is the slot
  // after it. Otherwise they go before the active sheet, so with A, B, C and B active,
  // Add(nullptr, 2) gives A, new, new, B, C. An empty workbook inserts at 0 and never asks for an
  // active sheet.
  if (after != nullptr) {
    if (&after->Parent() != workbook_) {
      throw SpreadsheetError("Worksheets.Add: the sheet to add after belongs to another workbook.");
    }
    position = static_cast<std::size_t>(after->Index());
  } else if (!sheets_.empty()) {
    position = static_cast<std::size_t>(workbook_->ActiveSheet().Index()) - 1;
  }
  Worksheet* first = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    auto sheet = std::unique_ptr<Worksheet>(new Worksheet(workbook_, NextDefaultName()));
    Worksheet* added = sheet.get();
    sheetsByFoldedName_.emplace(CaseFolded(added->Name()), added);
    // Inserting at position + i keeps the new sheets in creation order.
    sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(position + i), std::move(sheet));
    if (first == nullptr) first = added;
  }
  workbook_->Activate(*first);
  workbook_->MarkChanged();
  return *first;
}

// The counter only grows and skips any name already taken ignoring case. If a sheet is called
// "sheet4", for example, the next default name is "Sheet5".
std::string Worksheets::NextDefaultName() {
  std::string name;
  do {
    name = "Sheet" + std::to_string(++defaultNameCounter_);
  } while (IsNameTaken(name, nullptr));
  return name;
}

// except lets a sheet keep its own name; nullptr excludes no sheet.
bool Worksheets::IsNameTaken(std::string_view name, const Worksheet* except) const {
  const auto found = sheetsByFoldedName_.find(CaseFolded(name));
  return found != sheetsByFoldedName_.end() && found->second != except;
}

// The old key must be erased before emplace, because emplace does not overwrite an existing key. A
// rename that only changes case would otherwise leave the map unchanged.
void Worksheets::Rename(Worksheet& sheet, std::string_view name) {
  sheetsByFoldedName_.erase(CaseFolded(sheet.name_));
  sheet.name_ = std::string(name);
  sheetsByFoldedName_.emplace(CaseFolded(sheet.name_), &sheet);
}

// ---- Styles ---------------------------------------------------------------------------------

Styles::Styles()
    : styles_{
          {"Normal", "General"},
          {"Comma", R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
          {"Comma [0]", R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"},
          {"Currency", R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))"},
          {"Currency [0]", R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"},
          {"Percent", "0%"},
      } {}

// The index is 1-based.
const Style& Styles::Item(int32_t index) const {
  if (index < 1 || index > Count()) {
    throw SpreadsheetError("Styles(" + std::to_string(index) + "): there are " +
                           std::to_string(Count()) + " styles.");
  }
  return styles_[static_cast<std::size_t>(index) - 1];
}

// Linear search ignoring case; the first match is returned.
const Style& Styles::Item(std::string_view name) const {
  for (const Style& style : styles_) {
    if (detail::EqualIgnoringCase(style.Name(), name)) return style;
  }
  throw SpreadsheetError("There is no style named " + Quoted(name) + ".");
}

// ---- Workbook -------------------------------------------------------------------------------

Workbook::Workbook(Application* application, int32_t sheetCount)
    : application_(application),
      worksheets_(this),
      names_(this),
      formats_(std::make_unique<detail::FormatTable>()),
      cellFormats_(std::make_unique<detail::CellFormatTable>()) {
  // sheets_ is still empty here, so Add inserts at 0 without asking for an active sheet. A count
  // below 1 throws from Add.
  worksheets_.Add(nullptr, sheetCount);
  activeSheet_ = worksheets_.sheets_.front().get();
  // Add has just called MarkChanged; this resets it, so a new workbook starts out unchanged.
  saved_ = true;
}

Workbook::~Workbook() = default;

// The workbook is marked changed only when the value actually changes.
void Workbook::SetDate1904(bool date1904) {
  if (date1904 != date1904_) MarkChanged();
  date1904_ = date1904;
}

// The text is read under the workbook's current date system, so the same text gives different
// serials with and without 1904 dates. Non-date text gives nullopt.
std::optional<Workbook::DateValue> Workbook::IsoDate(std::string_view text) const {
  const std::optional<detail::NumberEntry> date = detail::ReadIsoDate(text, date1904_);
  if (!date) return std::nullopt;
  return DateValue{date->value, date->numberFormat};
}

namespace {

// True when the mapping is the identity, which includes an empty vector.
bool KeepsEveryId(const std::vector<uint32_t>& newIds) {
  for (uint32_t id = 0; id < newIds.size(); ++id) {
    if (newIds[id] != id) return false;
  }
  return true;
}

}  // namespace

void Workbook::SetDefaultLook(const CellLook& look) {
  cellFormats_->SetDefaultLook(look);
  MarkChanged();
}

// Collects cell-format ids in order of first use, going through the sheets in tab order. Every
// formatId must be below count, because it indexes seen. Once all count ids have been seen, each
// further inner loop stops at once. The default id is put first so that its number format is
// renumbered ahead of the ones the cells use.
void Workbook::NumberFormatsByFirstUse() {
  const uint32_t count = cellFormats_->Count();
  std::vector<uint32_t> used;
  std::vector<bool> seen(count, false);
  // A workbook's few formats are usually all met in its first rows: the cells after cannot
  // change the order then.
  for (const auto& sheet : worksheets_.sheets_) {
    const detail::SheetData& data = sheet->Data();
    for (uint32_t i = 0; i < data.Size() && used.size() < count; ++i) {
      const uint32_t id = data.At(i).formatId;
      if (seen[id]) continue;
      seen[id] = true;
      used.push_back(id);
    }
  }
  std::vector<uint32_t> withDefault{detail::CellFormatTable::kDefaultId};
  withDefault.insert(withDefault.end(), used.begin(), used.end());
  const std::vector<uint32_t> numberFormatIds =
      formats_->Renumber(cellFormats_->NumberFormatsUsedBy(withDefault));
  const std::vector<uint32_t> newIds = cellFormats_->Renumber(used, numberFormatIds);
  if (KeepsEveryId(newIds)) return;  // saves a pass over every cell
  for (const auto& sheet : worksheets_.sheets_) sheet->Data().RenumberFormats(newIds);
}

// The extension is lower-cased first, so "Book.XLS" takes the legacy writer.
void Workbook::SaveAs(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // .xlw is the legacy binary family's name too: readers take such a file by its content, and
  // a package under that name would be refused.
  const bool legacy = extension == ".xls" || extension == ".xlw";
  SaveNotes notes;
  // Runs before writing, so both writers see formats in first-use order. The renumbering stays
  // even if the save then fails.
  NumberFormatsByFirstUse();
  try {
    detail::TempFileBeside written(path);
    if (legacy) {
      notes = detail::WriteXlsWorkbook(*this, written.Path());
    } else {
      detail::WriteXlsxPackage(*this, written.Path());
    }
    // The target path is only replaced here, after the writer has returned.
    written.CommitTo(path);
  } catch (const SpreadsheetError& error) {
    throw SpreadsheetError(SpreadsheetError::Kind::kSave,
                           "Cannot save " + Quoted(path.string()) + ": " + error.what());
  }
  // These are updated only when the save succeeds. An .xlsx save stores empty notes.
  lastSaveNotes_ = std::move(notes);
  saved_ = true;
}

// ---- Workbooks ------------------------------------------------------------------------------

Workbook& Workbooks::Item(int32_t index) {
  // The index is 1-based.
  if (index < 1 || index > Count()) {
    throw SpreadsheetError("Workbooks(" + std::to_string(index) + "): there are " +
                           std::to_string(Count()) + " workbook(s).");
  }
  return *workbooks_[static_cast<std::size_t>(index) - 1];
}

Workbook& Workbooks::Add() { return AddWithSheets(application_->SheetsInNewWorkbook()); }

// Only kWorksheetTemplate is accepted, and it gives a one-sheet workbook.
Workbook& Workbooks::Add(int32_t templateType) {
  if (templateType != kWorksheetTemplate) {
    throw SpreadsheetError("Workbooks.Add: template " + std::to_string(templateType) +
                           " is not available; use -4167 (one worksheet) or no template.");
  }
  return AddWithSheets(1);
}

// The new workbook is appended and becomes active. If the Workbook constructor throws, nothing is
// added and the active workbook stays as it was.
Workbook& Workbooks::AddWithSheets(int32_t sheetCount) {
  workbooks_.push_back(std::unique_ptr<Workbook>(new Workbook(application_, sheetCount)));
  application_->activeWorkbook_ = workbooks_.back().get();
  return *workbooks_.back();
}

// ---- Application ----------------------------------------------------------------------------

Application::Application() : workbooks_(this) {}

Application::~Application() = default;

void Application::SetSheetsInNewWorkbook(int32_t count) {
  if (count < 1 || count > kMaxSheetsInNewWorkbook) {
    throw SpreadsheetError("SheetsInNewWorkbook must lie between 1 and 255, not " +
                           std::to_string(count) + ".");
  }
  sheetsInNewWorkbook_ = count;
}

spreadsheet::Workbooks& Application::Workbooks() {
  // Every way to a workbook through this accessor is closed after quitting.
  if (quit_) throw SpreadsheetError("The spreadsheet application has quit.");
  return workbooks_;
}

// Throws until a workbook has been added.
Workbook& Application::ActiveWorkbook() {
  if (activeWorkbook_ == nullptr) throw SpreadsheetError("There is no open workbook.");
  return *activeWorkbook_;
}

}  // namespace kendor::spreadsheet
