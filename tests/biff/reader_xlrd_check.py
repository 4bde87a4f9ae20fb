#!/usr/bin/env python3
"""Our reading of workbooks written by other programs equals python3-xlrd's.

    reader_xlrd_check.py XLSDUMP FILE...

For every FILE, `XLSDUMP FILE` must print the same canonical dump as the one
made here from xlrd: sheets in order, then every non-blank cell in row-major
order with its type (n, s, b, e) and value, and `XLSDUMP FILE --count` each
sheet's count of those cells. A plain BIFF2-4 file has no sheet names; there
the names are not compared. Exit 1 with the first differences.
"""
import decimal
import subprocess
import sys

import xlrd


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def number(x):
    x = float(x)
    if x == 0:
        return "0"
    sign, digit_tuple, exp = decimal.Decimal(repr(x)).as_tuple()
    digits = "".join(map(str, digit_tuple))
    e = exp + len(digits) - 1  # exponent of the first digit
    digits = digits.rstrip("0") or "0"
    s = "-" if sign else ""
    if 1e-6 <= abs(x) < 1e21:
        point = e + 1
        if point <= 0:
            body = "0." + "0" * (-point) + digits
        elif point >= len(digits):
            body = digits + "0" * (point - len(digits))
        else:
            body = digits[:point] + "." + digits[point:]
        return s + body
    body = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return "%s%se%s%d" % (s, body, "-" if e < 0 else "+", abs(e))


def xlrd_dump(path):
    book = xlrd.open_workbook(path, formatting_info=False)
    plain = book.biff_version < 50
    lines = []
    for sheet in book.sheets():
        name = "" if plain else escape(sheet.name)
        lines.append("#sheet\t" + name)
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    value = "n\t" + number(cell.value)
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    value = "s\t" + escape(cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    value = "b\t" + ("TRUE" if cell.value else "FALSE")
                else:
                    value = "e\t" + xlrd.error_text_from_code.get(cell.value, "#???")
                lines.append("%s\t%d\t%d\t%s" % (name, r, c, value))
    return lines, plain


def our_dump(tool, path, plain):
    run = subprocess.run([tool, path], capture_output=True)
    if run.returncode != 0:
        return None, run.stderr.decode("utf-8", "replace")
    lines = run.stdout.decode("utf-8").splitlines()
    if plain:
        out = []
        for line in lines:
            if line.startswith("#sheet\t"):
                out.append("#sheet\t")
            else:
                out.append("\t" + line.split("\t", 1)[1])
        lines = out
    return lines, ""


def sheet_counts(lines):
    counts = []
    for line in lines:
        if line.startswith("#sheet\t"):
            counts.append(0)
        else:
            counts[-1] += 1
    return ["%d" % n for n in counts]


def our_counts(tool, path):
    run = subprocess.run([tool, path, "--count"], capture_output=True)
    if run.returncode != 0:
        return [run.stderr.decode("utf-8", "replace").strip()]
    return run.stdout.decode("utf-8").splitlines()


def main():
    tool, files = sys.argv[1], sys.argv[2:]
    failed = 0
    for path in files:
        expected, plain = xlrd_dump(path)
        got, err = our_dump(tool, path, plain)
        if got is None:
            print("FAIL %s: %s" % (path, err.strip()))
            failed += 1
            continue
        if got != expected:
            failed += 1
            print("FAIL %s: %d lines, xlrd %d" % (path, len(got), len(expected)))
            shown = 0
            for i in range(max(len(got), len(expected))):
                a = got[i] if i < len(got) else "<none>"
                b = expected[i] if i < len(expected) else "<none>"
                if a != b:
                    print("  ours: %r\n  xlrd: %r" % (a, b))
                    shown += 1
                    if shown == 5:
                        break
        elif our_counts(tool, path) != sheet_counts(expected):
            failed += 1
            print("FAIL %s --count: %s, xlrd %s" % (path, our_counts(tool, path),
                                                    sheet_counts(expected)))
        else:
            print("ok   %s (%d lines)" % (path, len(got)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
