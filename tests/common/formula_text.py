"""One normal form of formula text, for the tests that compare a repaired workbook's formulas
with the original's.

Two writers may spell the same formula differently: spaces, letter case of functions and
references, quotes around sheet names that do not need them, "1.0" for "1", the "_xlfn."
prefix of newer functions. `normalise_formula` tokenises the text with openpyxl's formula
tokenizer (a parser independent of ours) and prints the tokens back in one spelling, so that
two texts compare equal exactly when they say the same thing.
"""
from dataclasses import dataclass, field

import re

from openpyxl.formula.tokenizer import Tokenizer, Token

_FUTURE_PREFIXES = ("_XLFN._XLWS.", "_XLFN.", "_XLWS.")


def _reference(reference):
    """The normal form of a reference operand: sheet names unquoted, and a reference error the
    same whichever sheet it was on ('1'!#REF! is #REF!)."""
    text = _same_corners(_unquote_sheets(reference))
    return "#REF!" if text.endswith("!#REF!") else text


def _unquote_sheets(reference):
    """'My Sheet'!A1 -> MY SHEET!A1; quotes and doubled apostrophes only protect the name."""
    out = []
    i = 0
    while i < len(reference):
        c = reference[i]
        if c == "'":
            i += 1
            while i < len(reference):
                if reference[i] == "'":
                    if i + 1 < len(reference) and reference[i + 1] == "'":
                        out.append("'")
                        i += 2
                        continue
                    i += 1
                    break
                out.append(reference[i])
                i += 1
            continue
        out.append(c)
        i += 1
    return "".join(out).upper()


def _number(text):
    try:
        return repr(float(text))
    except ValueError:
        return text


def _function(text):
    name = text.upper()
    for prefix in _FUTURE_PREFIXES:
        if name.startswith(prefix):
            return name[len(prefix):]
    return name


_CONSTANT_FUNCTIONS = {"TRUE(": "TRUE", "FALSE(": "FALSE", "NA(": "#N/A"}


_WHOLE_COLUMNS = re.compile(r"^(\$?[A-Z]+)\$?1:(\$?[A-Z]+)\$?1048576$")


def _same_corners(reference):
    """A1:A1 -> A1 (with or without a sheet prefix): a range of one cell is that cell; and
    $D$1:$I$1048576 -> $D:$I: an area over every row is those whole columns."""
    prefix, bang, cells = reference.rpartition("!")
    columns = _WHOLE_COLUMNS.match(cells)
    if columns:
        return prefix + bang + columns.group(1) + ":" + columns.group(2)
    first, colon, last = cells.partition(":")
    # Only cells: B:B and 3:3 are whole columns and rows.
    if colon and first == last and any(c.isdigit() for c in first) \
            and any(c.isalpha() for c in first):
        return prefix + bang + first
    return reference


def normalise_formula(text):
    """The normal form of a formula text, with or without its leading "="."""
    if text is None:
        return None
    text = str(text)
    if not text.startswith("="):
        text = "=" + text
    try:
        items = Tokenizer(text).items
    except Exception:
        return "".join(text[1:].split()).upper()
    spelled = []
    skip_close = False
    for index, token in enumerate(items):
        if skip_close:
            skip_close = False
            continue
        if token.type == Token.WSPACE:
            # A space between two operands is the intersection operator; elsewhere it is layout.
            before = items[index - 1] if index > 0 else None
            after = items[index + 1] if index + 1 < len(items) else None
            ends_operand = before is not None and (
                before.type == Token.OPERAND or before.subtype == Token.CLOSE)
            starts_operand = after is not None and (
                after.type == Token.OPERAND or after.subtype == Token.OPEN)
            if ends_operand and starts_operand:
                spelled.append(" ")
            continue
        if token.type == Token.OP_PRE and token.value == "+":
            # A unary plus changes nothing; writers keep or drop it.
            continue
        if token.type == Token.FUNC and token.subtype == Token.OPEN:
            # TRUE(), FALSE() and NA() are the constants TRUE, FALSE and #N/A.
            following = items[index + 1] if index + 1 < len(items) else None
            constant = _CONSTANT_FUNCTIONS.get(_function(token.value))
            if constant and following is not None and following.type == Token.FUNC \
                    and following.subtype == Token.CLOSE:
                spelled.append(constant)
                skip_close = True
                continue
            spelled.append(_function(token.value))
        elif token.type == Token.OPERAND and token.subtype == Token.NUMBER:
            spelled.append(_number(token.value))
        elif token.type == Token.OPERAND and token.subtype == Token.TEXT:
            spelled.append(token.value)
        elif token.type == Token.OPERAND:
            spelled.append(_reference(token.value))
        else:
            spelled.append(token.value.upper())
    return "".join(spelled)


