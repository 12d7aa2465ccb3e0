#!/usr/bin/python3
"""Builds the fuzz targets' seed corpora from the workbook corpus, read in place:
make_seeds.py CORPUS_DIR OUT_DIR. One folder per target under OUT_DIR; every seed is a file
named by its content's hash, so running it twice adds nothing."""
import hashlib
import os
import re
import struct
import sys
import zipfile

from xlrd import compdoc

MAX_SEED_BYTES = 1 << 18  # larger workbooks slow every execution that mutates them
MAX_SEEDS = 4000          # per target


class Seeds:
    def __init__(self, out, target, prefix=b""):
        self.folder = os.path.join(out, target)
        self.prefix = prefix
        self.count = 0
        os.makedirs(self.folder, exist_ok=True)

    def add(self, data):
        if self.count >= MAX_SEEDS or len(data) > MAX_SEED_BYTES:
            return
        data = self.prefix + data
        name = hashlib.sha1(data).hexdigest()
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)
            self.count += 1


def workbook_stream(data):
    try:
        doc = compdoc.CompDoc(data, logfile=open(os.devnull, "w"))
    except Exception:
        return None
    for name in ("Workbook", "Book"):
        try:
            stream = doc.get_named_stream(name)
        except Exception:
            stream = None
        if stream:
            return stream
    return None


# Where the parsed formula (from its token count on) starts in the body of each formula record.
FORMULA_OFFSETS = {0x0006: 20, 0x0221: 12, 0x04BC: 8, 0x0018: 14}


def formula_records(stream):
    position = 0
    while position + 4 <= len(stream):
        kind, length = struct.unpack_from("<HH", stream, position)
        body = stream[position + 4:position + 4 + length]
        position += 4 + length
        if kind in FORMULA_OFFSETS and len(body) > FORMULA_OFFSETS[kind]:
            yield body[FORMULA_OFFSETS[kind]:]


def package_parts(data):
    try:
        archive = zipfile.ZipFile(__import__("io").BytesIO(data))
        for info in archive.infolist():
            yield info.filename, archive.read(info)
    except Exception:
        return


FORMULA = re.compile(rb"<(?:\w+:)?f\b[^>]*>([^<]*)</(?:\w+:)?f>")
FORMAT_CODE = re.compile(rb'formatCode="([^"]*)"')


def unescape(text):
    for entity, char in ((b"&lt;", b"<"), (b"&gt;", b">"), (b"&quot;", b'"'), (b"&apos;", b"'"),
                         (b"&amp;", b"&")):
        text = text.replace(entity, char)
    return text


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    ombrel = Seeds(out, "ombrel_workbook_fuzzer")
    # BIFF8 with a context; no CONTINUE boundary; base cell A1.
    decompiler = Seeds(out, "formula_decompiler_fuzzer", b"\x04\x00\x00\x00")
    sheets = Seeds(out, "tessary_sheet_fuzzer")
    pallis = Seeds(out, "pallis_rebuild_fuzzer")
    unpacker = Seeds(out, "unpack_fuzzer")
    parser = Seeds(out, "formula_parser_fuzzer", b"\x00")
    compiler = Seeds(out, "xls_formula_compiler_fuzzer", b"\x00")
    formats = Seeds(out, "number_format_fuzzer")
    for name in sorted(os.listdir(corpus)):
        path = os.path.join(corpus, name)
        with open(path, "rb") as f:
            data = f.read()
        lower = name.lower()
        if lower.endswith(".xls"):
            ombrel.add(data)
            stream = workbook_stream(data)
            for tokens in formula_records(stream or b""):
                decompiler.add(tokens)
        elif lower.endswith((".xlsx", ".xlsm")):
            pallis.add(data)
            unpacker.add(data)
            for part, content in package_parts(data):
                if part.startswith("xl/worksheets/") and part.endswith(".xml"):
                    sheets.add(content[:MAX_SEED_BYTES])
                for text in FORMULA.findall(content):
                    parser.add(unescape(text))
                    compiler.add(unescape(text))
                for code in FORMAT_CODE.findall(content):
                    formats.add(unescape(code))
    for seeds in (ombrel, decompiler, sheets, pallis, unpacker, parser, compiler, formats):
        print(f"{os.path.basename(seeds.folder)}: {seeds.count} seeds")


if __name__ == "__main__":
    main()
