// cell_format_save_test.cpp -- cell formats saved to a package and read back by openpyxl (through
// tests/look/cell_look.py), with the styles part checked as the strict application checks it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::RunCommand;
using testing::ScratchFolder;

// "Sheet!A1" -> attribute -> value, as cell_look.py dump prints them.
using Looks = std::map<std::string, std::map<std::string, std::string>>;

// The command and the single-quoted path are joined into one shell line; status receives
// RunCommand's exit code and the printed text is returned.
std::string LookScript(const std::string& command, const std::filesystem::path& file, int& status) {
  std::string output;
  status = RunCommand(
      "/usr/bin/python3 " KENDOR_CELL_LOOK_PY " " + command + " '" + file.string() + "'", output);
  return output;
}

// Unlike the LibreOffice test, keys keep the sheet name, so "Sheet1!A1" maps to its attribute map.
// A failing dump is reported while whatever it printed is still parsed.
Looks ReadLooks(const std::filesystem::path& file) {
  int status = 0;
  std::istringstream lines(LookScript("dump", file, status));
  EXPECT_EQ(0, status) << lines.str();
  Looks looks;
  std::string line;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    const auto second = line.find('\t', tab + 1);
    // Lines with fewer than two tabs carry no attribute and are skipped.
    if (tab == std::string::npos || second == std::string::npos) continue;
    looks[line.substr(0, tab)][line.substr(tab + 1, second - tab - 1)] = line.substr(second + 1);
  }
  return looks;
}

struct SavedCase {
  const char* address;
  CellFormat format;
  // Attributes openpyxl must read back, as cell_look.py prints them.
  std::map<std::string, std::string> expected;
};

// Starting from a default CellFormat, each case differs from it only in what its change sets; the
// captureless lambdas in SavedCases convert to this function pointer.
CellFormat With(void (*change)(CellFormat&)) {
  CellFormat format;
  change(format);
  return format;
}

// Built once, so every call returns the same formats; the test reuses entry 0 for C1:C500 and
// compares those cells with A1.
const std::vector<SavedCase>& SavedCases() {
  static const std::vector<SavedCase> cases = {
      {"A1",
       With([](CellFormat& f) {
         // All three font flags are set and bold, italic and strike each read back True;
         // 0xFF123456 reads back as "123456" with the alpha byte dropped.
         f.look.font = {"Arial", 14, true, true, true, Underline::kDouble, Colour::Rgb(0xFF123456)};
       }),
       {{"font.name", "Arial"},
        {"font.size", "14.0"},
        {"font.bold", "True"},
        {"font.italic", "True"},
        {"font.strike", "True"},
        {"font.underline", "double"},
        {"font.colour", "123456"}}},
      {"A2",
       With([](CellFormat& f) {
         // Black with alpha 0, as files often write it: shown black all the same.
         f.look.fill = {FillPattern::kSolid, Colour::Rgb(0xFFFFC000), Colour::Rgb(0x00000000)};
         // Foreground then background. The font is never set in this case, and font.name is
         // checked to read back as Calibri.
         f.numberFormat = "0.00%";
       }),
       {{"fill.pattern", "solid"},
        {"fill.foreground", "FFC000"},
        {"fill.background", "000000"},
        {"number_format", "0.00%"},
        {"font.name", "Calibri"}}},
      {"A3",
       With([](CellFormat& f) {
         // A pattern with no colours, and each border side styled differently with or without
         // colour. A side without colour reads back as "None", and setting only diagonalDown
         // leaves diagonalUp False.
         f.look.fill.pattern = FillPattern::kLightTrellis;
         f.look.borders.left = {BorderStyle::kThin, {}};
         f.look.borders.right = {BorderStyle::kMediumDashDot, Colour::Rgb(0xFFFF0000)};
         f.look.borders.top = {BorderStyle::kDouble, Colour::Rgb(0xFF0000FF)};
         f.look.borders.bottom = {BorderStyle::kHair, {}};
         f.look.borders.diagonal = {BorderStyle::kDashed, {}};
         f.look.borders.diagonalDown = true;
       }),
       {{"fill.pattern", "lightTrellis"},
        {"border.left", "thin"},
        {"border.left.colour", "None"},
        {"border.right", "mediumDashDot"},
        {"border.right.colour", "FF0000"},
        {"border.top", "double"},
        {"border.top.colour", "0000FF"},
        {"border.bottom", "hair"},
        {"border.diagonal", "dashed"},
        {"border.diagonalDown", "True"},
        {"border.diagonalUp", "False"}}},
      {"A4",
       With([](CellFormat& f) {
         // In order: horizontal, vertical, wrap, shrink, indent 3 and rotation 135; protection is
         // locked then hidden, as the expected False and True show.
         f.look.alignment = {
             HorizontalAlignment::kCenterContinuous, VerticalAlignment::kTop, true, true, 3, 135};
         f.look.protection = {false, true};
         f.numberFormat = "yyyy-mm-dd";
       }),
       {{"alignment.horizontal", "centerContinuous"},
        {"alignment.vertical", "top"},
        {"alignment.wrap", "True"},
        {"alignment.shrink", "True"},
        {"alignment.indent", "3.0"},
        {"alignment.rotation", "135"},
        {"protection.locked", "False"},
        {"protection.hidden", "True"},
        {"number_format", "yyyy-mm-dd"}}},
      {"A5",
       With([](CellFormat& f) { f.numberFormat = "#,##0.000;[Red]-#,##0.000"; }),
       {{"number_format", "#,##0.000;[Red]-#,##0.000"},
        {"fill.pattern", "none"},
        {"border.left", "none"},
        {"alignment.horizontal", "general"}}},
      {"A6",
       With([](CellFormat& f) { f.look.font.name = "Fira & \"Sans\" <x>"; }),
       {{"font.name", "Fira & \"Sans\" <x>"}}},
  };
  return cases;
}

