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

std::string Format(std::string text, std::initializer_list<std::string> args) {
  std::size_t from = 0;
  for (const std::string& arg : args) {
    std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, arg);
    from = at + arg.size();
  }
  return text;
}

std::string Trimmed(const std::string& text) {
  auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
  auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string UpperExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension;
}

uint64_t FileSizeOrZero(const std::string& path) {
  std::error_code failed;
  uint64_t size = fs::file_size(path, failed);
  return failed ? 0 : size;
}

// Whether the folder holding `destination` has room for a workbook the size of the source and
// one per cent more; "enough" when the system cannot tell.
bool HasEnoughSpace(const std::string& source, const std::string& destination) {
  struct statvfs info {};
  if (statvfs(fs::path(destination).parent_path().c_str(), &info) != 0) return true;
  uint64_t available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  uint64_t size = FileSizeOrZero(source);
  return available >= size + size / 100;
}

bool FileContains(const std::string& path, std::string_view needle) {
  std::ifstream in(path, std::ios::binary);
  constexpr std::size_t kBlock = 65536;
  std::string block(kBlock, '\0');
  std::size_t keep = 0;  // bytes carried over so a match across blocks is found
  while (in) {
    in.read(block.data() + keep, static_cast<std::streamsize>(kBlock - keep));
    std::size_t filled = keep + static_cast<std::size_t>(in.gcount());
    if (std::string_view(block.data(), filled).find(needle) != std::string_view::npos) return true;
    keep = std::min(filled, needle.size() - 1);
    std::memmove(block.data(), block.data() + filled - keep, keep);
    if (filled < kBlock) break;
  }
  return false;
}

bool StartsWith(const std::string& path, std::string_view prefix) {
  std::ifstream in(path, std::ios::binary);
  std::string head(prefix.size(), '\0');
  return in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == prefix;
}

// A name beside `source` with the new extension that does not exist yet: book.xlsx, book(1).xlsx...
std::string UnusedSiblingName(const std::string& source, const std::string& extension) {
  std::string base = fs::path(source).replace_extension().string();
  std::string candidate = base + extension;
  for (int n = 1; fs::exists(candidate); ++n) candidate = base + "(" + std::to_string(n) + ")" + extension;
  return candidate;
}

// Forwards engine messages to the view.
class ViewSink : public EngineMessageSink {
 public:
  explicit ViewSink(RepairView& view) : view_(view) {}
  void OnEngineMessage(int32_t code, uintptr_t arg) override {
    EngineMessage message = DecodeEngineMessage(code, arg);
    for (const std::string& line : RepairLogLines(message)) view_.AppendLog(line);
    switch (message.kind) {
      case EngineMessage::Kind::kMessageBox:
        // The engines send every box right after the same text as a boxed log line.
        view_.ShowMessage(message.text, true);
        break;
      case EngineMessage::Kind::kProgress: view_.ShowProgress(message.number); break;
      case EngineMessage::Kind::kStage: view_.ShowStage(message.number); break;
      default: break;
    }
  }

 private:
  RepairView& view_;
};

}  // namespace

std::string MismatchedContentExtension(const std::string& path) {
  const std::string extension = UpperExtension(path);
  if (extension == ".XLS" && FileContains(path, "xl/workbook.xml")) return ".xlsx";
  if (extension == ".XLSX" && StartsWith(path, "\xD0\xCF\x11\xE0")) return ".xls";
  return {};
}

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

std::string ConsumedTimeText(uint64_t milliseconds) {
  uint64_t seconds = milliseconds / 1000;
  return "Consumed time: " + std::to_string(seconds / 86400) + " day(s) " + std::to_string(seconds / 3600 % 24) +
         " hour(s) " + std::to_string(seconds / 60 % 60) + " minute(s) " + std::to_string(seconds % 60) +
         " second(s) " + std::to_string(milliseconds % 1000) + " millisecond(s).";
}

void SingleRepair::RequestStop() noexcept {
  stopRequested_.store(true);
  if (RepairJob* job = job_.load()) job->RequestStop();
}

void SingleRepair::Abort(const std::string& source) {
  view_.AppendLog(Format("Abort repairing file '%s'.", {fs::path(source).filename().string()}));
}

