#!/usr/bin/python3
"""Writes seeds for the formula fuzz target: the tokens (and the data behind
them) of the FORMULA and SHRFMLA records of the given workbooks, each behind
the target's header (version, token length), a few of each book.

Usage: formula_fuzz_seeds.py OUTDIR BOOK.xls...
"""
import os
import struct
import sys

import olefile


def records(data):
    pos = 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        yield rid, data[pos + 4:pos + 4 + length]
        pos += 4 + length


def main(outdir, books):
    os.makedirs(outdir, exist_ok=True)
    count = 0
    for book in books:
        try:
            with olefile.OleFileIO(book) as ole:
                stream = "Workbook" if ole.exists("Workbook") else "Book"
                data = ole.openstream(stream).read()
        except OSError:
            continue
        mode = 0 if stream == "Workbook" else 1
        seen = set()
        for rid, body in records(data):
            if rid == 0x0006 and len(body) >= 22:
                at = 20
            elif rid in (0x00BC, 0x04BC) and len(body) >= 10:
                at = 8
            else:
                continue
            payload = body[at + 2:]
            if payload in seen or len(seen) >= 20:
                continue
            seen.add(payload)
            seed = bytes([mode]) + body[at:at + 2] + payload
            with open(os.path.join(outdir, "seed%05d" % count), "wb") as f:
                f.write(seed)
            count += 1
    # A few formula texts for the encoder.
    for text in ["SUM(A1:B2,Sheet2!C3)*-2^50%", "IF(A1=\"it's\",,'My Sheet'!$A$1 B1)"]:
        with open(os.path.join(outdir, "seed%05d" % count), "wb") as f:
            f.write(b"\x80\x00\x00" + text.encode("utf-16-le"))
        count += 1
    print("%d seeds" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
