// The engine libraries as a host sees them: exports, argument block, frame messages.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"

namespace kendor {
namespace {

namespace fs = std::filesystem;

// LibraryPath joins the build-time KENDOR_LIB_DIR with a file name, so every test loads the three
// libraries from the same directory.
std::string LibraryPath(const char* name) { return std::string(KENDOR_LIB_DIR) + "/" + name; }

// One callback call as the host saw it. text holds a copy of the string argument, and number holds
// the integer argument or -1 when the message carried none. Equality compares all three fields, so
// an expected entry must give both text and number, e.g. {ENG_MSG_PROGRESS, u"", 0}.
struct Message {
  int32_t code;
  std::u16string text;  // text messages
  int64_t number = -1;  // progress, stage, object count
  bool operator==(const Message& o) const { return code == o.code && text == o.text && number == o.number; }
};

// Lets gtest print a Message when a vector comparison fails. Each UTF-16 code unit is converted to
// char, so only ASCII text prints faithfully.
std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << "{" << m.code << ", " << std::string(m.text.begin(), m.text.end()) << ", " << m.number << "}";
}

// The context handed to the engine through EngineArgs. messages collects what the engine sends.
// Every stop query is answered with stopAnswer, which defaults to go-on so no run is cut short.
struct Host {
  std::vector<Message> messages;
  int32_t stopAnswer = ENG_ANSWER_GO_ON;
};

// The engine callback: context must point at a Host. arg is read according to code: a pointer to a
// uint8_t, int32_t or uint64_t for the numeric codes, or a null-terminated char16_t string for the
// text codes. The text is copied at once, so the record does not depend on the engine's buffer
// after the call.
int32_t RecordMessage(int32_t code, uintptr_t arg, void* context) {
  Host& host = *static_cast<Host*>(context);
  // number keeps its -1 default unless one of the numeric cases below sets it.
  Message m{code, u""};
  switch (code) {
    case ENG_MSG_PROGRESS: m.number = *reinterpret_cast<const uint8_t*>(arg); break;
    case ENG_MSG_STAGE: m.number = *reinterpret_cast<const int32_t*>(arg); break;
    case ENG_MSG_OBJECT_COUNT: m.number = static_cast<int64_t>(*reinterpret_cast<const uint64_t*>(arg)); break;
    case ENG_MSG_LOG:
    case ENG_MSG_LOG_BOXED:
    case ENG_MSG_MESSAGE_BOX:
    case ENG_MSG_SOURCE: m.text = reinterpret_cast<const char16_t*>(arg); break;
    default: break;
  }
  // Stop queries and idle calls are answered but not stored, so the expected lists hold only
  // messages whose count and order the tests fix.
  if (code != ENG_MSG_QUERY_STOP && code != ENG_MSG_IDLE) host.messages.push_back(m);
  // Only stop queries get host.stopAnswer; every other code is answered with 0.
  return code == ENG_MSG_QUERY_STOP ? host.stopAnswer : 0;
}

// Maps each byte to one code unit, so the result matches UTF-16 only for ASCII input.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class EngineEntryTest : public ::testing::Test {
 protected:
  // Gives each test its own folder named by process id and test name. TMPDIR points at its tmp
  // subfolder so temporary files from the engines land there and can be checked for leftovers.
  // LC_ALL=C fixes the locale so the expected system error texts do not depend on the machine.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("entry_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "tmp");
    setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    setenv("LC_ALL", "C", 1);
  }
  // TMPDIR is unset before the folder it names is removed, so nothing later in the process is sent
  // to a deleted directory.
  void TearDown() override {
    unsetenv("TMPDIR");
    fs::remove_all(folder_);
  }

  // Loads the library and looks up the run export. It builds a plain argument block, scrambles it
  // with key and passes the scrambled copy to the engine. It returns the engine's result, or -1 if
  // the export is missing. lib closes when it leaves scope, so the engine's callbacks must all
  // come during run().
  int32_t Run(const char* library, unsigned char key, const std::u16string& source, const TOptionsStruct* options,
              Host* host) {
    SharedLibrary lib;
    std::string error;
    EXPECT_TRUE(lib.Open(LibraryPath(library), &error)) << error;
    auto run = lib.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
    EXPECT_NE(nullptr, run);
    if (run == nullptr) return -1;
    const std::u16string destination = U16((folder_ / "out.xlsx").string());
    // The callback is set only when a host is given, so passing a null host also tests a silent
    // run. options may be null, and the third field is always 0 here.
    EngineArgs plain{source.c_str(), options, 0, destination.c_str(), host ? RecordMessage : nullptr, host};
    // The engine receives only the scrambled block. Which key each library takes is fixed by the
    // callers: KENDOR_ZIP_KEY for pallis and KENDOR_HOST_KEY for the others.
    EngineArgs scrambled = KendorScrambleArgs(&plain, key);
    EngineArgs copy;
    // A byte copy taken before the call is compared afterwards, so any write through the block
    // pointer, padding included, fails the check below.
    std::memcpy(&copy, &scrambled, sizeof copy);
    int32_t result = run(&scrambled);
    EXPECT_EQ(0, std::memcmp(&copy, &scrambled, sizeof copy)) << "the engine wrote the caller's block";
    return result;
  }

  fs::path folder_;
};

