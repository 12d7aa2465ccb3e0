// settings.cpp -- the settings in INI files through QSettings.
#include "settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "languages.h"
#include "texts.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;

// Every value of both the generic and the product file lives in this group.
const QString kGroup = QStringLiteral("Misc");

// "/tmp" becomes "/tmp/", and an empty folder becomes "/".
std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// An unset or empty TMPDIR means "/tmp". The folder is made absolute and weakly canonical; if that
// fails, the folder as given is used.
std::string UserTemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const fs::path folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  std::error_code failed;
  const fs::path full = fs::weakly_canonical(fs::absolute(folder), failed);
  return WithTrailingSlash(failed ? folder.string() : full.string());
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Reads and writes the group "Misc" of one INI file.
class IniGroup {
 public:
  // After beginGroup, every name read or written below is taken within "Misc".
  explicit IniGroup(const std::string& file) : ini_(Text(file), QSettings::IniFormat) {
    ini_.beginGroup(kGroup);
  }

  std::string ReadString(const char* name, const std::string& fallback) {
    // Only a missing key gives the fallback; a key present with an empty value reads as the empty
    // string.
    if (!ini_.contains(name)) return fallback;
    const QVariant value = ini_.value(name);
    // An unquoted text with commas comes back from the INI file as a list.
    if (value.typeId() == QMetaType::QStringList)
      return value.toStringList().join(QStringLiteral(",")).toStdString();
    return value.toString().toStdString();
  }
  int32_t ReadInteger(const char* name, int32_t fallback) {
    if (!ini_.contains(name)) return fallback;
    bool parsed = false;
    // " 7 " reads as 7; an empty value or one like "7x" fails to parse and gives the fallback.
    const int32_t value = ini_.value(name).toString().trimmed().toInt(&parsed, 10);
    return parsed ? value : fallback;
  }
  bool ReadBoolean(const char* name, bool fallback) {
    // Any nonzero integer is true; text that is not an integer keeps the default.
    return ReadInteger(name, fallback ? 1 : 0) != 0;
  }

  void Write(const char* name, const std::string& value) { ini_.setValue(name, Text(value)); }
  // Integers are written as text, which ReadInteger reads back through toString.
  void Write(const char* name, int32_t value) { ini_.setValue(name, QString::number(value)); }
  void Remove(const char* name) { ini_.remove(name); }
  void WriteBoolean(const char* name, bool value) {
    ini_.setValue(name, value ? QStringLiteral("1") : QStringLiteral("0"));
  }
  bool Sync() {
    // sync writes pending changes to the file; status then reports an access or format error.
    ini_.sync();
    return ini_.status() == QSettings::NoError;
  }

 private:
  QSettings ini_;
};

// The stem drops both the folder and the last extension: "/opt/x/foo64.bin" gives "foo64".
std::string WithoutExtension(const std::string& programFile) {
  return fs::path(programFile).stem().string();
}

// "RecentFolder1" to "RecentFolder10": one value each, so that no folder name needs quoting.
std::string RecentFolderKey(std::size_t index) {
  return "RecentFolder" + std::to_string(index + 1);
}

// Empty or missing entries are skipped, so gaps close up, and each folder read gets a trailing
// slash.
std::vector<std::string> ReadRecentFolders(IniGroup& ini) {
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < kMaxRecentFolders; ++i) {
    const std::string folder = ini.ReadString(RecentFolderKey(i).c_str(), "");
    if (!folder.empty()) folders.push_back(WithTrailingSlash(folder));
  }
  return folders;
}

// Keys past the end of the list are removed, so a shorter list leaves no stale entries behind.
void WriteRecentFolders(IniGroup& ini, const std::vector<std::string>& folders) {
  for (std::size_t i = 0; i < kMaxRecentFolders; ++i) {
    const std::string key = RecentFolderKey(i);
    if (i < folders.size())
      ini.Write(key.c_str(), folders[i]);
    else
      ini.Remove(key.c_str());
  }
}

}  // namespace

// "/a" and "/a/" are one entry after the slash is added. A repeat moves to the front, and the
// oldest entries beyond the limit are dropped.
void RememberRecentFolder(Settings& settings, const std::string& folder) {
  if (folder.empty()) return;
  const std::string entry = WithTrailingSlash(folder);
  std::vector<std::string>& folders = settings.recentFolders;
  std::erase(folders, entry);
  folders.insert(folders.begin(), entry);
  if (folders.size() > kMaxRecentFolders) folders.resize(kMaxRecentFolders);
}

// Only these three fields depend on the machine; the rest keep the initial values of Settings.
Settings DefaultSettings(const std::string& programFolder) {
  Settings settings;
  settings.openDirectory = WithTrailingSlash(programFolder);
  settings.tempDir = UserTemporaryFolder();
  settings.language = UserDefaultLanguageStringForLocale(UserLocaleName());
  return settings;
}

