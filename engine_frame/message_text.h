// message_text.h -- loading, formatting and sending the library's numbered texts.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "communicator.h"

namespace kendor {

// One argument of a printf-style text: %s takes a string, %d a signed 32-bit integer, %u and
// %lu an unsigned 32-bit integer, %I64u an unsigned 64-bit integer.
class FormatArg {
 public:
  FormatArg(std::u16string_view text) : value_(text) {}
  FormatArg(const std::u16string& text) : value_(std::u16string_view(text)) {}
  FormatArg(const char16_t* text) : value_(std::u16string_view(text ? text : u"")) {}
  FormatArg(int32_t number) : value_(static_cast<int64_t>(number)) {}
  FormatArg(uint32_t number) : value_(static_cast<uint64_t>(number)) {}
  FormatArg(uint64_t number) : value_(number) {}
  FormatArg(int64_t number) : value_(number) {}

  std::u16string_view Text() const;
  int64_t Signed() const;
  uint64_t Unsigned() const;

 private:
  std::variant<std::u16string_view, int64_t, uint64_t> value_;
};

// Expands the conversions of `format` with `args` in order. "%%" gives "%"; an unknown
// conversion is copied as it stands; a missing argument formats as empty text or 0.
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args);

// The text of `id` through the language chain of the communicator's application object.
std::u16string LoadMessageText(const CCommunicator& communicator, uint16_t id);
// The text of `id` through the platform-default lookup.
std::u16string LoadPlatformDefaultText(const CCommunicator& communicator, uint16_t id);
// The text of `id` as the communicator's library resolves texts by default.
std::u16string LoadText(const CCommunicator& communicator, uint16_t id);

// Looks the text up (as LoadText) and sends it with the message code.
void SendText(const CCommunicator& communicator, int32_t code, uint16_t id);
void SendFormattedText(const CCommunicator& communicator, int32_t code, uint16_t id,
                       std::initializer_list<FormatArg> args);

// The text of `id` with the exception's message as its one %s argument; an exception without a
// message (or none at all) gives "No error message is available.".
std::u16string FormatExceptionText(const CCommunicator& communicator, const std::exception* error,
                                   uint16_t id);

}  // namespace kendor
