#!/usr/bin/env python3
"""What each outside reader sees of a whole book: the cells, and besides them
the sheets in order, the selected sheets, the merged areas, the rich-text
runs and what the cells look like. The programs run through outside.py.

A view is {aspect: sorted list of lines}; two books read alike by a reader
when their views are equal aspect by aspect. Fonts and cell formats are shown
by what they hold, never by their index, so a book that numbers its fonts
otherwise still reads alike.

    book_views.py READER FILE...   prints each FILE's view (xlrd, poi, libreoffice)
"""
import os
import sys
import tempfile
import shutil
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outside  # noqa: E402
import readers  # noqa: E402


def line(*fields):
    """One line of a view, each field's tabs, line ends and backslashes escaped."""
    return "\t".join(str(f).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
                     .replace("\r", "\\r") for f in fields)


# --- xlrd ----------------------------------------------------------------------

def xlrd_view(path):
    """xlrd's view with formatting_info; raises what xlrd raises."""
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)

    def font(index):
        f = book.font_list[index]
        return "%s/%d/w%d/%s%s%s%s%s/u%d/c%d/e%d/f%d/cs%d" % (
            f.name, f.height, f.weight, "b" if f.bold else "", "i" if f.italic else "",
            "s" if f.struck_out else "", "o" if f.outline else "", "h" if f.shadow else "",
            f.underline_type, f.colour_index, f.escapement, f.family, f.character_set)

    def xf(index):
        x = book.xf_list[index]
        fmt = book.format_map.get(x.format_key)
        a, b, p = x.alignment, x.border, x.background
        return "%s|%s|a%d.%d.%d|b%d.%d.%d.%d/%d.%d.%d.%d|p%d.%d.%d" % (
            fmt.format_str if fmt else "?%d" % x.format_key, font(x.font_index),
            a.hor_align, a.vert_align, a.text_wrapped, b.left_line_style, b.right_line_style,
            b.top_line_style, b.bottom_line_style, b.left_colour_index, b.right_colour_index,
            b.top_colour_index, b.bottom_colour_index, p.fill_pattern,
            p.pattern_colour_index, p.background_colour_index)

    names = book.sheet_names()
    view = {"sheets": [line(i, n) for i, n in enumerate(names)] +
            ["order\t" + " ".join(str(k) for k in book._all_sheets_map)],
            "selected": [], "merges": [], "runs": [], "cells": [], "formats": [],
            "columns": [], "rows": [],
            "palette": [line(k, v) for k, v in sorted(book.colour_map.items())]}
    for cells in readers.xlrd_walk(book):
        sheet, r, c, kind, value = cells
        view["cells"].append(line(sheet, r, c, readers.typed(kind, str(value)) if kind != "n"
                                  else readers.typed("n", value)))
    for sheet in book.sheets():
        name = sheet.name
        view["selected"].append(line(name, sheet.sheet_selected, sheet.sheet_visible))
        view["merges"] += [line(name, *area) for area in sheet.merged_cells]
        for (r, c), runs in sheet.rich_text_runlist_map.items():
            view["runs"].append(line(name, r, c, ";".join("%d:%s" % (pos, font(fx))
                                                         for pos, fx in runs)))
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY:
                    view["formats"].append(line(name, r, c, xf(sheet.cell_xf_index(r, c))))
        view["columns"].append(line(name, "default", sheet.defcolwidth, sheet.standardwidth))
        for c, info in sheet.colinfo_map.items():
            view["columns"].append(line(name, c, info.width, info.hidden, xf(info.xf_index)))
        for r, info in sheet.rowinfo_map.items():
            view["rows"].append(line(name, r, info.height, info.has_default_height, info.hidden,
                                     xf(info.xf_index) if info.has_default_xf_index else "-"))
    return {k: sorted(v) for k, v in view.items()}


# --- POI -----------------------------------------------------------------------

def poi_views(paths):
    """{path: view or OutsideError} for every book, read by one JVM."""
    views, current = {}, None
    for text in readers.run_poi(["--book"] + list(paths)).splitlines():
        if text.startswith("== "):
            current = text[3:]
            views[current] = {"sheets": [], "selected": [], "merges": [], "runs": [],
                              "cells": [], "formats": []}
            position = 0
        elif text.startswith("!! "):
            views[current] = outside.OutsideError("POI could not read %s: %s"
                                                  % (current, readers.unescape(text[3:])))
        elif isinstance(views[current], dict):
            kind, rest = text.split("\t", 1)
            view = views[current]
            if kind == "S":
                name, selected, hidden = rest.split("\t")
                view["sheets"].append(line(position, name, hidden))
                view["selected"].append(line(name, selected))
                position += 1
            elif kind == "A":
                view["selected"].append("active\t" + rest)
            elif kind == "K":
                view["selected"].append("cursor\t" + rest)
            elif kind == "M":
                view["merges"].append(rest)
            elif kind == "R":
                view["runs"].append(rest)
            elif kind == "C":
                sheet, r, c, value, fmt, font = rest.split("\t")
                if value:
                    view["cells"].append(line(sheet, r, c, value))
                view["formats"].append(line(sheet, r, c, fmt, font))
    return {p: v if isinstance(v, Exception) else {k: sorted(x) for k, x in v.items()}
            for p, v in views.items()}


