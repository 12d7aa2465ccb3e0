"""Opens a ZIP archive with Python's zipfile, lists its entries and reads the named members.

Usage: archive_check.py ARCHIVE [MEMBER...]
Prints one line per entry, "name|compress_size|file_size|CRC|header_offset", then "read NAME"
for each named member whose data reads back with a matching CRC-32. Exits 1 when the archive
cannot be opened or a named member cannot be read.
"""
import sys
import zipfile


def main():
    archive, members = sys.argv[1], sys.argv[2:]
    try:
        with zipfile.ZipFile(archive) as zf:
            for info in zf.infolist():
                print(f"{info.filename}|{info.compress_size}|{info.file_size}|{info.CRC}|{info.header_offset}")
            for name in members:
                zf.read(name)
                print(f"read {name}")
    except Exception as error:  # the message is what the test shows
        print(f"error {type(error).__name__}: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
