// The three-pass record scan with the cell readers, writing into the spreadsheet application.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "cell_recovery.h"
#include "formula_source.h"
#include "message_text.h"
#include "record_scanner.h"
#include "test_support.h"
#include "xls_builder.h"

namespace kendor::test {
namespace {

namespace ss = spreadsheet;

// One scan of a workbook stream (or of a raw file next to a partial copy) into a fresh output.
struct ScanRun {
  explicit ScanRun(COptions scanOptions = COptions(0, 1, 1, 1))
      : communicator(&MessageLog::Callback, &log, OmbrelApp()),
        options(scanOptions),
        excel(communicator, options) {
    EXPECT_TRUE(excel.StartExcel());
  }

  void Scan(const Bytes& stream, bool raw = false) {
    WriteFile(folder.File("stream"), stream);
    WriteFile(folder.File("partial"), raw ? stream : Bytes{});
    ScanContext context(excel, options, communicator);
    std::vector<std::string> scanList{folder.File("stream")};
    if (raw) scanList.push_back(folder.File("partial"));
    ScanWorkbook(context, scanList);
  }

  int SheetCount() { return excel.Workbook() ? excel.Workbook()->Worksheets().Count() : 0; }
  std::string SheetName(int index) { return excel.Workbook()->Worksheets().Item(index).Name(); }
  ss::Variant Value(int sheet, int row, int column) {
    return excel.Workbook()->Worksheets().Item(sheet).Cells(row, column).Value();
  }

