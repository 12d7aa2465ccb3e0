"""One normal form of formula text, for the tests that compare a repaired workbook's formulas
with the original's.

Two writers may spell the same formula differently: spaces, letter case of functions and
references, quotes around sheet names that do not need them, "1.0" for "1", the "_xlfn."
prefix of newer functions. `normalise_formula` tokenises the text with openpyxl's formula
tokenizer (a parser independent of ours) and prints the tokens back in one spelling, so that
two texts compare equal exactly when they say the same thing.
"""
from openpyxl.formula.tokenizer import Tokenizer, Token

_FUTURE_PREFIXES = ("_XLFN._XLWS.", "_XLFN.", "_XLWS.")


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


def _same_corners(reference):
    """A1:A1 -> A1 (with or without a sheet prefix): a range of one cell is that cell."""
    prefix, bang, cells = reference.rpartition("!")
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
            spelled.append(_same_corners(_unquote_sheets(token.value)))
        else:
            spelled.append(token.value.upper())
    return "".join(spelled)


if __name__ == "__main__":
    import sys
    for line in sys.argv[1:]:
        print(normalise_formula(line))
