"""Compares the look of worksheets between an original package and its repaired output.

Usage:
  sheet_look.py compare ORIGINAL OUTPUT
  sheet_look.py describe WORKBOOK
  sheet_look.py corpus KENDOR_CLI CORPUS_FOLDER SCRATCH_FOLDER

Both sides are read independently with openpyxl. Per sheet (matched by position): merged ranges,
column widths (within 0.05 character), hidden and outlined columns, row heights, hidden and
outlined rows, panes (frozen or split), zoom, grid lines, direction, sheet state, tab colour,
hyperlinks (target, location, tooltip), the filter's range, page margins, page setup (paper,
orientation, scale, fit to pages) and headers and footers; per workbook, the active sheet. Anything the output
has that the original has not fails as a difference. The output's package is checked too: the
worksheet's elements in the schema's order, every r:id of a sheet part found in its
relationships, every part listed in the content types.

"describe" prints the look of one workbook, one line a piece, for tests that know what a
workbook must hold. "corpus" repairs every intact package of the folder (one openpyxl reads) with `kendor-cli
repair` and the options a user gets, compares each, prints one line per file and exits 1 when a
file falls short and is not a known shortfall.
"""
import os
import posixpath
import shutil
import subprocess
import sys
import tempfile
import warnings
import zipfile
from xml.etree import ElementTree

import openpyxl

WIDTH_TOLERANCE = 0.05
HEIGHT_TOLERANCE = 0.005
PACKAGE_EXTENSIONS = (".xlsx", ".xlsm", ".xltx", ".xltm")
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PACKAGE_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CONTENT_TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"

# The children of a worksheet in the order its schema fixes.
WORKSHEET_ORDER = [
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState",
    "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting",
    "dataValidations", "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter",
    "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors", "smartTags",
    "drawing", "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects", "controls",
    "webPublishItems", "tableParts", "extLst",
]

# Files that fall short, and why.
KNOWN_SHORTFALLS = {
    "poi__52348.xlsx": "row 11 of 'balance' is 627 points high, past the 409.5 points a row "
                       "can have: the application refuses it and the row keeps the default "
                       "height",
    "poi__duplicate-filename.xlsx": "the package holds a second worksheet part that its "
                                    "workbook does not list; the repair gives it back as a "
                                    "sheet of its own, 'sheet1 (2)'",
}
# Exit status when there is no corpus to compare.
NO_CORPUS = 77


