// xls_bench_tool -- inputs and timed runs for ombrel's benchmarks.
//
//   xls_bench_tool generate OUT.xls CELLS   a BIFF8 workbook of about CELLS cells (numbers, shared
//                                           strings, RK values, formulas) on several sheets
//   xls_bench_tool damage OUTDIR            intact.xls and one file per kind of damage
//   xls_bench_tool repair IN.xls OUT.xlsx   one whole repair run, with where the time went
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "damage_kinds.h"
#include "kendor/unicode.h"
#include "kendor_app.h"
#include "text_ids.h"
#include "xls_builder.h"
#include "xls_file.h"

namespace kendor {

namespace {

using test::Body;
using test::Bytes;

// When the rows outgrow this, they continue on a new sheet.
constexpr uint16_t kRowsPerSheet = 50000;
constexpr uint16_t kColumns = 10;

// For each row there are ten records: four from NumberBody, two from LabelSstBody, two from RkBody
// and two formulas. Rows are cells/10, spread over sheets of up to 50,000 rows. For example,
// 1,200,000 cells give 120,000 rows on three sheets of 50,000, 50,000 and 20,000.
test::WorkbookLayout BenchWorkbook(long cells) {
  test::WorkbookLayout layout;
  for (int i = 0; i < 50000; ++i)
    layout.sharedStrings.push_back("string value " + std::to_string(i));
  const long rows = cells / kColumns;
  // first is the row number across the whole workbook where this sheet begins; sheet names count
  // from 1.
  for (long first = 0, sheet = 1; first < rows; first += kRowsPerSheet, ++sheet) {
    test::SheetLayout layout1{"Data " + std::to_string(sheet), {}};
    for (long r = 0; r < kRowsPerSheet && first + r < rows; ++r) {
      // Row numbers restart at 0 on every sheet, and r stays below 50,000, so it fits uint16_t.
      const auto row = static_cast<uint16_t>(r);
      for (uint16_t c = 0; c < 4; ++c)
        layout1.records.push_back({0x0203, test::NumberBody(row, c, r * 0.25 + c).Get()});
      for (uint16_t c = 4; c < 6; ++c)
        layout1.records.push_back(
            {0x00FD, test::LabelSstBody(row, c, static_cast<uint32_t>((r * 3 + c) % 50000)).Get()});
      for (uint16_t c = 6; c < 8; ++c)
        layout1.records.push_back(
            {0x027E, test::RkBody(row, c, static_cast<uint32_t>(r + c) << 2 | 2).Get()});
      // =A{row}*2 and =SUM(A{row}:D{row})
      const Bytes times = {
          0x24, static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8), 0x00, 0xC0, 0x1E, 2, 0,
          0x05};
      const Bytes sum = {0x25,
                         static_cast<uint8_t>(row),
                         static_cast<uint8_t>(row >> 8),
                         static_cast<uint8_t>(row),
                         static_cast<uint8_t>(row >> 8),
                         0x00,
                         0xC0,
                         0x03,
                         0xC0,
                         0x19,
                         0x10,
                         0,
                         0};
      // The cached results follow from the number cells r*0.25+c. For column 8, column 0 doubled
      // is r*0.5. For column 9, the four cells summed give 4*r*0.25 + (0+1+2+3) = r+6.
      layout1.records.push_back(
          {0x0006, test::FormulaBody(row, 8, test::CachedNumber(r * 0.5), times).Get()});
      layout1.records.push_back(
          {0x0006, test::FormulaBody(row, 9, test::CachedNumber(r * 1.0 + 6), sum).Get()});
    }
    layout.sheets.push_back(std::move(layout1));
  }
  return layout;
}

// Time points of the engine's messages. start is taken when the PhaseClock is constructed; the
// others stay at their default value until the callback sets them.
struct PhaseClock {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now(), source, pass1, pass2, pass3, scanEnd, end;
  bool sawPass1 = false, sawPass2 = false, sawPass3 = false, sawScanEnd = false;