  ScratchFolder folder;
  MessageLog log;
  CCommunicator communicator;
  COptions options;
  CExcelFile excel;
};

SheetLayout Sheet(const std::string& name, std::vector<std::pair<uint16_t, Bytes>> records) {
  return SheetLayout{name, std::move(records)};
}

TEST(RkToDouble, DecodesTheFourForms) {
  const struct {
    uint32_t rk;
    double value;
  } cases[] = {{0x3FF00000, 1.0},
               {0x3FF00001, 0.01},
               {0x00000192, 100},
               {0x00000193, 1.0},
               {0xFFFFFFFE, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rk);
    EXPECT_DOUBLE_EQ(RkToDouble(c.rk), c.value);
  }
}

TEST(RecordScan, CellRecordsLandInTheSheetsTheSheetListNames) {
  WorkbookLayout layout;
  layout.sharedStrings = {"alpha", "beta", "gamma"};
  Body mulRk;
  mulRk.U16(4)
      .U16(2)
      .U16(15)
      .U32(0x3FF00000)
      .U16(15)
      .U32(0x00000192)
      .U16(15)
      .U32(0xFFFFFFFE)
      .U16(4);
  Body badMulRk = mulRk;
  PutU16(const_cast<Bytes&>(badMulRk.Get()), badMulRk.Size() - 2, 5);
  Body label8;  // BIFF8 form: count 5 and an option byte, which the 8-bit form cannot use up
  label8.U16(6).U16(0).U16(15).U16(5).U8(0).Text("hello");
  Body label5;
  label5.U16(6).U16(1).U16(15).U16(3).Text("007");
  layout.sheets = {
      Sheet("First", {{0x0203, NumberBody(0, 0, 2.5).Get()},
                      {0x027E, RkBody(1, 0, 0x3FF00001).Get()},
                      {0x00FD, LabelSstBody(2, 0, 1).Get()},
                      {0x00FD, LabelSstBody(3, 0, 10).Get()},
                      {0x00BD, mulRk.Get()},
                      {0x0205, BoolErrBody(5, 0, 1, 0).Get()},
                      {0x0205, BoolErrBody(5, 1, 0x07, 1).Get()},
                      {0x0205, BoolErrBody(5, 2, 0x08, 1).Get()},
                      {0x0205, BoolErrBody(5, 3, 2, 0).Get()},
                      {0x0204, label8.Get()},
                      {0x0204, label5.Get()},
                      {0x0201, Body().U16(7).U16(0).U16(15).Get()}}),
      Sheet("Second Sheet", {{0x0203, NumberBody(0, 1, -4).Get()}, {0x00BD, badMulRk.Get()}}),
  };
  ScanRun run;
  run.Scan(BuildWorkbookStream(layout));
  ASSERT_EQ(run.SheetCount(), 2);
  EXPECT_EQ(run.SheetName(1), "First");
  EXPECT_EQ(run.SheetName(2), "Second Sheet");
  const struct {
    int sheet, row, column;
    ss::Variant value;
  } cells[] = {
      {1, 1, 1, 2.5},
      {1, 2, 1, 0.01},
      {1, 3, 1, "beta"},
      {1, 4, 1, "Missing String"},
      {1, 5, 3, 1.0},
      {1, 5, 4, 100.0},
      {1, 5, 5, -1.0},
      {1, 6, 1, true},
      {1, 6, 2, ss::CellError::kDiv0},
      {1, 6, 3, ss::Variant()},
      {1, 6, 4, ss::Variant()},
      {1, 7, 1, "hello"},
      {1, 7, 2, "007"},
      {1, 8, 1, ss::Variant()},
      {2, 1, 2, -4.0},
      {2, 5, 3, ss::Variant()},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(std::to_string(c.sheet) + ":" + std::to_string(c.row) + "," +
                 std::to_string(c.column));
    EXPECT_EQ(run.Value(c.sheet, c.row, c.column), c.value);
  }
}

TEST(RecordScan, SheetMatchingCreatesSkippedSheetsAndFollowsTheList) {
  WorkbookLayout layout;
  layout.globals = {{0x00EB, Bytes(600, 0)}};  // BOF positions of 512 and below never match
  layout.sheets = {Sheet("A", {}), Sheet("B", {{0x0203, NumberBody(0, 0, 2).Get()}}),
                   Sheet("C", {{0x0203, NumberBody(0, 0, 3).Get()}})};
  const Bytes stream = BuildWorkbookStream(layout);
  layout.sheets[1].records.clear();
  const Bytes emptyFirstSheets = BuildWorkbookStream(layout);
  {
    SCOPED_TRACE("only the third sheet's BOF survives: the first two are created empty");
    Bytes damaged = emptyFirstSheets;
    // Break the worksheet BOF records of A and B (substream type 0x0010 at body offset 2).
    int broken = 0;
    for (std::size_t i = 0; i + 8 < damaged.size() && broken < 2; ++i)
      if (damaged[i] == 0x09 && damaged[i + 1] == 0x08 && damaged[i + 6] == 0x10 &&
          damaged[i + 7] == 0x00) {
        damaged[i + 6] = 0x77;
        ++broken;
      }
    ScanRun run;
    run.Scan(damaged);
    ASSERT_EQ(run.SheetCount(), 3);
    EXPECT_EQ(run.SheetName(1), "A");
    EXPECT_EQ(run.SheetName(2), "B");
    EXPECT_EQ(run.SheetName(3), "C");
    EXPECT_EQ(run.Value(3, 1, 1), ss::Variant(3.0));
  }
  {
    SCOPED_TRACE("a raw scan matches no position: sheets take the listed names in order");
    ScanRun run;
    run.Scan(stream, true);
    ASSERT_EQ(run.SheetCount(), 3);
    EXPECT_EQ(run.SheetName(1), "A");
    EXPECT_EQ(run.SheetName(3), "C");
    EXPECT_EQ(run.Value(2, 1, 1), ss::Variant(2.0));
  }
}

TEST(RecordScan, SecondRecordForACellStartsAnotherSheet) {
  WorkbookLayout layout;
  layout.sheets = {
      Sheet("Only", {{0x0203, NumberBody(1, 1, 1).Get()}, {0x0203, NumberBody(1, 1, 2).Get()}})};
  ScanRun run;
  run.Scan(BuildWorkbookStream(layout));
  ASSERT_EQ(run.SheetCount(), 2);
  EXPECT_EQ(run.SheetName(1), "Only");
  EXPECT_EQ(run.Value(2, 2, 2), ss::Variant(2.0));
}

TEST(RecordScan, RowLogCountsRunsOfCellsPerRow) {
  WorkbookLayout layout;
  layout.sheets = {Sheet("S", {{0x0203, NumberBody(3, 0, 1).Get()},
                               {0x0203, NumberBody(3, 1, 1).Get()},
                               {0x0203, NumberBody(3, 2, 1).Get()},
                               {0x0203, NumberBody(5, 0, 1).Get()}})};
  ScanRun run;
  run.Scan(BuildWorkbookStream(layout));
  run.excel.QuitExcel();
  const auto lines = run.log.TextsOf(ENG_MSG_LOG);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Add 3 cell(s) at row 4.");
  EXPECT_EQ(lines[1], "Add 1 cell(s) at row 6.");
}

TEST(RecordScan, RecordsAfterACorruptLengthAreStillFound) {
  WorkbookLayout layout;
  layout.sheets = {
      Sheet("S", {{0x0203, NumberBody(0, 0, 1).Get()}, {0x0203, NumberBody(1, 0, 2).Get()}})};
  Bytes stream = BuildWorkbookStream(layout);
  // Garbage in front of the second NUMBER and a wrong length on the first.
  const std::size_t second = stream.size() - 4 - 18;
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(second), {0xAB, 0xCD, 0xEF});
  const std::size_t first = second - 18;
  PutU16(stream, first + 2, 0x7777);
  ScanRun run;
  run.Scan(stream);
  ASSERT_EQ(run.SheetCount(), 1);
  EXPECT_EQ(run.Value(1, 1, 1), ss::Variant());
  EXPECT_EQ(run.Value(1, 2, 1), ss::Variant(2.0));
}

TEST(RecordScan, SharedStringsSurviveDamageAndContinueRecords) {
  std::vector<std::string> strings;
  for (int i = 0; i < 12; ++i) strings.push_back("s" + std::to_string(i));
  const struct {
    const char* what;
    int damagedString;  // -1: none
    std::size_t chunk;
    std::size_t expectedStrings;
  } cases[] = {{"intact, split over CONTINUE records", -1, 20, 12},
               {"9th string damaged: the first 8 stay", 8, 8224, 8},
               {"5th string damaged: none", 4, 8224, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkbookLayout layout;
    layout.sharedStrings = strings;
    layout.sstChunk = c.chunk;
    std::vector<std::pair<uint16_t, Bytes>> cells;
    for (uint16_t i = 0; i < 12; ++i) cells.push_back({0x00FD, LabelSstBody(i, 0, i).Get()});
    layout.sheets = {Sheet("S", cells)};
    Bytes stream = BuildWorkbookStream(layout);
    if (c.damagedString >= 0) {
      // Each string is 2 + 1 + 2 bytes ("sN") or 6 ("s1N"); make its count overrun the record.
      const std::size_t sst = [&] {
        for (std::size_t i = 0; i + 3 < stream.size(); ++i)
          if (stream[i] == 0xFC && stream[i + 1] == 0x00) return i;
        return std::size_t{0};
      }();
      std::size_t at = sst + 4 + 8;
      for (int k = 0; k < c.damagedString; ++k)
        at += 3 + strings[static_cast<std::size_t>(k)].size();
      PutU16(stream, at, 0x7000);
    }
    ScanRun run;
    run.Scan(stream);
    EXPECT_EQ(run.excel.SharedStrings().size(), c.expectedStrings);
    if (c.expectedStrings > 0) {
      EXPECT_EQ(run.Value(1, 1, 1), ss::Variant("s0"));
    }
  }
}

TEST(RecordScan, BlankCellsOnlyWithTheOption) {
  WorkbookLayout layout;
  Body mulBlank;
  mulBlank.U16(2).U16(1).U16(15).U16(15).U16(15).U16(3);
  layout.sheets = {Sheet("S", {{0x0203, NumberBody(0, 0, 1).Get()},
                               {0x0201, Body().U16(1).U16(0).U16(15).Get()},
                               {0x00BE, mulBlank.Get()}})};
  for (bool blanks : {false, true}) {
    SCOPED_TRACE(blanks ? "blank cells on" : "blank cells off");
    ScanRun run(COptions(blanks ? -1 : 0, 1, 1, 1));
    run.Scan(BuildWorkbookStream(layout));
    EXPECT_EQ(run.excel.CellsWritten(), blanks ? 5u : 1u);
  }
}

TEST(RecordScan, DateModeGivesA1904Workbook) {
  for (bool date1904 : {false, true}) {
    SCOPED_TRACE(date1904);
    WorkbookLayout layout;
    layout.date1904 = date1904;
    layout.sheets = {Sheet("S", {{0x0203, NumberBody(0, 0, 1).Get()}})};
    ScanRun run;
    run.Scan(BuildWorkbookStream(layout));
    ASSERT_NE(run.excel.Workbook(), nullptr);
    EXPECT_EQ(run.excel.Workbook()->Date1904(), date1904);
  }
}

TEST(RecordScan, StopAnswerEndsEachPassAtItsFirstQuery) {
  WorkbookLayout layout;
  layout.sheets = {Sheet("S", {{0x0203, NumberBody(0, 0, 1).Get()}})};
  ScanRun run;
  run.log.stopQueriesBeforeStop = 0;
  run.Scan(BuildWorkbookStream(layout), true);
  EXPECT_EQ(run.log.stopQueries, 3);  // one per pass
  EXPECT_EQ(run.excel.CellsWritten(), 0u);
  EXPECT_EQ(run.log.TextsOf(ENG_MSG_PROGRESS).back(), "100");
}

TEST(RecordScan, EmptyStreamSendsOnlyTheFinalProgress) {
  ScanRun run;
  run.Scan(Bytes{});
  EXPECT_EQ(run.log.TextsOf(ENG_MSG_PROGRESS), std::vector<std::string>{"100"});
  EXPECT_EQ(run.SheetCount(), 0);
}

TEST(FormulaOutput, CachedResultsShowAndRefusedFormulasLeaveNoTrace) {
  ScanRun run;
  const struct {
    const char* what;
    std::string formula;
    ss::Variant cached;
    bool written;
  } cases[] = {{"number", "=1+1", 2.0, true},
               {"text that looks like a number", "=\"0\"&\"07\"", "007", true},
               {"boolean", "=1=1", true, true},
               {"error", "=1/0", ss::CellError::kDiv0, true},
               {"refused formula", "=SUM(", 5.0, false}};
  uint32_t row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run.excel.SetFormulaCell(row, 0, c.formula, c.cached), c.written);
    ss::Range cell =
        run.excel.Workbook()->Worksheets().Item(1).Cells(static_cast<int32_t>(row + 1), 1);
    EXPECT_EQ(cell.HasFormula(), c.written);
    EXPECT_EQ(cell.Value(), c.written ? c.cached : ss::Variant());
    ++row;
  }
}

