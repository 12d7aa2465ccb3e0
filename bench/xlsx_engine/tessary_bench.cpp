// tessary_bench -- a 1,000,000-cell package repaired by libtessary.so beside LibreOffice's
// conversion of the same file: wall time and peak memory of each, each in a process of its own,
// and where tessary's time goes (container repair, unpacking, reading parts, cells, saving; the
// cells split into scanning the part and building the model).
//
//   tessary_bench [FOLDER]      generate, measure, print the table (FOLDER keeps the files)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"
#include "package_builder.h"
#include "plain_cell.h"
#include "xml_scanner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Four cells per row times 250,000 rows gives the million cells that the printed heading
// announces.
constexpr int kRows = 250000;  // four cells per row
constexpr int kSharedFormulaBlock = 100;

// Numbers, shared strings, dates with a number format and one shared formula per row (a
// master every kSharedFormulaBlock rows, bare references below it).
std::vector<kendor::test::Member> MillionCellPackage() {
  // The layout gets shared strings, styles and one worksheet, and PackageMembers turns it into the
  // package's members; main zips them and also writes one member out on its own for the scan
  // children.
  kendor::test::PackageLayout layout;
  std::string strings =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  for (int i = 0; i < 1000; ++i) strings += "<si><t>label " + std::to_string(i) + "</t></si>";
  layout.sharedStrings = strings + "</sst>";
  // Two cell formats: index 0 plain, index 1 with the number format that the C cells pick with
  // s="1".
  layout.styles =
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs></styleSheet>)";
  std::string data;
  // Room for about 190 bytes per row is reserved up front, so the quarter-million appends grow one
  // buffer instead of reallocating it again and again.
  data.reserve(static_cast<std::size_t>(kRows) * 190);
  for (int row = 1; row <= kRows; ++row) {
    const std::string r = std::to_string(row);
    data += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(row * 1.5) +
            "</v></c><c r=\"B" + r + "\" t=\"s\"><v>" + std::to_string(row % 1000) +
            "</v></c><c r=\"C" + r + "\" s=\"1\"><v>" + std::to_string(40000 + row % 20000) +
            "</v></c><c r=\"D" + r + "\">";
    // The first row of each block is the master; row 101, for instance, gets ref D101:D200, and
    // std::min cuts the last block's range at kRows; the other rows carry only the shared index.
    if ((row - 1) % kSharedFormulaBlock == 0) {
      const int last = std::min(kRows, row + kSharedFormulaBlock - 1);
      data += "<f t=\"shared\" ref=\"D" + r + ":D" + std::to_string(last) + "\" si=\"" +
              std::to_string(row / kSharedFormulaBlock) + "\">A" + r + "*2</f>";
    } else {
      data += "<f t=\"shared\" si=\"" + std::to_string(row / kSharedFormulaBlock) + "\"/>";
    }
    data += "<v>" + std::to_string(row * 3.0) + "</v></c></row>";
  }
  layout.sheets = {{"Data", kendor::test::SheetXml(data)}};
  return kendor::test::PackageMembers(layout);
}

struct Measure {
  double seconds = 0;
  double peakMiB = 0;
  int status = -1;
  std::string output;
};

// Runs the command in a process of its own; its wall time, peak resident memory and stdout.
Measure RunMeasured(const std::vector<std::string>& command) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const auto start = Clock::now();
  const pid_t child = ::fork();
  // In the child, stdout goes into the pipe and the command is looked up on the PATH; if exec
  // fails the child ends with 127 through _Exit, without running this process's exit handlers.
  if (child == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  ::close(pipeFds[1]);
  Measure measure;
  char buffer[4096];
  ssize_t got;
  // The parent drains the pipe to end of file before waiting, so a child whose output fills the
  // pipe is not left blocked while the parent waits on it.
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    measure.output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measure.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return measure;
}

// ---- The child that runs tessary: prints the time of each milestone. -------------------------

Clock::time_point runStart;
// Milestones in the order they are reached, each with its seconds since runStart; RunTessaryChild
// prints them all once the run ends.
std::vector<std::pair<std::string, double>> milestones;

