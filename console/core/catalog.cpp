// catalog.cpp -- the console's text catalog and its INI reader.
#include "catalog.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "engine_libraries.h"

namespace kendor::console {
namespace {

// Lower-cases byte by byte with tolower, so sections and keys match regardless of case; only
// single-byte letters change.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Strips spaces, tabs and carriage returns from both ends. Stripping '\r' keeps Windows line
// endings left by getline out of keys and values.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  // A line that is entirely blank gives an empty string.
  if (first == std::string::npos) return {};
  // Keeps the span from the first to the last non-blank character inclusive: "  ab \r" has first 2
  // and last 3, giving substr(2, 2) = "ab".
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The first `limit` characters of UTF-8 `text` (a character is a code point).
std::string FirstCharacters(const std::string& text, std::size_t limit) {
  // Counts code points by their first bytes; UTF-8 continuation bytes have top bits 10 and are
  // passed over.
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool startsCharacter = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    // The count is compared before it is incremented, so the cut falls just before character limit
    // + 1 and never inside a multi-byte sequence. With limit 2, "aéb" is a, C3 A9, b; the 'b'
    // meets count 2 and "aé" is returned.
    if (startsCharacter && characters++ == limit) return text.substr(0, at);
  }
  // Texts of at most `limit` characters come back whole.
  return text;
}

// Removes one matching pair only: "'x'" gives x, "\"x'" is kept as it is, and a single quote
// character (size 1) is kept.
std::string WithoutEnclosingQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The catalog's English texts; the section and key names are those the INI files use.
const std::vector<CatalogKey> kKeys = {
    {"MainForm", "SRepairTabCaption", "&Repair"},
    {"MainForm", "SBatchRepairTabCaption", "&Batch Repair"},
    {"MainForm", "SOptionsTabCaption", "&Options"},
    {"MainForm", "SAboutTabCaption", "&About"},
    {"MainForm", "SSelSrcFileLabel", "Select &Excel workbook file to be repaired:"},
    {"MainForm", "SSelDstFileLabel", "O&utput fixed file as:"},
    {"MainForm", "SStartRepairCaption", "&Start Repair"},
    {"MainForm", "SStopRepairCaption", "&Stop Repair"},
    {"MainForm", "SGaugePercentCompleted", "%u%% completed"},
    {"MainForm", "SConsumedTimePromptLabel", "Time consumed:  "},
    {"MainForm", "SConsumedTimeLabel", "%d day(s) %d hour(s) %d minute(s) "},
    {"MainForm", "SRepairLogPrompt", "Repair process log:"},
    {"MainForm", "SSaveLogCaption", "Save &Log"},
    {"MainForm", "SBatchFileListPromptLabel", "&List of files to be repaired:"},
    {"MainForm", "SBatchSrcFileNameColumn", "Source File Name"},
    {"MainForm", "SBatchDstFileNameColumn", "Target File Name"},
    {"MainForm", "SBatchRepairStatusColumn", "Repair Status"},
    {"MainForm", "SAddFilesCaption", "Ad&d Files"},
    {"MainForm", "SSearchFilesCaption", "Se&arch Files"},
    {"MainForm", "SRemoveFilesCaption", "Rem&ove Files"},
    {"MainForm", "SRemoveAllCaption", "Remov&e All"},
    {"MainForm", "SOptionsSubTabCaption", "Op&tions"},
    {"MainForm", "SAdvancedOptionsSubTabCaption", "Ad&vanced Options"},
    {"MainForm", "STempDirPromptLabel", "Dire&ctory for temporary files:"},
    {"MainForm", "SInternalBufSizeLabel", "I&nternal Processing Buffer Size:"},
    {"MainForm", "SSizeByteUnit", "Bytes"},
    {"MainForm", "SAutoUpdate", "&Auto check and apply product updates"},
    {"MainForm", "SLanguagePromptLabel", "&Language:"},
    {"MainForm", "SVersionPrompt", "Version:"},
    {"MainForm", "SHomepagePrompt", "Product Homepage:"},
    {"MainForm", "SSupportCenterPrompt", "Support Center:"},
    {"MainForm", "SSrcSearchCaption", "Searc&h..."},
    {"MainForm", "SOpenRepairedCaption", "Open the Re&paired Workbook"},
    {"MainForm", "SShowFolderCaption", "Show in &Folder"},
    {"MainForm", "SOpenFilter",
     "Microsoft Excel files (*.xls *.xlw *.xlsx *.xlsm *.xltx *.xltm *.xlam);;All files (*)"},
    {"MainForm", "SSaveFilter",
     "Microsoft Excel xls files (*.xls);;Microsoft Excel xlw files (*.xlw);;Microsoft Excel 2007 "
     "and higher files (*.xlsx);;All files (*)"},
    {"MainForm", "SRepairStage", "Stage %u of 4 : "},
    {"MainForm", "SOpenFixedFileOption", "&Open the fixed file when finished"},
    {"MainForm", "SRecoverArrayEnteredFormula",
     "Recover &array-entered formula(for XLS file only)"},
    {"MainForm", "SRecoverSharedFormula", "Recover &shared formula(for XLS file only)"},
    {"MainForm", "SConvertInvalidFormulaAsString",
     "&Convert and set the invalid formula as a string"},
    {"WarningMessages", "SDstFileExtWarning",
     "Warning 2: Extension of destination file '%s' is invalid! Still proceed?"},
    {"WarningMessages", "SFreeSpacesNotEnoughForDstWarning",
     "Warning 3: Free spaces on drive '%s' may not be enough for destination file '%s'! Still "
     "proceed?"},
    {"WarningMessages", "SPathNotExistWarning",
     "Warning 4: The path '%s' for destination file '%s' does not exist. Create it?"},
    {"WarningMessages", "SAbortRepairWarning",
     "The recovery process is still in progress. Are you sure to abort it?"},
    {"WarningMessages", "SAbortBatchRepairWarning",
     "The batch recovery process is still in progress. Are you sure to abort it?"},
    {"ErrorMessages", "SOpenFileError", "Cannot open file '%s'!"},
    {"ErrorMessages", "SCreateDirError", "Cannot create the directory '%s'!"},
    {"ErrorMessages", "SEmptySrcFileError", "Please select or input the file to be repaired!"},
    {"ErrorMessages", "SSrcFileNotExistError",
     "'%s' does not exist! Please select an existing file!"},
    {"ErrorMessages", "SEmptyDstFileError", "Please input the fixed file name!"},
    {"ErrorMessages", "SDstIsSrcFileError",
     "The fixed file '%s' is the file to be repaired itself! Please choose another name for the "
     "fixed file: the damaged file is never overwritten."},
    {"MiscMessages", "SFOpenRunError", "Cannot open the fixed Excel worksheet '%s'!"},
    {"MiscMessages", "SRepairAsTypeConfirmation",
     "It seems that the source file '%s' is actually a %s file. Repair it as a %s file?"},
    {"BatchRepair", "SAddFileToList", "Please add files to the list first!"},
    {"BatchRepair", "SFileExistInList", "File already exists in the list!"},
    {"BatchRepair", "SNumberOfFilesRepaired", "%d file(s) repaired successfully."},
    {"BatchRepair", "SStatusNotRepaired", "Not Repaired"},
    {"BatchRepair", "SStatusFailed", "Failed"},
    {"BatchRepair", "SStatusSuccess", "Successful"},
    {"BatchRepair", "SStatusAborted", "Aborted"},
    {"BatchRepair", "SStatusSkipped", "Skipped"},
    {"TempDirectory", "SSelectTempDirectory", "Select directory for temporary files:"},
    {"MainFormHint", "SbtnRepairTabHint", "Repair a single Excel workbook file"},
    {"MainFormHint", "SbtnBatchRepairTabHint", "Repair a batch of Excel workbook files"},
    {"MainFormHint", "SbtnOptionsTabHint", "Set repair options"},
    {"MainFormHint", "SbtnAboutTabHint", "Detailed information about the product"},
    {"MainFormHint", "StxtSrcFileHint", "Input Excel workbook file to be repaired"},
    {"MainFormHint", "SbtnSrcMoreHint", "Browse and select Excel workbook file to be repaired"},
    {"MainFormHint", "SbtnSrcSearchHint",
     "Search Excel workbook file to be repaired on local computer"},
    {"MainFormHint", "StxtDstFileHint", "Input output fixed Excel workbook file"},
    {"MainFormHint", "SbtnDstMoreHint", "Browse and select fixed Excel workbook file"},
    {"MainFormHint", "SbtnAddFilesHint", "Add one or multiple Excel workbook files to list"},
    {"MainFormHint", "SbtnSearchFilesHint",
     "Search and add one or multiple Excel workbook files to list"},
    {"MainFormHint", "SbtnRemoveFilesHint", "Remove selected Excel workbook files from list"},
    {"MainFormHint", "SbtnRemoveAllHint", "Remove all Excel workbook files in list"},
    {"SearchForm", "SSearchTitle", "Search for source Excel workbook files to be repaired"},
    {"SearchForm", "SSearchFileNamePrompt", "S&earch for files named:"},
    {"SearchForm", "SSearchFileFilter",
     "Microsoft Excel files (*.xls;*.xlw;*.xlsx;*.xlsm;*.xltx;*.xltm;*.xlam)"},
    {"SearchForm", "SSearchInPrompt", "&Search in:"},
    {"SearchForm", "SDefaultSearchDirItem", "Local Harddrives (%s)"},
    {"SearchForm", "SSelDirDlgCaption", "Select Directory:"},
    {"SearchForm", "SSearchSubDirs", "Search Su&bfolders"},
    {"SearchForm", "SStartSearchCaption", "&Start Search"},
    {"SearchForm", "SStopSearchCaption", "&Stop Search"},
    {"SearchForm", "SAdvOptionsPrompt", "Advanced O&ptions"},
    {"SearchForm", "SAdvOptionsFileSize", "File Size"},
    {"SearchForm", "SAdvOptionsAtLeast", "A&t least"},
    {"SearchForm", "SAdvOptionsAtMost", "At &most"},
    {"SearchForm", "SSizeKBUnit", "KB"},
    {"SearchForm", "SAdvOptionsFileAttr", "File Attributes"},
    {"SearchForm", "SAdvOptionsReadOnly", "Re&ad only"},
    {"SearchForm", "SAdvOptionsHidden", "Hidde&n"},
    {"SearchForm", "SAdvOptionsSystem", "S&ystem"},
    {"SearchForm", "SAdvOptionsArchive", "Archi&ve"},
    {"SearchForm", "SAdvOptionsFileTime", "File Time"},
    {"SearchForm", "SAdvOptionsCreatedIn", "C&reated in"},
    {"SearchForm", "SAdvOptionsLastAccessedIn", "&Last Accessed in"},
    {"SearchForm", "SAdvOptionsModifiedIn", "Mo&dified in"},
    {"SearchForm", "SDays", "days"},
    {"SearchForm", "SFoundFileCount", "%d file(s) found"},
    {"SearchForm", "SCurSearchDirPrompt", "Current search in: "},
    {"SearchForm", "SSearchResultsPrompt", "Search Res&ults:"},
    {"SearchForm", "SSearchResultNameCol", "File Name"},
    {"SearchForm", "SSearchResultDirCol", "Directory"},
    {"SearchForm", "SSearchResultSizeCol", "Size(bytes)"},
    {"SearchForm", "SSearchResultCreatedCol", "Created"},
    {"SearchForm", "SSearchResultLastAccessedCol", "Last Accessed"},
    {"SearchForm", "SSearchResultLastModifiedCol", "Last Modified"},
    {"SearchForm", "SAddSelectedCaption", "&Add Selected"},
    {"SearchForm", "SSelectAllCaption", "&Select All"},
    {"SearchForm", "SUnselectAllCaption", "&Unselect All"},
    {"SearchFormMessages", "SInvalidMinMaxFileSize",
     "For file size, at least value must be less than or equal to at most value! Please correct "
     "the values!"},
    {"SearchFormMessages", "SSearchCancelled", "Search is cancelled by the user!"},
    {"SearchFormMessages", "SSearchCompleted", "Search is completed. %d file(s) found."},
    {"SearchFormMessages", "SSelSearchFile",
     "Please select the file(s) to be repaired from the search results!"},
    {"SearchFormMessages", "SCancelSearchConfirm",
     "Cancel the current search and close the search window?"},
    {"SearchFormHints", "ScmbDirectoryHint", "Select or input the folder where file is searched"},
    {"SearchFormHints", "SbtnSelectDirHint", "Browse and select the folder where file is searched"},
    {"SearchFormHints", "SbtnAdvOptionsHint", "Show/Hide advanced search options"},
    {"SearchFormHints", "SgbFileSizeHint", "Search criteria on file size"},
    {"SearchFormHints", "SchkFileMinSizeHint", "If selected, file size must >= xxx KB"},
    {"SearchFormHints", "SchkFileMaxSizeHint", "If selected, file size must <= xxx KB"},
    {"SearchFormHints", "SgbFileAttrHint", "Search criteria on file attributes"},
    {"SearchFormHints", "SchkFileReadOnlyAttrHint", "If selected, file must be read-only"},
    {"SearchFormHints", "SchkFileHiddenAttrHint", "If selected, only hidden file will be searched"},
    {"SearchFormHints", "SchkFileSystemAttrHint", "If selected, only system file will be searched"},
    {"SearchFormHints", "SchkFileArchiveAttrHint",
     "If selected, only archive file will be searched"},
    {"SearchFormHints", "SgbFileTimeHint", "Search criteria on file time"},
    {"SearchFormHints", "SchkFileCreatedTimeHint",
     "If selected, file must be created in specified days"},
    {"SearchFormHints", "SchkFileLastAccessedTimeHint",
     "If selected, file is last accessed in specified days"},
    {"SearchFormHints", "SchkFileModifiedTimeHint",
     "If selected, file must be modified in specified days"},
    {"SearchFormHints", "SSearchbtnAddSelectedHint",
     "Close search window and add selected found files"},
    {"SearchFormHints", "SSearchbtnSelectAllHint", "Select all found files"},
    {"SearchFormHints", "SSearchbtnUnselectAllHint", "Unselect all found files"},
    {"SearchFormHints", "SSearchbtnCloseHint",
     "Close search window without adding any found files"},
    {"AutoUpdate", "SCheckUpdateFormTitle", "Check for Update..."},
    {"AutoUpdate", "SCheckUpdatePrompt", "Check for product updates. Please wait ..."},
    {"AutoUpdate", "SNewVersionFormTitle", "New Version Available"},
    {"AutoUpdate", "SNewVersionAvailablePrompt",
     "<B>A new version(%s) is available. Please find the what's new information below:</B>"},
    {"AutoUpdate", "SUpgradePrompt", "<B>Would you like to upgrade to the latest version?</B>"},
    {"AutoUpdate", "SNoWhatsNewInfoAvailable", "Sorry but no what's new information available!"},
    {"AutoUpdate", "SDownloadFormTitle", "Download File..."},
    {"AutoUpdate", "SDownloadProgress",
     "Download file from %s ...<BR><BR><B>%.0n bytes downloaded</B>"},
    {"AutoUpdate", "SAbortDownloadPrompt", "Would you like to abort the download process?"},
    {"AutoUpdate", "SDownloadSuccessfully",
     "Download completed successfully. Would you like to install the latest version now?"},
    {"AutoUpdate", "SDownloadFailed", "Error: Download failed!"},
    {"AutoUpdate", "SLaunchEXEError", "Error: Cannot launch the installer!"},
    {"AutoUpdate", "SChecksumMismatch",
     "Error: The downloaded package does not match the checksum the update server published. "
     "It has been deleted and was not opened."},
    {"AutoUpdate", "SUpdateServerUnreachable",
     "No update check: the update server cannot be reached (%s)."},
    {"CommonButtons", "SCloseCaption", "&Close"},
    {"CommonButtons", "SYesCaption", "&Yes"},
    {"CommonButtons", "SNoCaption", "&No"},
    {"CommonButtons", "SAbortCaption", "&Abort"},
    {"CommonButtons", "SHelpCaption", "&Help"},
    {"RepairLog", "SInfoSectionTitle", "Version, system and setting information:"},
    {"RepairLog", "SLogSectionTitle", "Log:"},
    {"RepairLog", "SRepairStart", "Start repair process ..."},
    {"RepairLog", "SRepairEnd", "Repair process completes."},
    {"RepairLog", "SRepairSrcFile", "File to be repaired: '%s'; File size: %.0n bytes"},
    {"RepairLog", "SRepairDstFile", "Output fixed file as: '%s'"},
    {"RepairLog", "SRepairAbort", "Abort repairing file '%s'."},
    {"RepairLog", "SRepairSkip", "Skip repairing file '%s'."},
    {"RepairLog", "SRepairFail", "Fail to repair file '%s'!"},
    {"RepairLog", "SRepairUserAbort", "User aborts the repair process."},
    {"RepairLog", "SMoreLikeIt", "… and %s more like it"},
    {"RepairLog", "SBatchRepairStart", "Start batch repair process ..."},
    {"RepairLog", "SBatchRepairEnd", "Batch repair process completes."},
    {"RepairLog", "SBatchRepairFileCount", "Total file(s) to be repaired: %d."},
    {"RepairLog", "SConsumedTime",
     "Consumed time: %d day(s) %d hour(s) %d minute(s) %d second(s) %d millisecond(s)."},
    {"RepairLog", "SBatchConsumedTime",
     "Batch repair consumed time: %d day(s) %d hour(s) %d minute(s) %d second(s) %d "
     "millisecond(s)."},
    {"FullMsgForm", "SRepairSuccess", "Excel workbook '%s' have been recovered successfully!"},
};

}  // namespace

