// batch_command.cpp -- a batch from the command line, stoppable with Ctrl-C.
#include "batch_command.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "batch_repair.h"
#include "interrupt_guard.h"
#include "output_session.h"

namespace kendor::cli {
namespace {

// Reports each row as it ends: its JSON report, and the progress line taken off the screen.
class CliBatchObserver : public console::BatchObserver {
 public:
  CliBatchObserver(OutputSession& session, bool printEnd)
      : session_(session), printEnd_(printEnd) {}
  void ShowRowStarted(std::size_t) override { session_.View().StartFile(); }
  void ShowRowFinished(std::size_t, const console::BatchRow& row) override {
    session_.View().Finish();
    session_.ReportFile(row.source, row.target, row.outcome, row.elapsedMilliseconds);
  }
  void ShowBatchProgress(uint64_t) override {}
  void ShowBatchEnd(const std::string& text) override {
    if (printEnd_) std::fprintf(stdout, "%s\n", text.c_str());
  }

 private:
  OutputSession& session_;
  bool printEnd_;
};

// The files a list names, one per line; blank lines are ignored.
void ReadListLines(std::istream& in, std::vector<std::string>& files) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) files.push_back(line);
  }
}

// The list from its file, or from standard input for "-".
bool ReadList(const std::string& path, std::vector<std::string>& files) {
  if (path == "-") {
    ReadListLines(std::cin, files);
    return !std::cin.bad();
  }
  std::ifstream in(path);
  if (!in) return false;
  ReadListLines(in, files);
  return true;
}

}  // namespace

int RunBatchCommand(RepairArguments arguments, const console::EngineLibraries& engines) {
  std::vector<std::string> files = arguments.sources;
  if (!arguments.listFile.empty() && !ReadList(arguments.listFile, files)) {
    std::fprintf(stderr, "kendor-cli: cannot read the list '%s'\n", arguments.listFile.c_str());
    return kExitUsage;
  }
  // A shard may hold none of a list's files; that is a whole run, not a failure.
  const bool anyListed = !files.empty();
  files = FilesInShard(files, arguments.shard);
  // Standard input held the list: a question cannot be answered there.
  if (arguments.listFile == "-" && arguments.answer == Answer::kAsk) arguments.answer = Answer::kNo;
  OutputSession session(arguments);
  // The closing count is in the log; the other modes print it on its own.
  CliBatchObserver observer(session, session.View().PrintsResults());
  console::BatchRepair batch(engines.Entries(), session.View(), observer, session.Prompter(),
                             engines.SpreadsheetVersion());
  for (const std::string& file : files) batch.Add(file, arguments.outputDir);
  std::vector<std::string> repairedFiles;
  if (!arguments.listFile.empty()) repairedFiles.push_back(arguments.listFile);
  for (const console::BatchRow& row : batch.Rows()) {
    repairedFiles.push_back(row.source);
    repairedFiles.push_back(row.target);
  }
  if (!session.OpenLog(repairedFiles)) return kExitUsage;
  {
    InterruptGuard guard(
        [](void* target) { static_cast<console::BatchRepair*>(target)->RequestStop(); }, &batch);
    batch.Run(OptionsRecordFor(arguments));
  }
  session.View().Finish();
  for (const console::BatchRow& row : batch.Rows())
    if (row.status == console::RowStatus::kNotRepaired) {
      session.View().StartFile();
      session.ReportFile(row.source, row.target, row.outcome, 0);
    }
  session.SaveLog();
  if (batch.StopRequested()) return kExitStopped;
  // A destination that is its own source is a mistake in the command, as in a single repair.
  if (std::any_of(batch.Rows().begin(), batch.Rows().end(), [](const console::BatchRow& row) {
        return row.outcome == console::RepairOutcome::kDestinationIsSource;
      }))
    return kExitUsage;
  const bool allRepaired =
      (!batch.Rows().empty() || (anyListed && files.empty())) &&
      std::all_of(batch.Rows().begin(), batch.Rows().end(), [](const console::BatchRow& row) {
        return row.status == console::RowStatus::kSuccessful;
      });
  return allRepaired ? kExitRepaired : kExitNotRepaired;
}

}  // namespace kendor::cli
