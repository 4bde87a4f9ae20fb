#!/usr/bin/python3
"""Writes a book with the cell writer and checks with python3-xlrd that every
number comes back bit for bit (the sign of -0.0 included).

Usage: exact_numbers.py WRITER WORKDIR"""
import json
import os
import shutil
import struct
import subprocess
import sys

import xlrd


def main():
    writer, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "numbers.xls")
    env = dict(os.environ, RECWRITERS_BOOK="random")
    out = subprocess.run([writer, path], check=True, capture_output=True, text=True,
                         env=env).stdout
    want = {(int(r), int(c)): v for r, c, v in (json.loads(line, parse_int=float) for line in out.splitlines())}
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    bad = []
    for (r, c), v in want.items():
        if r >= sh.nrows or c >= sh.ncols or sh.cell_type(r, c) != xlrd.XL_CELL_NUMBER:
            bad.append(f"{(r, c)} missing")
            continue
        got = sh.cell_value(r, c)
        if struct.pack("<d", float(got)) != struct.pack("<d", float(v)):
            bad.append(f"{(r, c)}: {got!r} instead of {v!r}")
    if bad:
        print(f"xlrd: {len(bad)} of {len(want)} numbers differ: " + "; ".join(bad[:10]))
        return 1
    print(f"xlrd: {len(want)} numbers bit-exact")
    return 0


if __name__ == "__main__":
    sys.exit(main())
