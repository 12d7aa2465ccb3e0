// single_repair.cpp -- the single-file repair sequence shared by the front ends.
#include "single_repair.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "destination.h"
#include "engine_messages.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;

// Strips leading and trailing whitespace. The reverse search's base() is the position just past
// the last non-space character, so an empty or all-space text gives first >= last and an empty
// string.
std::string Trimmed(const std::string& text) {
  auto first =
      std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
  auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) {
                return std::isspace(c);
              }).base();
  return first < last ? std::string(first, last) : std::string();
}

// Returns the path's extension with its dot, upper-cased so that comparisons ignore case. For
// example, "book.Xls" gives ".XLS", and a path without an extension gives an empty string.
std::string UpperExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension;
}

// A missing or unreadable file counts as size 0, so the space check and the log header go on
// without an exception.
uint64_t FileSizeOrZero(const std::string& path) {
  std::error_code failed;
  uint64_t size = fs::file_size(path, failed);
  return failed ? 0 : size;
}

// Whether the folder has room for a workbook the size of the source and one per cent more;
// "enough" when the system cannot tell.
bool HasEnoughSpace(const std::string& source, const std::string& folder,
                    const FreeSpaceProbe& probe) {
  // The probe is AvailableBytes unless SetFreeSpaceProbe replaced it.
  std::optional<uint64_t> available = probe(folder);
  if (!available) return true;
  uint64_t size = FileSizeOrZero(source);
  // For example, a 1,000,000-byte source needs 1,010,000 bytes. Because of integer division, a
  // source under 100 bytes needs no margin.
  return *available >= size + size / 100;
}

// Searches the file in 64 KiB blocks for the byte string. A file that cannot be opened ends the
// loop at once and gives false.
bool FileContains(const std::string& path, std::string_view needle) {
  std::ifstream in(path, std::ios::binary);
  constexpr std::size_t kBlock = 65536;
  std::string block(kBlock, '\0');
  std::size_t keep = 0;  // bytes carried over so a match across blocks is found
  while (in) {
    in.read(block.data() + keep, static_cast<std::streamsize>(kBlock - keep));
    std::size_t filled = keep + static_cast<std::size_t>(in.gcount());
    if (std::string_view(block.data(), filled).find(needle) != std::string_view::npos) return true;
    // Carries over the last needle-size-minus-one bytes, or fewer when the block held fewer. That
    // is enough for a match that straddles two reads, but never a whole match that was already
    // checked.
    keep = std::min(filled, needle.size() - 1);
    // Moves the carried bytes to the front, so the next read appends right after them.
    std::memmove(block.data(), block.data() + filled - keep, keep);
    // A short read means the end of the file was reached, so the block just searched was the last
    // one.
    if (filled < kBlock) break;
  }
  return false;
}

// True only when the file holds at least as many bytes as the prefix and they match it exactly; a
// shorter or unreadable file fails the read and gives false.
bool StartsWith(const std::string& path, std::string_view prefix) {
  std::ifstream in(path, std::ios::binary);
  std::string head(prefix.size(), '\0');
  return in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == prefix;
}

}  // namespace

// Forwards engine messages to the view; answers an engine's question box through the prompter.
class SingleRepair::Sink : public EngineMessageSink {
 public:
  explicit Sink(SingleRepair& repair) : repair_(repair) {}
  // Lets the view show at once what it collected during the engine's batch.
  void OnMessagesDelivered() override { repair_.view_.EndOfBatch(); }
  void OnEngineMessage(int32_t code, uintptr_t arg) override {
    // A question box waits for the prompter's answer, which is written into the request the engine
    // passed.
    if (code == ENG_MSG_QUESTION_BOX) return AskQuestion(arg);
    // The close request also stops the running job; the front end reads CloseRequested once Run
    // has returned.
    if (code == ENG_MSG_CLOSE_HOST) {
      repair_.closeRequested_ = true;
      repair_.RequestStop();
      return;
    }
    RepairView& view = repair_.view_;
    EngineMessage message = DecodeEngineMessage(code, arg);
    // Where the console sees a sheet end: tessary names each sheet as it starts recovering it,
    // and sends each sheet's lines together; ombrel names none, so its whole run is one.
    if (repair_.tally_.AddMessage(message) == CountedText::Meaning::kSheet) repair_.EndSheetLog();
    if (!repair_.logCap_.Admit(message)) return;  // counted for the sheet's closing line
    // One message may produce several log lines.
    ForEachRepairLogLine(message, [&](const std::string& line) { view.AppendLog(line); });
    switch (message.kind) {
      case EngineMessage::Kind::kMessageBox:
        // The engines send every box right after the same text as a boxed log line.
        view.ShowMessage(message.text, true);
        break;
      case EngineMessage::Kind::kProgress:
        // Progress and stage go straight to the view; the object count only updates the tally,
        // which ShowCounts shows when the run ends.
        view.ShowProgress(message.number);
        break;
      case EngineMessage::Kind::kStage:
        view.ShowStage(message.number);
        break;
      case EngineMessage::Kind::kObjectCount:
        repair_.tally_.SetObjectCount(message.number);
        break;
      default:
        break;
    }
  }

