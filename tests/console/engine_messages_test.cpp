// Log lines from engine messages, destination names and the small text helpers.
#include "engine_messages.h"

#include <gtest/gtest.h>

#include "destination.h"
#include "kendor/engine_abi.h"
#include "repair_summary.h"
#include "single_repair.h"

namespace kendor::console {
namespace {

std::vector<std::string> LinesFor(int32_t code, const char16_t* text) {
  return RepairLogLines(DecodeEngineMessage(code, reinterpret_cast<uintptr_t>(text)));
}

TEST(EngineMessages, LogLinesOfTextMessages) {
  const std::string sep(56, '-');
  struct Case {
    const char* what;
    int32_t code;
    const char16_t* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain line",
       ENG_MSG_LOG,
       u"Analyzing the source file ...",
       {"Analyzing the source file ..."}},
      {"a lone hyphen is the separator", ENG_MSG_LOG, u"-", {sep}},
      {"boxed between separators",
       ENG_MSG_LOG_BOXED,
       u"Error 3: Unknown error.",
       {sep, "Error 3: Unknown error.", sep}},
      {"CR LF splits lines", ENG_MSG_LOG_BOXED, u"Error 9: a\r\nb", {sep, "Error 9: a", "b", sep}},
      {"message box adds nothing to the log", ENG_MSG_MESSAGE_BOX, u"Error", {}},
      {"non-ASCII text", ENG_MSG_LOG, u"Анализ файла ...", {"Анализ файла ..."}},
      {"empty line stays a line", ENG_MSG_LOG, u"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, LinesFor(c.code, c.text));
  }
}

TEST(EngineMessages, NumbersOfProgressStageAndCount) {
  const uint8_t percent = 73;
  const int32_t stage = 3;
  const uint64_t count = 0x100000002ull;
  EXPECT_EQ(73u,
            DecodeEngineMessage(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent)).number);
  EXPECT_EQ(3u, DecodeEngineMessage(ENG_MSG_STAGE, reinterpret_cast<uintptr_t>(&stage)).number);
  EXPECT_EQ(count,
            DecodeEngineMessage(ENG_MSG_OBJECT_COUNT, reinterpret_cast<uintptr_t>(&count)).number);
  EXPECT_EQ("Stage 3 of 4 : ", StageText(3));
  EXPECT_EQ("73% completed", ProgressText(73));
}

TEST(Destination, DefaultNameAndValidExtensions) {
  struct Case {
    const char* source;
    int32_t version;
    const char* expected;
  } cases[] = {
      {"/data/book.xlsm", 16, "/data/book_fixed.xlsx"},
      {"/data.old/book", 16, "/data.old/book_fixed.xlsx"},
      {"/data.old/book", 11, "/data.old/book_fixed.xls"},
      {"/data/book.xls", 12, "/data/book_fixed.xlsx"},
      {"book.tar.xls", 16, "book.tar_fixed.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.expected, DefaultDestination(c.source, c.version));
  }
  for (const char* valid : {"a.xls", "a.XLSX", "a.xlw", "/x.y/a.Xlsx"})
    EXPECT_TRUE(IsValidDestinationExtension(valid)) << valid;
  for (const char* invalid : {"a.xlsm", "a", "/x.xlsx/a", "a.csv"})
    EXPECT_FALSE(IsValidDestinationExtension(invalid)) << invalid;
}

TEST(TextHelpers, GroupedNumbersAndConsumedTime) {
  EXPECT_EQ("0", GroupedNumber(0));
  EXPECT_EQ("999", GroupedNumber(999));
  EXPECT_EQ("1,000", GroupedNumber(1000));
  EXPECT_EQ("12,345,678", GroupedNumber(12345678));
  EXPECT_EQ("Consumed time: 0 day(s) 0 hour(s) 0 minute(s) 1 second(s) 234 millisecond(s).",
            ConsumedTimeText(1234));
  EXPECT_EQ("Consumed time: 1 day(s) 2 hour(s) 3 minute(s) 4 second(s) 5 millisecond(s).",
            ConsumedTimeText(((24 + 2) * 3600 + 3 * 60 + 4) * 1000ull + 5));
}

}  // namespace
}  // namespace kendor::console

namespace kendor::console {
namespace {

TEST(RepairTally, CountsTheEnginesCountingLines) {
  RepairTally ombrel;
  for (const char* line :
       {"Add 6 cell(s) at row 1.", "Add 4 cell(s) at row 2.",
        "Add formulas from row 3, column 2 to row 5, column 3.",
        "Error 8: Error occurs in setting the formula.", "Add 6 cell(s) at row 7 and more"})
    ombrel.AddLogLine(line);
  RepairCounts counts = ombrel.Counts();
  EXPECT_EQ(std::optional<uint64_t>(10), counts.cells);
  EXPECT_EQ(std::optional<uint64_t>(6), counts.formulas);
  EXPECT_EQ(std::nullopt, counts.sheets);
  EXPECT_EQ(1u, counts.warnings);
  EXPECT_EQ("10 cell(s), 6 shared or array formula cell(s) recovered; 1 warning(s)",
            SummaryText(counts));

  RepairTally tessary;
  for (const char* line :
       {"Recovering worksheet \"A\" ...", "Totally 1200 cell(s) added to the worksheet.",
        "Recovering worksheet \"B\" ...", "Totally 3 cell(s) added to the worksheet."})
    tessary.AddLogLine(line);
  EXPECT_EQ("2 sheet(s), 1,203 cell(s) recovered; 0 warning(s)", SummaryText(tessary.Counts()));
  tessary.SetObjectCount(3);  // the engine's own count wins over the lines
  EXPECT_EQ(std::optional<uint64_t>(3), tessary.Counts().sheets);
  EXPECT_EQ("0 warning(s)", SummaryText(RepairTally().Counts()));
}

}  // namespace
}  // namespace kendor::console
