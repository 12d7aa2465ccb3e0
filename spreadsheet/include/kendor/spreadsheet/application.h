// application.h -- the in-process spreadsheet application the workbook engines build their
// output in: application, workbooks, workbook, worksheets, worksheet, range and styles, with the
// members of the automation interface the engines were designed against.
//
// Every refusal throws SpreadsheetError and leaves the model unchanged. Objects are owned by
// their parent (the application owns workbooks, a workbook its worksheets) and stay at the
// same address until the application is destroyed; Range is a small value that names a
// rectangle of one worksheet. Rows and columns are 1-based as in the automation interface.
// One application serves one repair run. The only calls that may run on several threads at once
// are writes to and reads of distinct worksheets of one workbook (Cells, Range and the Range
// members), so that an engine may fill its sheets in parallel; everything else belongs to one
// thread at a time.
#ifndef KENDOR_SPREADSHEET_APPLICATION_H
#define KENDOR_SPREADSHEET_APPLICATION_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kendor/a1_address.h"
#include "kendor/spreadsheet/cell_format.h"
#include "kendor/spreadsheet/sheet_layout.h"
#include "kendor/spreadsheet/spreadsheet_error.h"
#include "kendor/spreadsheet/variant.h"

namespace kendor::spreadsheet {

inline constexpr int32_t kMaxRows = kSheetRows;
inline constexpr int32_t kMaxColumns = kSheetColumns;
// Template argument of Workbooks::Add for "a workbook with one worksheet".
inline constexpr int32_t kWorksheetTemplate = -4167;
// Largest rectangle one range write may touch: a guard against ranges taken from damaged files.
inline constexpr int64_t kMaxRangeCells = int64_t{1} << 24;
// Longest cell text, in UTF-16 units. (Formula limits belong to the formula language.)
inline constexpr std::size_t kMaxTextLength = 32767;
// Most sheets a workbook holds: the writers number sheets with 16 bits; stay well inside that.
inline constexpr int32_t kMaxSheets = 32767;

class Application;
class Workbook;
class Worksheet;

namespace detail {
class SheetData;
class FormatTable;
class CellFormatTable;
}  // namespace detail

// A formula parsed once, to be entered in many cells with its relative references moved from
// the cell it was written for: the members of a shared formula. Copyable.
class FormulaPattern {
 public:
  // `formula` ("=..." or without "=") as written in the cell at `row`, `column` (1-based).
  // Refused, like Range::SetFormula, when it does not parse.
  FormulaPattern(std::string_view formula, int32_t row, int32_t column);
  ~FormulaPattern();
  FormulaPattern(const FormulaPattern&);
  FormulaPattern& operator=(const FormulaPattern&);

  // The formula's text, without "=", in the cell at `row`, `column`.
  std::string TextAt(int32_t row, int32_t column) const;

 private:
  struct Parsed;
  std::shared_ptr<const Parsed> parsed_;
};

// A rectangle of cells on one worksheet (Cells, Range). Copyable; valid while its application.
class Range {
 public:
  Worksheet& Parent() const { return *sheet_; }
  int32_t Row() const { return firstRow_; }
  int32_t Column() const { return firstColumn_; }
  int32_t LastRow() const { return lastRow_; }
  int32_t LastColumn() const { return lastColumn_; }
  int64_t CellCount() const;
  // "B2" or "B2:D4".
  std::string Address() const;

  // Gets read one cell: on a larger range they are refused.
  Variant Value() const;
  Variant Value2() const;
  // Puts write every cell of the range. A text goes through the application's text entry:
  // in a cell formatted "@" it stays text; otherwise numbers, percentages, booleans, error
  // literals and ISO dates are converted, a leading apostrophe forces text and a leading "="
  // enters a formula. Other types are stored as they are.
  void SetValue(const Variant& value);
  void SetValue2(const Variant& value);

