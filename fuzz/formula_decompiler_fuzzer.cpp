// ombrel: the decompiler of BIFF parsed formulas, under every version code, with a context
// that resolves a few sheets and names (and without one).
//
// Input: byte 0 chooses the version (low bits) and the null context (high bit); byte 1 the
// number of CONTINUE boundaries (0-3), each then one byte; two bytes of the base cell; the
// rest is the formula's bytes from the token count on.
#include <algorithm>
#include <array>
#include <vector>

#include "formula/formula_decompiler.h"
#include "fuzz_support.h"

using namespace kendor;

namespace {

// Odd spellings on purpose: quoting, apostrophes, non-ASCII text.
constexpr std::array<const char*, 4> kSheets = {"Sheet1", "My Sheet", "it's", "Ümlaut"};

class SmallWorkbook : public FormulaContext {
 public:
  std::optional<SheetSpan> ExternSheet(uint16_t index) const override { return Span(index); }
  std::optional<ResolvedName> ExternName(uint16_t sheet, uint16_t number) const override {
    if (number == 0 || number > 3) return std::nullopt;
    return ResolvedName{"NAME" + std::to_string(number), "", sheet % 2 ? "1" : ""};
  }
  std::optional<std::string> SheetAt(uint16_t tab) const override {
    if (tab >= kSheets.size()) return std::nullopt;
    return kSheets[tab];
  }
  std::optional<SheetSpan> ExternSheetRecord(uint16_t number) const override {
    return number == 0 ? std::nullopt : Span(number - 1);
  }
  std::optional<ResolvedName> ExternNameOfRecord(uint16_t record, uint16_t number) const override {
    return ExternName(record, number);
  }
  std::optional<ResolvedName> DefinedName(uint16_t number) const override {
    if (number == 0 || number > 3) return std::nullopt;
    return ResolvedName{"Total" + std::to_string(number), number == 2 ? "My Sheet" : "", ""};
  }

 private:
  static std::optional<SheetSpan> Span(uint16_t index) {
    if (index >= kSheets.size() + 1) return std::nullopt;
    if (index == kSheets.size()) return SheetSpan{"Sheet1", "it's", ""};
    return SheetSpan{kSheets[index], "", index == 3 ? "2" : ""};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static constexpr int kVersions[] = {kBiff3, kBiff4, kBiff5, kBiff7, kBiff8};
  const int version = kVersions[(data[0] & 0x7F) % 5];
  const bool noContext = (data[0] & 0x80) != 0;
  const std::size_t boundaries = data[1] % 4;
  std::size_t at = 2;
  std::vector<std::size_t> continueStarts;
  for (std::size_t i = 0; i < boundaries && at < size; ++i) continueStarts.push_back(data[at++]);
  if (size - at < 2) return 0;
  const FormulaCell base{static_cast<uint16_t>(data[at] * 257u), data[at + 1]};
  at += 2;

  const std::span<const uint8_t> formula(data + at, size - at);
  std::sort(continueStarts.begin(), continueStarts.end());
  continueStarts.erase(std::remove_if(continueStarts.begin(), continueStarts.end(),
                                      [&](std::size_t start) { return start >= formula.size(); }),
                       continueStarts.end());
  continueStarts.erase(std::unique(continueStarts.begin(), continueStarts.end()),
                       continueStarts.end());

  const SmallWorkbook workbook;
  const DecompiledFormula result =
      DecompileFormula({formula, continueStarts}, version, base, noContext ? nullptr : &workbook);
  if (result.decoded) {
    KENDOR_FUZZ_CHECK(result.bytesUsed <= formula.size());
    KENDOR_FUZZ_CHECK(!result.text.empty() && result.text[0] == '=');
  }
  return 0;
}
