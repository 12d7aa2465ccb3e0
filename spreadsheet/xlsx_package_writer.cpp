// xlsx_package_writer.cpp -- the package's parts, written straight from the model's cells.
//
// The shared strings are numbered in the order the sheets use them, then the sheet parts are
// streamed into the ZIP file in chunks, every second one written apart on a thread of its own
// where threads may be used; the shared string table follows them.
#include "xlsx_package_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cell_format_table.h"
#include "defined_name.h"
#include "kendor/spreadsheet/application.h"
#include "kendor/worker_threads.h"
#include "prefix_lookup.h"
#include "sheet_data.h"
#include "text_slots.h"
#include "xlsx_styles_part.h"
#include "xlsx_sheet_layout.h"
#include "xml_text.h"
#include "zip_package.h"

namespace kendor::spreadsheet::detail {
namespace {

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kDocumentRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Bounds of a sheet part's size, used to decide whether it needs ZIP64 fields: markup of a cell
// with the longest address, style, type and array reference, and the worst growth of escaped
// text (a control character becomes seven bytes).
constexpr uint64_t kMaxCellMarkup = 192;
constexpr uint64_t kMaxEscapeGrowth = 7;
// Worst growth of a formula whose prefixes are written under the sheets' current names: "A!"
// may become a quoted 31-character name with every apostrophe doubled.
constexpr uint64_t kMaxPrefixGrowth = 36;
constexpr std::string_view kExternalLinkType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";
constexpr uint64_t kZip64Threshold = 0xFFFFFFFFu;

bool IsArrayMember(const CellRecord& cell) { return (cell.flags & CellRecord::kArrayMember) != 0; }

bool IsArrayFirstCell(const CellRecord& cell, const ArrayFormula& array) {
  return cell.row == static_cast<uint32_t>(array.firstRow) &&
         cell.column == static_cast<uint32_t>(array.firstColumn);
}

// A cell the sheet part lists: one with a value, a formula or a number format.
bool IsWritten(const SheetData& data, const CellRecord& cell) {
  return cell.kind != CellKind::kEmpty || cell.formatId != CellFormatTable::kDefaultId ||
         data.HasFormula(cell) ||
         (IsArrayMember(cell) && IsArrayFirstCell(cell, data.Array(cell.formulaId)));
}

uint64_t FormulaBytesBound(std::string_view text) {
  return text.find('!') == std::string::npos ? text.size() : text.size() * kMaxPrefixGrowth;
}

// The extent of a sheet's written cells and an upper bound of its part's size.
struct SheetSurvey {
  bool any = false;
  uint32_t firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
  uint64_t maxPartSize = 0;
};

SheetSurvey Survey(const Worksheet& sheet, const RowMajorCells& order) {
  const SheetData& data = sheet.Data();
  SheetSurvey survey;
  survey.firstColumn = UINT32_MAX;
  uint64_t textBytes = 0;
  uint64_t cells = 0;
  for (const uint32_t index : order) {
    const CellRecord& cell = data.At(index);
    if (!IsWritten(data, cell)) continue;
    if (!survey.any) survey.firstRow = cell.row;
    survey.any = true;
    survey.lastRow = cell.row;
    survey.firstColumn = std::min<uint32_t>(survey.firstColumn, cell.column);
    survey.lastColumn = std::max<uint32_t>(survey.lastColumn, cell.column);
    ++cells;
    if (data.HasFormula(cell)) textBytes += FormulaBytesBound(data.FormulaOf(cell));
    if (IsArrayMember(cell)) textBytes += FormulaBytesBound(data.Array(cell.formulaId).text);
    if (cell.kind == CellKind::kText) textBytes += data.TextOf(cell).size();
  }
  if (!survey.any) survey.firstColumn = 0;
  survey.maxPartSize = 4096 + cells * kMaxCellMarkup + textBytes * kMaxEscapeGrowth +
                       LayoutBytesBound(sheet.Layout());
  return survey;
}

std::string UtcTimestamp() {
  const std::time_t now = SaveTime();
  std::tm utc = {};
  char text[32] = "1970-01-01T00:00:00Z";
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A sheet part written apart, and whether its local header needs ZIP64 size fields.
struct SheetPart {
  std::unique_ptr<DeflatedPart> deflated;
  bool mayExceed4GiB = false;
};

// Writes the even-numbered sheets on a thread of its own, one at a time: a sheet is begun once
// the one before it has been taken, so that at most one written sheet waits. The thread ends
// after the sheet it is writing when the object goes.
class SheetsApart {
 public:
  using Writer = std::function<SheetPart(int32_t)>;

  // Throws std::system_error when the system gives no thread.
  SheetsApart(int32_t count, Writer write) : count_(count), write_(std::move(write)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SheetsApart() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  SheetsApart(const SheetsApart&) = delete;
  SheetsApart& operator=(const SheetsApart&) = delete;

  static bool IsApart(int32_t number) { return number % 2 == 0; }

  // Sheet `number`'s part, once written; the thread's failure is thrown here.
  SheetPart Take(int32_t number) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_ == number || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    ready_ = 0;
    changed_.notify_all();
    return std::move(part_);
  }

 private:
  void Run() {
    for (int32_t number = 2; number <= count_; number += 2) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_ == 0 || closing_; });
        if (closing_) return;
      }
      try {
        SheetPart part = write_(number);
        const std::lock_guard lock(mutex_);
        part_ = std::move(part);
        ready_ = number;
      } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
      }
      changed_.notify_all();
      if (failure_) return;
    }
  }

  const int32_t count_;
  const Writer write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  SheetPart part_;     // guarded by mutex_, as what follows
  int32_t ready_ = 0;  // the number of the sheet in part_, 0 when it is empty
  std::exception_ptr failure_;
  bool closing_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

