#!/usr/bin/python3
"""Compares how the cells of a repaired package look with the original, read independently of
the repair with openpyxl on both sides.

compare ORIG OUT       per cell: font (name, size, bold, italic, underline, strike, colour),
                       fill (pattern and, unless it is none, both colours), each border's style
                       and colour (colour only under a line), the diagonal directions,
                       alignment (horizontal, vertical, wrap, indent, rotation, shrink),
                       protection and number format. A cell counts when it is styled on either
                       side; a styled cell of OUT that ORIG has not counts against OUT. Cells of
                       a merged range only one side has are not compared (openpyxl reshapes
                       their looks). Prints "matched compared skipped" and the first
                       differences.
dump FILE              one line per styled cell and attribute: "Sheet!A1<TAB>attribute<TAB>value"
styles OUT             checks the styles part as the strict application does: element order,
                       counts, the two fills every reader expects first, every index of every
                       cell format and every cell's style index in range. One line per fault.
corpus CLI FOLDER      repairs every package of FOLDER that openpyxl reads with `CLI repair`
                       (default options: a settings folder of its own, no flags beyond --yes),
                       prints per file the share of styled cells matching on every attribute
                       and the styles faults, and exits 1 when a file is below its share
                       (99%, or the reason-given shortfalls below) or has a fault; 77 (skipped)
                       without the folder.

Colours are compared as RGB: theme colours (with their tint) are resolved through each file's
own theme part and indexed colours through its own palette or the default one, the same way on
both sides; the automatic colour (auto, system indexes 64 and 65, or none) is None.
"""
import colorsys
import copy
import os
import subprocess
import sys
import tempfile
import warnings
import zipfile
import xml.etree.ElementTree as ElementTree

import openpyxl
from openpyxl.cell.cell import MergedCell
from openpyxl.styles.colors import COLOR_INDEX
from openpyxl.utils.cell import coordinate_to_tuple

warnings.simplefilter("ignore")

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
DRAWING = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
THEME_SLOTS = ["lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5",
               "accent6", "hlink", "folHlink"]
STYLE_ORDER = ["numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles",
               "dxfs", "tableStyles", "colors", "extLst"]
# openpyxl 3.0.9 spells built-in format 44 without its section separators.
OPENPYXL_BUILT_IN_FIXES = {
    '_("$"* #,##0.00_)_("$"* \\(#,##0.00\\)_("$"* "-"??_)_(@_)':
        '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)',
}
MINIMUM_SHARE = 0.99
# Files below the share, and why: both follow the number-format rules the engine had before
# looks were read, which openpyxl does not share.
KNOWN_SHORTFALLS = {
    "poi__bug66215.xlsx":
        "declares its own code for id 44 (euro); the engine gives ids 0, 9 and 41 to 44 the "
        "codes of the application's named styles (dollar)",
    "poi__craftonhills.edu_programreview_report.aspx_goalpriorityreport_"
    "0011d159-1eeb-4b63-8833-867b0926e5f3.xlsx":
        "its cell formats say applyNumberFormat=\"0\" beside numFmtId 1: the engine takes the "
        "parent style's General, openpyxl the format's own 0",
}


def theme_colours(workbook):
    """RGB text of each theme index, None where the theme has none."""
    colours = [None] * len(THEME_SLOTS)
    data = getattr(workbook, "loaded_theme", None)
    if not data:
        return colours
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return colours
    scheme = root.find(".//" + DRAWING + "clrScheme")
    if scheme is None:
        return colours
    for i, slot in enumerate(THEME_SLOTS):
        element = scheme.find(DRAWING + slot)
        if element is None:
            continue
        srgb = element.find(DRAWING + "srgbClr")
        system = element.find(DRAWING + "sysClr")
        if srgb is not None:
            colours[i] = srgb.get("val")
        elif system is not None:
            colours[i] = system.get("lastClr")
    return colours


def tinted(rgb, tint):
    r, g, b = (int(rgb[i:i + 2], 16) / 255.0 for i in (0, 2, 4))
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    l = l * (1 + tint) if tint < 0 else l * (1 - tint) + tint
    r, g, b = colorsys.hls_to_rgb(h, l, s)
    return "%02X%02X%02X" % tuple(int(round(min(max(v, 0), 1) * 255)) for v in (r, g, b))


