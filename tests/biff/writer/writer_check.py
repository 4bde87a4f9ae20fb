#!/usr/bin/env python3
"""Writes a workbook with writer_book_maker and checks it with outside readers.

    writer_check.py MAKER READERS_PY WORKDIR MODE

runrow: the board's run row in a never-read workbook; xlrd, POI, LibreOffice
and Gnumeric must all see the expected 30 cells. runrow5, runrow4, runrow3: the same
written as BIFF5 and BIFF4 (runrow3: an Excel 3.0 book, which is written as
BIFF4), for the readers of those versions. big: 100,000 rows x 10
columns; the four readers agree on all 1,000,000 cells and spot values are
right. template: templates from the corpus read, given the run row and
written; the readers see their cells and the row. doubles: 10,000 doubles come back bit for bit through xlrd.
"""
import os
import struct
import subprocess
import sys

EXPECTED_RUN_ROW = [
    "n:%d", "s:A", "s:正常", "s:品番-7731", "s:08:00:00--09:30:00", "n:1.5", "n:1200",
    "n:987", "n:975", "n:12", "n:0.0121580547112462", "n:650", "n:975", "n:987", "n:640",
]
ALL_READERS = ["xlrd", "poi", "libreoffice", "gnumeric"]


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def agree(readers_py, path, readers):
    result = subprocess.run(["/usr/bin/python3", readers_py, "agree", path] + readers,
                            capture_output=True, text=True)
    print(result.stdout.strip())
    if result.returncode != 0:
        print(result.stderr)
        sys.exit("readers disagree on " + path)


def dump(readers_py, path, reader):
    out = run(["/usr/bin/python3", readers_py, "dump", path, reader]).stdout
    return [line.split("\t") for line in out.splitlines()]


def check_runrow(maker, readers_py, path, mode, readers):
    run([maker, mode, path])
    cells = dump(readers_py, path, "xlrd")
    if mode in ("runrow4", "runrow3"):
        # A plain file names no sheet; each reader names it itself. Gnumeric
        # reads BIFF4 8-bit text as Latin-1 whatever CODEPAGE says, so only
        # the ASCII cells are compared with it.
        ascii = [c[1:] for c in cells if c[3].isascii()]
        for reader in readers[1:]:
            other = [c[1:] for c in dump(readers_py, path, reader)]
            if reader == "libreoffice":
                # Its CSV has untyped values; it honours CODEPAGE.
                want = [[r, c, v.split(":", 1)[1]] for _, r, c, v in cells]
                if other != want:
                    sys.exit("libreoffice sees %s\nexpected %s" % (other, want))
            elif [c for c in other if c in ascii or c[2].isascii()] != ascii:
                sys.exit("%s sees %s\nxlrd sees %s" % (reader, other, cells))
    else:
        agree(readers_py, path, readers)
    # xlrd names the one sheet of a plain BIFF4 file itself.
    sheet = "Sheet 1" if mode in ("runrow4", "runrow3") else "Sheet1"
    expected = []
    for row in (1, 2):
        for col, value in enumerate(EXPECTED_RUN_ROW):
            expected.append([sheet, str(row), str(col), value % row if col == 0 else value])
    if cells != expected:
        sys.exit("run row cells differ:\n%s\nexpected:\n%s" % (cells, expected))


def check_template(maker, readers_py, work, source, readers):
    """A template read, the run row set below its cells, written: the readers
    agree and see the template's cells plus the row."""
    out = os.path.join(work, "template-" + os.path.basename(source))
    # Texts may hold line breaks: take the cells from the harness itself.
    sys.path.insert(0, os.path.dirname(os.path.abspath(readers_py)))
    import readers as harness

    def xlrd_cells(path):
        return [[name, str(r), str(c), v] for name, r, c, v in harness.read_xlrd(path)]

    before = xlrd_cells(source)
    row = 1 + max(int(c[1]) for c in before)
    run([maker, "template", source, out, str(row)])
    agree(readers_py, out, readers)
    after = xlrd_cells(out)
    first = before[0][0]
    added = [[first, str(row), str(col), value % row if col == 0 else value]
             for col, value in enumerate(EXPECTED_RUN_ROW)]
    expected = sorted(before + added, key=lambda c: (c[0] != first, int(c[1]), int(c[2])))
    got = sorted(after, key=lambda c: (c[0] != first, int(c[1]), int(c[2])))
    if got != expected:
        missing = [c for c in expected if c not in got][:5]
        extra = [c for c in got if c not in expected][:5]
        sys.exit("template cells differ: missing %s, unexpected %s" % (missing, extra))
    print("%s: %d template cells and the run row" % (os.path.basename(source), len(before)))


def check_big(maker, readers_py, path):
    run([maker, "big", path])
    agree(readers_py, path, ALL_READERS)
    import xlrd
    book = xlrd.open_workbook(path)
    if [s.nrows for s in book.sheets()] != [65536, 100000 - 65536]:
        sys.exit("row counts %s" % [s.nrows for s in book.sheets()])
    for n in (0, 1, 4097, 65535, 65536, 99999):
        sheet = book.sheet_by_index(n // 65536)
        r = n % 65536
        row = sheet.row_values(r)
        want = [n * 10 + c + 0.25 if c % 2 == 0 else
                ("行%d" % n if c == 1 else "重复%d" % c) for c in range(10)]
        if row != want:
            sys.exit("row %d: %s, expected %s" % (n, row, want))


def check_doubles(maker, path):
    out = run([maker, "doubles", path]).stdout
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    lines = out.split()
    if sheet.nrows != 10000 or len(lines) != 20000:
        sys.exit("expected 10000 rows, got %d" % sheet.nrows)
    bad = 0
    for i in range(0, len(lines), 2):
        row, bits = int(lines[i]), lines[i + 1]
        got = struct.pack("<d", sheet.cell_value(row, 0))[::-1].hex()
        if got != bits:
            bad += 1
            if bad < 10:
                print("row %d: wrote %s, read %s" % (row, bits, got))
    if bad:
        sys.exit("%d doubles changed" % bad)
    print("10000 doubles bit-exact")


def main(argv):
    maker, readers_py, work, mode = argv
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, mode + ".xls")
    if mode == "runrow":
        check_runrow(maker, readers_py, path, mode, ALL_READERS)
    elif mode == "runrow5":
        # POI reads BIFF8 only.
        check_runrow(maker, readers_py, path, mode, ["xlrd", "libreoffice", "gnumeric"])
    elif mode in ("runrow4", "runrow3"):
        check_runrow(maker, readers_py, path, mode, ["xlrd", "libreoffice", "gnumeric"])
    elif mode == "template":
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "writer")
        # LibreOffice's CSV prints the dates of 12561-1 as formatted text.
        check_template(maker, readers_py, work, os.path.join(data, "poi__12561-1.xls"),
                       ["xlrd", "poi", "gnumeric"])
        for name in ("poi__61287.xls", "poi__chinese-provinces.xls"):
            check_template(maker, readers_py, work, os.path.join(data, name), ALL_READERS)
    elif mode == "big":
        check_big(maker, readers_py, path)
    elif mode == "doubles":
        check_doubles(maker, path)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv[1:])
