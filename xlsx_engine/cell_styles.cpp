// cell_styles.cpp -- fonts, fills, borders, alignment and protection of the styles part's cell
// formats, read with the tolerant scanner.
//
// A piece is taken only when its element is whole (its end tag is there, or it is empty) and
// every value it holds reads; a cell format is taken only when it and every piece it names are.
// What is left out costs only its own look: its cells keep their values and number formats.
#include "cell_styles.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>

#include "folder_listing.h"
#include "kendor/spreadsheet/application.h"
#include "kendor/unicode.h"
#include "message_text.h"
#include "paths.h"
#include "text_ids.h"
#include "workbook_structure.h"
#include "xlsx_file.h"
#include "xml_scanner.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;

// Theme slots in the order cells' theme indexes count them; the part lists dark before light.
constexpr std::array<std::string_view, 12> kThemeSlots = {
    "lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

std::string Attribute(XmlPartScanner& part, const ElementBounds& element, std::string_view name) {
  std::string value;
  part.ReadAttribute(element, name, value);
  return value;
}

bool IsEmptyElement(XmlPartScanner& part, const ElementBounds& element) {
  const std::string_view bytes = part.BytesFrom(element.attributeEnd, 2);
  return bytes.size() >= 2 && bytes[0] == '/' && bytes[1] == '>';
}

// Whether the element ends where it should: "/>", or its end tag where its content ends.
bool IsWhole(XmlPartScanner& part, const ElementBounds& element, std::string_view name) {
  if (element.attributeEnd >= part.Length()) return false;
  if (IsEmptyElement(part, element)) return true;
  uint64_t end = 0;
  const uint64_t slack = name.size() + XmlPartScanner::kMaxPrefixLength + 3;
  return part.FindEndTag(element.contentEnd, element.contentEnd + slack, name, end) &&
         end == element.contentEnd;
}

// An attribute naming one of an enumeration's values: a missing one leaves `value` as it is.
// False when it is there and names no value.
template <typename Enum>
bool ReadNamed(XmlPartScanner& part, const ElementBounds& element, std::string_view attribute,
               std::optional<Enum> (*named)(std::string_view), Enum& value) {
  std::string text;
  if (!part.ReadAttribute(element, attribute, text)) return true;
  const std::optional<Enum> read = named(text);
  if (read) value = *read;
  return read.has_value();
}

std::optional<uint32_t> ReadUnsigned(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> ReadNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A Boolean attribute: missing gives `absent`; "1"/"true" and "0"/"false" read; anything else
// does not.
std::optional<bool> ReadFlag(XmlPartScanner& part, const ElementBounds& element,
                             std::string_view name, bool absent) {
  std::string value;
  if (!part.ReadAttribute(element, name, value)) return absent;
  if (value == "1" || value == "true") return true;
  if (value == "0" || value == "false") return false;
  return std::nullopt;
}

// ReadFlag into `value`; false when the attribute does not read.
bool ReadFlagInto(XmlPartScanner& part, const ElementBounds& element, std::string_view name,
                  bool absent, bool& value) {
  const std::optional<bool> flag = ReadFlag(part, element, name, absent);
  if (flag) value = *flag;
  return flag.has_value();
}

std::optional<uint32_t> ReadHexColour(std::string_view text) {
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return text.size() == 6 ? 0xFF000000u | value : value;
}

// Converts as the usual RGB/HLS formulas do, on shares of 1.
struct Hls {
  double h = 0, l = 0, s = 0;
};

Hls ToHls(double r, double g, double b) {
  const double high = std::max({r, g, b});
  const double low = std::min({r, g, b});
  Hls hls;
  hls.l = (high + low) / 2;
  if (high == low) return hls;
  const double range = high - low;
  hls.s = hls.l <= 0.5 ? range / (high + low) : range / (2 - high - low);
  const double rc = (high - r) / range, gc = (high - g) / range, bc = (high - b) / range;
  double h = r == high ? bc - gc : g == high ? 2 + rc - bc : 4 + gc - rc;
  hls.h = std::fmod(h / 6 + 1, 1.0);
  return hls;
}

double HueChannel(double m1, double m2, double hue) {
  hue = std::fmod(hue + 1, 1.0);
  if (hue < 1.0 / 6) return m1 + (m2 - m1) * hue * 6;
  if (hue < 0.5) return m2;
  if (hue < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - hue) * 6;
  return m1;
}

uint32_t ToArgb(uint32_t alpha, const Hls& hls) {
  double r = hls.l, g = hls.l, b = hls.l;
  if (hls.s != 0) {
    const double m2 = hls.l <= 0.5 ? hls.l * (1 + hls.s) : hls.l + hls.s - hls.l * hls.s;
    const double m1 = 2 * hls.l - m2;
    r = HueChannel(m1, m2, hls.h + 1.0 / 3);
    g = HueChannel(m1, m2, hls.h);
    b = HueChannel(m1, m2, hls.h - 1.0 / 3);
  }
  const auto channel = [](double v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// How a styles part names colours: its own palette (indexedColors) or the default one, and the
// theme's colours.
struct ColourContext {
  std::vector<uint32_t> palette;  // empty: the default palette
  // False when the part is cut before a palette of its own could have been read whole: the
  // colours an index names are then unknown.
  bool paletteKnown = true;
  const ThemeColours* theme = nullptr;
  // Whether a theme colour without a theme part reads as automatic (text and lines) rather
  // than not at all (fills).
  bool themeMayBeAutomatic = true;
};

// A colour element (color, fgColor, bgColor): nothing when a value it holds does not read.
std::optional<ss::Colour> ReadColour(XmlPartScanner& part, const ElementBounds& element,
                                     const ColourContext& context) {
  std::string value;
  std::optional<ss::Colour> colour;
  if (const auto automatic = ReadFlag(part, element, "auto", false); !automatic) {
    return std::nullopt;
  } else if (*automatic) {
    colour = ss::Colour{};
  } else if (part.ReadAttribute(element, "rgb", value)) {
    const auto argb = ReadHexColour(value);
    if (!argb) return std::nullopt;
    colour = ss::Colour::Rgb(*argb);
  } else if (part.ReadAttribute(element, "indexed", value)) {
    const auto index = ReadUnsigned(value);
    if (!index || (*index < 64 && !context.paletteKnown)) return std::nullopt;
    // A part's own palette replaces the default one as far as it goes.
    const std::optional<uint32_t> argb = *index < context.palette.size()
                                             ? context.palette[*index]
                                             : ss::DefaultPaletteColour(*index);
    // The system colours (64, 65) and indexes past the palette are the automatic colour.
    colour = argb ? ss::Colour::Rgb(*argb) : ss::Colour{};
  } else if (part.ReadAttribute(element, "theme", value)) {
    const auto index = ReadUnsigned(value);
    if (!index) return std::nullopt;
    if (context.theme == nullptr || context.theme->empty()) {
      // A package without a theme part: text and lines in a theme colour show in the automatic
      // colour, as dark 1 is in every theme; a fill has no such colour to fall back on.
      if (!context.themeMayBeAutomatic) return std::nullopt;
      colour = ss::Colour{};
    } else {
      if (*index >= context.theme->size()) return std::nullopt;
      colour = (*context.theme)[*index];
    }
  } else {
    colour = ss::Colour{};
  }
  if (part.ReadAttribute(element, "tint", value) && !colour->automatic) {
    const auto tint = ReadNumber(value);
    if (!tint || *tint < -1 || *tint > 1) return std::nullopt;
    colour->argb = TintedColour(colour->argb, *tint);
  }
  return colour;
}

// The colour of the child element `name` within `element` into `colour`; automatic when there
// is none. False when it does not read.
bool ReadChildColour(XmlPartScanner& part, const ElementBounds& element, std::string_view name,
                     const ColourContext& context, ss::Colour& colour) {
  ElementBounds child;
  if (IsEmptyElement(part, element) ||
      !part.FindElement(element.contentStart, element.contentEnd, name, child)) {
    colour = ss::Colour{};
    return true;
  }
  const std::optional<ss::Colour> read = ReadColour(part, child, context);
  if (read) colour = *read;
  return read.has_value();
}

// A child element's "val" as a flag into `value`: a child without val is on, no child off.
bool ReadChildFlag(XmlPartScanner& part, const ElementBounds& element, std::string_view name,
                   bool& value) {
  ElementBounds child;
  if (!part.FindElement(element.contentStart, element.contentEnd, name, child)) {
    value = false;
    return true;
  }
  return ReadFlagInto(part, child, "val", true, value);
}

std::optional<ss::Font> ReadFont(XmlPartScanner& part, const ElementBounds& element,
                                 const ColourContext& context) {
  ss::Font font;
  ElementBounds child;
  if (!IsWhole(part, element, "font")) return std::nullopt;
  if (IsEmptyElement(part, element)) return font;
  const uint64_t start = element.contentStart, end = element.contentEnd;
  if (!ReadChildFlag(part, element, "b", font.bold) ||
      !ReadChildFlag(part, element, "i", font.italic) ||
      !ReadChildFlag(part, element, "strike", font.strike) ||
      !ReadChildColour(part, element, "color", context, font.colour)) {
    return std::nullopt;
  }
  if (part.FindElement(start, end, "u", child)) {
    font.underline = ss::Underline::kSingle;  // what u without a value means
    if (!ReadNamed(part, child, "val", ss::UnderlineNamed, font.underline)) return std::nullopt;
  }
  if (part.FindElement(start, end, "sz", child)) {
    const auto size = ReadNumber(Attribute(part, child, "val"));
    if (!size || *size <= 0 || *size > 409) return std::nullopt;
    font.size = *size;
  }
  if (part.FindElement(start, end, "name", child)) {
    font.name = Attribute(part, child, "val");
    if (font.name.empty()) return std::nullopt;
  }
  return font;
}

std::optional<ss::Fill> ReadFill(XmlPartScanner& part, const ElementBounds& element,
                                 const ColourContext& context) {
  ss::Fill fill;
  ElementBounds pattern;
  if (!IsWhole(part, element, "fill")) return std::nullopt;
  // A gradient, or a fill with no pattern at all, shows as none here: it is taken as no fill.
  if (IsEmptyElement(part, element) ||
      !part.FindElement(element.contentStart, element.contentEnd, "patternFill", pattern)) {
    return fill;
  }
  ColourContext fillContext = context;
  fillContext.themeMayBeAutomatic = false;
  if (!ReadNamed(part, pattern, "patternType", ss::FillPatternNamed, fill.pattern) ||
      !ReadChildColour(part, pattern, "fgColor", fillContext, fill.foreground) ||
      !ReadChildColour(part, pattern, "bgColor", fillContext, fill.background)) {
    return std::nullopt;
  }
  return fill;
}

// The first of the sides `names` within the border into `line`; none when there is none.
bool ReadBorderLine(XmlPartScanner& part, const ElementBounds& border,
                    std::initializer_list<std::string_view> names, const ColourContext& context,
                    ss::BorderLine& line) {
  ElementBounds side;
  for (const std::string_view name : names) {
    if (!part.FindElement(border.contentStart, border.contentEnd, name, side)) continue;
    return ReadNamed(part, side, "style", ss::BorderStyleNamed, line.style) &&
           ReadChildColour(part, side, "color", context, line.colour);
  }
  return true;
}

std::optional<ss::Borders> ReadBorder(XmlPartScanner& part, const ElementBounds& element,
                                      const ColourContext& context) {
  ss::Borders borders;
  if (!IsWhole(part, element, "border") ||
      !ReadFlagInto(part, element, "diagonalUp", false, borders.diagonalUp) ||
      !ReadFlagInto(part, element, "diagonalDown", false, borders.diagonalDown)) {
    return std::nullopt;
  }
  if (IsEmptyElement(part, element)) return borders;
  // Newer writers name the left and right sides start and end.
  if (!ReadBorderLine(part, element, {"left", "start"}, context, borders.left) ||
      !ReadBorderLine(part, element, {"right", "end"}, context, borders.right) ||
      !ReadBorderLine(part, element, {"top"}, context, borders.top) ||
      !ReadBorderLine(part, element, {"bottom"}, context, borders.bottom) ||
      !ReadBorderLine(part, element, {"diagonal"}, context, borders.diagonal)) {
    return std::nullopt;
  }
  return borders;
}

// A whole-number attribute up to `highest` (or exactly `alsoAllowed`) into `value`; a missing
// one leaves it. False when it does not read.
bool ReadSmallNumber(XmlPartScanner& part, const ElementBounds& element, std::string_view name,
                     uint32_t highest, uint32_t alsoAllowed, uint8_t& value) {
  std::string text;
  if (!part.ReadAttribute(element, name, text)) return true;
  const auto number = ReadUnsigned(text);
  if (!number || (*number > highest && *number != alsoAllowed)) return false;
  value = static_cast<uint8_t>(*number);
  return true;
}

std::optional<ss::Alignment> ReadAlignment(XmlPartScanner& part, const ElementBounds& element) {
  ss::Alignment alignment;
  // Rotation: 0 to 180 degrees, or 255 for letters stacked top to bottom.
  if (!ReadNamed(part, element, "horizontal", ss::HorizontalAlignmentNamed, alignment.horizontal) ||
      !ReadNamed(part, element, "vertical", ss::VerticalAlignmentNamed, alignment.vertical) ||
      !ReadSmallNumber(part, element, "textRotation", 180, 255, alignment.rotation) ||
      !ReadSmallNumber(part, element, "indent", 250, 250, alignment.indent) ||
      !ReadFlagInto(part, element, "wrapText", false, alignment.wrap) ||
      !ReadFlagInto(part, element, "shrinkToFit", false, alignment.shrink)) {
    return std::nullopt;
  }
  return alignment;
}

std::optional<ss::Protection> ReadProtection(XmlPartScanner& part, const ElementBounds& element) {
  ss::Protection protection;
  if (!ReadFlagInto(part, element, "locked", true, protection.locked) ||
      !ReadFlagInto(part, element, "hidden", false, protection.hidden)) {
    return std::nullopt;
  }
  return protection;
}

// One xf as written: the pieces it names and its own alignment and protection. A part that
// does not read leaves `whole` false.
struct XfEntry {
  bool whole = false;
  uint32_t font = 0, fill = 0, border = 0;  // ids; 0 when missing
  ss::Alignment alignment;
  ss::Protection protection;
};

XfEntry ReadXf(XmlPartScanner& part, const ElementBounds& xf) {
  XfEntry entry;
  if (!IsWhole(part, xf, "xf")) return entry;
  std::string value;
  for (auto [name, id] : {std::pair{"fontId", &entry.font}, std::pair{"fillId", &entry.fill},
                          std::pair{"borderId", &entry.border}}) {
    if (!part.ReadAttribute(xf, name, value)) continue;
    const auto read = ReadUnsigned(value);
    if (!read) return entry;
    *id = *read;
  }
  ElementBounds child;
  if (!IsEmptyElement(part, xf)) {
    if (part.FindElement(xf.contentStart, xf.contentEnd, "alignment", child)) {
      const auto alignment = ReadAlignment(part, child);
      if (!alignment) return entry;
      entry.alignment = *alignment;
    }
    if (part.FindElement(xf.contentStart, xf.contentEnd, "protection", child)) {
      const auto protection = ReadProtection(part, child);
      if (!protection) return entry;
      entry.protection = *protection;
    }
  }
  entry.whole = true;
  return entry;
}

// Reads every `item` within the first `list` element; an item that does not read is nothing.
template <typename Item, typename Read>
std::vector<std::optional<Item>> ReadList(XmlPartScanner& part, std::string_view list,
                                          std::string_view item, Read read) {
  std::vector<std::optional<Item>> items;
  ElementBounds bounds;
  if (!part.FindElement(0, part.Length(), list, bounds)) return items;
  ForEachElement(part, bounds.contentStart, bounds.contentEnd, item,
                 [&](const ElementBounds& element) { items.push_back(read(element)); });
  return items;
}

std::vector<uint32_t> ReadPalette(XmlPartScanner& part) {
  std::vector<uint32_t> palette;
  ElementBounds indexed;
  if (!part.FindElement(0, part.Length(), "indexedColors", indexed) ||
      !IsWhole(part, indexed, "indexedColors")) {
    return palette;
  }
  bool allRead = true;
  ForEachElement(part, indexed.contentStart, indexed.contentEnd, "rgbColor",
                 [&](const ElementBounds& element) {
                   const auto argb = ReadHexColour(Attribute(part, element, "rgb"));
                   allRead = allRead && argb.has_value();
                   palette.push_back(argb.value_or(0));
                 });
  // A palette with a colour that does not read cannot be trusted for any index.
  if (!allRead) palette.clear();
  return palette;
}

template <typename Item>
const Item* Piece(const std::vector<std::optional<Item>>& items, uint32_t index) {
  if (index >= items.size() || !items[index]) return nullptr;
  return &*items[index];
}

struct Pieces {
  std::vector<std::optional<ss::Font>> fonts;
  std::vector<std::optional<ss::Fill>> fills;
  std::vector<std::optional<ss::Borders>> borders;
};

// The look of a cell xf: the pieces it names itself. Its applyX flags say which of them differ
// from its cell style's, for when the style is changed later; what the cell shows is the
// cell format's own pieces either way. Nothing when a piece it needs is damaged or missing.
std::optional<ss::CellLook> LookOf(const XfEntry& xf, const Pieces& pieces) {
  if (!xf.whole) return std::nullopt;
  const ss::Font* font = Piece(pieces.fonts, xf.font);
  const ss::Fill* fill = Piece(pieces.fills, xf.fill);
  const ss::Borders* borders = Piece(pieces.borders, xf.border);
  if (font == nullptr || fill == nullptr || borders == nullptr) return std::nullopt;
  return ss::CellLook{*font, *fill, *borders, xf.alignment, xf.protection};
}

std::string ThemePartPath(const CXLSXFile5& file, const std::string& workFolder,
                          const PackageParts& parts) {
  std::string rels =
      FindPart(AddTrailingBackslash(parts.workbookFolder) + "_rels", "workbook.xml.rels", false);
  if (rels.empty()) rels = FindPart(workFolder, "workbook.xml.rels", false);
  XmlPartScanner part(&file.Communicator());
  if (rels.empty() || !part.Open(rels)) return {};
  std::string target;
  ForEachElement(part, 0, part.Length(), "Relationship", [&](const ElementBounds& element) {
    const std::string type = Attribute(part, element, "Type");
    constexpr std::string_view kTheme = "/theme";
    if (target.empty() && type.size() > kTheme.size() &&
        type.compare(type.size() - kTheme.size(), kTheme.size(), kTheme) == 0) {
      target = Attribute(part, element, "Target");
    }
  });
  return target.empty()
             ? std::string()
             : SheetPartPath(workFolder, parts.workbookFolder, XML_RELATIONSHIP{"", target});
}

// A cell's style index as a position in the looks (leading digits, as the number formats read
// it); nothing when it has none or lies past them.
std::optional<std::size_t> StyleIndexIn(const CellStyleLooks& looks, std::string_view text) {
  uint64_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (error != std::errc() || end == text.data() || index >= looks.looks.size()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(index);
}

}  // namespace

uint32_t TintedColour(uint32_t argb, double tint) {
  Hls hls =
      ToHls(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
  hls.l = tint < 0 ? hls.l * (1 + tint) : hls.l * (1 - tint) + tint;
  return ToArgb(argb >> 24, hls);
}

ThemeColours ReadThemeColours(const CXLSXFile5& file, const std::string& workFolder,
                              const PackageParts& parts) {
  ThemeColours colours;
  const std::string path = ThemePartPath(file, workFolder, parts);
  XmlPartScanner part(&file.Communicator());
  ElementBounds scheme;
  if (path.empty() || !part.Open(path) ||
      !part.FindElement(0, part.Length(), "clrScheme", scheme) ||
      !IsWhole(part, scheme, "clrScheme")) {
    return colours;
  }
  for (const std::string_view slot : kThemeSlots) {
    ss::Colour colour;
    ElementBounds element, value;
    if (part.FindElement(scheme.contentStart, scheme.contentEnd, slot, element) &&
        IsWhole(part, element, slot)) {
      std::optional<uint32_t> argb;
      if (part.FindElement(element.contentStart, element.contentEnd, "srgbClr", value)) {
        argb = ReadHexColour(Attribute(part, value, "val"));
      } else if (part.FindElement(element.contentStart, element.contentEnd, "sysClr", value)) {
        argb = ReadHexColour(Attribute(part, value, "lastClr"));
      }
      if (argb) colour = ss::Colour::Rgb(*argb);
    }
    colours.push_back(colour);
  }
  return colours;
}

CellStyleLooks ReadCellStyleLooks(const CXLSXFile5& file, const std::string& path,
                                  const ThemeColours& theme) {
  CellStyleLooks result;
  XmlPartScanner part(&file.Communicator());
  if (path.empty() || !part.Open(path)) return result;
  result.partRead = true;
  uint64_t end = 0;
  result.partCut = !part.FindEndTag(0, part.Length(), "styleSheet", end);
  ColourContext context;
  context.palette = ReadPalette(part);
  context.paletteKnown = !result.partCut || !context.palette.empty();
  context.theme = &theme;
  Pieces pieces;
  pieces.fonts = ReadList<ss::Font>(part, "fonts", "font", [&](const ElementBounds& element) {
    return ReadFont(part, element, context);
  });
  pieces.fills = ReadList<ss::Fill>(part, "fills", "fill", [&](const ElementBounds& element) {
    return ReadFill(part, element, context);
  });
  pieces.borders = ReadList<ss::Borders>(part, "borders", "border", [&](const ElementBounds& e) {
    return ReadBorder(part, e, context);
  });
  for (auto& xf : ReadList<XfEntry>(part, "cellXfs", "xf",
                                    [&](const ElementBounds& e) { return ReadXf(part, e); })) {
    result.looks.push_back(LookOf(*xf, pieces));
    ++(result.looks.back() ? result.kept : result.leftOut);
  }
  if (!result.looks.empty()) result.defaultLook = result.looks.front();
  for (const auto& look : result.looks) {
    result.differsFromDefault.push_back(look && look != result.defaultLook);
  }
  return result;
}

void ReadCellStyles(CXLSXFile5& file, const std::string& workFolder, const PackageParts& parts) {
  const ThemeColours theme = ReadThemeColours(file, workFolder, parts);
  CellStyleLooks looks = ReadCellStyleLooks(file, FindPart(workFolder, "styles.xml", false), theme);
  const CCommunicator& communicator = file.Communicator();
  if (looks.partCut || (looks.partRead && looks.looks.empty())) {
    SendText(communicator, ENG_MSG_LOG, tessary_text::kStylesPartDamaged);
  }
  if (looks.kept > 0) {
    SendFormattedText(communicator, ENG_MSG_LOG, tessary_text::kFormatsKept,
                      {Utf8ToUtf16(std::to_string(looks.kept))});
  }
  if (looks.leftOut > 0) {
    SendFormattedText(communicator, ENG_MSG_LOG, tessary_text::kFormatsLeftOut,
                      {Utf8ToUtf16(std::to_string(looks.leftOut))});
  }
  file.SetCellLooks(std::make_shared<const CellStyleLooks>(std::move(looks)));
}

void TakeDefaultLook(const CXLSXFile5& file, spreadsheet::Workbook& workbook) {
  const CellStyleLooks* looks = file.CellLooks();
  if (looks != nullptr && looks->defaultLook) workbook.SetDefaultLook(*looks->defaultLook);
}

bool IsUnknownStyle(const CXLSXFile5& file, std::string_view styleIndex) {
  const CellStyleLooks* looks = file.CellLooks();
  if (looks == nullptr || !looks->partRead || styleIndex.empty()) return false;
  return !StyleIndexIn(*looks, styleIndex).has_value();
}

const spreadsheet::CellLook* LookForStyle(const CXLSXFile5& file, std::string_view styleIndex) {
  const CellStyleLooks* looks = file.CellLooks();
  if (looks == nullptr) return nullptr;
  const std::optional<std::size_t> index = StyleIndexIn(*looks, styleIndex);
  if (!index || !looks->differsFromDefault[*index]) return nullptr;
  return &*looks->looks[*index];
}

}  // namespace kendor
