#!/usr/bin/env python3
"""A copy keeps the drawings of its workbook: shapes, notes, text, controls
and embedded charts, record by record and as outside readers see them.

    sheet_drawing_check.py XLSCOPY XLSDUMP WORKDIR FILE...

For every FILE: the engine reads it without keeping a drawing as read (the
read log that XLSDUMP prints is empty); `XLSCOPY FILE copy` and `XLSCOPY copy
again` write it twice. The drawing records of each sheet (MSODRAWING, OBJ,
TXO with its text and runs, NOTE, and every record of an embedded chart:
id, length and a digest of the data) are the same in the copy as in FILE,
apart from what the writer makes uniform:

- texts and note authors are written as UTF-16 (compared as characters; a
  note's pad byte after its author goes);
- a shape's records that a file continued in a CONTINUE record start an
  MSODRAWING record of their own;
- the drawing container's version is 15;
- the NOTE records follow the order of their shapes;

and the second copy has the very records of the first. Then xlrd finds the
same notes (cell_note_map), POI's drawing patriarch the same shapes and
comments, and LibreOffice's .ods the same annotations, images, shapes,
controls and charts on each sheet, in FILE and in the copy.
"""
import hashlib
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import copy_checks  # noqa: E402
import readers  # noqa: E402

BOFS = (0x0009, 0x0209, 0x0409, 0x0809)
EOF, CONTINUE, MSODRAWING, OBJ, TXO, NOTE = 0x000A, 0x003C, 0x00EC, 0x005D, 0x01B6, 0x001C


def book_records(path):
    import olefile
    with olefile.OleFileIO(path) as ole:
        data = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    pos, out = 0, []
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        out.append((rid, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    return out


def digest(data):
    return hashlib.md5(data).hexdigest()[:12]


def text_of(pieces, count):
    chars = []
    for piece in pieces:
        if piece[:1] == b"\x01":
            chars += [c for (c,) in struct.iter_unpack("<H", piece[1:1 + (len(piece) - 1) // 2 * 2])]
        else:
            chars += list(piece[1:])
    return "".join(map(chr, chars[:count]))


def drawing_records(path, exact=False):
    """[(sheet, item...)]: the drawing records of every worksheet; with
    `exact` each record as it stands, else in the writer's uniform form."""
    recs, out, i = book_records(path), [], 0
    depth, sheet = 0, -1
    while i < len(recs):
        rid, data = recs[i]
        i += 1
        if rid in BOFS:
            depth += 1
            if depth == 1:
                sheet += 1
        in_chart = depth > 1
        if rid == EOF:
            depth -= 1
        if sheet < 1:
            continue
        if in_chart:
            out.append((sheet, "%04X" % rid, len(data), digest(data)))
            continue
        if exact:
            if rid in (CONTINUE, MSODRAWING, OBJ, TXO, NOTE):
                out.append((sheet, "%04X" % rid, len(data), digest(data)))
            continue
        if rid in (MSODRAWING, CONTINUE):
            if data[2:4] == b"\x02\xf0":
                data = bytes([data[0] | 0x0F]) + data[1:]
            out.append((sheet, "drawing", len(data), digest(data)))
        elif rid == OBJ:
            out.append((sheet, "obj", len(data), digest(data)))
        elif rid == TXO and len(data) >= 18:
            count, runs = struct.unpack_from("<HH", data, 10)
            pieces = []
            while count and len(text_of(pieces, count)) < count and recs[i][0] == CONTINUE:
                pieces.append(recs[i][1])
                i += 1
            run_data = b""
            if count and runs and i < len(recs) and recs[i][0] == CONTINUE:
                run_data = recs[i][1]
                i += 1
            body = data[:10] + b"\0\0" + data[12:]
            out.append((sheet, "txo", digest(body), text_of(pieces, count), digest(run_data)))
        elif rid == NOTE and len(data) >= 10:
            row, col, options, obj, n = struct.unpack_from("<HHHHH", data)
            author = ""
            if n:
                wide = data[10] & 1
                raw = data[11:11 + n * (2 if wide else 1)]
                author = raw.decode("utf-16-le" if wide else "latin-1")
            out.append((sheet, "note", row, col, options, obj, author))
    if not exact:
        # The NOTE records come after the drawing, in shape order.
        out.sort(key=lambda item: (item[0], 1, item[2:]) if item[1] == "note" else (item[0], 0, ()))
    return out


def first_difference(a, b):
    for k, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "record %d: %r, then %r" % (k, x, y)
    return "%d drawing records, then %d" % (len(a), len(b))


def main():
    copy, dump, work, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    os.makedirs(work, exist_ok=True)
    results, pairs = {}, []
    for path in files:
        stem, ext = os.path.splitext(os.path.basename(path))
        once = os.path.join(work, stem + ".copy" + ext)
        twice = os.path.join(work, stem + ".again" + ext)
        problems = []
        log = subprocess.run([dump, path, "--count"], capture_output=True, text=True)
        if log.returncode != 0 or log.stderr.strip():
            problems.append("read: " + log.stderr.strip())
        for source, target in ((path, once), (once, twice)):
            r = subprocess.run([copy, source, target], capture_output=True, text=True)
            if r.returncode != 0:
                problems.append("write %s: %s" % (target, r.stderr.strip()))
                break
        else:
            want, got = drawing_records(path), drawing_records(once)
            if not want:
                problems.append("the book has no drawing records: it would check nothing")
            elif want != got:
                problems.append("the copy's drawing records differ: " + first_difference(want, got))
            if drawing_records(once, True) != drawing_records(twice, True):
                problems.append("written again the drawing records change: " + first_difference(
                    drawing_records(once, True), drawing_records(twice, True)))
            if readers.xlrd_notes(path) != readers.xlrd_notes(once):
                problems.append("xlrd finds other notes: %r, then %r"
                                % (readers.xlrd_notes(path), readers.xlrd_notes(once)))
            pairs.append((path, once))
        results[path] = problems
    views = copy_checks.outside_views(pairs, results, (
        ("poi", readers.poi_shapes),
        ("libreoffice", lambda paths: readers.libreoffice_objects(paths, work))))
    copy_checks.add_copy_differences(views, pairs, results)
    return copy_checks.report(files, results,
                              lambda path: " (%d drawing records)" % len(drawing_records(path)))


if __name__ == "__main__":
    sys.exit(main())