@dataclass(frozen=True)
class Prefix:
    """The part of a reference before '!': a workbook ("1" in [1]Sheet1!A1, "" when none) and
    the sheets, unquoted (last_sheet only for a 3-D reference Sheet1:Sheet3!A1)."""
    book: str
    first_sheet: str
    last_sheet: str = ""


def _split_prefix(text):
    """The Prefix of the text before '!' ('[1]My Sheet', Data:Other, [2]), quotes removed."""
    unquoted = text[1:-1].replace("''", "'") if text.startswith("'") else text
    book = ""
    if unquoted.startswith("["):
        close = unquoted.find("]")
        book, unquoted = unquoted[1:close], unquoted[close + 1:]
    first, _, last = unquoted.partition(":")
    return Prefix(book, first, last)


def _prefix_end(operand):
    """Index of the '!' that ends the operand's prefix (outside quotes), or -1."""
    end, quoted = -1, False
    for i, c in enumerate(operand):
        if c == "'":
            quoted = not quoted
        elif c == "!" and not quoted:
            end = i
            break
    return end


def reference_prefixes(text):
    """The (operand, Prefix) of every reference or name in the formula that names a sheet or a
    workbook, found with openpyxl's tokenizer; an error literal (#REF!) names none."""
    if text is None:
        return []
    text = str(text)
    if not text.startswith("="):
        text = "=" + text
    found = []
    for token in Tokenizer(text).items:
        if token.type != Token.OPERAND or token.subtype != Token.RANGE:
            continue
        end = _prefix_end(token.value)
        if end > 0:
            found.append((token.value, _split_prefix(token.value[:end])))
    return found


@dataclass
class Table:
    """A table of a worksheet, as its table part describes it (rows and columns 1-based)."""
    name: str
    sheet: str
    first_row: int
    first_column: int
    last_row: int
    last_column: int
    header_rows: int = 1
    totals_rows: int = 0
    columns: list = field(default_factory=list)
    alias: str = ""  # the other of name and displayName


_SPECIALS = ("#all", "#data", "#headers", "#totals", "#this row")