// What the application refuses and the scan goes on without is logged with its reason: a sheet
// name, and an array formula that would cut through another.
TEST(RecordScan, RefusalsTheRunGoesOnWithoutAreLogged) {
  const Bytes onePlusOne = {0x1E, 1, 0, 0x1E, 1, 0, 0x03};
  auto array = [&](uint16_t firstRow, uint16_t lastRow) {
    return Body()
        .U16(firstRow)
        .U16(lastRow)
        .U8(0)
        .U8(0)
        .U16(0)
        .U32(0)
        .U16(static_cast<uint32_t>(onePlusOne.size()))
        .Raw(onePlusOne)
        .Get();
  };
  WorkbookLayout layout;
  // A sheet's array formulas are entered when the next sheet begins.
  layout.sheets = {
      Sheet("History",
            {{0x0203, NumberBody(0, 0, 2).Get()}, {0x0221, array(0, 1)}, {0x0221, array(1, 2)}}),
      Sheet("Next", {})};
  ScanRun run;
  run.Scan(BuildWorkbookStream(layout));
  ASSERT_EQ(run.SheetCount(), 2);
  std::string logged;
  for (const std::string& line : run.log.TextsOf(ENG_MSG_LOG)) logged += line + "\n";
  EXPECT_NE(logged.find("Error 2: General error. \"History\" is a name the application reserves."),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("Error 2: General error. Cannot change part of an array formula"),
            std::string::npos)
      << logged;
}

