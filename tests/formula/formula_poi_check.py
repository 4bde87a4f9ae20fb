#!/usr/bin/python3
"""Our formula texts against Apache POI's getCellFormula, cell by cell.

Usage: formula_poi_check.py [--names-pending] XLSDUMP BOOK.xls|BOOK.fods...
A .fods is made into an .xls by LibreOffice first.

Every formula cell that POI decodes must decode without an error text of
ours and give POI's text after the normalisation below. Books POI cannot open
(before BIFF8) are compared with LibreOffice's formulas instead (its OpenFormula
written the way we write formulas: [.A1] as A1, [$Other.A1] as Other!A1, ";"
as ","; sheets matched by position; a Boolean or an error value that
LibreOffice gives as the formula TRUE(), FALSE() or an empty one is no
formula). Cells POI cannot decode are counted, not compared. The defined names of the
books POI opens are compared too, matched by sheet and name: a name of a
built-in code that has no text of ours (such as 0x0D) and a name only one side
lists are counted; POI's "null" for a name of no definition is our empty text.

Normalisation (display conventions, the same formula either way):
  - sheet names lose their quotes ('My Sheet'!A1 -> My Sheet!A1);
  - a reference into another book names its folder before the brackets,
    'C:\dir\[Book.xls]Sheet'!A1, where POI puts the whole path inside them
    with "/" between folders, '[C:/dir/Book.xls]Sheet'!A1;
  - case is ignored outside strings (function and name case);
  - POI writes a blank for a missing argument, we write nothing;
  - POI writes an area over whole columns as H:H, we as H$1:H$65536 (or
    $H$1:$H$65536, which POI writes without "$" as well);
  - the list separator is our engine's setting, "," as POI's.

Known disagreements, counted and printed, not failed:
  - unary plus: POI shows the "+" the file holds (+C14); our decoder shows
    nothing for it (C14). POI shows what was typed; both texts mean the same.
  - LibreOffice's #NAME? for a name of a BIFF5 book that its NAME record
    holds (a name local to a sheet, among others), where we show the name:
    counted, not failed, when our text is LibreOffice's but for those names
    (ours may still show #NAME? for a name reached as an external one).
With --names-pending (the names of BIFF5 books are kept as read, not
interpreted), a cell of a book POI cannot open where we show #NAME? for a name
or #REF! for a sheet prefix, and which equals LibreOffice's text but for them,
is counted as waiting for names.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402
import readers  # noqa: E402

OUR_ERRORS = ("Unknown ptg[", "Unknown eptg[", "<Val missing>", "[ERROR]", "Bad element ID#", "?<")
COLUMN = r"\$?[A-Z]{1,3}"


def parts(text):
    """(piece, quoted) runs of a formula: double-quoted strings apart."""
    out, i, start = [], 0, 0
    while i < len(text):
        if text[i] == '"':
            out.append((text[start:i], False))
            j = i + 1
            while j < len(text):
                if text[j] == '"' and (j + 1 >= len(text) or text[j + 1] != '"'):
                    break
                j += 2 if text[j] == '"' else 1
            out.append((text[i:j + 1], True))
            i = start = j + 1
        else:
            i += 1
    out.append((text[start:], False))
    return out


def unquote_sheets(piece):
    return re.sub(r"'((?:[^']|'')*)'!", lambda m: m.group(1).replace("''", "'") + "!", piece)


def book_path_inside(piece):
    """'C:\\dir\\[Book.xls]Sheet'! as '[C:/dir/Book.xls]Sheet'!"""
    return re.sub(r"'((?:[^'\[]|'')*)\[((?:[^'\]]|'')*)\]",
                  lambda m: "'[" + (m.group(1) + m.group(2)).replace("\\", "/") + "]", piece)


def slashed_book_path(piece):
    """'[\\\\server\\dir/Book.xls]Sheet'! with "/" between all folders, as
    POI has them but after a leading "\\\\"."""
    return re.sub(r"'\[([^\]']*)\]", lambda m: "'[" + m.group(1).replace("\\", "/") + "]", piece)


def normalise(text, ours):
    result = []
    for piece, quoted in parts(text):
        if not quoted:
            if ours:
                piece = book_path_inside(piece)
            piece = unquote_sheets(slashed_book_path(piece)).upper()
            if ours:
                piece = re.sub(r"(?<![A-Z0-9$])(%s)\$?1:(%s)\$?65536(?![0-9])" % (COLUMN, COLUMN),
                               r"\1:\2", piece)
            else:
                piece = re.sub(r"([(,]) (?=[,)])", r"\1", piece)
            piece = re.sub(r"(?<![A-Z0-9$])\$([A-Z]{1,3}):\$([A-Z]{1,3})(?![0-9A-Z(])", r"\1:\2",
                           piece)
        result.append(piece)
    return "".join(result)


def names_pattern(ours):
    """A pattern of our text in which the placeholders of names not read yet
    (#NAME? for a name, #REF! before a reference for a sheet) match any name or
    sheet prefix; None when our text holds none."""
    pieces = re.split(r"(#NAME\?|#REF!(?=[$A-Z#]))", ours)
    if len(pieces) == 1:
        return None
    out = []
    for i, piece in enumerate(pieces):
        if i % 2 == 0:
            out.append(re.escape(piece))
        elif piece == "#NAME?":
            out.append(r"[^,()+\-*/^&=<> ]+")
        else:
            out.append(r"(?:\[[^\]]*\])?[^,()+\-*/^&=<>]*?!")
    return re.compile("".join(out) + r"\Z")


def unary_plus_only(poi, ours):
    """POI's text with its unary plus signs taken out equals ours."""
    stripped = re.sub(r"(^|[(,=<>&*/^+-])\+", r"\1", poi)
    return stripped != poi and stripped == ours


def dump(xlsdump, path):
    """({(sheet, row, column): text} of our formula cells, [sheet names])."""
    run = subprocess.run([xlsdump, "--formulas", path], capture_output=True)
    if run.returncode != 0:
        raise RuntimeError("xlsdump %s: %s" % (path, run.stderr.decode("utf-8", "replace")))
    cells, sheets = {}, []
    for line in run.stdout.decode("utf-8").splitlines():
        fields = line.split("\t")
        if len(fields) == 2 and fields[0] == "#sheet":
            sheets.append(readers.unescape(fields[1]))
        elif len(fields) == 5 and fields[3] == "f":
            cells[(readers.unescape(fields[0]), int(fields[1]), int(fields[2]))] = \
                readers.unescape(fields[4])
    return cells, sheets


def dump_names(xlsdump, path):
    """{(sheet, upper-case name): (name, definition)} of our defined names."""
    run = subprocess.run([xlsdump, path, "--names"], capture_output=True)
    if run.returncode != 0:
        raise RuntimeError("xlsdump %s: %s" % (path, run.stderr.decode("utf-8", "replace")))
    names = {}
    for line in run.stdout.decode("utf-8").splitlines():
        sheet, name, text = line.split("\t", 2)
        names.setdefault((int(sheet), readers.unescape(name).upper()),
                         (readers.unescape(name), readers.unescape(text)))
    return names


def compare_names(xlsdump, books, counts, failures):
    for path, theirs in readers.poi_names(books).items():
        if isinstance(theirs, Exception):
            continue
        ours = dump_names(xlsdump, path)
        name = os.path.basename(path)
        for label, sheet, text in theirs:
            mine = ours.pop((sheet + 1, label.upper()), None)
            if mine is None:
                counts["names only POI lists"] += 1
            elif text.startswith("!"):
                counts["POI cannot decode"] += 1
            elif (normalise(text, False) == normalise(mine[1], True) or
                  (text == "null" and mine[1] == "")):
                counts["names equal"] += 1
            else:
                failures.append("%s name %s (sheet %d): ours %r, POI %r" %
                                (name, label, sheet + 1, mine[1], text))
        counts["names only we list"] += sum(1 for (_, n) in ours if n)
        counts["names of a built-in code we have no text for"] += sum(1 for (_, n) in ours if not n)


def libreoffice(path, kind, work):
    """PATH converted by LibreOffice into WORK as KIND (xls, fods)."""
    return outside.convert_one(path, kind, os.path.join(work, kind), work)


TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
LO_REF = re.compile(r"\[\$?('(?:[^']|'')*'|[^\].:']*)\.(\$?[A-Z]+\$?\d+)"
                    r"(?::\$?(?:'(?:[^']|'')*'|[^\].:']*)\.(\$?[A-Z]+\$?\d+))?\]")


def excel_text(formula):
    """A LibreOffice formula ("of:=SUM([.A1:.A3];[$Other.B2])") as we write it."""
    text = formula.split("=", 1)[1] if formula.startswith("of:=") else formula
    out = []
    for piece, quoted in parts(text):
        if not quoted:
            piece = LO_REF.sub(lambda m: (m.group(1) + "!" if m.group(1) else "") + m.group(2) +
                               (":" + m.group(3) if m.group(3) else ""), piece).replace(";", ",")
        out.append(piece)
    return "".join(out)


def libreoffice_formulas(book, work, sheets):
    """{(sheet, row, column): text} of a book as LibreOffice reads it, its
    sheets named by position as ours (a book of one sheet before BIFF5 names
    none; LibreOffice names it after the file)."""
    cells = {}
    for i, table in enumerate(ET.parse(libreoffice(book, "fods", work)).iter("{%s}table" % TABLE)):
        name, row = sheets[i] if i < len(sheets) else table.get("{%s}name" % TABLE), 0
        for tr in table.iter("{%s}table-row" % TABLE):
            col = 0
            for tc in tr:
                formula = tc.get("{%s}formula" % TABLE)
                if formula:
                    cells[(name, row, col)] = excel_text(formula)
                col += int(tc.get("{%s}number-columns-repeated" % TABLE, "1"))
            row += int(tr.get("{%s}number-rows-repeated" % TABLE, "1"))
    return cells


def main(argv):
    names_pending = "--names-pending" in argv
    argv = [a for a in argv if a != "--names-pending"]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    xlsdump = argv[0]
    work = tempfile.mkdtemp(prefix="kanban-formulas-")
    try:
        books = [libreoffice(b, "xls", work) if b.endswith(".fods") else b for b in argv[1:]]
        return compare(xlsdump, books, names_pending, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compare(xlsdump, books, names_pending, work):
    poi = readers.poi_formulas(books)
    counts = {"equal": 0, "unary plus": 0, "waiting for names": 0, "POI cannot decode": 0,
              "equal to LibreOffice's in books POI cannot open": 0,
              "LibreOffice's form of a Boolean or error value": 0, "names equal": 0,
              "LibreOffice's #NAME? for a name we show": 0, "names only POI lists": 0, "names only we list": 0,
              "names of a built-in code we have no text for": 0}
    failures = []
    for path in books:
        ours, sheets = dump(xlsdump, path)
        theirs = poi.get(path, {})
        name = os.path.basename(path)
        reader = "POI"
        if None in theirs:
            theirs, reader = libreoffice_formulas(path, work, sheets), "LibreOffice"
        for key, text in sorted(theirs.items()):
            mine = ours.get(key)
            if text.startswith("!"):
                counts["POI cannot decode"] += 1
                continue
            if mine is None and reader == "LibreOffice" and text in ("TRUE()", "FALSE()", ""):
                counts["LibreOffice's form of a Boolean or error value"] += 1
                continue
            if mine is None:
                failures.append("%s %s: no formula of ours, %s %r" % (name, key, reader, text))
                continue
            if any(e in mine for e in OUR_ERRORS):
                failures.append("%s %s: %r where %s decodes %r" % (name, key, mine, reader, text))
                continue
            a, b = normalise(text, False), normalise(mine, True)
            if a == b:
                counts["equal" if reader == "POI" else
                       "equal to LibreOffice's in books POI cannot open"] += 1
            elif unary_plus_only(a, b):
                counts["unary plus"] += 1
                print("unary plus: %s %s POI %r, ours %r" % (name, key, text, mine))
            elif (names_pending and reader == "LibreOffice" and names_pattern(b) and
                  names_pattern(b).match(a)):
                counts["waiting for names"] += 1
            elif reader == "LibreOffice" and names_pattern(a) and names_pattern(a).match(b):
                counts["LibreOffice's #NAME? for a name we show"] += 1
                print("LibreOffice's #NAME?: %s %s LibreOffice %r, ours %r" % (name, key, text, mine))
            else:
                failures.append("%s %s: ours %r, %s %r" % (name, key, mine, reader, text))
        for key in ours:
            if key not in theirs:
                failures.append("%s %s: a formula %s does not see: %r" % (name, key, reader, ours[key]))
    compare_names(xlsdump, books, counts, failures)
    print(", ".join("%s %d" % kv for kv in counts.items()))
    for f in failures[:50]:
        print("FAIL " + f)
    if failures:
        print("%d formulas differ" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
