#!/usr/bin/env python3
"""Reads a workbook with the outside readers from Debian and prints what each saw.

    readers.py dump FILE READER     one cell a line: sheet, row, column, value
    readers.py agree FILE [READER ...]
                                    every reader sees the same non-blank cells
                                    (exit 1 and the differences otherwise)
    readers.py streams FILE         the compound document's streams and sizes (olefile)

Readers: xlrd, poi, libreoffice, gnumeric. Values are typed as n:<number>,
s:<text>, b:<0|1>; numbers are printed with 15 significant digits so that
readers that print them differently still agree. LibreOffice's CSV
cannot tell a number from a text that looks like one,
so for it every value is compared as text; Gnumeric is read from its own XML.
"""
import csv
import glob
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
JAVA_DIR = "/usr/share/java"
POI_JARS = ["poi.jar", "commons-collections4.jar", "commons-math3.jar", "commons-codec.jar"]


def number_text(value):
    text = "%.15g" % float(value)
    return text


def typed(kind, value):
    if kind == "n":
        return "n:" + number_text(value)
    return kind + ":" + value


def read_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=False)
    cells = []
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    value = typed("n", cell.value)
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    value = typed("s", cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    value = typed("b", str(int(cell.value)))
                else:
                    value = typed("e", str(cell.value))
                cells.append((sheet.name, r, c, value))
    return cells


def poi_classes():
    source = os.path.join(HERE, "PoiDump.java")
    digest = hashlib.sha1(open(source, "rb").read()).hexdigest()[:12]
    out = os.path.join(tempfile.gettempdir(), "kanban-poi-" + digest)
    if not os.path.exists(os.path.join(out, "PoiDump.class")):
        work = tempfile.mkdtemp(prefix="kanban-poi-build-")
        subprocess.run(["javac", "-nowarn", "-cp", poi_classpath(), "-d", work, source],
                       check=True, capture_output=True)
        try:
            os.rename(work, out)
        except OSError:
            shutil.rmtree(work, ignore_errors=True)  # another test built it first
    return out


def poi_classpath():
    return ":".join(os.path.join(JAVA_DIR, jar) for jar in POI_JARS)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_poi(path):
    classes = poi_classes()
    run = subprocess.run(["java", "-cp", classes + ":" + poi_classpath(), "PoiDump", path],
                         capture_output=True, timeout=300)
    if run.returncode != 0:
        raise RuntimeError("POI could not read %s:\n%s" % (path, run.stderr.decode("utf-8", "replace")))
    cells = []
    for line in run.stdout.decode("utf-8").splitlines():
        sheet, row, col, value = line.split("\t", 3)
        kind, text = unescape(value).split(":", 1)
        cells.append((sheet, int(row), int(col), typed(kind, text)))
    return cells


def csv_cells(sheet, text):
    cells = []
    for r, row in enumerate(csv.reader(io.StringIO(text))):
        for c, value in enumerate(row):
            if value != "":
                cells.append((sheet, r, c, value))
    return cells


def read_libreoffice(path):
    work = tempfile.mkdtemp(prefix="kanban-lo-")
    try:
        profile = "file://" + os.path.join(work, "profile")
        # 44 = comma, 34 = quote, 76 = UTF-8; the last token (-1) exports every sheet.
        filt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
        run = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                              "--convert-to", filt, "--outdir", work, path],
                             capture_output=True, timeout=300)
        base = os.path.splitext(os.path.basename(path))[0]
        outputs = sorted(glob.glob(os.path.join(work, base + "*.csv")))
        if run.returncode != 0 or not outputs:
            raise RuntimeError("LibreOffice could not read %s:\n%s" % (path, run.stderr.decode("utf-8", "replace")))
        cells = []
        for out in outputs:
            name = os.path.basename(out)[len(base):-4].lstrip("-") or "?"
            cells += csv_cells(name, open(out, encoding="utf-8").read())
        return cells
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_gnumeric(path):
    """Gnumeric's own XML keeps each cell's position and value type."""
    import gzip
    import xml.etree.ElementTree as ET
    work = tempfile.mkdtemp(prefix="kanban-gnumeric-")
    try:
        target = os.path.join(work, "book.gnumeric")
        run = subprocess.run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax", path, target],
                             capture_output=True, timeout=300, env=dict(os.environ, HOME=work))
        if run.returncode != 0 or not os.path.exists(target):
            raise RuntimeError("Gnumeric could not read %s:\n%s" % (path, run.stderr.decode("utf-8", "replace")))
        root = ET.fromstring(gzip.open(target).read())
        ns = {"gnm": "http://www.gnumeric.org/v10.dtd"}
        cells = []
        for sheet in root.iter("{%s}Sheet" % ns["gnm"]):
            name = sheet.find("gnm:Name", ns).text or ""
            for cell in sheet.iter("{%s}Cell" % ns["gnm"]):
                kind = cell.get("ValueType")
                text = cell.text or ""
                if kind in ("30", "40"):
                    value = typed("n", text)
                elif kind == "60":
                    value = typed("s", text)
                elif kind == "20":
                    value = typed("b", "1" if text.upper() == "TRUE" else "0")
                elif kind == "50":
                    value = typed("e", text)
                else:
                    continue  # empty, or a formula Gnumeric keeps elsewhere
                cells.append((name, int(cell.get("Row")), int(cell.get("Col")), value))
        return cells
    finally:
        shutil.rmtree(work, ignore_errors=True)


