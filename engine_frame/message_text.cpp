// message_text.cpp -- printf-style formatting on UTF-16 and the library's text services.
#include "message_text.h"

#include <iterator>
#include <string>

#include "kendor/unicode.h"

namespace kendor {
namespace {

// Cap, in UTF-16 code units, on an exception's message before it is put into a text.
constexpr std::size_t kMaxExceptionMessage = 4095;

// Appends the decimal digits of `value`, built from the right in place.
void AppendDigits(std::u16string& out, uint64_t value) {
  // Twenty places hold every uint64_t value, since the largest has 20 decimal digits; digits fill
  // from the right, so 305 leaves first at 17 and appends "305", and the do-while writes "0" for
  // zero.
  char16_t digits[20];
  std::size_t first = std::size(digits);
  do {
    digits[--first] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(digits + first, std::size(digits) - first);
}

void AppendSignedDigits(std::u16string& out, int64_t value) {
  if (value < 0) out.push_back(u'-');
  // The magnitude is negated in unsigned arithmetic so INT64_MIN works: 0 - 2^63 as uint64_t is
  // 2^63, which has no int64_t negation.
  AppendDigits(out, value >= 0 ? static_cast<uint64_t>(value) : 0 - static_cast<uint64_t>(value));
}

// The conversion at format[i] (just after '%'): its length, or 0 when not one we know.
std::size_t ConversionLength(std::u16string_view rest) {
  // Each known conversion is compared with the start of `rest`; the returned length puts the
  // conversion's final letter at rest[length - 1], which FormatText switches on.
  for (std::u16string_view known : {u"I64u", u"lu", u"d", u"u", u"s"})
    if (rest.substr(0, known.size()) == known) return known.size();
  return 0;
}

}  // namespace

std::u16string_view FormatArg::Text() const {
  if (const auto* text = std::get_if<std::u16string_view>(&value_)) return *text;
  return {};
}

int64_t FormatArg::Signed() const {
  if (const auto* s = std::get_if<int64_t>(&value_)) return *s;
  // A uint64_t read as signed keeps its bits, so values above INT64_MAX turn negative; text gives
  // 0.
  if (const auto* u = std::get_if<uint64_t>(&value_)) return static_cast<int64_t>(*u);
  return 0;
}

uint64_t FormatArg::Unsigned() const {
  if (const auto* u = std::get_if<uint64_t>(&value_)) return *u;
  if (const auto* s = std::get_if<int64_t>(&value_)) return static_cast<uint64_t>(*s);
  return 0;
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args) {
  // Static so the reference takeArg returns stays valid; as empty text it formats as "" under %s
  // and 0 under a number.
  static const FormatArg kMissing{std::u16string_view()};
  std::u16string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  auto takeArg = [&]() -> const FormatArg& { return next == args.end() ? kMissing : *next++; };
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A '%' that is the last character is copied as it stands.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    std::u16string_view rest = format.substr(i + 1);
    if (rest[0] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    std::size_t length = ConversionLength(rest);
    if (length == 0) {
      // Only the '%' is written here; the characters after it are copied by the following
      // iterations.
      out.push_back(u'%');
      continue;
    }
    const FormatArg& arg = takeArg();
    // Only "I64u" has length 4, so %u and %lu are cut to 32 bits: 5000000000 under %u prints
    // 705032704.
    switch (rest[length - 1]) {
      case u's':
        out += arg.Text();
        break;
      case u'd':
        // Cutting to int32_t makes a uint32_t 4294967295 print as "-1".
        AppendSignedDigits(out, static_cast<int32_t>(arg.Signed()));
        break;
      default:  // %u, %lu: 32-bit; %I64u: 64-bit
        AppendDigits(out, length == 4 ? arg.Unsigned() : static_cast<uint32_t>(arg.Unsigned()));
        break;
    }
    // This moves i onto the conversion's last character, and the loop's ++i steps past it.
    i += length;
  }
  return out;
}

std::u16string LoadMessageText(const CCommunicator& communicator, uint16_t id) {
  const CKendorApp& app = communicator.App();
  return LookUpTextChain(app.Texts(), app.LanguageId(), id);
}

std::u16string LoadPlatformDefaultText(const CCommunicator& communicator, uint16_t id) {
  return LookUpTextPlatformDefault(communicator.App().Texts(), id);
}

std::u16string LoadText(const CCommunicator& communicator, uint16_t id) {
  return communicator.App().DefaultLookup() == TextLookup::kLanguageChain
             ? LoadMessageText(communicator, id)
             : LoadPlatformDefaultText(communicator, id);
}

void SendText(const CCommunicator& communicator, int32_t code, uint16_t id) {
  communicator.SendText(code, LoadText(communicator, id));
}

void SendFormattedText(const CCommunicator& communicator, int32_t code, uint16_t id,
                       std::initializer_list<FormatArg> args) {
  communicator.SendText(code, FormatText(LoadText(communicator, id), args));
}

std::u16string FormatExceptionText(const CCommunicator& communicator, const std::exception* error,
                                   uint16_t id) {
  std::u16string message;
  // what() is taken as UTF-8.
  if (error != nullptr && error->what() != nullptr) message = Utf8ToUtf16(error->what());
  // No exception, a null what() or an empty message all fall back to kTextNoErrorMessage, resolved
  // the way LoadText resolves every id.
  if (message.empty()) message = LoadText(communicator, kTextNoErrorMessage);
  if (message.size() > kMaxExceptionMessage) message.resize(kMaxExceptionMessage);
  // The message is the only argument, so any further conversion in the text formats as empty text
  // or 0.
  return FormatText(LoadText(communicator, id), {message});
}

}  // namespace kendor
