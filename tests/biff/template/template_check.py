#!/usr/bin/env python3
"""A LibreOffice template read, given the run row in row 2, written.

usage: template_check.py RUN_ROW_PROGRAM TEMPLATE.fods WORKDIR

LibreOffice converts the flat-XML template to .xls and, once a frozen pane is
put on its sheet, converts that .xls again: a headless LibreOffice writes no
pane it was not given by a .xls it read. The engine reads the template, sets
the run row and writes a copy; LibreOffice converts both .xls files back to
flat XML and to .xlsx. Its reading of the two must agree on the cell styles
(number formats, fonts, colours, alignment), merged ranges, column widths,
row heights, the frozen pane and the page setup; xlrd and POI must see the
same pane in both and xlrd the run row.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import outside  # noqa: E402

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "config": "urn:oasis:names:tc:opendocument:xmlns:config:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
}
ROWS, COLS = 6, 20
# Widths up to LibreOffice's column 257: its COLINFO runs to column 256.
WIDTH_COLS = 257
# The frozen pane: the first column and the first two rows.
PANE_COLS, PANE_ROWS = 1, 2
POI_PANE = """
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.util.PaneInformation;
public class PaneCheck {
  public static void main(String[] args) throws Exception {
    for (String f : args) {
      try (HSSFWorkbook book = new HSSFWorkbook(new java.io.FileInputStream(f))) {
        PaneInformation p = book.getSheetAt(0).getPaneInformation();
        System.out.println(p == null ? "none" : p.isFreezePane() + " " +
            p.getVerticalSplitPosition() + " " + p.getHorizontalSplitPosition() + " " +
            p.getVerticalSplitLeftColumn() + " " + p.getHorizontalSplitTopRow());
      }
    }
  }
}
"""
RUN_ROW = [1.0, "A", "正常", "品番-7731", "08:00:00--09:30:00", 1.5, 1200.0, 987.0,
           975.0, 12.0, 12.0 / 987.0, 650.0, 975.0, 987.0, 640.0]


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def convert(sources, fmt, outdir, work):
    """The output of each source, all converted in one LibreOffice call."""
    made = outside.convert(sources, fmt, outdir, work=work)
    return [made[source][0] for source in sources]


def with_frozen_pane(source, target):
    """Copies the book stream of `source` with the first sheet's panes frozen:
    WINDOW2 gets the frozen flags and a PANE record follows it; the sheet
    offsets of BOUNDSHEET move with the bytes put in. Other streams are left
    out: LibreOffice rewrites the whole book from this."""
    import olefile
    from xlwt.CompoundDoc import XlsDoc
    ole = olefile.OleFileIO(source)
    data = ole.openstream("Workbook").read()
    ole.close()
    out, pos, at, boundsheets = bytearray(), 0, None, []
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0x0085:
            boundsheets.append(len(out) + 4)
        body = len(out) + 4
        out += data[pos:pos + 4 + length]
        pos += 4 + length
        if rid == 0x023E and at is None:
            flags = struct.unpack_from("<H", out, body)[0]
            struct.pack_into("<H", out, body, flags | 0x0108)  # frozen, no split
            at = len(out)
            out += struct.pack("<HHHHHHH", 0x0041, 10, PANE_COLS, PANE_ROWS, PANE_ROWS,
                               PANE_COLS, 0)
    if at is None:
        sys.exit("no WINDOW2 in %s" % source)
    for b in boundsheets:
        offset = struct.unpack_from("<I", out, b)[0]
        if offset >= at:
            struct.pack_into("<I", out, b, offset + 14)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    XlsDoc().save(target, bytes(out))
    return target


def poi_panes(files, work):
    """POI's PaneInformation of sheet 0 per file, or None without java."""
    if shutil.which("java") is None:
        return None
    source = os.path.join(work, "PaneCheck.java")
    with open(source, "w") as f:
        f.write(POI_PANE)
    run = outside.java([source], "PaneCheck", files)
    return run.stdout.split("\n")[:len(files)]