  // A static function with a context pointer, so it can serve as a plain function callback;
  // context is cast back to the PhaseClock. It returns 0 for every message, and arg is read as a
  // one-byte percent only for progress messages.
  static int32_t Callback(int32_t code, uintptr_t arg, void* context) {
    auto* clock = static_cast<PhaseClock*>(context);
    const auto now = Clock::now();
    // Each source message moves source forward. Any message other than progress ends here.
    if (code == ENG_MSG_SOURCE) clock->source = now;
    if (code != ENG_MSG_PROGRESS) return 0;
    const int percent = *reinterpret_cast<const uint8_t*>(arg);
    // Pass 1 is recorded only after a source message has set source and only later than it. The
    // bands 0-32, 33-65 and 66-99 record the first progress seen in each pass.
    if (percent < 33 && !clock->sawPass1 && now > clock->source &&
        clock->source != Clock::time_point()) {
      clock->sawPass1 = true;
      clock->pass1 = now;
    }
    if (percent >= 33 && percent < 66 && !clock->sawPass2) {
      clock->sawPass2 = true;
      clock->pass2 = now;
    }
    if (percent >= 66 && percent < 100 && !clock->sawPass3) {
      clock->sawPass3 = true;
      clock->pass3 = now;
    }
    // The first 100 marks the end of the scan. Every later 100 moves end, so end is the last 100
    // seen.
    if (percent == 100) {
      if (!clock->sawScanEnd) {
        clock->sawScanEnd = true;
        clock->scanEnd = now;
      }
      clock->end = now;
    }
    return 0;
  }
};

double Seconds(PhaseClock::Clock::time_point a, PhaseClock::Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

int Repair(const std::string& source, const std::string& destination) {
  PhaseClock clock;
  // The callback and &clock are handed over together, and the callback receives &clock back as its
  // context.
  CCommunicator communicator(&PhaseClock::Callback, &clock, OmbrelApp());
  CXLSFile5 file(communicator);
  TOptionsStruct options{-1, 1033, 0, -1, -1, -1};
  // The engine takes UTF-16 paths, so both arguments are converted from UTF-8.
  const int32_t result = file.Repair(&options, Utf8ToUtf16(source), Utf8ToUtf16(destination));
  // When no pass 1 progress arrived, scanning is counted from pass 2, so extraction runs from the
  // source message to the first pass seen.
  const auto scanStart = clock.sawPass1 ? clock.pass1 : clock.pass2;
  std::printf("result %d\n", result);
  std::printf("extraction %.3f s\n", Seconds(clock.source, scanStart));
  if (clock.sawPass1) std::printf("pass 1 %.3f s\n", Seconds(clock.pass1, clock.pass2));
  std::printf("pass 2 %.3f s\n", Seconds(clock.pass2, clock.pass3));
  std::printf("pass 3 %.3f s\n", Seconds(clock.pass3, clock.scanEnd));
  std::printf("save %.3f s\n", Seconds(clock.scanEnd, clock.end));
  std::printf("whole run %.3f s\n", Seconds(clock.start, clock.end));
  // The exit status is 0 only when Repair returned 1.
  return result == 1 ? 0 : 1;
}

}  // namespace
}  // namespace kendor

int main(int argc, char** argv) {
  using namespace kendor;
  // With no command given, the empty string matches nothing and falls through to the usage
  // message.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "generate" && argc == 4) {
    // atol gives 0 for text that is not a number. That makes zero rows and no sheets, only the
    // shared strings.
    const test::WorkbookLayout layout = BenchWorkbook(std::atol(argv[3]));
    test::WriteFile(
        argv[2], test::BuildCompoundFile({{u"Workbook", test::BuildWorkbookStream(layout)}}, 12));
    return 0;
  }
  if (command == "damage" && argc == 3) {
    // Three sheets of 150 rows with four cells each. The index (row*7+s) % 300 always falls inside
    // the 300 shared strings.
    test::WorkbookLayout layout;
    for (int i = 0; i < 300; ++i) layout.sharedStrings.push_back("text " + std::to_string(i));
    for (int s = 0; s < 3; ++s) {
      test::SheetLayout sheet{"Sheet " + std::to_string(s + 1), {}};
      for (uint16_t row = 0; row < 150; ++row) {
        sheet.records.push_back({0x0203, test::NumberBody(row, 0, row * 1.5 + s).Get()});
        sheet.records.push_back({0x00FD, test::LabelSstBody(row, 1, (row * 7u + s) % 300).Get()});
        sheet.records.push_back(
            {0x027E, test::RkBody(row, 2, static_cast<uint32_t>(row) << 2 | 2).Get()});
        sheet.records.push_back({0x0205, test::BoolErrBody(row, 3, row % 2, 0).Get()});
      }
      layout.sheets.push_back(sheet);
    }
    const test::Bytes stream = test::BuildWorkbookStream(layout);
    // Both the stream and the whole file go to DamageKinds, so each kind of damage can be made
    // from either of them.
    const test::Bytes intact = test::BuildCompoundFile({{u"Workbook", stream}});
    const std::string folder = argv[2];
    test::WriteFile(folder + "/intact.xls", intact);
    for (const test::DamagedFile& damaged : test::DamageKinds(intact, stream))
      test::WriteFile(folder + "/" + damaged.kind + ".xls", damaged.bytes);
    return 0;
  }
  if (command == "repair" && argc == 4) return Repair(argv[2], argv[3]);
  std::fprintf(
      stderr,
      "usage: xls_bench_tool generate OUT.xls CELLS | damage OUTDIR | repair IN.xls OUT.xlsx\n");
  // Status 2 is returned for a wrong command or the wrong number of arguments.
  return 2;
}
