"""Fill and font colours set through the formatted-object setters, as
LibreOffice and Gnumeric show them, in a book written as BIFF8 and as BIFF5:
each cell of column A shows the model's colour of the index in column B.
BIFF5 readers take other default colours from index 24 on than BIFF8, so
the BIFF5 book must name the model's colours itself.

Usage: cell_colours_check.py CELL_COLOURS_BOOK WORKDIR
"""
import gzip
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402

# The model's default colours of the indexes the book uses.
COLOURS = {10: 0xFF0000, 12: 0x0000FF, 24: 0x9999FF, 26: 0xFFFFCC, 29: 0xFF8080, 40: 0x00CCFF,
           44: 0x99CCFF, 45: 0xFF99CC, 51: 0xFFCC00, 53: 0xFF6600, 63: 0x333333}
GNM = "{http://www.gnumeric.org/v10.dtd}"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0"
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
FO = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"


def gnumeric_colours(path):
    """{row: (fill, font)} of column A as Gnumeric's XML holds them."""
    with open(path, "rb") as f:
        data = f.read()
    root = ET.fromstring(gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data)
    sheet = root.find(GNM + "Sheets").find(GNM + "Sheet")

    def rgb(text):
        r, g, b = (int(x, 16) >> 8 for x in text.split(":"))
        return (r << 16) | (g << 8) | b
    out = {}
    for region in sheet.find(GNM + "Styles").findall(GNM + "StyleRegion"):
        a = region.attrib
        if int(a["startCol"]) > 0:
            continue
        style = region.find(GNM + "Style").attrib
        for row in range(int(a["startRow"]), min(int(a["endRow"]), 100) + 1):
            # A solid fill is Gnumeric's background colour.
            out[row] = (rgb(style["Back"]), rgb(style["Fore"]))
    return out


def libreoffice_colours(path):
    """{row: (fill, font)} of column A as LibreOffice's flat document holds them."""
    root = ET.parse(path).getroot()
    styles = {}
    for st in root.find("{%s}automatic-styles" % OFFICE).findall("{%s}style" % STYLE):
        props = {}
        for child in st:
            for k, v in child.attrib.items():
                props[k] = v
        styles[st.get("{%s}name" % STYLE)] = props
    table = root.find("{%s}body" % OFFICE).find("{%s}spreadsheet" % OFFICE).find(
        "{%s}table" % TABLE)
    out = {}
    row = 0
    for tr in table.findall("{%s}table-row" % TABLE):
        cell = tr.find("{%s}table-cell" % TABLE)
        props = styles.get(cell.get("{%s}style-name" % TABLE), {}) if cell is not None else {}
        fill = props.get("{%s}background-color" % FO, "transparent")
        font = props.get("{%s}color" % FO, "#000000")
        out[row] = (int(fill[1:], 16) if fill.startswith("#") else None, int(font[1:], 16))
        row += int(tr.get("{%s}number-rows-repeated" % TABLE, "1"))
    return out


def main(argv):
    tool, work = argv
    os.makedirs(work, exist_ok=True)
    failures = []
    books = {}
    for version in ("8", "5"):
        book = os.path.join(work, "colours%s.xls" % version)
        run = subprocess.run([tool, book, version], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("%s failed: %s" % (tool, run.stderr.strip()))
        books[version] = book
    fods = outside.convert(list(books.values()), "fods", os.path.join(work, "lo"), work)
    for version, book in books.items():
        views = {"LibreOffice": libreoffice_colours(fods[book][0]),
                 "Gnumeric": gnumeric_colours(outside.ssconvert(
                     book, os.path.join(work, "colours%s.gnumeric" % version)))}
        for reader, view in views.items():
            for row, index in enumerate(COLOURS):
                want = COLOURS[index]
                got = view.get(row)
                if got != (want, want):
                    failures.append("BIFF%s, %s, colour %d: fill and font %s, want %06X" % (
                        version, reader, index,
                        " and ".join("%06X" % c if c is not None else "none" for c in got)
                        if got else "missing", want))
    for f in failures:
        print(f)
    print("%d colours in two books checked by LibreOffice and Gnumeric, %d failures"
          % (2 * len(COLOURS), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    outside.run_command(main)