 private:
  void AskQuestion(uintptr_t arg) {
    // A zero argument carries no request, so nothing is asked and nothing is written.
    if (arg == 0) return;
    auto* request = reinterpret_cast<QuestionBoxRequest*>(arg);
    request->answer = 0;  // cleared before the box, so a closed box answers 0
    const std::string text = QuestionBoxText(*request);
    request->answer =
        static_cast<int32_t>(repair_.prompter_.ChooseButton(text, request->kind, request->buttons));
  }
  SingleRepair& repair_;
};

// Multiplies the blocks available to unprivileged users by the fragment size. A failing statvfs,
// for example on a missing folder, gives nothing, which HasEnoughSpace treats as enough.
std::optional<uint64_t> AvailableBytes(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

// Recognises only two mismatches: an .xls whose bytes contain "xl/workbook.xml", and an .xlsx that
// begins with the four given bytes. Every other extension or content gives empty, so the engine
// stays the one the name picks.
std::string MismatchedContentExtension(const std::string& path) {
  const std::string extension = UpperExtension(path);
  if (extension == ".XLS" && FileContains(path, "xl/workbook.xml")) return ".xlsx";
  if (extension == ".XLSX" && StartsWith(path, "\xD0\xCF\x11\xE0")) return ".xls";
  return {};
}

// Puts a comma before each digit, other than the first, whose count of remaining digits is a
// multiple of three. For 1234567, commas go before index 1 (6 left) and index 4 (3 left), giving
// "1,234,567"; values under 1000 get none.
std::string GroupedNumber(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// Splits the milliseconds into days, hours, minutes, seconds and milliseconds. For example, 65020
// ms gives 0, 0, 1, 5 and 20, filled in that order into the catalog text of `key`.
std::string ConsumedTimeText(uint64_t milliseconds, const Catalog& texts, const char* key) {
  const uint64_t seconds = milliseconds / 1000;
  return FillText(texts.Text("RepairLog", key),
                  {std::to_string(seconds / 86400), std::to_string(seconds / 3600 % 24),
                   std::to_string(seconds / 60 % 60), std::to_string(seconds % 60),
                   std::to_string(milliseconds % 1000)});
}

std::string SingleRepair::Say(const char* section, const char* key,
                              const std::vector<std::string>& values) const {
  return FillText(texts_.Text(section, key), values);
}

// Setting the flag before loading job_ means either RunJob sees the flag for a job it is starting,
// or this call reaches the job already published.
void SingleRepair::RequestStop() noexcept {
  stopRequested_.store(true);
  if (RepairJob* job = job_.load()) job->RequestStop();
}

bool SingleRepair::RefusesSourceAsDestination(const std::string& source,
                                              const std::string& destination,
                                              const std::string& destinationAsTyped) {
  if (!IsSameFile(source, destination)) return false;
  view_.ShowMessage(Say("ErrorMessages", "SDstIsSrcFileError", {destinationAsTyped}), false);
  return true;
}

// Writes the abort line to the log and shows the same line as the result, with engineRan false
// because no engine ran.
void SingleRepair::Abort(const std::string& source) {
  const std::string line = Say("RepairLog", "SRepairAbort", {fs::path(source).filename().string()});
  view_.AppendLog(line);
  view_.ShowResult(line, false);
}

// Asks about the extension, then the folder, then the space. Any answer but yes ends the checks:
// cancel gives kCancelled and anything else gives kDeclined.
CheckVerdict SingleRepair::CheckDestination(
    const std::string& source, const std::string& destination,
    const std::string& destinationAsTyped,
    const std::function<Decision(Question, const std::string&)>& ask) {
  auto declined = [](Decision decision) {
    return decision == Decision::kCancel ? CheckVerdict::kCancelled : CheckVerdict::kDeclined;
  };
  const std::string destinationName = fs::path(destination).filename().string();
  if (!IsValidDestinationExtension(destination)) {
    Decision decision = ask(Question::kInvalidExtension,
                            Say("WarningMessages", "SDstFileExtWarning", {destinationName}));
    if (decision != Decision::kYes) return declined(decision);
  }
  const fs::path folder = fs::path(destination).parent_path();
  // A missing folder is created only after the user agrees; a failure is reported and ends the
  // checks with kFolderNotCreated, without further questions.
  if (!fs::is_directory(folder)) {
    Decision decision = ask(Question::kCreateFolder, Say("WarningMessages", "SPathNotExistWarning",
                                                         {folder.string() + "/", destinationName}));
    if (decision != Decision::kYes) return declined(decision);
    std::error_code failed;
    fs::create_directories(folder, failed);
    // The second is_directory check catches a path that exists but is not a folder.
    if (failed || !fs::is_directory(folder)) {
      view_.ShowMessage(Say("ErrorMessages", "SCreateDirError", {folder.string() + "/"}), false);
      return CheckVerdict::kFolderNotCreated;
    }
  }
  // By now the folder exists, so the probe is given a real path.
  if (!HasEnoughSpace(source, folder.string(), freeSpace_)) {
    Decision decision =
        ask(Question::kLowSpace, Say("WarningMessages", "SFreeSpacesNotEnoughForDstWarning",
                                     {folder.string(), destinationAsTyped}));
    if (decision != Decision::kYes) return declined(decision);
  }
  return CheckVerdict::kProceed;
}

EngineKind SingleRepair::ChooseEngineFor(const std::string& source) {
  const EngineKind byName = ChooseEngine(source);
  const std::string extension = MismatchedContentExtension(source);
  // When there is no mismatch, the engine the name picks is used without asking.
  if (extension.empty()) return byName;
  if (!prompter_.Confirm(Question::kContentMismatch,
                         Say("MiscMessages", "SRepairAsTypeConfirmation",
                             {fs::path(source).filename().string(), extension, extension})))
    return byName;
  // The engines read a source whatever its name, so the file goes to the other engine as it is:
  // no copy under the other extension is made, neither beside the damaged file (whose medium
  // may be failing, and where a planted name could stand in the way) nor anywhere else.
  return ChooseEngine(extension);
}

bool SingleRepair::RunJob(const std::string& source, EngineKind engine,
                          const std::string& destination, const TOptionsStruct& options) {
  RepairJob job(engines_, engine, source, destination, options);
  // The tally starts afresh for each job, set up for this engine and this language.
  tally_ = RepairTally(engine, options.wLangID);
  // Publishing the job before checking the flag means a stop arriving in between is seen either
  // here or by RequestStop through job_.
  job_.store(&job);
  if (stopRequested_.load()) job.RequestStop();
  Sink sink(*this);
  bool succeeded = false;
  // job_ is cleared on every way out, the exception included, so RequestStop never reaches the job
  // after it is destroyed at the end of this scope.
  try {
    succeeded = job.Run(sink);
  } catch (...) {
    job_.store(nullptr);
    throw;
  }
  job_.store(nullptr);
  // Closes the last sheet's log, since no later sheet start will.
  EndSheetLog();
  view_.ShowCounts(tally_.Counts());
  return succeeded;
}

void SingleRepair::EndSheetLog() {
  for (uint64_t hidden : logCap_.EndSheet())
    view_.AppendLog(Say("RepairLog", "SMoreLikeIt", {GroupedNumber(hidden)}));
}

void SingleRepair::BeginRepair(const std::string& source, const std::string& destination) {
  view_.AppendLog(Say("RepairLog", "SRepairStart"));
  view_.AppendLog(kSeparatorLine);
  view_.AppendLog(
      Say("RepairLog", "SRepairSrcFile", {source, GroupedNumber(FileSizeOrZero(source))}));
  view_.AppendLog(Say("RepairLog", "SRepairDstFile", {destination}));
  view_.AppendLog(kSeparatorLine);
  // The consumed time counts from here, the warnings included.
  started_ = std::chrono::steady_clock::now();
  elapsed_ = 0;
  // The cap starts afresh for each repair, so hidden counts from a previous file do not carry
  // over.
  logCap_ = LogCap();
  // Stage 1 marks the start; EndRepair shows stage 4.
  view_.ShowStage(1);
}

bool SingleRepair::RepairFile(const std::string& source, const std::string& destination,
                              const TOptionsStruct& options) {
  return RunJob(source, ChooseEngineFor(source), destination, options);
}

void SingleRepair::WriteFooter() {
  // Kept in elapsed_ so that ElapsedMilliseconds still reports it after Run returns.
  elapsed_ = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started_)
                                       .count());
  view_.AppendLog(kSeparatorLine);
  view_.AppendLog(ConsumedTimeText(elapsed_, texts_));
  view_.AppendLog(kSeparatorLine);
  view_.AppendLog(Say("RepairLog", "SRepairEnd"));
  view_.AppendLog(kSeparatorLine);
}

