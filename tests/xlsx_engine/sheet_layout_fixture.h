// sheet_layout_fixture.h -- hand-built packages with a sheet layout for the whole-run tests,
// and the look script (tests/look/sheet_look.py) that reads outputs with openpyxl.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "package_builder.h"

namespace kendor::test {

// Path of the sheet look script, reached from this folder's source directory.
inline const std::string kLookScript =
    std::string(KENDOR_TEST_SOURCE_DIR) + "/../look/sheet_look.py";

// Runs the look script with standard error merged into the returned text and never throws.
// arguments go into the shell command as given, so callers must quote them. status, when given,
// receives pclose's result, which is nonzero when the script failed.
inline std::string RunLookScript(const std::string& arguments, int* status = nullptr) {
  const std::string command = "/usr/bin/python3 '" + kLookScript + "' " + arguments + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  const int code = pclose(pipe.release());
  if (status != nullptr) *status = code;
  return out;
}

// Splits on newlines; a final newline adds no empty last line, so "a\nb\n" gives {"a", "b"}.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Matches whole lines only; a line that merely contains the text does not count.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline constexpr char kHyperlinkType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// Wraps relationship elements in a complete relationships part.
inline std::string Relationships(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         inner + "</Relationships>";
}

// Builds an external hyperlink relationship. id and target go in unescaped, so target must already
// be XML-escaped, as the "&amp;" in SoundPackage's link is.
inline std::string LinkRelationship(const std::string& id, const std::string& target) {
  return R"(<Relationship Id=")" + id + R"(" Type=")" + kHyperlinkType + R"(" Target=")" + target +
         R"(" TargetMode="External"/>)";
}

// A worksheet part: head elements, the cells' rows, and what follows sheetData.
inline std::string Worksheet(const std::string& head, const std::string& rows,
                             const std::string& tail) {
  // Declares the r namespace so that hyperlinks in the tail can use r:id.
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
         head + "<sheetData>" + rows + "</sheetData>" + tail + "</worksheet>";
}

// Rows 1 to 6 with a number in A to C each; rows 3 and 5 carry the given attributes.
inline std::string NumberRows(const std::string& row3, const std::string& row5) {
  std::string rows;
  for (int r = 1; r <= 6; ++r) {
    // row3 and row5 are spliced in right after the r attribute, so each must begin with a space.
    rows += "<row r=\"" + std::to_string(r) + "\"" + (r == 3 ? row3 : r == 5 ? row5 : "") + ">";
    for (const char* column : {"A", "B", "C"})
      rows += std::string("<c r=\"") + column + std::to_string(r) + "\"><v>" +
              std::to_string(r * 10) + "</v></c>";
    rows += "</row>";
  }
  return rows;
}

// A layout plus per-sheet extras that Write adds on top of the members PackageMembers builds.
struct Package {
  PackageLayout layout;
  std::vector<std::string> sheetRels;  // per sheet, the hyperlink relationships; may be empty
  std::vector<std::string> states;     // per sheet, the state attribute; may be empty
};

inline std::string Write(const Package& package, const std::filesystem::path& path) {
  std::vector<Member> members = PackageMembers(package.layout);
  // Entry i becomes the relationships part of sheet i+1, so the first entry belongs to sheet1.xml;
  // empty entries add no part.
  for (std::size_t i = 0; i < package.sheetRels.size(); ++i) {
    if (package.sheetRels[i].empty()) continue;
    members.push_back({"xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels",
                       Relationships(package.sheetRels[i])});
  }
  for (Member& member : members) {
    if (member.name != "xl/workbook.xml") continue;
    for (std::size_t i = 0; i < package.states.size(); ++i) {
      // Each state is inserted right after the name attribute of the matching sheet element in
      // workbook.xml. states[i] is paired with layout.sheets[i], so states must not be longer than
      // sheets. An empty state, or a sheet element that is not found, leaves workbook.xml
      // unchanged.
      const std::string entry = "<sheet name=\"" + package.layout.sheets[i].first + "\"";
      const std::size_t at = member.data.find(entry);
      if (at != std::string::npos && !package.states[i].empty())
        member.data.insert(at + entry.size(), " state=\"" + package.states[i] + "\"");
    }
  }
  WriteFile(path, BuildZip(members));
  return path.string();
}

