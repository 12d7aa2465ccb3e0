// The settings in their INI files under a temporary XDG config folder: first-run defaults, a
// round trip, the type rules for values edited by hand, and the names of a "64" program.
#include "settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "languages.h"
#include "test_folder.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;

// Every test runs against scratch locations: XDG_CONFIG_HOME and TMPDIR point into a per-test
// folder, and the locale is fixed, so the defaults that Load derives from the environment are
// predictable and Save writes nowhere else.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kendor::testing::TestFolder("settings");
    // Only the tmp folder is created. The config folder is left absent so the first-run test can
    // prove that Load wrote nothing, while the TempDir default has an existing TMPDIR to report.
    fs::create_directories(folder_ / "tmp");
    SetVariable("XDG_CONFIG_HOME", (folder_ / "config").string());
    SetVariable("TMPDIR", (folder_ / "tmp").string());
    // With a German locale in LC_ALL, the first-run default language is expected to be "DEU".
    SetVariable("LC_ALL", "de_DE.UTF-8");
  }
  // Every variable changed through SetVariable is restored to the value it had before the test, or
  // unset if it was absent, before the folder is deleted.
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    fs::remove_all(folder_);
  }
  void SetVariable(const std::string& name, const std::string& value) {
    // The old value is saved only on the first change of each name, so setting a variable twice
    // still restores the value from before the test and not the test's own first value.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The path where the store is expected to keep a named INI file: the config home, then a fixed
  // product subfolder. IniFile("") gives that subfolder with a trailing separator, and its
  // parent_path is the folder itself.
  fs::path IniFile(const std::string& name) { return folder_ / "config" / "Quorvane" / name; }

  fs::path folder_;
  // Maps a variable name to its value before the test; nullopt means it was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(SettingsTest, FirstRunGivesTheDefaultsAndWritesNothing) {
  Settings settings = SettingsStore::ForConsole("/opt/quorvane/bin").Load();
  // The program folder given to ForConsole comes back with a trailing slash, as TempDir does at
  // 131.
  EXPECT_EQ("/opt/quorvane/bin/", settings.openDirectory);
  EXPECT_EQ(1, settings.openFilterIndex);
  EXPECT_EQ(1, settings.saveFilterIndex);
  EXPECT_EQ((folder_ / "tmp").string() + "/", settings.tempDir);
  EXPECT_EQ(512, settings.bufSize);
  EXPECT_TRUE(settings.autoUpdate);
  EXPECT_EQ("DEU", settings.language);  // German of Germany: the first German entry
  EXPECT_EQ("https://quorvane.org/", settings.productUrl);
  EXPECT_EQ("https://quorvane.org/support/", settings.supportUrl);
  EXPECT_TRUE(settings.openFixed);
  EXPECT_TRUE(settings.arrayFormula);
  EXPECT_TRUE(settings.sharedFormula);
  EXPECT_TRUE(settings.setInvalidFormulaAsStr);
  // Loading never creates the config folder, so a first run leaves no file behind.
  EXPECT_FALSE(fs::exists(folder_ / "config"));
  // The generic file does not depend on the program folder: "/" gives the same path as the folder
  // above.
  EXPECT_EQ(IniFile("kendor.ini").string(), SettingsStore::ForConsole("/").GenericFile());
}

// Every field is moved off its default, including a negative filter index and paths with commas
// and spaces. Loading through a store made for another program folder shows the stored values do
// not depend on that folder.
TEST_F(SettingsTest, EveryValueSurvivesARoundTrip) {
  SettingsStore store = SettingsStore::ForConsole("/opt/quorvane/bin");
  Settings changed;
  changed.openDirectory = "/home/ann/books,old/";
  changed.openFilterIndex = 2;
  changed.saveFilterIndex = -3;
  changed.tempDir = "/var/tmp/quorvane/";
  changed.bufSize = 65536;
  changed.autoUpdate = false;
  changed.language = "CHS";
  changed.productUrl = "https://example.org/p";
  changed.supportUrl = "https://example.org/s";
  changed.recentFolders = {"/home/ann/books,old/", "/media/ann/USB STICK/"};
  changed.openFixed = false;
  changed.arrayFormula = false;
  changed.sharedFormula = true;
  changed.setInvalidFormulaAsStr = false;
  ASSERT_TRUE(store.Save(changed));
  EXPECT_EQ(changed, SettingsStore::ForConsole("/elsewhere").Load());
  const std::string text = Read(IniFile("kendor.ini"));
  // The leading "\n" makes each key match only at the start of a line. Booleans are written as 0
  // or 1 and numbers in decimal, all under [Misc].
  for (const char* line : {"[Misc]\n", "\nBufSize=65536\n", "\nArrayFormula=0\n",
                           "\nSharedFormula=1\n", "\nOpenFixed=0\n", "\nLanguage=CHS\n"})
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
}

