// cell_format_libreoffice_test.cpp -- LibreOffice opens a package with cell formats and, saving
// it again, keeps how its cells look (read back through tests/look/cell_look.py).
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::RunCommand;
using testing::ScratchFolder;

TEST(LibreOfficeOracle, KeepsTheLookOfSavedCells) {
  ScratchFolder folder;
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  CellLook title;
  // Colours are given as ARGB and read back without the alpha byte, so 0xFFC00000 comes back as
  // "C00000".
  title.font = {"Arial", 14, true, true, false, Underline::kSingle, Colour::Rgb(0xFFC00000)};
  title.fill = {FillPattern::kSolid, Colour::Rgb(0xFFFFFF00), {}};
  title.alignment.horizontal = HorizontalAlignment::kCenter;
  title.alignment.wrap = true;
  CellLook boxed;
  boxed.borders.left = boxed.borders.right = {BorderStyle::kThin, Colour::Rgb(0xFF0000FF)};
  boxed.borders.top = boxed.borders.bottom = {BorderStyle::kDouble, {}};
  boxed.alignment.vertical = VerticalAlignment::kTop;
  sheet.Range("A1").SetFormat({title, "General"});
  sheet.Range("A1").WriteValue(Variant("Title"));
  sheet.Range("B2:B3").SetFormat({boxed, "0.00"});
  sheet.Range("B2:B3").WriteValue(Variant(1.5));
  const auto file = folder.Path() / "look.xlsx";
  workbook.SaveAs(file);

  std::string output;
  // The saved copy's path comes back empty when LibreOffice produced none; output then holds what
  // the run printed and is shown with the failure.
  const auto saved = testing::RecalculateWithLibreOffice(file, folder.Path(), output);
  ASSERT_FALSE(saved.empty()) << output;
  ASSERT_EQ(0, RunCommand("/usr/bin/python3 " KENDOR_CELL_LOOK_PY " dump '" + saved.string() + "'",
                          output))
      << output;
  std::map<std::string, std::string> looks;  // "A1 font.bold" -> "True"
  std::istringstream lines(output);
  // Each dump line is sheet!cell, tab, attribute, tab, value. The key drops the sheet name, so
  // "Sheet1!A1\tfont.bold\tTrue" becomes "A1 font.bold" -> "True"; lines without two tabs are
  // skipped.
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    const auto second = line.find('\t', tab + 1);
    if (second != std::string::npos) {
      looks[line.substr(line.find('!') + 1, tab - line.find('!') - 1) + " " +
            line.substr(tab + 1, second - tab - 1)] = line.substr(second + 1);
    }
  }
  // Only B3 is checked for the range; as the second cell of B2:B3, a match shows the format
  // reached past its first cell.
  const std::map<std::string, std::string> expected = {
      {"A1 font.name", "Arial"},
      {"A1 font.size", "14.0"},
      {"A1 font.bold", "True"},
      {"A1 font.italic", "True"},
      {"A1 font.underline", "single"},
      {"A1 font.colour", "C00000"},
      {"A1 fill.pattern", "solid"},
      {"A1 fill.foreground", "FFFF00"},
      {"A1 alignment.horizontal", "center"},
      {"A1 alignment.wrap", "True"},
      {"B3 border.left", "thin"},
      {"B3 border.left.colour", "0000FF"},
      {"B3 border.top", "double"},
      {"B3 alignment.vertical", "top"},
      {"B3 number_format", "0.00"},
  };
  // Each key must be present once before its value is compared, so a missing attribute fails here
  // instead of throwing from at().
  for (const auto& [key, value] : expected) {
    SCOPED_TRACE(key);
    ASSERT_EQ(1u, looks.count(key));
    EXPECT_EQ(value, looks.at(key));
  }
}

}  // namespace
}  // namespace kendor::spreadsheet
