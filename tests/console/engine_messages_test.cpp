// Log lines from engine messages, destination names and the small text helpers.
#include "engine_messages.h"

#include <gtest/gtest.h>

#include "destination.h"
#include "kendor/engine_abi.h"
#include "repair_summary.h"
#include "single_repair.h"

namespace kendor::console {
namespace {

// Passes the pointer to a UTF-16 text as the message's uintptr_t parameter, as the engine does,
// then turns the decoded message into log lines; the text must outlive the call, which string
// literals do.
std::vector<std::string> LinesFor(int32_t code, const char16_t* text) {
  return RepairLogLines(DecodeEngineMessage(code, reinterpret_cast<uintptr_t>(text)));
}

// CR LF, a lone CR and a lone LF each end a line; a final break adds no empty line, but a blank
// line inside and an empty text each stay one line. A lone "-" becomes the separator, boxed text
// is framed by two separators, and a message-box message gives no log lines at all.
TEST(EngineMessages, LogLinesOfTextMessages) {
  // The separator the log lines are expected to use: 56 hyphens.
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
      {"a final break starts no line", ENG_MSG_LOG, u"a\r\n", {"a"}},
      {"a blank line inside is kept", ENG_MSG_LOG, u"a\n\nb", {"a", "", "b"}},
      {"a lone CR splits too", ENG_MSG_LOG, u"a\rb", {"a", "b"}},
      {"a lone break is one empty line", ENG_MSG_LOG, u"\n", {""}},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output, since all cases share one loop.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, LinesFor(c.code, c.text));
  }
}

// Each number message points at a value of its own width: a uint8_t percent, an int32_t stage and
// a uint64_t count, so each decode must read the pointee at that width.
TEST(EngineMessages, NumbersOfProgressStageAndCount) {
  const uint8_t percent = 73;
  const int32_t stage = 3;
  // This count has a bit above the low 32, so a count read through only 32 bits would come out as
  // 2 on a little-endian host and fail the check.
  const uint64_t count = 0x100000002ull;
  EXPECT_EQ(73u,
            DecodeEngineMessage(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent)).number);
  EXPECT_EQ(3u, DecodeEngineMessage(ENG_MSG_STAGE, reinterpret_cast<uintptr_t>(&stage)).number);
  EXPECT_EQ(count,
            DecodeEngineMessage(ENG_MSG_OBJECT_COUNT, reinterpret_cast<uintptr_t>(&count)).number);
  EXPECT_EQ("Stage 3 of 4 : ", StageText(3));
  EXPECT_EQ("73% completed", ProgressText(73));
}

// The default name drops only the last extension of the file name and adds "_fixed" plus .xls for
// version 11 or .xlsx for 12 and 16. A dot in a folder name is no extension ("/data.old/book"
// keeps its whole name), and "book.tar.xls" loses only ".xls".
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
  // Extensions are compared without letter case and only in the last path component, so
  // "/x.xlsx/a" has none; .xlsm and .csv are not accepted destinations.
  for (const char* valid : {"a.xls", "a.XLSX", "a.xlw", "/x.y/a.Xlsx"})
    EXPECT_TRUE(IsValidDestinationExtension(valid)) << valid;
  for (const char* invalid : {"a.xlsm", "a", "/x.xlsx/a", "a.csv"})
    EXPECT_FALSE(IsValidDestinationExtension(invalid)) << invalid;
}

// GroupedNumber puts a comma before each group of three digits counted from the right; numbers
// under 1000 get none.
TEST(TextHelpers, GroupedNumbersAndConsumedTime) {
  EXPECT_EQ("0", GroupedNumber(0));
  EXPECT_EQ("999", GroupedNumber(999));
  EXPECT_EQ("1,000", GroupedNumber(1000));
  EXPECT_EQ("12,345,678", GroupedNumber(12345678));
  EXPECT_EQ("Consumed time: 0 day(s) 0 hour(s) 0 minute(s) 1 second(s) 234 millisecond(s).",
            ConsumedTimeText(1234));
  // Worked: 26 hours are 93600 s, plus 3 min 4 s gives 93784 s, so 93784005 ms, which splits back
  // into 1 day 2 hours 3 minutes 4 seconds 5 milliseconds.
  EXPECT_EQ("Consumed time: 1 day(s) 2 hour(s) 3 minute(s) 4 second(s) 5 millisecond(s).",
            ConsumedTimeText(((24 + 2) * 3600 + 3 * 60 + 4) * 1000ull + 5));
}

}  // namespace
}  // namespace kendor::console

