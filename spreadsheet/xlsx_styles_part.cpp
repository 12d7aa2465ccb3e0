// xlsx_styles_part.cpp -- number formats, fonts, fills, borders and cell formats of the styles
// part, in the order the package schema gives them.
#include "xlsx_styles_part.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "cell_format_table.h"
#include "kendor/spreadsheet/application.h"
#include "kendor/spreadsheet/number_formats.h"
#include "number_format.h"
#include "xml_text.h"

namespace kendor::spreadsheet::detail {
namespace {

// Written opaque: the application shows cell colours without their alpha (files often carry
// 00 there), and some readers take rgb="00000000" for a colour that is not there.
void AppendColour(std::string& out, std::string_view element, const Colour& colour) {
  // An automatic colour writes no element, so the reader uses its own. Otherwise the alpha is
  // forced to FF and the low 24 bits follow as six hex digits, highest nibble first: 0x0012AB34
  // gives rgb="FF12AB34".
  if (colour.automatic) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.append("<").append(element).append(" rgb=\"FF");
  for (int shift = 20; shift >= 0; shift -= 4) out.push_back(kHex[(colour.argb >> shift) & 0xF]);
  out.append("\"/>");
}

// The children follow the schema's order. The returned string is also the PieceList key, so fonts
// with the same XML share one id.
std::string FontXml(const Font& font) {
  std::string out("<font>");
  if (font.bold) out.append("<b/>");
  if (font.italic) out.append("<i/>");
  if (font.strike) out.append("<strike/>");
  if (font.underline != Underline::kNone) {
    out.append("<u val=\"").append(UnderlineName(font.underline)).append("\"/>");
  }
  out.append("<sz val=\"");
  AppendNumber(out, font.size);
  out.append("\"/>");
  AppendColour(out, "color", font.colour);
  out.append("<name val=");
  AppendXmlAttribute(out, font.name);
  out.append("/></font>");
  return out;
}

std::string FillXml(const Fill& fill) {
  std::string out("<fill><patternFill patternType=\"");
  out.append(FillPatternName(fill.pattern)).append("\"");
  // With both colours automatic, the patternFill has no children and closes itself.
  if (fill.foreground.automatic && fill.background.automatic) return out.append("/></fill>");
  out.append(">");
  AppendColour(out, "fgColor", fill.foreground);
  AppendColour(out, "bgColor", fill.background);
  return out.append("</patternFill></fill>");
}

// A side with no style and an automatic colour is an empty element. A side with only a colour gets
// a color child and no style attribute.
void AppendBorderLine(std::string& out, std::string_view side, const BorderLine& line) {
  out.append("<").append(side);
  if (line.style == BorderStyle::kNone && line.colour.automatic) {
    out.append("/>");
    return;
  }
  if (line.style != BorderStyle::kNone) {
    out.append(" style=\"").append(BorderStyleName(line.style)).append("\"");
  }
  out.append(">");
  AppendColour(out, "color", line.colour);
  out.append("</").append(side).append(">");
}

// All five sides are written every time, in the schema's order, even when empty.
std::string BorderXml(const Borders& borders) {
  std::string out("<border");
  if (borders.diagonalUp) out.append(" diagonalUp=\"1\"");
  if (borders.diagonalDown) out.append(" diagonalDown=\"1\"");
  out.append(">");
  AppendBorderLine(out, "left", borders.left);
  AppendBorderLine(out, "right", borders.right);
  AppendBorderLine(out, "top", borders.top);
  AppendBorderLine(out, "bottom", borders.bottom);
  AppendBorderLine(out, "diagonal", borders.diagonal);
  return out.append("</border>");
}

// Each attribute is written only where it differs from a default-constructed Alignment. AppendXf
// calls this only when some field differs.
std::string AlignmentXml(const Alignment& alignment) {
  const Alignment plain;
  std::string out("<alignment");
  if (alignment.horizontal != plain.horizontal) {
    out.append(" horizontal=\"").append(HorizontalAlignmentName(alignment.horizontal)).append("\"");
  }
  if (alignment.vertical != plain.vertical) {
    out.append(" vertical=\"").append(VerticalAlignmentName(alignment.vertical)).append("\"");
  }
  if (alignment.rotation != 0) {
    out.append(" textRotation=\"");
    AppendInteger(out, alignment.rotation);
    out.append("\"");
  }
  if (alignment.wrap) out.append(" wrapText=\"1\"");
  if (alignment.indent != 0) {
    out.append(" indent=\"");
    AppendInteger(out, alignment.indent);
    out.append("\"");
  }
  if (alignment.shrink) out.append(" shrinkToFit=\"1\"");
  return out.append("/>");
}

// locked is written only when off and hidden only when on, so a default Protection gives a bare
// element; AppendXf never asks for that case.
std::string ProtectionXml(const Protection& protection) {
  std::string out("<protection");
  if (!protection.locked) out.append(" locked=\"0\"");
  if (protection.hidden) out.append(" hidden=\"1\"");
  return out.append("/>");
}

// Distinct pieces (fonts, fills, borders) as their XML, numbered in the order first met.
class PieceList {
 public:
  // A new XML gets the next id, from 0 up, and is appended to the list. A repeated one returns its
  // first id: adding A, B, A returns 0, 1, 0, and Count is 2.
  uint32_t Add(std::string xml) {
    const auto [found, added] = ids_.emplace(xml, static_cast<uint32_t>(ids_.size()));
    if (added) xml_.append(xml);
    return found->second;
  }
  uint32_t Count() const { return static_cast<uint32_t>(ids_.size()); }
  // The pieces follow in id order, so each piece's position in the list is its id.
  void AppendList(std::string& out, std::string_view name) const {
    out.append("<").append(name).append(" count=\"");
    AppendInteger(out, Count());
    out.append("\">").append(xml_).append("</").append(name).append(">");
  }