READERS = {"xlrd": read_xlrd, "poi": read_poi, "libreoffice": read_libreoffice, "gnumeric": read_gnumeric}
TEXT_ONLY = {"libreoffice"}


def as_text(value):
    kind, text = value.split(":", 1)
    if kind == "b":
        return "TRUE" if text == "1" else "FALSE"
    if kind == "n":
        return number_text(text)
    return text


def comparable(reader, cells, sheet_order):
    """Cells keyed by (sheet index, row, column) with text values."""
    result = {}
    for sheet, r, c, value in cells:
        if reader in TEXT_ONLY:
            index = sheet_order.index(sheet) if sheet in sheet_order else sheet
            try:
                text = number_text(value)
            except ValueError:
                text = value
        else:
            index = sheet_order.index(sheet)
            text = as_text(value)
        result[(str(index), r, c)] = text
    return result


def agree(path, readers):
    sheet_order = []
    for sheet, _, _, _ in read_xlrd(path) if "xlrd" in readers else read_poi(path):
        if sheet not in sheet_order:
            sheet_order.append(sheet)
    if not sheet_order:
        import xlrd
        sheet_order = [s.name for s in xlrd.open_workbook(path).sheets()]
    views = {}
    for name in readers:
        views[name] = comparable(name, READERS[name](path), sheet_order)
    first = readers[0]
    ok = True
    for name in readers[1:]:
        if views[name] != views[first]:
            ok = False
            keys = sorted(set(views[name]) | set(views[first]))
            diffs = [(k, views[first].get(k), views[name].get(k)) for k in keys
                     if views[first].get(k) != views[name].get(k)]
            print("%s and %s differ in %d cells, first: %s" % (first, name, len(diffs), diffs[:10]))
    print("%d cells seen alike by %s" % (len(views[first]), ", ".join(readers)) if ok else "readers disagree")
    return ok


def main(argv):
    if len(argv) >= 3 and argv[0] == "dump":
        for sheet, r, c, value in READERS[argv[2]](argv[1]):
            print("%s\t%d\t%d\t%s" % (sheet, r, c, value))
        return 0
    if len(argv) >= 2 and argv[0] == "agree":
        readers = argv[2:] or ["xlrd", "poi", "libreoffice", "gnumeric"]
        return 0 if agree(argv[1], readers) else 1
    if len(argv) == 2 and argv[0] == "streams":
        import olefile
        with olefile.OleFileIO(argv[1]) as ole:
            for entry in ole.listdir(streams=True, storages=False):
                print("%s\t%d" % ("/".join(entry), ole.get_size("/".join(entry))))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
