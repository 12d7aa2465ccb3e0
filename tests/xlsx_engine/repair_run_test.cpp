// Whole runs of libtessary.so: the frame messages, a valid output read back by openpyxl, the
// 1904 date system, clean-up of temporary files on every way out, stop requests and bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "package_builder.h"
#include "run_support.h"
#include "zlib_codec.h"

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
       {"Data\tA1\ttext\talpha\tGeneral", "Data\tB1\ttext\tbeta\tGeneral",
        "Data\tC1\tnumber\t1.5\t0.000", "Data\tD1\tdate\t2023-03-15T00:00:00\tmm-dd-yy",
        "Data\tE1\tnumber\t3.0\tGeneral", "Data\tF1\tbool\tTrue\tGeneral",
        "Second & last\tA1\tnumber\t7.0\tGeneral"}) {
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

// A workbook listing more sheets than a workbook holds keeps the sheets within the limit, and
// says how many it left out; the refusal of the first sheet too many once ended the whole run.
TEST_F(RepairRunTest, SheetsPastTheWorkbooksLimitAreLeftOutAndTheRestSaved) {
  constexpr int kListed = 32769;  // the limit is 32,767
  const std::vector<Member> members = PackageListingSheets(kListed);
  const RunRecord run = RunTessary(Source(BuildZip(members)), Destination());
  EXPECT_EQ(1, run.result);
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "2 sheet(s) past the workbook's limit of 32,767 sheets"));
  const std::string check =
      "/usr/bin/python3 -c \"import re, sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "n = len(re.findall(r'<sheet ', z.read('xl/workbook.xml').decode())); "
      "first = z.read('xl/worksheets/sheet1.xml').decode(); "
      "sys.exit(not (n == 32767 and '<v>7</v>' in first))\" '" +
      Destination() + "'";
  EXPECT_EQ(0, std::system(check.c_str()));
  EXPECT_TRUE(Leftovers().empty());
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

// ---- Temporary space and names -------------------------------------------------------------

// The sample workbook's cells, as the dump prints them.
const std::vector<std::string> kSampleCells = {"Data\tA1\ttext\talpha\tGeneral",
                                               "Data\tF1\tbool\tTrue\tGeneral",
                                               "Second & last\tA1\tnumber\t7.0\tGeneral"};

void ExpectCells(const std::string& dump, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    EXPECT_NE(std::string::npos, dump.find(line)) << line << "\nin:\n" << dump;
}

std::string LogLines(const RunRecord& run) {
  std::string lines;
  for (const HostMessage& m : run.messages)
    if (m.code == ENG_MSG_LOG || m.code == ENG_MSG_LOG_BOXED) lines += m.text + "\n";
  return lines;
}

// A process id that no process holds: a child that has ended and been reaped.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Names taken by someone else in the temporary folder, the way a counter's names would be, for
// the temporary archive and the work folders: a counter had to step over all of them and gave
// up, failing every repair.
TEST_F(RepairRunTest, PlantedNamesDoNotStopARepair) {
  for (int i = 1; i <= 100000; ++i) {
    const std::string name = "tessary" + std::to_string(i);
    ASSERT_EQ(0, ::symlink("elsewhere", (temp_ / name).c_str()));
    ASSERT_EQ(0, ::symlink("elsewhere", (temp_ / (name + ".tmp")).c_str()));
  }
  const RunRecord run =
      RunTessary(Source(BuildZip(PackageMembers(SampleWorkbook()))), Destination());
  EXPECT_EQ(1, run.result);
  EXPECT_FALSE(run.Has(ENG_MSG_LOG_BOXED, "Error 14"));
  ExpectCells(Dump(Destination()), kSampleCells);
  // What others planted stays, and nothing of the run's own.
  EXPECT_EQ(200000u, Leftovers().size());
}

// What a run killed before it could clean up leaves behind is removed by the next run: its
// process is gone and nobody holds the lock. Anything else is kept.
TEST_F(RepairRunTest, LeftoversOfGoneRunsAreRemovedByTheNextRun) {
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(::getpid());
  const ScratchFolder outside("outside");
  WriteFile(outside / "precious", "keep me");
  const auto folderWithFiles = [](const fs::path& path) {
    fs::create_directories(path / "xl/worksheets");
    WriteFile(path / "xl/worksheets/sheet1.xml", std::string(4096, 'x'));
  };
  int lockedFd = -1;
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> plant;
    bool removed;
  } cases[] = {
      {"tessary" + gone + "-a1B2c3", folderWithFiles, true},
      {"tessary" + gone + "-d4E5f6.tmp", [](const fs::path& p) { WriteFile(p, "archive"); }, true},
      // A live owner, a lock still held, a name not of this library's making, a link: kept.
      {"tessary" + alive + "-g7H8i9", folderWithFiles, false},
      {"tessary" + gone + "-j1K2l3",
       [&](const fs::path& p) {
         folderWithFiles(p);
         lockedFd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY);
         ASSERT_EQ(0, ::flock(lockedFd, LOCK_EX));
       },
       false},
      {"tessary" + gone + "-m4N5", folderWithFiles, false},
      {"tessary" + gone + "-o6P7q8",
       [&](const fs::path& p) { fs::create_directory_symlink(outside.Path(), p); }, false},
  };
  for (const Case& c : cases) c.plant(temp_ / c.name);

  const RunRecord run =
      RunTessary(Source(BuildZip(PackageMembers(SampleWorkbook()))), Destination());
  EXPECT_EQ(1, run.result);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.removed, !fs::exists(fs::symlink_status(temp_ / c.name)));
  }
  EXPECT_EQ("keep me", ReadFile(outside / "precious"));
  ::close(lockedFd);
}

