// settings.h -- the console's remembered choices and where they are kept: an INI file per
// application name under the XDG config folder ($XDG_CONFIG_HOME/Quorvane/NAME.ini, group
// "Misc"), with the value names, defaults, types and order of the desktop console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kendor::console {

// The values, in the order they are read and written. The defaults written here hold
// everywhere; DefaultSettings adds those that depend on the program and the user.
struct Settings {
  // Values every repair console has (the generic layer).
  std::string openDirectory;  // where the source browse dialog opens, with a trailing "/"
  int32_t openFilterIndex = 1;
  int32_t saveFilterIndex = 1;
  std::string tempDir;     // "Directory for temporary files", with a trailing "/"
  int32_t bufSize = 512;   // "Internal Processing Buffer Size", in bytes
  bool autoUpdate = true;  // "Auto check and apply product updates"
  std::string language;    // three-letter language string, such as "ENU"
  std::string productUrl = "https://quorvane.org/";
  std::string supportUrl = "https://quorvane.org/support/";
  // The update server's information file; its scheme and host are this setting's.
  std::string updateUrl = "https://quorvane.org/update/tessary/tessary.inf";
  // Folders the user last chose in a file dialog, most recent first, each with a trailing "/".
  std::vector<std::string> recentFolders;
  // Values of the workbook repair console (the product layer). "Open the fixed file when
  // finished" is stored in both layers; the product's copy, read last, is the one in use.
  bool openFixed = true;
  bool arrayFormula = true;
  bool sharedFormula = true;
  bool setInvalidFormulaAsStr = true;

  bool operator==(const Settings&) const = default;
};

// The file dialogs offer this many recent folders.
inline constexpr std::size_t kMaxRecentFolders = 10;

// Puts `folder` (given a trailing "/") first in the recent folders, removing its older entry and
// the entries past kMaxRecentFolders. An empty folder changes nothing.
void RememberRecentFolder(Settings& settings, const std::string& folder);

// The first-run values: the program's folder, the user's temporary folder ($TMPDIR, else /tmp)
// and the language string that fits the user's locale (LC_ALL, LC_MESSAGES, LANG).
Settings DefaultSettings(const std::string& programFolder);

// The settings of one program. Values of every repair console live under the generic name,
// the workbook console's own values under the product name; both are usually the same file.
class SettingsStore {
 public:
  // The desktop console's name, "kendor": the command line reads the same settings.
  static SettingsStore ForConsole(const std::string& programFolder);
  // Names from the program's file name: the product name is the name without its extension, the
  // generic name drops a trailing "64" too.
  static SettingsStore ForProgram(const std::string& programFile, const std::string& programFolder);

  SettingsStore(std::string genericName, std::string productName, std::string programFolder);

  // A missing file or value gives its default; a stored number or Boolean that is not a decimal
  // integer gives its default too. A Boolean is true when its number is not 0.
  Settings Load() const;
  // Writes every value: numbers as decimal text, Booleans as "1" and "0". False when a file
  // cannot be written.
  bool Save(const Settings& settings) const;

  // $XDG_CONFIG_HOME/Quorvane (else ~/.config/Quorvane).
  static std::string ConfigFolder();
  std::string GenericFile() const { return FileFor(genericName_); }
  std::string ProductFile() const { return FileFor(productName_); }

 private:
  static std::string FileFor(const std::string& name);

  std::string genericName_;
  std::string productName_;
  std::string programFolder_;
};

}  // namespace kendor::console
