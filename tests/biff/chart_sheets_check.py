#!/usr/bin/env python3
"""Chart sheets survive our read and write, as outside readers see them.

    chart_sheets_check.py XLSCOPY MAKER WORKDIR DATADIR

Every book of DATADIR is written again with XLSCOPY; the book with one chart
sheet (poi__44010-SingleChart.xls) is also rewritten by MAKER with a worksheet
after its chart sheet ("between") and with its chart sheet first ("first").
For each written book, read with python3-olefile independently of the engine:
the BOUNDSHEET list (names, kinds, visibility) is the expected one, each entry
points at a BOF of its kind, and every chart sheet's bytes, from its BOF to the
next sheet, equal the original's. python3-xlrd sees the same worksheet cells,
Apache POI the same sheets (in BIFF8 books; it refuses Gnumeric's chart
sheets, which have no WINDOW2, in the original and the copy alike) and
LibreOffice the same sheets with the same chart objects, whose series take
their values and names from the same cells (a chart sheet placed first moves
the tabs of the worksheets after it); a reader that cannot read the original
or the copy fails the book and says which.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import readers  # noqa: E402

SINGLE = "poi__44010-SingleChart.xls"
POI_REFUSAL = "WINDOW2 was not found"


def book_stream(path):
    import olefile
    ole = olefile.OleFileIO(path)
    try:
        name = "Workbook" if ole.exists("Workbook") else "Book"
        return ole.openstream(name).read()
    finally:
        ole.close()


def records(data, start=0):
    pos = start
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        yield pos, rid, data[pos + 4:pos + 4 + length]
        pos += 4 + length


def sheets(data):
    """[(name, kind, visibility, offset)] from the globals' BOUNDSHEET records."""
    out = []
    biff8 = struct.unpack_from("<H", data, 4)[0] == 0x0600
    for _, rid, body in records(data):
        if rid == 0x000A:
            break
        if rid != 0x0085:
            continue
        offset, vis, kind, count = struct.unpack_from("<IBBB", body, 0)
        if biff8:
            wide = body[7] & 1
            raw = body[8:8 + count * (2 if wide else 1)]
            name = raw.decode("utf-16-le" if wide else "latin-1")
        else:
            name = body[7:7 + count].decode("latin-1")
        out.append((name, kind, vis & 3, offset))
    return out


def segments(data, listed):
    """Each sheet's bytes: from its offset to the next sheet's, the last to the end."""
    starts = sorted(offset for *_, offset in listed)
    ends = {s: (starts[i + 1] if i + 1 < len(starts) else len(data)) for i, s in enumerate(starts)}
    return {name: data[offset:ends[offset]] for name, _, _, offset in listed}


def check_layout(original, copy, expected_names):
    problems = []
    a, b = book_stream(original), book_stream(copy)
    sa, sb = sheets(a), sheets(b)
    names = [n for n, *_ in sb]
    if names != expected_names:
        problems.append("sheet order %r, expected %r" % (names, expected_names))
    kinds_a = {n: (k, v) for n, k, v, _ in sa}
    for name, kind, vis, offset in sb:
        if name in kinds_a and kinds_a[name] != (kind, vis):
            problems.append("%s: kind/visibility %r, was %r" % (name, (kind, vis), kinds_a[name]))
        if b[offset:offset + 2] != b"\x09\x08" or len(b) < offset + 8:
            problems.append("%s: no BOF at its offset %d" % (name, offset))
            continue
        sub = struct.unpack_from("<H", b, offset + 6)[0]
        if sub != (0x20 if kind == 2 else 0x10):
            problems.append("%s: BOF type %#x for kind %d" % (name, sub, kind))
    ga, gb = segments(a, sa), segments(b, sb)
    for name, kind, _, _ in sb:
        if kind != 2:
            continue
        mine = gb[name]
        theirs = ga.get(name, b"")[:len(mine)]
        if mine != theirs:
            problems.append("chart sheet %s: its bytes differ (%d vs %d)" %
                            (name, len(mine), len(ga.get(name, b""))))
        if not mine.endswith(b"\x0a\x00\x00\x00"):
            problems.append("chart sheet %s does not end with its EOF" % name)
    return problems


def xlrd_cells(path):
    return sorted(readers.read_xlrd(path))


def poi_sheets(paths):
    run = readers.outside.java([os.path.join(HERE, "charts", "ChartSheetsPoi.java")],
                               "ChartSheetsPoi", paths, timeout=600)
    seen, current = {}, None
    for line in run.stdout.splitlines():
        if line.startswith("== "):
            current = line[3:]
            seen[current] = []
        else:
            seen[current].append(line)
    return seen