// Crafted packages that unpack to far more than they hold: the run's temporary folder stays
// within its space, the workbook's own parts are still recovered and the log says what was
// stopped.
TEST_F(RepairRunTest, TemporaryBytesStayWithinTheRunsSpace) {
  // Real parts first, then 64 members over one stream of 8 MiB: each of them inflates to all of
  // it, and the central directory names every one. The container's repair keeps the first;
  // the second unpacking takes the next one's data once (it holds no copy of it) and no more.
  const std::string overlapping = BuildOverlappingZip(PackageMembers(SampleWorkbook()),
                                                      "xl/pad/pad", 64, std::string(8 << 20, '\0'));
  // A sheet of 512 MiB that compresses about 500 to 1: one cell, then spaces with a letter
  // every 4 KiB, and no end (the space cuts it first). The run's space is 256 MiB for so small
  // a source.
  std::string chunk(1 << 20, ' ');
  for (std::size_t i = 0; i < chunk.size(); i += 4096) chunk[i] = static_cast<char>('a' + i % 26);
  PackageLayout big;
  big.sheets = {{"Big", ""}};
  std::vector<RawMember> raw;
  for (const Member& member : PackageMembers(big)) {
    if (member.name == "xl/worksheets/sheet1.xml") continue;
    raw.push_back({member.name, kendor::testing::RawDeflate(member.data),
                   kendor::testing::Crc32(member.data), static_cast<uint32_t>(member.data.size()),
                   8});
  }
  const std::string sheetHead = SheetXml(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
  raw.push_back(RepeatedMember("xl/worksheets/sheet1.xml",
                               sheetHead.substr(0, sheetHead.find("</sheetData>")), chunk, 512));
  const std::string bigSheet = BuildRawZip(raw);

  struct Case {
    const char* name;
    std::string package;
    uint64_t maxPeakBytes;
    const char* logLine;
    std::vector<std::string> cells;
  } cases[] = {
      {"OverlappingMembers", overlapping, 24u << 20,
       "'xl/pad/pad2.xml' skipped: it shares its data with 'xl/pad/pad1.xml'", kSampleCells},
      {"SheetPastTheSpace",
       bigSheet,
       (256u << 20) + (8u << 20),
       "'xl/worksheets/sheet1.xml' stopped: the repair's temporary space of 268435456 bytes is "
       "used up",
       {"Big\tA1\tnumber\t1.0\tGeneral"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Source(c.package);
    FolderPeakWatch watch(temp_);
    const RunRecord run = RunTessary(source, Destination());
    watch.Stop();
    EXPECT_EQ(1, run.result);
    EXPECT_LE(watch.PeakBytes(), c.maxPeakBytes);
    EXPECT_TRUE(run.Has(ENG_MSG_LOG, c.logLine)) << LogLines(run);
    ExpectCells(Dump(Destination()), c.cells);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A package whose members each sit in folders of their own: a workbook needs a few dozen, and
// each one made costs the disk more than the member. Past the bound the members are skipped
// with a line, and the workbook's parts before them are read.
TEST_F(RepairRunTest, MembersInFoldersOfTheirOwnMakeBoundedFolders) {
  std::vector<Member> members = PackageMembers(SampleWorkbook());
  for (int i = 0; i < 3000; ++i) members.push_back({"pad/" + std::to_string(i) + "/x.xml", "<x/>"});
  const std::string source = Source(BuildZip(members, false));
  FolderPeakWatch watch(temp_);
  const RunRecord run = RunTessary(source, Destination());
  watch.Stop();
  EXPECT_EQ(1, run.result);
  EXPECT_LE(watch.PeakFolders(), 1100u);
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "The archive needs more than 1000 folders"));
  ExpectCells(Dump(Destination()), kSampleCells);
}

// Only the parts the readers open are unpacked; a sheet whose name lost its extension to
// damage is still one of them, as every file of the worksheets folder is.
TEST_F(RepairRunTest, ASheetWhoseNameLostItsExtensionIsStillRead) {
  std::vector<Member> members = PackageMembers(SampleWorkbook());
  for (Member& member : members)
    if (member.name == "xl/worksheets/sheet2.xml") member.name = "xl/worksheets/sheet2.xm~";
  const RunRecord run = RunTessary(Source(BuildZip(members)), Destination());
  EXPECT_EQ(1, run.result);
  // The workbook no longer names it: it comes back under its file's name.
  ExpectCells(Dump(Destination()), {"sheet2\tA1\tnumber\t7.0\tGeneral"});
}

// Real parts after 100,000 padding members are past the member bound of the container's
// repair: the run cannot recover them, and says why.
TEST_F(RepairRunTest, PartsPastTheMemberBoundAreToldInTheLog) {
  std::vector<Member> members;
  members.reserve(100000 + 16);
  for (int i = 0; i < 100000; ++i) members.push_back({"p/" + std::to_string(i), ""});
  for (Member& member : PackageMembers(SampleWorkbook())) members.push_back(std::move(member));
  const std::string source = Source(BuildZip(members, false));
  struct Case {
    uint16_t language;
    const char* line;
  } cases[] = {
      {1033, "The package holds 100000 members or more, the most a repair reads"},
      {7, "Das Paket hat 100000 oder mehr Eintr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const TOptionsStruct options{-1, c.language, 0, -1, -1, -1};
    const RunRecord run = RunTessary(source, Destination(), -1, &options);
    EXPECT_EQ(0, run.result);
    EXPECT_TRUE(run.Has(ENG_MSG_LOG, c.line));
    EXPECT_TRUE(Leftovers().empty());
  }
}

}  // namespace
}  // namespace kendor::test