class PackageWriter {
 public:
  PackageWriter(const Workbook& workbook, const std::filesystem::path& file)
      : workbook_(workbook), package_(file), prefixes_(workbook) {}

  void Write() {
    // The content types part first: that is where file type sniffers look.
    package_.AddPart("[Content_Types].xml", ContentTypesXml());
    package_.AddPart("_rels/.rels", PackageRelationshipsXml());
    package_.AddPart("docProps/app.xml", AppXml());
    package_.AddPart("docProps/core.xml", CoreXml());
    package_.AddPart("xl/workbook.xml", WorkbookXml());
    package_.AddPart("xl/_rels/workbook.xml.rels", WorkbookRelationshipsXml());
    package_.AddPart("xl/styles.xml", StylesXml());
    WriteExternalLinks();
    WriteSheets();
    // After the sheets; written even when empty so that the parts listed before need not know
    // whether there are any.
    WriteSharedStrings();
    package_.Finish();
  }

 private:
  // ---- Sheets --------------------------------------------------------------------------------

  // Sheets in order. Where threads may be used, every second sheet is written on a thread of its
  // own into a part deflated apart while this thread writes the one before it, and added in its
  // turn; the shared strings are numbered first, so that the parts do not depend on who wrote
  // them.
  void WriteSheets() {
    const Worksheets& sheets = workbook_.Worksheets();
    NumberSharedStrings(sheets);
    std::optional<SheetsApart> apart;
    if (WorkerThreadCount() > 1 && sheets.Count() > 1) {
      try {
        apart.emplace(sheets.Count(), [this, &sheets](int32_t number) {
          return WriteSheetApart(sheets.Item(number));
        });
      } catch (const std::system_error&) {
        // No thread to spare: every sheet is written here, as with one.
      }
    }
    for (int32_t number = 1; number <= sheets.Count(); ++number) {
      if (apart && SheetsApart::IsApart(number)) {
        const SheetPart part = apart->Take(number);
        package_.AddDeflatedPart(SheetPartName(number), *part.deflated, part.mayExceed4GiB);
      } else {
        WriteSheetHere(number, sheets.Item(number));
      }
      WriteSheetRelationships(number, sheets.Item(number));
    }
  }

  static std::string SheetPartName(int32_t number) {
    return "xl/worksheets/sheet" + std::to_string(number) + ".xml";
  }

  // The targets of the sheet's hyperlinks, when it has links to addresses.
  void WriteSheetRelationships(int32_t number, const Worksheet& sheet) {
    const std::string rels = SheetRelationshipsXml(sheet.Layout());
    if (rels.empty()) return;
    package_.AddPart("xl/worksheets/_rels/sheet" + std::to_string(number) + ".xml.rels", rels);
  }

