// unpacking.cpp -- the rebuilt archive unpacked into the work folder.
#include "unpacking.h"

#include <array>

#include "kendor/unicode.h"
#include "kendor/unpack/unpack.h"
#include "message_text.h"
#include "text_ids.h"

namespace kendor {
namespace {

// The text that words one of the unpacker's events.
uint16_t UnpackEventTextId(unpack::LogMessage message) {
  static_assert(tessary_text::kFirstUnpackEvent +
                    static_cast<uint16_t>(unpack::LogMessage::kMemberCountLimit) ==
                tessary_text::kLastUnpackEvent);
  return static_cast<uint16_t>(tessary_text::kFirstUnpackEvent + static_cast<uint16_t>(message));
}

}  // namespace

bool UnpackContainer(const std::string& archive, const std::string& folder,
                     const CCommunicator& communicator) {
  unpack::LogSink log = [&communicator](const unpack::LogEvent& event) {
    // No event has more arguments than this; the texts take theirs in order.
    std::array<std::u16string, 6> arguments;
    for (std::size_t i = 0; i < event.arguments.size() && i < arguments.size(); ++i)
      arguments[i] = Utf8ToUtf16(event.arguments[i]);
    SendFormattedText(
        communicator, ENG_MSG_LOG, UnpackEventTextId(event.message),
        {arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]});
  };
  return unpack::UnpackArchive(archive, folder, unpack::UnpackLimits{}, log);
}

}  // namespace kendor
