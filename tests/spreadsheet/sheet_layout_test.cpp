// The worksheet's layout in the application: what it refuses, how column ranges and rows
// settle, and which sheet stays shown and active.
#include <gtest/gtest.h>

#include <functional>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

// Builds a range over columns first to last, inclusive, with a custom width. The range tests
// compare whole ColumnFormat values, so ranges made here differ only in those three numbers.
ColumnFormat Columns(int32_t first, int32_t last, double width) {
  ColumnFormat format;
  format.first = first;
  format.last = last;
  format.width = width;
  format.customWidth = true;
  return format;
}

// Each case makes one change that must throw SpreadsheetError. Afterwards every part of the layout
// must read as it did before the call, so a refused change leaves nothing half applied.
TEST(SheetLayout, RefusesWhatTheApplicationRefusesAndKeepsTheLayout) {
  struct Case {
    const char* name;
    std::function<void(SheetLayout&)> change;
  };
  // The formats the cases capture by reference are built here, each with one field past its limit
  // and the rest at their defaults: outline level 8, zoom 9, a freeze at column 1.5, or a split
  // with no position set.
  ColumnFormat deepOutline = Columns(1, 1, 10);
  deepOutline.outlineLevel = 8;
  SheetView fractionalFreeze;
  fractionalFreeze.paneState = SheetView::PaneState::kFrozen;
  fractionalFreeze.xSplit = 1.5;
  SheetView splitAtNothing;
  splitAtNothing.paneState = SheetView::PaneState::kSplit;
  SheetView tinyZoom;
  tinyZoom.zoom = 9;
  SheetView activeOutside;
  activeOutside.activeRow = kMaxRows + 1;
  PageMargins negativeMargin;
  negativeMargin.top = -0.1;
  PageSetup bigScale;
  bigScale.scale = 401;
  PageSetup tooManyPages;
  tooManyPages.fitToHeight = 32768;
  HeaderFooter longHeader;
  longHeader.evenFooter = std::string(kMaxHeaderFooterText + 1, 'h');
  const Case cases[] = {
      {"column 0", [](SheetLayout& l) { l.SetColumns(Columns(0, 2, 10)); }},
      {"columns past XFD", [](SheetLayout& l) { l.SetColumns(Columns(2, kMaxColumns + 1, 10)); }},
      {"columns backwards", [](SheetLayout& l) { l.SetColumns(Columns(3, 2, 10)); }},
      {"width past 255", [](SheetLayout& l) { l.SetColumns(Columns(1, 1, 255.5)); }},
      {"negative width", [](SheetLayout& l) { l.SetColumns(Columns(1, 1, -1)); }},
      {"outline level 8", [&](SheetLayout& l) { l.SetColumns(deepOutline); }},
      {"row 0",
       [](SheetLayout& l) {
         // Row 0 is refused even with the same 20-point height the loop sets on row 2, so the
         // refusal comes from the row number and not from the format.
         l.SetRow(0, {20.0, true, false, 0, false});
       }},
      {"row past the grid",
       [](SheetLayout& l) {
         l.SetRow(kMaxRows + 1, {20.0, true});
       }},
      {"row past 409.5 points",
       [](SheetLayout& l) {
         l.SetRow(2, {409.75, true});
       }},
      {"row outline 8",
       [](SheetLayout& l) {
         l.SetRow(2, {std::nullopt, false, false, 8});
       }},
      {"default row height 410", [](SheetLayout& l) { l.SetDefaultRowHeight(410); }},
      {"one-cell merge",
       [](SheetLayout& l) {
         // A merge of one cell is refused: rows 4 to 4 and columns 4 to 4 cover a single cell.
         l.Merge({4, 4, 4, 4});
       }},
      {"merge past the grid",
       [](SheetLayout& l) {
         l.Merge({1, 1, 2, kMaxColumns + 1});
       }},
      {"merge backwards",
       [](SheetLayout& l) {
         l.Merge({5, 1, 4, 2});
       }},
      {"merge overlapping a merge",
       [](SheetLayout& l) {
         // This range overlaps the merge of rows 1-2, columns 1-2 that the loop makes before each
         // change, since both cover row 2, column 2.
         l.Merge({2, 2, 3, 3});
       }},
      {"frozen half a column", [&](SheetLayout& l) { l.SetView(fractionalFreeze); }},
      {"split at nothing", [&](SheetLayout& l) { l.SetView(splitAtNothing); }},
      {"zoom 9", [&](SheetLayout& l) { l.SetView(tinyZoom); }},
      {"active cell outside", [&](SheetLayout& l) { l.SetView(activeOutside); }},
      {"tint past 1",
       [](SheetLayout& l) {
         l.SetTabColour({SheetColour::Kind::kRgb, 0, 1.5});
       }},
      {"theme 256",
       [](SheetLayout& l) {
         l.SetTabColour({SheetColour::Kind::kTheme, 256});
       }},
      {"empty link",
       [](SheetLayout& l) {
         // With the second and third fields both empty the link points nowhere, and a filled last
         // field does not make it acceptable.
         l.AddHyperlink({{1, 1, 1, 1}, "", "", "", "x"});
       }},
      {"link outside",
       [](SheetLayout& l) {
         l.AddHyperlink({{0, 1, 1, 1}, "https://a.b"});
       }},
      {"address too long",
       [](SheetLayout& l) {
         l.AddHyperlink({{1, 1, 1, 1}, std::string(9000, 'a')});
       }},
      {"tooltip too long",
       [](SheetLayout& l) {
         l.AddHyperlink({{1, 1, 1, 1}, "", "A1", std::string(1021, 't')});
       }},
      {"filter past the grid",
       [](SheetLayout& l) {
         l.SetAutoFilter({1, 1, kMaxRows + 1, 3});
       }},
      {"negative margin", [&](SheetLayout& l) { l.SetMargins(negativeMargin); }},
      {"print scale 401", [&](SheetLayout& l) { l.SetSetup(bigScale); }},
      {"fit to 32768 pages", [&](SheetLayout& l) { l.SetSetup(tooManyPages); }},
      {"footer too long", [&](SheetLayout& l) { l.SetHeaderFooter(longHeader); }},
  };
  // Each case starts from a fresh layout that already holds columns 1-3, row 2 and one merge.
  // Copies of Columns() and Rows() are taken before the change, to compare with the layout after
  // it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetLayout layout;
    layout.SetColumns(Columns(1, 3, 12));
    layout.SetRow(2, {20.0, true});
    layout.Merge({1, 1, 2, 2});
    const std::vector<ColumnFormat> columns = layout.Columns();
    const std::vector<std::pair<int32_t, RowFormat>> rows = layout.Rows();
    EXPECT_THROW(c.change(layout), SpreadsheetError);
    EXPECT_EQ(columns, layout.Columns());
    EXPECT_EQ(rows, layout.Rows());
    EXPECT_EQ(1u, layout.MergedRanges().size());
    // The view, tab colour, links, filter, margins, setup, header and footer were never set, so
    // they must still be at their defaults. AutoFilter and Margins test false while unset.
    EXPECT_EQ(SheetView{}, layout.View());
    EXPECT_EQ(SheetColour{}, layout.TabColour());
    EXPECT_TRUE(layout.Hyperlinks().empty());
    EXPECT_FALSE(layout.AutoFilter());
    EXPECT_FALSE(layout.Margins());
    EXPECT_EQ(PageSetup{}, layout.Setup());
    EXPECT_TRUE(layout.HeaderFooter().IsEmpty());
  }
}