// Every piece a sound package may hold, on two sheets and a hidden third, with the second
// sheet active.
inline Package SoundPackage() {
  Package package;
  // The first sheet's head sets a theme tab color, a frozen pane at B3 with C4 selected, 80% zoom
  // without gridlines, a wide column A and hidden columns B and C.
  const std::string head =
      R"(<sheetPr><tabColor theme="5" tint="-0.25"/><outlinePr summaryBelow="0"/>)"
      R"(<pageSetUpPr fitToPage="1"/></sheetPr>)"
      R"(<sheetViews><sheetView showGridLines="0" zoomScale="80" workbookViewId="0">)"
      R"(<pane xSplit="1" ySplit="2" topLeftCell="B3" activePane="bottomRight" state="frozen"/>)"
      R"(<selection pane="bottomRight" activeCell="C4" sqref="C4"/></sheetView></sheetViews>)"
      R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="1"/>)"
      R"(<cols><col min="1" max="1" width="30.7109375" customWidth="1"/>)"
      R"(<col min="2" max="3" width="9.140625" hidden="1" customWidth="1"/></cols>)";
  // Row 3 gets a custom height and row 5 is hidden at outline level 1. Row 9 has a custom height
  // and no cells.
  const std::string rows =
      NumberRows(R"( ht="33.75" customHeight="1")", R"( hidden="1" outlineLevel="1")") +
      R"(<row r="9" ht="6" customHeight="1"/>)";
  // After the cells come an autofilter, two merges and four hyperlinks. The links are external
  // with a tooltip, internal to 'Second'!B2, external with a location over A4:A5, and a tooltip
  // alone. Page margins, page setup and a header/footer with a different first page follow.
  const std::string tail =
      R"(<autoFilter ref="A2:C6"><filterColumn colId="1"/></autoFilter>)"
      R"(<mergeCells count="2"><mergeCell ref="A1:C1"/><mergeCell ref="B4:C6"/></mergeCells>)"
      R"(<hyperlinks><hyperlink ref="A2" r:id="rId1" tooltip="Home &amp; more"/>)"
      R"(<hyperlink ref="A3" location="'Second'!B2" display="There"/>)"
      R"(<hyperlink ref="A4:A5" r:id="rId2" location="part"/>)"
      R"(<hyperlink ref="A6" tooltip="Only a tip"/></hyperlinks>)"
      R"(<pageMargins left="0.5" right="0.5" top="1.25" bottom="1" header="0.4" footer="0.35"/>)"
      R"(<pageSetup paperSize="9" orientation="landscape" fitToHeight="0"/>)"
      R"(<headerFooter differentFirst="1"><oddHeader>&amp;C&amp;"Arial,Bold"Report</oddHeader>)"
      R"(<oddFooter>&amp;CPage &amp;P of &amp;N</oddFooter><firstHeader>&amp;LFirst</firstHeader>)"
      R"(</headerFooter>)";
  package.layout.sheets = {
      {"First", Worksheet(head, rows, tail)},
      {"Second", Worksheet(R"(<sheetPr><tabColor rgb="FF00B050"/></sheetPr>)"
                           R"(<sheetViews><sheetView rightToLeft="1" workbookViewId="0">)"
                           R"(<pane xSplit="2000" ySplit="1500" topLeftCell="C5"/>)"
                           R"(</sheetView></sheetViews>)",
                           NumberRows("", ""), "")},
      {"Third", Worksheet("", NumberRows("", ""), "")}};
  package.layout.workbookPr =
      R"(<workbookPr/><bookViews><workbookView activeTab="1"/></bookViews>)";
  package.sheetRels = {LinkRelationship("rId1", "https://example.org/?a=1&amp;b=2") +
                       LinkRelationship("rId2", "other.xlsx")};
  package.states = {"", "", "hidden"};
  // activeTab is zero-based, so 1 selects "Second". Only the first sheet gets hyperlink
  // relationships, and the states hide only "Third".
  return package;
}

}  // namespace kendor::test
