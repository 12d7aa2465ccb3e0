// spreadsheet_error.h -- the one exception the spreadsheet application throws when it refuses.
#ifndef KENDOR_SPREADSHEET_SPREADSHEET_ERROR_H
#define KENDOR_SPREADSHEET_SPREADSHEET_ERROR_H

#include <stdexcept>
#include <string>

namespace kendor::spreadsheet {

// Thrown by every operation the application refuses: a bad sheet name, a formula that does not
// parse, an invalid number format, a failed save... what() says what was refused and why, in
// words fit for a repair log. A refused operation leaves the object model as it was.
class SpreadsheetError : public std::runtime_error {
 public:
  explicit SpreadsheetError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_SPREADSHEET_ERROR_H
