// package_builder.cpp -- ZIP archives and packages for the tests.
#include "package_builder.h"

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "zlib_codec.h"

namespace kendor::test {
namespace {

// Appends the low 16 bits of value little-endian, low byte first, as ZIP header fields are stored.
// Higher bits are dropped, so lengths and counts passed here must stay below 65,536.
void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
// Two 16-bit halves, low half first: 0x04034b50 becomes the bytes 50 4b 03 04.
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

// Builds the archive in one pass. Each member's local header and data go to archive, while its
// central directory entry, which points back at that header, is gathered in directory; the
// directory and the end record follow the last member. Fields are 32-bit with no ZIP64 records,
// and times, dates, extras and comments are zero. An empty list gives only the 22-byte end record.
// One stored member "a" holding "xy" gives a 33-byte local entry, a 47-byte directory entry and
// 102 bytes in all.
std::string BuildZip(const std::vector<Member>& members, bool deflate) {
  std::string archive;
  std::string directory;
  for (const Member& member : members) {
    // The CRC is taken over the uncompressed bytes, which is what readers check after inflating.
    const uint32_t crc = testing::Crc32(member.data);
    // Raw deflate, with no zlib header, is the stream ZIP method 8 expects; with deflate false the
    // bytes are stored unchanged.
    const std::string data = deflate ? testing::RawDeflate(member.data) : member.data;
    // Read before the header is written, so it is the header's own start, which the central entry
    // must record.
    const auto offset = static_cast<uint32_t>(archive.size());
    // Local header: version needed 20, no flags, method 8 or 0, zero time and date, then CRC,
    // compressed and uncompressed sizes, name length and zero extra length; the name and data
    // follow directly.
    Put32(archive, 0x04034b50);
    Put16(archive, 20);
    Put16(archive, 0);
    Put16(archive, deflate ? 8 : 0);
    Put32(archive, 0);
    Put32(archive, crc);
    Put32(archive, static_cast<uint32_t>(data.size()));
    Put32(archive, static_cast<uint32_t>(member.data.size()));
    Put16(archive, static_cast<uint32_t>(member.name.size()));
    Put16(archive, 0);
    archive += member.name + data;
    // Repeats the local header's method, CRC, sizes and name, adding zero comment length, disk and
    // attributes and the offset saved above.
    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, 0);
    Put16(directory, deflate ? 8 : 0);
    Put32(directory, 0);
    Put32(directory, crc);
    Put32(directory, static_cast<uint32_t>(data.size()));
    Put32(directory, static_cast<uint32_t>(member.data.size()));
    Put16(directory, static_cast<uint32_t>(member.name.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += member.name;
  }
  // The last member ends here, so this is where the directory starts.
  const auto directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  // End record: disk numbers 0, the member count twice (this disk and in all), the directory's
  // size and offset, and an empty comment.
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint32_t>(members.size()));
  Put16(archive, static_cast<uint32_t>(members.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

// The content goes in unescaped, so it must already be well-formed cell markup, such as row
// elements.
std::string SheetXml(const std::string& sheetData) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         sheetData + "</sheetData></worksheet>";
}

// The id is always 1 and name also serves as displayName; name, ref and column names are written
// without escaping.
std::string TableXml(const std::string& name, const std::string& ref,
                     const std::vector<std::string>& columns, int headerRows, int totalsRows) {
  std::ostringstream xml;
  xml << R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      << R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name=")"
      << name << R"(" displayName=")" << name << R"(" ref=")" << ref << R"(" headerRowCount=")"
      << headerRows << R"(" totalsRowCount=")" << totalsRows << R"("><tableColumns count=")"
      << columns.size() << R"(">)";
  // Column ids count from 1 in list order, so {"Item", "Amount", "Dbl#"} gets ids 1, 2 and 3.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    xml << R"(<tableColumn id=")" << i + 1 << R"(" name=")" << columns[i] << R"("/>)";
  }
  xml << "</tableColumns></table>";
  return xml.str();
}

namespace {

// Each sheet's relationship part naming its tables, and the table parts that are there.
void AddTableParts(const PackageLayout& layout, std::ostringstream& types,
                   std::vector<Member>& members) {
  std::vector<std::string> sheetRels(layout.sheets.size());
  for (std::size_t i = 0; i < layout.tables.size(); ++i) {
    const TablePart& table = layout.tables[i];
    // Tables are numbered across the workbook, not per sheet: the second table overall is
    // table2.xml under rIdT2, whichever sheet holds it.
    const std::string n = std::to_string(i + 1);
    // The .at call throws std::out_of_range when a table names a sheet index past the end of
    // layout.sheets.
    sheetRels.at(table.sheet) +=
        R"(<Relationship Id="rIdT)" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table)" +
        n + R"(.xml"/>)";
    // The relationship is already written, so an empty xml leaves the sheet naming a part the
    // package lacks, with no override for it.
    if (table.xml.empty()) continue;
    types
        << R"(<Override PartName="/xl/tables/table)" << n
        << R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)";
    members.push_back({"xl/tables/table" + n + ".xml", table.xml});
  }
  // Only sheets with at least one table get a relationship part, named by the 1-based sheet
  // number: index 0 gives sheet1.xml.rels.
  for (std::size_t i = 0; i < sheetRels.size(); ++i) {
    if (sheetRels[i].empty()) continue;
    members.push_back(
        {"xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             sheetRels[i] + "</Relationships>"});
  }
}

}  // namespace

