#!/usr/bin/env python3
"""Reads a workbook with the outside readers from Debian and prints what each saw.

    readers.py dump FILE READER     one cell a line: sheet, row, column, value
    readers.py agree FILE [READER ...]
                                    every reader sees the same non-blank cells
                                    (exit 1 and the differences otherwise)
    readers.py streams FILE         the compound document's streams and sizes (olefile)
    readers.py tree FILE [olefile|poi]
                                    the compound document's tree: storages with class ids,
                                    streams with size and FNV-1a hash, sorted
    readers.py formulas FILE...     every formula cell as POI decodes it:
                                    file, sheet, row, column, text ("!message" when it cannot)
    readers.py pictures FILE...     the pictures of each book as POI and LibreOffice see them
    readers.py book WRITER WORKDIR READER
                                    WRITER writes a one-sheet book and prints the cells it
                                    wrote as JSON lines [row, col, value] (null: a blank);
                                    READER (olefile, xlrd, poi, libreoffice, gnumeric)
                                    must see exactly those cells

Readers: xlrd, poi, libreoffice, gnumeric; the outside programs run through
outside.py. Values are typed as n:<number>,
s:<text>, b:<0|1>; numbers are printed with 15 significant digits so that
readers that print them differently still agree. LibreOffice's CSV
cannot tell a number from a text that looks like one,
so for it every value is compared as text; Gnumeric is read from its own XML.
"""
import concurrent.futures
import csv
import multiprocessing
import io
import os
import json
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outside  # noqa: E402

POI_DUMP = os.path.join(HERE, "PoiDump.java")
POI_FORMULAS = os.path.join(HERE, "PoiFormulas.java")


def number_text(value):
    text = "%.15g" % float(value)
    return text


def typed(kind, value):
    if kind == "n":
        return "n:" + number_text(value)
    return kind + ":" + value


def xlrd_walk(book):
    """(sheet, row, column, kind, value) of an open xlrd book, no blanks;
    sheets loaded on demand are unloaded once walked."""
    import xlrd
    kinds = {xlrd.XL_CELL_NUMBER: "n", xlrd.XL_CELL_DATE: "n", xlrd.XL_CELL_TEXT: "s",
             xlrd.XL_CELL_BOOLEAN: "b"}
    for index in range(book.nsheets):
        sheet = book.sheet_by_index(index)
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                yield (sheet.name, r, c, kinds.get(cell.ctype, "e"), cell.value)
        if book.on_demand:
            book.unload_sheet(index)


def xlrd_cells(path):
    """(sheet, row, column, kind, value) with xlrd's own values; no blanks."""
    import xlrd
    return list(xlrd_walk(xlrd.open_workbook(path, formatting_info=False)))


def xlrd_each_cell(path):
    """xlrd_cells one sheet at a time, for a BIFF8 book too large to hold twice."""
    import xlrd
    return xlrd_walk(xlrd.open_workbook(path, formatting_info=False, on_demand=True))


def read_xlrd(path):
    cells = []
    for sheet, r, c, kind, value in xlrd_cells(path):
        if kind == "n":
            value = typed("n", value)
        elif kind == "s":
            value = typed("s", value)
        else:
            value = typed(kind, str(int(value)) if kind == "b" else str(value))
        cells.append((sheet, r, c, value))
    return cells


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


def run_poi(args):
    """PoiDump's output for `args`; OutsideError with the JVM's own stderr."""
    return outside.java([POI_DUMP], "PoiDump", args).stdout


def poi_lines(line):
    sheet, row, col, value = line.split("\t", 3)
    kind, text = unescape(value).split(":", 1)
    return sheet, int(row), int(col), kind, text


def poi_cells(path):
    """(sheet, row, column, kind, text) with POI's own number text (exact)."""
    return [poi_lines(line) for line in run_poi([path]).splitlines()]


def poi_each(mode, paths, parse):
    """{path: [parse(line)] or OutsideError}: PoiDump's `mode` dump of every
    book, read by one JVM; a book POI refuses gets the error with its reason."""
    views, current = {}, None
    for line in run_poi([mode] + list(paths)).splitlines():
        if line.startswith("== "):
            current = line[3:]
            views[current] = []
        elif line.startswith("!! "):
            views[current] = outside.OutsideError("POI could not read %s: %s"
                                                  % (current, unescape(line[3:])))
        else:
            views[current].append(parse(line))
    return views


