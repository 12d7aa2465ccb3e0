// A worksheet part's layout read from every prefix of a part: whatever the cut, each piece the
// reader keeps is one the whole part has, as it has it, and nothing is guessed from a piece cut
// short (under the sanitizers, no read runs past the part either).
#include <gtest/gtest.h>

#include <algorithm>

#include "cell_recovery_fixture.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;

// A part holding every layout piece the reader keeps, so that each prefix cut can land inside any
// of them. The counts asserted below come from it: two col elements, four row elements (1, 2, 4
// and 5, each with a layout attribute), two mergeCell, two hyperlink, and activeCell D4 giving
// active row 4.
const std::string kSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetPr><tabColor rgb="FF00B050" tint="0.5"/><pageSetUpPr fitToPage="1"/></sheetPr>)"
    R"(<sheetViews><sheetView zoomScale="75" workbookViewId="0"><pane xSplit="2" ySplit="1" )"
    R"(topLeftCell="C2" activePane="bottomRight" state="frozen"/><selection pane="bottomRight" )"
    R"(activeCell="D4" sqref="D4"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="14.4"/>)"
    R"(<cols><col min="1" max="2" width="18.5" customWidth="1"/><col min="5" max="5" width="3" )"
    R"(hidden="1"/></cols><sheetData><row r="1" ht="28.8" customHeight="1"><c r="A1"><v>1</v>)"
    R"(</c><c r="B1"><v>2</v></c></row><row r="2" hidden="1"><c r="A2"><v>3</v></c></row>)"
    R"(<row r="4" ht="40" customHeight="1"/><row r="5" outlineLevel="2"><c r="A5"><v>4</v></c>)"
    R"(</row></sheetData><autoFilter ref="A1:B5"/><mergeCells count="2"><mergeCell ref="A7:B8"/>)"
    R"(<mergeCell ref="C1:D1"/></mergeCells><hyperlinks><hyperlink ref="A1" location="Other!A1" )"
    R"(tooltip="Go &amp; see"/><hyperlink ref="B1" location="'My Sheet'!B2"/></hyperlinks>)"
    R"(<pageMargins left="0.25" right="0.25" top="0.5" bottom="0.5" header="0.2" footer="0.2"/>)"
    R"(<pageSetup paperSize="9" orientation="landscape"/><headerFooter><oddHeader>&amp;CTitle)"
    R"( text</oddHeader><oddFooter>&amp;RPage &amp;P</oddFooter></headerFooter></worksheet>)";

// Linear search by T's operator==, so a kept piece must equal a whole one field for field; an
// empty list finds nothing.
template <typename T>
bool Contains(const std::vector<T>& items, const T& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

class SheetLayoutPrefixTest : public CellRecoveryTest {
 protected:
  // The sheet that Recover filled. The prefix loop uses worksheets of its own instead, so this one
  // stays the reference.
  const ss::SheetLayout& Layout() const { return sheet_.Layout(); }
};

TEST_F(SheetLayoutPrefixTest, EveryPrefixKeepsOnlyPiecesOfTheWholePart) {
  Recover(kSheet);
  const ss::SheetLayout whole = Layout();
  // The reference holds every piece: a prefix's pieces are checked against real ones.
  ASSERT_EQ(2u, whole.Columns().size());
  ASSERT_EQ(4u, whole.Rows().size());
  ASSERT_EQ(2u, whole.MergedRanges().size());
  ASSERT_EQ(2u, whole.Hyperlinks().size());
  ASSERT_TRUE(whole.AutoFilter() && whole.Margins());
  ASSERT_EQ("&CTitle text", whole.HeaderFooter().oddHeader);
  ASSERT_EQ(ss::SheetView::PaneState::kFrozen, whole.View().paneState);
  ASSERT_EQ(4, whole.View().activeRow);

  // Lengths run from 0, an empty file, to one short of the whole part. Each cut is tried,
  // including cuts inside a tag name, an attribute value or an entity such as &amp;.
  for (std::size_t length = 0; length < kSheet.size(); ++length) {
    SCOPED_TRACE(length);
    spreadsheet::Application application;
    // A new Application, file and worksheet for each length, so nothing kept from an earlier cut
    // can pass for this one.
    CXLSXFile5 file(communicator_);
    ss::Worksheet& sheet = application.Workbooks().Add().Worksheets().Item(1);
    const std::string path = (folder_ / "cut.xml").string();
    test::WriteFile(path, kSheet.substr(0, length));
    // How much a cut keeps is not checked; only that whatever it keeps is right.
    RecoverWorksheet(file, path, strings_, sheet);
    const ss::SheetLayout& cut = sheet.Layout();
    // Pieces in lists may be fewer than the whole part's, but none may be new or altered.
    for (const ss::ColumnFormat& columns : cut.Columns())
      EXPECT_TRUE(Contains(whole.Columns(), columns));
    for (const auto& row : cut.Rows()) EXPECT_TRUE(Contains(whole.Rows(), row));
    for (const ss::CellRect& range : cut.MergedRanges())
      EXPECT_TRUE(Contains(whole.MergedRanges(), range));
    for (const ss::Hyperlink& link : cut.Hyperlinks())
      EXPECT_TRUE(Contains(whole.Hyperlinks(), link));
    // A single piece may be missing but never partial. A cut after tint="0. that kept the tab
    // colour with some other tint would fail against FF00B050 with tint 0.5.
    if (cut.AutoFilter()) EXPECT_EQ(whole.AutoFilter(), cut.AutoFilter());
    if (cut.Margins()) EXPECT_EQ(whole.Margins(), cut.Margins());
    if (!cut.HeaderFooter().IsEmpty()) EXPECT_EQ(whole.HeaderFooter(), cut.HeaderFooter());
    if (cut.TabColour().kind != ss::SheetColour::Kind::kNone)
      EXPECT_EQ(whole.TabColour(), cut.TabColour());
    // Zoom 100 is taken as a view read from nothing. The whole part's 75 shows its sheetView start
    // tag was read.
    if (cut.View().zoom != 100) {
      // The view is kept once its start tag is whole; a pane or selection cut off is not.
      EXPECT_EQ(whole.View().zoom, cut.View().zoom);
      if (cut.View().paneState != ss::SheetView::PaneState::kNone) {
        EXPECT_EQ(whole.View().paneTopRow, cut.View().paneTopRow);
        EXPECT_EQ(whole.View().xSplit, cut.View().xSplit);
      }
      // Active row 1 is taken as no selection read. Once one is read, it must be row 4.
      if (cut.View().activeRow != 1) EXPECT_EQ(whole.View().activeRow, cut.View().activeRow);
    }
  }
}

// What follows the cells is read however the cells end: a sheet without cells often writes its
// sheetData empty.
TEST_F(SheetLayoutPrefixTest, WhatFollowsTheCellsIsReadHoweverTheCellsEnd) {
  struct Case {
    const char* name;
    const char* data;
  };
  // The forms a sheetData can take: self-closing with and without a space, an empty pair of tags,
  // rows without cells, and cells.
  const Case cases[] = {
      {"empty element", "<sheetData/>"},
      {"empty element with a space", "<sheetData />"},
      {"start and end tags", "<sheetData></sheetData>"},
      {"a row without cells", R"(<sheetData><row r="2" ht="20" customHeight="1"/></sheetData>)"},
      {"cells", R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)"},
  };
  // Each case sits between the same sheetViews and the same mergeCells and pageMargins. Whichever
  // way sheetData ends, the merge and the margins after it must still come back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spreadsheet::Application application;
    ss::Worksheet& sheet = application.Workbooks().Add().Worksheets().Item(1);
    const std::string path = (folder_ / "tail.xml").string();
    test::WriteFile(path, std::string(R"(<worksheet><sheetViews><sheetView workbookViewId="0"/>)"
                                      R"(</sheetViews>)") +
                              c.data +
                              R"(<mergeCells count="1"><mergeCell ref="B2:C3"/></mergeCells>)"
                              R"(<pageMargins left="0.3" right="0.3" top="0.4" bottom="0.4" )"
                              R"(header="0.1" footer="0.1"/></worksheet>)");
    RecoverWorksheet(file_, path, strings_, sheet);
    // B2:C3 has 2 as both its first row and first column and 3 as both its last, so the rect's
    // field order does not matter here.
    EXPECT_EQ(std::vector<ss::CellRect>({{2, 2, 3, 3}}), sheet.Layout().MergedRanges());
    ASSERT_TRUE(sheet.Layout().Margins());
    EXPECT_EQ(0.4, sheet.Layout().Margins()->top);
  }
}

