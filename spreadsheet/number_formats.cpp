// number_formats.cpp -- the built-in number formats, in the spelling package readers expect.
#include "kendor/spreadsheet/number_formats.h"

#include <algorithm>
#include <iterator>

namespace kendor::spreadsheet {

namespace {

struct BuiltInFormat {
  uint32_t id;
  std::string_view code;
};

constexpr BuiltInFormat kBuiltInFormats[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, R"("$"#,##0_);("$"#,##0))"},
    {6, R"("$"#,##0_);[Red]("$"#,##0))"},
    {7, R"("$"#,##0.00_);("$"#,##0.00))"},
    {8, R"("$"#,##0.00_);[Red]("$"#,##0.00))"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/?\?"},  // "??/" written so that it is no trigraph
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0_);(#,##0)"},
    {38, "#,##0_);[Red](#,##0)"},
    {39, "#,##0.00_);(#,##0.00)"},
    {40, "#,##0.00_);[Red](#,##0.00)"},
    {41, R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"},
    {42, R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"},
    {43, R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
    {44, R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

}  // namespace

std::optional<std::string_view> BuiltInNumberFormatCode(uint32_t id) {
  const auto found = std::find_if(std::begin(kBuiltInFormats), std::end(kBuiltInFormats),
                                  [&](const BuiltInFormat& format) { return format.id == id; });
  if (found == std::end(kBuiltInFormats)) return std::nullopt;
  return found->code;
}

std::optional<uint32_t> BuiltInNumberFormatId(std::string_view code) {
  const auto found = std::find_if(std::begin(kBuiltInFormats), std::end(kBuiltInFormats),
                                  [&](const BuiltInFormat& format) { return format.code == code; });
  if (found == std::end(kBuiltInFormats)) return std::nullopt;
  return found->id;
}

}  // namespace kendor::spreadsheet
