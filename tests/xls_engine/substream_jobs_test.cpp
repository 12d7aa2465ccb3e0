// The cell pass's shortcuts against the long way: formulas filled down a column recognised from
// their bytes, and worksheet substreams recovered on several threads, each checked against
// what the output must hold and against a run on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "workbook_reader.h"
#include "xls_builder.h"

namespace kendor::test {
namespace {

namespace fs = std::filesystem;
using spreadsheet::testing::ReadWithOpenpyxl;
using spreadsheet::testing::ReadWorkbook;

// BIFF8 formula tokens. Column fields carry the relative flags: 0xC000 row and column relative,
// 0x4000 only the column.
Bytes RefV(uint16_t row, uint16_t column, uint16_t flags) {
  return Body().U8(0x44).U16(row).U16(flags | column).Get();
}
Bytes Ref3dV(uint16_t ixti, uint16_t row, uint16_t column, uint16_t flags) {
  return Body().U8(0x5A).U16(ixti).U16(row).U16(flags | column).Get();
}
Bytes WholeColumnAV(uint16_t column, uint16_t flags) {
  return Body().U8(0x65).U16(0).U16(0xFFFF).U16(flags | column).U16(flags | column).Get();
}
const Bytes kIntTwo = {0x1E, 2, 0};
const Bytes kMultiply = {0x05};
const Bytes kAdd = {0x03};
const Bytes kSumOfOne = {0x42, 1, 4, 0};

// This workbook's own SUPBOOK and an EXTERNSHEET entry for its second sheet.
std::vector<std::pair<uint16_t, Bytes>> LinksToSecondSheet() {
  return {{0x01AE, Body().U16(2).U16(0x0401).Get()},
          {0x0017, Body().U16(1).U16(0).U16(1).U16(1).Get()}};
}

// Every cell the output holds, as "type value cached" by "Sheet!A1"; the sheets in order.
struct Cells {
  std::vector<std::string> sheets;
  std::map<std::string, std::string> cells;
  bool operator==(const Cells&) const = default;
};

Cells ReadCells(const fs::path& file) {
  const ReadWorkbook read = ReadWithOpenpyxl(file);
  EXPECT_EQ(read.errors, "");
  Cells cells{read.sheets, {}};
  for (const auto& [where, cell] : read.cells)
    cells.cells[where] = cell.type + " " + cell.value + " " + cell.cached;
  return cells;
}

struct FilledDownCase {
  const char* what;
  std::vector<Bytes> (*tokensAtRow)(uint16_t row);
  const char* formulaAtRow1;  // with {} for the row's own number where the formula moves
};

// Each case's formula in rows 1 to 4 of its own column: the text every row must hold, whether
// the row was decoded or recognised as the row above moved down.
const FilledDownCase kFilledDownCases[] = {
    {"relative rows move", [](uint16_t r) { return std::vector<Bytes>{RefV(r, 0, 0xC000), kIntTwo, kMultiply, RefV(r, 1, 0xC000), kAdd}; },
     "=A{}*2+B{}"},
    {"an absolute row stays", [](uint16_t r) { return std::vector<Bytes>{RefV(0, 0, 0x4000), RefV(r, 1, 0xC000), kAdd}; },
     "=A$1+B{}"},
    {"a relative row whose bytes stay names the same cell", [](uint16_t) { return std::vector<Bytes>{RefV(4, 0, 0xC000)}; },
     "=A5"},
    {"a 3-D reference's relative row keeps its bytes and its text", [](uint16_t) { return std::vector<Bytes>{Ref3dV(0, 4, 0, 0xC000)}; },
     "='Sheet 2'!A5"},
    {"a whole column stays whole", [](uint16_t) { return std::vector<Bytes>{WholeColumnAV(0, 0xC000), kSumOfOne}; },
     "=SUM(A:A)"},
};

// A text as the reader prints it: Python's repr.
std::string Repr(const std::string& text) {
  const char quote = text.find('\'') != std::string::npos ? '"' : '\'';
  return quote + text + quote;
}

std::string FormulaAtRow(const FilledDownCase& c, int row) {
  std::string text = c.formulaAtRow1;
  for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}"))
    text.replace(at, 2, std::to_string(row));
  return text;
}

TEST(FilledDownFormulas, EveryRowHoldsTheFormulaItsBytesDecodeTo) {
  ScratchFolder folder;
  WorkbookLayout layout;
  layout.globals = LinksToSecondSheet();
  layout.sheets = {{"Data", {}}, {"Sheet 2", {{0x0203, NumberBody(4, 0, 7).Get()}}}};
  constexpr int kRows = 4;
  for (uint16_t row = 0; row < kRows; ++row) {
    layout.sheets[0].records.push_back({0x0203, NumberBody(row, 0, row + 1).Get()});
    for (std::size_t c = 0; c < std::size(kFilledDownCases); ++c) {
      Bytes tokens;
      for (const Bytes& token : kFilledDownCases[c].tokensAtRow(row))
        tokens.insert(tokens.end(), token.begin(), token.end());
      layout.sheets[0].records.push_back(
          {0x0006, FormulaBody(row, static_cast<uint16_t>(c + 1), CachedNumber(row), tokens).Get()});
    }
  }
  WriteFile(folder.File("book.xls"), BuildXls(layout));
  ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("book.xlsx")), 1);

  Cells expected{{"Data", "Sheet 2"}, {{"Sheet 2!A5", "n 7 7"}}};
  for (int row = 1; row <= kRows; ++row) {
    const std::string number = std::to_string(row);
    expected.cells["Data!A" + number] = "n " + number + " " + number;
    for (std::size_t c = 0; c < std::size(kFilledDownCases); ++c) {
      SCOPED_TRACE(kFilledDownCases[c].what);
      const std::string where = std::string("Data!") + static_cast<char>('B' + c) + number;
      expected.cells[where] =
          "f " + Repr(FormulaAtRow(kFilledDownCases[c], row)) + " " + std::to_string(row - 1);
    }
  }
  const Cells read = ReadCells(folder.File("book.xlsx"));
  EXPECT_EQ(read.sheets, expected.sheets);
  for (const auto& [where, cell] : expected.cells) {
    const auto found = read.cells.find(where);
    EXPECT_TRUE(found != read.cells.end() && found->second == cell)
        << where << ": expected " << cell << ", read "
        << (found == read.cells.end() ? "nothing" : found->second);
  }
  EXPECT_EQ(read.cells.size(), expected.cells.size()) << "cells the original does not have";
}

