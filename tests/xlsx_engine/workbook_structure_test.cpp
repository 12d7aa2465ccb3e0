// Workbook structure: sheet list, relationships and their targets, worksheet files, part lookup
// in an unpacked tree, and the names the output gives its worksheets.
#include "workbook_structure.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "folder_listing.h"
#include "package_builder.h"
#include "text_ids.h"

namespace kendor {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::WriteFile;

// Members are built in declaration order, so communicator_ (no callback, no context) exists before
// file_ takes it. work_ is the root of the unpacked tree, and parts_ collects whatever the readers
// find in it.
class WorkbookStructureTest : public ::testing::Test {
 protected:
  CCommunicator communicator_{nullptr, nullptr, TessaryApp()};
  CXLSXFile5 file_{communicator_};
  ScratchFolder work_{"structure"};
  PackageParts parts_;
};

// Reading stops at the first sheet entry without r:id, so "Three" is dropped even though it has
// one. The count is 1, and date1904 and the workbook folder are still filled in.
TEST_F(WorkbookStructureTest, SheetEntryWithoutRelationshipIdEndsTheList) {
  WriteFile(work_ / "xl/workbook.xml",
            R"(<workbook><workbookPr date1904="1"/><sheets><sheet name="One" r:id="rId1"/>)"
            R"(<sheet name="Two"/><sheet name="Three" r:id="rId3"/></sheets></workbook>)");
  ASSERT_EQ(1u, ReadSheetList(file_, work_.Path().string(), parts_));
  EXPECT_EQ("One", parts_.sheets[0].name);
  EXPECT_EQ("rId1", parts_.sheets[0].relationshipId);
  EXPECT_TRUE(parts_.date1904);
  EXPECT_EQ((work_ / "xl").string(), parts_.workbookFolder);
}

// The element names carry an x: prefix, and date1904 accepts "true" as well as "1".
TEST_F(WorkbookStructureTest, PrefixedWorkbookElementsAreRead) {
  WriteFile(
      work_ / "xl/workbook.xml",
      R"(<x:workbook><x:workbookPr date1904="true"/><x:sheets><x:sheet name="P" r:id="rId1"/></x:sheets></x:workbook>)");
  ASSERT_EQ(1u, ReadSheetList(file_, work_.Path().string(), parts_));
  EXPECT_EQ("P", parts_.sheets[0].name);
  EXPECT_TRUE(parts_.date1904);
}

// The workbook is found outside xl/, and its relationships are read from the _rels folder beside
// it. All three are counted, even the one whose target climbs above the root.
TEST_F(WorkbookStructureTest, WorkbookInAnUnexpectedFolderIsFoundAndItsTargetsResolveThere) {
  WriteFile(work_ / "Other/Book/workbook.xml",
            R"(<workbook><sheets><sheet name="S" r:id="r1"/></sheets></workbook>)");
  WriteFile(work_ / "Other/Book/_rels/workbook.xml.rels",
            R"(<Relationships><Relationship Id="r1" Target="Sheets/s.xml"/>)"
            R"(<Relationship Id="r2" Target="/xl/worksheets/sheet1.xml"/>)"
            R"(<Relationship Id="r3" Target="../../../etc/passwd"/></Relationships>)");
  // The folder and file exist only in upper case, so resolving Sheets/s.xml has to match names
  // ignoring case.
  WriteFile(work_ / "Other/Book/SHEETS/S.XML", "<c/>");
  WriteFile(work_ / "xl/worksheets/sheet1.xml", "<c/>");
  const std::string root = work_.Path().string();
  ReadSheetList(file_, root, parts_);
  ASSERT_EQ(3u, ReadRelationships(file_, root, parts_));
  // Relative: from the workbook's own folder, case matched to the tree; absolute: from the root.
  EXPECT_EQ((work_ / "Other/Book/SHEETS/S.XML").string(),
            SheetPartPath(root, parts_.workbookFolder, parts_.relationships[0]));
  EXPECT_EQ((work_ / "xl/worksheets/sheet1.xml").string(),
            SheetPartPath(root, parts_.workbookFolder, parts_.relationships[1]));
  // A target that leads above the package root yields an empty path instead of a file.
  EXPECT_EQ("", SheetPartPath(root, parts_.workbookFolder, parts_.relationships[2]));
}

// Natural order compares digit runs as numbers, so sheet2 comes before sheet10, and case is
// ignored, so Sheet1 comes first. The file under _rels is not counted.
TEST_F(WorkbookStructureTest, WorksheetFilesAreListedInNaturalOrderWithoutSubfolders) {
  for (const char* name : {"sheet10.xml", "sheet2.xml", "Sheet1.xml"})
    WriteFile(work_ / "xl/worksheets" / name, "");
  WriteFile(work_ / "xl/worksheets/_rels/sheet1.xml.rels", "");
  ASSERT_EQ(3u, ListSheetFiles(work_.Path().string(), parts_));
  EXPECT_EQ("Sheet1", SheetFileTitle(parts_.sheetFiles[0].path));
  EXPECT_EQ("sheet2", SheetFileTitle(parts_.sheetFiles[1].path));
  EXPECT_EQ("sheet10", SheetFileTitle(parts_.sheetFiles[2].path));
  // The path is matched ignoring case, so the upper-case spelling marks the sheet2 entry and no
  // other.
  MarkSheetFileUsed(parts_.sheetFiles, (work_ / "XL/WORKSHEETS/SHEET2.XML").string());
  EXPECT_FALSE(parts_.sheetFiles[0].used);
  EXPECT_TRUE(parts_.sheetFiles[1].used);
}

// The last argument selects folders (true) or files (false), so "worksheets" asked for as a file
// is not found.
TEST_F(WorkbookStructureTest, FindPartMatchesNamesIgnoringCaseAndDeleteEmptiesTheTree) {
  WriteFile(work_ / "a/B/StYlEs.XmL", "x");
  WriteFile(work_ / "a/worksheets/x.xml", "x");
  const std::string root = work_.Path().string();
  EXPECT_EQ((work_ / "a/B/StYlEs.XmL").string(), FindPart(root, "styles.xml", false));
  EXPECT_EQ((work_ / "a/worksheets").string(), FindPart(root, "WORKSHEETS", true));
  EXPECT_EQ("", FindPart(root, "worksheets", false));
  // Only the contents are removed; the root folder itself remains and ends up empty.
  EXPECT_TRUE(DeleteFolderContents(root));
  EXPECT_TRUE(fs::exists(work_.Path()));
  EXPECT_TRUE(fs::is_empty(work_.Path()));
}

// A clash, ignoring case, gets the lowest free "(n)" suffix while keeping the spelling asked for.
// "DATA" becomes DATA(0), and once that is taken "data" becomes data(1). An empty name yields a
// generated name that differs on each call.
TEST(SheetNameTest, NamesAreMadeUniqueIgnoringCase) {
  CSheetNameMap names;
  AddSheetName("Data", names);
  EXPECT_EQ("DATA(0)", UniqueSheetName("DATA", names));
  AddSheetName("DATA(0)", names);
  EXPECT_EQ("data(1)", UniqueSheetName("data", names));
  EXPECT_EQ("Other", UniqueSheetName("Other", names));
  AddSheetName("Ґрунт", names);  // folded as the application folds: across Unicode
  EXPECT_EQ("ґрунт(0)", UniqueSheetName("ґрунт", names));
  const std::string generated = UniqueSheetName("", names);
  EXPECT_EQ(0u, generated.find("Recovered_Sheet"));
  EXPECT_NE(generated, UniqueSheetName("", names));  // the counter advances on every use
}

}  // namespace
}  // namespace kendor
