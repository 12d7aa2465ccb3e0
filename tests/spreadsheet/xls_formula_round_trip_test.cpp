// xls_formula_round_trip_test.cpp -- formulas compiled to BIFF8 tokens and decompiled by the
// legacy engine's decompiler come back as the same text; what BIFF8 cannot hold is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_compiler.h"
#include "formula/formula_decompiler.h"

namespace kendor {
namespace {

using formula::CompiledPlace;
using formula::ParseErrorKind;

// One workbook's tables, as the writer would list them: three sheets, the EXTERNSHEET entries
// the formulas below use, a workbook-level name and a name of Sheet2.
const std::vector<std::string> kSheets = {"Sheet1", "Sheet2", "My Sheet"};
struct Entry {
  int first, last;
};
const std::vector<Entry> kEntries = {{0, 0}, {1, 1}, {2, 2}, {0, 1}};
struct Name {
  std::string name;
  int scope;  // 0 for the workbook, else the 1-based sheet
};
const std::vector<Name> kNames = {{"Total", 0}, {"Rate", 2}};
const std::vector<std::string> kAddIns = {"COMPLEX", "_xlfn.IFNA", "MYADDIN"};
constexpr uint16_t kAddInEntry = 4;

class Tables : public formula::CompileContext, public FormulaContext {
 public:
  explicit Tables(int currentSheet) : currentSheet_(currentSheet) {}

  std::optional<uint16_t> ExternSheetIndex(const formula::SheetPrefix& prefix) const override {
    if (!prefix.book.empty()) return std::nullopt;
    const int first = SheetIndex(prefix.firstSheet);
    const int last = prefix.lastSheet.empty() ? first : SheetIndex(prefix.lastSheet);
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
      if (kEntries[i].first == first && kEntries[i].last == last) return static_cast<uint16_t>(i);
    }
    return std::nullopt;
  }

  std::optional<uint16_t> NameIndex(std::string_view name, std::string_view sheet) const override {
    const int scope = sheet.empty() ? currentSheet_ : SheetIndex(sheet) + 1;
    for (const int wanted : {scope, sheet.empty() ? 0 : -1}) {
      for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i].name == name && kNames[i].scope == wanted)
          return static_cast<uint16_t>(i + 1);
      }
    }
    return std::nullopt;
  }

  // Add-in functions are EXTERNNAMEs of entry 4, after the sheets' entries.
  std::optional<AddInName> AddInFunction(std::string_view name) const override {
    for (std::size_t i = 0; i < kAddIns.size(); ++i) {
      if (kAddIns[i] == name) return AddInName{kAddInEntry, static_cast<uint16_t>(i + 1)};
    }
    return std::nullopt;
  }

  std::optional<SheetSpan> ExternSheet(uint16_t index) const override {
    if (index >= kEntries.size()) return std::nullopt;
    const Entry& entry = kEntries[index];
    return SheetSpan{kSheets[entry.first], entry.last == entry.first ? "" : kSheets[entry.last],
                     ""};
  }

  std::optional<ResolvedName> ExternName(uint16_t entry, uint16_t number) const override {
    if (entry == kAddInEntry) {
      if (number == 0 || number > kAddIns.size()) return std::nullopt;
      return ResolvedName{kAddIns[number - 1], "", ""};
    }
    if (entry >= kEntries.size() || number == 0 || number > kNames.size()) return std::nullopt;
    const Name& name = kNames[number - 1];
    return ResolvedName{name.name, name.scope == 0 ? "" : kSheets[name.scope - 1], ""};
  }

  std::optional<ResolvedName> DefinedName(uint16_t number) const override {
    return ExternName(0, number);
  }

 private:
  static int SheetIndex(std::string_view name) {
    for (std::size_t i = 0; i < kSheets.size(); ++i) {
      if (kSheets[i] == name) return static_cast<int>(i);
    }
    return -1;
  }

  int currentSheet_;
};

