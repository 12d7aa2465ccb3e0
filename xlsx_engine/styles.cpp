// styles.cpp -- number formats and the cell format lists of "styles.xml".
#include "styles.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "folder_listing.h"
#include "kendor/spreadsheet/application.h"
#include "kendor/spreadsheet/number_formats.h"
#include "xml_scanner.h"

namespace kendor {
namespace {

// The result of ReadAttribute is not checked, so callers get whatever it leaves in a string that
// starts empty, and a missing numFmtId reads as no id.
std::string AttributeOrEmpty(XmlPartScanner& part, const ElementBounds& element,
                             std::string_view name) {
  std::string value;
  part.ReadAttribute(element, name, value);
  return value;
}

// Leading white space, an optional sign, then decimal digits; no digits gives 0.
int32_t ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsScannerSpace(static_cast<uint8_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at 2^31 while digits pile up keeps the int64 from overflowing on any run of digits,
    // and 2^31 still negates to the int32 minimum: "-99999999999" gives -2147483648, "99999999999"
    // clamps to 2147483647, and "  +12x" gives 12.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 31);
  }
  value = negative ? -value : value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Scans the whole part and needs both attributes. Keys are numFmtId as written, so "7" and "07"
// differ, and a later element with the same id, or one reusing a built-in id, replaces the earlier
// code.
void ReadCustomNumberFormats(XmlPartScanner& part, NumberFormatMap& map) {
  ForEachElement(part, 0, part.Length(), "numFmt", [&](const ElementBounds& element) {
    std::string id;
    std::string code;
    if (part.ReadAttribute(element, "numFmtId", id) &&
        part.ReadAttribute(element, "formatCode", code)) {
      map[id] = code;
    }
  });
}

// Visits the xf elements within the content of the first `list` element.
template <typename Visit>
void ForEachFormat(XmlPartScanner& part, std::string_view list, Visit visit) {
  ElementBounds bounds;
  // Only the first list element counts; without one nothing is visited and the matching list gets
  // no entries.
  if (!part.FindElement(0, part.Length(), list, bounds)) return;
  ForEachElement(part, bounds.contentStart, bounds.contentEnd, "xf", visit);
}

}  // namespace

// Built once on the first call and shared after that. Keys are decimal text so they match numFmtId
// attribute text, and ids that have no built-in code are skipped.
const NumberFormatMap& BuiltInNumberFormats() {
  // General (id 0) is every cell's format already: a style that names it sets nothing.
  static const NumberFormatMap kFormats = [] {
    NumberFormatMap formats;
    for (uint32_t id = 1; id < spreadsheet::kFirstCustomNumberFormatId; ++id)
      if (const auto code = spreadsheet::BuiltInNumberFormatCode(id))
        formats.emplace(std::to_string(id), std::string(*code));
    return formats;
  }();
  return kFormats;
}

void ReadStyles(CXLSXFile5& file, const std::string& workFolder) {
  // Cleared first, so a run without a readable styles part keeps nothing from an earlier read.
  file.ClearFormats();
  const std::string path = FindPart(workFolder, "styles.xml", false);
  XmlPartScanner part(&file.Communicator());
  if (path.empty() || !part.Open(path)) return;
  // Built-ins go in before the custom codes, so a custom code with a built-in id overrides it.
  file.NumberFormats() = BuiltInNumberFormats();
  ReadCustomNumberFormats(part, file.NumberFormats());
  ForEachFormat(part, "cellStyleXfs", [&](const ElementBounds& xf) {
    // Pushed in document order, so a cellXfs xfId indexes this list directly.
    file.CellStyleFormats().push_back({AttributeOrEmpty(part, xf, "numFmtId")});
  });
  ForEachFormat(part, "cellXfs", [&](const ElementBounds& xf) {
    XLSX_CELL_XF format;
    format.numberFormatId = AttributeOrEmpty(part, xf, "numFmtId");
    std::string value;
    // Writers often leave applyNumberFormat out although the format applies (the application
    // itself uses the cell format's own number format); only an explicit "0" or "false" defers
    // to the parent style.
    format.applyNumberFormat =
        !part.ReadAttribute(xf, "applyNumberFormat", value) || (value != "0" && value != "false");
    // -1 marks no parent; an xfId that is not a number reads as 0 and so points at the first cell
    // style.
    format.parentStyleIndex = part.ReadAttribute(xf, "xfId", value) ? ReadDecimal(value) : -1;
    file.CellFormats().push_back(std::move(format));
  });
}

// Must run after ReadStyles, whose assignment of the built-ins replaces the whole map. Id 0 is not
// among the built-ins, so key 0 is found only when Normal's code or a numFmt with id 0 put it
// there.
void LocaliseNamedStyles(CXLSXFile5& file, const spreadsheet::Workbook& workbook) {
  static constexpr std::pair<const char*, const char*> kNamedStyles[] = {
      {"Normal", "0"},        {"Percent", "9"}, {"Currency", "44"},
      {"Currency [0]", "42"}, {"Comma", "43"},  {"Comma [0]", "41"},
  };
  for (const auto& [style, key] : kNamedStyles) {
    try {
      std::string code = workbook.Styles().Item(style).NumberFormat();
      if (!code.empty()) file.NumberFormats()[key] = std::move(code);
    } catch (const spreadsheet::SpreadsheetError&) {
      // A style the application does not have keeps the built-in code.
    }
  }
}

std::optional<std::string> NumberFormatForStyle(const CXLSXFile5& file,
                                                std::string_view styleIndex) {
  uint64_t index = 0;
  const auto [end, error] =
      std::from_chars(styleIndex.data(), styleIndex.data() + styleIndex.size(), index);
  // Leading space or a sign is rejected, trailing text is not: "3x" reads as style 3.
  if (error != std::errc() || end == styleIndex.data()) return std::nullopt;
  const auto& cellFormats = file.CellFormats();
  if (index >= cellFormats.size()) return std::nullopt;
  const XLSX_CELL_XF& format = cellFormats[index];
  std::string key = "0";
  // Example: an entry with applyNumberFormat="0" and xfId="1" takes cellStyleXfs[1]'s id; with
  // neither its own id nor a parent in range, the key stays "0", General.
  if (format.applyNumberFormat && !format.numberFormatId.empty()) {
    key = format.numberFormatId;
  } else if (format.parentStyleIndex >= 0 &&
             static_cast<std::size_t>(format.parentStyleIndex) < file.CellStyleFormats().size()) {
    key = file.CellStyleFormats()[format.parentStyleIndex].numberFormatId;
  }
  const auto found = file.NumberFormats().find(key);
  if (found == file.NumberFormats().end()) return std::nullopt;
  return found->second;
}

}  // namespace kendor
