// package_builder.h -- small packages and folders built by the tests themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kendor::test {

struct Member {
  std::string name;
  std::string data;
};

// A ZIP archive of the members, deflated (or stored), with its central directory.
std::string BuildZip(const std::vector<Member>& members, bool deflate = true);

// A table part of one sheet: the sheet's relationships name it whether or not it is there.
struct TablePart {
  std::size_t sheet = 0;  // 0-based index into PackageLayout::sheets
  std::string xml;        // table XML; empty: the part is missing from the package
};

// A link to another workbook: its part and the other workbook's path. The workbook part lists
// it in externalReferences whether or not the part is there.
struct LinkPart {
  std::string xml;     // externalLink XML naming its target rId1; empty: the part is missing
  std::string target;  // the other workbook, TargetMode="External"
};

// The parts of a minimal package: content types, relationships, a workbook listing the sheets
// (name, part) with their relationships, optional shared strings, styles and table parts.
struct PackageLayout {
  std::vector<std::pair<std::string, std::string>> sheets;  // sheet name, sheet XML
  std::string sharedStrings;                                // sst XML, or empty
  std::string styles;                                       // styleSheet XML, or empty
  std::string workbookPr;                                   // e.g. R"(<workbookPr date1904="1"/>)"
  std::string afterSheets;  // workbook part markup after the sheet list, e.g. definedNames
  std::vector<TablePart> tables;
  std::vector<LinkPart> links;  // listed right after the sheets, before afterSheets
};
std::vector<Member> PackageMembers(const PackageLayout& layout);

// An externalLink part for a workbook with one sheet, Sheet1, whose A1 holds `cached`.
std::string LinkXml(const std::string& cached);

// A worksheet part with the given sheetData content.
std::string SheetXml(const std::string& sheetData);

// A table part: name (also its displayName), ref, column names, and how many header and totals
// rows it has.
std::string TableXml(const std::string& name, const std::string& ref,
                     const std::vector<std::string>& columns, int headerRows = 1,
                     int totalsRows = 0);

void WriteFile(const std::filesystem::path& path, const std::string& data);
std::string ReadFile(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed by the destructor.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kendor::test
