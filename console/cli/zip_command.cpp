// zip_command.cpp -- rebuilding a ZIP container with pallis, log and progress on the terminal.
#include "zip_command.h"

#include <cstdio>
#include <filesystem>

#include "destination.h"
#include "engine_libraries.h"
#include "engine_messages.h"
#include "file_report.h"
#include "interrupt_guard.h"
#include "kendor/unicode.h"
#include "repair_job.h"
#include "single_repair.h"
#include "terminal_prompter.h"
#include "terminal_view.h"

namespace kendor::cli {
namespace {

namespace fs = std::filesystem;

// "  xl/workbook.xml: 2,000 bytes declared, 100% kept"
std::string MemberLine(const PallisItemRecord& record) {
  // A null name pointer is read as an empty UTF-16 string, so the line then begins with "  : ".
  std::string line = "  " + Utf16ToUtf8(record.name != nullptr ? record.name : u"") + ": ";
  // A negative share marks a member whose compressed size was not declared; its data was taken up
  // to the start of the next member.
  if (record.share < 0) return line + "size not declared, kept up to the next member";
  // The share is a fraction of the declared size; adding 0.5 before truncating rounds to nearest,
  // so 0.996 gives 100 and 0.994 gives 99.
  int percent = static_cast<int>(record.share * 100.0f + 0.5f);
  return line + console::GroupedNumber(record.declaredCompressedSize) + " bytes declared, " +
         std::to_string(percent) + "% kept";
}

// Turns the pallis engine's messages into terminal log lines and progress, and remembers the
// member count the engine reports for the summary.
class ZipSink : public console::EngineMessageSink {
 public:
  explicit ZipSink(TerminalView& view) : view_(view) {}
  void OnEngineMessage(int32_t code, uintptr_t arg) override {
    // ZIP item messages carry a pointer to a PallisItemRecord in `arg`; with a zero `arg` the
    // message falls through to the generic decoder instead.
    if (code == ENG_MSG_ZIP_ITEM && arg != 0) {
      view_.AppendLog(MemberLine(*reinterpret_cast<const PallisItemRecord*>(arg)));
      return;
    }
    console::EngineMessage message = console::DecodeEngineMessage(code, arg);
    for (const std::string& line : console::RepairLogLines(message)) view_.AppendLog(line);
    if (message.kind == console::EngineMessage::Kind::kProgress) view_.ShowProgress(message.number);
    // Keeps the last object count reported; it stays 0 when no such message arrives, and the
    // summary line then says 0 members.
    if (message.kind == console::EngineMessage::Kind::kObjectCount) members_ = message.number;
  }
  void OnMessagesDelivered() override { view_.EndOfBatch(); }
  uint64_t Members() const { return members_; }

 private:
  TerminalView& view_;
  uint64_t members_ = 0;
};

}  // namespace

int RunZipCommand(const ZipArguments& arguments, const std::string& engineFolder) {
  const std::string& source = arguments.source;
  const std::string& destination = arguments.destination;
  if (!fs::is_regular_file(source)) {
    std::fprintf(stderr, "kendor-cli: '%s' does not exist! Please select an existing file!\n",
                 source.c_str());
    return kExitNotRepaired;
  }
  // Checked before the engine library is loaded, and reported as a usage error rather than as a
  // failed repair.
  if (console::IsSameFile(source, destination)) {
    std::fprintf(
        stderr,
        "kendor-cli: the rebuilt archive cannot replace its source '%s'; choose another DEST.\n",
        source.c_str());
    return kExitUsage;
  }
  SharedLibrary pallis;
  std::string error;
  EngineRunFn run =
      console::EngineLibraries::OpenEngine(engineFolder, KENDOR_LIBRARY_PALLIS, pallis, error);
  if (run == nullptr) {
    std::fprintf(stderr, "kendor-cli: %s\n", error.c_str());
    return kExitNotRepaired;
  }
  TerminalView view(stdout, stderr, Verbosity::kVerbose, false);
  TerminalPrompter prompter(stderr, stdin, arguments.answer, [&view] { view.BeforeQuestion(); });
  // An existing destination needs the user's consent; a refusal ends the command before any job is
  // created.
  if (fs::exists(destination) && !prompter.Confirm(console::Question::kReplaceArchive,
                                                   "'" + destination + "' exists. Replace it?"))
    return kExitNotRepaired;
  console::RepairJob job(run, KENDOR_ZIP_KEY, source, destination);
  ZipSink sink(view);
  bool recovered;
  {
    // While the guard lives, an interrupt calls RequestStop on the job through the untyped
    // pointer; the block ends right after Run, so the summary and view output are not covered.
    InterruptGuard guard(
        [](void* target) { static_cast<console::RepairJob*>(target)->RequestStop(); }, &job);
    recovered = job.Run(sink);
  }
  // Printed after a failure or a stop as well, with whatever count the engine reported.
  view.AppendLog(std::to_string(sink.Members()) + " member(s) recovered to " + destination);
  view.Finish();
  // A stop outranks the job's result, so an interrupted run reports kExitStopped even when Run
  // returned true.
  if (job.StopRequested()) return kExitStopped;
  return recovered ? kExitRepaired : kExitNotRepaired;
}

}  // namespace kendor::cli
