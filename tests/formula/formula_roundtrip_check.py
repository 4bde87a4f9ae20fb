#!/usr/bin/python3
"""Formula records, the records of names and external references, or those of
the sheet rules survive our read and write byte for byte.

Usage: formula_roundtrip_check.py [--names | --rules] XLSCOPY WORKDIR BOOK.xls...

Each book is copied with XLSCOPY (read, write); the book streams of original
and copy, read with python3-olefile, must hold the same records with the
same bodies, sheet by sheet and in the same order: FORMULA, SHRFMLA and
ARRAY, or with --names SUPBOOK, EXTERNNAME, XCT, CRN, EXTERNSHEET and NAME
(with the CONTINUE records behind them), or with --rules CONDFMT, CF, CFEX,
HLINK, HLINKTOOLTIP, DVAL and DV with the MERGEDCELLS and PHONETIC records
that stand among them, so that the rules keep their place too.
"""
import os
import shutil
import struct
import subprocess
import sys

import olefile

FORMULA_RECORDS = {0x0006: "FORMULA", 0x04BC: "SHRFMLA", 0x00BC: "SHRFMLA", 0x0221: "ARRAY"}
NAME_RECORDS = {0x01AE: "SUPBOOK", 0x0023: "EXTERNNAME", 0x0059: "XCT", 0x005A: "CRN",
                0x0017: "EXTERNSHEET", 0x0018: "NAME", 0x0016: "EXTERNCOUNT"}
RULE_RECORDS = {0x01B0: "CONDFMT", 0x01B1: "CF", 0x087B: "CFEX", 0x01B8: "HLINK",
                0x0800: "HLINKTOOLTIP", 0x01B2: "DVAL", 0x01BE: "DV", 0x00EF: "PHONETIC",
                0x00E5: "MERGEDCELLS"}
CONTINUE = 0x003C


def formula_records(path, wanted=FORMULA_RECORDS):
    """[(sheet number, record name, body)] of the wanted records (with the
    CONTINUE records behind one), in file order."""
    with olefile.OleFileIO(path) as ole:
        name = "Workbook" if ole.exists("Workbook") else "Book"
        data = ole.openstream(name).read()
    out, pos, sheet, taken = [], 0, -1, False
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0x0809:
            sheet += 1
        if rid in wanted or (rid == CONTINUE and taken):
            out.append((sheet, wanted.get(rid, "CONTINUE"), data[pos + 4:pos + 4 + length]))
        taken = rid in wanted or (rid == CONTINUE and taken)
        pos += 4 + length
    return out


def main(argv):
    wanted = (NAME_RECORDS if "--names" in argv else RULE_RECORDS if "--rules" in argv
              else FORMULA_RECORDS)
    argv = [a for a in argv if a not in ("--names", "--rules")]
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
        before, after = formula_records(book, wanted), formula_records(copy, wanted)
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
    print("%d records in %d books; %d books differ" % (total, len(books), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