TEST(RecordScan, BytesThatOnlyLookLikeCellRecordsWriteNoCells) {
  // The merged areas rows 253-10, columns 13-254 and rows 254-0, columns 3-254 read as a
  // LABELSST record for row 13, column 254 with a string index the workbook does not have.
  Bytes merged =
      Body().U16(2).U16(253).U16(10).U16(13).U16(254).U16(254).U16(0).U16(3).U16(254).Get();
  WorkbookLayout layout;
  layout.sheets = {Sheet("S", {{0x0203, NumberBody(0, 0, 1).Get()},
                               {0x00E5, merged},
                               {0x0203, NumberBody(1, 300, 7).Get()}})};
  ScanRun run;
  run.Scan(BuildWorkbookStream(layout));
  ASSERT_EQ(run.SheetCount(), 1);
  EXPECT_EQ(run.Value(1, 1, 1), ss::Variant(1.0));
  EXPECT_EQ(run.Value(1, 14, 255), ss::Variant()) << "a merged area became a cell";
  EXPECT_EQ(run.Value(1, 2, 301), ss::Variant()) << "no BIFF sheet has a 301st column";
}

}  // namespace
}  // namespace kendor::test

namespace kendor::test {
namespace {

// Every prefix of a small workbook, as a cut download leaves it: the scan never reads past the
// end, never writes a cell the workbook does not have, and the whole file gives every cell.
TEST(RecordScan, EveryPrefixOfASmallWorkbookScansSafely) {
  WorkbookLayout layout;
  layout.sharedStrings = {"a", "bb", "ccc"};
  layout.sheets = {
      SheetLayout{
          "One",
          {{0x0203, NumberBody(0, 0, 1).Get()},
           {0x00FD, LabelSstBody(1, 0, 2).Get()},
           {0x0006, FormulaBody(2, 0, CachedNumber(3), {0x1E, 1, 0, 0x1E, 2, 0, 0x03}).Get()}}},
      SheetLayout{"Two", {{0x027E, RkBody(0, 0, 0x3FF00000).Get()}}}};
  const Bytes stream = BuildWorkbookStream(layout);
  for (std::size_t length = 0; length <= stream.size(); ++length) {
    SCOPED_TRACE(length);
    ScanRun run;
    run.Scan(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_LE(run.excel.CellsWritten(), 4u);
    if (length == stream.size()) {
      EXPECT_EQ(run.excel.CellsWritten(), 4u);
    }
  }
}

}  // namespace
}  // namespace kendor::test

namespace kendor::test {
namespace {

// A disk sector that cannot be read under the workbook stream costs the cells in it, and only
// those: the copy holds zeros there and the scan goes on past them. The one record that runs
// into the sector keeps its header, so its cell stays with a zeroed value: nothing in the stream
// tells those zeros from real ones.
TEST(RecordScan, AnUnreadableSectorCostsOnlyItsOwnCells) {
  constexpr uint16_t kRows = 300;
  WorkbookLayout layout;
  SheetLayout sheet{"Data", {}};
  for (uint16_t row = 0; row < kRows; ++row)
    sheet.records.push_back({0x0203, NumberBody(row, 0, row + 0.5).Get()});
  layout.sheets = {sheet};
  ScratchFolder folder;
  WriteFile(folder.File("book.xls"), BuildXls(layout));
  for (const uint32_t badSector : {3u, 6u}) {
    SCOPED_TRACE(badSector);
    FailingStgFile storage({512 + 512 * uint64_t{badSector} + 100});
    ASSERT_TRUE(storage.Open(folder.File("book.xls"), CFile::modeRead));
    CFileEx copy(CXLSFile5::kReadWindowSize);
    ASSERT_TRUE(copy.Open(folder.File("copy"), CFile::modeCreate | CFile::modeWrite));
    EXPECT_TRUE(storage.CopyStreamByName(u"Workbook", copy));
    copy.Close();
    storage.Close();

    ScanRun run;
    run.Scan(ReadFileBytes(folder.File("copy")));
    ASSERT_EQ(run.SheetCount(), 1);
    // 512 bytes hold 28 or 29 NUMBER records of 18 bytes; those cut by the sector go too.
    EXPECT_GE(run.excel.CellsWritten(), kRows - 31u);
    EXPECT_LT(run.excel.CellsWritten(), kRows);
    int wrong = 0;
    for (uint16_t row = 0; row < kRows; ++row) {
      const ss::Variant value = run.Value(1, row + 1, 1);
      if (!value.IsEmpty() && value != ss::Variant(row + 0.5)) {
        EXPECT_EQ(ss::Variant(0.0), value) << row;
        ++wrong;
      }
    }
    EXPECT_LE(wrong, 1);
  }
}

TEST(RecordScan, CellsOfASheetWhoseBofWasLostGoToTheSheetTheListNamesNext) {
  WorkbookLayout layout;
  layout.globals = {{0x00EB, Bytes(600, 0)}};  // BOF positions of 512 and below never match
  layout.sheets = {
      SheetLayout{"A", {{0x0203, NumberBody(0, 0, 1).Get()}}},
      SheetLayout{"B", {{0x0203, NumberBody(0, 0, 2).Get()}, {0x0203, NumberBody(0, 0, 3).Get()}}},
      SheetLayout{"C", {{0x0203, NumberBody(0, 0, 4).Get()}}}};
  Bytes stream = BuildWorkbookStream(layout);
  int worksheetBofs = 0;
  for (std::size_t i = 0; i + 8 < stream.size(); ++i)
    if (stream[i] == 0x09 && stream[i + 1] == 0x08 && stream[i + 6] == 0x10 && ++worksheetBofs == 2)
      stream[i + 6] = 0x77;  // B's BOF
  ScanRun run;
  run.Scan(stream);
  // B's first cell collides in A and opens B; B's second cell for the same address is another
  // sheet's data (C's BOF still lies ahead), so it opens a sheet with a default name.
  ASSERT_EQ(run.SheetCount(), 4);
  EXPECT_EQ(run.SheetName(1), "A");
  EXPECT_EQ(run.SheetName(2), "B");
  EXPECT_EQ(run.Value(2, 1, 1), ss::Variant(2.0));
  EXPECT_EQ(run.SheetName(4), "C");
  EXPECT_EQ(run.Value(4, 1, 1), ss::Variant(4.0));
}

}  // namespace
}  // namespace kendor::test

namespace kendor::test {
namespace {

// A cell given twice is another sheet's data; cells out of row order are not, wherever they fall
// behind the farthest one written.
TEST(RecordScan, OnlyACellGivenTwiceOpensAnotherSheet) {
  struct Cell {
    uint16_t row, column;
  };
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    int sheets;
  } cases[] = {
      {"in row order", {{0, 0}, {0, 1}, {1, 0}, {7, 3}}, 1},
      {"out of order, each once", {{5, 5}, {0, 0}, {1, 0}, {5, 4}}, 1},
      {"again at the farthest cell", {{0, 0}, {2, 1}, {2, 1}}, 2},
      {"again behind the farthest cell", {{0, 0}, {3, 2}, {0, 0}}, 2},
      {"again at the farthest cell after an earlier one", {{0, 0}, {3, 2}, {1, 1}, {3, 2}}, 2},
      {"again behind the farthest cell of the second sheet",
       {{4, 4}, {4, 4}, {1, 1}, {2, 0}, {1, 1}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetLayout sheet{"S", {}};
    double value = 1;
    for (const Cell& cell : c.cells)
      sheet.records.push_back({0x0203, NumberBody(cell.row, cell.column, value++).Get()});
    WorkbookLayout layout;
    layout.sheets = {sheet};
    ScanRun run;
    run.Scan(BuildWorkbookStream(layout));
    EXPECT_EQ(run.SheetCount(), c.sheets);
    EXPECT_EQ(run.excel.CellsWritten(), c.cells.size());
  }
}

TEST(RecordScan, ARecordZeroedBehindItsHeaderOpensNoSheet) {
  WorkbookLayout layout;
  layout.sheets = {SheetLayout{"S",
                               {{0x0203, NumberBody(0, 0, 1).Get()},
                                {0x0203, NumberBody(5, 5, 9).Get()},
                                {0x0203, NumberBody(1, 0, 2).Get()}}}};
  Bytes stream = BuildWorkbookStream(layout);
  // The second NUMBER keeps its header; its body reads as row 0, column 0, value 0.
  const std::size_t second = stream.size() - 4 - 2 * 18;
  std::fill_n(stream.begin() + static_cast<std::ptrdiff_t>(second + 4), 14, 0);
  ScanRun run;
  run.Scan(stream);
  EXPECT_EQ(run.SheetCount(), 1);
  EXPECT_EQ(run.Value(1, 1, 1), ss::Variant(1.0));
  EXPECT_EQ(run.Value(1, 2, 1), ss::Variant(2.0));
}

}  // namespace
}  // namespace kendor::test

namespace kendor {
namespace {

TEST(LinksFormulaContext, ExternNamesResolveThroughTheirSupbook) {
  WorkbookLinks links;
  links.sheetNames = {"Data", "Sheet 2"};
  Supbook self;  // the workbook's own SUPBOOK: its name numbers count NAME records
  Supbook addIn;
  addIn.kind = Supbook::Kind::kAddIn;
  addIn.externalNames = {"EUROCONVERT"};
  links.supbooks = {self, addIn};
  links.externSheets = {XtiEntry{0, 1, 1}, XtiEntry{1, 0xFFFE, 0xFFFE}};
  DefinedName rates, local;
  rates.text = "Rates";
  local.text = "Local";
  local.sheet = 2;
  links.names = {rates, local};
  CodePageDecoder codePage;
  LinksFormulaContext context(links, codePage);

  struct Case {
    uint16_t externSheet, number;
    std::optional<std::string> name, sheet;
  } cases[] = {
      {0, 1, "Rates", ""},         // own workbook: NAME record 1
      {0, 2, "Local", "Sheet 2"},  // own workbook: a sheet-level NAME record
      {0, 3, std::nullopt, {}},    // no such NAME record
      {1, 1, "EUROCONVERT", ""},   // add-in function
      {1, 2, std::nullopt, {}},   {7, 1, std::nullopt, {}},  // no such EXTERNSHEET entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.externSheet << "/" << c.number);
    std::optional<ResolvedName> resolved = context.ExternName(c.externSheet, c.number);
    ASSERT_EQ(c.name.has_value(), resolved.has_value());
    if (resolved) {
      EXPECT_EQ(*c.name, resolved->name);
      EXPECT_EQ(*c.sheet, resolved->sheet);
    }
  }
}

}  // namespace
}  // namespace kendor
