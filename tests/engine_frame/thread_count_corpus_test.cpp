// Every workbook of the shared corpus repaired by its engine (tessary for packages, ombrel for
// .xls) to .xlsx and to .xls, once on one thread and once on several: the outputs are the same
// bytes, and the host hears the same log lines in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "default_options.h"
#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"

namespace kendor {
namespace {

namespace fs = std::filesystem;

// What the host heard, progress and stop queries aside (progress is reported as the engine's
// thread sees the work go, which depends on the threads).
struct Heard {
  std::vector<std::pair<int32_t, std::u16string>> texts;
  int64_t objects = -1;
};

int32_t Hear(int32_t code, uintptr_t arg, void* context) {
  Heard& heard = *static_cast<Heard*>(context);
  switch (code) {
    case ENG_MSG_LOG:
    case ENG_MSG_LOG_BOXED:
    case ENG_MSG_MESSAGE_BOX:
    case ENG_MSG_SOURCE:
      heard.texts.emplace_back(code, reinterpret_cast<const char16_t*>(arg));
      break;
    case ENG_MSG_OBJECT_COUNT:
      heard.objects = static_cast<int64_t>(*reinterpret_cast<const uint64_t*>(arg));
      break;
    default:
      break;
  }
  return ENG_ANSWER_GO_ON;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int32_t result = 0;
  Heard heard;
  std::string bytes;  // empty when nothing was saved
};

class ThreadCountCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("thread_count_" + std::to_string(::getpid()));
    fs::create_directories(scratch_);
    // Saved packages record this time instead of the clock's, so two runs can match.
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  void TearDown() override {
    ::unsetenv("SOURCE_DATE_EPOCH");
    ::unsetenv("KENDOR_THREADS");
    fs::remove_all(scratch_);
  }

  SharedLibrary& Engine(const char* name) {
    SharedLibrary& library = libraries_[name];
    if (!library.IsOpen()) {
      std::string error;
      EXPECT_TRUE(library.Open(std::string(KENDOR_LIB_DIR) + "/" + name, &error)) << error;
    }
    return library;
  }

  Outcome Repair(const char* engine, const fs::path& source, const std::string& extension,
                 const char* threads) {
    ::setenv("KENDOR_THREADS", threads, 1);
    const fs::path destination = scratch_ / ("out" + extension);
    fs::remove(destination);
    auto run = Engine(engine).Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
    Outcome outcome;
    const std::u16string from = Wide(source.string());
    const std::u16string to = Wide(destination.string());
    const TOptionsStruct options = test::CliDefaultOptions();
    EngineArgs args{from.c_str(), &options, 0, to.c_str(), Hear, &outcome.heard};
    const EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_HOST_KEY);
    outcome.result = run(&scrambled);
    if (fs::exists(destination)) outcome.bytes = ReadBytes(destination);
    return outcome;
  }

  fs::path scratch_;
  std::map<std::string, SharedLibrary> libraries_;
};

TEST_F(ThreadCountCorpusTest, OneThreadAndSeveralGiveTheSameBytesAndLog) {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(KENDOR_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".xls" || extension == ".xlsx" || extension == ".xlsm")
      sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_GT(sources.size(), 300u);
  int saved = 0;
  int multiSheet = 0;
  for (const fs::path& source : sources) {
    const char* engine =
        source.extension() == ".xls" ? KENDOR_LIBRARY_OMBREL : KENDOR_LIBRARY_TESSARY;
    for (const std::string extension : {".xlsx", ".xls"}) {
      SCOPED_TRACE(source.filename().string() + " to " + extension);
      const Outcome one = Repair(engine, source, extension, "1");
      const Outcome several = Repair(engine, source, extension, "3");
      EXPECT_EQ(one.result, several.result);
      EXPECT_EQ(one.heard.objects, several.heard.objects);
      EXPECT_TRUE(one.heard.texts == several.heard.texts) << "the log lines differ";
      EXPECT_TRUE(one.bytes == several.bytes) << "the outputs differ";
      saved += one.bytes.empty() ? 0 : 1;
      multiSheet += one.heard.objects > 1 ? 1 : 0;
    }
  }
  // The comparison meant something: most files were saved, many with several sheets.
  EXPECT_GT(saved, static_cast<int>(sources.size()));
  EXPECT_GT(multiSheet, 100);
}

}  // namespace
}  // namespace kendor