def _column_letters(number):
    letters = ""
    while number > 0:
        number, rest = divmod(number - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def _closing(text, start):
    """Index after the bracket that closes the one at `start`; "'" escapes one character."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c == "'":
            i += 2
            continue
        if c == "[":
            depth += 1
        elif c == "]":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return None


def _unescape(name):
    out, i = [], 0
    while i < len(name):
        if name[i] == "'" and i + 1 < len(name):
            i += 1
        out.append(name[i])
        i += 1
    return "".join(out)


def _items(inner):
    """The specials (lower case) and columns a bracket's inside names, or None."""
    inner = inner.strip()
    specials, columns = set(), []
    if inner.startswith("@"):
        specials.add("#this row")
        rest = inner[1:].strip()
        if rest.startswith("[") and rest.endswith("]"):
            rest = rest[1:-1]
        if rest:
            columns.append(_unescape(rest))
        return specials, columns
    if not inner.startswith("["):
        if inner.lower() in _SPECIALS:
            specials.add(inner.lower())
        elif inner.startswith("#"):
            return None
        elif inner:
            columns.append(_unescape(inner))
        return specials, columns
    i = 0
    while i < len(inner):
        if inner[i] in " ,:":
            i += 1
            continue
        if inner[i] != "[":
            return None
        end = _closing(inner, i)
        if end is None:
            return None
        item = inner[i + 1:end - 1].strip()
        if item.lower() in _SPECIALS:
            specials.add(item.lower())
        elif item.startswith("#"):
            return None
        else:
            columns.append(_unescape(item))
        i = end
    return specials, columns


def _a1(table, specials, columns, row):
    """The sheet-qualified A1 text of a selection of the table, or None."""
    index = {name.lower(): table.first_column + i for i, name in enumerate(table.columns)}
    try:
        picked = [index[name.lower()] for name in columns]
    except KeyError:
        return None
    if len(picked) > 2 or any(c > table.last_column for c in picked):
        return None
    first_col, last_col = (min(picked), max(picked)) if picked else (table.first_column,
                                                                    table.last_column)
    data_first = table.first_row + table.header_rows
    data_last = table.last_row - table.totals_rows
    if "#this row" in specials:
        if len(specials) > 1:
            return None
        rows, row_mark = (row, row), ""
    elif "#all" in specials:
        rows, row_mark = (table.first_row, table.last_row), "$"
    else:
        parts = []
        if "#headers" in specials:
            if table.header_rows == 0:
                return None
            parts.append((table.first_row, data_first - 1))
        if "#data" in specials or not specials:
            parts.append((data_first, data_last))
        if "#totals" in specials:
            if table.totals_rows == 0:
                return None
            parts.append((data_last + 1, table.last_row))
        if any(a[1] + 1 != b[0] for a, b in zip(parts, parts[1:])):
            return None  # headers and totals without the data between them
        rows, row_mark = (parts[0][0], parts[-1][1]), "$"
    start = f"${_column_letters(first_col)}{row_mark}{rows[0]}"
    end = f"${_column_letters(last_col)}{row_mark}{rows[1]}"
    sheet = "'" + table.sheet.replace("'", "''") + "'!"
    return sheet + start + ("" if start == end else ":" + end)


def resolve_structured_references(text, tables, sheet, row, column):
    """The formula text with each table reference (Table1[Col], [@Col], Table1[#All], a bare
    table name, ...) replaced by the sheet-qualified A1 reference it stands for; None when one
    of them names nothing there. Strings, quoted names and external references stay."""
    by_name = {t.alias.lower(): t for t in tables if t.alias}
    by_name.update({t.name.lower(): t for t in tables})
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n:
                if text[j] == c:
                    if j + 1 < n and text[j + 1] == c:
                        j += 2
                        continue
                    break
                j += 1
            out.append(text[i:j + 1])
            i = j + 1
            continue
        if c.isalpha() or c in "_\\" or ord(c) > 127:
            j = i
            while j < n and (text[j].isalnum() or text[j] in "_.\\" or ord(text[j]) > 127):
                j += 1
            name = text[i:j]
            table = by_name.get(name.lower())
            if j < n and text[j] == "[":
                end = _closing(text, j)
                items = _items(text[j + 1:end - 1]) if table and end else None
                resolved = _a1(table, *items, row) if items else None
                if resolved is None:
                    return None
                out.append(resolved)
                i = end
                continue
            if table and not (j < n and text[j] in "(!") and not (i > 0 and text[i - 1] == "!"):
                out.append(_a1(table, set(), [], row))
            else:
                out.append(name)
            i = j
            continue
        if c == "[":
            end = _closing(text, i)
            if end is None:
                return None
            if end < n and (text[end] == "!" or text[end].isalnum() or text[end] in "_.\\"):
                out.append(text[i:end])  # an external workbook: [1]!Name, [1]Sheet1!A1
                i = end
                continue
            host = [t for t in tables if t.sheet.lower() == sheet.lower()
                    and t.first_row <= row <= t.last_row
                    and t.first_column <= column <= t.last_column]
            items = _items(text[i + 1:end - 1]) if host else None
            resolved = _a1(host[0], *items, row) if items else None
            if resolved is None:
                return None
            out.append(resolved)
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


if __name__ == "__main__":
    import sys
    for line in sys.argv[1:]:
        print(normalise_formula(line))
