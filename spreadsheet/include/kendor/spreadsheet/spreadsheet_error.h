// spreadsheet_error.h -- the one exception the spreadsheet application throws when it refuses.
#ifndef KENDOR_SPREADSHEET_SPREADSHEET_ERROR_H
#define KENDOR_SPREADSHEET_SPREADSHEET_ERROR_H

#include <stdexcept>
#include <string>

namespace kendor::spreadsheet {

// Thrown by every operation the application refuses: a bad sheet name, a formula that does not
// parse, an invalid number format, a failed save... GetKind() says what kind of thing was
// refused, so that a caller can report it in its own words; what() says what and why, in words
// fit for a repair log. A refused operation leaves the object model as it was.
class SpreadsheetError : public std::runtime_error {
 public:
  enum class Kind {
    kUsage,         // a call the object model does not allow: an index, a type, a state
    kValue,         // a value no cell can hold
    kFormula,       // a formula that does not parse, or names what the workbook lacks
    kName,          // a sheet name or defined name
    kNumberFormat,  // a number format code
    kLimit,         // past the size of a sheet, a workbook or one write
    kSave,          // the workbook could not be written
  };

  SpreadsheetError(Kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  explicit SpreadsheetError(const std::string& message) : SpreadsheetError(Kind::kUsage, message) {}

  Kind GetKind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_SPREADSHEET_ERROR_H
