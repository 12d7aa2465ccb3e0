// libpallis.so as a host sees it: message order, stop answers and the errors of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kendor/engine_abi.h"
#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"
#include "zip_builder.h"

namespace kendor {
namespace {

using namespace kendor::testing;

// One callback as the host recorded it. `number` defaults to -1 and `share` to 0, so a log or text
// message that carries neither still compares equal to one built by the helpers below. Equality
// checks all four fields, float share included, so expected sequences must match exactly.
struct Message {
  int32_t code;
  std::u16string text;
  int64_t number = -1;  // progress, object count, declared size of a member record
  float share = 0;
  bool operator==(const Message& o) const {
    return code == o.code && text == o.text && number == o.number && share == o.share;
  }
};

// Lets gtest print a Message when an expectation fails. The text is narrowed one char16_t unit per
// char, so only ASCII text prints as written.
std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << "{" << m.code << ", " << std::string(m.text.begin(), m.text.end()) << ", "
             << m.number << ", " << m.share << "}";
}

// The callback's context. Only messages that reach push_back in RecordMessage are kept. Stop
// queries and idle calls are merely counted, so expected sequences do not depend on how often the
// engine asks.
struct Host {
  std::vector<Message> messages;
  int queries = 0;
  int idles = 0;
  int stopAfterItems = -1;  // answer "stop" once this many member records came; -1: never
  // Number of ZIP item records seen so far; the stop query compares it against stopAfterItems.
  int items = 0;
};

// The code decides what `arg` points to: a one-byte percentage, a uint64_t object count, a
// PallisItemRecord, or, for every other code, a NUL-terminated UTF-16 string. Returns 0 except for
// stop queries.
int32_t RecordMessage(int32_t code, uintptr_t arg, void* context) {
  Host& host = *static_cast<Host*>(context);
  Message m{code, u""};
  switch (code) {
    case ENG_MSG_QUERY_STOP:
      ++host.queries;
      // With stopAfterItems 0 the very first query answers stop. With 1, every query answers go on
      // until a.xml's record has arrived, and the next query stops.
      return host.stopAfterItems >= 0 && host.items >= host.stopAfterItems ? ENG_ANSWER_STOP
                                                                           : ENG_ANSWER_GO_ON;
    case ENG_MSG_IDLE:
      ++host.idles;
      return 0;
    case ENG_MSG_PROGRESS:
      // The percentage is read as a single byte, so only 0..255 can be represented.
      m.number = *reinterpret_cast<const uint8_t*>(arg);
      break;
    case ENG_MSG_OBJECT_COUNT:
      m.number = static_cast<int64_t>(*reinterpret_cast<const uint64_t*>(arg));
      break;
    case ENG_MSG_ZIP_ITEM: {
      const auto& record = *reinterpret_cast<const PallisItemRecord*>(arg);
      m.text = record.name;
      m.number = static_cast<int64_t>(record.declaredCompressedSize);
      m.share = record.share;
      ++host.items;
      break;
    }
    default:
      // Any message code whose payload is not text needs its own case above, or its argument is
      // read here as a UTF-16 string.
      m.text = reinterpret_cast<const char16_t*>(arg);
      break;
  }
  // Stop queries and idle calls returned earlier, so they never appear in `messages`.
  host.messages.push_back(m);
  return 0;
}

// Widens each byte to one char16_t, so only ASCII paths and names convert as written.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Builders for expected messages. Fields not given keep the Message defaults, so they equal what
// RecordMessage builds for the same code.
Message Progress(int percent) { return {ENG_MSG_PROGRESS, u"", percent}; }
Message Count(int count) { return {ENG_MSG_OBJECT_COUNT, u"", count}; }
Message Log(const std::u16string& text) { return {ENG_MSG_LOG, text}; }
// `declared` is the compressed size the member's record states, not the size the engine wrote.
Message Item(const std::u16string& name, int declared, float share) {
  return {ENG_MSG_ZIP_ITEM, name, declared, share};
}

class PallisEntryTest : public ::testing::Test {
 protected:
  // Opens the library anew for each run and looks up the run entry. It passes the two UTF-16 paths
  // and installs RecordMessage only when a host is given. A failed open is reported without ending
  // the test. A missing entry makes this return -1 instead of the engine's result.
  int32_t Run(const std::string& source, const std::string& destination, Host* host) {
    SharedLibrary library;
    std::string error;
    EXPECT_TRUE(library.Open(std::string(KENDOR_LIB_DIR) + "/" + KENDOR_LIBRARY_PALLIS, &error))
        << error;
    auto run = library.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
    if (run == nullptr) return -1;
    // `from` and `to` must outlive the call below, because the argument block holds only their
    // c_str pointers.
    const std::u16string from = U16(source), to = U16(destination);
    EngineArgs args{from.c_str(), nullptr, 0, to.c_str(), host != nullptr ? RecordMessage : nullptr,
                    host};
    // The engine receives the scrambled copy, never `args` itself.
    EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_ZIP_KEY);
    return run(&scrambled);
  }

