// zip_package_test.cpp -- the package's ZIP container, read back by unzip and Python's zipfile.
#include "zip_package.h"

#include <gtest/gtest.h>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet::detail {
namespace {

using testing::RunCommand;
using testing::ScratchFolder;

// A part that may outgrow 4 GiB carries ZIP64 size fields from its local header on; readers
// must accept them on a part that stays small, which is what every test-sized sheet is.
TEST(ZipPackage, PartsWithAndWithoutZip64FieldsReadBack) {
  ScratchFolder folder;
  const auto file = folder.Path() / "parts.zip";
  std::string chunked;
  {
    ZipPackage package(file);
    package.AddPart("small.xml", "<a/>");
    package.BeginPart("streamed.xml", true);
    for (int i = 0; i < 3000; ++i) {
      const std::string chunk = "<row r=\"" + std::to_string(i) + "\"/>";
      chunked += chunk;
      package.Write(chunk);
    }
    package.EndPart();
    package.Finish();
  }
  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  EXPECT_EQ(
      RunCommand("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                 "sys.stdout.write(z.read('small.xml').decode() + '|' + "
                 "z.read('streamed.xml').decode())\" '" +
                     file.string() + "'",
                 output),
      0)
      << output;
  EXPECT_EQ(output, "<a/>|" + chunked);
}

TEST(ZipPackage, AFileThatCannotBeCreatedIsAnError) {
  ScratchFolder folder;
  EXPECT_THROW(ZipPackage(folder.Path() / "missing" / "out.zip"), SpreadsheetError);
}

}  // namespace
}  // namespace kendor::spreadsheet::detail