formula::CompileResult Compile(const std::string& text, CompiledPlace place, const Tables& tables) {
  const formula::ParseResult parsed = formula::ParseFormula(
      text, place == CompiledPlace::kName ? formula::FormulaPlace::kDefinedName
                                          : formula::FormulaPlace::kCell);
  EXPECT_TRUE(parsed.ok()) << parsed.error.message;
  if (!parsed.ok()) return {};
  return formula::CompileFormula(*parsed.formula, place, tables);
}

std::string Decompile(const formula::CompiledFormula& compiled, const Tables& tables) {
  std::string bytes;
  const auto size = static_cast<uint16_t>(compiled.tokens.size());
  bytes.push_back(static_cast<char>(size & 0xFF));
  bytes.push_back(static_cast<char>(size >> 8));
  bytes += compiled.tokens + compiled.extra;
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const DecompiledFormula decompiled = DecompileFormula({data}, kBiff8, {0, 0}, &tables);
  EXPECT_TRUE(decompiled.UsesExactly(bytes.size())) << "bytes used: " << decompiled.bytesUsed;
  return decompiled.text;
}

struct RoundTrip {
  std::string formula;        // as entered, without "="
  std::string expected = {};  // the decompiled text, without "="; empty: the canonical text
  CompiledPlace place = CompiledPlace::kCell;
};

TEST(XlsFormulaRoundTrip, CompiledFormulasDecompileToTheSameText) {
  const RoundTrip cases[] = {
      {"1+2*3-4/5"},
      {"(1+2)*3^2"},
      {"-A1+(+B2)"},
      {"A1%"},
      {"\"a\"&\"b\"&\"\""},
      {"\"Ünïcødé ☃\""},
      {"A1=B1"},
      {"A1<>B1"},
      {"A1<B1"},
      {"A1<=B1"},
      {"A1>B1"},
      {"A1>=B1"},
      {"$A$1+A$1+$A1+IV65536"},
      {"SUM(A1:B2,$C$3:$D$4)"},
      {"SUM(A:A,$B:C)"},
      {"SUM(A1:B2 B1:C3)"},
      {"SUM((A1,B2))"},
      {"SUM(A1:A2:B3)"},
      {"0.5+65535+65536+1.5E+300+0"},
      {"TRUE+FALSE"},
      {"#DIV/0!"},
      {"IF(A1>0,\"yes\",\"no\")"},
      {"IF(A1,,1)"},
      {"ROUND(A1,2)+PI()+NA()"},
      {"VLOOKUP(A1,B1:C9,2,FALSE)"},
      {"INDEX(A1:B2,1,1)+OFFSET(A1,1,1)"},
      {"SUMPRODUCT((A1:A3>1)*B1:B3)"},
      {"COUNTIF(A1:A9,\">2\")+SUMIF(A1:A9,1,B1:B9)"},
      {"Sheet2!A1+'My Sheet'!$B$2:C3"},
      {"SUM(Sheet1:Sheet2!A1)"},
      {"'Sheet2'!A1", "Sheet2!A1"},
      {"Total*2"},
      {"Rate+Sheet2!Rate"},
      {"SUM({1,2;3,4})"},
      {"{\"a\",TRUE,#N/A,-2.5}"},
      {"COMPLEX(3,4)&IFNA(A1,0)"},
      {"MyAddIn(A1,SUM(B1:B2),\"x\")+1"},
      {"A1:A2*2", "", CompiledPlace::kArray},
      {"Sheet1!$A$1:$A$3", "", CompiledPlace::kName},
  };
  const Tables tables(2);  // compiled as on Sheet2, where Rate is its own name
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.formula);
    const formula::CompileResult compiled = Compile(c.formula, c.place, tables);
    ASSERT_TRUE(compiled.ok()) << compiled.error.message;
    std::string expected = c.expected;
    if (expected.empty())
      expected = formula::FormulaText(*formula::ParseFormula(c.formula).formula);
    EXPECT_EQ(Decompile(*compiled.formula, tables), "=" + expected);
  }
}