def poi_views(paths):
    """{path: [(sheet, row, column, kind, text)] or OutsideError} for every
    book, read by one JVM; a book POI refuses gets the error with its reason."""
    return poi_each("--cells", paths, poi_lines)


def poi_formulas(paths):
    """{path: {(sheet, row, column): text}} of every formula cell as POI's
    getCellFormula gives it (one JVM); a cell POI cannot decode has the text
    "!" + its message, a book POI cannot open the key None."""
    books, current = {}, None
    for line in outside.java([POI_FORMULAS], "PoiFormulas", list(paths)).stdout.splitlines():
        if line.startswith("== "):
            current = books.setdefault(line[3:], {})
        elif line.startswith("!! "):
            current[None] = unescape(line[3:])
        elif current is not None:
            sheet, row, col, text = line.split("\t", 3)
            current[(unescape(sheet), int(row), int(col))] = unescape(text)
    return books


def poi_parse(texts):
    """The hexadecimal bytes of the tokens POI's parser makes of each formula
    text (for a cell of a book with the sheets Sheet1 and Sheet2), or
    "!" + its message."""
    classes = outside.java_classes(POI_FORMULAS)
    result = outside.run(["java", "-cp", classes + ":" + outside.POI_CLASSPATH, "PoiFormulas",
                          "--parse"], "Java (PoiFormulas)", 300,
                         stdin_bytes=("\n".join(texts) + "\n").encode("utf-8"))
    return result.stdout.splitlines()


def poi_functions():
    """{id: (name, least, largest argument count)} of the built-in functions
    POI knows."""
    functions = {}
    for line in outside.java([POI_FORMULAS], "PoiFormulas", ["--functions"]).stdout.splitlines():
        fid, name, least, largest = line.split("\t")
        functions[int(fid)] = (name, int(least), int(largest))
    return functions


def poi_names(paths):
    """{path: [(name, sheet index or -1, formula)] or OutsideError}: the defined
    names of each book as POI reads them (getNameAt, getRefersToFormula), and
    ("rows", sheet, range) for each sheet's repeating rows; one JVM."""
    def name(line):
        text, sheet, formula = line.split("\t", 2)
        return (unescape(text), int(sheet), unescape(formula))
    return poi_each("--names", paths, name)


def poi_pictures(paths):
    """{path: [(format, extension, size, fnv64)] or OutsideError}: the pictures
    of each book's picture store as POI lists them, in store order, all read by
    one JVM; a book POI refuses gets the error with its reason."""
    def picture(line):
        fmt, ext, size, digest = line.split("\t")
        return (int(fmt), ext, int(size), digest)
    return poi_each("--pictures", paths, picture)


def poi_rules(paths):
    """{path: [(sheet, kind, field...)] or OutsideError}: each sheet's
    hyperlinks ("H"), data validations ("V"), conditional formats ("F") and
    their rules ("R") as POI reads them (PoiDump --rules), one JVM."""
    return poi_each("--rules", paths, lambda line: tuple(unescape(f) for f in line.split("\t")))


def poi_shapes(paths):
    """{path: [line] or OutsideError}: each sheet's drawing patriarch as POI
    walks it (shapes with their depth, class and text, then the comments by
    cell), all read by one JVM; a book POI refuses gets the error."""
    return poi_each("--shapes", paths, lambda line: line)


def libreoffice_ods(paths, work, outname, view):
    """{path: view(the .ods as a ZipFile) or OutsideError}: each book as
    LibreOffice saves it as .ods, all converted in one call into
    WORK/OUTNAME; base names must differ."""
    import zipfile
    outdir = os.path.join(work, outname)
    try:
        made, missing, error = outside.convert(paths, "ods", outdir, work=work), [], None
    except outside.OutsideError as e:
        made, missing, error = e.made, e.missing, e
    views = {}
    for path, outputs in made.items():
        with zipfile.ZipFile(outputs[0]) as ods:
            views[path] = view(ods)
    for p in missing:
        views[p] = error
    return views