  // Two healthy members, a.xml (deflated) and b.xml (stored), in source.zip.
  std::string TwoMemberSource() {
    // a.xml holds 2000 deflated 'a's and b.xml the 4 stored bytes "<b/>". Finish adds the central
    // directory, so the source starts out healthy.
    ZipBuilder zip;
    zip.Add(Deflated("a.xml", std::string(2000, 'a')));
    zip.Add({.name = "b.xml", .data = "<b/>"});
    zip.Finish();
    WriteFile(folder_.Path("source.zip"), zip.Bytes());
    // Item messages carry a.xml's compressed size, so expectations need it. It is known only after
    // this call has run.
    aSize_ = static_cast<int>(RawDeflate(std::string(2000, 'a')).size());
    return folder_.Path("source.zip");
  }

  // One temporary folder per test, removed when the fixture is destroyed.
  TempFolder folder_;
  int aSize_ = 0;
};

TEST_F(PallisEntryTest, HealthyRunSendsFrameAndMemberMessagesInOrder) {
  const std::string source = TwoMemberSource();
  Host host;
  // A result of 1 means the repair succeeded.
  EXPECT_EQ(1, Run(source, folder_.Path("out.zip"), &host));
  // Per member: a repair log line, the item record, then a progress step. Both members report
  // share 1.0. b.xml declares 4, the stored size of "<b/>". The run ends with the object count 2
  // and progress 100, and progress 100 is sent twice.
  const std::vector<Message> expected = {
      Progress(0),
      {ENG_MSG_SOURCE, U16(source)},
      Log(u"Analyzing the source file ..."),
      Log(u"Repair Zip item 'a.xml'..."),
      Item(u"a.xml", aSize_, 1.0f),
      Progress(75),
      Log(u"Repair Zip item 'b.xml'..."),
      Item(u"b.xml", 4, 1.0f),
      Progress(100),
      Count(2),
      Progress(100),
  };
  EXPECT_EQ(expected, host.messages);
  EXPECT_GT(host.queries, 4);  // scan positions, members, central entries
  EXPECT_GT(host.idles, 0);
  // Passing both names makes the checker read each member whole, which also verifies its CRC-32.
  CommandResult python = PythonZipCheck(folder_.Path("out.zip"), {"a.xml", "b.xml"});
  EXPECT_EQ(0, python.status) << python.output;
}

TEST_F(PallisEntryTest, StopAnswerEndsTheRunWithNoMessageAndResultZero) {
  struct Case {
    const char* name;
    int stopAfterItems;
    std::vector<Message> tail;  // after progress 0, source and the analysing line
    bool centralDirectoryWritten;
  } cases[] = {
      {"during the scan", 0, {Count(0), Progress(100)}, false},
      {"during the writer",
       1,
       {Log(u"Repair Zip item 'a.xml'..."), Item(u"a.xml", 0, 1.0f), Progress(75), Count(0),
        Progress(100)},
       false},
  };
  const std::string source = TwoMemberSource();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case table was initialised before TwoMemberSource set aSize_, so its Item placeholders
    // hold 0 and get the real compressed size here.
    for (Message& m : c.tail)
      if (m.code == ENG_MSG_ZIP_ITEM) m.number = aSize_;
    Host host;
    // 0 stops at the first query, before any member record. 1 stops right after a.xml's record, so
    // b.xml is never written.
    host.stopAfterItems = c.stopAfterItems;
    // A stop yields result 0, and no error message appears in the tail.
    EXPECT_EQ(0, Run(source, folder_.Path("out.zip"), &host));
    std::vector<Message> expected = {
        Progress(0), {ENG_MSG_SOURCE, U16(source)}, Log(u"Analyzing the source file ...")};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(expected, host.messages);
    // What was written before the stop stays; no central directory follows it.
    const std::string written = ReadFile(folder_.Path("out.zip"));
    // No central directory signature may appear anywhere in what was written.
    EXPECT_EQ(std::string::npos, written.find(U32le(kCentralSignature)));
    if (c.stopAfterItems > 0) {
      // After one member, the file must begin with a local header signature followed by version
      // needed 20, i.e. a.xml's header.
      EXPECT_EQ(0u, written.find(U32le(kLocalSignature) + U16le(20)));
    }
  }
}