// Exposes the built-in table so callers can list every section and key together with its English
// text.
const std::vector<CatalogKey>& CatalogKeys() { return kKeys; }

// Reads INI text into a map keyed by the lower-cased section and key, so lookups ignore case.
IniValues ParseIni(const std::string& text) {
  IniValues values;
  // A UTF-8 byte-order mark at the very start is dropped; otherwise it would sit before the first
  // '[' and that header would not be recognized.
  std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::string line;
  std::string section;
  // getline splits on '\n' only; the '\r' of CRLF files is removed by Trimmed.
  while (std::getline(in, line)) {
    line = Trimmed(line);
    // A line is a comment only when ';' or '#' is its first non-blank character; a ';' after a
    // value stays part of the value.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // The header name lies between '[' and the first ']'; with no ']', find yields npos, and
      // npos - 1 as the count takes the rest of the line. "[ Main ]" becomes "main".
      section = Lower(Trimmed(line.substr(1, line.find(']') - 1)));
      continue;
    }
    const std::size_t equals = line.find('=');
    // Lines without '=' and keys before any header are ignored; an empty header such as "[]" also
    // drops the keys after it, up to the next header.
    if (equals == std::string::npos || section.empty()) continue;
    // Splits at the first '=', so values may contain '='. emplace keeps the first of duplicate
    // keys and ignores later ones.
    values.emplace(std::make_pair(section, Lower(Trimmed(line.substr(0, equals)))),
                   WithoutEnclosingQuotes(Trimmed(line.substr(equals + 1))));
  }
  return values;
}