void Mark(const std::string& what) {
  milestones.emplace_back(what, std::chrono::duration<double>(Clock::now() - runStart).count());
}

// The engine's host callback: a stage message, whose argument points at the stage number, marks
// "stage N", and the log line announcing the added cells marks "cells written"; every message is
// answered with 0.
int32_t Host(int32_t code, uintptr_t arg, void*) {
  if (code == ENG_MSG_STAGE)
    Mark("stage " + std::to_string(*reinterpret_cast<const int32_t*>(arg)));
  if (code == ENG_MSG_LOG) {
    const auto* text = reinterpret_cast<const char16_t*>(arg);
    if (text[0] == u'T' && text[1] == u'o') Mark("cells written");  // "Totally ... cell(s) added"
  }
  return 0;
}

int RunTessaryChild(const std::string& source, const std::string& destination) {
  kendor::SharedLibrary library;
  if (!library.Open(std::string(KENDOR_LIB_DIR) + "/" + KENDOR_LIBRARY_TESSARY)) return 2;
  auto run = library.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  const std::u16string source16(source.begin(), source.end());
  const std::u16string destination16(destination.begin(), destination.end());
  EngineArgs args{source16.c_str(), nullptr, 0, destination16.c_str(), Host, nullptr};
  const EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_HOST_KEY);
  // The clock starts only after the library is loaded and the arguments are prepared, so the
  // milestones cover EngineRun alone.
  runStart = Clock::now();
  const int32_t result = run(&scrambled);
  Mark("end");
  // Each line is "name<TAB>seconds", the form Milestone looks for in the parent.
  for (const auto& [what, seconds] : milestones) std::cout << what << "\t" << seconds << "\n";
  // An engine result of 1 becomes exit status 0, any other result 1; a library that will not open
  // gives 2.
  return result == 1 ? 0 : 1;
}

// Scanning alone: every c element of the worksheet part with the attributes and children the
// cell reader takes, and nothing written. With `onePass` plain cells are read as the cell reader
// reads them, in one pass, and only the others by the searches.
int ScanOnlyChild(const std::string& part, bool onePass) {
  kendor::XmlPartScanner scanner(nullptr);
  if (!scanner.Open(part)) return 2;
  const auto start = Clock::now();
  uint64_t position = 0;
  uint64_t cells = 0;
  kendor::ElementBounds cell;
  kendor::ElementBounds child;
  std::string text;
  kendor::PlainCell plain;
  for (;;) {
    // ReadPlainCell sees at most the next 4096 bytes from position; when it takes a cell, the
    // scanner is told what was consumed and position moves past the cell's end.
    if (onePass && kendor::ReadPlainCell(scanner.BytesFrom(position, 4096), plain)) {
      scanner.Consumed(position + plain.contentEnd, plain.contentEnd);
      position += plain.contentEnd;
      // The value, or the formula when there is none, is copied into text, so each cell's content
      // is actually extracted.
      text.assign(plain.hasValue ? plain.value : plain.formula);
      ++cells;
      continue;
    }
    // The fallback, and the only path without onePass: the next c element anywhere up to the
    // part's end; when none is left the loop ends.
    if (!scanner.FindElement(position, scanner.Length(), "c", cell)) break;
    position = cell.contentEnd;
    scanner.ReadAttribute(cell, "r", text);
    scanner.ReadAttribute(cell, "t", text);
    scanner.ReadAttribute(cell, "s", text);
    if (scanner.FindElement(cell.contentStart, cell.contentEnd, "f", child))
      text = scanner.ReadContent(child);
    if (scanner.FindElement(cell.contentStart, cell.contentEnd, "v", child))
      text = scanner.ReadContent(child);
    ++cells;
  }
  std::cout << "scan\t" << std::chrono::duration<double>(Clock::now() - start).count() << "\t"
            << cells << "\n";
  return 0;
}

