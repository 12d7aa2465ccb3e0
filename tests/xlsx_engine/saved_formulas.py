"""Checks saved packages for what makes the real application refuse or drop a formula, which
lenient readers do not notice:
- every sheet a cell formula or a defined name names is one of the package's sheets, and every
  other workbook ([n]) one the workbook part declares in externalReferences with its link part;
- no two sheet names are one name under Unicode case folding;
- with --functions PROGRAM (function_table_dump, which prints the application's function table),
  every call of a built-in function has an argument count the table allows, functions added
  after 2007 carry their stored prefix (_xlfn.), and macro-sheet functions stand in no cell.

Usage: saved_formulas.py [--functions PROGRAM] PACKAGE...
Prints one line per fault: package, where (sheet!cell or name), formula, the fault. Reads the
XML itself (xml.etree).
"""
import posixpath
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, posixpath.join(posixpath.dirname(posixpath.abspath(__file__)), "..", "common"))
from formula_text import reference_prefixes  # noqa: E402
from openpyxl.formula.tokenizer import Token, Tokenizer  # noqa: E402

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def _relationships(package, part):
    folder, name = posixpath.split(part)
    rels = posixpath.join(folder, "_rels", name + ".rels")
    if rels not in package.namelist():
        return {}
    root = ET.fromstring(package.read(rels))
    return {r.get("Id"): posixpath.normpath(posixpath.join(folder, r.get("Target")))
            for r in root.iter(PKG + "Relationship") if r.get("TargetMode") != "External"}


def _faults_of(formula, sheets, links):
    faults = []
    for operand, prefix in reference_prefixes(formula):
        if prefix.book:
            if not (prefix.book.isdigit() and 1 <= int(prefix.book) <= links):
                faults.append(f"workbook [{prefix.book}] in {operand}")
            continue
        joined = prefix.first_sheet + ":" + prefix.last_sheet
        if prefix.last_sheet and joined.casefold() in sheets:
            continue
        for sheet in (prefix.first_sheet, prefix.last_sheet):
            if sheet and sheet.casefold() not in sheets:
                faults.append(f"sheet {sheet!r} in {operand}")
    return faults


def read_function_table(program):
    """{NAME: (stored prefix, min, max, kind)} as function_table_dump prints the table."""
    table = {}
    printed = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    for line in printed.splitlines():
        name, prefix, low, high, kind = line.split("\t")
        table[name.upper()] = (prefix, int(low), int(high), kind)
    return table


def _calls(formula):
    """(name as written, argument count) of every function call, an omitted argument counted."""
    try:
        items = Tokenizer("=" + formula).items
    except Exception:
        return
    frames = []  # [kind, name, separators, has tokens]
    for token in items:
        # Anything but blanks and the frame's own closing token is inside the frame.
        if frames and token.type != Token.WSPACE and token.subtype != Token.CLOSE:
            frames[-1][3] = True
        if token.subtype == Token.OPEN:
            kind = "call" if token.type == Token.FUNC else "group"
            frames.append([kind, token.value[:-1], 0, False])
        elif token.subtype == Token.CLOSE and frames:
            kind, name, separators, has_tokens = frames.pop()
            if kind == "call":
                yield name, separators + 1 if has_tokens else 0
        elif token.type == Token.SEP and token.subtype == Token.ARG and frames \
                and frames[-1][0] == "call":
            frames[-1][2] += 1


def _function_faults(formula, functions, in_cell):
    faults = []
    for written, count in _calls(formula):
        upper = written.upper()
        bare = upper
        for prefix in ("_XLFN._XLWS.", "_XLFN."):
            if bare.startswith(prefix):
                bare = bare[len(prefix):]
                break
        entry = functions.get(bare)
        if entry is None:
            continue  # a user-defined or add-in function: the application takes any count
        stored, low, high, kind = entry
        if stored and not upper.startswith(stored.upper()):
            faults.append(f"{bare} without its prefix {stored}")
        if not low <= count <= high:
            faults.append(f"{bare} with {count} argument(s), not {low} to {high}")
        if in_cell and kind == "macro":
            faults.append(f"macro-sheet function {bare} in a cell")
    return faults


def _same_sheet_names(listed):
    seen, faults = {}, []
    for name, _ in listed:
        key = (name or "").casefold()
        if key in seen:
            faults.append(("workbook", "", f"sheet names {seen[key]!r} and {name!r} are one name"))
        else:
            seen[key] = name
    return faults


def check(path, functions=None):
    """The faults of one package, as (where, formula, fault) tuples."""
    faults = []
    with zipfile.ZipFile(path) as package:
        workbook = ET.fromstring(package.read("xl/workbook.xml"))
        rels = _relationships(package, "xl/workbook.xml")
        names = set(package.namelist())
        listed = [(s.get("name"), rels.get(s.get(REL + "id"))) for s in workbook.iter(MAIN + "sheet")]
        sheets = {name.casefold() for name, _ in listed}
        faults += _same_sheet_names(listed)
        references = [r.get(REL + "id") for r in workbook.iter(MAIN + "externalReference")]
        # Every declared link must have its part: [n] counts the declared ones.
        links = len(references)
        for n, rid in enumerate(references, 1):
            if rels.get(rid) not in names:
                faults.append(("workbook", "", f"link [{n}] without its part"))
        for name in workbook.iter(MAIN + "definedName"):
            found = _faults_of(name.text or "", sheets, links)
            if functions:
                found += _function_faults(name.text or "", functions, in_cell=False)
            for fault in found:
                faults.append((name.get("name"), name.text, fault))
        for sheet, part in listed:
            if part not in names:
                continue
            for cell in ET.fromstring(package.read(part)).iter(MAIN + "c"):
                f = cell.find(MAIN + "f")
                if f is None or not f.text:
                    continue
                found = _faults_of(f.text, sheets, links)
                if functions:
                    found += _function_faults(f.text, functions, in_cell=True)
                for fault in found:
                    faults.append((f"{sheet}!{cell.get('r')}", f.text, fault))
    return faults


def main(arguments):
    functions = None
    if arguments[:1] == ["--functions"]:
        functions = read_function_table(arguments[1])
        arguments = arguments[2:]
    for path in arguments:
        try:
            faults = check(path, functions)
        except Exception as error:  # an unreadable package is a fault of its own
            faults = [("package", "", f"unreadable: {error}")]
        for where, formula, fault in faults:
            print(f"{path}\t{where}\t{formula}\t{fault}")


if __name__ == "__main__":
    main(sys.argv[1:])
