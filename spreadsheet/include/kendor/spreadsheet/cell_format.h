// cell_format.h -- how a cell looks: font, fill, borders, alignment, protection and number format,
// as one value.
//
// The enumerations are numbered as the legacy binary format numbers them (fill patterns, border
// styles, alignments), so that its writer and reader can map them by a cast; the package format
// names them (PatternName, BorderStyleName...).
#ifndef KENDOR_SPREADSHEET_CELL_FORMAT_H
#define KENDOR_SPREADSHEET_CELL_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kendor::spreadsheet {

// A colour as shown, 0xAARRGGBB, or automatic (the application's own choice: black text, no
// border colour). Files name colours through a theme, a palette index or a tint; a format keeps
// only what they resolve to in the file they came from. An index or theme slot means nothing
// once the output has another palette or no theme at all, and the legacy format's writer needs
// plain colours to build its palette from.
struct Colour {
  bool automatic = true;
  uint32_t argb = 0;

  static Colour Rgb(uint32_t argb) { return {false, argb}; }
  bool operator==(const Colour&) const = default;
};

enum class Underline : uint8_t { kNone, kSingle, kDouble, kSingleAccounting, kDoubleAccounting };

struct Font {
  std::string name = "Calibri";
  double size = 11;  // points
  bool bold = false;
  bool italic = false;
  bool strike = false;
  Underline underline = Underline::kNone;
  Colour colour;

  bool operator==(const Font&) const = default;
};

enum class FillPattern : uint8_t {
  kNone,
  kSolid,
  kMediumGray,
  kDarkGray,
  kLightGray,
  kDarkHorizontal,
  kDarkVertical,
  kDarkDown,
  kDarkUp,
  kDarkGrid,
  kDarkTrellis,
  kLightHorizontal,
  kLightVertical,
  kLightDown,
  kLightUp,
  kLightGrid,
  kLightTrellis,
  kGray125,
  kGray0625,
};

struct Fill {
  FillPattern pattern = FillPattern::kNone;
  Colour foreground;
  Colour background;

  bool operator==(const Fill&) const = default;
};

enum class BorderStyle : uint8_t {
  kNone,
  kThin,
  kMedium,
  kDashed,
  kDotted,
  kThick,
  kDouble,
  kHair,
  kMediumDashed,
  kDashDot,
  kMediumDashDot,
  kDashDotDot,
  kMediumDashDotDot,
  kSlantDashDot,
};

struct BorderLine {
  BorderStyle style = BorderStyle::kNone;
  Colour colour;

  bool operator==(const BorderLine&) const = default;
};

struct Borders {
  BorderLine left, right, top, bottom, diagonal;
  bool diagonalUp = false;
  bool diagonalDown = false;

  bool operator==(const Borders&) const = default;
};

enum class HorizontalAlignment : uint8_t {
  kGeneral,
  kLeft,
  kCenter,
  kRight,
  kFill,
  kJustify,
  kCenterContinuous,
  kDistributed,
};
enum class VerticalAlignment : uint8_t { kTop, kCenter, kBottom, kJustify, kDistributed };

struct Alignment {
  HorizontalAlignment horizontal = HorizontalAlignment::kGeneral;
  VerticalAlignment vertical = VerticalAlignment::kBottom;
  bool wrap = false;
  bool shrink = false;
  uint8_t indent = 0;    // 0 to 250
  uint8_t rotation = 0;  // 0 to 90 up, 91 to 180 down (90 + degrees), 255 stacked letters

  bool operator==(const Alignment&) const = default;
};

struct Protection {
  bool locked = true;
  bool hidden = false;

  bool operator==(const Protection&) const = default;
};

// Everything about a cell's look but its number format.
struct CellLook {
  Font font;
  Fill fill;
  Borders borders;
  Alignment alignment;
  Protection protection;

  bool operator==(const CellLook&) const = default;
};

struct CellFormat {
  CellLook look;
  std::string numberFormat = "General";

  bool operator==(const CellFormat&) const = default;
};

std::size_t HashOf(const CellLook& look);

// The package format's names; the kNone / kGeneral entries name the default.
std::string_view UnderlineName(Underline underline);
std::string_view FillPatternName(FillPattern pattern);
std::string_view BorderStyleName(BorderStyle style);
std::string_view HorizontalAlignmentName(HorizontalAlignment alignment);
std::string_view VerticalAlignmentName(VerticalAlignment alignment);
// The value a package name stands for (exact spelling); nothing for a name it does not know.
std::optional<Underline> UnderlineNamed(std::string_view name);
std::optional<FillPattern> FillPatternNamed(std::string_view name);
std::optional<BorderStyle> BorderStyleNamed(std::string_view name);
std::optional<HorizontalAlignment> HorizontalAlignmentNamed(std::string_view name);
std::optional<VerticalAlignment> VerticalAlignmentNamed(std::string_view name);

// The 64 colours a palette index names when the file brings no palette of its own (0 to 63,
// 0xFFRRGGBB); nothing for the system colours 64 and 65 (automatic) and anything beyond.
std::optional<uint32_t> DefaultPaletteColour(uint32_t index);

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_CELL_FORMAT_H
