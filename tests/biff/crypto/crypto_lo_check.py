"""Encrypted workbooks between LibreOffice and the engine.

crypto_lo_check.py XLSDUMP XLSCOPY WORKDIR

LibreOffice (through UNO) writes a workbook of a few hundred cells twice, in
clear and RC4-encrypted with a known password. The engine must read the
encrypted one with that password to the same cells as the clear one, refuse a
wrong password with "Invalid password" (the embedded chart read as in the
clear book, nothing kept as read), and write an encrypted copy that
LibreOffice opens with the write password (and not without it) to the cells
the engine itself reads from that copy. A book encrypted with the default
password ("VelvetSweatshop", for books protected only against writing) opens
without one, LibreOffice's in the engine and ours in LibreOffice. Prints
"N passed, N failed".
"""
import os
import shutil
import subprocess
import sys

import uno

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import outside  # noqa: E402

PASSWORD = "abc"
# LibreOffice encrypts and opens with passwords of up to 15 characters.
LONG_PASSWORD = "fifteen-chars!!"
WRITE_PASSWORD = "secret-pw"
DEFAULT_PASSWORD = "VelvetSweatshop"


def make_book(office):
    doc = office.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                              (office.prop("Hidden", True),))
    sheets = doc.Sheets
    sheets.insertNewByName("Second", 1)
    first = sheets.getByIndex(0)
    # Enough cells and strings that records cross several 1024-byte blocks;
    # whole ranges at once, one UNO call each.
    rows = 300
    first.getCellRangeByPosition(0, 0, 1, rows - 1).setDataArray(
        tuple((row * 1.5, "text %d 中文" % row) for row in range(rows)))
    first.getCellRangeByPosition(2, 0, 2, rows - 1).setFormulaArray(
        tuple(("=A%d*2" % (row + 1) if row % 3 == 0 else "",) for row in range(rows)))
    second = sheets.getByIndex(1)
    second.getCellByPosition(0, 0).setString("second sheet")
    second.getCellByPosition(1, 1).setValue(42)
    # A chart on the drawing of the second sheet: LibreOffice enciphers its
    # BOF, which the drawing reads itself.
    from com.sun.star.awt import Rectangle
    from com.sun.star.table import CellRangeAddress
    area = CellRangeAddress()
    area.Sheet, area.StartColumn, area.StartRow, area.EndColumn, area.EndRow = 0, 0, 0, 0, 9
    second.Charts.addNewByName("Chart", Rectangle(1000, 1000, 8000, 6000), (area,), False, False)
    return doc


def lo_cells(doc):
    """{(sheet, row, column): ("n", number) or ("s", text)} as LibreOffice holds
    them; a formula by its result."""
    out = {}
    for s in range(doc.Sheets.Count):
        sheet = doc.Sheets.getByIndex(s)
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        addr = cursor.RangeAddress
        # One call per sheet: numbers come as floats, texts as strings and
        # empty cells as "".
        data = sheet.getCellRangeByPosition(0, 0, addr.EndColumn, addr.EndRow).getDataArray()
        for r, row in enumerate(data):
            for c, value in enumerate(row):
                if isinstance(value, float):
                    out[(sheet.Name, r, c)] = ("n", value)
                elif value != "":
                    out[(sheet.Name, r, c)] = ("s", value)
    return out


def dump_cells(text):
    """The same from xlsdump's lines."""
    out = {}
    for line in text.splitlines():
        if line.startswith("#sheet\t"):
            continue
        sheet, row, col, kind, value = line.split("\t", 4)
        out[(sheet, int(row), int(col))] = ("n", float(value)) if kind == "n" else ("s", value)
    return out


def differences(want, got):
    keys = sorted(set(want) | set(got))
    return [(k, want.get(k), got.get(k)) for k in keys if want.get(k) != got.get(k)]


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120)


