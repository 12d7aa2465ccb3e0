// languages.h -- the console's languages: the table of Windows language ids the language list
// offers, with their BCP 47 names, three-letter language strings ("ENU", "DEU"), web path
// segments and names, the user's default language, and the files named after a language.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kendor::console {

// One language of the table.
struct LanguageInfo {
  uint16_t id = 0;             // Windows language id
  std::string bcp47;           // "de", "zh-CN"
  std::string languageString;  // "DEU": names its catalog and help files; what the settings store
  std::string urlPath;         // "/de", "/zh-CN"; empty for English
  std::string nativeName;      // "Deutsch"
  std::string localizedName;   // in the user's display language, without a country: "German"
  std::string englishName;     // "German"
};

// The 95 language ids of the language list, in its order.
std::span<const uint16_t> LanguageListIds();

// The table for a user whose display language is the locale `displayLocale` ("ja_JP", "de"):
// every id of the list whose localized and English names are known, in list order.
std::vector<LanguageInfo> BuildLanguageTable(const std::string& displayLocale);
// The program-wide table, built once for the user's locale (LC_ALL, LC_MESSAGES, LANG).
const std::vector<LanguageInfo>& LanguageTable();

// The entry of `id`, or null.
const LanguageInfo* FindLanguage(uint16_t id);
// The entry of a language string (compared with case), or null.
const LanguageInfo* FindLanguage(const std::string& languageString);

// The language string of `id`, "ENU" when the table lacks it.
std::string LanguageStringFor(uint16_t id);

// The id of a language string (compared with case), 0 when the table lacks it.
uint16_t LanguageIdFor(const std::string& languageString);

// The language string that fits the user's language `userLanguage`: the entry with that id, else
// the first entry of the same primary language, else "ENU".
std::string UserDefaultLanguageString(uint16_t userLanguage);

// The user's locale name as the environment gives it (LC_ALL, LC_MESSAGES, LANG), or empty.
std::string UserLocaleName();

// The language string for a user whose locale is `locale` ("cs_CZ.UTF-8"): by its language id as
// UserDefaultLanguageString does; a locale whose id the engines' locale list lacks is matched by
// its language to the first entry of that language; else "ENU".
std::string UserDefaultLanguageStringForLocale(const std::string& locale);

// The language list's caption: the native name alone when it equals the localized one, else the
// native name followed directly by the localized one in parentheses, as in "Deutsch(German)".
std::string LanguageCaption(const LanguageInfo& language);

// `address` with every occurrence of `host` followed by `urlPath` ("https://quorvane.org/help/"
// becomes "https://quorvane.org/de/help/"); addresses on other hosts are unchanged.
std::string LocalizeUrl(const std::string& address, const std::string& host,
                        const std::string& urlPath);

// The file of a language in `folder`: NAME_LANG.EXTENSION ("kendor_DEU.ini") when it exists,
// else the English one (NAME_ENU.EXTENSION), whether or not that exists.
std::string LanguageFile(const std::string& folder, const std::string& name,
                         const std::string& languageString, const std::string& extension);

}  // namespace kendor::console
