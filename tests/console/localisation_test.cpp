// The console's languages and texts: the language table and its names, the user's default
// language, the catalog read key by key over English, the value limit, web links and files
// named after a language, and the engines' texts for every language that has a catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "catalog.h"
#include "engine_texts.h"
#include "languages.h"
#include "test_folder.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;

// Removes anything left by an earlier run and returns an existing, empty folder.
fs::path FreshFolder(const std::string& prefix) {
  const fs::path folder = kendor::testing::TestFolder(prefix);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A linear search by id. Throwing makes a missing id fail the test with the id named, instead of
// reading an entry that does not exist.
const LanguageInfo& Entry(const std::vector<LanguageInfo>& table, uint16_t id) {
  for (const LanguageInfo& language : table)
    if (language.id == id) return language;
  throw std::runtime_error("no entry " + std::to_string(id));
}

// The table is built for an English locale, so captions pair each native name with its English
// name.
TEST(LanguageTable, EntriesFollowTheListWithTheirStringsPathsAndNames) {
  const std::vector<LanguageInfo> table = BuildLanguageTable("en_US.UTF-8");
  EXPECT_EQ(95u, LanguageListIds().size());
  // Every entry the system knows is kept, in list order; Qt and ICU here know all 95.
  ASSERT_EQ(95u, table.size());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(LanguageListIds()[i], table[i].id);
  std::set<std::string> strings;
  for (const LanguageInfo& language : table) strings.insert(language.languageString);
  // Language strings are used to name catalog files, so two entries sharing one would read the
  // same file.
  EXPECT_EQ(95u, strings.size()) << "each language string names one language's files";

  struct Case {
    uint16_t id;
    const char* bcp47;
    const char* languageString;
    const char* urlPath;
    const char* englishName;
    const char* caption;  // for a user whose display language is English
  };
  // An empty urlPath, as for English and Assamese, means that LocalizeUrl adds nothing. When the
  // native and English names agree, as for Filipino, the caption has no parentheses.
  const Case cases[] = {
      {1033, "en-US", "ENU", "", "English", "English"},
      {7, "de", "DEU", "/de", "German", "Deutsch(German)"},
      {3082, "es-ES", "ESN", "/es", "Spanish", "español(Spanish)"},
      {22, "pt", "PIG", "/pt", "Portuguese", "português(Portuguese)"},
      {2052, "zh-CN", "CHS", "/zh-CN", "Chinese", "简体中文(Chinese)"},
      {1028, "zh-TW", "CHT", "/zh-TW", "Chinese", "繁體中文(Chinese)"},
      {1041, "ja-JP", "JPN", "/ja", "Japanese", "日本語(Japanese)"},
      {1037, "he-IL", "HEB", "/iw", "Hebrew", "עברית(Hebrew)"},
      {1044, "nb-NO", "NOR", "/no", "Norwegian Bokmal", "norsk bokmål(Norwegian Bokmål)"},
      {1124, "fil-PH", "FPO", "/tl", "Filipino", "Filipino"},
      {1101, "as-IN", "ASM", "", "Assamese", "অসমীয়া(Assamese)"},
      {60, "ga", "IRE", "/ga", "Irish", "Gaeilge(Irish)"},
  };
  for (const Case& c : cases) {
    const LanguageInfo& language = Entry(table, c.id);
    EXPECT_EQ(c.bcp47, language.bcp47) << c.id;
    EXPECT_EQ(c.languageString, language.languageString) << c.id;
    EXPECT_EQ(c.urlPath, language.urlPath) << c.id;
    EXPECT_EQ(c.englishName, language.englishName) << c.id;
    EXPECT_EQ(c.caption, LanguageCaption(language)) << c.id;
  }
}

// For a Japanese locale, the name in parentheses is the Japanese one; when it matches the native
// name, only one name is shown.
TEST(LanguageTable, NamesInTheUsersLanguageWithoutTheCountry) {
  const std::vector<LanguageInfo> japanese = BuildLanguageTable("ja_JP.UTF-8");
  EXPECT_EQ("Deutsch(ドイツ語)", LanguageCaption(Entry(japanese, 7)));
  EXPECT_EQ("日本語", LanguageCaption(Entry(japanese, 1041)));  // native and localized agree
  EXPECT_EQ("中国語", Entry(japanese, 2052).localizedName);     // "(簡体字、中国)" cut off
  const std::vector<LanguageInfo> german = BuildLanguageTable("de");
  EXPECT_EQ("English(Englisch)", LanguageCaption(Entry(german, 1033)));
  EXPECT_EQ("Deutsch", LanguageCaption(Entry(german, 7)));
}

// Cases 0 and 1279 have no match in the table and fall back to ENU, as do LanguageIdFor and
// LanguageStringFor for unknown input.
TEST(LanguageTable, TheUserDefaultIsTheExactOrFirstSamePrimaryLanguageElseEnglish) {
  const std::pair<uint16_t, const char*> cases[] = {
      {1033, "ENU"}, {2057, "ENU"}, {1031, "DEU"}, {7, "DEU"},    {2058, "ESN"}, {1028, "CHT"},
      {4100, "CHS"}, {1058, "UKR"}, {0, "ENU"},    {1046, "PIG"}, {2070, "PIG"}, {1279, "ENU"}};
  for (const auto& [id, text] : cases) EXPECT_EQ(text, UserDefaultLanguageString(id)) << id;
  EXPECT_EQ(7, LanguageIdFor("DEU"));
  // Lookup is case-sensitive, so "deu" is unknown and gives 0.
  EXPECT_EQ(0, LanguageIdFor("deu"));  // compared with case
  EXPECT_EQ("ENU", LanguageStringFor(1279));
}

// Encoding suffixes and modifiers such as "@latin" are part of the input. "C", the empty string
// and an unknown locale all give ENU.
TEST(LanguageTable, TheUserDefaultFollowsTheLocaleAlsoForLanguagesTheEnginesLack) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_AT.UTF-8", "DEU"}, {"en_GB", "ENU"},       {"pt_BR", "PIG"},
      {"zh_TW", "CHT"},       {"cs_CZ.UTF-8", "CSY"}, {"sr_RS@latin", "SRB"},
      {"fil_PH", "FPO"},      {"C", "ENU"},           {"", "ENU"},
      {"xx_YY", "ENU"}};
  for (const auto& [locale, text] : cases)
    EXPECT_EQ(text, UserDefaultLanguageStringForLocale(locale)) << locale;
}

