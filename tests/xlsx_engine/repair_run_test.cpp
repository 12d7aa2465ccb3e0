// Whole runs of libtessary.so: the frame messages, a valid output read back by openpyxl, the
// 1904 date system, clean-up of temporary files on every way out, stop requests and bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

namespace fs = std::filesystem;

class RepairRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp_);
    ::setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  std::string Source(const std::string& bytes, const std::string& name = "in.xlsx") {
    const fs::path path = scratch_ / name;
    WriteFile(path, bytes);
    return path.string();
  }
  std::string Destination() const { return (scratch_ / "out.xlsx").string(); }
  // What a run left in the temporary folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::string Dump(const std::string& path) const { return RunCellsScript({"dump", path}); }

  ScratchFolder scratch_{"run"};
  fs::path temp_ = scratch_ / "tmp";
};

PackageLayout SampleWorkbook() {
  PackageLayout layout;
  layout.sharedStrings =
      R"(<sst><si><t>alpha</t></si><si><r><t>be</t></r><r><t>ta</t></r></si></sst>)";
  layout.styles =
      R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="0.000"/></numFmts>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>)";
  layout.sheets = {
      {"Data",
       SheetXml(
           R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" s="2"><v>1.5</v></c>)"
           R"(<c r="D1" s="1"><v>45000</v></c><c r="E1"><f>C1*2</f><v>3</v></c><c r="F1" t="b"><v>1</v></c></row>)")},
      {"Second &amp; last", SheetXml(R"(<row r="1"><c r="A1"><v>7</v></c></row>)")},
  };
  return layout;
}

TEST_F(RepairRunTest, RepairsAPackageIntoAWorkbookOthersRead) {
  const RunRecord run =
      RunTessary(Source(BuildZip(PackageMembers(SampleWorkbook()))), Destination());
  EXPECT_EQ(1, run.result);
  EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4}), run.Stages());
  ASSERT_FALSE(run.messages.empty());
  EXPECT_EQ(ENG_MSG_PROGRESS, run.messages.front().code);
  EXPECT_EQ(0, run.messages.front().number);
  EXPECT_EQ(ENG_MSG_PROGRESS, run.messages.back().code);
  EXPECT_EQ(100, run.messages.back().number);
  EXPECT_EQ(ENG_MSG_OBJECT_COUNT, run.messages[run.messages.size() - 2].code);
  EXPECT_EQ(2, run.messages[run.messages.size() - 2].number);
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "Recovering worksheet \"Second & last\" ..."));

  // The text cells keep the General format they had: typed text needs no text format.
  const std::string cells = Dump(Destination());
  for (const char* line :
       {"Data\tA1\ttext\talpha\tGeneral", "Data\tB1\ttext\tbeta\tGeneral", "Data\tC1\tnumber\t1.5\t0.000",
        "Data\tD1\tdate\t2023-03-15T00:00:00\tmm-dd-yy", "Data\tE1\tnumber\t3.0\tGeneral",
        "Data\tF1\tbool\tTrue\tGeneral", "Second & last\tA1\tnumber\t7.0\tGeneral"}) {
    EXPECT_NE(std::string::npos, cells.find(line)) << line << "\nin:\n" << cells;
  }
  EXPECT_EQ(0, std::system(("unzip -tqq " + Destination() + " > /dev/null").c_str()));
  EXPECT_TRUE(Leftovers().empty());
}

// A package repaired into an .xls destination: what the older format cannot hold is said in the
// log, and the rest is saved.
TEST_F(RepairRunTest, AnXlsDestinationLogsWhatItsFormatCannotHold) {
  PackageLayout layout;
  layout.sheets = {
      {"Wide", SheetXml(R"(<row r="1"><c r="A1"><v>1</v></c><c r="IW1"><v>2</v></c></row>)"
                        R"(<row r="70000"><c r="A70000"><v>3</v></c></row>)")}};
  const std::string destination = (scratch_ / "out.xls").string();
  const RunRecord run = RunTessary(Source(BuildZip(PackageMembers(layout))), destination);
  EXPECT_EQ(1, run.result);
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "2 cell(s) lie beyond row 65536 or column IV"));
  // xlrd reads the kept cells back, and no others.
  const std::string check =
      "/usr/bin/python3 -c \"import sys, xlrd; s = "
      "xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
      "sys.exit(not (s.name == 'Wide' and s.nrows == 1 and s.ncols == 1 and s.cell_value(0, 0) == "
      "1))\" '" +
      destination + "'";
  EXPECT_EQ(0, std::system(check.c_str()));
}

