// texts.cpp -- lookup of numbered message texts through the language chain.
#include "texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <tuple>

namespace kendor {
namespace {

// Maps one locale tag to the id LanguageIdFromLocaleName returns for it.
struct LocaleLanguage {
  std::string_view tag;  // lower-case language, optionally "-" and upper-case region
  uint16_t languageId;
};

// Windows language ids of the locales the libraries carry texts for, and their neighbours.
// A bare language maps to its language-only id, the primary language.
constexpr std::array<LocaleLanguage, 38> kLocaleLanguages{{
    {"en", 9},        {"en-US", 1033},  {"en-GB", 2057},  {"de", 7},        {"de-DE", 1031},
    {"de-AT", 3079},  {"de-CH", 2055},  {"fr", 12},       {"fr-FR", 1036},  {"fr-BE", 2060},
    {"fr-CA", 3084},  {"fr-CH", 4108},  {"es", 10},       {"es-ES", 3082},  {"es-MX", 2058},
    {"it", 16},       {"it-IT", 1040},  {"pt", 22},       {"pt-BR", 1046},  {"pt-PT", 2070},
    {"ru", 25},       {"ru-RU", 1049},  {"ja", 17},       {"ja-JP", 1041},  {"ko", 18},
    {"ko-KR", 1042},  {"zh", 4},        {"zh-CN", 2052},  {"zh-SG", 4100},  {"zh-TW", 1028},
    {"zh-HK", 3076},  {"nl", 19},       {"nl-NL", 1043},  {"pl", 21},       {"pl-PL", 1045},
    {"tr", 31},       {"tr-TR", 1055},  {"uk-UA", 1058},
}};

// A missing entry and an empty text both count as absent, because Find returns an empty view on a
// miss; an empty entry therefore sends every lookup on to the next language.
bool IsAbsent(std::u16string_view text) { return text.empty(); }

}  // namespace

// Binary search, so the entries must be sorted by (language, id) or lower_bound can miss an entry
// that is present. lower_bound gives the first entry not below the key, so the hit is then checked
// for an exact match: looking up (1031, 5) in a table holding only (1031, 4) and (1033, 5) lands
// on (1033, 5) and returns empty.
std::u16string_view TextTable::Find(uint16_t language, uint16_t id) const {
  const TextEntry* first = entries_;
  const TextEntry* last = entries_ + count_;
  const TextEntry* hit = std::lower_bound(first, last, std::make_pair(language, id),
                                          [](const TextEntry& e, std::pair<uint16_t, uint16_t> key) {
                                            return std::tie(e.language, e.id) < std::tie(key.first, key.second);
                                          });
  if (hit == last || hit->language != language || hit->id != id) return {};
  return hit->text;
}

// A linear scan over every entry, so unlike Find it does not depend on the sort order.
bool TextTable::HasLanguage(uint16_t language) const {
  return std::any_of(begin(), end(), [language](const TextEntry& e) { return e.language == language; });
}

// When the caller's language is already 1033, the second Find repeats the first, and the platform
// default may try 1033 once more before its last resort.
std::u16string LookUpTextChain(const TextTable& table, uint16_t language, uint16_t id) {
  std::u16string_view text = table.Find(language, id);
  if (IsAbsent(text)) text = table.Find(kLangEnglishUS, id);
  if (IsAbsent(text)) return LookUpTextPlatformDefault(table, id);
  return std::u16string(text);
}

// Tries the user's exact language first. Next it takes the first entry in table order whose
// primary language matches: for user 3079, an entry under 1031 or 7 qualifies, since all three
// give 7. Then it tries 1033, then the first non-empty entry with this id, which in sorted order
// has the lowest language id. A user id of 0 skips the first two steps.
std::u16string LookUpTextPlatformDefault(const TextTable& table, uint16_t id) {
  const uint16_t user = UserLocaleLanguageId();
  if (user != 0) {
    std::u16string_view exact = table.Find(user, id);
    if (!IsAbsent(exact)) return std::u16string(exact);
    for (const TextEntry& e : table)
      if (e.id == id && PrimaryLanguage(e.language) == PrimaryLanguage(user) && !IsAbsent(e.text))
        return e.text;
  }
  std::u16string_view english = table.Find(kLangEnglishUS, id);
  if (!IsAbsent(english)) return std::u16string(english);
  for (const TextEntry& e : table)
    if (e.id == id && !IsAbsent(e.text)) return e.text;
  return {};
}

// A region match returns at once; otherwise the bare language's id is kept. So "de_DE.UTF-8@euro"
// gives 1031 and "de_LI" falls back to 7. An empty name, "C" or "POSIX" in any case, or a language
// missing from the table gives 0.
uint16_t LanguageIdFromLocaleName(std::string_view name) {
  // "de_DE.UTF-8@euro" -> language "de", region "DE".
  std::size_t end = name.find_first_of(".@");
  if (end != std::string_view::npos) name = name.substr(0, end);
  std::size_t split = name.find_first_of("_-");
  std::string language(name.substr(0, split));
  std::string region = split == std::string_view::npos ? "" : std::string(name.substr(split + 1));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::transform(region.begin(), region.end(), region.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (language.empty() || language == "c" || language == "posix") return 0;
  uint16_t languageOnly = 0;
  for (const LocaleLanguage& l : kLocaleLanguages) {
    if (!region.empty() && l.tag == language + "-" + region) return l.languageId;
    if (l.tag == language) languageOnly = l.languageId;
  }
  return languageOnly;
}

// The first variable that is set and non-empty decides, even when its value maps to 0, and later
// variables are not read. For example, LC_MESSAGES="C" with LANG="fr_FR" gives 0.
uint16_t UserLocaleLanguageId() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageIdFromLocaleName(value);
  }
  return 0;
}

}  // namespace kendor