bool SingleRepair::PassesWarnings(const std::string& source, const std::string& destination) {
  const std::string destinationName = fs::path(destination).filename().string();
  if (!IsValidDestinationExtension(destination) &&
      !view_.Confirm(Format("Warning 2: Extension of destination file '%s' is invalid! Still proceed?", {destinationName})))
    return false;
  const fs::path folder = fs::path(destination).parent_path();
  if (!fs::is_directory(folder)) {
    if (!view_.Confirm(Format("Warning 4: The path '%s' for destination file '%s' does not exist. Create it?",
                              {folder.string() + "/", destinationName})))
      return false;
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed || !fs::is_directory(folder)) {
      view_.ShowMessage(Format("Cannot create the directory '%s'!", {folder.string() + "/"}), false);
      return false;
    }
  }
  if (!HasEnoughSpace(source, destination) &&
      !view_.Confirm(Format("Warning 3: Free spaces on drive '%s' may not be enough for destination file '%s'! Still proceed?",
                            {folder.string(), destination})))
    return false;
  return true;
}

std::string SingleRepair::ChooseWorkFile(const std::string& source) {
  const std::string extension = MismatchedContentExtension(source);
  if (extension.empty()) return source;
  if (!view_.Confirm(Format("It seems that the source file '%s' is actually a %s file. Repair it as a %s file?",
                            {fs::path(source).filename().string(), extension, extension})))
    return source;
  const std::string copy = UnusedSiblingName(source, extension);
  std::error_code failed;
  fs::copy_file(source, copy, fs::copy_options::none, failed);
  return failed ? source : copy;
}

bool SingleRepair::RunJob(const std::string& workFile, const std::string& destination, const TOptionsStruct& options) {
  RepairJob job(engines_, workFile, destination, options);
  job_.store(&job);
  if (stopRequested_.load()) job.RequestStop();
  ViewSink sink(view_);
  bool succeeded = false;
  try {
    succeeded = job.Run(sink);
  } catch (...) {
    job_.store(nullptr);
    throw;
  }
  job_.store(nullptr);
  return succeeded;
}

RepairOutcome SingleRepair::Run(const RepairRequest& request) {
  stopRequested_.store(false);
  const std::string sourceText = Trimmed(request.source);
  if (sourceText.empty()) {
    view_.ShowMessage("Please select or input the file to be repaired!", false);
    return RepairOutcome::kRefused;
  }
  if (!fs::is_regular_file(sourceText)) {
    view_.ShowMessage(Format("'%s' does not exist! Please select an existing file!", {fs::path(sourceText).filename().string()}), false);
    return RepairOutcome::kRefused;
  }
  const std::string destinationText = Trimmed(request.destination);
  if (destinationText.empty()) {
    view_.ShowMessage("Please input the fixed file name!", false);
    return RepairOutcome::kRefused;
  }
  const std::string source = fs::absolute(sourceText).lexically_normal().string();
  const std::string destination = fs::absolute(destinationText).lexically_normal().string();

  view_.AppendLog("Start repair process ...");
  view_.AppendLog(kSeparatorLine);
  view_.AppendLog(Format("File to be repaired: '%s'; File size: %s bytes", {source, GroupedNumber(FileSizeOrZero(source))}));
  view_.AppendLog(Format("Output fixed file as: '%s'", {destination}));
  view_.AppendLog(kSeparatorLine);
  view_.ShowStage(1);
  if (!PassesWarnings(source, destination)) {
    Abort(source);
    return RepairOutcome::kAborted;
  }

  const auto started = std::chrono::steady_clock::now();
  const std::string workFile = ChooseWorkFile(source);
  bool succeeded = false;
  try {
    succeeded = RunJob(workFile, destination, request.options);
  } catch (...) {
    if (workFile != source) fs::remove(workFile);
    throw;
  }
  if (workFile != source) {
    std::error_code ignored;
    fs::remove(workFile, ignored);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  view_.AppendLog(kSeparatorLine);
  view_.AppendLog(ConsumedTimeText(static_cast<uint64_t>(elapsed.count())));
  view_.AppendLog(kSeparatorLine);
  view_.AppendLog("Repair process completes.");
  view_.AppendLog(kSeparatorLine);
  view_.ShowStage(4);

  RepairOutcome outcome = stopRequested_.load() ? RepairOutcome::kStopped
                          : succeeded           ? RepairOutcome::kSucceeded
                                                : RepairOutcome::kFailed;
  std::string result =
      outcome == RepairOutcome::kStopped
          ? "User aborts the repair process."
          : outcome == RepairOutcome::kSucceeded
                ? Format("Excel workbook '%s' have been recovered successfully!", {fs::path(source).filename().string()})
                : Format("Fail to repair file '%s'!", {request.source});
  view_.AppendLog(result);
  view_.ShowMessage(result, true);
  return outcome;
}

}  // namespace kendor::console
