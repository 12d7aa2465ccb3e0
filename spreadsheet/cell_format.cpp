// cell_format.cpp -- the cell format's names in the package format, its hash and the default
// palette.
#include "kendor/spreadsheet/cell_format.h"

#include <array>
#include <bit>
#include <functional>

namespace kendor::spreadsheet {
namespace {

// Names indexed by the enumeration's value.
constexpr std::array<std::string_view, 5> kUnderlineNames = {
    "none", "single", "double", "singleAccounting", "doubleAccounting"};
// Each table's order must follow its enumeration's values, since NameIn and ValueIn convert
// between the two by position alone.
constexpr std::array<std::string_view, 19> kFillPatternNames = {
    "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
    "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
    "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
    "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
constexpr std::array<std::string_view, 14> kBorderStyleNames = {"none",
                                                                "thin",
                                                                "medium",
                                                                "dashed",
                                                                "dotted",
                                                                "thick",
                                                                "double",
                                                                "hair",
                                                                "mediumDashed",
                                                                "dashDot",
                                                                "mediumDashDot",
                                                                "dashDotDot",
                                                                "mediumDashDotDot",
                                                                "slantDashDot"};
constexpr std::array<std::string_view, 8> kHorizontalNames = {
    "general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
constexpr std::array<std::string_view, 5> kVerticalNames = {"top", "center", "bottom", "justify",
                                                            "distributed"};

// 56 RGB values without an alpha byte, for palette indices 8 to 63; DefaultPaletteColour adds the
// opaque alpha byte when it hands one out.
constexpr std::array<uint32_t, 56> kPaletteFrom8 = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Converts the enumeration value to an index. A value past the table's end gives the first entry
// instead of reading out of bounds, so an Underline of 7 is written as "none".
template <typename Enum, std::size_t N>
std::string_view NameIn(const std::array<std::string_view, N>& names, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : names[0];
}

// Linear, exact and case-sensitive search of at most 19 entries: "single" gives Underline value 1,
// while "Single" gives nothing. The first matching index wins.
template <typename Enum, std::size_t N>
std::optional<Enum> ValueIn(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

// Folds 64-bit words into one running value. Each step xors, rotates and multiplies, so the same
// words added in another order generally give another hash. HashOf therefore always adds fields in
// one fixed order.
class Hasher {
 public:
  void Add(uint64_t value) {
    // A multiply-rotate step: a few dozen fields, hashed rarely (once per distinct look met).
    hash_ = std::rotl(hash_ ^ value, 29) * 0x9E3779B97F4A7C15ull;
  }
  // An automatic colour hashes as 1 << 40, which no 32-bit ARGB value can equal. Its argb is
  // ignored, so automatic colours with different stored values hash alike.
  void Add(const Colour& colour) { Add(colour.automatic ? 1ull << 40 : colour.argb); }
  void Add(const BorderLine& line) {
    Add(static_cast<uint64_t>(line.style));
    Add(line.colour);
  }
  std::size_t Value() const { return static_cast<std::size_t>(hash_); }

 private:
  uint64_t hash_ = 0;
};

}  // namespace

std::size_t HashOf(const CellLook& look) {
  Hasher h;
  const Font& font = look.font;
  h.Add(std::hash<std::string>{}(font.name));
  // The size is hashed by its exact bit pattern, which needs an 8-byte size type for bit_cast to
  // compile.
  h.Add(std::bit_cast<uint64_t>(font.size));
  // Bold is bit 0, italic bit 1, strike bit 2 and underline from bit 3 up. Bold and italic with
  // underline value 2 give 1 | 2 | 16 = 19.
  h.Add(uint64_t{font.bold} | uint64_t{font.italic} << 1 | uint64_t{font.strike} << 2 |
        static_cast<uint64_t>(font.underline) << 3);
  h.Add(font.colour);
  h.Add(static_cast<uint64_t>(look.fill.pattern));
  h.Add(look.fill.foreground);
  h.Add(look.fill.background);
  const Borders& b = look.borders;
  // All five lines are added in this fixed order, each as its style then its colour.
  for (const BorderLine* line : {&b.left, &b.right, &b.top, &b.bottom, &b.diagonal}) h.Add(*line);
  const Alignment& a = look.alignment;
  // Packs alignment, the diagonal flags and protection into one word: horizontal in the low byte,
  // vertical from bit 8, the six flags in bits 16 to 21, indent from bit 24 and rotation from bit
  // 32. For example, horizontal 2, vertical 2 and wrap give 2 + 512 + 65536 = 66050.
  h.Add(static_cast<uint64_t>(a.horizontal) | static_cast<uint64_t>(a.vertical) << 8 |
        uint64_t{a.wrap} << 16 | uint64_t{a.shrink} << 17 | uint64_t{b.diagonalUp} << 18 |
        uint64_t{b.diagonalDown} << 19 | uint64_t{look.protection.locked} << 20 |
        uint64_t{look.protection.hidden} << 21 | uint64_t{a.indent} << 24 |
        uint64_t{a.rotation} << 32);
  return h.Value();
}

// Each of these pairs one enumeration with its table, so an unknown value comes back as the
// table's first name.
std::string_view UnderlineName(Underline underline) { return NameIn(kUnderlineNames, underline); }
std::string_view FillPatternName(FillPattern pattern) { return NameIn(kFillPatternNames, pattern); }
std::string_view BorderStyleName(BorderStyle style) { return NameIn(kBorderStyleNames, style); }
std::string_view HorizontalAlignmentName(HorizontalAlignment alignment) {
  return NameIn(kHorizontalNames, alignment);
}
std::string_view VerticalAlignmentName(VerticalAlignment alignment) {
  return NameIn(kVerticalNames, alignment);
}

// The inverses of the Name functions: a name that is not in the table gives nothing rather than a
// default value.
std::optional<Underline> UnderlineNamed(std::string_view name) {
  return ValueIn<Underline>(kUnderlineNames, name);
}
std::optional<FillPattern> FillPatternNamed(std::string_view name) {
  return ValueIn<FillPattern>(kFillPatternNames, name);
}
std::optional<BorderStyle> BorderStyleNamed(std::string_view name) {
  return ValueIn<BorderStyle>(kBorderStyleNames, name);
}
std::optional<HorizontalAlignment> HorizontalAlignmentNamed(std::string_view name) {
  return ValueIn<HorizontalAlignment>(kHorizontalNames, name);
}
std::optional<VerticalAlignment> VerticalAlignmentNamed(std::string_view name) {
  return ValueIn<VerticalAlignment>(kVerticalNames, name);
}

std::optional<uint32_t> DefaultPaletteColour(uint32_t index) {
  // 0 to 7 repeat 8 to 15 (the legacy format's fixed colours).
  if (index < 8) return 0xFF000000u | kPaletteFrom8[index];
  // For example, index 10 and index 2 both read entry 2 and return 0xFF000000 | 0xFF0000 =
  // 0xFFFF0000. Index 64 and up has no default colour.
  if (index < 64) return 0xFF000000u | kPaletteFrom8[index - 8];
  return std::nullopt;
}

}  // namespace kendor::spreadsheet
