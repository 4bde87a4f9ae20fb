#!/usr/bin/python3
"""Formulas survive our read and write: LibreOffice sees the same formula
texts and cached values in a workbook and in our copy of it.

Usage: handlers_formula_check.py XLSCOPY FORMULAS.fods BOOK.xls...
The .fods is turned into an .xls by LibreOffice first (array constants, whose
data lies behind the formula tokens); the .xls files hold shared formulas.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"


def convert(src, fmt, outdir, profile):
    subprocess.run(["libreoffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", fmt, "--outdir", outdir, src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    out = os.path.join(outdir, os.path.splitext(os.path.basename(src))[0] + "." + fmt)
    if not os.path.exists(out):
        raise RuntimeError("LibreOffice made no " + out)
    return out


def formula_cells(fods):
    """(sheet, row, column, formula, value type, value) of every formula cell."""
    cells = []
    for table in ET.parse(fods).iter("{%s}table" % TABLE):
        name = table.get("{%s}name" % TABLE)
        row = 0
        for tr in table.iter("{%s}table-row" % TABLE):
            col = 0
            for tc in tr:
                repeat = int(tc.get("{%s}number-columns-repeated" % TABLE, "1"))
                formula = tc.get("{%s}formula" % TABLE)
                if formula:
                    kind = tc.get("{%s}value-type" % OFFICE, "")
                    value = (tc.get("{%s}value" % OFFICE) or tc.get("{%s}string-value" % OFFICE)
                             or tc.get("{%s}boolean-value" % OFFICE) or "".join(tc.itertext()))
                    cells.append((name, row, col, formula, kind, value))
                col += repeat
            row += int(tr.get("{%s}number-rows-repeated" % TABLE, "1"))
    return cells


def main(argv):
    xlscopy, fods, books = argv[1], argv[2], argv[3:]
    work = tempfile.mkdtemp(prefix="handlers_formulas_")
    profile = os.path.join(work, "profile")
    failures = 0
    try:
        made = convert(fods, "xls", work, profile)
        for book in [made] + books:
            name = os.path.basename(book)
            orig_dir, copy_dir = os.path.join(work, "orig"), os.path.join(work, "copy")
            for d in (orig_dir, copy_dir):
                shutil.rmtree(d, ignore_errors=True)
                os.makedirs(d)
            orig = os.path.join(orig_dir, "book.xls")
            copy = os.path.join(copy_dir, "book.xls")
            shutil.copy(book, orig)
            subprocess.run([xlscopy, orig, copy], check=True, timeout=120)
            before = formula_cells(convert(orig, "fods", orig_dir, profile))
            after = formula_cells(convert(copy, "fods", copy_dir, profile))
            if not before:
                print("FAIL %s: no formulas seen" % name)
                failures += 1
            elif before != after:
                diffs = [(a, b) for a, b in zip(before, after) if a != b][:5]
                print("FAIL %s: %d vs %d formula cells, first differences %s"
                      % (name, len(before), len(after), diffs))
                failures += 1
            else:
                print("ok   %s (%d formula cells)" % (name, len(before)))
            if book == made and not any(c[3] == "of:=SUM({1;2;3})" and c[5] == "6" for c in after):
                print("FAIL %s: the array constant formula lost its value" % name)
                failures += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
