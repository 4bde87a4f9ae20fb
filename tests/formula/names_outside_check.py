#!/usr/bin/python3
"""A defined name and print titles made by our engine, read by others.

Usage: names_outside_check.py NAMES_BOOK WORKDIR

NAMES_BOOK writes a book (see tests/tools/names_book.cpp) with the name
MyRange = Sheet2!$A$1:$B$2, Sheet2's own name Here = Sheet2!$A$2, print titles
on rows 1-2 of Sheet2, the formulas SUM(MyRange), Sheet2!B2*2 and
Sheet2!Here+1 in Sheet1 and Here*10 in Sheet2. python3-xlrd must list the
names with their formulas (the text of the evaluated result) and scopes,
Apache POI must read the names, the repeating rows and the formulas as
written (but Sheet2!Here+1: POI does not follow a name through the book's own
EXTERNSHEET entry), and LibreOffice must show the named range, Sheet2's header
rows and the formulas' values (10, 8 and 4 in Sheet1, 30 in Sheet2).

Sheet3's print area, given the name WasArea, must read as that ordinary
name (not as a built-in one), and SUM([Other.xls]Three:One!A1) as the range
One to Three of the other book; LibreOffice must compute
ROWS(Sheet2!Print_Titles) as 2.
"""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402
import readers  # noqa: E402

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"


def xlrd_problems(path):
    import xlrd
    book = xlrd.open_workbook(path)
    seen = {(n.name, n.scope): n for n in book.name_obj_list}
    text = {key: n.result.text if n.result is not None else None for key, n in seen.items()}
    bad = []
    if text.get(("MyRange", -1)) != "Sheet2!$A$1:$B$2":
        bad.append("xlrd: MyRange is %r" % text.get(("MyRange", -1)))
    if text.get(("Here", 1)) != "Sheet2!$A$2":
        bad.append("xlrd: Sheet2's Here is %r" % text.get(("Here", 1)))
    titles = seen.get(("Print_Titles", 1))
    if titles is None or not titles.builtin:
        bad.append("xlrd: no built-in Print_Titles of sheet 1 among %r" % sorted(seen))
    elif text[("Print_Titles", 1)] != "Sheet2!$A$1:$IV$2":
        bad.append("xlrd: Print_Titles is %r" % text[("Print_Titles", 1)])
    was = seen.get(("WasArea", 2))
    if was is None or was.builtin or text[("WasArea", 2)] != "Sheet3!$A$1:$B$2":
        bad.append("xlrd: no ordinary WasArea = Sheet3!$A$1:$B$2 of sheet 2 among %r"
                   % sorted(seen))
    return bad


def poi_problems(path):
    names = readers.poi_names([path])[path]
    if isinstance(names, Exception):
        return ["POI: %s" % names]
    bad = []
    for want in (("MyRange", -1, "Sheet2!$A$1:$B$2"), ("Print_Titles", 1, "Sheet2!$A$1:$IV$2"),
                 ("rows", 1, "1:2"), ("Here", 1, "Sheet2!$A$2"),
                 ("WasArea", 2, "Sheet3!$A$1:$B$2")):
        if want not in names:
            bad.append("POI: %r not among %r" % (want, names))
    formulas = readers.poi_formulas([path])[path]
    for key, want in ((("Sheet1", 0, 0), "SUM(MyRange)"), (("Sheet1", 1, 0), "Sheet2!B2*2"),
                      (("Sheet2", 0, 2), "Here*10"),
                      (("Sheet3", 0, 0), "SUM([Other.xls]One:Three!A1)")):
        if formulas.get(key) != want:
            bad.append("POI reads %r as %r" % (want, formulas.get(key)))
    return bad


def libreoffice_problems(path, work):
    fods = outside.convert_one(path, "fods", os.path.join(work, "fods"), work)
    root = ET.parse(fods).getroot()
    bad = []
    ranges = {r.get("{%s}name" % TABLE): r.get("{%s}cell-range-address" % TABLE)
              for r in root.iter("{%s}named-range" % TABLE)}
    if (ranges.get("MyRange") != "$Sheet2.$A$1:.$B$2"
            or ranges.get("WasArea") != "$Sheet3.$A$1:.$B$2"):
        bad.append("LibreOffice: named ranges %r" % ranges)
    tables = {t.get("{%s}name" % TABLE): t for t in root.iter("{%s}table" % TABLE)}
    header = tables["Sheet2"].find("{%s}table-header-rows" % TABLE)
    rows = [] if header is None else header.findall("{%s}table-row" % TABLE)
    count = sum(int(r.get("{%s}number-rows-repeated" % TABLE, "1")) for r in rows)
    if count != 2:
        bad.append("LibreOffice: Sheet2 has %d header rows" % count)
    formulas = [cell.get("{%s}formula" % TABLE)
                for cell in tables["Sheet3"].iter("{%s}table-cell" % TABLE)
                if cell.get("{%s}formula" % TABLE)]
    if not formulas or not re.search(r"Other\.xls'#\$One\.A1:'[^']*Other\.xls'#\$Three\.A1",
                                     formulas[0]):
        bad.append("LibreOffice reads Sheet3's formulas as %r" % formulas)
    rows = [cell.get("{%s}value" % OFFICE)
            for cell in tables["Sheet3"].iter("{%s}table-cell" % TABLE)
            if cell.get("{%s}formula" % TABLE)][1:]
    if rows != ["2"]:
        bad.append("LibreOffice computes ROWS(Sheet2!Print_Titles) as %r" % rows)
    for sheet, want in (("Sheet1", ["10", "8", "4"]), ("Sheet2", ["30"])):
        values = [cell.get("{%s}value" % OFFICE)
                  for cell in tables[sheet].iter("{%s}table-cell" % TABLE)
                  if cell.get("{%s}formula" % TABLE)]
        if values != want:
            bad.append("LibreOffice computes %r in %s, not %r" % (values, sheet, want))
    return bad


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    tool, work = argv
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "names.xls")
    subprocess.run([tool, path], check=True)
    bad = xlrd_problems(path) + poi_problems(path) + libreoffice_problems(path, work)
    for b in bad:
        print("FAIL " + b)
    print("names read alike by xlrd, POI and LibreOffice" if not bad else "%d problems" % len(bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