// With a temporary folder named through "." the listed sheets' parts were not recognised among
// the worksheet files, and every sheet was written a second time.
TEST_F(RepairRunTest, TemporaryFolderNamedThroughDotGivesEachSheetOnce) {
  ::setenv("TMPDIR", (temp_.string() + "/./").c_str(), 1);
  PackageLayout layout;
  layout.sheets = {
      {"One",
       SheetXml(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f>A1*2</f><v>2</v></c></row>)")},
      {"Two", SheetXml(R"(<row r="3"><c r="C3"><v>7</v></c></row>)")}};
  const std::string source = Source(BuildZip(PackageMembers(layout)));
  const RunRecord run = RunTessary(source, Destination());
  EXPECT_EQ(1, run.result);
  EXPECT_EQ(2, run.messages[run.messages.size() - 2].number);
  const CellComparison c = CompareCells({{source, Destination()}}).front();
  EXPECT_EQ(3, c.total);
  EXPECT_EQ(c.total, c.matched);
  EXPECT_EQ(0, c.extraCells);
  EXPECT_EQ(0, c.extraSheets);
  EXPECT_TRUE(Leftovers().empty());
}

// The unpacker's log lines are the library's texts, in the language the host asks for.
TEST_F(RepairRunTest, UnpackerLinesComeInTheHostsLanguage) {
  const std::string source = Source(BuildZip(PackageMembers(SampleWorkbook())));
  struct Case {
    uint16_t language;
    const char* line;
  } cases[] = {
      {1033, "Unpacked 8 file(s) ("},
      {7, "8 Datei(en) ("},
      {12, "8 fichier(s) d"},
      {10, "Se extrajeron 8 archivo(s) ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const TOptionsStruct options{-1, c.language, 0, -1, -1, -1};
    const RunRecord run = RunTessary(source, Destination(), -1, &options);
    EXPECT_EQ(1, run.result);
    EXPECT_TRUE(run.Has(ENG_MSG_LOG, c.line));
  }
}

TEST_F(RepairRunTest, WorkbookIn1904DateSystemKeepsItsDays) {
  PackageLayout layout;
  layout.workbookPr = R"(<workbookPr date1904="1"/>)";
  layout.styles =
      R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
  layout.sheets = {
      {"Dates",
       SheetXml(R"(<row r="1"><c r="A1" s="1"><v>1</v></c><c r="A2" s="1"><v>366</v></c></row>)")}};
  ASSERT_EQ(1, RunTessary(Source(BuildZip(PackageMembers(layout))), Destination()).result);
  const std::string cells = Dump(Destination());
  EXPECT_EQ(0u, cells.find("epoch 1904")) << cells;
  EXPECT_NE(std::string::npos, cells.find("Dates\tA1\tdate\t1904-01-02T00:00:00")) << cells;
  EXPECT_NE(std::string::npos, cells.find("Dates\tA2\tdate\t1905-01-01T00:00:00")) << cells;
}

TEST_F(RepairRunTest, TemporaryFilesGoOnEveryWayOut) {
  // An archive whose only member is encrypted: the container is repaired, unpacking writes
  // nothing, and the run leaves after stage 2.
  std::string encrypted = BuildZip({{"xl/workbook.xml", "<workbook/>"}}, false);
  encrypted[6] = 1;  // general purpose flag: encrypted
  // A member whose name runs 30 folders of 200 bytes deep: unpacked as stored, its path passed
  // the system's 4,096-byte limit and the work folder could no longer be emptied by path.
  std::vector<Member> longName = PackageMembers(SampleWorkbook());
  std::string deepName;
  for (int i = 0; i < 30; ++i) deepName += std::string(200, 'd') + "/";
  longName.push_back({deepName + "x.xml", "<x/>"});
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int64_t> stages;
  } cases[] = {
      {"NotAnArchive", std::string(5000, 'x'), {1}},
      {"NothingUnpacks", encrypted, {1, 2}},
      {"Complete", BuildZip(PackageMembers(SampleWorkbook())), {1, 2, 3, 4}},
      {"LongMemberName", BuildZip(longName), {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunRecord run = RunTessary(Source(c.bytes), Destination());
    EXPECT_EQ(c.stages, run.Stages());
    EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
  }
}

// The host here answers by counting stop queries, and only a one-thread run asks once per cell
// (with several threads the engine asks the host every 50 ms and passes the answer on: the
// ordered-jobs tests): the run is made single-threaded.
TEST_F(RepairRunTest, StopDuringTheCellsSavesWhatWasWritten) {
  ::setenv("KENDOR_THREADS", "1", 1);
  std::string cells;
  for (int i = 1; i <= 500; ++i)
    cells += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i) + "</v></c>";
  PackageLayout layout;
  layout.sheets = {{"One", SheetXml(cells)}, {"Two", SheetXml(R"(<c r="A1"><v>1</v></c>)")}};
  const RunRecord run = RunTessary(Source(BuildZip(PackageMembers(layout))), Destination(), 100);
  EXPECT_EQ(1, run.result);
  const std::string dump = Dump(Destination());
  EXPECT_NE(std::string::npos, dump.find("One\tA1\t"));
  EXPECT_EQ(std::string::npos, dump.find("One\tA500\t"));
  EXPECT_TRUE(Leftovers().empty());
  ::unsetenv("KENDOR_THREADS");
}

// A run that recovered no worksheet, whether stopped before the first one or given a package
// without any, saves nothing: a file already at the destination stays as it was.
TEST_F(RepairRunTest, NoEmptyWorkbookOverAnExistingDestination) {
  const std::string earlier = "the user's earlier file";
  const auto untouched = [&] { return ReadFile(Destination()) == earlier; };
  const auto objects = [](const RunRecord& run) {
    for (const HostMessage& m : run.messages)
      if (m.code == ENG_MSG_OBJECT_COUNT) return m.number;
    return int64_t{-1};
  };
  const std::string package = BuildZip(PackageMembers(SampleWorkbook()));
  const int64_t queries = RunTessary(Source(package), Destination()).stopQueries;
  ASSERT_GT(queries, 0);
  bool stoppedInTheOutputStep = false;
  for (int64_t stopAfter = 0; stopAfter <= queries; ++stopAfter) {
    SCOPED_TRACE(stopAfter);
    WriteFile(Destination(), earlier);
    const RunRecord run = RunTessary(Source(package), Destination(), stopAfter);
    if (objects(run) == 0) {
      stoppedInTheOutputStep = true;
      EXPECT_EQ(0, run.result);
    }
    EXPECT_EQ(run.result == 0, untouched());
  }
  EXPECT_TRUE(stoppedInTheOutputStep);

  PackageLayout noSheets;
  WriteFile(Destination(), earlier);
  const RunRecord run = RunTessary(Source(BuildZip(PackageMembers(noSheets))), Destination());
  EXPECT_EQ(0, run.result);
  EXPECT_EQ(0, objects(run));
  EXPECT_TRUE(untouched());
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(RepairRunTest, BadInputEndsWithAResultAndNoCrash) {
  std::mt19937 random(5);
  std::string noise(70000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string package = BuildZip(PackageMembers(SampleWorkbook()));
  fs::create_directories(scratch_ / "folder.xlsx");
  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    const char* boxed;  // a boxed text the run must send, or null
  } cases[] = {
      {"Empty", Source("", "empty.xlsx"), Destination(), nullptr},
      {"Zeros", Source(std::string(65536, '\0'), "zeros.xlsx"), Destination(), nullptr},
      {"Random", Source(noise, "random.xlsx"), Destination(), nullptr},
      {"DirectoryAsSource", (scratch_ / "folder.xlsx").string(), Destination(), nullptr},
      {"MissingSource", (scratch_ / "missing.xlsx").string(), Destination(), nullptr},
      {"UnwritableDestination", Source(package, "good.xlsx"),
       (scratch_ / "no/such/folder/out.xlsx").string(), "Error 2: General error."},
      {"DestinationIsAFolder", Source(package, "good2.xlsx"), (scratch_ / "folder.xlsx").string(),
       "Error 2: General error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunRecord run = RunTessary(c.source, c.destination);
    EXPECT_EQ(0, run.result);
    if (c.boxed != nullptr) {
      EXPECT_TRUE(run.Has(ENG_MSG_LOG_BOXED, c.boxed));
      EXPECT_TRUE(run.Has(ENG_MSG_MESSAGE_BOX, c.boxed));
    }
    EXPECT_TRUE(Leftovers().empty());
  }
  EXPECT_TRUE(fs::is_directory(scratch_ / "folder.xlsx"));
}

}  // namespace
}  // namespace kendor::test