 private:
  std::unordered_map<std::string, uint32_t> ids_;
  std::string xml_;
};

// A look's pieces by their ids in the lists.
struct LookPieces {
  uint32_t font = 0;
  uint32_t fill = 0;
  uint32_t border = 0;
};

// The numFmtId of every code: built-in ids where a code has one, else from 164 on, declared in
// `declarations`.
std::vector<uint32_t> NumberFormatIds(const FormatTable& formats, std::string& declarations,
                                      uint32_t& declared) {
  // ids is indexed by FormatTable id. Codes 0 and 2 built in, with 1 and 3 custom, keep their
  // built-in ids for 0 and 2, while 1 and 3 get kFirstCustomNumberFormatId and the next one;
  // declared ends at 2.
  std::vector<uint32_t> ids(formats.Count());
  for (uint32_t id = 0; id < formats.Count(); ++id) {
    const std::string& code = formats.Code(id);
    if (const auto builtIn = BuiltInNumberFormatId(code)) {
      ids[id] = *builtIn;
      continue;
    }
    ids[id] = kFirstCustomNumberFormatId + declared++;
    declarations.append("<numFmt numFmtId=\"");
    AppendInteger(declarations, ids[id]);
    declarations.append("\" formatCode=");
    AppendXmlAttribute(declarations, code);
    declarations.append("/>");
  }
  return ids;
}

// One xf of cellStyleXfs or cellXfs; `style` is the Normal style's look, against which a cell
// format says what it applies.
void AppendXf(std::string& out, uint32_t numberFormatId, const LookPieces& pieces,
              const CellLook& look, const CellLook* style) {
  // With style null it writes the cellStyleXfs entry, which has no xfId or apply flags. Otherwise
  // xfId 0 points at that entry, and font, fill and border are flagged as applied only where they
  // differ from Normal. Alignment and protection are compared with their defaults instead, and
  // become children only when they differ.
  out.append("<xf numFmtId=\"");
  AppendInteger(out, numberFormatId);
  out.append("\" fontId=\"");
  AppendInteger(out, pieces.font);
  out.append("\" fillId=\"");
  AppendInteger(out, pieces.fill);
  out.append("\" borderId=\"");
  AppendInteger(out, pieces.border);
  out.append("\"");
  const bool hasAlignment = look.alignment != Alignment{};
  const bool hasProtection = look.protection != Protection{};
  if (style != nullptr) {
    out.append(" xfId=\"0\"");
    if (numberFormatId != 0) out.append(" applyNumberFormat=\"1\"");
    if (look.font != style->font) out.append(" applyFont=\"1\"");
    if (look.fill != style->fill) out.append(" applyFill=\"1\"");
    if (look.borders != style->borders) out.append(" applyBorder=\"1\"");
    if (hasAlignment) out.append(" applyAlignment=\"1\"");
    if (hasProtection) out.append(" applyProtection=\"1\"");
  }
  if (!hasAlignment && !hasProtection) {
    out.append("/>");
    return;
  }
  out.append(">");
  if (hasAlignment) out.append(AlignmentXml(look.alignment));
  if (hasProtection) out.append(ProtectionXml(look.protection));
  out.append("</xf>");
}

}  // namespace

std::string StylesPartXml(const Workbook& workbook) {
  const FormatTable& codes = workbook.Formats();
  const CellFormatTable& formats = workbook.CellFormats();
  std::string numberFormats;
  uint32_t declared = 0;
  const std::vector<uint32_t> numberFormatIds = NumberFormatIds(codes, numberFormats, declared);

  PieceList fonts;
  PieceList fills;
  PieceList borders;
  // These take fill ids 0 and 1, where readers expect those two fills; a look with an equal fill
  // reuses them through PieceList. The empty border takes border id 0.
  fills.Add(FillXml(Fill{}));
  fills.Add(FillXml(Fill{FillPattern::kGray125, {}, {}}));
  borders.Add(BorderXml(Borders{}));
  // Fonts are not seeded, so font 0 is look 0's font.
  std::vector<LookPieces> pieces(formats.LookCount());
  for (uint32_t id = 0; id < pieces.size(); ++id) {
    const CellLook& look = formats.Look(id);
    pieces[id] = {fonts.Add(FontXml(look.font)), fills.Add(FillXml(look.fill)),
                  borders.Add(BorderXml(look.borders))};
  }

  std::string out("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
  out.append("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
  // numFmts is left out when every code is built in.
  if (declared > 0) {
    out.append("<numFmts count=\"");
    AppendInteger(out, declared);
    out.append("\">").append(numberFormats).append("</numFmts>");
  }
  fonts.AppendList(out, "fonts");
  fills.AppendList(out, "fills");
  borders.AppendList(out, "borders");
  // Look 0 is the Normal style. Its xf is the only cellStyleXfs entry, and every cell xf refers to
  // it.
  const CellLook& normal = formats.Look(0);
  out.append("<cellStyleXfs count=\"1\">");
  AppendXf(out, 0, pieces[0], normal, nullptr);
  out.append("</cellStyleXfs><cellXfs count=\"");
  AppendInteger(out, formats.Count());
  out.append("\">");
  // Cell xfs are written in format-id order, so each xf's position is its CellFormatTable id. Each
  // pair maps its number format through numberFormatIds and its look through pieces.
  for (uint32_t id = 0; id < formats.Count(); ++id) {
    const CellFormatTable::Pair pair = formats.PairOf(id);
    AppendXf(out, numberFormatIds[pair.numberFormatId], pieces[pair.lookId],
             formats.Look(pair.lookId), &normal);
  }
  // One Normal cell style, no differential formats and no table styles close the part.
  out.append(
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
      "builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/>"
      "</styleSheet>");
  return out;
}

}  // namespace kendor::spreadsheet::detail