TEST(LocalizeUrl, TheSitesHostGetsTheLanguagesPath) {
  struct Case {
    const char* address;
    const char* urlPath;
    const char* expected;
  };
  const Case cases[] = {
      {"https://quorvane.org/help/", "/de", "https://quorvane.org/de/help/"},
      {"https://quorvane.org/help/", "", "https://quorvane.org/help/"},
      {"https://quorvane.org/support/", "/zh-CN", "https://quorvane.org/zh-CN/support/"},
      {"https://example.com/quorvane/", "/de", "https://example.com/quorvane/"},
      {"https://QUORVANE.org/", "/de", "https://QUORVANE.org/"},  // compared with case
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, LocalizeUrl(c.address, "quorvane.org", c.urlPath)) << c.address;
}

// The language's own file is returned only if it exists. Otherwise the ENU name is built without
// checking whether that file exists.
TEST(LanguageFile, TheLanguagesOwnFileElseTheEnglishName) {
  const fs::path folder = FreshFolder("language_file");
  std::ofstream(folder / "kendor_DEU.ini") << "[MainForm]\n";
  EXPECT_EQ((folder / "kendor_DEU.ini").string(),
            LanguageFile(folder.string(), "kendor", "DEU", ".ini"));
  EXPECT_EQ((folder / "kendor_ENU.html").string(),
            LanguageFile(folder.string(), "kendor", "PIG", ".html"));  // not checked again
}