// A row's number: its r, else the row before it + 1 (as its cells count), read the same whether
// the cells are read in one pass or by the searches.
TEST_F(SheetLayoutPrefixTest, RowsGetTheirNumbersInBothReadings) {
  struct Case {
    const char* name;
    const char* rows;
    // Each pair is a row number and its height. The expected list holds only rows the layout
    // keeps.
    std::vector<std::pair<int32_t, double>> heights;
  };
  // Worked numbers: after r="7", a row without r is 8. After r="2", the next unnumbered row is 3.
  // Rows 1 and 6 carry no height and are expected to be absent. An upper-case R="9" placed after
  // spans still gives row 9.
  const Case cases[] = {
      {"numbered",
       R"(<row r="3" ht="20" customHeight="1"><c r="A3"><v>1</v></c></row>)",
       {{3, 20}}},
      {"after a plain row",
       R"(<row r="7"><c r="A7"><v>1</v></c></row><row ht="21" customHeight="1"><c><v>2</v></c>)"
       R"(</row>)",
       {{8, 21}}},
      {"empty rows between cells",
       R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2" ht="22"/><row ht="23"/>)"
       R"(<row r="6" spans="1:2"><c r="A6"><v>1</v></c></row>)",
       {{2, 22}, {3, 23}}},
      {"r not first, in capitals",
       R"(<row spans="1:1" R="9" ht="24"><c r="A9"><v>1</v></c></row>)",
       {{9, 24}}},
  };
  for (const Case& c : cases) {
    // Both readings must agree, so each case runs once per CellReading.
    for (const CellReading reading :
         {CellReading::kPlainCellsInOnePass, CellReading::kSearchesOnly}) {
      SCOPED_TRACE(std::string(c.name) +
                   (reading == CellReading::kSearchesOnly ? ", searches" : ", one pass"));
      spreadsheet::Application application;
      ss::Worksheet& sheet = application.Workbooks().Add().Worksheets().Item(1);
      const std::string path = (folder_ / "rows.xml").string();
      test::WriteFile(path,
                      std::string("<worksheet><sheetData>") + c.rows + "</sheetData></worksheet>");
      RecoverWorksheet(file_, path, strings_, sheet, reading);
      std::vector<std::pair<int32_t, double>> heights;
      for (const auto& [row, format] : sheet.Layout().Rows())
        heights.emplace_back(row, format.height.value_or(-1));
      EXPECT_EQ(c.heights, heights);
    }
  }
}

}  // namespace
}  // namespace kendor
