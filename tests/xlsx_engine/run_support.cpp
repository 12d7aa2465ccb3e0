// run_support.cpp -- a recording host for libtessary.so and the openpyxl oracle.
#include "run_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "kendor/shared_library.h"

namespace kendor::test {
namespace {

// The state Record reaches through its context pointer: the record that collects messages, and the
// stop query from which the host answers stop. A negative stopAfter means it never answers stop.
struct Host {
  RunRecord* record;
  int64_t stopAfter;
};

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// Callback the engine calls for each message; context must be the Host that RunTessary builds.
// Stop queries are counted but not recorded. Every other code is appended to messages with its
// payload decoded by code, and gets 0 back.
int32_t Record(int32_t code, uintptr_t arg, void* context) {
  Host& host = *static_cast<Host*>(context);
  if (code == ENG_MSG_QUERY_STOP) {
    // The count is read before it is incremented. With stopAfter 2, the first two queries (counts
    // 0 and 1) go on, and the third and every later one stop. With stopAfter 0, the first query
    // already stops.
    const bool stop = host.stopAfter >= 0 && host.record->stopQueries >= host.stopAfter;
    ++host.record->stopQueries;
    return stop ? ENG_ANSWER_STOP : ENG_ANSWER_GO_ON;
  }
  // Codes not listed below are still recorded, with empty text and the default number -1.
  HostMessage message{code, ""};
  switch (code) {
    case ENG_MSG_PROGRESS:
      // arg points at the payload, whose width depends on the code: one byte for progress, 32 bits
      // for stage and 64 bits for object count.
      message.number = *reinterpret_cast<const uint8_t*>(arg);
      break;
    case ENG_MSG_STAGE:
      message.number = *reinterpret_cast<const int32_t*>(arg);
      break;
    case ENG_MSG_OBJECT_COUNT:
      message.number = static_cast<int64_t>(*reinterpret_cast<const uint64_t*>(arg));
      break;
    case ENG_MSG_LOG:
    case ENG_MSG_LOG_BOXED:
    case ENG_MSG_MESSAGE_BOX:
      // The three text codes pass a pointer to zero-terminated UTF-16 text.
      message.text = Narrow(reinterpret_cast<const char16_t*>(arg));
      break;
    default:
      break;
  }
  host.record->messages.push_back(message);
  return 0;
}

// Copies each byte into one UTF-16 unit, so only ASCII paths pass through unchanged.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Wraps text in single quotes for the shell and writes each embedded quote as '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// True when any recorded message has this code and contains textPart; an empty textPart matches
// every message with that code.
bool RunRecord::Has(int32_t code, const std::string& textPart) const {
  for (const HostMessage& m : messages) {
    if (m.code == code && m.text.find(textPart) != std::string::npos) return true;
  }
  return false;
}

// The stage numbers in the order the engine reported them, with repeats kept.
std::vector<int64_t> RunRecord::Stages() const {
  std::vector<int64_t> stages;
  for (const HostMessage& m : messages) {
    if (m.code == ENG_MSG_STAGE) stages.push_back(m.number);
  }
  return stages;
}

RunRecord RunTessary(const std::string& source, const std::string& destination, int64_t stopAfter,
                     const TOptionsStruct* options) {
  static SharedLibrary library;  // loaded once: the name counters live as long as the library
  if (!library.IsOpen()) {
    std::string error;
    if (!library.Open(std::string(KENDOR_LIB_DIR) + "/" + KENDOR_LIBRARY_TESSARY, &error))
      throw std::runtime_error(error);
  }
  auto run = library.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  RunRecord record;
  // host and the two UTF-16 strings are locals that must outlive the call, because args holds
  // pointers to them and Record writes through host during it.
  Host host{&record, stopAfter};
  const std::u16string source16 = Widen(source);
  const std::u16string destination16 = Widen(destination);
  EngineArgs args{source16.c_str(), options, 0, destination16.c_str(), Record, &host};
  // The engine is called with the scrambled copy, never with args itself.
  const EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_HOST_KEY);
  record.result = run(&scrambled);
  return record;
}

namespace {

// The standard output of one of this folder's Python scripts, run with Debian's interpreter.
std::string RunScript(const std::string& script, const std::vector<std::string>& arguments) {
  // The script path and every argument are quoted, so spaces or quotes in paths reach Python as
  // single arguments. Only standard output is captured.
  std::string command =
      "/usr/bin/python3 " + Quote(std::string(KENDOR_TEST_SOURCE_DIR) + "/" + script);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  // A script that fails has checked nothing: its partial output must not read as "no faults".
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed:\n" + out);
  return out;
}

}  // namespace

std::vector<std::string> CorpusPackages(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> packages;
  // A missing folder gives an empty list instead of an exception.
  if (!fs::is_directory(folder)) return packages;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    // Lowercased so that "Book.XLSX" matches as well.
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (entry.is_regular_file() && (extension == ".xlsx" || extension == ".xlsm" ||
                                    extension == ".xltx" || extension == ".xltm")) {
      packages.push_back(entry.path().string());
    }
  }
  // directory_iterator order is unspecified, so the list is sorted to give every run the same
  // order.
  std::sort(packages.begin(), packages.end());
  return packages;
}

