"""Checks saved packages for formulas that point at nothing: every sheet a cell formula or a
defined name names must be one of the package's sheets, and every other workbook ([n]) one the
workbook part declares in externalReferences with its link part present.

Usage: sheet_references.py PACKAGE...
Prints one line per fault: package, where (sheet!cell or name), formula, what it names. Reads
the XML itself (xml.etree), since lenient readers do not notice such faults.
"""
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, posixpath.join(posixpath.dirname(posixpath.abspath(__file__)), "..", "common"))
from formula_text import reference_prefixes  # noqa: E402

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


def check(path):
    """The faults of one package, as (where, formula, fault) tuples."""
    faults = []
    with zipfile.ZipFile(path) as package:
        workbook = ET.fromstring(package.read("xl/workbook.xml"))
        rels = _relationships(package, "xl/workbook.xml")
        names = set(package.namelist())
        listed = [(s.get("name"), rels.get(s.get(REL + "id"))) for s in workbook.iter(MAIN + "sheet")]
        sheets = {name.casefold() for name, _ in listed}
        references = [r.get(REL + "id") for r in workbook.iter(MAIN + "externalReference")]
        # Every declared link must have its part: [n] counts the declared ones.
        links = len(references)
        for n, rid in enumerate(references, 1):
            if rels.get(rid) not in names:
                faults.append(("workbook", "", f"link [{n}] without its part"))
        for name in workbook.iter(MAIN + "definedName"):
            for fault in _faults_of(name.text or "", sheets, links):
                faults.append((name.get("name"), name.text, fault))
        for sheet, part in listed:
            if part not in names:
                continue
            for cell in ET.fromstring(package.read(part)).iter(MAIN + "c"):
                f = cell.find(MAIN + "f")
                if f is None or not f.text:
                    continue
                for fault in _faults_of(f.text, sheets, links):
                    faults.append((f"{sheet}!{cell.get('r')}", f.text, fault))
    return faults


def main(paths):
    for path in paths:
        try:
            faults = check(path)
        except Exception as error:  # an unreadable package is a fault of its own
            faults = [("package", "", f"unreadable: {error}")]
        for where, formula, fault in faults:
            print(f"{path}\t{where}\t{formula}\t{fault}")


if __name__ == "__main__":
    main(sys.argv[1:])