def libreoffice_pictures(paths, work):
    """{path: sorted [(extension, size, sha1)] or OutsideError}: the images
    LibreOffice keeps of each book when it saves it as .ods (the files under
    Pictures/), all converted in one call; base names must differ."""
    import hashlib
    return libreoffice_ods(paths, work, "lo-ods", lambda ods: sorted(
        (os.path.splitext(info.filename)[1].lower(), info.file_size,
         hashlib.sha1(ods.read(info.filename)).hexdigest())
        for info in ods.infolist()
        if info.filename.startswith("Pictures/") and not info.filename.endswith("/")))


# The drawing objects of an .ods table: notes, pictures, charts and other
# embedded objects, form controls and drawn shapes.
ODS_OBJECTS = ("office:annotation", "draw:image", "draw:object", "draw:object-ole",
               "draw:control", "draw:custom-shape", "draw:rect", "draw:ellipse", "draw:line",
               "draw:polygon", "draw:polyline", "draw:path", "draw:connector", "draw:g")


def ods_objects(content):
    """{table name: (sorted [(element, count)], sorted texts)} of the
    ODS_OBJECTS in an .ods content.xml: how many of each, and the text each
    note, text box or control caption shows."""
    import xml.etree.ElementTree as ET
    ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
          "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
          "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"}
    wanted = {}
    for name in ODS_OBJECTS:
        prefix, local = name.split(":")
        wanted["{%s}%s" % (ns[prefix], local)] = name
    text_p = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p"
    tables = {}
    for table in ET.fromstring(content).iter("{%s}table" % ns["table"]):
        counts, texts = {}, []
        for element in table.iter():
            name = wanted.get(element.tag)
            if name:
                counts[name] = counts.get(name, 0) + 1
                lines = ["".join(p.itertext()) for p in element.findall(text_p)]
                if any(lines):
                    texts.append("\n".join(lines))
        if counts:
            tables[table.get("{%s}name" % ns["table"])] = (sorted(counts.items()), sorted(texts))
    return tables


def ods_cell_objects(content):
    """{table name: sorted [(element, row, column, text)]}: the ODS_OBJECTS
    anchored to a cell of an .ods content.xml, by the 0-based cell they stand
    in, with the text each shows (lines joined by newlines)."""
    import xml.etree.ElementTree as ET
    t = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    text_p = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p"
    wanted = {}
    for name in ODS_OBJECTS:
        prefix, local = name.split(":")
        uri = {"office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
               "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"}[prefix]
        wanted["{%s}%s" % (uri, local)] = name
    tables = {}
    for table in ET.fromstring(content).iter(t + "table"):
        found, row = [], 0
        for r in table.iter(t + "table-row"):
            col = 0
            for cell in r:
                if cell.tag not in (t + "table-cell", t + "covered-table-cell"):
                    continue
                for element in cell.iter():
                    name = wanted.get(element.tag)
                    if name:
                        lines = ["".join(p.itertext()) for p in element.findall(text_p)]
                        found.append((name, row, col, "\n".join(lines)))
                col += int(cell.get(t + "number-columns-repeated", "1"))
            row += int(r.get(t + "number-rows-repeated", "1"))
        if found:
            tables[table.get(t + "name")] = sorted(found)
    return tables


def ods_form_controls(content):
    """Sorted [(element, name, linked cell, source range, label)]: the form
    controls of an .ods content.xml (list boxes, combo boxes, buttons ...)
    with the cell and range they are linked to and their caption."""
    import xml.etree.ElementTree as ET
    form = "urn:oasis:names:tc:opendocument:xmlns:form:1.0"
    controls = []
    for element in ET.fromstring(content).iter():
        if not element.tag.startswith("{%s}" % form):
            continue
        local = element.tag.split("}")[1]
        if local in ("form", "properties", "property", "list-property", "list-value", "item"):
            continue
        controls.append(("form:" + local, element.get("{%s}name" % form, ""),
                         element.get("{%s}linked-cell" % form, ""),
                         element.get("{%s}source-cell-range" % form, ""),
                         element.get("{%s}label" % form, "")))
    return sorted(controls)


def ods_form_scripts(content):
    """Sorted [(element, label, event, script)]: the scripts the form controls
    of an .ods content.xml run, one per event listener (a button's macro is
    its "form:performaction")."""
    import xml.etree.ElementTree as ET
    form = "urn:oasis:names:tc:opendocument:xmlns:form:1.0"
    script = "urn:oasis:names:tc:opendocument:xmlns:script:1.0"
    xlink = "http://www.w3.org/1999/xlink"
    scripts = []
    for element in ET.fromstring(content).iter():
        # A form's listeners are those of the controls it holds.
        if not element.tag.startswith("{%s}" % form) or element.tag == "{%s}form" % form:
            continue
        for listener in element.iter("{%s}event-listener" % script):
            scripts.append(("form:" + element.tag.split("}")[1],
                            element.get("{%s}label" % form, ""),
                            listener.get("{%s}event-name" % script, ""),
                            listener.get("{%s}href" % xlink, "")))
    return sorted(scripts)


