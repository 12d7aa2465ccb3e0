"""Reads the "Workbook" stream of a compound file with xlrd's compound-document reader and
compares it with the pattern xls_compound_file_test wrote: byte i is (i * 7 + i // 251) % 256,
then b"HEAD" at offset 0 and b"MIDDLE" at size // 2 (when they fit). Prints "ok", or what
differs; anything xlrd logs about the file's structure is printed too.
"""
import io
import sys

import xlrd.compdoc


def expected(size):
    data = bytearray((i * 7 + i // 251) % 256 for i in range(size))
    for offset, patch in ((0, b"HEAD"), (size // 2, b"MIDDLE")):
        if offset + len(patch) <= size:
            data[offset:offset + len(patch)] = patch
    return bytes(data)


def main(path, size):
    log = io.StringIO()
    with open(path, "rb") as stream:
        document = xlrd.compdoc.CompDoc(stream.read(), logfile=log)
    data = document.get_named_stream("Workbook")
    problems = log.getvalue().strip()
    if problems:
        print("xlrd logged: " + problems)
    if data is None:
        print("no Workbook stream")
    elif data != expected(size):
        print("stream differs: %d bytes read, %d expected" % (len(data), size))
    elif not problems:
        print("ok")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
