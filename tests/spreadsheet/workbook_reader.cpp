// workbook_reader.cpp -- runs the openpyxl reader and parses its records.
#include "workbook_reader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "libreoffice_oracle.h"

namespace kendor::spreadsheet::testing {
namespace {

// The result always has at least one field, so an empty line gives {""}. Consecutive tabs give
// empty fields: "a\t\tb" gives {"a", "", "b"}. On the last field, tab is npos and substr stops at
// the end of the line.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The text is wrapped in single quotes, and each quote inside it becomes '\'' (close, escaped
// quote, reopen). So it's becomes 'it'\''s', which the shell reads back as one word.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a reader script on the file; false, with its output in `errors`, when it failed.
bool RunReader(const char* script, const std::filesystem::path& file, std::string& output,
               std::string& errors);

}  // namespace

// Standard error is merged into the output, which is read in 4096-byte chunks until end of file.
// The result is -1 when popen fails or the child did not exit normally; otherwise it is the exit
// code.
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer;
  std::size_t read = 0;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), read);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// On a nonzero status the reader's combined output becomes the error text, or a fixed message when
// it printed nothing, so callers can use a non-empty errors field as the failure signal.
bool RunReader(const char* script, const std::filesystem::path& file, std::string& output,
               std::string& errors) {
  const int status = RunCommand(
      "/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(file.string()), output);
  if (status == 0) return true;
  errors = output.empty() ? "the reader failed" : output;
  return false;
}

}  // namespace

// Each line is a tab-separated record, accepted only when its tag has the expected field count.
// Cells and array ranges are keyed "sheet!address" and names "scope!name"; a repeated key
// overwrites the earlier entry. Any other line is added to errors, so a change in the reader's
// output fails the callers' errors.empty() checks.
ReadWorkbook ReadWithOpenpyxl(const std::filesystem::path& file) {
  ReadWorkbook workbook;
  std::string output;
  if (!RunReader(KENDOR_READ_WORKBOOK_PY, file, output, workbook.errors)) return workbook;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields[0] == "epoch" && fields.size() == 2) {
      // atoi gives 0 for a field that is not a number.
      workbook.epochYear = std::atoi(fields[1].c_str());
    } else if (fields[0] == "active" && fields.size() == 2) {
      workbook.activeSheet = fields[1];
    } else if (fields[0] == "sheet" && fields.size() == 2) {
      workbook.sheets.push_back(fields[1]);
    } else if (fields[0] == "cell" && fields.size() == 7) {
      workbook.cells[fields[1] + "!" + fields[2]] = {fields[3], fields[4], fields[5], fields[6]};
    } else if (fields[0] == "array" && fields.size() == 4) {
      workbook.arrayRanges[fields[1] + "!" + fields[2]] = fields[3];
    } else if (fields[0] == "name" && fields.size() == 5) {
      workbook.names[fields[1] + "!" + fields[2]] = {fields[3], fields[4]};
    } else {
      workbook.errors += "unexpected line: " + line + "\n";
    }
  }
  return workbook;
}

#ifdef KENDOR_READ_XLS_PY
// Lines are kept unparsed, in the order the reader printed them.
XlrdListing ReadWithXlrd(const std::filesystem::path& file) {
  XlrdListing listing;
  std::string output;
  if (!RunReader(KENDOR_READ_XLS_PY, file, output, listing.errors)) return listing;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) listing.lines.push_back(line);
  return listing;
}
#endif

// The profile is written into the folder before LibreOffice starts, so the run uses its
// recalculation settings rather than the user's. timeout stops a run that hangs after 300 seconds.
std::filesystem::path RecalculateWithLibreOffice(const std::filesystem::path& file,
                                                 const std::filesystem::path& folder,
                                                 std::string& output) {
  const std::filesystem::path profile = folder / "profile";
  const std::filesystem::path out = folder / "recalculated";
  test::oracle::WriteRecalculatingProfile(profile);
  const int status = RunCommand(
      "timeout 300 soffice --headless --norestore "
      "-env:UserInstallation=file://" +
          profile.string() + " --convert-to xlsx --outdir " + ShellQuote(out.string()) + " " +
          ShellQuote(file.string()),
      output);
  // The converter names its output after the input with an .xlsx extension. A missing file is
  // treated as failure even when the exit status is 0.
  const std::filesystem::path saved = out / file.filename().replace_extension(".xlsx");
  if (status != 0 || !std::filesystem::exists(saved)) return {};
  return saved;
}

// TMPDIR is used only when it is set and non-empty. mkdtemp replaces the XXXXXX in place, and the
// process aborts if this fails because a constructor has no error to return.
ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kendor-sheet-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

// The error_code overload is used so that a failed removal cannot throw from the destructor.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kendor::spreadsheet::testing