def libreoffice_objects(paths, work):
    """{path: ods_objects of its .ods content or OutsideError}: the objects
    LibreOffice shows of each book once saved as .ods, all converted in one
    call; base names must differ."""
    return libreoffice_ods(paths, work, "lo-objects",
                           lambda ods: ods_objects(ods.read("content.xml")))


def xlrd_notes(path):
    """Sorted [(sheet, row, column, author, text)]: the notes xlrd finds
    (cell_note_map)."""
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    notes = []
    for sheet in book.sheets():
        for (row, col), note in sheet.cell_note_map.items():
            notes.append((sheet.name, row, col, note.author, note.text))
    return sorted(notes)


def report(problems):
    """Prints each problem as a FAIL line, then "ok" or their count; the check's exit status."""
    for p in problems:
        print("FAIL " + p)
    print("ok" if not problems else "%d problems" % len(problems))
    return 1 if problems else 0


def copy_differs(reader, views, original, copy):
    """[problem]: what `reader` sees of `copy` (views: {path: view or
    OutsideError}) that it does not see of `original`; a book the reader
    refuses must be refused alike once copied."""
    before, after = views.get(original), views.get(copy)
    if isinstance(before, Exception) and isinstance(after, Exception):
        if str(before).replace(original, "") == str(after).replace(copy, ""):
            return []
    for what, view in (("the original", before), ("the copy", after)):
        if isinstance(view, Exception) or view is None:
            return ["%s cannot read %s: %s" % (reader, what, view)]
    if before != after:
        return ["%s sees something else in the copy: %r, then %r" % (reader, before, after)]
    return []


def read_poi(path):
    return [(sheet, r, c, typed(kind, text)) for sheet, r, c, kind, text in poi_cells(path)]


def csv_cells(sheet, text):
    cells = []
    for r, row in enumerate(csv.reader(io.StringIO(text))):
        for c, value in enumerate(row):
            if value != "":
                cells.append((sheet, r, c, value))
    return cells


# 44 = comma, 34 = quote, 76 = UTF-8; the last token (-1) exports every sheet.
LO_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"


def lo_csv_cells(source, outputs):
    base = os.path.splitext(os.path.basename(source))[0]
    cells = []
    for out in outputs:
        name = os.path.basename(out)[len(base):-4].lstrip("-") or "?"
        with open(out, encoding="utf-8") as f:
            cells += csv_cells(name, f.read())
    return cells


def libreoffice_views(paths, work):
    """{path: [(sheet, row, column, text)] or OutsideError} for every book, all
    converted in one LibreOffice call; base names must differ."""
    outdir = os.path.join(work, "lo-csv")
    try:
        made, missing, error = outside.convert(paths, LO_CSV, outdir, work=work), [], None
    except outside.OutsideError as e:
        made, missing, error = e.made, e.missing, e
    views = {p: lo_csv_cells(p, made[p]) for p in made}
    for p in missing:
        views[p] = error
    return views


def read_libreoffice(path):
    work = tempfile.mkdtemp(prefix="kanban-lo-")
    try:
        view = libreoffice_views([path], work)[path]
        if isinstance(view, Exception):
            raise view
        return view
    finally:
        shutil.rmtree(work, ignore_errors=True)