  // The formula a cell's part shows: its own, or its array's on the array's first cell.
  static std::optional<std::string_view> WrittenFormula(const SheetData& data,
                                                        const CellRecord& cell,
                                                        const ArrayFormula** array) {
    if (data.HasFormula(cell)) return data.FormulaOf(cell);
    if (IsArrayMember(cell) && IsArrayFirstCell(cell, data.Array(cell.formulaId))) {
      *array = &data.Array(cell.formulaId);
      return (*array)->text;
    }
    return std::nullopt;
  }

  // The shared strings in the order the sheets use them: the texts of cells without a formula.
  void NumberSharedStrings(const Worksheets& sheets) {
    for (int32_t number = 1; number <= sheets.Count(); ++number) {
      const SheetData& data = sheets.Item(number).Data();
      for (const uint32_t index : data.RowMajorOrder()) {
        const CellRecord& cell = data.At(index);
        const ArrayFormula* array = nullptr;
        if (cell.kind == CellKind::kText && !WrittenFormula(data, cell, &array))
          sharedStrings_.Add(data.TextOf(cell));
      }
    }
  }

  void WriteSheetHere(int32_t number, const Worksheet& sheet) {
    const SheetData& data = sheet.Data();
    const RowMajorCells order = data.RowMajorOrder();
    const SheetSurvey survey = Survey(sheet, order);
    package_.BeginPart(SheetPartName(number), survey.maxPartSize >= kZip64Threshold);
    WriteSheetText(sheet, order, survey, package_, scratch_);
    package_.EndPart();
  }

  SheetPart WriteSheetApart(const Worksheet& sheet) const {
    const SheetData& data = sheet.Data();
    const RowMajorCells order = data.RowMajorOrder();
    const SheetSurvey survey = Survey(sheet, order);
    SheetPart part{package_.NewDeflatedPart(), survey.maxPartSize >= kZip64Threshold};
    std::string scratch;
    WriteSheetText(sheet, order, survey, *part.deflated, scratch);
    part.deflated->End();
    return part;
  }

  template <typename Sink>
  void WriteSheetText(const Worksheet& sheet, const RowMajorCells& order, const SheetSurvey& survey,
                      Sink& sink, std::string& scratch) const {
    const SheetData& data = sheet.Data();
    PartStream stream(sink);
    std::string& out = stream.Buffer();
    out.append(kXmlDeclaration);
    out.append("<worksheet xmlns=\"").append(kMainNamespace);
    out.append("\" xmlns:r=\"").append(kRelationshipsNamespace).append("\">");
    AppendSheetProperties(out, sheet.Layout());
    out.append("<dimension ref=\"");
    AppendCellAddress(out, survey.firstRow, survey.firstColumn);
    if (survey.lastRow != survey.firstRow || survey.lastColumn != survey.firstColumn) {
      out.push_back(':');
      AppendCellAddress(out, survey.lastRow, survey.lastColumn);
    }
    out.append("\"/>");
    const SheetLayout& layout = sheet.Layout();
    AppendSheetViews(out, layout, &sheet == &workbook_.ActiveSheet());
    AppendSheetFormat(out, layout);
    AppendColumns(out, layout);
    out.append("<sheetData>");
    RowLayoutCursor rowLayout(layout);

    bool rowOpen = false;
    uint32_t currentRow = 0;
    for (const uint32_t index : order) {
      const CellRecord& cell = data.At(index);
      if (!IsWritten(data, cell)) continue;
      if (!rowOpen || cell.row != currentRow) {
        if (rowOpen) out.append("</row>");
        rowLayout.WriteRowsBefore(out, cell.row);
        out.append("<row r=\"");
        AppendInteger(out, cell.row + 1);
        out.push_back('"');
        rowLayout.AppendAttributesOf(out, cell.row);
        out.push_back('>');
        rowOpen = true;
        currentRow = cell.row;
      }
      WriteCell(out, data, cell, scratch);
      stream.MaybeFlush();
    }
    if (rowOpen) out.append("</row>");
    rowLayout.WriteRemainingRows(out);
    out.append("</sheetData>");
    AppendAutoFilter(out, layout);
    AppendMergeCells(out, layout);
    AppendHyperlinks(out, layout);
    AppendPrinting(out, layout);
    out.append("</worksheet>");
    stream.Flush();
  }