  // Typed writes, for callers that know what each cell holds (the engines). The value goes in as
  // it is, whatever the cells' number formats: a text stays that text, nothing is converted,
  // and a formula is a formula also in a cell formatted as text. Every cell of the range is
  // written; a formula has its relative references moved to each cell, and `cached` is the
  // result each cell shows until it is recalculated. A formula is refused, like SetFormula,
  // when it does not parse or reaches past the sheet.
  void WriteValue(const Variant& value);
  void WriteFormula(std::string_view formula, const Variant& cached);
  void WriteFormula(const FormulaPattern& pattern, const Variant& cached);
  // Writes `formula` ("=..." or without "=") in the single cell of the range when it is the
  // pattern's text there -- a formula filled down or across from the pattern's cell, as large
  // sheets mostly hold -- without parsing it again, and says so. False, with nothing written,
  // when the texts differ: the caller enters the formula as a new one.
  bool WriteFormulaLike(const FormulaPattern& pattern, std::string_view formula,
                        const Variant& cached);

  // "=..." for a formula cell, else the cell's value as it would be typed; one cell only.
  std::string Formula() const;
  bool HasFormula() const;
  // Whether the (single) cell belongs to an array formula.
  bool HasArray() const;
  // "=text": every cell gets the formula with its relative references moved to that cell; each
  // cell keeps its previous value as the formula's cached result. Refused when the formula does
  // not parse or reaches past the sheet. Text without "=" is entered as by SetValue.
  void SetFormula(std::string_view formula);
  // "=text" entered as one array formula over the whole range; the cells keep their values as
  // cached results.
  void SetFormulaArray(std::string_view formula);

  // Format code of the (single) cell; "General" when it has none.
  std::string NumberFormat() const;
  // Checks the code and gives it to every cell of the range; their looks stay.
  void SetNumberFormat(std::string_view code);
  // The (single) cell's whole format: look and number format.
  CellFormat Format() const;
  // Gives every cell of the range the format; its number format is checked as by
  // SetNumberFormat, and a refused one leaves the cells unchanged.
  void SetFormat(const CellFormat& format);
  // Gives every cell of the range the look; their number formats stay.
  void SetLook(const CellLook& look);

  // Copies this range's cells (value, number format, formula with relative references moved)
  // onto the destination, which may be on another sheet: a destination whose size is a whole
  // multiple of the source's is filled with copies; any other receives one copy at its
  // top-left cell.
  void Copy(const Range& destination) const;

 private:
  friend class Worksheet;
  Range(Worksheet* sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
        int32_t lastColumn);
  // Stores textAt(row, column) as each cell's formula, with `cached` as its result.
  template <typename TextAt>
  void WriteFormulaTexts(const Variant& cached, TextAt&& textAt);
  // Gives every cell of the range the format newId(its format id).
  template <typename NewId>
  void SetFormatIds(NewId&& newId);

  Worksheet* sheet_;
  int32_t firstRow_;
  int32_t firstColumn_;
  int32_t lastRow_;
  int32_t lastColumn_;
};

class Worksheet {
 public:
  ~Worksheet();
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;

  const std::string& Name() const { return name_; }
  // 1 to 31 characters, none of : \ / ? * [ ] or control characters, no apostrophe first or
  // last, not "History", unique in the workbook ignoring case. A refused name keeps the old one.
  void SetName(std::string_view name);
  // Other names formulas may call this sheet by: the names the file it was recovered from knew
  // it by, when the output had to name it differently. The saved workbook's formulas and
  // defined names are written with the sheet's current name instead. An empty alias, or one
  // the sheet already has (ignoring case), is not added again.
  void AddAlias(std::string_view alias);
  const std::vector<std::string>& Aliases() const { return aliases_; }
  // 1-based position in the workbook.
  int32_t Index() const;
  Workbook& Parent() const { return *workbook_; }

  spreadsheet::Range Cells(int32_t row, int32_t column);
  // "B2", "$B$2", "B2:D4" (either corner first).
  spreadsheet::Range Range(std::string_view reference);
  // The rectangle spanned by two cell references or two ranges of this sheet.
  spreadsheet::Range Range(std::string_view first, std::string_view last);
  spreadsheet::Range Range(const spreadsheet::Range& first, const spreadsheet::Range& last);

  // The cells, for the file writers and for tests.
  detail::SheetData& Data() { return *data_; }
  const detail::SheetData& Data() const { return *data_; }

  // Column widths, row heights, merged ranges, view, tab colour and hyperlinks.
  SheetLayout& Layout() { return layout_; }
  const SheetLayout& Layout() const { return layout_; }