// Three sheets of two rows of two cells each, rows 1 and 2 (the third sheet's rows 3 and 4).
WorkbookLayout ThreeSheets() {
  WorkbookLayout layout;
  layout.sharedStrings = {"text"};
  for (int s = 0; s < 3; ++s) {
    SheetLayout sheet{"Sheet " + std::to_string(s + 1), {}};
    const auto first = static_cast<uint16_t>(s == 2 ? 2 : 0);
    for (uint16_t row = first; row < first + 2; ++row) {
      sheet.records.push_back({0x0203, NumberBody(row, 0, 10 * s + row).Get()});
      sheet.records.push_back({0x00FD, LabelSstBody(row, 1, 0).Get()});
    }
    layout.sheets.push_back(std::move(sheet));
  }
  return layout;
}

// Where sheet `s`'s BOF record begins in the built stream.
std::size_t BofOfSheet(const Bytes& stream, int s) {
  int seen = -1;  // the globals' BOF first
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const auto type = static_cast<uint16_t>(stream[at] | stream[at + 1] << 8);
    if (type == 0x0809 && seen++ == s) return at;
    at += 4u + static_cast<uint16_t>(stream[at + 2] | stream[at + 3] << 8);
  }
  return stream.size();
}

struct SubstreamCase {
  const char* what;
  Bytes (*stream)();
  const char* logLine;  // a line the log must hold, or nullptr
};