def libreoffice_sheets(paths, work):
    """{path: [(sheet name, chart objects in it, [(values, name) of each
    series])] or the error text} from LibreOffice's .fods, all converted in
    one call."""
    out_dir = os.path.join(work, "lo")
    try:
        made, missing, error = readers.outside.convert(paths, "fods", out_dir, work=work), [], ""
    except readers.outside.OutsideError as e:
        made, missing, error = e.made, e.missing, str(e)
    table = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    draw = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
    chart = "{urn:oasis:names:tc:opendocument:xmlns:chart:1.0}"
    seen = {path: error for path in missing}
    for path, (fods,) in made.items():
        body = ET.parse(fods).getroot().find(".//{urn:oasis:names:tc:opendocument:xmlns:office:1.0}spreadsheet")
        seen[path] = [(t.get(table + "name"), len(list(t.iter(draw + "object"))),
                       [(s.get(chart + "values-cell-range-address"),
                         s.get(chart + "label-cell-address")) for s in t.iter(chart + "series")])
                      for t in body.findall(table + "table")]
    return seen


def main():
    copy, maker, work, data = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    jobs = []  # (original, written, expected sheet names)
    for original in sorted(glob.glob(os.path.join(data, "*.xls"))):
        out = os.path.join(work, "copy__" + os.path.basename(original))
        subprocess.run([copy, original, out], check=True)
        jobs.append((original, out, [n for n, *_ in sheets(book_stream(original))]))
    single = os.path.join(data, SINGLE)
    for order, names in (("between", ["auto_1", "Graph2", "More"]), ("first", ["Graph2", "auto_1"])):
        out = os.path.join(work, order + "__" + SINGLE)
        subprocess.run([maker, single, out, order], check=True)
        jobs.append((single, out, names))

    problems = {out: check_layout(orig, out, names) for orig, out, names in jobs}
    for orig, out, names in jobs:
        try:
            want = xlrd_cells(orig)
            if os.path.basename(out).startswith("between__"):
                want = sorted(want + [("More", 0, 0, "s:Shift"), ("More", 0, 1, "n:3")])
            if xlrd_cells(out) != want:
                problems[out].append("xlrd sees other cells")
        except Exception as e:  # noqa: BLE001
            problems[out].append("xlrd: %s" % e)

    originals = sorted({orig for orig, _, _ in jobs})
    poi = poi_sheets(originals + [out for _, out, _ in jobs])
    lo = libreoffice_sheets(originals + [out for _, out, _ in jobs], work)
    for orig, out, names in jobs:
        # POI reads BIFF8 books alone, and refuses a chart sheet without
        # WINDOW2 (Gnumeric's): the copy of such a book must be refused alike.
        # Any other refusal of a BIFF8 original fails the check.
        refused = poi[orig][0].startswith("!!")
        biff8 = struct.unpack_from("<H", book_stream(orig), 4)[0] == 0x0600
        if refused and biff8:
            if POI_REFUSAL not in poi[orig][0]:
                problems[out].append("POI cannot read the original: %s" % poi[orig][0])
            elif POI_REFUSAL not in poi[out][0]:
                problems[out].append("POI refuses the original (%s) but not the copy: %r"
                                     % (poi[orig][0], poi[out]))
        elif not refused:
            got = [line.split("\t")[1] for line in poi[out]] if not poi[out][0].startswith("!!") else poi[out]
            if got != names:
                problems[out].append("POI sees %r" % got)
            elif os.path.basename(out).startswith("copy__") and poi[out] != poi[orig]:
                problems[out].append("POI sees %r, in the original %r" % (poi[out], poi[orig]))
        unread = [what for what, path in (("the original", orig), ("the copy", out))
                  if isinstance(lo[path], str)]
        if unread:
            problems[out].append("LibreOffice cannot read %s: %s" % (
                " nor ".join(unread), lo[orig] if isinstance(lo[orig], str) else lo[out]))
            continue
        charts = {t[0]: t[1:] for t in lo[orig]}
        want = [(n,) + charts.get(n, (0, [])) for n in names]
        if [t for t in lo[out] if t[0] in names] != want:
            problems[out].append("LibreOffice sees %r, expected %r" % (lo[out], want))
    failed = 0
    for _, out, _ in jobs:
        if problems[out]:
            failed += 1
            print("FAIL %s: %s" % (os.path.basename(out), "; ".join(problems[out])))
        else:
            print("ok   %s" % os.path.basename(out))
    print("%d passed, %d failed" % (len(jobs) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