def main(argv):
    xlsdump, xlscopy, workdir = argv[1:4]
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    clear = os.path.join(workdir, "clear.xls")
    encrypted = {pw: os.path.join(workdir, "enc_%d.xls" % n)
                 for n, pw in enumerate((PASSWORD, LONG_PASSWORD, DEFAULT_PASSWORD))}
    ours_default = os.path.join(workdir, "ours_default.xls")
    ours = os.path.join(workdir, "ours_enc.xls")
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAILED:", what)

    office = outside.Office(os.path.join(workdir, "office"))
    try:
        prop = office.prop
        doc = make_book(office)
        doc.storeToURL(uno.systemPathToFileUrl(clear), (prop("FilterName", "MS Excel 97"),))
        for pw, path in encrypted.items():
            doc.storeToURL(uno.systemPathToFileUrl(path),
                           (prop("FilterName", "MS Excel 97"), prop("Password", pw)))
        lo_cells_of_clear = lo_cells(doc)
        doc.close(True)

        want = run([xlsdump, clear])
        check(want.returncode == 0 and want.stdout.count("\n") >= 700 and not want.stderr,
              "clear dump " + want.stderr)
        for pw, path in encrypted.items():
            with open(path, "rb") as f:
                check(b"\x2f\x00\x36\x00\x01\x00\x01\x00" in f.read(), "FILEPASS in " + path)
            got = run([xlsdump, path, "--password", pw])
            # Nothing kept as read that the clear book's read took (the read
            # log goes to stderr).
            check(got.returncode == 0 and got.stdout == want.stdout and got.stderr == want.stderr,
                  "encrypted read with %r: %s" % (pw, got.stderr))
            if pw == DEFAULT_PASSWORD:
                asked = run([xlsdump, path])
                check(asked.returncode == 0 and asked.stdout == want.stdout,
                      "the default password's book read without one: " + asked.stderr)
                continue
            wrong = run([xlsdump, path, "--password", pw + "x"])
            check(wrong.returncode != 0 and "Invalid password" in wrong.stderr,
                  "wrong password: " + wrong.stderr)

        # Our encrypted write, from LibreOffice's encrypted file.
        copy = run([xlscopy, encrypted[PASSWORD], ours, "--password", PASSWORD,
                    "--write-password", WRITE_PASSWORD])
        check(copy.returncode == 0, "encrypted write: " + copy.stderr)
        again = run([xlsdump, ours, "--password", WRITE_PASSWORD])
        check(again.returncode == 0 and again.stdout == want.stdout,
              "our encrypted file read back: " + again.stderr)
        with open(ours, "rb") as f:
            check(b"second sheet" not in f.read() and
                  "text 5" not in open(ours, "rb").read().decode("utf-16-le", "ignore"),
                  "our file holds its texts enciphered")
        cut = run([xlsdump, ours, "--password", WRITE_PASSWORD[:-1]])
        check("Invalid password" in cut.stderr, "a password one character short: " + cut.stderr)

        # LibreOffice's view of our encrypted file against the engine's own.
        ours_cells = dump_cells(again.stdout) if again.returncode == 0 else {}
        opened = office.load(ours, WRITE_PASSWORD)
        check(opened is not None, "LibreOffice opens our file with its password")
        if opened is not None:
            got_cells = lo_cells(opened)
            diff = differences(ours_cells, got_cells)
            check(not diff and len(got_cells) >= 700,
                  "LibreOffice reads our cells (%d of %d), first differences "
                  "(cell, ours, LibreOffice's): %r" % (len(got_cells), len(ours_cells), diff[:5]))
            check(opened.Sheets.getByIndex(1).Charts.Count == 1,
                  "LibreOffice finds the chart in our encrypted copy")
            opened.close(True)
        copy = run([xlscopy, clear, ours_default, "--write-password", DEFAULT_PASSWORD])
        opened = office.load(ours_default) if copy.returncode == 0 else None
        check(opened is not None and lo_cells(opened) == lo_cells_of_clear,
              "LibreOffice opens our book of the default password without one: " + copy.stderr)
        if opened is not None:
            opened.close(True)
        try:
            refused = office.load(ours, "wrong")
        except Exception:
            refused = None
        check(refused is None, "LibreOffice refuses a wrong password")
        if refused is not None:
            refused.close(True)
    except Exception as e:  # noqa: BLE001 (UNO raises its own types)
        check(False, "%s: %s\nLibreOffice printed:\n%s" % (type(e).__name__, e, office.output()))
    finally:
        office.close()
    if failed:
        print("LibreOffice printed:\n" + office.output())
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