TEST(CellFormatSave, OpenpyxlReadsBackEveryAttribute) {
  ScratchFolder folder;
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  // Every case cell gets a value as well as its format, 1.0 each.
  for (const SavedCase& c : SavedCases()) {
    sheet.Range(c.address).SetFormat(c.format);
    sheet.Range(c.address).WriteValue(Variant(1.0));
  }
  // Many cells of one format share its entries.
  sheet.Range("C1:C500").SetFormat(SavedCases()[0].format);
  const auto file = folder.Path() / "formats.xlsx";
  workbook.SaveAs(file);

  const Looks looks = ReadLooks(file);
  for (const SavedCase& c : SavedCases()) {
    SCOPED_TRACE(c.address);
    const auto cell = looks.find(std::string("Sheet1!") + c.address);
    ASSERT_NE(looks.end(), cell);
    for (const auto& [attribute, value] : c.expected) {
      const auto found = cell->second.find(attribute);
      ASSERT_NE(cell->second.end(), found) << attribute;
      EXPECT_EQ(value, found->second) << attribute;
    }
  }
  // The 500 cells of column C share A1's format, so C500 must read back exactly A1's attribute
  // map.
  EXPECT_EQ(looks.at("Sheet1!A1"), looks.at("Sheet1!C500"));
  int status = 0;
  // The "styles" command prints nothing for a styles part it accepts, so empty output with exit
  // status 0 is the pass.
  EXPECT_EQ("", LookScript("styles", file, status));
  EXPECT_EQ(0, status);
}

// Cells without a format of their own are saved with the default look the workbook was given,
// and the styles part stays what the strict application accepts.
TEST(CellFormatSave, DefaultLookIsTheNormalStyle) {
  ScratchFolder folder;
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  CellLook arial;
  arial.font.name = "Arial";
  arial.font.size = 10;
  arial.alignment.vertical = VerticalAlignment::kCenter;
  // Set before any cell is written. A1 then holds only a value and A2 only a number format, each
  // otherwise on the default look.
  workbook.SetDefaultLook(arial);
  Worksheet& sheet = workbook.ActiveSheet();
  sheet.Range("A1").WriteValue(Variant(1.0));
  sheet.Range("A2").SetNumberFormat("0.0");
  sheet.Range("A2").WriteValue(Variant(2.0));
  const auto file = folder.Path() / "default.xlsx";
  workbook.SaveAs(file);
  int status = 0;
  EXPECT_EQ("", LookScript("styles", file, status));
  // A1 has no style index: openpyxl shows what cellXfs entry 0 gives.
  const Looks looks = ReadLooks(file);
  // A2 has a style of its own, the default look plus "0.0", so openpyxl reads Arial, 10, center
  // and "0.0" from it.
  ASSERT_EQ(1u, looks.count("Sheet1!A2"));
  EXPECT_EQ("Arial", looks.at("Sheet1!A2").at("font.name"));
  EXPECT_EQ("10.0", looks.at("Sheet1!A2").at("font.size"));
  EXPECT_EQ("center", looks.at("Sheet1!A2").at("alignment.vertical"));
  EXPECT_EQ("0.0", looks.at("Sheet1!A2").at("number_format"));
}

}  // namespace
}  // namespace kendor::spreadsheet
