#!/usr/bin/python3
"""Formulas set from their text and written by our engine, read by others.

Usage: formula_write_check.py FORMULA_BOOK XLSDUMP WORKDIR

FORMULA_BOOK writes a book and prints each formula cell as [row, column, text
as typed, text as it reads back, value, tokens]. Apache POI must read each
formula as that text (after formula_poi_check.py's normalisation), our own
reader too, LibreOffice must compute that value from the tokens, and
python3-xlrd must open the book. POI's parser must make the same tokens of the
typed text (compared in the form FORMULA_BOOK --tokens gives), except where
its precedence differs from the spreadsheets' or it cannot parse (below).
"""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import readers  # noqa: E402
import formula_poi_check  # noqa: E402

# POI binds a sign looser than "^" (-A1^2 is -(A1^2) there); Excel and
# LibreOffice bind it tighter, and so do we: LibreOffice computes 1.5 here.
POI_PRECEDENCE_DIFFERS = {"-A1^2+50%"}
# POI's parser has no intersection operator (its decoder reads ours).
POI_CANNOT_PARSE = {"SUM(A1:A3 A2:B2)", "SUM(A:A 2:2)"}


def poi_tokens(tool, texts):
    """POI's tokens of each text, in FORMULA_BOOK's comparable form."""
    parsed = "\n".join(readers.poi_parse(texts)) + "\n"
    return subprocess.run([tool, "--tokens"], input=parsed, capture_output=True, text=True,
                          check=True).stdout.splitlines()


def same_value(want, got):
    if isinstance(want, bool):
        return got.upper() in (("TRUE", "1") if want else ("FALSE", "0"))
    if isinstance(want, (int, float)):
        try:
            return abs(float(got) - want) <= abs(want) * 1e-12
        except ValueError:
            return False
    return got == want


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tool, xlsdump, work = argv
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "formulas.xls")
    out = subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout
    cells = [json.loads(line) for line in out.splitlines()]
    bad = []
    poi = readers.poi_formulas([path])[path]
    ours, _ = formula_poi_check.dump(xlsdump, path)
    computed = {(r, c): v for _, r, c, v in readers.read_libreoffice(path)}
    theirs = dict(zip((c[2] for c in cells), poi_tokens(tool, [c[2] for c in cells])))
    for row, col, typed, shown, value, tokens in cells:
        key = ("Sheet1", row, col)
        if typed in POI_CANNOT_PARSE:
            if not theirs.get(typed, "").startswith("!"):
                bad.append("POI now parses %r" % typed)
        elif (theirs.get(typed) == tokens) == (typed in POI_PRECEDENCE_DIFFERS):
            bad.append("POI's tokens of %r are %r, ours %r" % (typed, theirs.get(typed), tokens))
        if formula_poi_check.normalise(poi.get(key, "!missing"), False) != \
                formula_poi_check.normalise(shown, True):
            bad.append("POI reads %r as %r" % (typed, poi.get(key)))
        if ours.get(key) != shown:
            bad.append("we read %r as %r" % (typed, ours.get(key)))
        if not same_value(value, computed.get((row, col), "")):
            bad.append("LibreOffice computes %r as %r, not %r" % (typed, computed.get((row, col)),
                                                                 value))
    import xlrd
    book = xlrd.open_workbook(path)
    if book.sheet_by_index(0).nrows != len(cells):
        bad.append("xlrd sees %d rows" % book.sheet_by_index(0).nrows)
    for b in bad:
        print("FAIL " + b)
    print("%d formulas written; POI, our reader, LibreOffice and xlrd agree" % len(cells)
          if not bad else "%d problems" % len(bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