  SheetVisibility Visibility() const { return visibility_; }
  // Refused: hiding the workbook's last visible sheet. Hiding the active sheet makes the next
  // visible sheet (else the one before) active.
  void SetVisibility(SheetVisibility visibility);
  // Makes this the workbook's active sheet; refused for a hidden sheet.
  void Activate();

 private:
  friend class Worksheets;
  Worksheet(Workbook* workbook, std::string name);

  Workbook* workbook_;
  std::string name_;
  std::vector<std::string> aliases_;
  std::unique_ptr<detail::SheetData> data_;
  SheetLayout layout_;
  SheetVisibility visibility_ = SheetVisibility::kVisible;
};

class Worksheets {
 public:
  int32_t Count() const { return static_cast<int32_t>(sheets_.size()); }
  // By 1-based position or by name (ignoring case); anything else is refused.
  Worksheet& Item(int32_t index);
  const Worksheet& Item(int32_t index) const;
  Worksheet& Item(std::string_view name);
  // Adds count worksheets with default names after the given sheet (before the active sheet
  // when none is given). The first new sheet becomes active and is returned.
  Worksheet& Add(const Worksheet* after = nullptr, int32_t count = 1);

 private:
  friend class Workbook;
  friend class Worksheet;
  explicit Worksheets(Workbook* workbook) : workbook_(workbook) {}
  std::string NextDefaultName();
  bool IsNameTaken(std::string_view name, const Worksheet* except) const;
  // Keeps the index of names in step when a sheet takes a new name.
  void Rename(Worksheet& sheet, std::string_view name);

  Workbook* workbook_;
  std::vector<std::unique_ptr<Worksheet>> sheets_;
  // Every sheet by its case-folded name: a name is checked against all the others in one
  // look-up, where comparing it with each cost a workbook of thousands of sheets minutes.
  std::unordered_map<std::string, Worksheet*> sheetsByFoldedName_;
  int32_t defaultNameCounter_ = 0;
};

// A named cell style; only its number format matters here.
class Style {
 public:
  Style(std::string name, std::string numberFormat)
      : name_(std::move(name)), numberFormat_(std::move(numberFormat)) {}
  const std::string& Name() const { return name_; }
  const std::string& NumberFormat() const { return numberFormat_; }

 private:
  std::string name_;
  std::string numberFormat_;
};

// The built-in styles with their en-US number formats: Normal, Comma, Comma [0], Currency,
// Currency [0], Percent.
class Styles {
 public:
  Styles();
  int32_t Count() const { return static_cast<int32_t>(styles_.size()); }
  const Style& Item(int32_t index) const;
  // By name, ignoring case.
  const Style& Item(std::string_view name) const;

 private:
  std::vector<Style> styles_;
};

// A defined name: the automation interface's Name object.
class DefinedName {
 public:
  // As stored: built-in names without the "_xlnm." prefix files give them ("Print_Area").
  const std::string& Name() const { return name_; }
  // "=formula" in the application's canonical text.
  std::string RefersTo() const { return "=" + formula_; }
  // False for a hidden name.
  bool Visible() const { return visible_; }
  // The worksheet a sheet-level name belongs to; null for a workbook-level name.
  const Worksheet* Scope() const { return scope_; }
  // Whether the name is one the application gives a meaning of its own (Print_Area, ...).
  bool IsBuiltIn() const { return builtIn_; }

 private:
  friend class Names;
  DefinedName(std::string name, std::string formula, bool visible, const Worksheet* scope,
              bool builtIn)
      : name_(std::move(name)),
        formula_(std::move(formula)),
        visible_(visible),
        scope_(scope),
        builtIn_(builtIn) {}