// References get the class their place asks for: a range under SUM stays a reference, one
// under an operator is a value in a cell formula and an array in an array formula.
TEST(XlsFormulaRoundTrip, OperandClassesFollowThePlace) {
  struct ClassCase {
    std::string formula;
    CompiledPlace place;
    std::string tokens;  // hex of the token bytes
  };
  const ClassCase cases[] = {
      // tAreaR, tFuncVarV SUM(1 argument)
      {"SUM(A1:A2)", CompiledPlace::kCell, "250000010000c000c042010400"},
      // tAreaV, tIntV 2, tMul
      {"A1:A2*2", CompiledPlace::kCell, "450000010000c000c01e020005"},
      // tAreaA in an array formula
      {"A1:A2*2", CompiledPlace::kArray, "650000010000c000c01e020005"},
      // tRefV; a name formula's 3-D area is a reference: tArea3dR
      {"A1", CompiledPlace::kCell,
       "440000"
       "00c0"},
      {"Sheet1!$A$1:$A$3", CompiledPlace::kName, "3b00000000020000000000"},
      // IF in a cell is a value and hands its branches on as values; tFuncVarV IF(3)
      {"IF(A1,B1,C1)", CompiledPlace::kCell,
       "44000000c0440000"
       "01c0440000"
       "02c042030100"},
  };
  const Tables tables(1);
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.formula);
    const formula::CompileResult compiled = Compile(c.formula, c.place, tables);
    ASSERT_TRUE(compiled.ok()) << compiled.error.message;
    std::string hex;
    for (const unsigned char byte : compiled.formula->tokens) {
      constexpr char kDigits[] = "0123456789abcdef";
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    EXPECT_EQ(hex, c.tokens);
  }
}

TEST(XlsFormulaRoundTrip, WhatBiff8CannotHoldIsRefused) {
  struct Refusal {
    std::string formula;
    ParseErrorKind kind;
  };
  std::string manyArguments = "SUM(1";
  for (int i = 0; i < 30; ++i) manyArguments += ",1";
  manyArguments += ")";
  std::string longFormula = "1";
  for (int i = 0; i < 700; ++i) longFormula += "+1";
  std::string manyAddInArguments = "MyAddIn(1";
  for (int i = 0; i < 30; ++i) manyAddInArguments += ",1";
  manyAddInArguments += ")";
  std::string wideArray = "SUM({0";
  for (int i = 0; i < 256; ++i) wideArray += ",0";
  wideArray += "})";
  const Refusal cases[] = {
      {"A65537", ParseErrorKind::kOutsideSheet},
      {"SUM(A1:IW2)", ParseErrorKind::kOutsideSheet},
      {"SUM(A1:A1048576)", ParseErrorKind::kOutsideSheet},
      {"CONCAT(\"a\",\"b\")", ParseErrorKind::kUnknownToFormat},  // no EXTERNNAME listed
      {"OtherAddIn(A1)", ParseErrorKind::kUnknownToFormat},
      {"Undefined+1", ParseErrorKind::kUnknownToFormat},
      {"Missing!A1", ParseErrorKind::kUnknownToFormat},
      {"[1]Sheet1!A1", ParseErrorKind::kUnknownToFormat},
      {manyArguments, ParseErrorKind::kTooManyArguments},
      {manyAddInArguments, ParseErrorKind::kTooManyArguments},
      {longFormula, ParseErrorKind::kTooLong},
      {wideArray, ParseErrorKind::kTooLong},  // 257 columns: the column count is one byte
  };
  const Tables tables(1);
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.formula.substr(0, 40));
    const formula::CompileResult compiled = Compile(c.formula, CompiledPlace::kCell, tables);
    ASSERT_FALSE(compiled.ok());
    EXPECT_EQ(compiled.error.kind, c.kind);
    EXPECT_FALSE(compiled.error.message.empty());
  }
}

}  // namespace
}  // namespace kendor