// The console uses one name for both files, so its generic and product settings share a single INI
// file.
SettingsStore SettingsStore::ForConsole(const std::string& programFolder) {
  return SettingsStore("kendor", "kendor", programFolder);
}

SettingsStore SettingsStore::ForProgram(const std::string& programFile,
                                        const std::string& programFolder) {
  const std::string product = WithoutExtension(programFile);
  std::string generic = product;
  // "foo64" reads its generic settings from "foo" and its product settings from "foo64", so it
  // shares the generic file with a program named "foo".
  if (generic.size() >= 2 && generic.ends_with("64")) generic.resize(generic.size() - 2);
  return SettingsStore(generic, product, programFolder);
}

SettingsStore::SettingsStore(std::string genericName, std::string productName,
                             std::string programFolder)
    : genericName_(std::move(genericName)),
      productName_(std::move(productName)),
      programFolder_(std::move(programFolder)) {}

// GenericConfigLocation is the user's configuration folder, for example ~/.config on Linux.
std::string SettingsStore::ConfigFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
         "/Quorvane";
}

std::string SettingsStore::FileFor(const std::string& name) {
  return ConfigFolder() + "/" + name + ".ini";
}

Settings SettingsStore::Load() const {
  // Every key that is missing or does not parse keeps its default.
  const Settings defaults = DefaultSettings(programFolder_);
  Settings settings = defaults;
  {
    // This QSettings is scoped to the block, so it is destroyed before the product file is opened.
    IniGroup generic(GenericFile());
    settings.openDirectory = generic.ReadString("OpenDirectory", defaults.openDirectory);
    settings.openFilterIndex = generic.ReadInteger("OpenFilterIndex", defaults.openFilterIndex);
    settings.saveFilterIndex = generic.ReadInteger("SaveFilterIndex", defaults.saveFilterIndex);
    settings.tempDir = generic.ReadString("TempDir", defaults.tempDir);
    settings.bufSize = generic.ReadInteger("BufSize", defaults.bufSize);
    settings.autoUpdate = generic.ReadBoolean("AutoUpdate", defaults.autoUpdate);
    settings.language = generic.ReadString("Language", defaults.language);
    settings.productUrl = generic.ReadString("ProductURL", defaults.productUrl);
    settings.supportUrl = generic.ReadString("SupportURL", defaults.supportUrl);
    settings.updateUrl = generic.ReadString("UpdateURL", defaults.updateUrl);
    settings.recentFolders = ReadRecentFolders(generic);
  }
  // The generic copy of OpenFixed is superseded by the product's, read last.
  IniGroup product(ProductFile());
  settings.openFixed = product.ReadBoolean("OpenFixed", defaults.openFixed);
  settings.arrayFormula = product.ReadBoolean("ArrayFormula", defaults.arrayFormula);
  settings.sharedFormula = product.ReadBoolean("SharedFormula", defaults.sharedFormula);
  settings.setInvalidFormulaAsStr =
      product.ReadBoolean("SetInvalidFormulaAsStr", defaults.setInvalidFormulaAsStr);
  return settings;
}

bool SettingsStore::Save(const Settings& settings) const {
  // Save writes OpenFixed to both files, though Load reads only the product's copy.
  bool written = true;
  {
    IniGroup generic(GenericFile());
    generic.Write("OpenDirectory", settings.openDirectory);
    generic.Write("OpenFilterIndex", settings.openFilterIndex);
    generic.Write("SaveFilterIndex", settings.saveFilterIndex);
    generic.WriteBoolean("OpenFixed", settings.openFixed);
    generic.Write("TempDir", settings.tempDir);
    generic.Write("BufSize", settings.bufSize);
    generic.WriteBoolean("AutoUpdate", settings.autoUpdate);
    generic.Write("Language", settings.language);
    generic.Write("ProductURL", settings.productUrl);
    generic.Write("SupportURL", settings.supportUrl);
    generic.Write("UpdateURL", settings.updateUrl);
    WriteRecentFolders(generic, settings.recentFolders);
    // The generic file's sync result is kept, and the product file is still written when it
    // failed.
    written = generic.Sync();
  }
  IniGroup product(ProductFile());
  product.WriteBoolean("OpenFixed", settings.openFixed);
  product.WriteBoolean("ArrayFormula", settings.arrayFormula);
  product.WriteBoolean("SharedFormula", settings.sharedFormula);
  product.WriteBoolean("SetInvalidFormulaAsStr", settings.setInvalidFormulaAsStr);
  // product.Sync() runs first, so both files are always written; the result is false when either
  // of them failed.
  return product.Sync() && written;
}

}  // namespace kendor::console
