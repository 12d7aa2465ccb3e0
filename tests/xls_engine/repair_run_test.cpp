// Whole repair runs: bad inputs, the run's messages, the temporary copy, and outputs read back
// by openpyxl.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "test_support.h"
#include "xls_builder.h"
#include "xls_file.h"

namespace kendor::test {
namespace {

// Points the engine's temporary folder at a private one for the test's lifetime.
class TempFolderScope {
 public:
  // Members are built in declaration order, so the scratch folder exists before the body points
  // TMPDIR at it. An unset TMPDIR is saved as an empty string.
  TempFolderScope() : old_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
    setenv("TMPDIR", folder_.Path().c_str(), 1);
  }
  // An empty saved value means TMPDIR was unset or empty, and either way it is unset again rather
  // than set to "".
  ~TempFolderScope() { old_.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", old_.c_str(), 1); }
  // Counts the entries in the private folder, which `directory_iterator` lists without "." and
  // "..". A count of 0 after a run means the engine left no temporary copy behind.
  std::size_t Files() const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder_.Path()),
                      std::filesystem::directory_iterator()));
  }

 private:
  ScratchFolder folder_;
  std::string old_;
};

// The fixed seed 42 gives the same 64 KiB on every run, so a failure can be reproduced. Each byte
// keeps the low 8 bits of one 32-bit draw.
Bytes RandomBytes(std::size_t size) {
  std::mt19937 random(42);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Overwrites the 16-bit sector shift field at header offset 0x1E of an otherwise well-formed
// compound file. With 0xFFFF, a size computed as 1 << shift could not be represented, so the
// engine has to reject the value rather than use it.
Bytes HeaderOnly(uint16_t sectorShift) {
  Bytes file = BuildCompoundFile({{u"Workbook", Bytes(5000, 0)}});
  PutU16(file, 0x1E, sectorShift);
  return file;
}

Bytes CyclicChains() {
  Bytes file = BuildCompoundFile({{u"Workbook", Bytes(5000, 0x41)}});
  // Rewrites the 512 bytes after the header as 128 32-bit entries, where entry i holds i, so any
  // chain read from them never advances.
  for (uint32_t i = 0; i < 128; ++i) PutU32(file, 512 + 4 * i, i);  // every sector points at itself
  return file;
}

// Every case must end like a normal run: return 0, progress from "0" to "100", exactly one source
// message, no output file and no leftover temporary file.
TEST(RepairRun, BadInputsEndWithTheRunsMessagesAndNoLeftovers) {
  ScratchFolder folder;
  // The folder named like a source file gives the "a folder as source" case a path that exists but
  // cannot be read as a file.
  std::filesystem::create_directory(folder.File("a folder.xls"));
  const struct {
    const char* what;
    std::optional<Bytes> content;  // nothing: the path is not written
    std::string name;
    const char* error;  // expected boxed error, or none
  } cases[] = {
      {"empty file", Bytes{}, "empty.xls", nullptr},
      {"zeros", Bytes(8192, 0), "zeros.xls", nullptr},
      {"random bytes", RandomBytes(65536), "random.xls", nullptr},
      {"huge declared sector shift", HeaderOnly(0xFFFF), "shift.xls", nullptr},
      {"every chain a cycle", CyclicChains(), "cyclic.xls", nullptr},
      {"missing file", std::nullopt, "missing.xls",
       "Error 1: Cannot open the file to be repaired."},
      {"a folder as source", std::nullopt, "a folder.xls",
       "Error 1: Cannot open the file to be repaired."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scope per case, so the leftover count covers only this case's run.
    TempFolderScope temp;
    // Cases without content leave their path alone: "missing.xls" never exists and "a folder.xls"
    // stays the directory made above.
    if (c.content) WriteFile(folder.File(c.name), *c.content);
    MessageLog log;
    EXPECT_EQ(RunRepair(folder.File(c.name), folder.File("out.xlsx"), &log), 0);
    const auto progress = log.TextsOf(ENG_MSG_PROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "0");
    EXPECT_EQ(progress.back(), "100");
    EXPECT_EQ(log.TextsOf(ENG_MSG_SOURCE).size(), 1u);
    // Only sources that cannot be opened carry a boxed error. Inputs that open but hold nothing
    // recoverable end without any.
    if (c.error != nullptr) {
      EXPECT_TRUE(log.Has(ENG_MSG_LOG_BOXED, c.error));
      EXPECT_TRUE(log.Has(ENG_MSG_MESSAGE_BOX, c.error));
    } else {
      EXPECT_TRUE(log.TextsOf(ENG_MSG_LOG_BOXED).empty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.xlsx")));
    EXPECT_EQ(temp.Files(), 0u) << "the temporary stream copy must be removed";
  }
}

// Takes a lock on the source from this process and expects the run to report it as a share
// violation, naming the file by its base name only.
TEST(RepairRun, LockedSourceIsAShareViolationNamingTheFile) {
  ScratchFolder folder;
  WriteFile(folder.File("locked.xls"), BuildXls({}));
  const int fd = open(folder.File("locked.xls").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Value-initialising sets l_start and l_len to 0, and a length of 0 locks the whole file.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // An open file description lock is used because classic POSIX record locks never conflict with
  // other opens from the same process, while this kind does conflict with the engine's own open of
  // the file.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  MessageLog log;
  EXPECT_EQ(RunRepair(folder.File("locked.xls"), folder.File("out.xlsx"), &log), 0);
  // The lock lasts until this close, which comes only after the run has finished.
  close(fd);
  const std::string text = "Error 9: Share violation when opening the source file 'locked.xls'.";
  EXPECT_TRUE(log.Has(ENG_MSG_LOG_BOXED, text));
  EXPECT_TRUE(log.Has(ENG_MSG_MESSAGE_BOX, text));
}

// A temporary folder that is missing, or a file, is reported as such, not as an unreadable
// source.
TEST(RepairRun, UnusableTemporaryFolderHasItsOwnMessage) {
  ScratchFolder folder;
  WriteFile(folder.File("book.xls"), BuildXls({}));
  WriteFile(folder.File("a file"), Bytes{1});
  // TMPDIR is saved and restored by hand here because the loop needs two different values. Only
  // EXPECT checks come before the restore, so it is always reached.
  const std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  // The two unusable folders: a path that does not exist, and a path that is a regular file.
  for (const std::string& temp : {folder.File("missing"), folder.File("a file")}) {
    SCOPED_TRACE(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    MessageLog log;
    EXPECT_EQ(RunRepair(folder.File("book.xls"), folder.File("out.xlsx"), &log), 0);
    // The message adds a trailing "/" to the folder it names.
    const std::string text =
        "Error 10: Cannot create a temporary file in the folder '" + temp + "/'.";
    EXPECT_TRUE(log.Has(ENG_MSG_LOG_BOXED, text));
    EXPECT_TRUE(log.Has(ENG_MSG_MESSAGE_BOX, text));
    // The failure must not be misreported as an unreadable source.
    EXPECT_FALSE(log.Has(ENG_MSG_LOG_BOXED, "Cannot open the file to be repaired"));
  }
  old.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", old.c_str(), 1);
}

WorkbookLayout SmallWorkbook() {
  WorkbookLayout layout;
  // "007" is a shared string so the output has to keep it as text, with its leading zeros.
  layout.sharedStrings = {"name", "007"};
  // Cells are placed by (row, column) from 0: A1 "name", B1 42.5 and A2 "007" on "Data", and A1 7
  // on "Sheet 2".
  layout.sheets = {SheetLayout{"Data",
                               {{0x00FD, LabelSstBody(0, 0, 0).Get()},
                                {0x0203, NumberBody(0, 1, 42.5).Get()},
                                {0x00FD, LabelSstBody(1, 0, 1).Get()}}},
                   SheetLayout{"Sheet 2", {{0x0203, NumberBody(0, 0, 7).Get()}}}};
  return layout;
}

TEST(RepairRun, TemporaryCopyIsRemovedWhenTheSaveFails) {
  ScratchFolder folder;
  TempFolderScope temp;
  WriteFile(folder.File("book.xls"), BuildXls(SmallWorkbook()));
  MessageLog log;
  // The destination's folder does not exist: the save fails and the run ends in its exception
  // path.
  EXPECT_EQ(RunRepair(folder.File("book.xls"), folder.File("missing/out.xls"), &log), 0);
  // A failed save is reported as the general error. Progress still reaches 100 and the temporary
  // copy is still removed.
  EXPECT_TRUE(log.Has(ENG_MSG_LOG_BOXED, "Error 2: General error."));
  EXPECT_EQ(log.TextsOf(ENG_MSG_PROGRESS).back(), "100");
  EXPECT_EQ(temp.Files(), 0u);
}

TEST(RepairRun, ExistingDestinationIsReplacedOnlyByARecoveredWorkbook) {
  ScratchFolder folder;
  WriteFile(folder.File("book.xls"), BuildXls(SmallWorkbook()));
  WriteFile(folder.File("nothing.xls"), Bytes(4096, 0));
  WriteFile(folder.File("out.xlsx"), Bytes{'o', 'l', 'd'});
  // The all-zero source recovers nothing, so the call returns 0 and the old destination bytes stay
  // untouched.
  EXPECT_EQ(RunRepair(folder.File("nothing.xls"), folder.File("out.xlsx")), 0);
  EXPECT_EQ(ReadFileBytes(folder.File("out.xlsx")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(RunRepair(folder.File("book.xls"), folder.File("out.xlsx")), 1);
  EXPECT_NE(ReadFileBytes(folder.File("out.xlsx")), (Bytes{'o', 'l', 'd'}));
}

// Reads a repaired workbook with openpyxl: sheet names, the date system, and per cell the
// formula (or value) and the cached value.
const char* kDumpScript = R"(
import sys, openpyxl
formulas = openpyxl.load_workbook(sys.argv[1])
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
print("epoch", formulas.epoch.year)
for sheet in formulas.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                cached = values[sheet.title][cell.coordinate].value
                print("%s!%s\t%r\t%r" % (sheet.title, cell.coordinate, cell.value, cached))
)";

// A workbook small enough for the mini stream, its allocation table zeroed: the stream cannot be
// followed, but its records are all in the file's own bytes, and the scan of the whole file
// finds them.
TEST(RepairRun, MiniStreamWorkbookWithoutItsAllocationTableIsFoundInTheRawFile) {
  ScratchFolder folder;
  Bytes file = BuildXls(SmallWorkbook());
  // Reads the sector number stored at header offset 0x4C and zeroes that sector. Sector n begins
  // at (n+1)*512 because the header fills the first 512 bytes, so a stored 1 clears bytes 1024 to
  // 1535.
  const std::size_t table = (static_cast<std::size_t>(U32At(file, 0x4C)) + 1) * 512;
  std::fill(file.begin() + static_cast<std::ptrdiff_t>(table),
            file.begin() + static_cast<std::ptrdiff_t>(table + 512), 0);
  WriteFile(folder.File("book.xls"), file);
  ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("book.xlsx")), 1);
  const std::string dump = RunPython(kDumpScript, {folder.File("book.xlsx")});
  // Only the coordinate and the stored value are matched, so cached values are not compared here.
  for (const char* line : {"Data!A1\t'name'", "Data!B1\t42.5", "Data!A2\t'007'", "Sheet 2!A1\t7"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

TEST(RepairRun, OutputKeepsSheetsValuesFormulasCachedResultsAndTheDateSystem) {
  ScratchFolder folder;
  WorkbookLayout layout = SmallWorkbook();
  // The 1904 date system must come out as openpyxl's 1904 epoch.
  layout.date1904 = true;
  // Links for 3-D references: this workbook's own SUPBOOK and one EXTERNSHEET entry for
  // "Sheet 2"; a NAME record "Total".
  layout.globals = {
      {0x01AE, Body().U16(2).U16(0x0401).Get()},
      {0x0017, Body().U16(1).U16(0).U16(1).U16(1).Get()},
      {0x0018, Body().U16(0).U8(0).U8(5).U16(0).U16(0).U16(0).U32(0).U8(0).Text("Total").Get()}};
  // BIFF8 tokens: tInt 1, tInt 2, tAdd, which decode to "=1+2".
  const Bytes onePlusTwo = {0x1E, 1, 0, 0x1E, 2, 0, 0x03};
  const Bytes sheet2A1 = {0x3A, 0, 0, 0, 0, 0x00, 0xC0};   // 'Sheet 2'!A1 through EXTERNSHEET 0
  // The out-of-range sheet index must decode to #REF!, while the cached 7 is still kept.
  const Bytes lostSheet = {0x3A, 9, 0, 0, 0, 0x00, 0xC0};  // EXTERNSHEET 9 does not exist
  // Two tStr tokens, each with a length and an option byte of 0 (one byte per character), joined
  // by tConcat.
  const Bytes concat = {0x17, 2, 0, 'a', 'b', 0x17, 1, 0, 'c', 0x08};
  layout.sheets[0].records.push_back(
      {0x0006, FormulaBody(2, 0, CachedNumber(3), onePlusTwo).Get()});
  layout.sheets[0].records.push_back({0x0006, FormulaBody(3, 0, CachedNumber(7), sheet2A1).Get()});
  layout.sheets[0].records.push_back({0x0006, FormulaBody(4, 0, CachedNumber(7), lostSheet).Get()});
  layout.sheets[0].records.push_back(
      {0x0006, FormulaBody(5, 0, CachedSpecial(0, 0), concat).Get()});
  layout.sheets[0].records.push_back({0x0207, Body().Biff8String("abc", 2).Get()});
  layout.sheets[0].records.push_back(
      {0x0006, FormulaBody(6, 0, CachedSpecial(1, 1), {0x1D, 1}).Get()});
  WriteFile(folder.File("book.xls"), BuildXls(layout));
  ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("book.xlsx")), 1);
  // Starts at -1 so a run that never sets the status fails the assert.
  int status = -1;
  const std::string dump = RunPython(kDumpScript, {folder.File("book.xlsx")}, &status);
  ASSERT_EQ(status, 0) << dump;
  // A4's formula text contains single quotes, so Python's repr wraps it in double quotes.
  const char* expected[] = {
      "epoch 1904",
      "Data!A1\t'name'\t'name'",
      "Data!B1\t42.5\t42.5",
      "Data!A2\t'007'\t'007'",
      "Data!A3\t'=1+2'\t3",
      "Data!A4\t\"='Sheet 2'!A1\"\t7",
      "Data!A5\t'=#REF!'\t7",
      "Data!A6\t'=\"ab\"&\"c\"'\t'abc'",
      // The writer stores a boolean result as its text; the value is what matters here.
      "Data!A7\t'=TRUE'\t",
      "Sheet 2!A1\t7\t7",
  };
  for (const char* line : expected) {
    SCOPED_TRACE(line);
    EXPECT_NE(dump.find(line), std::string::npos) << dump;
  }
}

}  // namespace
}  // namespace kendor::test

namespace kendor::test {
namespace {

TEST(RepairRun, RefusedFormulaBecomesTextOnlyWithTheOption) {
  ScratchFolder folder;
  WorkbookLayout layout;
  // 1 inside 65 parentheses decodes, but nests deeper than the application takes.
  Bytes tokens = {0x1E, 1, 0};
  // Sixty-five tParen tokens wrap the tInt 1, one per pair of parentheses in `nested`.
  tokens.insert(tokens.end(), 65, 0x15);
  const std::string nested = "=" + std::string(65, '(') + "1" + std::string(65, ')');
  layout.sheets = {SheetLayout{"S",
                               {{0x0006, FormulaBody(0, 0, CachedNumber(0), tokens).Get()},
                                {0x0203, NumberBody(1, 0, 5).Get()}}}};
  WriteFile(folder.File("book.xls"), BuildXls(layout));
  for (bool asText : {true, false}) {
    SCOPED_TRACE(asText ? "as text" : "ignored");
    TOptionsStruct options = CliDefaultOptions();
    // The option takes -1 for on and 0 for off.
    options.bSetInvalidFormulaAsStr = asText ? -1 : 0;
    MessageLog log;
    ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("out.xlsx"), &log, &options), 1);
    EXPECT_TRUE(log.Has(ENG_MSG_LOG_BOXED, "Error 8: Error occurs in setting the formula."));
    EXPECT_EQ(log.Has(ENG_MSG_LOG, "Try to convert and set the invalid formula as a string."),
              asText);
    EXPECT_EQ(log.Has(ENG_MSG_LOG, "Ignore the error."), !asText);
    // The row log counts the cells written: the refused formula is none, its text is one.
    EXPECT_EQ(log.Has(ENG_MSG_LOG, "Add 1 cell(s) at row 1."), asText);
    EXPECT_FALSE(log.Has(ENG_MSG_LOG, "Add 2 cell(s) at row 1."));
    const std::string dump = RunPython(kDumpScript, {folder.File("out.xlsx")});
    EXPECT_EQ(dump.find("S!A1\t'Invalid Formula: " + nested + "'") != std::string::npos, asText)
        << dump;
  }
}

// With no options record, the defaults a freshly built file object reports are blank cells off,
// array formulas on, shared formulas off and invalid formulas kept as text.
TEST(RepairRun, WithoutAnOptionsRecordSharedFormulasAreOff) {
  // A communicator with null callbacks, so the file object reports nothing while it is built.
  CCommunicator silent(nullptr, nullptr, OmbrelApp());
  CXLSFile5 file(silent);
  EXPECT_FALSE(file.Options().BlankCell());
  EXPECT_TRUE(file.Options().ArrayFormula());
  EXPECT_FALSE(file.Options().SharedFormula());
  EXPECT_TRUE(file.Options().SetInvalidFormulaAsStr());
}

}  // namespace
}  // namespace kendor::test
