// workbook_reader.h -- reads a saved workbook back through openpyxl, for the save tests.
#ifndef KENDOR_TESTS_SPREADSHEET_WORKBOOK_READER_H
#define KENDOR_TESTS_SPREADSHEET_WORKBOOK_READER_H

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kendor::spreadsheet::testing {

struct ReadCell {
  std::string type;    // openpyxl's data type: n, s, b, e, f, d
  std::string value;   // Python repr (ISO text for dates)
  std::string cached;  // the value as read with data_only=True
  std::string numberFormat;
};

struct ReadName {
  std::string hidden;  // "1", "0", or "-" when openpyxl does not give it
  std::string formula;
};

struct ReadWorkbook {
  int epochYear = 0;
  std::string activeSheet;
  std::vector<std::string> sheets;
  std::map<std::string, ReadCell> cells;           // key "Sheet!A1"
  std::map<std::string, std::string> arrayRanges;  // "Sheet!A1" → "A1:A3"
  std::map<std::string, ReadName> names;           // "Sheet!Name", "!Name" at workbook level
  std::string errors;                              // the reader's error output, when it failed
};

// Runs read_workbook.py with /usr/bin/python3; errors holds the output when it fails.
ReadWorkbook ReadWithOpenpyxl(const std::filesystem::path& file);

// Runs read_xls.py (xlrd) on an .xls workbook: its record lines, or the reader's output in
// `errors` when it failed.
struct XlrdListing {
  std::vector<std::string> lines;
  std::string errors;
};
XlrdListing ReadWithXlrd(const std::filesystem::path& file);

// Has LibreOffice open the workbook with recalculation on and save it as .xlsx in `folder`
// (with its own profile there); gives the saved file, or an empty path with LibreOffice's
// output in `output` when it failed.
std::filesystem::path RecalculateWithLibreOffice(const std::filesystem::path& file,
                                                 const std::filesystem::path& folder,
                                                 std::string& output);

// LibreOffice, recalculating on load, computes each of these formula cells ("Sheet!A1") of
// the workbook to the result given as the reader prints it.
inline void ExpectRecalculatedResults(const std::filesystem::path& file,
                                      const std::filesystem::path& folder,
                                      const std::map<std::string, std::string>& results) {
  std::string output;
  const auto recalculated = RecalculateWithLibreOffice(file, folder, output);
  ASSERT_FALSE(recalculated.empty()) << output;
  const ReadWorkbook read = ReadWithOpenpyxl(recalculated);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  for (const auto& [key, result] : results) {
    SCOPED_TRACE(key);
    ASSERT_EQ(read.cells.count(key), 1u);
    EXPECT_EQ(read.cells.at(key).type, "f");
    EXPECT_EQ(read.cells.at(key).cached, result);
  }
}

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a shell command and returns its exit status; its output goes to output.
int RunCommand(const std::string& command, std::string& output);

}  // namespace kendor::spreadsheet::testing

#endif  // KENDOR_TESTS_SPREADSHEET_WORKBOOK_READER_H