  void WriteCell(std::string& out, const SheetData& data, const CellRecord& cell,
                 std::string& scratch) const {
    out.append("<c r=\"");
    AppendCellAddress(out, cell.row, cell.column);
    out.push_back('"');
    if (cell.formatId != CellFormatTable::kDefaultId) {
      out.append(" s=\"");
      AppendInteger(out, cell.formatId);
      out.push_back('"');
    }
    const ArrayFormula* array = nullptr;
    const std::optional<std::string_view> formula = WrittenFormula(data, cell, &array);
    if (!formula) {
      WriteValue(out, data, cell);
      return;
    }
    AppendTypeAttribute(out, cell.kind, true);
    out.append("><f");
    if (array != nullptr) {
      out.append(" t=\"array\" ref=\"");
      AppendCellAddress(out, static_cast<uint32_t>(array->firstRow),
                        static_cast<uint32_t>(array->firstColumn));
      // A one-cell array is referred to as that cell: "B12", never "B12:B12".
      if (array->lastRow != array->firstRow || array->lastColumn != array->firstColumn) {
        out.push_back(':');
        AppendCellAddress(out, static_cast<uint32_t>(array->lastRow),
                          static_cast<uint32_t>(array->lastColumn));
      }
      out.push_back('"');
    }
    out.push_back('>');
    AppendXmlText(
        out, TextWithCurrentPrefixes(*formula, prefixes_, formula::FormulaPlace::kCell, scratch),
        TextEscaping::kFormula);
    out.append("</f>");
    if (cell.kind == CellKind::kEmpty) {
      // No result: none is claimed. The package asks readers to calculate on loading, and one
      // that does not sees the formula without a value, as in the source.
      out.append("</c>");
    } else if (cell.kind == CellKind::kText) {
      // No xml:space here: the value element takes no attributes, and its text is kept whole.
      out.append("<v>");
      AppendXmlText(out, data.TextOf(cell), TextEscaping::kCellText);
      out.append("</v></c>");
    } else {
      AppendScalar(out, cell);
      out.append("</c>");
    }
  }

  void WriteValue(std::string& out, const SheetData& data, const CellRecord& cell) const {
    switch (cell.kind) {
      case CellKind::kEmpty:
        out.append("/>");
        return;
      case CellKind::kText:
        out.append(" t=\"s\"><v>");
        AppendInteger(out, sharedStrings_.IndexOf(data.TextOf(cell)));
        out.append("</v></c>");
        return;
      default:
        AppendTypeAttribute(out, cell.kind, false);
        out.push_back('>');
        AppendScalar(out, cell);
        out.append("</c>");
    }
  }

  static void AppendTypeAttribute(std::string& out, CellKind kind, bool formulaResult) {
    switch (kind) {
      case CellKind::kText:
        out.append(formulaResult ? " t=\"str\"" : " t=\"s\"");
        break;
      case CellKind::kBoolean:
        out.append(" t=\"b\"");
        break;
      case CellKind::kError:
        out.append(" t=\"e\"");
        break;
      case CellKind::kNumber:
      case CellKind::kEmpty:
        break;
    }
  }

  // The <v> of a number, boolean or error.
  static void AppendScalar(std::string& out, const CellRecord& cell) {
    out.append("<v>");
    switch (cell.kind) {
      case CellKind::kNumber:
        AppendNumber(out, cell.number);
        break;
      case CellKind::kBoolean:
        out.push_back(cell.boolean ? '1' : '0');
        break;
      case CellKind::kError:
        out.append(ErrorText(cell.error));
        break;
      case CellKind::kText:
      case CellKind::kEmpty:
        break;
    }
    out.append("</v>");
  }

