// The library's text table: the unpacker's events are worded in every language the table has,
// each text taking the same arguments as the English one.
#include "texts.h"

#include <gtest/gtest.h>

#include <string>

#include "kendor/unicode.h"
#include "text_ids.h"

namespace kendor {

extern const TextTable kTessaryTexts;

namespace {

std::size_t Conversions(std::u16string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find(u"%s"); at != std::u16string_view::npos;
       at = text.find(u"%s", at + 2))
    ++count;
  return count;
}

TEST(TessaryTextsTest, EveryLanguageWordsEveryUnpackEvent) {
  int languages = 0;
  kTessaryTexts.ForEachLanguage([&](uint16_t language) {
    ++languages;
    for (uint16_t id = tessary_text::kFirstUnpackEvent; id <= tessary_text::kLastUnpackEvent;
         ++id) {
      SCOPED_TRACE(std::to_string(language) + " " + std::to_string(id));
      const std::u16string_view text = kTessaryTexts.Find(language, id);
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(Conversions(kTessaryTexts.Find(1033, id)), Conversions(text));
      if (language != 1033) {
        EXPECT_NE(kTessaryTexts.Find(1033, id), text) << Utf16ToUtf8(text);
      }
    }
  });
  EXPECT_EQ(14, languages);
}

}  // namespace
}  // namespace kendor