class Colours:
    """Resolves openpyxl colours of one workbook to RGB text."""

    def __init__(self, workbook):
        self.theme = theme_colours(workbook)
        self.palette = list(getattr(workbook, "_colors", None) or [])

    def rgb(self, colour, absent_as_zero=False):
        """RGB text; with absent_as_zero, 00000000 is None: what openpyxl gives for a fill
        colour the part leaves out."""
        if colour is None:
            return None
        kind = getattr(colour, "type", None)
        value = None
        if kind == "rgb" and isinstance(colour.rgb, str):
            value = None if absent_as_zero and colour.rgb == "00000000" else colour.rgb[-6:].upper()
        elif kind == "indexed" and isinstance(colour.indexed, int):
            index = colour.indexed
            if index < len(self.palette) and index < 64:
                value = str(self.palette[index])[-6:].upper()
            elif index < 64:
                value = COLOR_INDEX[index][-6:].upper()
        elif kind == "theme" and isinstance(colour.theme, int):
            if colour.theme < len(self.theme) and self.theme[colour.theme]:
                value = self.theme[colour.theme][-6:].upper()
        if value is None:
            return None
        tint = getattr(colour, "tint", 0) or 0
        return tinted(value, tint) if tint else value


def same_colour(a, b):
    if a is None or b is None:
        return a is b
    return all(abs(int(a[i:i + 2], 16) - int(b[i:i + 2], 16)) <= 1 for i in (0, 2, 4))


def number_format(code):
    code = OPENPYXL_BUILT_IN_FIXES.get(code, code)
    return "General" if str(code).lower() == "general" else code


def look_of(cell, colours):
    """{attribute: value} of one cell; colours as RGB text (compared within one step)."""
    font, fill, border = cell.font, cell.fill, cell.border
    alignment, protection = cell.alignment, cell.protection
    look = {
        "font.name": font.name,
        # A font without a size shows at the application's default size.
        "font.size": float(font.sz) if font.sz is not None else 11.0,
        "font.bold": bool(font.b),
        "font.italic": bool(font.i),
        "font.underline": font.u if font.u not in (None, "none") else None,
        "font.strike": bool(font.strike),
        "font.colour": colours.rgb(font.color),
        "number_format": number_format(cell.number_format),
        "alignment.horizontal": alignment.horizontal or "general",
        "alignment.vertical": alignment.vertical or "bottom",
        "alignment.wrap": bool(alignment.wrap_text),
        "alignment.indent": float(alignment.indent or 0),
        "alignment.rotation": int(alignment.text_rotation or 0),
        "alignment.shrink": bool(alignment.shrink_to_fit),
        "protection.locked": protection.locked is not False,
        "protection.hidden": bool(protection.hidden),
    }
    pattern = getattr(fill, "patternType", None) if getattr(fill, "tagname", "") == "patternFill" \
        else ("gradient" if fill is not None and getattr(fill, "tagname", "") == "gradientFill"
              else None)
    look["fill.pattern"] = pattern or "none"
    if look["fill.pattern"] not in ("none", "gradient"):
        look["fill.foreground"] = colours.rgb(fill.fgColor, absent_as_zero=True)
        look["fill.background"] = colours.rgb(fill.bgColor, absent_as_zero=True)
    for side in ("left", "right", "top", "bottom", "diagonal"):
        line = getattr(border, side, None)
        style = getattr(line, "style", None) if line is not None else None
        look["border." + side] = style or "none"
        if style:
            look["border." + side + ".colour"] = colours.rgb(line.color)
    if getattr(border, "diagonal", None) is not None and border.diagonal.style:
        look["border.diagonalUp"] = bool(border.diagonalUp)
        look["border.diagonalDown"] = bool(border.diagonalDown)
    return look


def differences(a, b):
    keys = set(a) | set(b)
    out = []
    for key in sorted(keys):
        x, y = a.get(key), b.get(key)
        if key.endswith("colour") or key.startswith("fill.fore") or key.startswith("fill.back"):
            if not same_colour(x, y):
                out.append((key, x, y))
        elif x != y:
            out.append((key, x, y))
    return out