namespace {

// The externalReferences list, the links' relationships and their parts.
void AddLinkParts(const PackageLayout& layout, std::ostringstream& types,
                  std::ostringstream& workbook, std::ostringstream& rels,
                  std::vector<Member>& members) {
  // With no links nothing is written, so the workbook gets no empty externalReferences element.
  if (layout.links.empty()) return;
  workbook << "<externalReferences>";
  for (std::size_t i = 0; i < layout.links.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // The workbook's r:id and its relationship's Id share the rIdL prefix and number, keeping them
    // matched and apart from the sheets' rId numbers.
    workbook << R"(<externalReference r:id="rIdL)" << n << R"("/>)";
    rels
        << R"(<Relationship Id="rIdL)" << n
        << R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink" Target="externalLinks/externalLink)"
        << n << R"(.xml"/>)";
    // An empty xml keeps the workbook's reference and relationship but adds no part, override or
    // relationship part.
    if (layout.links[i].xml.empty()) continue;
    types
        << R"(<Override PartName="/xl/externalLinks/externalLink)" << n
        << R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml"/>)";
    members.push_back({"xl/externalLinks/externalLink" + n + ".xml", layout.links[i].xml});
    // The rId1 here is the id LinkXml's externalBook names; the target is inserted unescaped.
    members.push_back(
        {"xl/externalLinks/_rels/externalLink" + n + ".xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath" Target=")" +
             layout.links[i].target + R"(" TargetMode="External"/></Relationships>)"});
  }
  workbook << "</externalReferences>";
}

}  // namespace

// A1 of the single sheet Sheet1 caches the value under sheetId 0; cached goes between the v tags
// as given.
std::string LinkXml(const std::string& cached) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><externalBook r:id="rId1">)"
         R"(<sheetNames><sheetName val="Sheet1"/></sheetNames><sheetDataSet><sheetData sheetId="0">)"
         R"(<row r="1"><cell r="A1"><v>)" +
         cached + R"(</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>)";
}

// Fills four streams: content types, the workbook, its relationships and the member list, with
// sheets first, then shared strings, styles, tables and links. The fixed parts go to the front
// only after every stream is closed, because the content types need every override first. Two
// sheets with shared strings and styles give 8 members. An empty layout still gives the 4 fixed
// parts, with an empty sheet list.
std::vector<Member> PackageMembers(const PackageLayout& layout) {
  std::ostringstream types;
  types
      << R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      << R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      << R"(<Default Extension="xml" ContentType="application/xml"/>)"
      << R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
  std::ostringstream workbook;
  workbook
      << R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      << R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      << layout.workbookPr << "<sheets>";
  std::ostringstream rels;
  rels
      << R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  std::vector<Member> members;
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    // The 1-based number serves as sheetId, the relationship's rId and the part name, so index i
    // is always sheetN.xml with N = i + 1.
    const std::string n = std::to_string(i + 1);
    types
        << R"(<Override PartName="/xl/worksheets/sheet)" << n
        << R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    // Names are written as given, so markup characters must come escaped, as in "Second &amp;
    // last".
    workbook << R"(<sheet name=")" << layout.sheets[i].first << R"(" sheetId=")" << n
             << R"(" r:id="rId)" << n << R"("/>)";
    rels
        << R"(<Relationship Id="rId)" << n
        << R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)"
        << n << R"(.xml"/>)";
    members.push_back({"xl/worksheets/sheet" + n + ".xml", layout.sheets[i].second});
  }
  // Empty shared strings or styles leave out the part, its override and its relationship alike.
  if (!layout.sharedStrings.empty()) {
    types
        << R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)";
    rels
        << R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    members.push_back({"xl/sharedStrings.xml", layout.sharedStrings});
  }
  if (!layout.styles.empty()) {
    types
        << R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
    rels
        << R"(<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    members.push_back({"xl/styles.xml", layout.styles});
  }
  // Only the content types and members change here, so the workbook's sheet list is not affected
  // by calling this before it closes.
  AddTableParts(layout, types, members);
  workbook << "</sheets>";
  AddLinkParts(layout, types, workbook, rels, members);
  types << "</Types>";
  workbook << layout.afterSheets << "</workbook>";
  rels << "</Relationships>";
  // Inserted at the front so [Content_Types].xml is the first member, followed by the root
  // relationships, the workbook and its relationships.
  members.insert(
      members.begin(),
      {{"[Content_Types].xml", types.str()},
       {"_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
       {"xl/workbook.xml", workbook.str()},
       {"xl/_rels/workbook.xml.rels", rels.str()}});
  return members;
}

void WriteFile(const std::filesystem::path& path, const std::string& data) {
  // Missing parent folders are made first; this overload throws on failure.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  // Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScratchFolder::ScratchFolder(const std::string& tag) {
  // One counter for the whole process. Together with the tag and process id, it keeps two folders
  // of one process, or of test processes run side by side, from sharing a path.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("kendor_tessary_" + tag + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(counter++));
  // Clears anything left under the same name, such as by an earlier process with the same id, so
  // the folder starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload does not throw, so a folder that cannot be removed does not end the
  // program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kendor::test