# --- LibreOffice -----------------------------------------------------------------

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def paragraph_runs(p, styles):
    """The text of a paragraph and its spans as (start, properties)."""
    text, runs = [], []

    def walk(node, style):
        if node.text:
            if style:
                runs.append("%d:%s" % (len("".join(text)), styles.get(style, style)))
            text.append(node.text)
        for child in node:
            if child.tag == q("text", "span"):
                walk(child, child.get(q("text", "style-name")))
            elif child.tag == q("text", "s"):
                text.append(" " * int(child.get(q("text", "c"), "1")))
            elif child.tag == q("text", "tab"):
                text.append("\t")
            elif child.tag == q("text", "line-break"):
                text.append("\n")
            else:
                walk(child, style)
            if child.tail:
                text.append(child.tail)
    walk(p, None)
    return "".join(text), runs


def fods_view(path):
    """The view of LibreOffice's flat XML of a book."""
    root = ET.parse(path).getroot()
    # Font faces are named in the order LibreOffice meets them: a run's font
    # is shown by the face's own attributes.
    faces = {}
    for face in root.iter(q("style", "font-face")):
        faces[face.get(q("style", "name"))] = "/".join(
            "%s" % v for k, v in sorted(face.attrib.items()) if not k.endswith("}name"))
    styles = {}
    for s in root.iter(q("style", "style")):
        if s.get(q("style", "family")) == "text":
            props = s.find("style:text-properties", NS)
            attrs = sorted("%s=%s" % (k.split("}")[-1], faces.get(v, v) if "font-name" in k else v)
                           for k, v in (props.attrib.items() if props is not None else []))
            styles[s.get(q("style", "name"))] = ",".join(attrs)
    hidden = set()
    for s in root.iter(q("style", "style")):
        props = s.find("style:table-properties", NS)
        if props is not None and props.get(q("table", "display")) == "false":
            hidden.add(s.get(q("style", "name")))
    # A conversion without a window saves no view settings: the selected
    # sheets are xlrd's and POI's to show.
    view = {"sheets": [], "merges": [], "runs": [], "cells": []}
    for index, table in enumerate(root.iter(q("table", "table"))):
        name = table.get(q("table", "name"))
        view["sheets"].append(line(index, name, int(table.get(q("table", "style-name")) in hidden)))
        r = 0
        for row in table.iter(q("table", "table-row")):
            rows = int(row.get(q("table", "number-rows-repeated"), "1"))
            c = 0
            for cell in row:
                cols = int(cell.get(q("table", "number-columns-repeated"), "1"))
                if cell.tag == q("table", "table-cell"):
                    spans = (cell.get(q("table", "number-rows-spanned")),
                             cell.get(q("table", "number-columns-spanned")))
                    if spans != (None, None):
                        view["merges"].append(line(name, r, c, *spans))
                    texts, runs = [], []
                    for p in cell.findall("text:p", NS):
                        t, pr = paragraph_runs(p, styles)
                        texts.append(t)
                        runs += pr
                    kind = cell.get(q("office", "value-type"))
                    if kind or texts:
                        value = (cell.get(q("office", "value")) or
                                 cell.get(q("office", "boolean-value")) or
                                 cell.get(q("office", "date-value")) or
                                 cell.get(q("office", "time-value")) or "")
                        for k in range(rows if kind or any(texts) else 0):
                            for j in range(cols):
                                view["cells"].append(line(name, r + k, c + j, kind, value,
                                                          "\n".join(texts)))
                    if runs:
                        view["runs"].append(line(name, r, c, ";".join(runs)))
                c += cols
            r += rows
    return {k: sorted(v) for k, v in view.items()}


def libreoffice_views(paths, work):
    """{path: view or OutsideError} for every book, all converted in one
    LibreOffice call; base names must differ."""
    outdir = os.path.join(work, "lo-fods")
    try:
        made, missing, error = outside.convert(paths, "fods", outdir, work=work), [], None
    except outside.OutsideError as e:
        made, missing, error = e.made, e.missing, e
    views = {}
    for p in made:
        try:
            views[p] = fods_view(made[p][0])
        except ET.ParseError as e:
            views[p] = outside.OutsideError("LibreOffice's flat XML of %s does not parse: %s"
                                            % (p, e))
    for p in missing:
        views[p] = error
    return views


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    reader, paths = argv[0], argv[1:]
    if reader == "xlrd":
        views = {p: xlrd_view(p) for p in paths}
    elif reader == "poi":
        views = poi_views(paths)
    else:
        work = tempfile.mkdtemp(prefix="kanban-views-")
        try:
            views = libreoffice_views(paths, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    for path, view in views.items():
        print("== " + path)
        if isinstance(view, Exception):
            print("!! %s" % view)
            continue
        for aspect, lines in view.items():
            for text in lines:
                print("%s\t%s" % (aspect, text))
    return 0


if __name__ == "__main__":
    outside.run_command(main)
