// function_table_test.cpp -- the built-in function table: numbering, lookup by name, and that the
// parser holds every entry's calls to the argument counts and places the table gives.
#include "function_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formula.h"

namespace kendor::formula {
namespace {

// The numbered entries with a name, as AllFunctions lists them first.
std::vector<BuiltinFunction> NumberedFunctions() {
  std::vector<BuiltinFunction> functions;
  for (uint16_t index = 0; index < kFunctionCount; ++index) {
    const BuiltinFunction function = FunctionInfo(index);
    if (function.name.empty() || index == kAddInFunction) continue;
    EXPECT_EQ(function.number, index);
    functions.push_back(function);
  }
  return functions;
}

std::string Call(const BuiltinFunction& function, int arguments) {
  std::string text = std::string(function.name) + "(";
  for (int i = 0; i < arguments; ++i) text += i == 0 ? "1" : ",1";
  return text + ")";
}

TEST(FunctionTable, NumbersNameTheBiffFunctions) {
  EXPECT_EQ(FunctionInfo(0).name, "COUNT");
  EXPECT_EQ(FunctionInfo(380).name, "ISHYPERLINK");
  EXPECT_EQ(FunctionInfo(kFunctionCount).name, "");
  EXPECT_EQ(FunctionInfo(0xFFFF).name, "");
  EXPECT_EQ(NumberedFunctions().size(), 381u - 15u - 1u);
  EXPECT_EQ(FunctionInfo(27).fixedArgumentCount, 2);            // ROUND
  EXPECT_EQ(FunctionInfo(4).fixedArgumentCount, std::nullopt);  // SUM
  for (const BuiltinFunction& function : NumberedFunctions()) {
    SCOPED_TRACE(std::string(function.name));
    // A fixed-count call stores no count: the function takes exactly that many, except
    // GETPIVOTDATA, which took field and item pairs after its two-argument form.
    if (function.fixedArgumentCount) {
      EXPECT_EQ(function.minArguments, *function.fixedArgumentCount);
      if (function.name != "GETPIVOTDATA") {
        EXPECT_EQ(function.maxArguments, *function.fixedArgumentCount);
      }
    }
    EXPECT_TRUE(function.storedPrefix.empty());
    EXPECT_LE(function.minArguments, function.maxArguments);
  }
}

TEST(FunctionTable, FindsFunctionsByNameInAnyCase) {
  const struct {
    const char* name;
    const char* found;  // nullptr: not a built-in function
    const char* prefix;
    std::optional<uint16_t> number;
  } cases[] = {
      {"floor", "FLOOR", "", 285},
      {"Get.Cell", "GET.CELL", "", 185},
      {"SUMIFS", "SUMIFS", "", std::nullopt},
      {"edate", "EDATE", "", std::nullopt},
      {"stdev.s", "STDEV.S", "_xlfn.", std::nullopt},
      {"XLOOKUP", "XLOOKUP", "_xlfn.", std::nullopt},
      {"SORT", "SORT", "_xlfn._xlws.", std::nullopt},
      {"externalflag", nullptr, "", std::nullopt},
      {"_xlfn.CONCAT", nullptr, "", std::nullopt},
      {"MYFUNCTION", nullptr, "", std::nullopt},
      {"", nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<BuiltinFunction> function = FindFunction(c.name);
    ASSERT_EQ(function.has_value(), c.found != nullptr);
    if (!function) continue;
    EXPECT_EQ(function->name, c.found);
    EXPECT_EQ(function->storedPrefix, c.prefix);
    EXPECT_EQ(function->number, c.number);
  }
  // Each function is found with its own entry, so no name is in the table twice.
  for (const BuiltinFunction& function : AllFunctions()) {
    SCOPED_TRACE(std::string(function.name));
    const std::optional<BuiltinFunction> found = FindFunction(function.name);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->number, function.number);
    EXPECT_EQ(found->fixedArgumentCount, function.fixedArgumentCount);
    EXPECT_EQ(found->storedPrefix, function.storedPrefix);
    EXPECT_EQ(found->minArguments, function.minArguments);
    EXPECT_EQ(found->maxArguments, function.maxArguments);
  }
}

// The parser checks each function's calls against its entry: the fewest and the most
// arguments parse, one fewer or one more is refused; macro-sheet functions parse only in names.
TEST(FunctionTable, TheParserHoldsCallsToEveryEntry) {
  const std::vector<BuiltinFunction> functions = AllFunctions();
  EXPECT_GT(functions.size(), NumberedFunctions().size() + 200);
  for (const BuiltinFunction& function : functions) {
    SCOPED_TRACE(std::string(function.name));
    const FormulaPlace place = function.kind == FunctionKind::kMacroSheet
                                   ? FormulaPlace::kDefinedName
                                   : FormulaPlace::kCell;
    const ParseResult fewest = ParseFormula(Call(function, function.minArguments), place);
    ASSERT_TRUE(fewest.ok()) << fewest.error.message;
    EXPECT_EQ(FormulaText(*fewest.formula),
              std::string(function.storedPrefix) + Call(function, function.minArguments));
    EXPECT_TRUE(ParseFormula(Call(function, function.maxArguments), place).ok());
    if (function.minArguments > 0) {
      EXPECT_EQ(ParseFormula(Call(function, function.minArguments - 1), place).error.kind,
                ParseErrorKind::kTooFewArguments);
    }
    EXPECT_EQ(ParseFormula(Call(function, function.maxArguments + 1), place).error.kind,
              ParseErrorKind::kTooManyArguments);
    if (function.kind == FunctionKind::kMacroSheet) {
      EXPECT_EQ(ParseFormula(Call(function, function.minArguments)).error.kind,
                ParseErrorKind::kMacroFunction);
    }
  }
}

}  // namespace
}  // namespace kendor::formula
