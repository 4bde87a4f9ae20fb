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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import outside  # noqa: E402

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"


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
    failures = 0
    try:
        made = outside.convert_one(fods, "xls", os.path.join(work, "made"), work=work)
        # Each original beside its copy, all read back in one conversion.
        pairs, books_dir = [], os.path.join(work, "books")
        os.makedirs(books_dir)
        for i, book in enumerate([made] + books):
            orig = os.path.join(books_dir, "orig_%d.xls" % i)
            copy = os.path.join(books_dir, "copy_%d.xls" % i)
            shutil.copy(book, orig)
            subprocess.run([xlscopy, orig, copy], check=True, timeout=120)
            pairs.append((book, orig, copy))
        try:
            converted, error = outside.convert([p for _, o, c in pairs for p in (o, c)], "fods",
                                               os.path.join(work, "fods"), work=work), None
        except outside.OutsideError as e:
            converted, error = e.made, e
        for book, orig, copy in pairs:
            name = os.path.basename(book)
            unread = [what for what, path in (("the original", orig), ("the copy", copy))
                      if path not in converted]
            if unread:
                print("FAIL %s: LibreOffice cannot read %s: %s" % (name, " nor ".join(unread), error))
                failures += 1
                continue
            before = formula_cells(converted[orig][0])
            after = formula_cells(converted[copy][0])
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
    except outside.OutsideError as e:
        print("FAIL %s" % e)
        failures += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