// An unreadable file gives empty text, so the catalog has no translations and every lookup falls
// back to English.
Catalog Catalog::Load(const std::string& path) {
  Catalog catalog;
  // Read in binary mode so bytes reach ParseIni unchanged; the BOM and carriage returns are dealt
  // with there.
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  catalog.translated_ = ParseIni(text);
  // Each translated value is cut to kCatalogValueLimit code points, never mid-character.
  for (auto& [name, value] : catalog.translated_)
    value = FirstCharacters(value, kCatalogValueLimit);
  return catalog;
}

// Translated text first, then the built-in English text, then an empty string. The result refers
// into this catalog or into static storage, so it stays valid only while the catalog lives.
const std::string& Catalog::Text(const std::string& section, const std::string& key) const {
  static const std::string kNone;
  const auto found = translated_.find({Lower(section), Lower(key)});
  // An empty translated value counts as missing, so the English text is used instead.
  if (found != translated_.end() && !found->second.empty()) return found->second;
  // Built once, on the first lookup that needs English; function-local static initialization runs
  // only once even with concurrent callers.
  static const IniValues english = [] {
    IniValues texts;
    for (const CatalogKey& entry : kKeys)
      texts[{Lower(entry.section), Lower(entry.key)}] = entry.english;
    return texts;
  }();
  const auto builtIn = english.find({Lower(section), Lower(key)});
  // A pair unknown in both maps gives the shared empty string rather than failing.
  return builtIn != english.end() ? builtIn->second : kNone;
}

