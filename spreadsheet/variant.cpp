// variant.cpp -- cell values and the error literals.
#include "kendor/spreadsheet/variant.h"

#include <array>

#include "kendor/cell_errors.h"
#include "kendor/spreadsheet/spreadsheet_error.h"
#include "utf8.h"

namespace kendor::spreadsheet {
namespace {

[[noreturn]] void ThrowWrongType(std::string_view wanted) {
  throw SpreadsheetError("The value is not " + std::string(wanted) + ".");
}

}  // namespace

std::string_view ErrorText(CellError error) {
  // The enum's numeric value is the index into kErrorLiterals.
  return kErrorLiterals[static_cast<std::size_t>(error)];
}

std::optional<CellError> ParseErrorText(std::string_view text) {
  // Text not starting with '#' skips the table scan.
  if (text.empty() || text.front() != '#') return std::nullopt;
  for (std::size_t i = 0; i < kErrorLiterals.size(); ++i) {
    // Case is ignored; the table index converts back to the CellError, the inverse of ErrorText.
    if (detail::EqualIgnoringCase(text, kErrorLiterals[i])) return static_cast<CellError>(i);
  }
  return std::nullopt;
}

// No conversion between types: Number() on a Variant holding text, even "5", throws
// SpreadsheetError.
double Variant::Number() const {
  if (const auto* number = std::get_if<double>(&value_)) return *number;
  // ThrowWrongType is [[noreturn]], so no return statement follows.
  ThrowWrongType("a number");
}

const std::string& Variant::Text() const {
  if (const auto* text = std::get_if<std::string>(&value_)) return *text;
  ThrowWrongType("a text");
}

bool Variant::Boolean() const {
  if (const auto* boolean = std::get_if<bool>(&value_)) return *boolean;
  ThrowWrongType("a boolean");
}

CellError Variant::Error() const {
  if (const auto* error = std::get_if<CellError>(&value_)) return *error;
  ThrowWrongType("an error value");
}

}  // namespace kendor::spreadsheet