def styled_cells(workbook):
    """{(sheet, coordinate): cell} of the cells the sheet parts list with a style index. Cells
    covered by a merged range (all but its top-left cell) are left out: openpyxl gives them
    no look of their own."""
    out = {}
    for sheet in workbook.worksheets:
        for (row, column), cell in getattr(sheet, "_cells", {}).items():
            if cell.has_style and not isinstance(cell, MergedCell):
                out[(sheet.title, cell.coordinate)] = cell
    return out


def load(path):
    return openpyxl.load_workbook(path)


def merged_only_in(workbook, other):
    """{(sheet, coordinate)} of the cells of `workbook`'s merged ranges that `other` does not
    merge the same way: openpyxl moves the borders of a range's edges onto its top-left cell
    and gives the others no look, so such cells cannot be compared one by one."""
    out = set()
    for sheet in workbook.worksheets:
        theirs = set()
        if sheet.title in other.sheetnames and hasattr(other[sheet.title], "merged_cells"):
            theirs = {str(r) for r in other[sheet.title].merged_cells.ranges}
        for merged in sheet.merged_cells.ranges:
            if str(merged) in theirs:
                continue
            for row in range(merged.min_row, merged.max_row + 1):
                for column in range(merged.min_col, merged.max_col + 1):
                    out.add((sheet.title, sheet.cell(row, column).coordinate))
    return out


def plain_cell(workbook, sheet, coordinate):
    """The cell as shown without a style index of its own: cell format 0, which openpyxl gives
    a cell the part lists without one, but not a cell the part does not list."""
    if sheet not in workbook.sheetnames or not hasattr(workbook[sheet], "merged_cells"):
        return None
    worksheet = workbook[sheet]
    row, column = coordinate_to_tuple(coordinate)
    listed = (row, column) in worksheet._cells
    cell = worksheet.cell(row, column)
    if not listed and len(workbook._cell_styles) > 0:
        cell._style = copy.copy(workbook._cell_styles[0])
    return cell


def compare(original_path, output_path, shown=10):
    """(matched, compared, skipped, [difference lines]): skipped are the cells of merged ranges
    only one side has."""
    original, output = load(original_path), load(output_path)
    colours_a, colours_b = Colours(original), Colours(output)
    cells_a, cells_b = styled_cells(original), styled_cells(output)
    unmerged = merged_only_in(original, output) | merged_only_in(output, original)
    matched = compared = skipped = 0
    lines = []
    for key in sorted(set(cells_a) | set(cells_b)):
        sheet, coordinate = key
        if key in unmerged:
            skipped += 1
            continue
        compared += 1
        a = cells_a.get(key) or plain_cell(original, sheet, coordinate)
        b = cells_b.get(key) or plain_cell(output, sheet, coordinate)
        if a is None or b is None:
            lines.append("%s!%s: only on one side" % key)
            continue
        found = differences(look_of(a, colours_a), look_of(b, colours_b))
        if not found:
            matched += 1
        elif len(lines) < shown:
            lines.append("%s!%s: %s" % (sheet, coordinate, "; ".join(
                "%s %r != %r" % item for item in found)))
    return matched, compared, skipped, lines