// Substitutes `values` in order for printf-like conversions without formatting them: each value is
// inserted as given, and width and precision are ignored.
std::string FillText(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A '%' that is the last character is copied as it is.
    if (text[at] != '%' || at + 1 >= text.size()) {
      out += text[at];
      continue;
    }
    // "%%" becomes one '%': "%u%% completed" with {"40"} gives "40% completed".
    if (text[at + 1] == '%') {
      out += '%';
      ++at;
      continue;
    }
    // A conversion: flags, width and precision, then one of s, d, u, n.
    std::size_t end = at + 1;
    // Skips flags, digits, '.', sign and space: in "%.0n" the scan passes ".0" and stops on 'n'.
    while (end < text.size() &&
           std::string_view("0123456789.-+ ").find(text[end]) != std::string_view::npos)
      ++end;
    // A conversion is replaced only while a value remains; "Stage %u of 4 : " filled with no
    // values stays unchanged.
    if (end < text.size() && std::string_view("sdun").find(text[end]) != std::string_view::npos &&
        next < values.size()) {
      out += values[next++];
      // `at` moves onto the conversion letter, and the loop's ++at then steps past it.
      at = end;
      continue;
    }
    // For an unknown conversion such as "%x", or once the values run out, only the '%' is copied
    // here; the characters after it are copied as ordinary text on later passes.
    out += text[at];
  }
  return out;
}

// Taken relative to the program's folder: up one level, then into share/quorvane/lang. The path is
// not normalized.
std::string CatalogFolder() { return ProgramFolder() + "/../share/quorvane/lang"; }
// Built the same way as CatalogFolder, ending in share/quorvane/help.
std::string HelpFolder() { return ProgramFolder() + "/../share/quorvane/help"; }

// Fills the label with days, hours and minutes only; seconds and milliseconds are dropped.
// 90,061,000 ms is 90,061 s, giving 1 day, 25 % 24 = 1 hour and 1,501 % 60 = 1 minute.
std::string ElapsedLabelText(uint64_t milliseconds, const Catalog& catalog) {
  // Integer division truncates, so 59,999 ms counts as 59 seconds and shows 0 minutes.
  const uint64_t seconds = milliseconds / 1000;
  return FillText(catalog.Text("MainForm", "SConsumedTimeLabel"),
                  {std::to_string(seconds / 86400), std::to_string(seconds / 3600 % 24),
                   std::to_string(seconds / 60 % 60)});
}

}  // namespace kendor::console
