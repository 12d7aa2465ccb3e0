// test_support.cpp -- the ombrel tests' application object, message recorder and scratch folder.
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kendor/unicode.h"
#include "kendor_app.h"
#include "text_ids.h"
#include "xls_file.h"

namespace kendor {

namespace test {

// The context pointer is always a MessageLog. Stop queries are counted but never recorded. With
// stopQueriesBeforeStop = 2, queries 0 and 1 answer 0, and query 2 and every later one answer -1.
// Every other code is appended to messages with its text.
int32_t MessageLog::Callback(int32_t code, uintptr_t arg, void* context) {
  auto* log = static_cast<MessageLog*>(context);
  if (code == ENG_MSG_QUERY_STOP) {
    const bool stop =
        log->stopQueriesBeforeStop >= 0 && log->stopQueries >= log->stopQueriesBeforeStop;
    ++log->stopQueries;
    return stop ? -1 : 0;
  }
  std::string text;
  if (code == ENG_MSG_PROGRESS) {
    // For progress, arg points at a single byte, which is recorded as decimal digits, e.g. 42
    // becomes "42".
    text = std::to_string(*reinterpret_cast<const uint8_t*>(arg));
  } else if (arg != 0 && (code == ENG_MSG_LOG || code == ENG_MSG_LOG_BOXED ||
                          code == ENG_MSG_MESSAGE_BOX || code == ENG_MSG_SOURCE)) {
    // arg is read as a null-terminated UTF-16 string only for these four codes and only when it is
    // non-zero. Any other code, or a zero arg, is recorded with an empty text.
    text = Utf16ToUtf8(reinterpret_cast<const char16_t*>(arg));
  }
  log->messages.push_back({code, text});
  return 0;
}

std::vector<std::string> MessageLog::TextsOf(int32_t code) const {
  std::vector<std::string> texts;
  // Texts come back in arrival order, with duplicates kept.
  for (const Message& message : messages)
    if (message.code == code) texts.push_back(message.text);
  return texts;
}

bool MessageLog::Has(int32_t code, const std::string& text) const {
  for (const Message& message : messages)
    if (message.code == code && message.text.find(text) != std::string::npos) return true;
  return false;
}

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so after the call pattern holds the
  // name of the folder it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

int32_t RunRepair(const std::string& source, const std::string& destination, MessageLog* log,
                  const TOptionsStruct* options) {
  // defaults lives for the whole call, so its address stays valid while Repair runs.
  const TOptionsStruct defaults = CliDefaultOptions();
  // Without a log the communicator gets no callback, so no messages are recorded and stop queries
  // have no answerer here.
  CCommunicator communicator(log != nullptr ? &MessageLog::Callback : nullptr, log, OmbrelApp());
  CXLSFile5 file(communicator);
  return file.Repair(options != nullptr ? options : &defaults, Utf8ToUtf16(source),
                     Utf8ToUtf16(destination));
}

std::vector<Comparison> CompareWorkbooks(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  ScratchFolder folder;
  {
    // The inner scope closes the stream, flushing pairs.tsv before the script reads it.
    std::ofstream list(folder.File("pairs.tsv"));
    for (const auto& [original, repaired] : pairs) list << original << '\t' << repaired << '\n';
  }
  // Run in place: the script imports the shared formula-text normaliser from beside it.
  std::istringstream output(
      RunPythonFile(KENDOR_XLS_COMPARE_SCRIPT, {folder.File("pairs.tsv"), folder.Path().string()}));
  std::vector<Comparison> results;
  std::string line;
  while (std::getline(output, line)) {
    std::istringstream fields(line);
    Comparison result;
    std::string expected, matched, extraSheets;
    // Each output line holds six tab-separated fields. The last one takes the rest of the line, so
    // misses may itself contain tabs.
    std::getline(fields, result.file, '\t');
    std::getline(fields, result.status, '\t');
    std::getline(fields, expected, '\t');
    std::getline(fields, matched, '\t');
    std::getline(fields, extraSheets, '\t');
    std::getline(fields, result.misses);
    // An empty count becomes 0. A non-numeric count makes std::stol throw out of the whole
    // comparison.
    result.expected = std::stol(expected.empty() ? "0" : expected);
    result.matched = std::stol(matched.empty() ? "0" : matched);
    result.extraSheets = std::stol(extraSheets.empty() ? "0" : extraSheets);
    results.push_back(result);
  }
  return results;
}

std::string RunPython(const std::string& script, const std::vector<std::string>& arguments,
                      int* status) {
  ScratchFolder folder;
  const std::string scriptPath = folder.File("script.py");
  if (FILE* file = std::fopen(scriptPath.c_str(), "w")) {
    std::fputs(script.c_str(), file);
    std::fclose(file);
  }
  return RunPythonFile(scriptPath, arguments, status);
}

std::string RunPythonFile(const std::string& scriptPath, const std::vector<std::string>& arguments,
                          int* status) {
  // popen runs the command through the shell, so the script path and each argument are
  // single-quoted to keep spaces inside one word.
  std::string command = "/usr/bin/python3 '" + scriptPath + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails, the result is empty and *status is left unchanged.
  if (pipe == nullptr) return output;
  std::array<char, 65536> buffer;
  std::size_t got;
  // Reads standard output in 64 KiB blocks until end of file. Standard error is not captured.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), got);
  const int result = pclose(pipe);
  // Gives the exit code when the process exited normally, and -1 when it ended another way, such
  // as by a signal.
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

}  // namespace test
}  // namespace kendor
