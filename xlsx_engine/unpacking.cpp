// unpacking.cpp -- the rebuilt archive unpacked into the work folder under the run's temporary
// space.
#include "unpacking.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "kendor/unicode.h"
#include "message_text.h"
#include "text_ids.h"

namespace kendor {
namespace {

// The text that words one of the unpacker's events.
uint16_t UnpackEventTextId(unpack::LogMessage message) {
  static_assert(tessary_text::kFirstUnpackEvent +
                    static_cast<uint16_t>(unpack::LogMessage::kFolderLimit) ==
                tessary_text::kLastUnpackEvent);
  return static_cast<uint16_t>(tessary_text::kFirstUnpackEvent + static_cast<uint16_t>(message));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

uint64_t TemporarySpaceFor(uint64_t sourceBytes) {
  // A run holds the rebuilt archive (about the source's size) and the workbook's XML parts,
  // which the second unpacking only adds to where the first lacks them. Real packages unpack to
  // at most about 10 times their size (the shared corpus: 10.2 at most, 40 for its XML-bomb
  // samples), so 100 times leaves ample room; a repetitive sheet that compresses further is cut
  // with a log line rather than fill the disk. The floor lets small packages of even a million
  // repeated cells through whole.
  constexpr uint64_t kTimesSource = 100;
  constexpr uint64_t kFloor = 256 * unpack::kMiB;
  uint64_t scaled = 0;
  if (__builtin_mul_overflow(sourceBytes, kTimesSource, &scaled)) scaled = UINT64_MAX;
  return std::max(kFloor, scaled);
}

bool IsWorkbookPart(std::string_view name) {
  if (EndsWithIgnoringCase(name, ".xml") || EndsWithIgnoringCase(name, ".rels")) return true;
  // Every file of a worksheets folder is taken for a sheet, whatever damage did to its name.
  constexpr std::string_view kSeparators = "/\\";
  const std::size_t leaf = name.find_last_of(kSeparators);
  if (leaf == std::string_view::npos) return false;
  const std::string_view folders = name.substr(0, leaf);
  const std::size_t parent = folders.find_last_of(kSeparators);
  const std::string_view folder =
      parent == std::string_view::npos ? folders : folders.substr(parent + 1);
  constexpr std::string_view kWorksheets = "worksheets";
  return folder.size() == kWorksheets.size() && EndsWithIgnoringCase(folder, kWorksheets);
}

unpack::UnpackLimits PackageUnpackLimits(unpack::SharedSpace& space) {
  unpack::UnpackLimits limits;
  limits.space = &space;
  limits.wanted = IsWorkbookPart;
  return limits;
}

void SendUnpackEvent(const CCommunicator& communicator, const unpack::LogEvent& event) {
  // No event has more arguments than this; the texts take theirs in order.
  std::array<std::u16string, 6> arguments;
  for (std::size_t i = 0; i < event.arguments.size() && i < arguments.size(); ++i)
    arguments[i] = Utf8ToUtf16(event.arguments[i]);
  SendFormattedText(
      communicator, ENG_MSG_LOG, UnpackEventTextId(event.message),
      {arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]});
}

bool UnpackContainer(const std::string& archive, const std::string& folder,
                     const unpack::UnpackLimits& limits, const CCommunicator& communicator,
                     unpack::UnpackReport& report) {
  unpack::LogSink log = [&communicator](const unpack::LogEvent& event) {
    SendUnpackEvent(communicator, event);
  };
  return unpack::UnpackArchive(archive, folder, limits, log, &report);
}

}  // namespace kendor