const SubstreamCase kSubstreamCases[] = {
    {"intact sheets", [] { return BuildWorkbookStream(ThreeSheets()); }, nullptr},
    {"a cell met twice begins another sheet inside a substream",
     [] {
       WorkbookLayout layout = ThreeSheets();
       layout.sheets[1].records.push_back({0x0203, NumberBody(0, 0, 99).Get()});
       return BuildWorkbookStream(layout);
     },
     nullptr},
    {"a damaged BOF hides a sheet from the walk",
     [] {
       Bytes stream = BuildWorkbookStream(ThreeSheets());
       PutU16(stream, BofOfSheet(stream, 1), 0x0909);
       return stream;
     },
     nullptr},
    {"a BOF the walk passes over",
     [] {
       Bytes stream = BuildWorkbookStream(ThreeSheets());
       // The EOF before the second sheet claims a body that reaches the third sheet's BOF.
       const std::size_t eof = BofOfSheet(stream, 1) - 4;
       PutU16(stream, eof + 2, static_cast<uint16_t>(BofOfSheet(stream, 2) - eof - 4));
       return stream;
     },
     nullptr},
    {"a chart inside a sheet is passed over",
     [] {
       WorkbookLayout layout = ThreeSheets();
       auto& records = layout.sheets[0].records;
       records.push_back({0x0809, Body().U16(0x0600).U16(0x0020).U32(0).U32(0).U32(0).Get()});
       records.push_back({0x0203, NumberBody(0, 0, 5).Get()});
       records.push_back({0x000A, Bytes()});
       return BuildWorkbookStream(layout);
     },
     nullptr},
    {"the row log goes on across sheets",
     [] {
       WorkbookLayout layout = ThreeSheets();
       // The second sheet ends with a cell in the row the third begins with two.
       layout.sheets[1].records.push_back({0x0203, NumberBody(2, 0, 1).Get()});
       return BuildWorkbookStream(layout);
     },
     "Add 3 cell(s) at row 3."},
    {"array formulas end with their sheets",
     [] {
       WorkbookLayout layout = ThreeSheets();
       const Bytes tokens = Join({RefV(0, 0, 0xC000), kIntTwo, kMultiply});
       for (int s : {0, 2}) {
         auto& records = layout.sheets[static_cast<std::size_t>(s)].records;
         const Bytes member = Join({{0x01}, Body().U16(5).U16(3).Get()});
         records.push_back({0x0006, FormulaBody(5, 3, CachedNumber(2), member).Get()});
         records.push_back({0x0221, Body().U16(5).U16(6).U8(3).U8(3).U16(0).U32(0)
                                        .U16(static_cast<uint32_t>(tokens.size())).Raw(tokens).Get()});
         records.push_back({0x0006, FormulaBody(6, 3, CachedNumber(4), member).Get()});
       }
       return BuildWorkbookStream(layout);
     },
     "Add formulas from row 6, column 4 to row 7, column 4."},
};

struct Outcome {
  std::string bytes;
  std::vector<std::string> log;
  Cells cells;
};

Outcome RepairOnThreads(const ScratchFolder& folder, const char* threads) {
  ::setenv("KENDOR_THREADS", threads, 1);
  const std::string output = folder.File(std::string("out-") + threads + ".xlsx");
  MessageLog log;
  EXPECT_EQ(RunRepair(folder.File("book.xls"), output, &log), 1);
  ::unsetenv("KENDOR_THREADS");
  const Bytes bytes = ReadFileBytes(output);
  std::vector<std::string> lines = log.TextsOf(ENG_MSG_LOG);
  for (const std::string& line : log.TextsOf(ENG_MSG_LOG_BOXED)) lines.push_back("boxed " + line);
  return {std::string(bytes.begin(), bytes.end()), lines, ReadCells(output)};
}

TEST(SubstreamJobs, SeveralThreadsRecoverWhatOneDoes) {
  // Saved packages record this time instead of the clock's, so two runs can match.
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  for (const SubstreamCase& c : kSubstreamCases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    WriteFile(folder.File("book.xls"), BuildCompoundFile({{u"Workbook", c.stream()}}));
    const Outcome one = RepairOnThreads(folder, "1");
    const Outcome several = RepairOnThreads(folder, "2");
    EXPECT_EQ(one.cells, several.cells);
    EXPECT_EQ(one.log, several.log);
    EXPECT_TRUE(one.bytes == several.bytes) << "the outputs differ";
    EXPECT_FALSE(one.cells.cells.empty());
    if (c.logLine != nullptr) {
      EXPECT_NE(std::find(several.log.begin(), several.log.end(), c.logLine), several.log.end())
          << c.logLine;
    }
  }
  ::unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
}  // namespace kendor::test