  void WriteSharedStrings() {
    const uint64_t maxPartSize =
        4096 + sharedStrings_.Texts().size() * 64 + sharedStrings_.Bytes() * kMaxEscapeGrowth;
    package_.BeginPart("xl/sharedStrings.xml", maxPartSize >= kZip64Threshold);
    PartStream stream(package_);
    std::string& out = stream.Buffer();
    out.append(kXmlDeclaration);
    out.append("<sst xmlns=\"").append(kMainNamespace).append("\" count=\"");
    AppendInteger(out, sharedStrings_.Uses());
    out.append("\" uniqueCount=\"");
    AppendInteger(out, sharedStrings_.Texts().size());
    out.append("\">");
    for (const std::string_view text : sharedStrings_.Texts()) {
      out.append(NeedsSpacePreserve(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
      AppendXmlText(out, text, TextEscaping::kCellText);
      out.append("</t></si>");
      stream.MaybeFlush();
    }
    out.append("</sst>");
    stream.Flush();
    package_.EndPart();
  }

  // ---- Workbook-level parts ------------------------------------------------------------------

  std::string WorkbookXml() const {
    const Worksheets& sheets = workbook_.Worksheets();
    std::string out(kXmlDeclaration);
    out.append("<workbook xmlns=\"").append(kMainNamespace);
    out.append("\" xmlns:r=\"").append(kRelationshipsNamespace).append("\">");
    out.append(workbook_.Date1904() ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>");
    out.append("<bookViews><workbookView");
    if (workbook_.FirstTab() > 1) {
      out.append(" firstSheet=\"");
      AppendInteger(out, workbook_.FirstTab() - 1);
      out.push_back('"');
    }
    out.append(" activeTab=\"");
    AppendInteger(out, workbook_.ActiveSheet().Index() - 1);
    out.append("\"/></bookViews><sheets>");
    for (int32_t i = 1; i <= sheets.Count(); ++i) {
      out.append("<sheet name=");
      AppendXmlAttribute(out, sheets.Item(i).Name());
      AppendSheetState(out, sheets.Item(i).Visibility());
      out.append(" sheetId=\"");
      AppendInteger(out, i);
      out.append("\" r:id=\"rId");
      AppendInteger(out, i);
      out.append("\"/>");
    }
    out.append("</sheets>");
    AppendExternalReferences(out);
    AppendDefinedNames(out);
    out.append("<calcPr fullCalcOnLoad=\"1\"/></workbook>");
    return out;
  }

  static void AppendSheetState(std::string& out, SheetVisibility visibility) {
    if (visibility == SheetVisibility::kHidden) out.append(" state=\"hidden\"");
    if (visibility == SheetVisibility::kVeryHidden) out.append(" state=\"veryHidden\"");
  }

  // ---- Links to other workbooks --------------------------------------------------------------

  // The workbook's relationships: its sheets, styles, shared strings, then its links.
  int32_t FirstLinkRelationship() const { return workbook_.Worksheets().Count() + 3; }

  static std::string ExternalLinkPart(std::size_t index) {
    return "externalLinks/externalLink" + std::to_string(index + 1) + ".xml";
  }

  // The n-th link is the [n] of the formulas written with TextWithCurrentPrefixes.
  void AppendExternalReferences(std::string& out) const {
    const auto& links = workbook_.ExternalLinks();
    if (links.empty()) return;
    out.append("<externalReferences>");
    for (std::size_t i = 0; i < links.size(); ++i) {
      out.append("<externalReference r:id=\"rId");
      AppendInteger(out, FirstLinkRelationship() + static_cast<int32_t>(i));
      out.append("\"/>");
    }
    out.append("</externalReferences>");
  }

  // Each link part as the source held it, with the relationship that names the other workbook.
  void WriteExternalLinks() {
    const auto& links = workbook_.ExternalLinks();
    for (std::size_t i = 0; i < links.size(); ++i) {
      const std::string part = ExternalLinkPart(i);
      package_.AddPart("xl/" + part, links[i].partXml);
      std::string rels(kXmlDeclaration);
      rels.append(
          "<Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=");
      AppendXmlAttribute(rels, links[i].targetId);
      rels.append(" Type=\"").append(kDocumentRelationship).append("externalLinkPath\" Target=");
      AppendXmlAttribute(rels, links[i].target);
      rels.append(" TargetMode=\"External\"/></Relationships>");
      package_.AddPart("xl/externalLinks/_rels/externalLink" + std::to_string(i + 1) + ".xml.rels",
                       rels);
    }
  }

  // Sheet-level names carry their sheet's 0-based position; built-in names the prefix readers
  // know them by.
  void AppendDefinedNames(std::string& out) const {
    const Names& names = workbook_.Names();
    if (names.Count() == 0) return;
    out.append("<definedNames>");
    for (int32_t i = 1; i <= names.Count(); ++i) {
      const DefinedName& name = names.Item(i);
      out.append("<definedName name=");
      AppendXmlAttribute(
          out, name.IsBuiltIn() ? std::string(kBuiltInNamePrefix) + name.Name() : name.Name());
      if (name.Scope() != nullptr) {
        out.append(" localSheetId=\"");
        AppendInteger(out, name.Scope()->Index() - 1);
        out.push_back('"');
      }
      if (!name.Visible()) out.append(" hidden=\"1\"");
      out.push_back('>');
      const std::string refersTo = name.RefersTo().substr(1);
      std::string scratch;
      AppendXmlText(out,
                    TextWithCurrentPrefixes(refersTo, prefixes_,
                                            formula::FormulaPlace::kDefinedName, scratch),
                    TextEscaping::kFormula);
      out.append("</definedName>");
    }
    out.append("</definedNames>");
  }

  std::string WorkbookRelationshipsXml() const {
    const int32_t sheetCount = workbook_.Worksheets().Count();
    std::string out(kXmlDeclaration);
    out.append(
        "<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    const auto relationship = [&](int32_t id, std::string_view type, std::string_view target) {
      out.append("<Relationship Id=\"rId");
      AppendInteger(out, id);
      out.append("\" Type=\"").append(kDocumentRelationship).append(type);
      out.append("\" Target=\"").append(target).append("\"/>");
    };
    for (int32_t i = 1; i <= sheetCount; ++i) {
      relationship(i, "worksheet", "worksheets/sheet" + std::to_string(i) + ".xml");
    }
    relationship(sheetCount + 1, "styles", "styles.xml");
    relationship(sheetCount + 2, "sharedStrings", "sharedStrings.xml");
    const auto& links = workbook_.ExternalLinks();
    for (std::size_t i = 0; i < links.size(); ++i) {
      relationship(FirstLinkRelationship() + static_cast<int32_t>(i), "externalLink",
                   ExternalLinkPart(i));
    }
    out.append("</Relationships>");
    return out;
  }

  std::string StylesXml() const { return StylesPartXml(workbook_); }

  static std::string AppXml() {
    std::string out(kXmlDeclaration);
    out.append(
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Quorvane</Application></Properties>");
    return out;
  }

  static std::string CoreXml() {
    const std::string now = UtcTimestamp();
    std::string out(kXmlDeclaration);
    out.append(
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    out.append("<dcterms:created xsi:type=\"dcterms:W3CDTF\">").append(now);
    out.append("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">").append(now);
    out.append("</dcterms:modified></cp:coreProperties>");
    return out;
  }

  static std::string PackageRelationshipsXml() {
    std::string out(kXmlDeclaration);
    out.append(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
        "</Relationships>");
    return out;
  }

  std::string ContentTypesXml() const {
    std::string out(kXmlDeclaration);
    out.append(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    const auto addOverride = [&](std::string_view part, std::string_view type) {
      out.append("<Override PartName=\"").append(part);
      out.append("\" ContentType=\"").append(type).append("\"/>");
    };
    addOverride("/xl/workbook.xml",
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    for (int32_t i = 1; i <= workbook_.Worksheets().Count(); ++i) {
      addOverride("/xl/worksheets/sheet" + std::to_string(i) + ".xml",
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    }
    addOverride("/xl/styles.xml",
                "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
    addOverride("/xl/sharedStrings.xml",
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
    for (std::size_t i = 0; i < workbook_.ExternalLinks().size(); ++i) {
      addOverride("/xl/" + ExternalLinkPart(i), kExternalLinkType);
    }
    addOverride("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    addOverride("/docProps/app.xml",
                "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    out.append("</Types>");
    return out;
  }

  const Workbook& workbook_;
  ZipPackage package_;
  const WorkbookPrefixLookup prefixes_;  // the sheets' names at save time
  std::string scratch_;                  // a formula rewritten with those names
  SharedStringList sharedStrings_;
};

}  // namespace

void WriteXlsxPackage(const Workbook& workbook, const std::filesystem::path& file) {
  PackageWriter writer(workbook, file);
  writer.Write();
}

}  // namespace kendor::spreadsheet::detail