// SetColumns lets a later range win over earlier ones, trimming or splitting them, then joins
// neighbours that end up alike. For example, 1-10 at width 10 followed by 4-5 at width 20 gives
// 1-3, 4-5 and 6-10. Setting 3-4 and then 1-2, both at width 10, joins them into 1-4.
TEST(SheetLayout, ColumnRangesAreCutBackByLaterOnesAndJoinedWhenTheyLookAlike) {
  struct Case {
    const char* name;
    std::vector<ColumnFormat> set;
    std::vector<ColumnFormat> expected;
  };
  const Case cases[] = {
      {"apart", {Columns(1, 2, 10), Columns(5, 6, 20)}, {Columns(1, 2, 10), Columns(5, 6, 20)}},
      {"neighbours alike", {Columns(3, 4, 10), Columns(1, 2, 10)}, {Columns(1, 4, 10)}},
      {"inside another",
       {Columns(1, 10, 10), Columns(4, 5, 20)},
       {Columns(1, 3, 10), Columns(4, 5, 20), Columns(6, 10, 10)}},
      {"over the end of another",
       {Columns(1, 5, 10), Columns(4, 8, 20)},
       {Columns(1, 3, 10), Columns(4, 8, 20)}},
      {"covering others whole",
       {Columns(2, 3, 10), Columns(5, 5, 30), Columns(1, 9, 20)},
       {Columns(1, 9, 20)}},
      {"the same again", {Columns(2, 3, 10), Columns(2, 3, 10)}, {Columns(2, 3, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetLayout layout;
    for (const ColumnFormat& columns : c.set) layout.SetColumns(columns);
    EXPECT_EQ(c.expected, layout.Columns());
  }
}

// Rows() keeps one entry per row, in row order, holding the format set last. Setting the default
// RowFormat removes the entry. Row 9 goes tall then hidden, and row 5 goes tall then back to the
// default, so only rows 1, 3 and 9 remain.
TEST(SheetLayout, RowsSetOutOfOrderSettleInRowOrderWithTheLastLookOfEachRow) {
  SheetLayout layout;
  const RowFormat tall{30.0, true};
  const RowFormat hidden{std::nullopt, false, true};
  layout.SetRow(9, tall);
  layout.SetRow(3, hidden);
  layout.SetRow(9, hidden);
  layout.SetRow(5, tall);
  layout.SetRow(5, RowFormat{});  // back to the default: no entry
  layout.SetRow(1, tall);
  const std::vector<std::pair<int32_t, RowFormat>> expected = {{1, tall}, {3, hidden}, {9, hidden}};
  EXPECT_EQ(expected, layout.Rows());
  EXPECT_EQ(hidden, layout.Row(9));
  EXPECT_EQ(RowFormat{}, layout.Row(5));
  EXPECT_EQ(RowFormat{}, layout.Row(2));
}

// Overlaps are found whatever the rows the ranges cover: in one band of rows, across bands, and
// for ranges taller than the bands are kept by.
TEST(SheetLayout, AMergeOverlappingAnyEarlierOneIsRefused) {
  struct Case {
    const char* name;
    std::vector<CellRect> earlier;
    CellRect added;
    bool refused;
  };
  // A case is refused exactly when the new range shares a cell with an earlier one. The tall range
  // covers column 3 in every row, so rows 500000-500001 in columns 2-3 meet it and columns 1-2 do
  // not. Column 6 from row 2 to 999999 meets the range at rows 900000-900001, columns 5-6.
  const Case cases[] = {
      {"same rows", {{1, 1, 2, 2}}, {2, 2, 3, 3}, true},
      {"side by side", {{1, 1, 2, 2}}, {1, 3, 2, 4}, false},
      {"across a band's edge", {{60, 1, 70, 1}}, {64, 1, 65, 2}, true},
      {"bands apart", {{1, 1, 2, 2}}, {5000, 1, 5001, 2}, false},
      {"inside a tall one", {{1, 3, kMaxRows, 3}}, {500000, 2, 500001, 3}, true},
      {"beside a tall one", {{1, 3, kMaxRows, 3}}, {500000, 1, 500001, 2}, false},
      {"a tall one over small ones",
       {{10, 1, 11, 1}, {900000, 5, 900001, 6}},
       {2, 6, 999999, 6},
       true},
      {"a tall one beside small ones",
       {{10, 1, 11, 1}, {900000, 5, 900001, 6}},
       {2, 7, 999999, 7},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetLayout layout;
    for (const CellRect& range : c.earlier) layout.Merge(range);
    if (c.refused) {
      EXPECT_THROW(layout.Merge(c.added), SpreadsheetError);
      // A refused merge must leave the earlier ranges exactly as they were, in the order they were
      // merged.
      EXPECT_EQ(c.earlier, layout.MergedRanges());
    } else {
      layout.Merge(c.added);
      EXPECT_EQ(c.earlier.size() + 1, layout.MergedRanges().size());
    }
  }
}

// Hiding the active sheet moves it to the next visible sheet, or to the one before when none
// follows. The last visible sheet cannot be hidden. Traced: hiding 2 activates 3, hiding 3
// activates 1, and hiding 1 then throws.
TEST(SheetVisibility, TheLastVisibleSheetStaysShownAndTheActiveSheetMovesOffAHiddenOne) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheets& sheets = workbook.Worksheets();
  sheets.Add(&sheets.Item(1), 2);
  sheets.Item(2).Activate();

  sheets.Item(2).SetVisibility(SheetVisibility::kHidden);
  EXPECT_EQ(3, workbook.ActiveSheet().Index()) << "the next visible sheet";
  sheets.Item(3).SetVisibility(SheetVisibility::kVeryHidden);
  EXPECT_EQ(1, workbook.ActiveSheet().Index()) << "none after it: the one before";
  EXPECT_THROW(sheets.Item(1).SetVisibility(SheetVisibility::kHidden), SpreadsheetError);
  EXPECT_EQ(SheetVisibility::kVisible, sheets.Item(1).Visibility());
  EXPECT_THROW(sheets.Item(2).Activate(), SpreadsheetError);
  EXPECT_EQ(1, workbook.ActiveSheet().Index());

  // With sheet 3 shown again, hiding the active sheet 1 skips the hidden sheet 2 and lands on 3.
  // Tab 4 is refused because it lies past the three sheets, while tab 3 is accepted.
  sheets.Item(3).SetVisibility(SheetVisibility::kVisible);
  sheets.Item(1).SetVisibility(SheetVisibility::kHidden);
  EXPECT_EQ(3, workbook.ActiveSheet().Index());
  EXPECT_THROW(workbook.SetFirstTab(4), SpreadsheetError);
  workbook.SetFirstTab(3);
  EXPECT_EQ(3, workbook.FirstTab());
}

}  // namespace
}  // namespace kendor::spreadsheet