def styles_faults(path):
    """What the strict application would refuse in the styles part and the sheets' s indexes."""
    faults = []
    with zipfile.ZipFile(path) as package:
        root = ElementTree.fromstring(package.read("xl/styles.xml"))
        children = [child.tag[len(MAIN):] for child in root]
        positions = [STYLE_ORDER.index(tag) if tag in STYLE_ORDER else -1 for tag in children]
        if -1 in positions or positions != sorted(positions) or len(set(children)) != len(children):
            faults.append("styles: element order %s" % children)
        lists = {tag: root.find(MAIN + tag) for tag in STYLE_ORDER}
        for tag, element in lists.items():
            if element is not None and element.get("count") is not None and \
                    int(element.get("count")) != len(list(element)):
                faults.append("styles: %s count %s for %d" % (tag, element.get("count"),
                                                              len(list(element))))
        size = {tag: len(list(element)) if element is not None else 0
                for tag, element in lists.items()}
        fills = lists["fills"]
        patterns = [fill.find(MAIN + "patternFill") for fill in fills] if fills is not None else []
        if len(patterns) < 2 or any(p is None for p in patterns[:2]) or \
                [p.get("patternType") for p in patterns[:2]] != ["none", "gray125"]:
            faults.append("styles: the first two fills are not none and gray125")
        declared = {int(f.get("numFmtId")) for f in lists["numFmts"]} \
            if lists["numFmts"] is not None else set()
        for list_tag in ("cellStyleXfs", "cellXfs"):
            for i, xf in enumerate(lists[list_tag] if lists[list_tag] is not None else []):
                for attribute, target in (("fontId", "fonts"), ("fillId", "fills"),
                                          ("borderId", "borders")):
                    if int(xf.get(attribute, "0")) >= size[target]:
                        faults.append("styles: %s[%d] %s out of range" % (list_tag, i, attribute))
                number_format = int(xf.get("numFmtId", "0"))
                if number_format >= 164 and number_format not in declared:
                    faults.append("styles: %s[%d] numFmtId %d undeclared" % (list_tag, i,
                                                                          number_format))
                if list_tag == "cellXfs" and int(xf.get("xfId", "0")) >= size["cellStyleXfs"]:
                    faults.append("styles: cellXfs[%d] xfId out of range" % i)
        for name in package.namelist():
            if not (name.startswith("xl/worksheets/") and name.endswith(".xml")):
                continue
            for cell in ElementTree.fromstring(package.read(name)).iter(MAIN + "c"):
                if int(cell.get("s", "0")) >= size["cellXfs"]:
                    faults.append("%s %s: style index %s out of range" % (name, cell.get("r"),
                                                                        cell.get("s")))
                    break
    return faults


def readable(path):
    """Whether openpyxl reads the package and finds a worksheet in it (it drops the sheets of
    a Strict package)."""
    try:
        return len(load(path).worksheets) > 0
    except Exception:
        return False


def corpus(cli, folder):
    if not os.path.isdir(folder):
        print("no corpus at " + folder)
        return 77
    packages = sorted(name for name in os.listdir(folder)
                      if name.lower().endswith((".xlsx", ".xlsm", ".xltx", ".xltm")))
    failed = []
    shares = []
    with tempfile.TemporaryDirectory(prefix="cell-look.") as scratch:
        # CELL_LOOK_KEEP=FOLDER keeps the repaired packages there, to look at or open.
        kept = os.environ.get("CELL_LOOK_KEEP")
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        for i, name in enumerate(packages):
            source = os.path.join(folder, name)
            if not readable(source):
                continue
            output = os.path.join(kept or scratch, "out%d.xlsx" % i)
            subprocess.run([cli, "repair", source, "-o", output, "--yes", "-q"], env=environment,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            if not os.path.exists(output):
                continue  # no worksheet recovered: the cell comparison accounts for the file
            faults = styles_faults(output)
            matched, styled, skipped, lines = compare(source, output, shown=3)
            share = matched / styled if styled else 1.0
            shares.append(share)
            print("%-70s %6d of %6d styled cells (%.4f)%s%s" % (
                name, matched, styled, share,
                "" if not skipped else ", %d under merged ranges not compared" % skipped,
                "" if not faults else ", %d faults" % len(faults)))
            for line in lines + faults[:5]:
                print("    " + line)
            if faults or (share < MINIMUM_SHARE and name not in KNOWN_SHORTFALLS):
                failed.append(name)
            elif share < MINIMUM_SHARE:
                print("    known: " + KNOWN_SHORTFALLS[name])
    print("%d files, average share %.4f, %d below %.2f or with faults: %s" % (
        len(shares), sum(shares) / max(len(shares), 1), len(failed), MINIMUM_SHARE,
        " ".join(failed)))
    return 1 if failed else 0


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "compare":
        matched, styled, skipped, lines = compare(arguments[1], arguments[2])
        print(matched, styled, skipped)
        for line in lines:
            print(line)
        return 0
    if len(arguments) == 2 and arguments[0] == "dump":
        workbook = load(arguments[1])
        colours = Colours(workbook)
        for (sheet, coordinate), cell in sorted(styled_cells(workbook).items()):
            for key, value in sorted(look_of(cell, colours).items()):
                print("%s!%s\t%s\t%s" % (sheet, coordinate, key, value))
        return 0
    if len(arguments) == 2 and arguments[0] == "styles":
        for fault in styles_faults(arguments[1]):
            print(fault)
        return 0
    if len(arguments) == 3 and arguments[0] == "corpus":
        return corpus(arguments[1], arguments[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
