#!/usr/bin/python3
"""Copies the workbook stream out of every readable .xls of a folder, for the decompiler's
corpus test: formula_corpus_streams.py CORPUS_DIR OUT_DIR. Prints one "name<TAB>stream path"
line per file whose stream could be read; files the compound-document reader refuses are
left out."""
import os
import sys

from xlrd import compdoc


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    for name in sorted(os.listdir(corpus)):
        if not name.lower().endswith(".xls"):
            continue
        try:
            with open(os.path.join(corpus, name), "rb") as f:
                doc = compdoc.CompDoc(f.read(), logfile=open(os.devnull, "w"))
            stream = None
            for stream_name in ("Workbook", "Book"):
                try:
                    stream = doc.get_named_stream(stream_name)
                except Exception:
                    stream = None
                if stream:
                    break
        except Exception:
            continue
        if not stream:
            continue
        path = os.path.join(out, name + ".stream")
        with open(path, "wb") as f:
            f.write(stream)
        print(f"{name}\t{path}")


if __name__ == "__main__":
    main()
