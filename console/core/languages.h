// languages.h -- the console's languages: Windows language ids and their three-letter language
// strings ("ENU", "DEU"), which the settings store.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kendor::console {

struct ConsoleLanguage {
  uint16_t id;
  const char* languageString;
};

// The languages Quorvane carries texts for, in the order of the console's language list.
std::span<const ConsoleLanguage> ConsoleLanguages();

// The language string of `id`, "ENU" when the table lacks it.
std::string LanguageStringFor(uint16_t id);

// The id of a language string (compared with case), 0 when the table lacks it.
uint16_t LanguageIdFor(const std::string& languageString);

// The language string that fits the user's language `userLanguage`: the entry with that id, else
// the first entry of the same primary language, else "ENU".
std::string UserDefaultLanguageString(uint16_t userLanguage);

}  // namespace kendor::console