  std::string name_;
  std::string formula_;  // without "="
  bool visible_;
  const Worksheet* scope_;
  bool builtIn_;
};

// The workbook's defined names, in the order they were added.
class Names {
 public:
  int32_t Count() const { return static_cast<int32_t>(names_.size()); }
  // By 1-based position; anything else is refused.
  const DefinedName& Item(int32_t index) const;
  // By name ignoring case, in the given scope (null: workbook level); built-in names also with
  // their "_xlnm." prefix. Refused when there is none.
  const DefinedName& Item(std::string_view name, const Worksheet* scope = nullptr) const;
  // Adds a name for the "=formula" refersTo, at workbook level or for one worksheet of this
  // workbook. Refused: a name against the rules (DefinedNameProblem), one the scope already has
  // (ignoring case), a formula the formula language refuses, or one that refers to a sheet this
  // workbook does not have (by name or alias) or to another workbook it has no link to.
  // "_xlnm.Print_Area" and "print_area" are stored as the built-in "Print_Area". The formula
  // keeps the sheet names it was given; the saved workbook writes the sheets' current names.
  const DefinedName& Add(std::string_view name, std::string_view refersTo, bool visible = true,
                         const Worksheet* scope = nullptr);

 private:
  friend class Workbook;
  explicit Names(Workbook* workbook) : workbook_(workbook) {}
  std::string CheckedFormula(std::string_view refersTo) const;
  const DefinedName* Find(std::string_view name, const Worksheet* scope) const;

  Workbook* workbook_;
  std::vector<std::unique_ptr<DefinedName>> names_;
};

// A link to another workbook, kept as the file it came from held it: the link part (the other
// workbook's sheet names and the cached values shown for them) and the path of that workbook.
struct ExternalLink {
  std::string book;               // the number formulas of the source wrote between '[' and ']'
  std::string partXml;            // the externalLink part, well-formed
  std::string target;             // the other workbook's path or URL, as the relationship names it
  std::string targetId = "rId1";  // the relationship id the part's externalBook gives it
};

// A link whose part lists only the other workbook's sheet names (for sources that keep no link
// part of their own); the values it last showed stay in the cells' cached results.
ExternalLink ExternalLinkToSheets(std::string book, const std::vector<std::string>& sheetNames,
                                  std::string target);

class Workbook {
 public:
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  spreadsheet::Worksheets& Worksheets() { return worksheets_; }
  const spreadsheet::Worksheets& Worksheets() const { return worksheets_; }
  Worksheet& ActiveSheet() { return *activeSheet_; }
  const Worksheet& ActiveSheet() const { return *activeSheet_; }
  // The 1-based position of the first tab the window shows (its tabs scrolled that far).
  int32_t FirstTab() const { return firstTab_; }
  // Refused: a position the workbook has no sheet at.
  void SetFirstTab(int32_t position);
  const spreadsheet::Styles& Styles() const { return styles_; }
  spreadsheet::Names& Names() { return names_; }
  const spreadsheet::Names& Names() const { return names_; }
  Application& Parent() const { return *application_; }

  // False after any change, true after a save; may be put either way.
  bool Saved() const { return saved_.load(std::memory_order_relaxed); }
  void SetSaved(bool saved) { saved_.store(saved, std::memory_order_relaxed); }
  // The 1904 date system: ISO dates entered as text become serials counted from 1904-01-01,
  // and the saved file says so, so that stored serials keep the days they meant.
  bool Date1904() const { return date1904_; }
  void SetDate1904(bool date1904);
  // An ISO 8601 date or date-time ("2024-03-15", "2024-03-15T08:30:00") as this workbook's
  // serial number, with the date format the application gives such a value; nothing when the
  // text is not one, or names a day outside the date system.
  struct DateValue {
    double serial = 0;
    std::string numberFormat;
  };
  std::optional<DateValue> IsoDate(std::string_view text) const;

  // Links to other workbooks; the n-th link is the [n] of the saved workbook's formulas, and a
  // formula's [book] names the link added with that book text.
  const std::vector<ExternalLink>& ExternalLinks() const { return externalLinks_; }
  // Refused: a book the workbook already links (or an empty one), an empty target, or a part
  // that is not one element-balanced XML element (copied unchecked it could break the package).
  void AddExternalLink(ExternalLink link);

  // Saves by the path's extension, ignoring case: ".xls" and ".xlw" as an Excel 97-2003
  // workbook (BIFF8 in a compound file), anything else as .xlsx content. The file is written
  // beside the destination and renamed over it, so a refused save leaves neither a partial
  // file nor a changed destination. What the format could not hold is in LastSaveNotes().
  void SaveAs(const std::filesystem::path& path);