TEST_F(SettingsTest, RecentFoldersKeepTheLatestFirstWithoutRepeatsAndForgetTheOldest) {
  Settings settings;
  // The twelve paths are given without a trailing slash, yet the expected entries end in one, so
  // RememberRecentFolder adds it. After this loop the list is /books/11/ down to /books/2/, and 1
  // and 0 have been dropped.
  for (int i = 0; i < 12; ++i) RememberRecentFolder(settings, "/books/" + std::to_string(i));
  // Moving /books/5/ to the front frees its old slot, so /books/2/ stays within kMaxRecentFolders.
  RememberRecentFolder(settings, "/books/5/");  // chosen again: moves to the front
  RememberRecentFolder(settings, "");           // nothing chosen: no entry
  ASSERT_EQ(kMaxRecentFolders, settings.recentFolders.size());
  const std::vector<std::string> expected = {"/books/5/", "/books/11/", "/books/10/", "/books/9/",
                                             "/books/8/", "/books/7/",  "/books/6/",  "/books/4/",
                                             "/books/3/", "/books/2/"};
  EXPECT_EQ(expected, settings.recentFolders);

  // A shorter list saved later leaves none of the longer list's entries behind.
  SettingsStore store = SettingsStore::ForConsole("/opt/quorvane/bin");
  // The long list is saved first so the next Save has stale entries it must remove.
  ASSERT_TRUE(store.Save(settings));
  settings.recentFolders = {"/only/"};
  ASSERT_TRUE(store.Save(settings));
  EXPECT_EQ(std::vector<std::string>{"/only/"}, store.Load().recentFolders);
}

// Hand-edited values: a quoted decimal is still read as a number. Non-numbers, values beyond 32
// bits and empty values fall back to the default. Any nonzero number counts as true. Text values,
// commas included, are kept whole.
TEST_F(SettingsTest, ValuesEditedByHandFollowTheTypeRules) {
  fs::create_directories(IniFile("").parent_path());
  std::ofstream(IniFile("kendor.ini")) << "[Misc]\n"
                                          "BufSize=\"1024\"\n"
                                          "OpenFilterIndex=abc\n"
                                          "SaveFilterIndex=99999999999\n"
                                          "AutoUpdate=0\n"
                                          "OpenFixed=2\n"
                                          "ArrayFormula=true\n"
                                          "SharedFormula=\n"
                                          "SetInvalidFormulaAsStr=0\n"
                                          "TempDir=/a,b/\n"
                                          "Language=deu\n";
  SettingsStore store = SettingsStore::ForConsole("/opt/quorvane/bin");
  Settings settings = store.Load();
  EXPECT_EQ(1024, settings.bufSize);       // a decimal text is a number
  EXPECT_EQ(1, settings.openFilterIndex);  // "abc" gives the default
  EXPECT_EQ(1, settings.saveFilterIndex);  // out of the 32-bit range
  EXPECT_FALSE(settings.autoUpdate);
  EXPECT_TRUE(settings.openFixed);      // any number but 0 is true
  EXPECT_TRUE(settings.arrayFormula);   // "true" is no number: the default
  EXPECT_TRUE(settings.sharedFormula);  // empty: the default
  EXPECT_FALSE(settings.setInvalidFormulaAsStr);
  EXPECT_EQ("/a,b/", settings.tempDir);
  EXPECT_EQ("deu", settings.language);  // kept as stored; matching it is the reader's business
  // Saving rewrites the quoted BufSize as a plain number.
  ASSERT_TRUE(store.Save(settings));
  EXPECT_NE(std::string::npos, Read(IniFile("kendor.ini")).find("\nBufSize=1024\n"));
}

// For a program name ending in "64", the generic file drops the "64" and the product file keeps
// it. BufSize goes only to the generic file, ArrayFormula only to the product file, and OpenFixed
// to both. Loading merges them back into the same settings.
TEST_F(SettingsTest, AProgramEndingIn64KeepsItsGenericValuesUnderTheShortName) {
  SettingsStore store = SettingsStore::ForProgram("/opt/quorvane/bin/kendor64.bin", "/opt");
  EXPECT_EQ(IniFile("kendor.ini").string(), store.GenericFile());
  EXPECT_EQ(IniFile("kendor64.ini").string(), store.ProductFile());
  Settings settings = DefaultSettings("/opt");
  settings.bufSize = 2048;
  settings.arrayFormula = false;
  settings.openFixed = false;
  ASSERT_TRUE(store.Save(settings));
  const std::string generic = Read(IniFile("kendor.ini"));
  const std::string product = Read(IniFile("kendor64.ini"));
  EXPECT_NE(std::string::npos, generic.find("\nBufSize=2048\n"));
  EXPECT_EQ(std::string::npos, generic.find("ArrayFormula"));
  EXPECT_NE(std::string::npos, product.find("\nArrayFormula=0\n"));
  EXPECT_EQ(std::string::npos, product.find("BufSize"));
  EXPECT_NE(std::string::npos, generic.find("\nOpenFixed=0\n"));  // both layers write it
  EXPECT_NE(std::string::npos, product.find("\nOpenFixed=0\n"));
  EXPECT_EQ(settings, store.Load());
  // A name without "64" gives a product file that is the generic file itself.
  EXPECT_EQ(IniFile("kendor.ini").string(), SettingsStore::ForProgram("kendor", "/").ProductFile());
}

}  // namespace
}  // namespace kendor::console
