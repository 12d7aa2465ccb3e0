// workbook_structure.h -- which worksheets a package has, what they are called, which part
// holds each one, and how the output names them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "xlsx_defs.h"
#include "xlsx_file.h"

namespace kendor {

// Reads the sheet entries (name and r:id) of the package's "workbook.xml", its folder, its
// date system and its defined names into `parts`. A sheet entry without both attributes ends
// the list; a definedName without a name is skipped. Returns the number of sheets.
std::size_t ReadSheetList(const CXLSXFile5& file, const std::string& workFolder,
                          PackageParts& parts);
// Reads the workbook's relationships (Id and Target), from the relationship part beside the
// workbook part when there is one, else from the first "workbook.xml.rels" found.
std::size_t ReadRelationships(const CXLSXFile5& file, const std::string& workFolder,
                              PackageParts& parts);
// Lists every file of the first folder named "worksheets" as a candidate worksheet part.
std::size_t ListSheetFiles(const std::string& workFolder, PackageParts& parts);

// The file a relationship's target names: an absolute part name ("/xl/...") from the package
// root, anything else from the workbook part's folder; "." and ".." are resolved, and each
// component that does not exist as written is matched ignoring case. Empty when the target
// would lead outside the work folder.
std::string SheetPartPath(const std::string& workFolder, const std::string& workbookFolder,
                          const XML_RELATIONSHIP& relationship);
// Marks every entry of the list whose path equals `path` (ignoring case) as used.
void MarkSheetFileUsed(std::vector<XLSX_SHEET_FILE>& sheetFiles, const std::string& path);
// The file name without folder and extension: ".../worksheets/sheet3.xml" gives "sheet3".
std::string SheetFileTitle(const std::string& path);

// The names given to the output's worksheets, compared with ASCII letters upper-cased.
class CSheetNameMap {
 public:
  bool Contains(std::string_view name) const;
  void Add(std::string_view name);
  void Clear() { names_.clear(); }

 private:
  std::unordered_set<std::string> names_;
};

// `base`, or "Recovered_Sheet<n>" for an empty base (n from a process-wide counter); when that
// is taken, the first free "<name>(0)", "<name>(1)", ...
std::string UniqueSheetName(std::string_view base, const CSheetNameMap& names);
void AddSheetName(std::string_view name, CSheetNameMap& names);

}  // namespace kendor
