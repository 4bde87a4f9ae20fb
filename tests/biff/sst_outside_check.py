#!/usr/bin/python3
"""Writes a workbook with a large shared string table through the engine and
checks it with outside readers: xlrd reads every cell text back, and an
independent walk over the book stream checks the EXTSST buckets."""
import os
import csv
import shutil
import struct
import subprocess
import sys
import tempfile

import olefile
import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import outside  # noqa: E402


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([binary, tmp], check=True, stdout=subprocess.DEVNULL)
        path = os.path.join(tmp, "sst.xls")
        with open(os.path.join(tmp, "cells.txt"), encoding="utf-8") as f:
            cells = [line.rstrip("\n").split("\t", 2) for line in f]
        with open(os.path.join(tmp, "sst_order.txt"), encoding="utf-8") as f:
            order = [line.rstrip("\n") for line in f]

        book = xlrd.open_workbook(path)
        sheet = book.sheet_by_index(0)
        for row, col, text in cells:
            got = sheet.cell_value(int(row), int(col))
            if got != text:
                sys.exit("cell %s,%s: %r != %r" % (row, col, got[:40], text[:40]))
        stream = olefile.OleFileIO(path).openstream("Workbook").read()
        if b"orphan 12:00:00" in stream:
            sys.exit("unused string was written")
        records = []
        pos = 0
        while pos + 4 <= len(stream):
            rid, length = struct.unpack_from("<HH", stream, pos)
            records.append((rid, pos, length))
            pos += 4 + length
        headers = {p: rid for rid, p, _ in records}
        sst = [p for rid, p, _ in records if rid == 0x00FC]
        if len(sst) != 1 or struct.unpack_from("<I", stream, sst[0] + 8)[0] != len(order):
            sys.exit("SST string count differs")
        ext = [r for r in records if r[0] == 0x00FF]
        if len(ext) != 1 or ext[0][2] > 8224:
            sys.exit("EXTSST missing or too long: %r" % (ext,))
        _, at, length = ext[0]
        bucket = struct.unpack_from("<H", stream, at + 4)[0]
        count = (len(order) + bucket - 1) // bucket
        if length != 2 + 8 * count:
            sys.exit("EXTSST length %d for %d buckets" % (length, count))
        for k in range(count):
            spos, off, zero = struct.unpack_from("<IHH", stream, at + 6 + 8 * k)
            if zero != 0 or headers.get(spos - off) not in (0x00FC, 0x003C):
                sys.exit("bucket %d does not point into SST or CONTINUE" % k)
            nchars = struct.unpack_from("<H", stream, spos)[0]
            if nchars != len(order[k * bucket].encode("utf-16-le")) // 2:
                sys.exit("bucket %d: string length %d" % (k, nchars))
        if shutil.which("ssconvert"):
            out = outside.ssconvert(path, os.path.join(tmp, "sst.csv"))
            with open(out, encoding="utf-8", newline="") as f:
                rows = list(csv.reader(f))
            for row, col, text in cells:
                r = rows[int(row)]
                got = r[int(col)] if int(col) < len(r) else ""
                if got != text:
                    sys.exit("gnumeric cell %s,%s: %r != %r" % (row, col, got[:40], text[:40]))
    print("ok: %d cells, %d strings" % (len(cells), len(order)))


if __name__ == "__main__":
    try:
        main()
    except outside.OutsideError as e:
        sys.exit(str(e))
