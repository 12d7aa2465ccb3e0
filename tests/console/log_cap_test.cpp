// The cap on repeated engine lines: what counts as one kind, how many a sheet keeps, and the
// closing line of a sheet as every front end receives it.
#include "log_cap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_engines.h"
#include "single_repair.h"

namespace kendor::console {
namespace {

using testing::FakeEngines;
using testing::fakeEngineScript;

TEST(LineKind, WordsHoldingADigitAreMasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"Error 6: Error occurs in adding the cell at XFD1048576. Ignore it.",
       "Error #: Error occurs in adding the cell at #. Ignore it."},
      {"Add 12 cell(s) at row 3.", "Add # cell(s) at row #."},
      {"'xl/worksheets/sheet12.xml': CRC-32 mismatch (stored 1a2b3c4d, computed 0)",
       "'xl/worksheets/#.xml': CRC-# mismatch (stored #, computed #)"},
      {"=SUM($A$1:B22)", "=SUM(#:#)"},
      {"Totally 1,234,567 cell(s)", "Totally #,#,# cell(s)"},
      {"Recovering worksheet \"Übersicht\" ...", "Recovering worksheet \"Übersicht\" ..."},
      {"-", "-"},
      {"", ""},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(kind, LineKind(text)) << text;
}

EngineMessage Message(EngineMessage::Kind kind, const std::string& text) {
  EngineMessage message;
  message.kind = kind;
  message.text = text;
  return message;
}

TEST(LogCap, KeepsTheFirstLinesOfEachKindPerSheetAndCountsTheRest) {
  using Kind = EngineMessage::Kind;
  LogCap cap;
  struct Sent {
    Kind kind;
    std::string prefix;
    int count;
    int shown;
  } sheet[] = {
      {Kind::kBoxedLog, "Error 6: Error occurs in adding the cell at A", 250, 100},
      {Kind::kLog, "-", 130, 100},                    // lone separators: a kind of their own
      {Kind::kLog, "Invalid Formula: =B", 100, 100},  // exactly the cap: nothing hidden
      {Kind::kLog, "Error 6: Error occurs in adding the cell at A", 105, 100},  // not boxed
      {Kind::kMessageBox, "Error 6: Error occurs in adding the cell at A", 101, 100},
      {Kind::kProgress, "", 1000, 1000},  // not a log line
  };
  for (const Sent& sent : sheet) {
    SCOPED_TRACE(sent.prefix);
    int shown = 0;
    for (int i = 1; i <= sent.count; ++i)
      shown +=
          cap.Admit(Message(sent.kind, sent.prefix == "-" ? "-" : sent.prefix + std::to_string(i)));
    EXPECT_EQ(sent.shown, shown);
  }
  // In the order the kinds went past the cap; the message box's text came as a boxed line.
  EXPECT_EQ((std::vector<uint64_t>{150, 30, 5}), cap.EndSheet());
  // The next sheet starts afresh.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(cap.Admit(Message(Kind::kLog, "-")));
  EXPECT_FALSE(cap.Admit(Message(Kind::kLog, "-")));
  EXPECT_EQ(std::vector<uint64_t>{1}, cap.EndSheet());
  EXPECT_EQ(std::vector<uint64_t>{}, cap.EndSheet());
}

struct LogView : RepairView {
  std::vector<std::string> log;
  RepairCounts counts;
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void ShowMessage(const std::string&, bool) override {}
  void ShowProgress(uint64_t) override {}
  void ShowStage(uint64_t) override {}
  void ShowResult(const std::string&, bool) override {}
  void ShowCounts(const RepairCounts& value) override { counts = value; }
  long Count(const std::string& line) const { return std::count(log.begin(), log.end(), line); }
  std::size_t IndexOf(const std::string& line) const {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), line) - log.begin());
  }
};

// The log a front end receives from a repair: tessary names each sheet as it starts, so each
// sheet's flood closes with its count right before the next sheet's name, the last at the run's
// end; the summary still counts every line the engine sent.
TEST(LogCap, ARepairLogClosesEachSheetWithTheCountOfWhatItDidNotShow) {
  fakeEngineScript = [](EngineCallback callback, void* context) {
    auto send = [&](int32_t code, const std::u16string& text) {
      callback(code, reinterpret_cast<uintptr_t>(text.c_str()), context);
    };
    for (const char16_t* sheet : {u"First", u"Second"}) {
      send(ENG_MSG_LOG, u"Recovering worksheet \"" + std::u16string(sheet) + u"\" ...");
      for (int row = 1; row <= 1234; ++row) {
        std::u16string cell = u"B";
        for (char digit : std::to_string(row)) cell.push_back(static_cast<char16_t>(digit));
        send(ENG_MSG_LOG_BOXED, u"Error 6: Error occurs in adding the cell at " + cell +
                                    u". Ignore it and continue with the next cell.");
      }
      send(ENG_MSG_LOG, u"Totally 0 cell(s) added to the worksheet.");
    }
    return 1;
  };
  LogView view;
  ScriptedPrompter prompter;
  SingleRepair repair(FakeEngines(), view, prompter);
  ASSERT_TRUE(repair.RepairFile("/nowhere/book.xlsx", "/nowhere/out.xlsx",
                                TOptionsStruct{-1, 1033, 0, -1, -1, -1}));
  fakeEngineScript = nullptr;
  const std::string more = "… and 1,134 more like it";
  EXPECT_EQ(2, view.Count(more));
  EXPECT_EQ(view.IndexOf("Recovering worksheet \"Second\" ...") - 1, view.IndexOf(more));
  EXPECT_EQ(more, view.log.back());
  EXPECT_EQ(2 * (1 + 3 * 100 + 1 + 1), static_cast<long>(view.log.size()));
  EXPECT_EQ(2, view.Count("Error 6: Error occurs in adding the cell at B100. Ignore it and "
                          "continue with the next cell."));
  EXPECT_EQ(0, view.Count("Error 6: Error occurs in adding the cell at B101. Ignore it and "
                          "continue with the next cell."));
  EXPECT_EQ(2468u, view.counts.warnings);
  EXPECT_EQ(std::optional<uint64_t>(2), view.counts.sheets);
}

}  // namespace
}  // namespace kendor::console
