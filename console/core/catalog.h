// catalog.h -- the console's texts by (section, key): English built in, a translation read from
// the language's INI file (Lang/kendor_DEU.ini), key by key with English where a file, section
// or key is missing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kendor::console {

// A value is read into a buffer of 2048 characters: at most 2047 characters of it are used.
constexpr std::size_t kCatalogValueLimit = 2047;

struct CatalogKey {
  const char* section;
  const char* key;
  const char* english;
};

// Every text of the catalog with its English default, in reading order.
const std::vector<CatalogKey>& CatalogKeys();

// The values of an INI text by lower-case (section, key); the first value of a key counts, with
// one pair of enclosing quotes removed. Lines before the first section are ignored.
using IniValues = std::map<std::pair<std::string, std::string>, std::string>;
IniValues ParseIni(const std::string& text);

class Catalog {
 public:
  // Only the built-in English texts.
  Catalog() = default;
  // The texts of the INI file at `path` (UTF-8) over the English ones. Section and key names
  // are compared without regard to case; a value loses one pair of enclosing quotes and is cut
  // to kCatalogValueLimit characters. A missing or unreadable file gives English.
  static Catalog Load(const std::string& path);

  // The text of a key of CatalogKeys(); the empty text for a key it does not have.
  const std::string& Text(const std::string& section, const std::string& key) const;
  // How many texts came from the file.
  std::size_t TranslatedCount() const { return translated_.size(); }

 private:
  IniValues translated_;
};

// `text` with its printf-style conversions (%s, %d, %u, %.0n) replaced in order by `values`,
// "%%" by "%"; a conversion without a value is left as it is.
std::string FillText(const std::string& text, const std::vector<std::string>& values);

// Where the catalogs and help files are: share/quorvane/lang and share/quorvane/help beside the
// program's bin folder, installed or in the build tree.
std::string CatalogFolder();
std::string HelpFolder();

// "0 day(s) 0 hour(s) 1 minute(s) ": a run's or a search's elapsed time as its label shows it
// (key SConsumedTimeLabel).
std::string ElapsedLabelText(uint64_t milliseconds, const Catalog& catalog);

}  // namespace kendor::console
