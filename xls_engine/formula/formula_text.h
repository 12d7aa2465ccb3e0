// formula_text.h -- how the decompiler writes operands: cell references, constants, sheet
// prefixes, in the spelling the spreadsheet application reads back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reference_targets.h"

namespace kendor::xls_formula {

// "A" for 0, "Z" for 25, "AA" for 26, "IV" for 255.

// "B3" for column 1, row 2 when both are relative; a '$' marks each absolute part ("$B$3").
std::string CellRefText(uint8_t column, uint16_t row, bool columnRelative, bool rowRelative);

std::string_view BoolText(bool value);

// The literal of a BIFF error code (0x17 -> "#REF!"); none for codes outside the error table.
std::optional<std::string_view> ErrorText(uint8_t code);

// The shortest text that reads back as the same double (1234567, 0.1, 1E-300); zero of
// either sign is "0". Non-finite values have no text.
std::optional<std::string> NumberText(double value);

// A string constant in double quotes, inner double quotes doubled.
std::string QuotedString(std::string_view text);

// "Sheet1!", "'Sheet 2'!", "Sheet1:Sheet3!", "'My Sheet:Other'!" -- quoted whenever a name
// would not read back as a plain sheet name. The span's workbook is not written.
std::string SheetPrefix(const SheetSpan& sheets);

// Windows-1252 bytes to UTF-8; the code page BIFF2-7 files use unless they name another.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace kendor::xls_formula