def gnumeric_cells(path):
    """(sheet, row, column, kind, text) from Gnumeric's own XML, which keeps
    each cell's position, value type and full number text."""
    import gzip
    import xml.etree.ElementTree as ET
    work = tempfile.mkdtemp(prefix="kanban-gnumeric-")
    try:
        target = outside.ssconvert(path, os.path.join(work, "book.gnumeric"),
                                   "Gnumeric_XmlIO:sax")
        root = ET.fromstring(gzip.open(target).read())
        ns = {"gnm": "http://www.gnumeric.org/v10.dtd"}
        kinds = {"30": "n", "40": "n", "60": "s", "20": "b", "50": "e"}
        cells = []
        for sheet in root.iter("{%s}Sheet" % ns["gnm"]):
            name = sheet.find("gnm:Name", ns).text or ""
            for cell in sheet.iter("{%s}Cell" % ns["gnm"]):
                kind = kinds.get(cell.get("ValueType"))
                if kind is None:
                    continue  # empty, or a formula Gnumeric keeps elsewhere
                text = cell.text or ""
                if kind == "b":
                    text = "1" if text.upper() == "TRUE" else "0"
                cells.append((name, int(cell.get("Row")), int(cell.get("Col")), kind, text))
        return cells
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_gnumeric(path):
    return [(sheet, r, c, typed(kind, text)) for sheet, r, c, kind, text in gnumeric_cells(path)]


def escape_name(name):
    return "".join(c if 0x20 <= ord(c) < 0x7F and c not in "\\/" else "\\u%04x" % ord(c)
                   for c in name)