std::string RunCellsScript(const std::vector<std::string>& arguments) {
  return RunScript("workbook_cells.py", arguments);
}

std::string RunLookScript(const std::vector<std::string>& arguments) {
  return RunScript("../look/cell_look.py", arguments);
}

std::string SavedFormulaFaults(const std::vector<std::string>& packages) {
  // Adjacent string literals join into the dump program's path, which the script receives after
  // --functions and before the packages.
  std::vector<std::string> arguments{"--functions", KENDOR_BIN_DIR "/function_table_dump"};
  arguments.insert(arguments.end(), packages.begin(), packages.end());
  return RunScript("saved_formulas.py", arguments);
}

std::vector<CellComparison> CompareCells(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  // The script receives "compare" followed by the original and output of each pair, in order.
  std::vector<std::string> arguments{"compare"};
  for (const auto& [original, output] : pairs) {
    arguments.push_back(original);
    arguments.push_back(output);
  }
  std::istringstream lines(RunCellsScript(arguments));
  std::vector<CellComparison> counts;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    CellComparison comparison;
    // A line that does not begin with four integers leaves all four fields at -1, the same as for
    // an unreadable original.
    if (!(fields >> comparison.matched >> comparison.total >> comparison.extraCells >>
          comparison.extraSheets)) {
      comparison = CellComparison{};
    }
    counts.push_back(comparison);
  }
  // Gives exactly one result per pair: missing lines are padded with all -1 and surplus lines are
  // dropped. With two pairs and one output line, the second result is all -1.
  counts.resize(pairs.size());
  return counts;
}

int64_t RefusedFormulas(const RunRecord& run) {
  int64_t count = 0;
  for (const HostMessage& m : run.messages) {
    // Only boxed log lines count; the same text under another code is ignored.
    if (m.code == ENG_MSG_LOG_BOXED && m.text.find("Error 8:") != std::string::npos) ++count;
  }
  return count;
}

FolderPeakWatch::FolderPeakWatch(std::filesystem::path folder)
    : folder_(std::move(folder)), thread_([this] {
        // Samples until stop_ is set, pausing 5 ms between samples, so a peak shorter than that
        // can be missed.
        while (!stop_.load()) {
          Sample();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }) {}

void FolderPeakWatch::Stop() {
  // A second Stop, such as the destructor's after an explicit call, returns here.
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  // A last sample after the join captures the folder's final state. The join also orders the
  // thread's writes to the peaks before this sample and before the getters.
  Sample();
}

void FolderPeakWatch::Sample() {
  namespace fs = std::filesystem;
  uint64_t bytes = 0;
  uint64_t folders = 0;
  std::error_code error;
  // Entries come and go under the run: whatever vanishes while listed is simply not counted.
  for (fs::recursive_directory_iterator
           it(folder_, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    // symlink_status does not follow links, so a link counts as neither a folder nor a file. An
    // entry whose status cannot be read is skipped.
    const fs::file_status status = it->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (fs::is_directory(status)) ++folders;
    if (fs::is_regular_file(status)) bytes += it->file_size(error);
    // Cleared so a failed size read does not end the walk; an error while advancing the iterator
    // ends it with what has been counted so far.
    error.clear();
  }
  // Each peak only grows: a sample smaller than an earlier one changes nothing.
  peakBytes_ = std::max(peakBytes_, bytes);
  peakFolders_ = std::max(peakFolders_, folders);
}

}  // namespace kendor::test
