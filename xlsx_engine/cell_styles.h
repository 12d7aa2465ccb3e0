// cell_styles.h -- the look of every cell style of "styles.xml": fonts, fills, borders,
// alignment and protection, with colours resolved through the theme part and the palette.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kendor/spreadsheet/cell_format.h"
#include "xlsx_defs.h"

namespace kendor::spreadsheet {
class Workbook;
}

namespace kendor {

class CXLSXFile5;

// The looks of the styles part's cell formats, by style index (the cellXfs order that
// NumberFormatForStyle uses too).
struct CellStyleLooks {
  // Nothing for a cell format that could not be read whole (a cut element, a font, fill or
  // border it names that is damaged or missing): its cells keep only their number format.
  std::vector<std::optional<spreadsheet::CellLook>> looks;
  // What a cell without a style index shows: style 0's look, when it was read.
  std::optional<spreadsheet::CellLook> defaultLook;
  // Per style index: a look was read and it is not the default look.
  std::vector<bool> differsFromDefault;
  uint32_t kept = 0;
  uint32_t leftOut = 0;
  bool partRead = false;  // a styles part was found and opened
  bool partCut = false;   // it has no end: what follows the cut is not there to read
};

// Theme colours by the index cells' colours use (0 light 1, 1 dark 1, 2 light 2, 3 dark 2,
// 4 to 9 the accents, 10 and 11 the hyperlink colours); automatic where the theme has none.
using ThemeColours = std::vector<spreadsheet::Colour>;

// The colours of the theme part the workbook's relationships name; empty without one.
ThemeColours ReadThemeColours(const CXLSXFile5& file, const std::string& workFolder,
                              const PackageParts& parts);

// Reads the looks from the styles part at `path` (none when it is empty or cannot be opened).
CellStyleLooks ReadCellStyleLooks(const CXLSXFile5& file, const std::string& path,
                                  const ThemeColours& theme);

// Reads the package's looks into the repair object and logs what was kept and left out.
void ReadCellStyles(CXLSXFile5& file, const std::string& workFolder, const PackageParts& parts);

// Gives the workbook style 0's look as the look of cells without a format of their own, as the
// package showed them.
void TakeDefaultLook(const CXLSXFile5& file, spreadsheet::Workbook& workbook);

// A colour lightened (tint > 0) or darkened (tint < 0) by the share `tint` of its lightness,
// as cells' tinted colours are shown.
uint32_t TintedColour(uint32_t argb, double tint);

// The look of the style whose index is written `styleIndex`, when it differs from the
// default look; null for the default look, an index out of range or a look left out.
const spreadsheet::CellLook* LookForStyle(const CXLSXFile5& file, std::string_view styleIndex);

// Whether a cell's style index names no cell format of a styles part that was read (one that
// does not read as a number counts too); false without a styles part or a style index.
bool IsUnknownStyle(const CXLSXFile5& file, std::string_view styleIndex);

}  // namespace kendor
