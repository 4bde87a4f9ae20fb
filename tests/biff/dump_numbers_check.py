#!/usr/bin/python3
"""xlsdump and the xlrd dump of reader_xlrd_check.py print numbers alike, in
the dump's one form: the shortest digits that read back to the same double,
positional for 1e-6 <= |x| < 1e21, else an exponent without leading zeros.

    dump_numbers_check.py XLSDUMP WORKDIR

python3-xlwt writes one number a row; both dumps must print the text of the
table below for every row.
"""
import os
import shutil
import subprocess
import sys

import xlwt

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reader_xlrd_check import xlrd_dump  # noqa: E402

CASES = [
    (1e-7, "1e-7"),
    (-4.089355473190933e-09, "-4.089355473190933e-9"),
    (1e-6, "0.000001"),
    (1.5e-6, "0.0000015"),
    (9.99e-7, "9.99e-7"),
    (0.1, "0.1"),
    (1 / 3, "0.3333333333333333"),
    (-2.5, "-2.5"),
    (123456789012345680000.0, "123456789012345680000"),
    (1e21, "1e+21"),
    (1.5e300, "1.5e+300"),
    (-1.7976931348623157e308, "-1.7976931348623157e+308"),
    (5e-324, "5e-324"),
    (2.2250738585072014e-308, "2.2250738585072014e-308"),
    (-0.0, "0"),
    (1e100, "1e+100"),
]


def main():
    xlsdump, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "numbers.xls")
    book = xlwt.Workbook()
    sheet = book.add_sheet("N")
    for row, (value, _) in enumerate(CASES):
        sheet.write(row, 0, value)
    book.save(path)

    run = subprocess.run([xlsdump, path], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("xlsdump failed: " + run.stderr)
    ours = run.stdout.splitlines()
    theirs, _ = xlrd_dump(path)
    want = ["#sheet\tN"] + ["N\t%d\t0\tn\t%s" % (r, text) for r, (_, text) in enumerate(CASES)]
    failed = 0
    for name, got in (("xlsdump", ours), ("xlrd dump", theirs)):
        if got != want:
            failed += 1
            bad = [(w, g) for w, g in zip(want, got + [None] * len(want)) if w != g]
            print("FAIL %s: %r" % (name, bad[:5]))
    print("%d passed, %d failed" % (2 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
