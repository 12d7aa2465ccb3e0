// The .xls writer's formula compiler: formula text, parsed, to BIFF8 tokens. The input is the
// text without "="; its first byte chooses the place (cell, array, defined name).
//
// The promise checked besides the sanitizers: what the writer stores, ombrel reads back. The
// tokens with their extra data decompile under BIFF8, using exactly the bytes written.
#include <string>

#include "formula.h"
#include "formula/formula_decompiler.h"
#include "formula_compiler.h"
#include "fuzz_support.h"

using namespace kendor;

namespace {

// Every sheet, name and add-in function is known: entry 0, name 1, add-in name 1.
class EverythingKnown : public formula::CompileContext {
 public:
  std::optional<uint16_t> ExternSheetIndex(const formula::SheetPrefix&) const override { return 0; }
  std::optional<uint16_t> NameIndex(std::string_view, std::string_view) const override { return 1; }
  std::optional<AddInName> AddInFunction(std::string_view) const override {
    return AddInName{0, 1};
  }
};

class ReadBack : public FormulaContext {
 public:
  std::optional<SheetSpan> ExternSheet(uint16_t) const override {
    return SheetSpan{"Sheet1", "", ""};
  }
  std::optional<ResolvedName> ExternName(uint16_t, uint16_t) const override {
    return ResolvedName{"ADDIN", "", ""};
  }
  std::optional<ResolvedName> DefinedName(uint16_t) const override {
    return ResolvedName{"Total", "", ""};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr formula::CompiledPlace kPlaces[] = {
      formula::CompiledPlace::kCell, formula::CompiledPlace::kArray, formula::CompiledPlace::kName};
  const formula::CompiledPlace place = kPlaces[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const formula::ParseResult parsed = formula::ParseFormula(
      text, place == formula::CompiledPlace::kName ? formula::FormulaPlace::kDefinedName
                                                   : formula::FormulaPlace::kCell);
  if (!parsed.ok()) return 0;
  const formula::CompileResult compiled =
      formula::CompileFormula(*parsed.formula, place, EverythingKnown());
  if (!compiled.ok()) return 0;

  const std::string& tokens = compiled.formula->tokens;
  KENDOR_FUZZ_CHECK(tokens.size() <= formula::kMaxLegacyTokenBytes);
  std::string stored;
  stored.push_back(static_cast<char>(tokens.size() & 0xFF));
  stored.push_back(static_cast<char>(tokens.size() >> 8));
  stored += tokens;
  stored += compiled.formula->extra;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stored.data()),
                                       stored.size());
  const ReadBack workbook;
  const DecompiledFormula back = DecompileFormula({bytes}, kBiff8, {}, &workbook);
  if (!back.UsesExactly(bytes.size()))
    fprintf(stderr, "written formula does not read back: %.*s\n", static_cast<int>(text.size()),
            text.data());
  KENDOR_FUZZ_CHECK(back.UsesExactly(bytes.size()));
  return 0;
}
