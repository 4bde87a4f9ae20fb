#!/usr/bin/python3
"""FORMULA, SHRFMLA and ARRAY records survive our read and write byte for byte.

Usage: formula_roundtrip_check.py XLSCOPY WORKDIR BOOK.xls...

Each book is copied with XLSCOPY (read, write); the book streams of original
and copy, read with python3-olefile, must hold the same formula records with
the same bodies, sheet by sheet and in the same order.
"""
import os
import shutil
import struct
import subprocess
import sys

import olefile

FORMULA_RECORDS = {0x0006: "FORMULA", 0x04BC: "SHRFMLA", 0x00BC: "SHRFMLA", 0x0221: "ARRAY"}


def formula_records(path):
    """[(sheet number, record name, body)] of the formula records, in file order."""
    with olefile.OleFileIO(path) as ole:
        name = "Workbook" if ole.exists("Workbook") else "Book"
        data = ole.openstream(name).read()
    out, pos, sheet = [], 0, -1
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0x0809:
            sheet += 1
        if rid in FORMULA_RECORDS:
            out.append((sheet, FORMULA_RECORDS[rid], data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    xlscopy, work, books = argv[0], argv[1], argv[2:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failed, total = 0, 0
    for book in books:
        if not olefile.isOleFile(book):
            continue  # a plain BIFF4 file: written back as values
        copy = os.path.join(work, os.path.basename(book))
        subprocess.run([xlscopy, book, copy], check=True, capture_output=True)
        before, after = formula_records(book), formula_records(copy)
        total += len(before)
        if before == after:
            continue
        failed += 1
        for i, (a, b) in enumerate(zip(before, after)):
            if a != b:
                print("%s: record %d of %d differs: %s %s / %s %s" % (
                    os.path.basename(book), i, len(before), a[1], a[2].hex(" "), b[1],
                    b[2].hex(" ")))
                break
        else:
            print("%s: %d formula records, %d in the copy" % (os.path.basename(book), len(before),
                                                               len(after)))
    print("%d formula records in %d books; %d books differ" % (total, len(books), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
