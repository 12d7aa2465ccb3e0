// languages.cpp -- the console's language table. Windows language ids are this program's own
// data (the ids, their BCP 47 names and three-letter strings); the names come from the system's
// locale data: Qt's for the native and English names, ICU's for a name in the user's language,
// which Qt does not offer.
#include "languages.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QLocale>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "texts.h"

namespace kendor::console {
namespace {

struct KnownLanguage {
  uint16_t id;
  const char* bcp47;
  const char* languageString;
};

// The language list, in its order; 12, 7, 16, 22 and 60 are language-only ids.
constexpr std::array<KnownLanguage, 95> kLanguageList{{
    {1033, "en-US", "ENU"},      {3082, "es-ES", "ESN"},
    {12, "fr", "FRA"},           {7, "de", "DEU"},
    {16, "it", "ITA"},           {22, "pt", "PIG"},
    {1049, "ru-RU", "RUS"},      {1041, "ja-JP", "JPN"},
    {1042, "ko-KR", "KOR"},      {2052, "zh-CN", "CHS"},
    {1055, "tr-TR", "TRK"},      {1026, "bg-BG", "BGR"},
    {1029, "cs-CZ", "CSY"},      {1030, "da-DK", "DAN"},
    {1032, "el-GR", "ELL"},      {1061, "et-EE", "ETI"},
    {1035, "fi-FI", "FIN"},      {1038, "hu-HU", "HUN"},
    {1057, "id-ID", "IND"},      {1063, "lt-LT", "LTH"},
    {1062, "lv-LV", "LVI"},      {1043, "nl-NL", "NLD"},
    {1044, "nb-NO", "NOR"},      {1045, "pl-PL", "PLK"},
    {1048, "ro-RO", "ROM"},      {1051, "sk-SK", "SKY"},
    {1060, "sl-SI", "SLV"},      {1053, "sv-SE", "SVE"},
    {1058, "uk-UA", "UKR"},      {1078, "af-ZA", "AFK"},
    {1118, "am-ET", "AMH"},      {1025, "ar-SA", "ARA"},
    {1101, "as-IN", "ASM"},      {1068, "az-Latn-AZ", "AZE"},
    {1059, "be-BY", "BEL"},      {1093, "bn-IN", "BNG"},
    {5146, "bs-Latn-BA", "BSB"}, {1027, "ca-ES", "CAT"},
    {1028, "zh-TW", "CHT"},      {1155, "co-FR", "COS"},
    {1106, "cy-GB", "CYM"},      {1125, "dv-MV", "DIV"},
    {1069, "eu-ES", "EUQ"},      {1065, "fa-IR", "FAR"},
    {1124, "fil-PH", "FPO"},     {1122, "fy-NL", "FYN"},
    {1169, "gd-GB", "GLA"},      {1110, "gl-ES", "GLC"},
    {1095, "gu-IN", "GUJ"},      {1128, "ha-Latn-NG", "HAU"},
    {1037, "he-IL", "HEB"},      {1081, "hi-IN", "HIN"},
    {1050, "hr-HR", "HRV"},      {1067, "hy-AM", "HYE"},
    {1136, "ig-NG", "IBO"},      {60, "ga", "IRE"},
    {1039, "is-IS", "ISL"},      {1079, "ka-GE", "KAT"},
    {1099, "kn-IN", "KDI"},      {1107, "km-KH", "KHM"},
    {1159, "rw-RW", "KIN"},      {1087, "kk-KZ", "KKZ"},
    {1088, "ky-KG", "KYR"},      {1108, "lo-LA", "LAO"},
    {1134, "lb-LU", "LBX"},      {1102, "mr-IN", "MAR"},
    {1071, "mk-MK", "MKI"},      {1082, "mt-MT", "MLT"},
    {1104, "mn-MN", "MNN"},      {1153, "mi-NZ", "MRI"},
    {1086, "ms-MY", "MSL"},      {1100, "ml-IN", "MYM"},
    {1121, "ne-NP", "NEP"},      {1132, "nso-ZA", "NSO"},
    {1096, "or-IN", "ORI"},      {1094, "pa-IN", "PAN"},
    {1123, "ps-AF", "PAS"},      {1103, "sa-IN", "SAN"},
    {1115, "si-LK", "SIN"},      {1052, "sq-AL", "SQI"},
    {3098, "sr-Cyrl-RS", "SRB"}, {1089, "sw-KE", "SWK"},
    {1064, "tg-Cyrl-TJ", "TAJ"}, {1097, "ta-IN", "TAM"},
    {1098, "te-IN", "TEL"},      {1054, "th-TH", "THA"},
    {1092, "tt-RU", "TTT"},      {1090, "tk-TM", "TUK"},
    {1152, "ug-CN", "UIG"},      {1056, "ur-PK", "URD"},
    {1091, "uz-Latn-UZ", "UZB"}, {1066, "vi-VN", "VIT"},
    {1076, "xh-ZA", "XHO"},      {1130, "yo-NG", "YOR"},
    {1077, "zu-ZA", "ZUL"},
}};

constexpr std::array<uint16_t, 95> kLanguageListIds = [] {
  std::array<uint16_t, 95> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = kLanguageList[i].id;
  return ids;
}();

constexpr const char* kEnglish = "ENU";

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The language's part of the product site, by the rules of the language list.
std::string UrlPathFor(uint16_t id, const QLocale& locale) {
  // The ids listed here get a fixed path or none, whatever Qt calls the language. For example,
  // 1037 (he-IL) gives "/iw" and 2052 gives "/zh-CN" with its region. Every other id falls through
  // to the language code of the resolved QLocale.
  switch (id) {
    case 1033:
    case 1090:
    case 1092:
    case 1096:
    case 1101:
    case 1103:
    case 1125:
    case 1132:
    case 1152:
    case 1159:
      return {};
    case 1037:
      return "/iw";
    case 1044:
      return "/no";
    case 1124:
      return "/tl";
    case 1028:
      return "/zh-TW";
    case 2052:
      return "/zh-CN";
    default:
      break;
  }
  // QLocale::name() has the form "de_DE", and the part before '_' gives "/de". An empty code or
  // the "C" locale gives no path.
  const std::string language = locale.name().section(u'_', 0, 0).toStdString();
  return language.empty() || language == "C" ? std::string() : "/" + language;
}

// The name in the display language, cut before its first "(" and the blanks before it.
std::string WithoutCountry(std::string name) {
  // A display name such as "German (Germany)" becomes "German". A name with no parenthesis is
  // returned as it is.
  const std::size_t parenthesis = name.find('(');
  if (parenthesis == std::string::npos) return name;
  name.erase(parenthesis);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Gives nullopt when Qt does not recognise the tag, when ICU cannot parse it, or when the
// localized or English name comes out empty. BuildLanguageTable drops those ids.
std::optional<LanguageInfo> Describe(const KnownLanguage& known, const icu::Locale& display) {
  const QLocale locale(QString::fromLatin1(known.bcp47));
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
    return std::nullopt;  // the system does not know it
  LanguageInfo info;
  info.id = known.id;
  info.bcp47 = known.bcp47;
  info.languageString = known.languageString;
  // The path fallback uses the language code of the QLocale that Qt resolved from the tag, not the
  // tag's own text.
  info.urlPath = UrlPathFor(known.id, locale);
  info.englishName = QLocale::languageToString(locale.language()).toStdString();
  // ICU calls read this status on input and do nothing if it already holds a failure, so it must
  // start at U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale language = icu::Locale::forLanguageTag(known.bcp47, status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString name;
  // This is the full tag's name, region included, in the user's display locale, with the country
  // part then cut off.
  info.localizedName = WithoutCountry(Utf8(language.getDisplayName(display, name)));
  if (info.localizedName.empty() || info.englishName.empty()) return std::nullopt;
  // The language's name in itself, without a country ("English", "español"); Chinese, listed
  // twice, is told apart by its script as Qt names it ("简体中文", "繁體中文").
  if (PrimaryLanguage(known.id) == 4) {
    info.nativeName = locale.nativeLanguageName().toStdString();
  } else {
    icu::UnicodeString native;
    // Passing the language's own locale as the display locale gives its name in itself.
    // getDisplayLanguage leaves out any region, so "es-ES" yields "español".
    info.nativeName = Utf8(language.getDisplayLanguage(language, native));
  }
  // This keeps nativeName non-empty, which LanguageCaption relies on to show something.
  if (info.nativeName.empty()) info.nativeName = info.englishName;
  return info;
}

}  // namespace

// The span views static storage, so it stays valid for the whole program.
std::span<const uint16_t> LanguageListIds() { return kLanguageListIds; }

std::vector<LanguageInfo> BuildLanguageTable(const std::string& displayLocale) {
  // "ja_JP.UTF-8" loses everything from the first '.' or '@' and becomes "ja_JP", then "ja-JP". An
  // empty locale, "C" or "POSIX" falls back to "en-US".
  std::string tag = displayLocale.substr(0, displayLocale.find_first_of(".@"));
  std::replace(tag.begin(), tag.end(), '_', '-');
  if (tag.empty() || tag == "C" || tag == "POSIX") tag = "en-US";
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale display = icu::Locale::forLanguageTag(tag, status);
  std::vector<LanguageInfo> table;
  // The table keeps kLanguageList order, so any later "first match" search follows the list order.
  for (const KnownLanguage& known : kLanguageList)
    if (std::optional<LanguageInfo> info = Describe(known, display)) table.push_back(*info);
  return table;
}

std::string UserLocaleName() {
  // LC_ALL takes precedence over LC_MESSAGES, which takes precedence over LANG. A variable that is
  // set but empty is skipped, as if it were unset.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

const std::vector<LanguageInfo>& LanguageTable() {
  // This is built on the first call only, and C++ makes that initialisation thread-safe. Locale
  // changes made after that first call are not seen. Pointers into this table stay valid until the
  // program exits.
  static const std::vector<LanguageInfo> table = BuildLanguageTable(UserLocaleName());
  return table;
}

const LanguageInfo* FindLanguage(uint16_t id) {
  // This is a linear scan over at most 95 entries, returning the first entry with a matching id.
  for (const LanguageInfo& language : LanguageTable())
    if (language.id == id) return &language;
  return nullptr;
}

// The comparison is exact and case-sensitive, so "deu" finds nothing and "DEU" does.
const LanguageInfo* FindLanguage(const std::string& languageString) {
  for (const LanguageInfo& language : LanguageTable())
    if (language.languageString == languageString) return &language;
  return nullptr;
}

std::string LanguageStringFor(uint16_t id) {
  const LanguageInfo* language = FindLanguage(id);
  // An unknown id, including one whose language the system could not name, yields "ENU".
  return language != nullptr ? language->languageString : kEnglish;
}

uint16_t LanguageIdFor(const std::string& languageString) {
  const LanguageInfo* language = FindLanguage(languageString);
  // Callers must treat 0 as "not found", since no table entry has id 0.
  return language != nullptr ? language->id : 0;
}

std::string UserDefaultLanguageString(uint16_t userLanguage) {
  // An exact id match wins. Otherwise the first entry in list order that shares the primary
  // language is used, so list order decides between entries of the same primary language.
  if (const LanguageInfo* exact = FindLanguage(userLanguage)) return exact->languageString;
  for (const LanguageInfo& language : LanguageTable())
    if (PrimaryLanguage(language.id) == PrimaryLanguage(userLanguage))
      return language.languageString;
  return kEnglish;
}

std::string UserDefaultLanguageStringForLocale(const std::string& locale) {
  // An id of 0 means the locale name gave no id. The code then falls back to matching the bare
  // language code.
  if (const uint16_t id = LanguageIdFromLocaleName(locale); id != 0)
    return UserDefaultLanguageString(id);
  // "pt_BR.UTF-8" is cut at the first '_', '-', '.' or '@' and lowercased to "pt". That matches
  // the entry {22, "pt"}, which returns "PIG". For "zh", the first matching entry in list order is
  // zh-CN, which returns "CHS".
  std::string language = locale.substr(0, locale.find_first_of("_-.@"));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const LanguageInfo& entry : LanguageTable())
    if (!language.empty() && entry.bcp47.substr(0, entry.bcp47.find('-')) == language)
      return entry.languageString;
  return kEnglish;
}

std::string LanguageCaption(const LanguageInfo& language) {
  // The names are equal when the display language is the language itself, for example "Deutsch"
  // for a German user.
  if (language.nativeName == language.localizedName) return language.nativeName;
  return language.nativeName + "(" + language.localizedName + ")";
}

std::string LocalizeUrl(const std::string& address, const std::string& host,
                        const std::string& urlPath) {
  // With no host or no path there is nothing to insert, so the address comes back as given.
  if (host.empty() || urlPath.empty()) return address;
  std::string result;
  std::size_t from = 0;
  // This is a plain substring search, so every occurrence of `host` anywhere in the address gets
  // the path. The search resumes after the host, not after the inserted path, because the path is
  // only appended to `result`.
  for (std::size_t at = address.find(host); at != std::string::npos;
       at = address.find(host, from)) {
    result.append(address, from, at - from).append(host).append(urlPath);
    from = at + host.size();
  }
  // This appends the text after the last occurrence of the host. When there is none, `result` is
  // still empty and the whole address is returned.
  return result.append(address, from, std::string::npos);
}

std::string LanguageFile(const std::string& folder, const std::string& name,
                         const std::string& languageString, const std::string& extension) {
  const std::filesystem::path base(folder);
  const std::filesystem::path own = base / (name + "_" + languageString + extension);
  // The error_code overload makes a missing folder or an access failure count as "no such file"
  // instead of throwing. The English fallback path is returned without checking that it exists.
  std::error_code error;
  if (std::filesystem::is_regular_file(own, error)) return own.string();
  return (base / (name + "_" + kEnglish + extension)).string();
}

}  // namespace kendor::console
