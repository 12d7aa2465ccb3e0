// number_formats.h -- the number formats every workbook reader knows by id without a
// declaration (ids 0 to 49 of the package and legacy formats), one table for the readers that
// turn an id into its code and for the writer that turns a code back into its id.
#ifndef KENDOR_SPREADSHEET_NUMBER_FORMATS_H
#define KENDOR_SPREADSHEET_NUMBER_FORMATS_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace kendor::spreadsheet {

// Custom formats are declared from this id on.
inline constexpr uint32_t kFirstCustomNumberFormatId = 164;

// The code of a built-in id; nothing for ids the table does not hold (23 to 36 are locale
// dependent and have no code every reader agrees on).
std::optional<std::string_view> BuiltInNumberFormatCode(uint32_t id);
// The id under which a code is built in; nothing for any other code.
std::optional<uint32_t> BuiltInNumberFormatId(std::string_view code);

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_NUMBER_FORMATS_H