  // What the last successful save had to leave out or change, for the caller's log.
  struct SaveNotes {
    // Cells past the Excel 97-2003 sheet (65,536 rows, 256 columns): not written.
    int64_t cellsOutsideSheet = 0;
    // Formulas the Excel 97-2003 format cannot express (a function it has no number for, a
    // reference past its sheet): written as their cached results.
    int64_t formulasAsValues = 0;
    // One line a kind, fit for a repair log; empty when nothing was left out.
    std::vector<std::string> messages;
  };
  const SaveNotes& LastSaveNotes() const { return lastSaveNotes_; }

  // The look of every cell that has no format of its own (the Normal style's): what the file a
  // workbook is recovered from shows such cells with. Call it before cells take formats.
  void SetDefaultLook(const CellLook& look);

  // For the worksheets and the writers: the number-format codes, and the cell formats that cell
  // records name (each a look and one of those codes).
  detail::FormatTable& Formats() { return *formats_; }
  const detail::FormatTable& Formats() const { return *formats_; }
  detail::CellFormatTable& CellFormats() { return *cellFormats_; }
  const detail::CellFormatTable& CellFormats() const { return *cellFormats_; }
  void MarkChanged() { saved_.store(false, std::memory_order_relaxed); }
  void Activate(Worksheet& sheet) { activeSheet_ = &sheet; }

 private:
  friend class Workbooks;
  Workbook(Application* application, int32_t sheetCount);
  // Format ids follow the order in which formats first arrived, which varies when worksheets are
  // filled in parallel; before a save the cell formats are renumbered by first use (sheets in
  // order, each sheet's cells in the order they were added), their looks and number-format
  // codes by first use among them, and unused ones dropped, so that a workbook saves to the
  // same bytes however it was filled.
  void NumberFormatsByFirstUse();

  Application* application_;
  spreadsheet::Worksheets worksheets_;
  spreadsheet::Styles styles_;
  spreadsheet::Names names_;
  std::unique_ptr<detail::FormatTable> formats_;
  std::unique_ptr<detail::CellFormatTable> cellFormats_;
  std::vector<ExternalLink> externalLinks_;
  SaveNotes lastSaveNotes_;
  Worksheet* activeSheet_ = nullptr;
  int32_t firstTab_ = 1;
  std::atomic<bool> saved_ = true;  // every worksheet's writes mark it, from any thread
  bool date1904_ = false;
};

class Workbooks {
 public:
  int32_t Count() const { return static_cast<int32_t>(workbooks_.size()); }
  Workbook& Item(int32_t index);
  // A new workbook with the application's SheetsInNewWorkbook sheets.
  Workbook& Add();
  // kWorksheetTemplate gives a workbook with one worksheet; other templates are refused.
  Workbook& Add(int32_t templateType);

 private:
  friend class Application;
  explicit Workbooks(Application* application) : application_(application) {}
  Workbook& AddWithSheets(int32_t sheetCount);

  Application* application_;
  std::vector<std::unique_ptr<Workbook>> workbooks_;
};

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // "16.0": new outputs default to .xlsx.
  std::string Version() const { return "16.0"; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool DisplayAlerts() const { return displayAlerts_; }
  void SetDisplayAlerts(bool displayAlerts) { displayAlerts_ = displayAlerts; }
  // Sheets of a workbook added without a template: 1 to 255, 1 by default.
  int32_t SheetsInNewWorkbook() const { return sheetsInNewWorkbook_; }
  void SetSheetsInNewWorkbook(int32_t count);

  // Refused after Quit.
  spreadsheet::Workbooks& Workbooks();
  // The workbook added last; refused when there is none.
  Workbook& ActiveWorkbook();
  // Ends the application: later Workbooks calls are refused. Objects stay valid until the
  // application is destroyed.
  void Quit() { quit_ = true; }
  bool HasQuit() const { return quit_; }

 private:
  friend class Workbooks;
  spreadsheet::Workbooks workbooks_;
  Workbook* activeWorkbook_ = nullptr;
  bool visible_ = false;
  bool displayAlerts_ = true;
  int32_t sheetsInNewWorkbook_ = 1;
  bool quit_ = false;
};

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_APPLICATION_H