double Milestone(const std::string& output, const std::string& name) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind at position 0 is a prefix test, and the tab after the name keeps "stage 2" from
    // matching "stage 20"; stod stops at the next tab, so "scan\t1.25\t1000000" yields 1.25.
    if (line.rfind(name + "\t", 0) == 0) return std::stod(line.substr(name.size() + 1));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // The child modes are checked first: the benchmark runs itself again through /proc/self/exe with
  // one of these flags, so each measurement has a process of its own.
  if (argc == 4 && std::strcmp(argv[1], "--run-tessary") == 0)
    return RunTessaryChild(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--scan-only") == 0) return ScanOnlyChild(argv[2], false);
  if (argc == 3 && std::strcmp(argv[1], "--scan-one-pass") == 0)
    return ScanOnlyChild(argv[2], true);

  const fs::path folder =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tessary_bench";
  fs::create_directories(folder);
  const fs::path source = folder / "million.xlsx";
  const std::vector<kendor::test::Member> members = MillionCellPackage();
  kendor::test::WriteFile(source, kendor::test::BuildZip(members));
  // The member at index 4 is also written alone as sheet1.xml, the part both scan children read,
  // and its size is reported as the worksheet part's.
  kendor::test::WriteFile(folder / "sheet1.xml", members[4].data);
  std::cout << "workbook: 1,000,000 cells (" << kRows
            << " rows: number, shared string, date, shared formula), "
            << fs::file_size(source) / 1024 << " KiB packed, "
            << members[4].data.size() / (1024 * 1024) << " MiB worksheet part\n\n";

  const std::string self = fs::canonical("/proc/self/exe").string();
  const fs::path repaired = folder / "million_fixed.xlsx";
  const Measure tessary = RunMeasured({self, "--run-tessary", source.string(), repaired.string()});
  const Measure scan = RunMeasured({self, "--scan-only", (folder / "sheet1.xml").string()});
  const Measure onePass = RunMeasured({self, "--scan-one-pass", (folder / "sheet1.xml").string()});

  const fs::path profile = folder / "lo_profile";
  const fs::path loOut = folder / "lo_out";
  fs::create_directories(loOut);
  // LibreOffice gets a profile under the folder and converts into lo_out, so its output, named
  // like the source, does not overwrite it.
  const Measure libreoffice = RunMeasured(
      {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile.string(),
       "--convert-to", "xlsx", "--outdir", loOut.string(), source.string()});

  std::printf("%-34s %10s %12s %8s\n", "run", "time (s)", "peak (MiB)", "status");
  std::printf("%-34s %10.2f %12.1f %8d\n", "tessary (EngineRun, whole run)", tessary.seconds,
              tessary.peakMiB, tessary.status);
  std::printf("%-34s %10.2f %12.1f %8d\n", "libreoffice --convert-to xlsx", libreoffice.seconds,
              libreoffice.peakMiB, libreoffice.status);
  if (tessary.seconds > 0 && tessary.peakMiB > 0) {
    std::printf("\nspeed-up %.1fx, memory %.2fx of LibreOffice's\n",
                libreoffice.seconds / tessary.seconds, tessary.peakMiB / libreoffice.peakMiB);
  }
  // Each milestone is seconds since runStart, so a phase is the difference of two: unpacking is
  // stage 3 minus stage 2, cells run from stage 4 to "cells written", saving from there to "end".
  const double s2 = Milestone(tessary.output, "stage 2");
  const double s3 = Milestone(tessary.output, "stage 3");
  const double s4 = Milestone(tessary.output, "stage 4");
  const double cells = Milestone(tessary.output, "cells written");
  const double end = Milestone(tessary.output, "end");
  const double scanSeconds = Milestone(scan.output, "scan");
  const double onePassSeconds = Milestone(onePass.output, "scan");
  std::printf("\nwhere tessary's time goes (s):\n");
  std::printf("  container repair (pallis)     %6.2f\n", s2);
  std::printf("  unpacking                     %6.2f\n", s3 - s2);
  std::printf("  reading strings and styles    %6.2f\n", s4 - s3);
  std::printf("  cells (scan + model)          %6.2f   of which scanning alone %.2f\n", cells - s4,
              onePassSeconds);
  std::printf("                                         by the searches alone %.2f\n",
              scanSeconds);
  std::printf("  saving the workbook           %6.2f\n", end - cells);
  return tessary.status == 0 ? 0 : 1;
}