def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h ^= b
        h = (h * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def olefile_tree(path, problems=None):
    """The compound document's tree as olefile sees it; a stream whose bytes
    do not match its directory size is added to problems."""
    import olefile
    lines = []
    with olefile.OleFileIO(path) as ole:
        lines.append("R\t\t" + ole.root.clsid)
        for entry in ole.listdir(streams=True, storages=True):
            p = "/".join(escape_name(n) for n in entry)
            if ole.get_type(entry) == olefile.STGTY_STORAGE:
                lines.append("D\t%s\t%s" % (p, ole.getclsid(entry)))
            else:
                data = ole.openstream(entry).read()
                if len(data) != ole.get_size(entry) and problems is not None:
                    problems.append("%s: olefile size mismatch for %s" % (path, p))
                lines.append("F\t%s\t%d\t%016x" % (p, len(data), fnv(data)))
    return sorted(lines)


def poi_trees(paths):
    """{path: tree} for every compound document as POIFS sees it, one Java run."""
    trees, current = {}, None
    for line in run_poi(["--tree"] + list(paths)).splitlines():
        if line.startswith("== "):
            current = line[3:]
            trees[current] = []
        elif current is not None:
            trees[current].append(line)
    return {p: sorted(lines) for p, lines in trees.items()}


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


def comparable_view(reader, path, sheet_order):
    return comparable(reader, READERS[reader](path), sheet_order)


def agree(path, readers):
    import xlrd
    sheet_order = []
    if "xlrd" not in readers:
        for sheet, _, _, _ in read_poi(path):
            if sheet not in sheet_order:
                sheet_order.append(sheet)
    if not sheet_order:
        sheet_order = xlrd.open_workbook(path, on_demand=True).sheet_names()
    # Every reader at once, each in a process of its own (their parsing is
    # Python's); the comparable views come back.
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(len(readers), mp_context=context) as pool:
        seen = {name: pool.submit(comparable_view, name, path, sheet_order) for name in readers}
        views = {name: seen[name].result() for name in readers}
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


def book_same(want, got):
    if isinstance(want, str):
        return isinstance(got, str) and got == want
    try:
        return abs(float(got) - want) <= abs(want) * 1e-15
    except (TypeError, ValueError):
        return False


def book_compare(name, want, got):
    """want: {(row, col): value or None for a blank}; a blank must stay where it
    was written, whichever way a reader shows it (absent, "" or 0)."""
    blanks = {k for k, v in want.items() if v is None}
    got = {k: v for k, v in got.items() if k not in blanks or v not in ("", None, 0, 0.0)}
    held = [k for k in blanks if got.get(k) is not None]
    if held:
        print(f"{name}: blanks hold values at {sorted(held)[:10]}")
        return 1
    want = {k: v for k, v in want.items() if v is not None}
    bad = []
    for key, value in want.items():
        if key not in got:
            bad.append(f"{key}: missing")
        elif not book_same(value, got[key]):
            g = got[key]
            bad.append(f"{key}: {str(g)[:60]!r} (len {len(str(g))}) instead of "
                       f"{str(value)[:60]!r} (len {len(str(value))})")
    extra = [k for k, v in got.items() if k not in want and v not in ("", None)]
    if extra:
        bad.append(f"unexpected cells {extra}")
    if bad:
        print(f"{name}: " + "; ".join(bad))
        return 1
    print(f"{name}: {len(want)} cells match")
    return 0


def book_records(path):
    """The Workbook stream walked record by record: one stream, no placeholder
    ids left, BOUNDSHEET pointing at the sheet's BOF, the sheet's records in order."""
    import olefile
    with olefile.OleFileIO(path) as ole:
        if ole.listdir() != [["Workbook"]]:
            print("olefile: streams", ole.listdir())
            return 1
        data = ole.openstream("Workbook").read()
    pos, ids, offsets = 0, [], {}
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0x0085:
            offsets["sheet"] = struct.unpack_from("<I", data, pos + 4)[0]
        if rid == 0x0809:
            offsets.setdefault("bofs", []).append(pos)
        if rid >= 0x8000:
            print(f"olefile: placeholder {rid:04X} written at {pos}")
            return 1
        ids.append(rid)
        pos += 4 + length
    if pos != len(data) or ids[-1] != 0x000A:
        print(f"olefile: records end at {pos} of {len(data)}, last {ids[-1]:04X}")
        return 1
    if offsets.get("sheet") != offsets["bofs"][1]:
        print("olefile: BOUNDSHEET offset does not point at the sheet BOF")
        return 1
    sheet = ids[ids.index(0x0809, 1):]
    if sheet.index(0x0200) > sheet.index(0x00FD) or sheet.index(0x023E) > sheet.index(0x001D):
        print("olefile: sheet record order", [f"{i:04X}" for i in sheet])
        return 1
    print(f"olefile: {len(ids)} records, {len(data)} bytes, order as written")
    return 0


def book_check(writer, work, reader):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "default_book.xls")
    out = subprocess.run([writer, path], check=True, capture_output=True, text=True).stdout
    want = {(r, c): v for r, c, v in (json.loads(line) for line in out.splitlines())}
    if reader == "olefile":
        return book_records(path)
    if reader == "xlrd":
        import xlrd
        names = xlrd.open_workbook(path).sheet_names()
        if names != ["Sheet1"]:
            print("xlrd: sheet names", names)
            return 1
        cells = [(s, r, c, v) for s, r, c, _, v in xlrd_cells(path)]
    elif reader == "poi":
        cells = [(s, r, c, float(t) if k == "n" else t) for s, r, c, k, t in poi_cells(path)]
    elif reader == "gnumeric":
        cells = [(s, r, c, float(t) if k == "n" else t) for s, r, c, k, t in gnumeric_cells(path)]
    elif reader == "libreoffice":
        # CSV loses the type: a text is taken as a number where a number was written.
        cells = []
        for s, r, c, text in read_libreoffice(path):
            if not isinstance(want.get((r, c), ""), str):
                try:
                    text = float(text)
                except ValueError:
                    pass
            cells.append((s, r, c, text))
    else:
        print("unknown reader", reader)
        return 2
    elsewhere = sorted({s for s, _, _, _ in cells if s != "Sheet1"})
    if elsewhere:
        print(f"{reader}: cells on sheets {elsewhere}")
        return 1
    return book_compare(reader, want, {(r, c): v for _, r, c, v in cells})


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
    if len(argv) == 3 and argv[0] == "tree":
        tree = poi_trees([argv[1]]).get(argv[1], []) if argv[2] == "poi" else olefile_tree(argv[1])
        print("\n".join(tree))
        return 0
    if len(argv) == 2 and argv[0] == "tree":
        print("\n".join(olefile_tree(argv[1])))
        return 0
    if len(argv) >= 2 and argv[0] == "pictures":
        work = tempfile.mkdtemp(prefix="kanban-pictures-")
        try:
            for reader, views in (("poi", poi_pictures(argv[1:])),
                                  ("libreoffice", libreoffice_pictures(argv[1:], work))):
                for path, view in views.items():
                    for line in [view] if isinstance(view, Exception) else view:
                        print("%s\t%s\t%s" % (reader, path, line))
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return 0
    if len(argv) == 4 and argv[0] == "book":
        return book_check(argv[1], argv[2], argv[3])
    if len(argv) >= 2 and argv[0] == "formulas":
        for path, cells in poi_formulas(argv[1:]).items():
            for key, text in sorted(cells.items(), key=lambda kv: (kv[0] is None, str(kv[0]))):
                print("%s\t%s\t%s" % (path, "\t".join(map(str, key)) if key else "!!", text))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    outside.run_command(main)
