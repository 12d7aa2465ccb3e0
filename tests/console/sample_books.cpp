// sample_books.cpp -- small healthy workbooks for whole-program tests of kendor-cli.
#include "sample_books.h"

#include <string>

#include "package_builder.h"
#include "xls_builder.h"

namespace kendor::testing {
namespace {

constexpr int kRows = 400;

// A package of `sheets` sheets with kRows rows of numbers, text and formulas each: its repair
// writes some tens of kilobytes a sheet.
std::string PackageSource(int sheets) {
  std::string rows;
  for (int row = 1; row <= kRows; ++row) {
    const std::string r = std::to_string(row);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + ".25</v></c><c r=\"B" + r +
            "\" t=\"inlineStr\"><is><t>text " + r + "</t></is></c><c r=\"C" + r + "\"><f>A" + r +
            "*2</f><v>" + std::to_string(row * 2) + ".5</v></c></row>";
  }
  test::PackageLayout layout;
  for (int sheet = 1; sheet <= sheets; ++sheet)
    layout.sheets.push_back(
        {sheet == 1 ? "Data" : "Data " + std::to_string(sheet), test::SheetXml(rows)});
  return test::BuildZip(test::PackageMembers(layout));
}

// A legacy workbook of one sheet with kRows rows of numbers.
test::Bytes LegacySource() {
  test::WorkbookLayout layout;
  test::SheetLayout sheet{"Data", {}};
  for (uint16_t row = 0; row < kRows; ++row)
    for (uint16_t column = 0; column < 3; ++column)
      sheet.records.push_back({0x0203, test::NumberBody(row, column, row * 3.0 + column).Get()});
  layout.sheets = {sheet};
  return test::BuildXls(layout);
}

}  // namespace

void WriteSampleBook(const std::filesystem::path& path, int packageSheets) {
  if (path.extension() == ".xlsx")
    test::WriteFile(path, PackageSource(packageSheets));
  else
    test::WriteFile(path.string(), LegacySource());
}

}  // namespace kendor::testing
