// The engines' text tables: every language complete, every translation keeping the conversions.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "texts.h"

namespace kendor {

extern const TextTable kTessaryTexts;
extern const TextTable kOmbrelTexts;
extern const TextTable kPallisTexts;

namespace {

// The printf conversions of a text, in order.
std::vector<std::u16string> Conversions(std::u16string_view text) {
  // Scans for each %. At each one it takes the first candidate spelled right after it, and a %
  // followed by none of them is skipped. Example: "%u%% done" gives {"u", "%"}. Listing "%" as a
  // candidate makes "%%" one conversion, so its second sign is not rescanned. The loop bound
  // ignores a trailing lone %.
  std::vector<std::u16string> found;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    for (std::u16string_view c : {u"%", u"I64u", u"lu", u"d", u"u", u"s"}) {
      if (text.substr(i + 1, c.size()) == c) {
        found.emplace_back(c);
        // Jumps over the matched letters; the loop's ++i then moves past the last one.
        i += c.size();
        break;
      }
    }
  }
  return found;
}

struct Library {
  const char* name;
  const TextTable& table;
  uint16_t referenceLanguage;
  std::set<uint16_t> requiredLanguages;
};

// For each library, the conversion lists of the reference language are the model. Every language
// the table reports must have a non-empty text for each reference id with the same conversions in
// the same order. Each required language must also be present. pallis is checked against 2052
// alone.
TEST(EngineTextTables, EveryLanguageHasEveryIdWithTheSameConversions) {
  const Library libraries[] = {
      {"tessary", kTessaryTexts, 1033, {1033, 7, 12, 10, 1049, 2052, 1041}},
      {"ombrel", kOmbrelTexts, 1033, {1033, 7, 12, 10, 1049, 2052, 1041}},
      {"pallis", kPallisTexts, 2052, {2052}},
  };
  for (const Library& library : libraries) {
    SCOPED_TRACE(library.name);
    std::map<uint16_t, std::vector<std::u16string>> reference;
    for (const TextEntry& e : library.table)
      if (e.language == library.referenceLanguage) reference[e.id] = Conversions(e.text);
    // Without this assert, a reference language absent from the table would leave nothing to
    // compare, and the test would pass.
    ASSERT_FALSE(reference.empty());
    std::set<uint16_t> languages;
    library.table.ForEachLanguage([&](uint16_t language) { languages.insert(language); });
    for (uint16_t required : library.requiredLanguages) EXPECT_TRUE(languages.count(required)) << required;
    for (uint16_t language : languages) {
      SCOPED_TRACE(language);
      for (const auto& [id, conversions] : reference) {
        std::u16string_view text = library.table.Find(language, id);
        EXPECT_FALSE(text.empty()) << "text " << id << " missing";
        EXPECT_EQ(conversions, Conversions(text)) << "text " << id;
      }
    }
  }
}

TEST(EngineTextTables, KnownTextsResolveThroughTheChain) {
  // Russian text 7 of tessary differs from the English one; an unknown language gets English.
  std::u16string russian = LookUpTextChain(kTessaryTexts, 1049, 7);
  EXPECT_FALSE(russian.empty());
  EXPECT_NE(u"Analyzing the source file ...", russian);
  // A language absent from the table, 1234 here, must fall back to the English text.
  EXPECT_EQ(u"Analyzing the source file ...", LookUpTextChain(kTessaryTexts, 1234, 7));
  EXPECT_EQ(u"Error 3: Unknown error.", LookUpTextChain(kOmbrelTexts, 1033, 27008));
  // The platform-default lookup returns the raw format string with %s unfilled.
  EXPECT_EQ(u"Repair Zip item '%s'...", LookUpTextPlatformDefault(kPallisTexts, 8));
}

}  // namespace
}  // namespace kendor
