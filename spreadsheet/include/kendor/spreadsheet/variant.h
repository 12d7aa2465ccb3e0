// variant.h -- the value a cell holds or receives: empty, number, text, boolean or error.
#ifndef KENDOR_SPREADSHEET_VARIANT_H
#define KENDOR_SPREADSHEET_VARIANT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kendor::spreadsheet {

// The seven error values a cell can hold.
enum class CellError : uint8_t { kNull, kDiv0, kValue, kRef, kName, kNum, kNA };

// "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!" or "#N/A".
std::string_view ErrorText(CellError error);
// The error whose literal this is, ignoring case; nothing for any other text.
std::optional<CellError> ParseErrorText(std::string_view text);

// A cell value as the automation interface passes it. Text is UTF-8.
class Variant {
 public:
  enum class Type : uint8_t { kEmpty, kNumber, kText, kBoolean, kError };

  Variant() = default;
  // Any arithmetic type but bool is a number.
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Variant(T number)
      : value_(static_cast<double>(number)) {}
  Variant(bool boolean) : value_(boolean) {}
  Variant(std::string text) : value_(std::move(text)) {}
  Variant(std::string_view text) : value_(std::string(text)) {}
  Variant(const char* text) : value_(std::string(text)) {}
  Variant(CellError error) : value_(error) {}

  Type GetType() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return GetType() == Type::kEmpty; }

  // Each accessor throws SpreadsheetError when the variant holds another type.
  double Number() const;
  const std::string& Text() const;
  bool Boolean() const;
  CellError Error() const;

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<std::monostate, double, std::string, bool, CellError> value_;
};

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_VARIANT_H
