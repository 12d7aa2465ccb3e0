// Scrambling of the argument block and the engine-side copy of it.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_entry.h"
#include "kendor/engine_abi.h"
#include "options.h"
#include "options_fields.h"

namespace kendor {
namespace {

// Has the engine callback's signature, so unpacking can be checked by comparing its address.
int32_t NoopCallback(int32_t, uintptr_t, void*) { return 0; }

// For each key, the scrambled block differs from the plain one byte for byte, unpacking restores
// every field, and the block passed in is byte-identical afterwards.
TEST(EngineArgs, ScramblingRoundTripsForEachKeyAndLeavesCallerBlockScrambled) {
  TOptionsStruct options{-1, 1049, 0, -1, 0, -1};
  int context = 0;
  const EngineArgs plain{u"/in/book.xlsx",        &options,     0,
                         u"/out/book_fixed.xlsx", NoopCallback, &context};
  for (unsigned char key :
       {static_cast<unsigned char>(KENDOR_HOST_KEY), static_cast<unsigned char>(KENDOR_ZIP_KEY)}) {
    SCOPED_TRACE(static_cast<int>(key));
    const EngineArgs scrambled = KendorScrambleArgs(&plain, key);
    EXPECT_NE(0, std::memcmp(&scrambled, &plain, sizeof plain));
    EngineArgs before;
    // A byte copy taken before unpacking, to detect any write to the caller's block.
    std::memcpy(&before, &scrambled, sizeof before);

    EngineCall call = UnpackEngineArgs(&scrambled, key);
    EXPECT_EQ(u"/in/book.xlsx", call.source);
    EXPECT_EQ(u"/out/book_fixed.xlsx", call.destination);
    EXPECT_EQ(&options, call.options);
    EXPECT_EQ(&NoopCallback, call.callback);
    EXPECT_EQ(&context, call.context);
    EXPECT_EQ(0, std::memcmp(&before, &scrambled, sizeof before))
        << "the caller's block was written";
  }
}

// If the keys were equal, a block scrambled for one caller would unpack cleanly under the other's
// key.
TEST(EngineArgs, TheTwoKeysDiffer) { EXPECT_NE(KENDOR_HOST_KEY, KENDOR_ZIP_KEY); }

// A null block gives empty text and null pointers instead of a failure.
TEST(EngineArgs, NullBlockGivesAnEmptyCall) {
  EngineCall call = UnpackEngineArgs(nullptr, KENDOR_HOST_KEY);
  EXPECT_TRUE(call.source.empty());
  EXPECT_EQ(nullptr, call.callback);
  EXPECT_EQ(nullptr, call.options);
}

TEST(EngineArgs, OptionsRecordLayoutIsTheWireLayout) {
  // Bytes as a host on another toolchain would lay them out: little-endian, packed.
  const unsigned char wire[22] = {0xFF, 0xFF, 0xFF, 0xFF, 0x19, 0x04, 0, 0, 0, 0, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0,    0,    0,    0, 1, 0, 0, 0};
  TOptionsStruct options;
  std::memcpy(&options, wire, sizeof options);
  // The fields read from those bytes must equal the listed values, so the struct's layout matches
  // the byte layout described above.
  EXPECT_EQ((std::array<int32_t, 6>{-1, 1049, 0, -1, 0, 1}), testing::OptionsFields(options));
  EXPECT_EQ(1049, LanguageOf(&options));
  // Without a record, LanguageOf falls back to 1033.
  EXPECT_EQ(1033, LanguageOf(nullptr));
}

// Each library builds its COptions with its own defaults. LoadFrom(nullptr) keeps them, while a
// record overwrites all four flags: BlankCell and SharedFormula on, ArrayFormula and
// SetInvalidFormulaAsStr off, whatever the defaults were.
TEST(COptions, DefaultsPerLibraryAndOverwriteFromRecord) {
  // The defaults of tessary and ombrel (each engine's tests check that its file object uses them).
  struct Case {
    const char* library;
    COptions options;
    bool blank, array, shared, invalidAsString;
  } cases[] = {
      {"tessary", COptions(0, 1, 1, 1), false, true, true, true},
      {"ombrel", COptions(0, 1, 0, 1), false, true, false, true},
  };
  const TOptionsStruct record{-1, 1033, -1, 0, -1, 0};
  for (Case& c : cases) {
    SCOPED_TRACE(c.library);
    c.options.LoadFrom(nullptr);  // a null record keeps the defaults
    EXPECT_EQ(c.blank, c.options.BlankCell());
    EXPECT_EQ(c.array, c.options.ArrayFormula());
    EXPECT_EQ(c.shared, c.options.SharedFormula());
    EXPECT_EQ(c.invalidAsString, c.options.SetInvalidFormulaAsStr());
    c.options.LoadFrom(&record);
    EXPECT_TRUE(c.options.BlankCell());
    EXPECT_FALSE(c.options.ArrayFormula());
    EXPECT_TRUE(c.options.SharedFormula());
    EXPECT_FALSE(c.options.SetInvalidFormulaAsStr());
  }
}

}  // namespace
}  // namespace kendor
