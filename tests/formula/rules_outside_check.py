#!/usr/bin/python3
"""Sheet rules (hyperlinks, data validations, conditional formats) as the
outside readers see them.

Usage: rules_outside_check.py new RULES_BOOK WORKDIR
       rules_outside_check.py corpus XLSCOPY WORKDIR BOOK.xls...

new: RULES_BOOK writes a book (tests/tools/rules_book.cpp says what it holds);
python3-xlrd (hyperlink_list), Apache POI (getHyperlinkList,
getDataValidations, getSheetConditionalFormatting) and LibreOffice (its .fods)
must read the rules as they were made.

corpus: each book is copied with XLSCOPY (read, write); LibreOffice must read
the same hyperlinks, validations and conditional formats from the original
and the copy.
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402
import readers  # noqa: E402

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "calcext": "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def short(attrs):
    """Attributes with their namespaces cut to the prefix, sorted."""
    out = []
    for key, value in sorted(attrs.items()):
        for prefix, uri in NS.items():
            key = key.replace("{%s}" % uri, prefix + ":")
        out.append("%s=%s" % (key, value))
    return " ".join(out)


def cells(table, limit=16):
    """(row, column, cell) of the cells of the table; an element that repeats
    a cell stands for each of its first `limit` rows and columns."""
    row = 0
    for tr in table.iter(q("table:table-row")):
        rows = int(tr.get(q("table:number-rows-repeated"), "1"))
        col = 0
        for cell in tr:
            if cell.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                continue
            cols = int(cell.get(q("table:number-columns-repeated"), "1"))
            for r in range(min(rows, limit)):
                for c in range(min(cols, limit)):
                    yield row + r, col + c, cell
            col += cols
        row += rows


def lo_rules(fods):
    """[(sheet, kind, ...)]: the links of every cell ("H", row, column, href,
    text), the validations the cells use ("V", row, column, attributes of the
    validation, its messages), and the conditional formats ("F", attributes
    of the format and of each condition but the style's name)."""
    root = ET.parse(fods).getroot()
    validations = {}
    for v in root.iter(q("table:content-validation")):
        texts = []
        for part in v:
            texts.append(part.tag.split("}")[1] + ":" + short(part.attrib) + ":" +
                         " ".join("".join(part.itertext()).split()))
        attrs = dict(v.attrib)
        name = attrs.pop(q("table:name"))
        validations[name] = (short(attrs), tuple(texts))
    out = []
    for table in root.iter(q("table:table")):
        sheet = table.get(q("table:name"))
        for row, col, cell in cells(table):
            for a in cell.iter(q("text:a")):
                out.append((sheet, "H", row, col, a.get(q("xlink:href")), "".join(a.itertext())))
            name = cell.get(q("table:content-validation-name"))
            if name is not None:
                out.append((sheet, "V", row, col) + validations[name])
        for f in table.iter(q("calcext:conditional-format")):
            parts = [short(f.attrib)]
            for c in f:
                attrs = {k: v for k, v in c.attrib.items() if k != q("calcext:apply-style-name")}
                parts.append(c.tag.split("}")[1] + ":" + short(attrs))
            out.append((sheet, "F") + tuple(parts))
    return out


def to_fods(paths, work, outname):
    made = outside.convert(paths, "fods", os.path.join(work, outname), work)
    return {p: made[p][0] for p in paths}


def dump(path, work):
    import xlrd
    book = xlrd.open_workbook(path)
    for sheet in book.sheets():
        for h in sheet.hyperlink_list:
            print("xlrd", sheet.name, h.frowx, h.fcolx, h.type, repr(h.url_or_path), repr(h.desc),
                  repr(h.textmark), repr(h.quicktip))
    for line in readers.poi_rules([path])[path]:
        print("POI", line)
    for r in lo_rules(to_fods([path], work, "fods")[path]):
        print("LO", r)


# What each reader must see in the book rules_book writes.
XLRD_LINKS = [
    ("Sheet1", 0, 0, "url", "http://example.com/", "Example", None, "Tip"),
    ("Sheet1", 1, 0, "url", "mailto:board@example.com", None, None, None),
    ("Sheet1", 2, 0, "workbook", None, None, "Sheet2!B2", None),
    ("Sheet1", 3, 0, "local file", "docs\\report.xls", None, None, None),
    ("Sheet1", 4, 0, "unc", "\\\\server\\share\\f.xls", None, None, None),
    ("Sheet1", 5, 0, "url", "http://www.example.org", None, None, None),
]
POI_LINKS = [
    ("Sheet1", "H", "0", "0", "URL", "http://example.com/", "Example", "null"),
    ("Sheet1", "H", "1", "0", "EMAIL", "mailto:board@example.com", "null", "null"),
    ("Sheet1", "H", "2", "0", "DOCUMENT", "Sheet2!B2", "null", "Sheet2!B2"),
    ("Sheet1", "H", "3", "0", "FILE", "docs\\report.xls", "null", "null"),
    ("Sheet1", "H", "4", "0", "URL", "\\\\server\\share\\f.xls", "null", "null"),
    ("Sheet1", "H", "5", "0", "URL", "http://www.example.org", "null", "null"),
]
# LibreOffice makes a relative file link relative to the .fods it writes, one
# folder below the book, and keeps the backslash as a character.
LO_LINKS = [
    ("Sheet1", "H", 0, 0, "http://example.com/", "web"),
    ("Sheet1", "H", 1, 0, "mailto:board@example.com", "mail"),
    ("Sheet1", "H", 2, 0, "#Sheet2.B2", "place"),
    ("Sheet1", "H", 3, 0, "../../docs%5Creport.xls", "file"),
    ("Sheet1", "H", 4, 0, "file://server/share/f.xls", "unc"),
    ("Sheet1", "H", 5, 0, "http://www.example.org", "site"),
]

WHOLE = "of:cell-content-is-whole-number() and cell-content-is-between(1,10)"
COLOURS = 'of:cell-content-is-in-list("red";"green";"blue")'
ITEMS = "of:cell-content-is-in-list([.$E$1:.$E$3])"
POI_VALIDATIONS = [
    ("Sheet1", "V", "B2:B10", "1", "0", "1", "10", "null", "0", "111", "Count", "1 to 10", "Wrong",
     "Whole numbers from 1 to 10"),
    ("Sheet1", "V", "C1:C5", "3", "0", "null", "null", "red|green|blue", "0", "111", "null", "null",
     "null", "null"),
    ("Sheet1", "V", "D1:D5", "3", "0", "$E$1:$E$3", "null", "null", "0", "111", "null", "null",
     "null", "null"),
    # This POI prints the relative references of rule formulas as their
    # offsets, not as text: the formula is not compared (ANY).
    ("Sheet1", "V", "H1:H3", "7", "0", "ANY", "null", "null", "0", "111", "null", "null", "null",
     "null"),
    ("Sheet1", "V", "I1:I3", "1", "4", "0", "null", "null", "0", "111", "null", "null", "null",
     "null"),
]
POI_FORMATS = [
    ("Sheet1", "F", "F1:F10"),
    ("Sheet1", "R", "1 - cellIs", "5", "5", "null", "10", "-", "-"),
    ("Sheet1", "F", "G1:G10"),
    ("Sheet1", "R", "2 - expression", "0", "ANY", "null", "-1b", "64", "1/0/13"),
]
LO_FORMATS = [
    ("Sheet1", "F", "calcext:target-range-address=Sheet1.F1:Sheet1.F10",
     "condition:calcext:base-cell-address=Sheet1.F1 calcext:value=>5"),
    ("Sheet1", "F", "calcext:target-range-address=Sheet1.G1:Sheet1.G10",
     "condition:calcext:base-cell-address=Sheet1.G1 calcext:value=formula-is([.F1]>8)"),
]
# (row, column): the condition LibreOffice gives the cell, None for none.
LO_VALIDATIONS = {(1, 1): WHOLE, (9, 1): WHOLE, (10, 1): None, (0, 1): None, (0, 2): COLOURS,
                  (4, 2): COLOURS, (5, 2): None, (0, 3): ITEMS, (4, 3): ITEMS,
                  (2, 7): "of:is-true-formula([.F1]>0)", (3, 7): None,
                  (0, 8): "of:cell-content-is-whole-number() and cell-content()>0",
                  (2, 8): "of:cell-content-is-whole-number() and cell-content()>0", (3, 8): None}
LO_MESSAGES = ("help-message:table:display=true table:title=Count:1 to 10",
               "error-message:table:display=true table:message-type=stop table:title=Wrong:"
               "Whole numbers from 1 to 10")


def lo_validation_problems(got):
    """What differs from LO_VALIDATIONS and LO_MESSAGES in LibreOffice's
    validations."""
    found = {}
    for r in got:
        if r[1] == "V" and r[0] == "Sheet1":
            condition = [a for a in r[4].split(" table:") if a.startswith("condition=")]
            found[(r[2], r[3])] = (condition[0][len("condition="):] if condition else "", r[5])
    bad = []
    for (row, col), want in sorted(LO_VALIDATIONS.items()):
        have = found[(row, col)][0] if (row, col) in found else None
        if have != want:
            bad.append("LibreOffice: the validation of row %d column %d is %r, not %r"
                       % (row, col, have, want))
    whole = found.get((1, 1))
    if whole is None or whole[1] != LO_MESSAGES:
        bad.append("LibreOffice: the messages of B2 are %r" % (whole[1] if whole else None,))
    return bad


def xlrd_rules(path):
    import xlrd
    book = xlrd.open_workbook(path)
    return [(sheet.name, h.frowx, h.fcolx, h.type, h.url_or_path, h.desc, h.textmark, h.quicktip)
            for sheet in book.sheets() for h in sheet.hyperlink_list]


def lo_condition_styles(fods):
    """{condition value: (font colour, font weight, background, top border)}
    of the style each condition applies (named by its display name)."""
    style_ns = "urn:oasis:names:tc:opendocument:xmlns:style:1.0"
    fo = "{urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0}"
    root = ET.parse(fods).getroot()
    styles = {}
    for st in root.iter("{%s}style" % style_ns):
        text = st.find("{%s}text-properties" % style_ns)
        cell = st.find("{%s}table-cell-properties" % style_ns)
        text = {} if text is None else text.attrib
        cell = {} if cell is None else cell.attrib
        fields = (text.get(fo + "color"), text.get(fo + "font-weight"),
                  cell.get(fo + "background-color"), cell.get(fo + "border-top"))
        for key in ("name", "display-name"):
            name = st.get("{%s}%s" % (style_ns, key))
            if name:
                styles[name] = fields
    return {c.get(q("calcext:value")): styles.get(c.get(q("calcext:apply-style-name")))
            for c in root.iter(q("calcext:condition"))}


def differences(reader, got, want):
    got = [tuple("ANY" if w == "ANY" else g for g, w in zip(r, want[i])) if i < len(want) and
                 len(r) == len(want[i]) else r for i, r in enumerate(got)]
    if got == want:
        return []
    bad = ["%s reads %r" % (reader, g) for g in got if g not in want]
    bad += ["%s misses %r" % (reader, w) for w in want if w not in got]
    return bad or ["%s reads them in another order: %r" % (reader, got)]


def check_new(tool, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "rules.xls")
    subprocess.run([tool, path], check=True)
    bad = differences("xlrd", xlrd_rules(path), XLRD_LINKS)
    poi = readers.poi_rules([path])[path]
    if isinstance(poi, Exception):
        bad.append("POI: %s" % poi)
    else:
        bad += differences("POI", [r for r in poi if r[1] == "H"], POI_LINKS)
        bad += differences("POI", [r for r in poi if r[1] == "V"], POI_VALIDATIONS)
        bad += differences("POI", [r for r in poi if r[1] in ("F", "R")], POI_FORMATS)
    fods = to_fods([path], work, "fods")[path]
    got = lo_rules(fods)
    bad += differences("LibreOffice", [r for r in got if r[1] == "H"], LO_LINKS)
    bad += lo_validation_problems(got)
    bad += differences("LibreOffice", [r for r in got if r[1] == "F"], LO_FORMATS)
    styles = lo_condition_styles(fods)
    want = {">5": ("#ff0000", None, None, None),
            "formula-is([.F1]>8)": (None, "bold", "#ffff00", "0.74pt solid #000000")}
    for value, fields in want.items():
        if styles.get(value) != fields:
            bad.append("LibreOffice: the style of the condition %s is %r, not %r"
                       % (value, styles.get(value), fields))
    for b in bad:
        print("FAIL " + b)
    print("rules read as made by xlrd, POI and LibreOffice" if not bad else
          "%d problems" % len(bad))
    return 1 if bad else 0


def check_corpus(xlscopy, work, books):
    shutil.rmtree(work, ignore_errors=True)
    # Originals and copies side by side, so that relative file links point
    # the same way from both.
    originals, copies = os.path.join(work, "originals"), os.path.join(work, "copies")
    os.makedirs(originals)
    os.makedirs(copies)
    pairs = []
    for source in books:
        book = os.path.join(originals, os.path.basename(source))
        shutil.copyfile(source, book)
        copy = os.path.join(copies, os.path.basename(book))
        subprocess.run([xlscopy, book, copy], check=True, capture_output=True)
        pairs.append((book, copy))
    before = to_fods([b for b, _ in pairs], work, "fods_original")
    after = to_fods([c for _, c in pairs], work, "fods_copy")
    failed, total = 0, 0
    for book, copy in pairs:
        a = [tuple(str(f).replace("../originals/", "../") for f in r)
             for r in lo_rules(before[book])]
        b = [tuple(str(f).replace("../copies/", "../") for f in r) for r in lo_rules(after[copy])]
        total += len(a)
        if a != b:
            failed += 1
            for line in differences("LibreOffice (copy of %s)" % os.path.basename(book), b, a)[:5]:
                print("FAIL " + line)
    print("%d rules in %d books; %d books differ" % (total, len(books), failed))
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 3 and argv[0] == "dump":
        dump(argv[1], argv[2])
        return 0
    if len(argv) == 3 and argv[0] == "new":
        return check_new(argv[1], argv[2])
    if len(argv) >= 4 and argv[0] == "corpus":
        return check_corpus(argv[1], argv[2], argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