def serial(el):
    """An element with its attributes and children, as comparable text."""
    attrs = ",".join("%s=%s" % (k.split("}")[-1], v) for k, v in sorted(el.attrib.items()))
    inner = "".join(serial(c) for c in el)
    return "<%s %s>%s%s</>" % (el.tag.split("}")[1], attrs, (el.text or "").strip(), inner)


class Reading:
    """What LibreOffice shows of sheet 0 in a flat-XML file."""

    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.data_styles = {}
        self.styles = {}
        self.layouts = {}
        self.masters = {}
        for part in ("office:styles", "office:automatic-styles", "office:master-styles"):
            for holder in root.iter(q(part)):
                for el in holder:
                    name = el.get(q("style:name"))
                    tag = el.tag.split("}")[1]
                    if el.tag.startswith("{%s}" % NS["number"]):
                        self.data_styles[name] = el
                    elif tag == "style":
                        self.styles[name] = el
                    elif tag == "page-layout":
                        self.layouts[name] = el
                    elif tag == "master-page":
                        self.masters[name] = el
        self.table = next(root.iter(q("table:table")))
        self.name = self.table.get(q("table:name"))
        self.root = root

    def style(self, name):
        if not name or name not in self.styles:
            return "default"
        el = self.styles[name]
        text = "".join(serial(c) for c in el)
        data = el.get(q("style:data-style-name"))
        if data in self.data_styles:
            d = self.data_styles[data]
            text += "|%s:%s" % (d.tag.split("}")[1], "".join(serial(c) for c in d))
        parent = el.get(q("style:parent-style-name"))
        return "%s|parent=%s" % (text, parent)

    def columns(self):
        widths = []
        for col in self.table.iter(q("table:table-column")):
            repeat = int(col.get(q("table:number-columns-repeated"), "1"))
            st = self.styles.get(col.get(q("table:style-name")))
            props = st.find(q("style:table-column-properties")) if st is not None else None
            width = props.get(q("style:column-width")) if props is not None else None
            widths += [width] * min(repeat, WIDTH_COLS)
            if len(widths) >= WIDTH_COLS:
                break
        return widths[:WIDTH_COLS]

    def rows(self):
        """Per row: its height and, per cell, (style, spans); plus values."""
        out = []
        for row in self.table.iter(q("table:table-row")):
            repeat = min(int(row.get(q("table:number-rows-repeated"), "1")), ROWS)
            st = self.styles.get(row.get(q("table:style-name")))
            props = st.find(q("style:table-row-properties")) if st is not None else None
            height = props.get(q("style:row-height")) if props is not None else None
            cells = []
            for cell in row:
                if cell.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                    continue
                n = min(int(cell.get(q("table:number-columns-repeated"), "1")), COLS)
                spans = (cell.tag.split("}")[1], cell.get(q("table:number-columns-spanned")),
                         cell.get(q("table:number-rows-spanned")))
                value = cell.get(q("office:value"))
                if value is None:
                    value = "".join(cell.itertext()).strip() or None
                cells += [(self.style(cell.get(q("table:style-name"))), spans, value)] * n
                if len(cells) >= COLS:
                    break
            for _ in range(repeat):
                out.append((height, cells[:COLS]))
            if len(out) >= ROWS:
                break
        return out[:ROWS]

    def page(self):
        st = self.styles.get(self.table.get(q("table:style-name")))
        master = self.masters.get(st.get(q("style:master-page-name")) if st is not None else None)
        if master is None:
            return None
        layout = self.layouts.get(master.get(q("style:page-layout-name")))
        parts = [serial(layout) if layout is not None else ""]
        for part in ("style:header", "style:footer"):
            el = master.find(q(part))
            parts.append("".join(el.itertext()) if el is not None else "")
        return parts


def sheet_setup(xlsx):
    """The pane and the page setup of sheet 1, as LibreOffice writes them."""
    with zipfile.ZipFile(xlsx) as z:
        text = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
    parts = []
    for pattern in (r"<pane [^>]*>", r"<printOptions[^>]*>", r"<pageMargins[^>]*>",
                    r"<pageSetup[^>]*>", r"<headerFooter.*?</headerFooter>"):
        m = re.search(pattern, text, re.S)
        parts.append(m.group(0) if m else None)
    return parts