TEST_F(PallisEntryTest, LockedSourceGivesTheShareViolationText) {
  const std::string source = TwoMemberSource();
  // Opened read-write because a write lock (F_WRLCK) needs a descriptor open for writing.
  int holder = ::open(source.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  // A zeroed flock has l_start 0 and l_len 0, which locks the whole file. F_OFD_SETLK is a
  // non-blocking open-file-description lock, so it fails instead of waiting.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(0, fcntl(holder, F_OFD_SETLK, &lock));
  Host host;
  EXPECT_EQ(0, Run(source, folder_.Path("out.zip"), &host));
  ::close(holder);
  // Exactly six messages. After progress 0 and the source come the boxed log and then the message
  // box.
  ASSERT_EQ(6u, host.messages.size());
  EXPECT_EQ(ENG_MSG_LOG_BOXED, host.messages[2].code);
  // find returning 0 means the text starts with this sentence; anything may follow it.
  EXPECT_EQ(0u, host.messages[2].text.find(
                    u"Error 4: Share violation when opening the source file 'source.zip'."));
  EXPECT_EQ(ENG_MSG_MESSAGE_BOX, host.messages[3].code);
  // A source that cannot be opened must not leave a destination file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("out.zip")));
}

TEST_F(PallisEntryTest, DestinationThatCannotTakeTheArchive) {
  const std::string source = TwoMemberSource();
  const std::string original = ReadFile(source);
  struct Case {
    const char* name;
    std::string destination;
    std::u16string error;  // boxed and in a message box; empty: no message at all
  } cases[] = {
      {"the source itself", source,
       u"Error 5: The destination '" + U16(source) +
           u"' is the file to be repaired itself. Please choose another destination file."},
      {"a folder that does not exist", folder_.Path("missing/out.zip"), u""},
      {"a device that is always full", "/dev/full",
       u"Error 2: General error. Writing '/dev/full' failed: No space left on device."},
  };
  // Every case expects result 0, an unchanged source, and count 0 followed by progress 100 as the
  // last two messages. Only the error messages differ: none for a missing folder, and otherwise
  // one boxed log and one message box with the same text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    EXPECT_EQ(0, Run(source, c.destination, &host));
    std::vector<Message> errors;
    // Only boxed logs and message boxes are compared; the rest of the sequence varies per case.
    for (const Message& m : host.messages)
      if (m.code == ENG_MSG_LOG_BOXED || m.code == ENG_MSG_MESSAGE_BOX) errors.push_back(m);
    if (c.error.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      // Both messages must carry the same text, boxed log first, and no other error message may
      // appear.
      EXPECT_EQ(
          (std::vector<Message>{{ENG_MSG_LOG_BOXED, c.error}, {ENG_MSG_MESSAGE_BOX, c.error}}),
          errors);
    }
    ASSERT_GE(host.messages.size(), 2u);
    EXPECT_EQ(Count(0), host.messages[host.messages.size() - 2]);
    EXPECT_EQ(Progress(100), host.messages.back());
    EXPECT_EQ(original, ReadFile(source));
  }
}

// The second export takes just the two paths and no callback, and returns 1 on success.
TEST_F(PallisEntryTest, ProcessZipFileRepairsWithoutACallback) {
  const std::string source = TwoMemberSource();
  SharedLibrary library;
  ASSERT_TRUE(library.Open(std::string(KENDOR_LIB_DIR) + "/" + KENDOR_LIBRARY_PALLIS));
  auto process = library.Entry<ProcessZIPFileFn>(KENDOR_EXPORT_PROCESS_ZIP_FILE);
  ASSERT_NE(nullptr, process);
  const std::u16string from = U16(source), to = U16(folder_.Path("out.zip"));
  EXPECT_EQ(1, process(from.c_str(), to.c_str()));
  // An empty member list makes `unzip -t` test every member.
  EXPECT_EQ(0, UnzipTest(folder_.Path("out.zip"), {}).status);
}

}  // namespace
}  // namespace kendor