class CatalogTest : public ::testing::Test {
 protected:
  // A fresh folder on every call; binary mode writes the bytes exactly as given.
  fs::path Write(const std::string& text) {
    const fs::path path = FreshFolder("catalog") / "kendor_DEU.ini";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// The leading byte-order mark and the ';' line are skipped. "[mainform]" matches MainForm
// regardless of case, blanks around keys and values are trimmed, the first of two equal keys wins,
// and an unknown section and key give an empty text. A missing file gives all English.
TEST_F(CatalogTest, MissingKeysSectionsAndFilesFallBackToEnglishKeyByKey) {
  const Catalog catalog = Catalog::Load(Write("\xEF\xBB\xBF; Deutsch\n"
                                              "[mainform]\n"
                                              "SRepairTabCaption=&Reparieren\n"
                                              "  SStartRepairCaption = \"Reparatur &starten \"\n"
                                              "SStopRepairCaption=\n"
                                              "SRepairTabCaption=second value ignored\n"
                                              "[SearchForm]\n"
                                              "SFoundFileCount=%d Datei(en) gefunden\n")
                                            .string());
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"MainForm", "SRepairTabCaption", "&Reparieren"},
      {"MainForm", "SStartRepairCaption", "Reparatur &starten "},  // quotes keep the blank
      {"MainForm", "SStopRepairCaption", "&Stop Repair"},          // empty value: English
      {"MainForm", "SBatchRepairTabCaption", "&Batch Repair"},     // missing key
      {"SearchForm", "SFoundFileCount", "%d Datei(en) gefunden"},
      {"SearchFormMessages", "SSearchCancelled", "Search is cancelled by the user!"},
      {"NoSuchSection", "NoSuchKey", ""},
  };
  for (const auto& [section, key, expected] : cases)
    EXPECT_EQ(expected, catalog.Text(section, key)) << section << "/" << key;
  EXPECT_EQ("&Repair",
            Catalog::Load("/nonexistent/kendor_DEU.ini").Text("MainForm", "SRepairTabCaption"));
}

// The limit counts characters, not bytes. The 2100 two-byte Cyrillic characters are cut to 2047
// characters, which is 4094 bytes.
TEST_F(CatalogTest, AValueIsCutToItsFirst2047Characters) {
  const std::string longAscii(3000, 'x');
  std::string longCyrillic;
  for (int i = 0; i < 2100; ++i) longCyrillic += "ж";  // two bytes each
  const Catalog catalog = Catalog::Load(Write("[MainForm]\nSRepairTabCaption=" + longAscii +
                                              "\nSSaveLogCaption=" + longCyrillic + "\n")
                                            .string());
  EXPECT_EQ(std::string(2047, 'x'), catalog.Text("MainForm", "SRepairTabCaption"));
  EXPECT_EQ(2047u * 2, catalog.Text("MainForm", "SSaveLogCaption").size());
}

// Each conversion takes the next given string whatever its type letter, "%%" becomes "%", and
// conversions left with no value stay as written.
TEST(CatalogText, ConversionsAreFilledInOrder) {
  EXPECT_EQ("Stage 3 of 4 : ", FillText("Stage %u of 4 : ", {"3"}));
  EXPECT_EQ("45% completed", FillText("%u%% completed", {"45"}));
  EXPECT_EQ("from a ...<B>1,024 bytes</B>",
            FillText("from %s ...<B>%.0n bytes</B>", {"a", "1,024"}));
  EXPECT_EQ("'x' %s", FillText("'%s' %s", {"x"}));  // no value left: kept
}

// Every catalog delivered with the program: each key it has is a key of the catalog, and its
// language has engine texts of its own, so the engines answer in the language the window shows.
TEST(DeliveredCatalogs, KnownKeysAndEngineTextsInTheirLanguage) {
  // Holds lower-cased section and key pairs; each key read from a delivered catalog must be among
  // them.
  std::set<std::pair<std::string, std::string>> known;
  for (const CatalogKey& key : CatalogKeys()) {
    std::string section = key.section, name = key.key;
    for (std::string* text : {&section, &name})
      for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    known.insert({section, name});
  }
  int catalogs = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(KENDOR_CATALOG_DIR)) {
    const std::string name = file.path().stem().string();  // kendor_DEU
    // The text after the first underscore is the language string, so "kendor_DEU" gives "DEU".
    const std::string languageString = name.substr(name.find('_') + 1);
    ++catalogs;
    std::ifstream in(file.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const IniValues values = ParseIni(text);
    for (const auto& [key, value] : values)
      EXPECT_TRUE(known.count(key)) << name << ": [" << key.first << "] " << key.second;
    // Every key is already known to be valid, so an equal count means the catalog translates every
    // text.
    EXPECT_EQ(known.size(), values.size()) << name << " translates every text";
    const uint16_t id = LanguageIdFor(languageString);
    // 0 means the file name carries a language string the table does not know.
    ASSERT_NE(0, id) << name;
    // The window's language is mapped to the engines' language, and both engines must have texts
    // in it.
    const uint16_t engineLanguage = EngineLanguageFor(id);
    for (EngineKind engine : {EngineKind::kTessary, EngineKind::kOmbrel})
      EXPECT_TRUE(EngineTexts(engine).HasLanguage(engineLanguage)) << name;
  }
  EXPECT_EQ(6, catalogs);  // German, French, Spanish, Russian, Simplified Chinese, Japanese
}

}  // namespace
}  // namespace kendor::console
