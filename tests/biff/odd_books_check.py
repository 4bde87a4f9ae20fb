#!/usr/bin/env python3
"""The copies of odd books read alike by the engine and every outside reader.

    odd_books_check.py MAKER XLSDUMP XLSCOPY WORKDIR

MAKER (odd_book_maker) writes the books into WORKDIR/books; each is copied by
XLSCOPY and its copy must read as the book did, in the engine and in xlrd
(reader_roundtrip_check.py), and the outside readers must agree on the copies
(READERS says which read which).
"""
import glob
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import readers  # noqa: E402


# Who reads which copy, beside xlrd (whose view reader_roundtrip_check.py
# compares with the engine's). POI refuses a sub-stream inside a worksheet
# and a TABID continued, in the books as in their copies; outside readers
# disagree on error codes no error names, and on texts in Mac code pages
# (only xlrd decodes them as their CODEPAGE says); LibreOffice takes minutes
# over 4,113 sheets.
FOREIGN = ["xlrd", "libreoffice", "gnumeric"]
READERS = {
    "globals_bof_in_sheet.xls": FOREIGN,
    "unknown_substream_in_sheet.xls": FOREIGN,
    "tabid_4113.xls": ["xlrd", "gnumeric"],
    "error_codes.xls": ["xlrd"],
    "codepage_10006.xls": ["xlrd"],
    "codepage_10029.xls": ["xlrd"],
    "codepage_10081.xls": ["xlrd"],
}


def main():
    maker, xlsdump, xlscopy, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    books = os.path.join(work, "books")
    subprocess.run([maker, books], check=True)
    files = sorted(glob.glob(os.path.join(books, "*.xls")))
    copies = os.path.join(work, "copies")
    status = subprocess.run([sys.executable, os.path.join(HERE, "reader_roundtrip_check.py"),
                             xlsdump, xlscopy, copies] + files).returncode
    for path in files:
        name = os.path.basename(path)
        copy = os.path.join(copies, name[:-4] + ".copy.xls")
        names = READERS.get(name, ["xlrd", "poi", "libreoffice", "gnumeric"])
        if len(names) < 2:
            continue
        print("%s:" % name, end=" ", flush=True)
        try:
            if not readers.agree(copy, names):
                status = 1
        except Exception as e:  # noqa: BLE001
            print("cannot be read: %s" % e)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