def compare(what, a, b):
    if a != b:
        sys.exit("%s differs after the engine's write:\n template: %r\n copy:     %r"
                 % (what, a, b))


def main(argv):
    program, template, work = argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    plain, = convert([template], "xls:MS Excel 97", os.path.join(work, "plain"), work)
    pane = with_frozen_pane(plain, os.path.join(work, "pane", os.path.basename(plain)))
    xls, = convert([pane], "xls:MS Excel 97", os.path.join(work, "xls"), work)
    # The copy takes a name of its own: both are read back in one conversion.
    copy = os.path.join(work, "copy", "copy.xls")
    os.makedirs(os.path.dirname(copy))
    subprocess.run([program, xls, copy], check=True, timeout=120)
    before, after = map(Reading, convert([xls, copy], "fods", os.path.join(work, "fods"), work))

    compare("sheet name", before.name, after.name)
    if before.rows()[0][1][0][1] != ("table-cell", "4", "1"):
        sys.exit("the template lost its merged title")
    compare("column widths", before.columns(), after.columns())
    rows_before, rows_after = before.rows(), after.rows()
    compare("row count", len(rows_before), len(rows_after))
    for r, ((hb, cb), (ha, ca)) in enumerate(zip(rows_before, rows_after)):
        compare("row %d height" % (r + 1), hb, ha)
        compare("row %d cell count" % (r + 1), len(cb), len(ca))
        for c, (x, y) in enumerate(zip(cb, ca)):
            compare("style of row %d column %d" % (r + 1, c + 1), x[0], y[0])
            compare("merge at row %d column %d" % (r + 1, c + 1), x[1], y[1])
            if r != 1:
                compare("value at row %d column %d" % (r + 1, c + 1), x[2], y[2])
    compare("page style", before.page(), after.page())
    setup_before, setup_after = map(sheet_setup,
                                    convert([xls, copy], "xlsx", os.path.join(work, "xlsx"), work))
    want = 'xSplit="%d" ySplit="%d" topLeftCell="B3" activePane="bottomRight" state="frozen"' % (
        PANE_COLS, PANE_ROWS)
    if want not in (setup_before[0] or ""):
        sys.exit("the template has no frozen pane as LibreOffice reads it: %r" % setup_before[0])
    if 'orientation="landscape"' not in (setup_before[3] or ""):
        sys.exit("the template's page setup is lost: %r" % setup_before[3])
    compare("frozen pane and page setup", setup_before, setup_after)

    import xlrd
    panes = [(s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos)
             for s in (xlrd.open_workbook(f, formatting_info=True).sheet_by_index(0)
                       for f in (xls, copy))]
    if panes[0] != (1, PANE_ROWS, PANE_COLS):
        sys.exit("xlrd reads the template's pane as %r" % (panes[0],))
    compare("pane as xlrd reads it", panes[0], panes[1])
    poi = poi_panes([xls, copy], work)
    if poi is not None:
        if poi[0] != "true %d %d %d %d" % (PANE_COLS, PANE_ROWS, PANE_COLS, PANE_ROWS):
            sys.exit("POI reads the template's pane as %r" % poi[0])
        compare("pane as POI reads it", poi[0], poi[1])
    book = xlrd.open_workbook(copy)
    got = book.sheet_by_index(0).row_values(1)[:len(RUN_ROW)]
    for c, (g, w) in enumerate(zip(got, RUN_ROW)):
        if (isinstance(w, float) and (not isinstance(g, float) or abs(g - w) > 1e-12)) or \
                (isinstance(w, str) and g != w):
            sys.exit("xlrd reads %r at row 2 column %d, expected %r" % (g, c + 1, w))
    print("template and copy agree in LibreOffice, their frozen pane in xlrd and POI too; "
          "xlrd reads the run row")


if __name__ == "__main__":
    try:
        main(sys.argv)
    except outside.OutsideError as e:
        sys.exit(str(e))
