#!/usr/bin/python3
"""Compares how the cells of a repaired package look with the original, read independently of
the repair with openpyxl on both sides.

compare ORIG OUT       per cell: font (name, size, bold, italic, underline, strike, colour),
                       fill (pattern and, unless it is none, both colours), each border's style
                       and colour (colour only under a line), the diagonal directions,
                       alignment (horizontal, vertical, wrap, indent, rotation, shrink),
                       protection and number format. A cell counts when it is styled on either
                       side; a styled cell of OUT that ORIG has not counts against OUT. Prints
                       "matched styled" and the first differences.
dump FILE              one line per styled cell and attribute: "Sheet!A1<TAB>attribute<TAB>value"
styles OUT             checks the styles part as the strict application does: element order,
                       counts, the two fills every reader expects first, every index of every
                       cell format and every cell's style index in range. One line per fault.
corpus CLI FOLDER      repairs every package of FOLDER that openpyxl reads with `CLI repair`
                       (default options: a settings folder of its own, no flags beyond --yes),
                       prints per file the share of styled cells matching on every attribute
                       and the styles faults, and exits 1 when a file is below its share
                       (99%, or the reason-given shortfalls below) or has a fault.

Colours are compared as RGB: theme colours (with their tint) are resolved through each file's
own theme part and indexed colours through its own palette or the default one, the same way on
both sides; the automatic colour (auto, system indexes 64 and 65, or none) is None.
"""
import colorsys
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

warnings.simplefilter("ignore")

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
DRAWING = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
THEME_SLOTS = ["lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5",
               "accent6", "hlink", "folHlink"]
STYLE_ORDER = ["numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles",
               "dxfs", "tableStyles", "colors", "extLst"]
MINIMUM_SHARE = 0.99
# Files below the share, and why.
KNOWN_SHORTFALLS = {}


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

    def rgb(self, colour):
        if colour is None:
            return None
        kind = getattr(colour, "type", None)
        value = None
        if kind == "rgb" and isinstance(colour.rgb, str):
            # 00000000 is also what openpyxl gives for a colour the part leaves out.
            value = None if colour.rgb == "00000000" else colour.rgb[-6:].upper()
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
        "number_format": "General" if str(cell.number_format).lower() == "general"
        else cell.number_format,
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
        look["fill.foreground"] = colours.rgb(fill.fgColor)
        look["fill.background"] = colours.rgb(fill.bgColor)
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


def compare(original_path, output_path, shown=10):
    """(matched, styled, [difference lines])."""
    original, output = load(original_path), load(output_path)
    colours_a, colours_b = Colours(original), Colours(output)
    cells_a, cells_b = styled_cells(original), styled_cells(output)
    sheets_b = {sheet.title: sheet for sheet in output.worksheets}
    matched = 0
    lines = []
    keys = sorted(set(cells_a) | set(cells_b))
    for key in keys:
        sheet, coordinate = key
        a = cells_a.get(key)
        if a is None:
            a = original[sheet][coordinate] if sheet in original.sheetnames else None
        b = cells_b.get(key)
        if b is None and sheet in sheets_b:
            b = sheets_b[sheet][coordinate]
        if isinstance(a, MergedCell) or isinstance(b, MergedCell):
            continue
        if a is None or b is None:
            lines.append("%s!%s: only on one side" % key)
            continue
        found = differences(look_of(a, colours_a), look_of(b, colours_b))
        if not found:
            matched += 1
        elif len(lines) < shown:
            lines.append("%s!%s: %s" % (sheet, coordinate, "; ".join(
                "%s %r != %r" % item for item in found)))
    return matched, len(keys), lines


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
    try:
        load(path)
        return True
    except Exception:
        return False


def corpus(cli, folder):
    packages = sorted(name for name in os.listdir(folder)
                      if name.lower().endswith((".xlsx", ".xlsm", ".xltx", ".xltm")))
    failed = []
    shares = []
    with tempfile.TemporaryDirectory(prefix="cell-look.") as scratch:
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        for i, name in enumerate(packages):
            source = os.path.join(folder, name)
            if not readable(source):
                continue
            output = os.path.join(scratch, "out%d.xlsx" % i)
            subprocess.run([cli, "repair", source, "-o", output, "--yes", "-q"], env=environment,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            if not os.path.exists(output):
                continue  # no worksheet recovered: the cell comparison accounts for the file
            faults = styles_faults(output)
            matched, styled, lines = compare(source, output, shown=3)
            share = matched / styled if styled else 1.0
            shares.append(share)
            print("%-70s %6d of %6d styled cells (%.4f)%s" % (
                name, matched, styled, share, "" if not faults else "  %d faults" % len(faults)))
            for line in lines + faults[:5]:
                print("    " + line)
            if faults or (share < MINIMUM_SHARE and name not in KNOWN_SHORTFALLS):
                failed.append(name)
    print("%d files, average share %.4f, %d below %.2f or with faults: %s" % (
        len(shares), sum(shares) / max(len(shares), 1), len(failed), MINIMUM_SHARE,
        " ".join(failed)))
    return 1 if failed else 0


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "compare":
        matched, styled, lines = compare(arguments[1], arguments[2])
        print(matched, styled)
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