RepairOutcome SingleRepair::OutcomeOf(bool succeeded) const {
  // A stop request outranks the engine's result, so a stopped run reports kStopped even when the
  // job returned true.
  return stopRequested_.load() ? RepairOutcome::kStopped
         : succeeded           ? RepairOutcome::kSucceeded
                               : RepairOutcome::kFailed;
}

std::string SingleRepair::ResultText(RepairOutcome outcome, const std::string& source,
                                     const std::string& sourceAsTyped) const {
  if (outcome == RepairOutcome::kStopped) return Say("RepairLog", "SRepairUserAbort");
  if (outcome == RepairOutcome::kSucceeded)
    return Say("FullMsgForm", "SRepairSuccess", {fs::path(source).filename().string()});
  // The failure text names the source as the user typed it; the success text uses only its file
  // name.
  return Say("RepairLog", "SRepairFail", {sourceAsTyped});
}

RepairOutcome SingleRepair::Run(const RepairRequest& request) {
  // Because the requests are cleared here, a stop requested before Run starts has no effect on
  // this run.
  ResetRequests();
  // The refusals come in order: an empty source, a source that is not a regular file, an empty
  // destination, then a destination that is the source. None of them writes to the log.
  const std::string sourceText = Trimmed(request.source);
  if (sourceText.empty()) {
    view_.ShowMessage(Say("ErrorMessages", "SEmptySrcFileError"), false);
    return RepairOutcome::kRefused;
  }
  if (!fs::is_regular_file(sourceText)) {
    view_.ShowMessage(
        Say("ErrorMessages", "SSrcFileNotExistError", {fs::path(sourceText).filename().string()}),
        false);
    return RepairOutcome::kRefused;
  }
  const std::string destinationText = Trimmed(request.destination);
  if (destinationText.empty()) {
    view_.ShowMessage(Say("ErrorMessages", "SEmptyDstFileError"), false);
    return RepairOutcome::kRefused;
  }
  // Both paths are made absolute and normalised before they are compared and used; the typed texts
  // are kept for the messages.
  const std::string source = fs::absolute(sourceText).lexically_normal().string();
  const std::string destination = fs::absolute(destinationText).lexically_normal().string();
  if (RefusesSourceAsDestination(source, destination, destinationText))
    return RepairOutcome::kDestinationIsSource;

  BeginRepair(source, destination);
  // Run only answers yes or no, so kCancelled never comes back to it.
  auto confirm = [&](Question which, const std::string& text) {
    return prompter_.Confirm(which, text) ? Decision::kYes : Decision::kNo;
  };
  // A declined check still ends the log with the abort line and sets the final stage.
  if (CheckDestination(source, destination, request.destination, confirm) !=
      CheckVerdict::kProceed) {
    Abort(source);
    EndRepair();
    return RepairOutcome::kAborted;
  }
  const bool succeeded = RepairFile(source, destination, request.options);
  WriteFooter();
  const RepairOutcome outcome = OutcomeOf(succeeded);
  // The typed source passed here is the untrimmed request text.
  const std::string result = ResultText(outcome, source, request.source);
  view_.AppendLog(result);
  view_.ShowResult(result, true);
  EndRepair();
  return outcome;
}

}  // namespace kendor::console
