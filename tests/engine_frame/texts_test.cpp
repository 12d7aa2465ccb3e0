// The language chain and the platform-default lookup.
#include "texts.h"

#include <gtest/gtest.h>

#include "kendor_app.h"
#include "message_text.h"
#include "test_app.h"

namespace kendor {
namespace {

TEST(LanguageChain, ResolvesThroughLanguageThenEnglishThenPlatformDefault) {
  // LC_ALL=C keeps the user's locale out of the platform-default step, which then falls to the
  // English table and then to any table holding the id.
  ScopedEnv lcAll("LC_ALL", "C");
  struct Case {
    const char* what;
    uint16_t language;
    uint16_t id;
    std::u16string expected;
  } cases[] = {
      {"language with a table", 1049, 1, u"Русский один"},
      {"id missing from the language's table", 1049, 2, u"English two"},
      {"empty entry counts as absent", 1049, 3, u"English three"},
      {"language without a table", 1234, 1, u"English one"},
      {"only another language has it: platform default", 1033, 4, u"Nur Deutsch"},
      {"missing from every table", 1049, 999, u""},
  };
  // The chain goes from the requested language's table to English when that table lacks the id,
  // holds it empty or does not exist. The platform default then finds id 4 in the German table
  // only, and an id in no table gives an empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, LookUpTextChain(TestTexts(), c.language, c.id));
  }
}

TEST(LanguageChain, LoadMessageTextFollowsTheApplicationsLanguage) {
  ScopedEnv lcAll("LC_ALL", "C");
  CCommunicator silent(nullptr, nullptr, TestApp());
  // TestApp() is one shared object, so the language set here outlasts this test; the last step
  // leaves it on kLangEnglishUS.
  TestApp().SetLanguageId(1049);
  EXPECT_EQ(u"Русский один", LoadMessageText(silent, 1));
  TestApp().SetLanguageId(7);
  EXPECT_EQ(u"Deutsch eins", LoadMessageText(silent, 1));
  TestApp().SetLanguageId(kLangEnglishUS);
  EXPECT_EQ(u"English one", LoadMessageText(silent, 1));
}

TEST(PlatformDefault, PrefersTheUsersLocaleThenItsPrimaryLanguageThenEnglishThenAnyTable) {
  struct Case {
    const char* locale;
    uint16_t id;
    std::u16string expected;
  } cases[] = {
      {"ru_RU.UTF-8", 1, u"Русский один"},
      {"de_AT.UTF-8", 1, u"Deutsch eins"},  // no Austrian table: the German one by primary language
      {"fr_FR.UTF-8", 1, u"English one"},
      {"C", 1, u"English one"},
      {"C", 5, u"Only in the Chinese table"},
      {"C", 998, u""},
  };
  // A locale with its own table wins. de_AT has none and falls to its primary language's table,
  // fr_FR falls to English, and "C" reaches English and then any table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedEnv lcAll("LC_ALL", c.locale);
    EXPECT_EQ(c.expected, LookUpTextPlatformDefault(TestTexts(), c.id));
  }
}

TEST(PlatformDefault, LocaleNamesMapToLanguageIds) {
  struct Case {
    const char* name;
    uint16_t expected;
  } cases[] = {
      {"de_DE.UTF-8", 1031},
      {"de_LU.UTF-8", 7},
      {"pt-BR", 1046},
      {"zh_CN.GB18030", 2052},
      {"ja_JP@euro", 1041},
      {"en", 9},
      {"C", 0},
      {"POSIX", 0},
      {"", 0},
      {"xx_YY", 0},
  };
  // '_' and '-' both split language from region, and a codeset after '.' or a modifier after '@'
  // is ignored. A region without an id of its own gives the bare language id (de_LU gives 7), and
  // "C", "POSIX", empty or unknown names give 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, LanguageIdFromLocaleName(c.name));
  }
}

TEST(PlatformDefault, EnvironmentPrecedenceIsLcAllThenLcMessagesThenLang) {
  ScopedEnv lcAll("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", "ja_JP.UTF-8");
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  // With LC_ALL unset, LC_MESSAGES wins over LANG; setting LC_ALL afterwards overrides both.
  EXPECT_EQ(1041, UserLocaleLanguageId());
  ScopedEnv all("LC_ALL", "ru_RU.UTF-8");
  EXPECT_EQ(1049, UserLocaleLanguageId());
}

}  // namespace
}  // namespace kendor
