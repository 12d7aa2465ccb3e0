// languages.cpp -- the console's language table.
#include "languages.h"

#include <array>

#include "texts.h"

namespace kendor::console {
namespace {

constexpr std::array<ConsoleLanguage, 14> kLanguages{{{1033, "ENU"},
                                                      {3082, "ESN"},
                                                      {12, "FRA"},
                                                      {7, "DEU"},
                                                      {16, "ITA"},
                                                      {22, "PIG"},
                                                      {1049, "RUS"},
                                                      {1041, "JPN"},
                                                      {1042, "KOR"},
                                                      {2052, "CHS"},
                                                      {1055, "TRK"},
                                                      {1043, "NLD"},
                                                      {1045, "PLK"},
                                                      {1028, "CHT"}}};

constexpr const char* kEnglish = "ENU";

}  // namespace

std::span<const ConsoleLanguage> ConsoleLanguages() { return kLanguages; }

std::string LanguageStringFor(uint16_t id) {
  for (const ConsoleLanguage& language : kLanguages)
    if (language.id == id) return language.languageString;
  return kEnglish;
}

uint16_t LanguageIdFor(const std::string& languageString) {
  for (const ConsoleLanguage& language : kLanguages)
    if (languageString == language.languageString) return language.id;
  return 0;
}

std::string UserDefaultLanguageString(uint16_t userLanguage) {
  for (const ConsoleLanguage& language : kLanguages)
    if (language.id == userLanguage) return language.languageString;
  for (const ConsoleLanguage& language : kLanguages)
    if (PrimaryLanguage(language.id) == PrimaryLanguage(userLanguage))
      return language.languageString;
  return kEnglish;
}

}  // namespace kendor::console