namespace kendor::console {
namespace {

// Builds a log message with number 0; `boxed` picks the boxed kind, which the tallies see as a
// framed message.
EngineMessage Log(const std::string& text, bool boxed = false) {
  return {boxed ? EngineMessage::Kind::kBoxedLog : EngineMessage::Kind::kLog, text, 0};
}

// One engine run's log as a language words it.
struct LanguageRun {
  // The language number handed to RepairTally, choosing which wording its line patterns expect.
  uint16_t language;
  // Messages in the order the engine sent them; the tally reads them one by one.
  std::vector<EngineMessage> log;
};

// Feeds every message, in order, to one fresh tally and returns what it counted.
RepairCounts TallyOf(EngineKind engine, uint16_t language, const std::vector<EngineMessage>& log) {
  RepairTally tally(engine, language);
  for (const EngineMessage& message : log) tally.AddMessage(message);
  return tally.Counts();
}

// The same ombrel run as each language words it: 10 cells, a 3 x 2 formula range, one warning
// (a boxed one over three lines), and lines that only look like counts.
TEST(RepairTally, OmbrelCountsAlikeInEveryLanguage) {
  // Counted lines give 6 + 4 = 10 cells and rows 3 to 5 by columns 2 to 3, so 3 x 2 = 6 formula
  // cells. The traps must count nothing: trailing text after a row, "x" for a number, English
  // lines in the German run and a Chinese cell line cut short. The one warning is a three-line
  // boxed error counted once in English and German, a plain error line in Chinese, while German's
  // English-worded error is not counted.
  const LanguageRun cases[] = {
      {1033,
       {Log("Add 6 cell(s) at row 1."), Log("Add 4 cell(s) at row 2."),
        Log("Add formulas from row 3, column 2 to row 5, column 3."),
        Log("Error 9: Share violation when opening the source file 'a.xls'.\nPlease close any "
            "other applications accessing the file and try again.\nIf this still cannot work, "
            "then please make a copy of the source file, then repair the copy instead.",
            true),
        Log("Add 6 cell(s) at row 7 and more"), Log("Add x cell(s) at row 8.")}},
      {7,
       {Log("6 Zelle(n) werden in Zeile 1 hinzugefügt."),
        Log("4 Zelle(n) werden in Zeile 2 hinzugefügt."),
        Log("Formeln werden von Zeile 3, Spalte 2 bis Zeile 5, Spalte 3 hinzugefügt."),
        Log("Fehler 9: Freigabeverletzung beim Öffnen der Quelldatei „a.xls“.\nBitte schließen "
            "Sie alle anderen Anwendungen, die auf die Datei zugreifen, und versuchen Sie es "
            "erneut.\nFalls es weiterhin nicht funktioniert, erstellen Sie bitte eine Kopie der "
            "Quelldatei und reparieren Sie stattdessen die Kopie.",
            true),
        Log("Add 6 cell(s) at row 1."), Log("Error 8: Error occurs in setting the formula.")}},
      {2052,
       {Log("添加 6 个单元格，位于第 1 行。"), Log("添加 4 个单元格，位于第 2 行。"),
        Log("添加公式：从第 3 行第 2 列到第 5 行第 3 列。"), Log("错误 8：设置公式时出错。"),
        Log("添加 6 个单元格")}},
      // No table of its own: the engine writes English, and so the tally reads it.
      {1036,
       {Log("Add 6 cell(s) at row 1."), Log("Add 4 cell(s) at row 2."),
        Log("Add formulas from row 3, column 2 to row 5, column 3."),
        Log("Error 8: Error occurs in setting the formula.", true)}},
  };
  for (const LanguageRun& c : cases) {
    RepairCounts counts = TallyOf(EngineKind::kOmbrel, c.language, c.log);
    EXPECT_EQ("10 cell(s), 6 shared or array formula cell(s) recovered; 1 warning(s)",
              SummaryText(counts))
        << c.language;
  }
}

// Two worksheet lines give 2 sheets, the two total lines give 1200 + 3 = 1,203 cells (printed with
// a thousands comma), and the boxed error gives the one warning, whatever the language.
TEST(RepairTally, TessaryCountsAlikeInEveryLanguageAndItsObjectCountWins) {
  const LanguageRun cases[] = {
      {1033,
       {Log("Recovering worksheet \"A\" ..."), Log("Totally 1200 cell(s) added to the worksheet."),
        Log("Error 6: Error occurs in adding the cell at B7. Ignore it and continue with the next "
            "cell.",
            true),
        Log("Recovering worksheet \"B\" ..."), Log("Totally 3 cell(s) added to the worksheet.")}},
      {7,
       {Log("Arbeitsblatt „A“ wird wiederhergestellt ..."),
        Log("Insgesamt 1200 Zelle(n) zum Arbeitsblatt hinzugefügt."),
        Log("Fehler 6: Fehler beim Hinzufügen der Zelle B7. Die Zelle wird übersprungen, weiter "
            "mit der nächsten Zelle.",
            true),
        Log("Arbeitsblatt „B“ wird wiederhergestellt ..."),
        Log("Insgesamt 3 Zelle(n) zum Arbeitsblatt hinzugefügt.")}},
      {2052,
       {Log("正在恢复工作表“A” ..."), Log("共向工作表添加了 1200 个单元格。"),
        Log("错误 6：在 B7 处添加单元格时出错。已忽略，继续处理下一个单元格。", true),
        Log("正在恢复工作表“B” ..."), Log("共向工作表添加了 3 个单元格。")}},
  };
  for (const LanguageRun& c : cases) {
    EXPECT_EQ("2 sheet(s), 1,203 cell(s) recovered; 1 warning(s)",
              SummaryText(TallyOf(EngineKind::kTessary, c.language, c.log)))
        << c.language;
  }
  // After one worksheet line the tally alone would say 1 sheet; the object count of 3 must replace
  // it.
  RepairTally counted(EngineKind::kTessary, 1033);
  counted.AddMessage(Log("Recovering worksheet \"A\" ..."));
  counted.SetObjectCount(3);  // the engine's own count wins over the lines
  EXPECT_EQ(std::optional<uint64_t>(3), counted.Counts().sheets);
  // A default tally that saw no messages summarises to the warning count alone.
  EXPECT_EQ("0 warning(s)", SummaryText(RepairTally().Counts()));
}

// Formats follow printf conversions: %I64u takes the largest 64-bit value, %d accepts a minus sign
// but %u refuses one. %s stretches across ". B" to where ". Ignore " follows, %% matches one
// percent sign, and %q matches the same two characters without giving an argument. A conversion
// with no digits, or text left over after the format ends, fails the match, and a failed match
// leaves the arguments empty.
TEST(RepairTally, MatchesTheEnginesConversions) {
  struct Case {
    const char* format;
    const char* text;
    std::vector<std::string> arguments;  // empty with `matches` false
    bool matches;
  };
  const Case cases[] = {
      {"Totally %I64u cell(s).",
       "Totally 18446744073709551615 cell(s).",
       {"18446744073709551615"},
       true},
      {"row %d, column %u", "row -3, column 7", {"-3", "7"}, true},
      {"column %u", "column -7", {}, false},
      {"at %s. Ignore %s.", "at A1. B. Ignore it.", {"A1. B", "it"}, true},
      {"100%% done %q", "100% done %q", {}, true},
      {"Add %lu", "Add ", {}, false},
      {"Add %lu", "Add 5 more", {}, false},
  };
  for (const Case& c : cases) {
    // A fresh vector for each case, so arguments of one case cannot show up in the next.
    std::vector<std::string> arguments;
    EXPECT_EQ(c.matches, MatchEngineFormat(c.format, c.text, arguments)) << c.format;
    EXPECT_EQ(c.arguments, arguments) << c.format;
  }
}

}  // namespace
}  // namespace kendor::console