def load(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return openpyxl.load_workbook(path)


def colour_of(colour):
    if colour is None:
        return None
    if colour.type == "rgb":
        value = colour.rgb if isinstance(colour.rgb, str) else None
        return ("rgb", value.upper() if value else None, round(colour.tint or 0, 6))
    if colour.type == "theme":
        return ("theme", colour.theme, round(colour.tint or 0, 6))
    if colour.type == "indexed":
        return ("indexed", colour.indexed, round(colour.tint or 0, 6))
    return (colour.type, None, round(colour.tint or 0, 6))


def columns_of(sheet):
    """column number -> (width, hidden, outline level) for every column a col element covers."""
    columns = {}
    for dimension in sheet.column_dimensions.values():
        if dimension.min is None or dimension.max is None:
            continue
        for column in range(dimension.min, dimension.max + 1):
            columns[column] = (dimension.width, bool(dimension.hidden),
                               int(dimension.outlineLevel or 0))
    return columns


def rows_of(sheet):
    """row number -> (height, hidden, outline level) for every row with a look of its own."""
    rows = {}
    for index, dimension in sheet.row_dimensions.items():
        look = (dimension.ht, bool(dimension.hidden), int(dimension.outlineLevel or 0))
        if look != (None, False, 0):
            rows[int(index)] = look
    return rows


def view_of(sheet):
    view = sheet.sheet_view
    pane = view.pane
    selection = view.selection[0].activeCell if view.selection else None
    active_pane = pane.activePane if pane is not None else "topLeft"
    for chosen in view.selection:
        if (chosen.pane or "topLeft") == active_pane:
            selection = chosen.activeCell
            break
    return {
        "pane": None if pane is None else (pane.state or "split", pane.xSplit or 0,
                                           pane.ySplit or 0, pane.topLeftCell),
        "zoom": view.zoomScale or 100,
        "grid lines": view.showGridLines is not False,
        "right to left": bool(view.rightToLeft),
        "active cell": selection or "A1",
    }


HEADER_FOOTER_TEXTS = ("oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader",
                       "firstFooter")


def value_or(value, default):
    return default if value is None else value


def printing_of(sheet):
    """Filter range, margins, page setup and headers as they print: an attribute written with
    its default value reads as one left out."""
    margins = sheet.page_margins
    setup = sheet.page_setup
    fit = sheet.sheet_properties.pageSetUpPr
    header_footer = sheet.HeaderFooter
    texts = tuple(ElementTree.tostring(getattr(header_footer, name).to_tree(name)).decode()
                  for name in HEADER_FOOTER_TEXTS)
    return {
        "filter": sheet.auto_filter.ref,
        "margins": (margins.left, margins.right, margins.top, margins.bottom, margins.header,
                    margins.footer),
        "page setup": (setup.orientation, value_or(setup.paperSize, 0), value_or(setup.scale, 100),
                       value_or(setup.fitToWidth, 1), value_or(setup.fitToHeight, 1),
                       bool(fit is not None and fit.fitToPage)),
        "header and footer": (bool(header_footer.differentOddEven),
                              bool(header_footer.differentFirst)) + texts,
    }


def hyperlinks_of(sheet):
    links = {}
    for row in sheet.iter_rows():
        for cell in row:
            link = cell.hyperlink
            if link is not None:
                links[cell.coordinate] = (link.target or "", link.location or "",
                                          link.tooltip or "")
    return links


def compare_mapping(what, original, output, same, problems):
    for key in sorted(set(original) | set(output), key=str):
        if key not in output:
            problems.append(f"{what} {key}: lost ({original[key]})")
        elif key not in original:
            problems.append(f"{what} {key}: not in the original ({output[key]})")
        elif not same(original[key], output[key]):
            problems.append(f"{what} {key}: {original[key]} became {output[key]}")


def near(tolerance):
    def same(a, b):
        if a[0] is None or b[0] is None:
            return a == b
        return abs(a[0] - b[0]) <= tolerance and a[1:] == b[1:]
    return same


def compare_sheets(original, output):
    """Differences between two loaded sheets, each as one line."""
    problems = []
    merged_a = {str(r) for r in original.merged_cells.ranges}
    merged_b = {str(r) for r in output.merged_cells.ranges}
    for lost in sorted(merged_a - merged_b):
        problems.append(f"merged range {lost}: lost")
    for extra in sorted(merged_b - merged_a):
        problems.append(f"merged range {extra}: not in the original")
    compare_mapping("column", columns_of(original), columns_of(output), near(WIDTH_TOLERANCE),
                    problems)
    compare_mapping("row", rows_of(original), rows_of(output), near(HEIGHT_TOLERANCE), problems)
    compare_mapping("view", view_of(original), view_of(output), lambda a, b: a == b, problems)
    compare_mapping("printing", printing_of(original), printing_of(output), lambda a, b: a == b,
                    problems)
    if original.sheet_state != output.sheet_state:
        problems.append(f"state: {original.sheet_state} became {output.sheet_state}")
    tab_a = colour_of(original.sheet_properties.tabColor)
    tab_b = colour_of(output.sheet_properties.tabColor)
    if tab_a != tab_b:
        problems.append(f"tab colour: {tab_a} became {tab_b}")
    compare_mapping("hyperlink", hyperlinks_of(original), hyperlinks_of(output),
                    lambda a, b: a == b, problems)
    return problems


def package_problems(path):
    """Where the package breaks the rules a strict reader holds it to."""
    problems = []
    with zipfile.ZipFile(path) as package:
        names = set(package.namelist())
        types = ElementTree.fromstring(package.read("[Content_Types].xml"))
        defaults = {d.get("Extension").lower() for d in types.iter(CONTENT_TYPES + "Default")}
        overrides = {o.get("PartName").lstrip("/") for o in types.iter(CONTENT_TYPES + "Override")}
        for name in names:
            if name not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults:
                problems.append(f"{name}: no content type")
        for name in sorted(n for n in names if n.startswith("xl/worksheets/sheet")):
            root = ElementTree.fromstring(package.read(name))
            order = [WORKSHEET_ORDER.index(child.tag[len(MAIN):])
                     for child in root if child.tag.startswith(MAIN)
                     and child.tag[len(MAIN):] in WORKSHEET_ORDER]
            if order != sorted(order) or len(order) != len(set(order)):
                problems.append(f"{name}: elements out of the schema's order")
            folder, file = posixpath.split(name)
            rels_name = posixpath.join(folder, "_rels", file + ".rels")
            ids = set()
            if rels_name in names:
                rels = ElementTree.fromstring(package.read(rels_name))
                ids = {r.get("Id") for r in rels.iter(PACKAGE_REL + "Relationship")}
            for element in root.iter():
                rid = element.get(REL + "id")
                if rid is not None and rid not in ids:
                    problems.append(f"{name}: r:id {rid} has no relationship")
    return problems


def compare(original_path, output_path):
    """(items compared, differences) of two workbooks."""
    original = load(original_path)
    output = load(output_path)
    problems = package_problems(output_path)
    items = 0
    given_back = {sheet.title: sheet for sheet in output.worksheets}
    for sheet in original.worksheets:
        if sheet.title not in given_back:
            problems.append(f"sheet {sheet.title}: lost")
            continue
        items += 1
        for line in compare_sheets(sheet, given_back[sheet.title]):
            problems.append(f"sheet {sheet.title}: {line}")
    # Every sheet name counts, chart sheets included: an output may give one back as a
    # worksheet, which has no look of its own to compare.
    for title in output.sheetnames:
        if title not in original.sheetnames:
            problems.append(f"sheet {title}: not in the original")
    if original.active is not None and output.active is not None and \
            original.active.title != output.active.title:
        problems.append(f"active sheet: {original.active.title} became {output.active.title}")
    return items, problems


def describe(path):
    """One line per piece of the workbook's look, sheet by sheet."""
    workbook = load(path)
    lines = []
    for sheet in workbook.worksheets:
        title = sheet.title
        lines.append(f"{title} state {sheet.sheet_state}")
        lines.extend(f"{title} merged {r}" for r in sorted(str(r) for r in
                                                           sheet.merged_cells.ranges))
        for column, (width, hidden, level) in sorted(columns_of(sheet).items()):
            lines.append(f"{title} column {column} width {width:g} hidden {int(hidden)} "
                         f"outline {level}")
        for row, (height, hidden, level) in sorted(rows_of(sheet).items()):
            shown = "default" if height is None else f"{height:g}"
            lines.append(f"{title} row {row} height {shown} hidden {int(hidden)} outline {level}")
        for key, value in list(view_of(sheet).items()) + list(printing_of(sheet).items()):
            lines.append(f"{title} {key} {value}")
        colour = colour_of(sheet.sheet_properties.tabColor)
        if colour is not None:
            lines.append(f"{title} tab {colour}")
        for cell, (target, location, tooltip) in sorted(hyperlinks_of(sheet).items()):
            lines.append(f"{title} link {cell} {target}|{location}|{tooltip}")
    lines.append(f"active {workbook.active.title}")
    return lines


def readable(path):
    try:
        load(path)
        return True
    except Exception:  # noqa: BLE001 -- any refusal means openpyxl cannot read the original
        return False


def corpus(cli, folder, scratch):
    if not os.path.isdir(folder):
        print(f"no corpus at {folder}")
        return NO_CORPUS
    os.makedirs(scratch, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="sheet-look-", dir=scratch)
    try:
        return compare_corpus(cli, folder, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def compare_corpus(cli, folder, scratch):
    # An empty configuration folder: the options a user gets.
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"))
    failed = 0
    files = 0
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith(PACKAGE_EXTENSIONS):
            continue
        source = os.path.join(folder, name)
        if not readable(source):
            print(f"{name}: skipped, openpyxl cannot read the original")
            continue
        if not load(source).worksheets:
            print(f"{name}: skipped, openpyxl reads no worksheet in the original")
            continue
        files += 1
        output = os.path.join(scratch, f"out{files}.xlsx")
        subprocess.run([cli, "repair", source, "-o", output, "--yes", "-q"], env=environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        if not os.path.exists(output):
            problems = ["no output"]
        else:
            try:
                _, problems = compare(source, output)
            except Exception as error:  # noqa: BLE001 -- an unreadable output is a failure
                problems = [f"output unreadable: {error}"]
        if not problems:
            print(f"{name}: 100%")
            continue
        known = KNOWN_SHORTFALLS.get(name)
        print(f"{name}: {len(problems)} difference(s)" + (f" (known: {known})" if known else ""))
        for line in problems[:20]:
            print(f"    {line}")
        if not known:
            failed += 1
    print(f"{files} packages compared, {failed} falling short")
    return 1 if failed or files == 0 else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        _, problems = compare(sys.argv[2], sys.argv[3])
        for line in problems:
            print(line)
        return 1 if problems else 0
    if len(sys.argv) == 3 and sys.argv[1] == "describe":
        for line in describe(sys.argv[2]):
            print(line)
        return 0
    if len(sys.argv) == 5 and sys.argv[1] == "corpus":
        return corpus(sys.argv[2], sys.argv[3], sys.argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
