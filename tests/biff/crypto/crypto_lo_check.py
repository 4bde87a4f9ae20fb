"""Encrypted workbooks between LibreOffice and the engine.

crypto_lo_check.py XLSDUMP XLSCOPY WORKDIR

LibreOffice (through UNO) writes a workbook of a few hundred cells twice, in
clear and RC4-encrypted with a known password. The engine must read the
encrypted one with that password to the same cells as the clear one, refuse a
wrong password with "Invalid password", and write an encrypted copy that
LibreOffice opens with the write password (and not without it) to the same
cells. Prints "N passed, N failed".
"""
import os
import shutil
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

PASSWORD = "abc"
# LibreOffice encrypts and opens with passwords of up to 15 characters.
LONG_PASSWORD = "fifteen-chars!!"
WRITE_PASSWORD = "secret-pw"


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Office:
    def __init__(self, workdir):
        self.profile = os.path.join(workdir, "profile")
        self.pipe = "crypto_check_%d" % os.getpid()
        self.proc = subprocess.Popen(
            ["soffice", "-env:UserInstallation=file://" + self.profile, "--headless",
             "--invisible", "--norestore", "--nologo",
             "--accept=pipe,name=%s;urp;" % self.pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 120
        while True:
            try:
                ctx = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.5)
        self.desktop = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", ctx)

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def load(self, path, password=None):
        args = [prop("Hidden", True)]
        if password is not None:
            args.append(prop("Password", password))
        return self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0,
                                                 tuple(args))


def make_book(office):
    doc = office.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                              (prop("Hidden", True),))
    sheets = doc.Sheets
    sheets.insertNewByName("Second", 1)
    first = sheets.getByIndex(0)
    # Enough cells and strings that records cross several 1024-byte blocks.
    for row in range(300):
        first.getCellByPosition(0, row).setValue(row * 1.5)
        first.getCellByPosition(1, row).setString("text %d 中文" % row)
        if row % 3 == 0:
            first.getCellByPosition(2, row).setFormula("=A%d*2" % (row + 1))
    second = sheets.getByIndex(1)
    second.getCellByPosition(0, 0).setString("second sheet")
    second.getCellByPosition(1, 1).setValue(42)
    return doc


def lo_cells(doc):
    out = []
    for s in range(doc.Sheets.Count):
        sheet = doc.Sheets.getByIndex(s)
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        addr = cursor.RangeAddress
        for r in range(addr.EndRow + 1):
            for c in range(addr.EndColumn + 1):
                cell = sheet.getCellByPosition(c, r)
                if cell.Type.value == "EMPTY":
                    continue
                out.append((sheet.Name, r, c, cell.String))
    return out


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120)


def main(argv):
    xlsdump, xlscopy, workdir = argv[1:4]
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    clear = os.path.join(workdir, "clear.xls")
    encrypted = {pw: os.path.join(workdir, "enc_%d.xls" % len(pw))
                 for pw in (PASSWORD, LONG_PASSWORD)}
    ours = os.path.join(workdir, "ours_enc.xls")
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAILED:", what)

    office = Office(workdir)
    try:
        doc = make_book(office)
        doc.storeToURL(uno.systemPathToFileUrl(clear), (prop("FilterName", "MS Excel 97"),))
        for pw, path in encrypted.items():
            doc.storeToURL(uno.systemPathToFileUrl(path),
                           (prop("FilterName", "MS Excel 97"), prop("Password", pw)))
        doc.close(True)

        want = run([xlsdump, clear])
        check(want.returncode == 0 and want.stdout.count("\n") >= 700, "clear dump " + want.stderr)
        for pw, path in encrypted.items():
            with open(path, "rb") as f:
                check(b"\x2f\x00\x36\x00\x01\x00\x01\x00" in f.read(), "FILEPASS in " + path)
            got = run([xlsdump, path, "--password", pw])
            check(got.returncode == 0 and got.stdout == want.stdout,
                  "encrypted read with %r: %s" % (pw, got.stderr))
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

        reference = office.load(clear)
        want_cells = lo_cells(reference)
        reference.close(True)
        opened = office.load(ours, WRITE_PASSWORD)
        check(opened is not None, "LibreOffice opens our file with its password")
        if opened is not None:
            got_cells = lo_cells(opened)
            check(got_cells == want_cells and len(got_cells) >= 700,
                  "LibreOffice reads our cells (%d of %d)" % (len(got_cells), len(want_cells)))
            opened.close(True)
        try:
            refused = office.load(ours, "wrong")
        except Exception:
            refused = None
        check(refused is None, "LibreOffice refuses a wrong password")
        if refused is not None:
            refused.close(True)
    finally:
        office.close()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
