// The number-format validator, the normalisation of stored codes and the table that interns
// them. The input is one format code.
#include <string_view>

#include "fuzz_support.h"
#include "number_format.h"

using namespace kendor::spreadsheet::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> problem = NumberFormatProblem(code);
  const std::string stored = NormaliseNumberFormat(code);
  if (!problem) {
    // A valid code stays valid as stored, and interning it gives back the stored code.
    KENDOR_FUZZ_CHECK(!NumberFormatProblem(stored));
    FormatTable table;
    KENDOR_FUZZ_CHECK(table.Code(table.Intern(stored)) == stored);
  }
  return 0;
}
