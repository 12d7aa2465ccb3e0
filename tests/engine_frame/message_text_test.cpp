// printf-style formatting on UTF-16, exception texts and sending texts to the host.
#include "message_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "communicator.h"
#include "kendor_app.h"
#include "test_app.h"

namespace kendor {
namespace {

TEST(FormatText, EachConversion) {
  struct Case {
    std::u16string format;
    std::vector<FormatArg> args;
    std::u16string expected;
  } cases[] = {
      {u"Recovering worksheet \"%s\" ...",
       {FormatArg(u"Sheet 1")},
       u"Recovering worksheet \"Sheet 1\" ..."},
      {u"row %d", {FormatArg(int32_t{-42})}, u"row -42"},
      {u"%d", {FormatArg(int32_t{INT32_MIN})}, u"-2147483648"},
      {u"Add %u cell(s)", {FormatArg(uint32_t{4000000000u})}, u"Add 4000000000 cell(s)"},
      {u"Add %lu cell(s) at row %d.",
       {FormatArg(uint32_t{7}), FormatArg(int32_t{12})},
       u"Add 7 cell(s) at row 12."},
      {u"%lu",
       {FormatArg(uint64_t{0x100000005ull})},
       u"5"},  // 32-bit conversion keeps the low word
      {u"Totally %I64u cell(s)",
       {FormatArg(uint64_t{18446744073709551615ull})},
       u"Totally 18446744073709551615 cell(s)"},
      {u"%u%% completed", {FormatArg(uint32_t{50})}, u"50% completed"},
      {u"%u of %d", {FormatArg(uint32_t{0}), FormatArg(int32_t{0})}, u"0 of 0"},
      {u"Stage %u of 4 : ", {FormatArg(uint32_t{3})}, u"Stage 3 of 4 : "},
      {u"a %x b", {FormatArg(uint32_t{1})}, u"a %x b"},  // unknown conversion stays as it is
      {u"%s and %s", {FormatArg(u"one")}, u"one and "},  // a missing argument is empty
      {u"%d%", {FormatArg(int32_t{3})}, u"3%"},          // a lone trailing percent sign
      {u"Проверка %s", {FormatArg(u"листа")}, u"Проверка листа"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
    std::u16string got;
    // FormatText takes a braced list, so the switch builds one from the vector by size. No case
    // has more than two arguments, and none has zero.
    switch (c.args.size()) {
      case 1:
        got = FormatText(c.format, {c.args[0]});
        break;
      case 2:
        got = FormatText(c.format, {c.args[0], c.args[1]});
        break;
      default:
        got = FormatText(c.format, {});
        break;
    }
    EXPECT_EQ(c.expected, got);
  }
}

// Text 100 is the "Error 1" prefix followed by the exception's message. An empty message and a
// null exception both get the no-message sentence. A 10000-character message is cut to 4095
// characters after the prefix.
TEST(FormatExceptionText, UsesTheMessageOrTheNoMessageText) {
  // The language lives on the shared test app, so it is set first and does not depend on earlier
  // tests.
  TestApp().SetLanguageId(kLangEnglishUS);
  // A communicator without a callback still resolves texts, which is all FormatExceptionText needs
  // from it.
  CCommunicator silent(nullptr, nullptr, TestApp());
  std::runtime_error withMessage("Opening '/x' failed: No such file or directory.");
  EXPECT_EQ(
      u"Error 1: Cannot open the file to be repaired. Opening '/x' failed: No such file or "
      u"directory.",
      FormatExceptionText(silent, &withMessage, 100));
  std::runtime_error empty("");
  EXPECT_EQ(u"Error 1: Cannot open the file to be repaired. No error message is available.",
            FormatExceptionText(silent, &empty, 100));
  EXPECT_EQ(u"Error 1: Cannot open the file to be repaired. No error message is available.",
            FormatExceptionText(silent, nullptr, 100));
  std::runtime_error huge(std::string(10000, 'x'));
  EXPECT_EQ(std::u16string(u"Error 1: Cannot open the file to be repaired. ").size() + 4095,
            FormatExceptionText(silent, &huge, 100).size());
}

// Codes with texts in the order sent. stopAnswer is returned to every stop query.
struct Recorded {
  std::vector<std::pair<int32_t, std::u16string>> messages;
  int32_t stopAnswer = 0;
};

int32_t Record(int32_t code, uintptr_t arg, void* context) {
  auto* recorded = static_cast<Recorded*>(context);
  std::u16string text;
  if (code == ENG_MSG_LOG || code == ENG_MSG_LOG_BOXED || code == ENG_MSG_MESSAGE_BOX)
    text = reinterpret_cast<const char16_t*>(arg);
  // The progress byte is stored as one code unit, so every record keeps the same pair type; 42
  // becomes char16_t{42}.
  if (code == ENG_MSG_PROGRESS) text = std::u16string(1, *reinterpret_cast<const uint8_t*>(arg));
  recorded->messages.emplace_back(code, text);
  return code == ENG_MSG_QUERY_STOP ? recorded->stopAnswer : 0;
}

// With no callback, Send returns 0 and QueryStop is false. The sends below must do nothing, and
// the test passes if nothing throws or crashes.
TEST(Communicator, NullCallbackDropsMessagesAndQueriesAnswerGoOn) {
  CCommunicator silent(nullptr, nullptr, TestApp());
  EXPECT_EQ(0, silent.Send(ENG_MSG_QUERY_STOP, 0));
  EXPECT_FALSE(silent.QueryStop());
  silent.SendError(u"nobody hears this", true);
  SendText(silent, ENG_MSG_LOG, 1);
}

// The sends must arrive one for one and in call order. The exception is SendError with true, which
// yields two messages: the boxed log, then the message box. Each QueryStop sends a query: an
// answer of 0 gives false, and -1 gives true.
TEST(Communicator, SendsTextsAndAnswersStopQueries) {
  TestApp().SetLanguageId(kLangEnglishUS);
  Recorded recorded;
  CCommunicator communicator(Record, &recorded, TestApp());
  SendText(communicator, ENG_MSG_LOG, 1);
  SendFormattedText(communicator, ENG_MSG_LOG, 100, {u"why"});
  communicator.SendError(u"boxed", true);
  communicator.SendProgress(42);
  EXPECT_FALSE(communicator.QueryStop());
  recorded.stopAnswer = -1;
  EXPECT_TRUE(communicator.QueryStop());
  std::vector<std::pair<int32_t, std::u16string>> expected{
      {ENG_MSG_LOG, u"English one"},
      {ENG_MSG_LOG, u"Error 1: Cannot open the file to be repaired. why"},
      {ENG_MSG_LOG_BOXED, u"boxed"},
      {ENG_MSG_MESSAGE_BOX, u"boxed"},
      {ENG_MSG_PROGRESS, std::u16string(1, char16_t{42})},
      {ENG_MSG_QUERY_STOP, u""},
      {ENG_MSG_QUERY_STOP, u""},
  };
  EXPECT_EQ(expected, recorded.messages);
}

}  // namespace
}  // namespace kendor