// Each library's dynamic symbol table must list exactly the expected names. The set comparison
// fails on an extra export as well as a missing one.
TEST_F(EngineEntryTest, LibrariesExportTheirEntryPointsAndNothingElse) {
  struct Case {
    const char* library;
    std::set<std::string> exports;
  } cases[] = {
      {KENDOR_LIBRARY_TESSARY, {"EngineRun", "EngineSpreadsheetVersion", "ProcessZIPFile"}},
      {KENDOR_LIBRARY_OMBREL, {"EngineRun"}},
      {KENDOR_LIBRARY_PALLIS, {"EngineRun", "ProcessZIPFile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    // nm -D --defined-only prints "address type name" per defined dynamic symbol. Lines without
    // three fields are skipped below.
    std::string command = "nm -D --defined-only '" + LibraryPath(c.library) + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      char address[64], type[8], name[900];
      // The widths 63, 7 and 899 leave room for the terminator in the 64-, 8- and 900-byte arrays.
      if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3) symbols.insert(name);
    }
    // A pclose result of 0 means nm exited successfully, so a failed nm cannot pass as an empty
    // symbol list.
    ASSERT_EQ(0, ::pclose(pipe));
    EXPECT_EQ(c.exports, symbols);
  }
}

// A missing source gives a return value of 0 from every library; the failure shows only in the
// messages. The three sequences differ at the end: tessary stops at the message box, ombrel sends
// progress 100, and pallis sends an object count of 0 before its final progress.
TEST_F(EngineEntryTest, FrameMessagesComeInOrderForAMissingSource) {
  const std::u16string source = U16((folder_ / "missing.xls").string());
  // The expected error text embeds the full source path, so it has to be built per test folder.
  const std::u16string openError =
      u"Error 1: Cannot open the file to be repaired. Opening '" + source + u"' failed: No such file or directory.";
  struct Case {
    const char* library;
    unsigned char key;
    std::vector<Message> expected;
  } cases[] = {
      // tessary: the container repair fails with pallis's reason, an early exit without count
      // and final progress.
      {KENDOR_LIBRARY_TESSARY, KENDOR_HOST_KEY,
       {{ENG_MSG_PROGRESS, u"", 0}, {ENG_MSG_LOG, u"Analyzing the source file ..."}, {ENG_MSG_STAGE, u"", 1},
        {ENG_MSG_LOG_BOXED, openError}, {ENG_MSG_MESSAGE_BOX, openError}}},
      {KENDOR_LIBRARY_OMBREL, KENDOR_HOST_KEY,
       {{ENG_MSG_PROGRESS, u"", 0}, {ENG_MSG_SOURCE, source}, {ENG_MSG_LOG_BOXED, openError},
        {ENG_MSG_MESSAGE_BOX, openError}, {ENG_MSG_PROGRESS, u"", 100}}},
      {KENDOR_LIBRARY_PALLIS, KENDOR_ZIP_KEY,
       {{ENG_MSG_PROGRESS, u"", 0}, {ENG_MSG_SOURCE, source}, {ENG_MSG_LOG_BOXED, openError},
        {ENG_MSG_MESSAGE_BOX, openError}, {ENG_MSG_OBJECT_COUNT, u"", 0}, {ENG_MSG_PROGRESS, u"", 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    Host host;
    EXPECT_EQ(0, Run(c.library, c.key, source, nullptr, &host));
    EXPECT_EQ(c.expected, host.messages);
  }
  // Checked once all three libraries have run. Because SetUp redirected TMPDIR, any temporary file
  // an engine left behind would be in this folder.
  EXPECT_TRUE(fs::is_empty(folder_ / "tmp")) << "a temporary file outlived the run";
}

// In ombrel's missing-source sequence, index 2 is the boxed error text. The test compares that
// text under three option sets. Null options and an unknown language must both give the English
// text, while the options labelled russian must give a different text.
TEST_F(EngineEntryTest, LanguageComesFromTheOptionsAndFallsBackToEnglishWithoutThem) {
  const std::u16string source = U16((folder_ / "missing.xls").string());
  // The two option blocks differ only in their second field, the one the test names as the
  // language.
  const TOptionsStruct russian{-1, 1049, 0, -1, 0, -1};
  const TOptionsStruct klingon{-1, 0x7777, 0, -1, 0, -1};
  Host inRussian, withoutOptions, unknownLanguage;
  Run(KENDOR_LIBRARY_OMBREL, KENDOR_HOST_KEY, source, &russian, &inRussian);
  Run(KENDOR_LIBRARY_OMBREL, KENDOR_HOST_KEY, source, nullptr, &withoutOptions);
  Run(KENDOR_LIBRARY_OMBREL, KENDOR_HOST_KEY, source, &klingon, &unknownLanguage);
  // These asserts run before the [2] lookups, so a short list stops the test instead of indexing
  // out of range.
  ASSERT_GE(inRussian.messages.size(), 3u);
  ASSERT_GE(withoutOptions.messages.size(), 3u);
  ASSERT_GE(unknownLanguage.messages.size(), 3u);
  const std::u16string& english = withoutOptions.messages[2].text;
  EXPECT_EQ(0u, english.find(u"Error 1: Cannot open the file to be repaired."));
  EXPECT_NE(english, inRussian.messages[2].text);
  // The translated text must still carry the error number, seen as "1:".
  EXPECT_NE(std::u16string::npos, inRussian.messages[2].text.find(u"1:"));
  EXPECT_EQ(english, unknownLanguage.messages[2].text);
}

// A null host means a null callback, and the run must still return 0. Calling the export directly
// with a null block must also return 0 without touching anything.
TEST_F(EngineEntryTest, NullCallbackRunsSilentlyAndNullBlockIsRefused) {
  const std::u16string source = U16((folder_ / "missing.xlsx").string());
  for (const char* library : {KENDOR_LIBRARY_TESSARY, KENDOR_LIBRARY_OMBREL, KENDOR_LIBRARY_PALLIS}) {
    SCOPED_TRACE(library);
    unsigned char key = std::string(library) == KENDOR_LIBRARY_PALLIS ? KENDOR_ZIP_KEY : KENDOR_HOST_KEY;
    EXPECT_EQ(0, Run(library, key, source, nullptr, nullptr));
    SharedLibrary lib;
    ASSERT_TRUE(lib.Open(LibraryPath(library)));
    // The export is called directly here because Run always builds a real block.
    EXPECT_EQ(0, lib.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN)(nullptr));
  }
}

// Holds a write lock on the source while tessary and ombrel try to open it. tessary reports it as
// error 13 and ombrel as error 9, and both texts name only the file's base name.
TEST_F(EngineEntryTest, LockedSourceEndsTessaryAndOmbrelWithTheShareViolationText) {
  const std::string path = (folder_ / "locked.xlsx").string();
  std::ofstream(path) << "PK";
  // The O_RDWR descriptor is needed because a write lock requires a file opened for writing.
  int holder = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  // Zero-initialised: l_start 0 and l_len 0 lock from the start to the end of the file.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // An open-file-description lock conflicts even with locks taken by this same process. A classic
  // F_SETLK lock would not conflict with locks from its own process.
  ASSERT_EQ(0, fcntl(holder, F_OFD_SETLK, &lock));

  Host tessary;
  EXPECT_EQ(0, Run(KENDOR_LIBRARY_TESSARY, KENDOR_HOST_KEY, U16(path), nullptr, &tessary));
  // tessary sends exactly five messages here; the boxed error is at index 3 and the message box
  // follows at index 4.
  ASSERT_EQ(5u, tessary.messages.size());
  EXPECT_EQ(ENG_MSG_LOG_BOXED, tessary.messages[3].code);
  // find returning 0 means the text starts with the expected sentence; anything after it is not
  // checked.
  EXPECT_EQ(0u, tessary.messages[3].text.find(u"Error 13: Share violation when opening the source file 'locked.xlsx'."));
  EXPECT_EQ(ENG_MSG_MESSAGE_BOX, tessary.messages[4].code);

  Host ombrel;
  EXPECT_EQ(0, Run(KENDOR_LIBRARY_OMBREL, KENDOR_HOST_KEY, U16(path), nullptr, &ombrel));
  ASSERT_GE(ombrel.messages.size(), 4u);
  EXPECT_EQ(0u, ombrel.messages[2].text.find(u"Error 9: Share violation when opening the source file 'locked.xlsx'."));
  ::close(holder);
}

// tessary's version probe must return 16. In both libraries that export it, ProcessZIPFile must
// return 0 both for a missing source and for null arguments.
TEST_F(EngineEntryTest, VersionProbeAndProcessZipFile) {
  SharedLibrary tessary;
  ASSERT_TRUE(tessary.Open(LibraryPath(KENDOR_LIBRARY_TESSARY)));
  EXPECT_EQ(16, tessary.Entry<EngineSpreadsheetVersionFn>(KENDOR_EXPORT_SPREADSHEET_VERSION)());
  const std::u16string source = U16((folder_ / "missing.xlsx").string());
  const std::u16string destination = U16((folder_ / "out.xlsx").string());
  for (const char* library : {KENDOR_LIBRARY_TESSARY, KENDOR_LIBRARY_PALLIS}) {
    SharedLibrary lib;
    ASSERT_TRUE(lib.Open(LibraryPath(library)));
    auto process = lib.Entry<ProcessZIPFileFn>(KENDOR_EXPORT_PROCESS_ZIP_FILE);
    ASSERT_NE(nullptr, process);
    EXPECT_EQ(0, process(source.c_str(), destination.c_str()));
    EXPECT_EQ(0, process(nullptr, nullptr));
  }
}

}  // namespace
}  // namespace kendor
