// texts.h -- the engine libraries' numbered message texts and their lookup by language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kendor {

constexpr uint16_t kLangEnglishUS = 1033;

// Framework text used when a caught exception carries no message.
constexpr uint16_t kTextNoErrorMessage = 61472;

struct TextEntry {
  uint16_t language;
  uint16_t id;
  const char16_t* text;
};

// One library's texts, filed by language id; entries sorted by (language, id).
class TextTable {
 public:
  constexpr TextTable(const TextEntry* entries, std::size_t count)
      : entries_(entries), count_(count) {}

  // The text filed under exactly this language, or an empty view when absent.
  std::u16string_view Find(uint16_t language, uint16_t id) const;
  bool HasLanguage(uint16_t language) const;
  // Every language that has a table, ascending.
  template <typename Visit>
  void ForEachLanguage(Visit visit) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (i == 0 || entries_[i].language != entries_[i - 1].language) visit(entries_[i].language);
  }

  const TextEntry* begin() const { return entries_; }
  const TextEntry* end() const { return entries_ + count_; }

 private:
  const TextEntry* entries_;
  std::size_t count_;
};

// How a library resolves a text id by default.
enum class TextLookup {
  kLanguageChain,   // the caller's language, then 1033, then the platform default
  kPlatformDefault  // the user's locale, then related languages, then any table
};

// The language chain: the table of `language`, then 1033, then the platform default. An empty
// entry counts as absent; an id found nowhere gives the empty text.
std::u16string LookUpTextChain(const TextTable& table, uint16_t language, uint16_t id);

// The platform's own choice of language: the user's locale (LC_ALL, LC_MESSAGES, LANG), a table
// of the same primary language, 1033, then any table holding the id.
std::u16string LookUpTextPlatformDefault(const TextTable& table, uint16_t id);

// The language id of the user's locale as the environment names it, 0 when unknown.
uint16_t UserLocaleLanguageId();

// Maps a POSIX or BCP 47 locale name ("de_DE.UTF-8", "pt-BR", "fr") to a Windows language id;
// 0 when the language is not known.
uint16_t LanguageIdFromLocaleName(std::string_view name);

inline uint16_t PrimaryLanguage(uint16_t languageId) { return languageId & 0x3FF; }

}  // namespace kendor
