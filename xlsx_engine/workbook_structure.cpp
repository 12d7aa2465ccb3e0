// workbook_structure.cpp -- the sheet list, the workbook's relationships and the worksheet files.
#include "workbook_structure.h"

#include <sys/stat.h>

#include <filesystem>

#include "folder_listing.h"
#include "kendor/spreadsheet/case_folding.h"
#include "paths.h"
#include "sheet_layout.h"
#include "xml_scanner.h"

namespace kendor {
namespace {

// Counter of generated sheet names; lives as long as the library.
uint32_t generatedNameCounter = 1;

// Only the ASCII letters a to z are raised; every other byte, including each byte of a multi-byte
// UTF-8 sequence, is kept, so comparisons built on this ignore case only for ASCII letters.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// lstat looks at the path itself, so a symbolic link counts as existing even when its target does
// not.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Walks the elements `element` of a part and hands each one's two attributes to `add`; an element
// missing either attribute ends the walk.
template <typename Add>
void ReadAttributePairs(const CXLSXFile5& file, const std::string& path, std::string_view element,
                        std::string_view first, std::string_view second, Add add) {
  XmlPartScanner part(&file.Communicator());
  // An empty path means the part was not found: `add` is never called and the caller's list stays
  // empty.
  if (path.empty() || !part.Open(path)) return;
  uint64_t position = 0;
  ElementBounds bounds;
  while (part.FindElement(position, part.Length(), element, bounds)) {
    // The next search resumes at this element's content end, so the same start tag is not found
    // twice.
    position = bounds.contentEnd;
    std::string a;
    std::string b;
    if (!part.ReadAttribute(bounds, first, a) || !part.ReadAttribute(bounds, second, b)) return;
    add(std::move(a), std::move(b));
  }
}

// Only "1" and any ASCII casing of "true" count; "0", "false" and an empty value give false.
bool IsTrueText(std::string_view text) { return text == "1" || UpperAscii(text) == "TRUE"; }

bool ReadDate1904(const CXLSXFile5& file, const std::string& path) {
  XmlPartScanner part(&file.Communicator());
  if (!part.Open(path)) return false;
  ElementBounds bounds;
  std::string value;
  // A missing workbookPr element or date1904 attribute gives false, so the workbook keeps the 1900
  // date system.
  return part.FindElement(0, part.Length(), "workbookPr", bounds) &&
         part.ReadAttribute(bounds, "date1904", value) && IsTrueText(value);
}

// A localSheetId as written: decimal digits only, else -1 (no sheet).
int64_t SheetPosition(const std::string& text) {
  // At most nine digits keeps the value below 10^9, so it cannot overflow; "3" gives 3, while "-1"
  // and "12a" give -1.
  if (text.empty() || text.size() > 9) return -1;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<XLSX_DEFINED_NAME> ReadDefinedNames(const CXLSXFile5& file, const std::string& path) {
  std::vector<XLSX_DEFINED_NAME> names;
  XmlPartScanner part(&file.Communicator());
  if (!part.Open(path)) return names;
  uint64_t position = 0;
  ElementBounds bounds;
  while (part.FindElement(position, part.Length(), "definedName", bounds)) {
    position = bounds.contentEnd;
    XLSX_DEFINED_NAME name;
    // A nameless entry is dropped, but `position` has already moved past it, so the walk goes on.
    if (!part.ReadAttribute(bounds, "name", name.name) || name.name.empty()) continue;
    std::string attribute;
    // Without the attribute, the name keeps the default of -1 and stays workbook-level.
    if (part.ReadAttribute(bounds, "localSheetId", attribute))
      name.localSheetId = SheetPosition(attribute);
    name.hidden = part.ReadAttribute(bounds, "hidden", attribute) && IsTrueText(attribute);
    // Markup cannot stand inside the formula: a name whose end tag was lost ends there.
    uint64_t contentEnd = bounds.contentEnd;
    uint64_t markup = 0;
    // For example, "Sheet1!$A$1<definedName ..." whose end tag was lost yields the formula
    // "Sheet1!$A$1".
    if (part.FindPattern(bounds.contentStart, contentEnd, "<", false, markup)) contentEnd = markup;
    name.formula = part.ReadText(bounds.contentStart, contentEnd - bounds.contentStart);
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> ReadExternalReferenceIds(const CXLSXFile5& file, const std::string& path) {
  std::vector<std::string> ids;
  XmlPartScanner part(&file.Communicator());
  if (!part.Open(path)) return ids;
  uint64_t position = 0;
  ElementBounds bounds;
  while (part.FindElement(position, part.Length(), "externalReference", bounds)) {
    position = bounds.contentEnd;
    std::string id;
    // Kept even when empty: the position is what numbers the links.
    part.ReadAttribute(bounds, "r:id", id);
    ids.push_back(std::move(id));
  }
  return ids;
}

std::string FolderOf(const std::string& path) {
  // A path without a separator has no folder and gives an empty string.
  const std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Follows `relative` (already normalised, inside the work folder) from `root`, taking each
// component as written when it exists and else the first entry equal to it ignoring case.
std::string ResolveCase(const std::string& root, const std::filesystem::path& relative) {
  std::string path = root;
  for (const auto& component : relative) {
    const std::string name = component.string();
    std::string next = AddTrailingBackslash(path) + name;
    if (!Exists(next)) {
      // A component that matches nothing, even ignoring case, is kept as written, so the returned
      // path may not exist.
      for (const FolderEntry& entry : ListFolder(path)) {
        if (UpperAscii(entry.name) == UpperAscii(name)) {
          next = AddTrailingBackslash(path) + entry.name;
          break;
        }
      }
    }
    path = next;
  }
  return path;
}

}  // namespace

std::size_t ReadSheetList(const CXLSXFile5& file, const std::string& workFolder,
                          PackageParts& parts) {
  // Every output field is reset first, so a second call replaces the earlier results instead of
  // adding to them.
  parts.sheets.clear();
  parts.definedNames.clear();
  parts.externalReferenceIds.clear();
  parts.date1904 = false;
  const std::string workbook = FindPart(workFolder, "workbook.xml", false);
  parts.workbookFolder =
      workbook.empty() ? AddTrailingBackslash(workFolder) + "xl" : FolderOf(workbook);
  if (workbook.empty()) return 0;
  ReadAttributePairs(file, workbook, "sheet", "name", "r:id",
                     [&](std::string name, std::string id) {
                       parts.sheets.push_back({std::move(name), std::move(id), {}});
                     });
  // Each of these readers opens the workbook part again with its own scanner.
  parts.date1904 = ReadDate1904(file, workbook);
  ReadSheetStates(file, workbook, parts);
  parts.definedNames = ReadDefinedNames(file, workbook);
  parts.externalReferenceIds = ReadExternalReferenceIds(file, workbook);
  return parts.sheets.size();
}

std::size_t ReadRelationships(const CXLSXFile5& file, const std::string& workFolder,
                              PackageParts& parts) {
  parts.relationships.clear();
  std::string rels =
      FindPart(AddTrailingBackslash(parts.workbookFolder) + "_rels", "workbook.xml.rels", false);
  // When no relationship part sits beside the workbook part, the first one found anywhere in the
  // work folder is used.
  if (rels.empty()) rels = FindPart(workFolder, "workbook.xml.rels", false);
  ReadAttributePairs(file, rels, "Relationship", "Id", "Target",
                     [&](std::string id, std::string target) {
                       parts.relationships.push_back({std::move(id), std::move(target)});
                     });
  return parts.relationships.size();
}

std::size_t ListSheetFiles(const std::string& workFolder, PackageParts& parts) {
  parts.sheetFiles.clear();
  const std::string folder = FindPart(workFolder, "worksheets", true);
  if (folder.empty()) return 0;
  for (const FolderEntry& entry : ListFolder(folder)) {
    // Only plain files are listed; subfolders of the worksheets folder are skipped, and every file
    // starts out unused.
    if (!entry.isFolder)
      parts.sheetFiles.push_back({AddTrailingBackslash(folder) + entry.name, false});
  }
  return parts.sheetFiles.size();
}

std::string SheetPartPath(const std::string& workFolder, const std::string& workbookFolder,
                          const XML_RELATIONSHIP& relationship) {
  namespace fs = std::filesystem;
  std::string target = relationship.target;
  for (char& c : target) {
    if (c == '\\') c = '/';
  }
  // Backslashes are turned into slashes first, so a target such as "worksheets\sheet1.xml" splits
  // into path components.
  if (target.empty()) return {};
  const fs::path root = fs::path(RemoveTrailingBackslash(workFolder)).lexically_normal();
  const fs::path base = target.front() == '/' ? root : fs::path(workbookFolder);
  // For example, with work folder "/t/w", workbook folder "/t/w/xl" and target
  // "worksheets/sheet1.xml", the relative path becomes "xl/worksheets/sheet1.xml"; for
  // "/xl/a.xml", relative_path drops the leading slash and the path is built from the root.
  const fs::path wanted = (base / fs::path(target).relative_path()).lexically_normal();
  const fs::path relative = wanted.lexically_relative(root);
  // The relative path is empty when the target resolves to the root itself, and starts with ".."
  // when it escapes, for example with "../../x".
  if (relative.empty() || *relative.begin() == "..") return {};
  return ResolveCase(root.string(), relative);
}

void MarkSheetFileUsed(std::vector<XLSX_SHEET_FILE>& sheetFiles, const std::string& path) {
  const std::string wanted = UpperAscii(path);
  for (XLSX_SHEET_FILE& file : sheetFiles) {
    // Every matching entry is marked, duplicates included, not just the first.
    if (UpperAscii(file.path) == wanted) file.used = true;
  }
}

std::string SheetFileTitle(const std::string& path) { return FileNamePart(StripExtension(path)); }

// Keyed as the application compares sheet names, so a name the map calls free is one the
// application takes.
bool CSheetNameMap::Contains(std::string_view name) const {
  return names_.count(spreadsheet::CaseFolded(name)) != 0;
}

void CSheetNameMap::Add(std::string_view name) { names_.insert(spreadsheet::CaseFolded(name)); }

std::string UniqueSheetName(std::string_view base, const CSheetNameMap& names) {
  std::string name(base);
  // The counter advances only for an empty base, and it advances even when the generated name
  // later needs a suffix.
  if (name.empty()) name = "Recovered_Sheet" + std::to_string(generatedNameCounter++);
  if (!names.Contains(name)) return name;
  // For example, with "Data" and "Data(0)" taken, the result is "Data(1)".
  for (uint32_t number = 0; number < 0xFFFFFFFFu; ++number) {
    std::string candidate = name + "(" + std::to_string(number) + ")";
    if (!names.Contains(candidate)) return candidate;
  }
  // Only when every suffix is taken does the name come back unchanged, even though it is in use.
  return name;
}

// UniqueSheetName does not record its result; the caller must add the chosen name, or the next
// call can return the same name.
void AddSheetName(std::string_view name, CSheetNameMap& names) { names.Add(name); }

}  // namespace kendor
