#!/usr/bin/env python3
"""A copy reads as its original in every outside reader: cells, sheet order,
selected sheets, merged areas, rich-text runs and the cells' formats.

    roundtrip_readers_check.py XLSDUMP XLSCOPY WORKDIR FILE...

Books with the same bytes are taken once. For every book that our reader
reads (`XLSDUMP FILE`; a book it refuses, such as one encrypted with a
password of its own, is left out), `XLSCOPY` writes a copy, and xlrd, Apache
POI (one JVM for all) and LibreOffice (one conversion for all) each read the
original and the copy (tests/tools/book_views.py). A reader that cannot read
the original is left out for that book; otherwise it must read the copy, and
see it as it sees the original, aspect by aspect.

KNOWN_LOSSES names the (book, reader, aspect) that still differ; such a
difference is reported and passes, and one that no longer shows fails, so
that each mend takes its line out. UNSTABLE names what a reader sees
differently at every read, which is not compared.
"""
import concurrent.futures
import hashlib
import multiprocessing
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import book_views  # noqa: E402
import outside  # noqa: E402

READERS = ("xlrd", "poi", "libreoffice")

# (book, reader, aspect): what the copy still loses.
KNOWN_LOSSES = {
    ('biff2_cells', 'xlrd', 'formats'):
        'a BIFF2 book is written as BIFF4, with cell formats of its own',
    ('biff2_cells', 'xlrd', 'selected'):
        'a BIFF2 book is written as BIFF4, with a window of its own',
    ('names_and_links', 'xlrd', 'selected'):
        'not a loss: the seed marks both sheets shown, as an older writer of ours did; the copy '
        'marks the active sheet alone, as its WINDOW1 says',
    ('poi__47251', 'poi', 'selected'):
        'its frozen rows have two panes but one SELECTION; the copy writes one for each, '
        'and POI puts the cursor in the active pane\'s',
    ('sheetjs__crlf__CRLFX5_3', 'libreoffice', 'cells'):
        'a BIFF3 book is written as BIFF4, whose line ends LibreOffice reads otherwise',
}

# (book, reader, aspect): not the same twice in a row.
UNSTABLE = {
    ("poi__external_image", "libreoffice", "cells"): "NOW() is recalculated at every load",
}


def run(args):
    r = subprocess.run(args, capture_output=True)
    return r.returncode, r.stderr.decode("utf-8", "replace").strip()


def unique_books(files):
    """[(name, path)] with one entry per distinct content; names differ."""
    seen, names, books = set(), set(), []
    for path in files:
        with open(path, "rb") as f:
            digest = hashlib.sha1(f.read()).hexdigest()
        if digest in seen:
            continue
        seen.add(digest)
        stem = os.path.splitext(os.path.basename(path))[0]
        name, n = stem, 1
        while name.lower() in names:
            n += 1
            name = "%s~%d" % (stem, n)
        names.add(name.lower())
        books.append((name, path))
    return books


def xlrd_safe(path):
    try:
        return book_views.xlrd_view(path)
    except Exception as e:  # noqa: BLE001 (xlrd raises many kinds)
        return outside.OutsideError("xlrd could not read %s: %s: %s"
                                    % (path, type(e).__name__, e))


def is_plain(path):
    with open(path, "rb") as f:
        return f.read(8) != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"


def without_sheet_names(view):
    """A plain BIFF2-4 book names no sheet (each reader makes a name up): its
    sheets are shown by position alone."""
    names = {}
    for text in view.get("sheets", []):
        fields = text.split("\t")
        if len(fields) >= 2 and fields[0].isdigit():
            names[fields[1]] = fields[0]
    out = {}
    for aspect, lines in view.items():
        renamed = []
        for text in lines:
            fields = text.split("\t")
            if aspect == "sheets" and len(fields) >= 2 and fields[0].isdigit():
                fields[1] = "#" + fields[0]
            elif fields[0] in names:
                fields[0] = "#" + names[fields[0]]
            renamed.append("\t".join(fields))
        out[aspect] = sorted(renamed)
    return out


def differences(before, after, limit=3):
    """{aspect: (count, first differing lines)} between two views."""
    out = {}
    for aspect in sorted(set(before) | set(after)):
        a, b = set(before.get(aspect, [])), set(after.get(aspect, []))
        if a != b:
            lost = sorted(a - b)[:limit]
            gained = sorted(b - a)[:limit]
            out[aspect] = (len(a ^ b), lost, gained)
    return out


def main():
    dump, copy, work, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    books_dir = os.path.join(work, "books")
    os.makedirs(books_dir)
    failures, notes, pairs = {}, [], []
    for name, path in unique_books(files):
        rc, err = run([dump, path])
        if rc != 0:
            notes.append("left out %s: our reader refuses it: %s" % (name, err.splitlines()[-1]))
            continue
        original = os.path.join(books_dir, name + ".xls")
        shutil.copyfile(path, original)
        copied = os.path.join(books_dir, name + ".copy.xls")
        rc, err = run([copy, original, copied])
        if rc != 0:
            failures.setdefault(name, []).append("write: " + err)
            continue
        pairs.append((name, original, copied))
    paths = [p for _, o, c in pairs for p in (o, c)]

    views = {}
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(min(8, os.cpu_count() or 1),
                                                mp_context=context) as pool:
        views["xlrd"] = dict(zip(paths, pool.map(xlrd_safe, paths)))
    try:
        views["poi"] = book_views.poi_views(paths)
    except outside.OutsideError as e:
        views["poi"] = {p: e for p in paths}
    views["libreoffice"] = book_views.libreoffice_views(paths, os.path.join(work, "lo"))

    seen_known = set()
    for name, original, copied in pairs:
        for reader in READERS:
            before, after = views[reader].get(original), views[reader].get(copied)
            if not isinstance(before, dict):
                notes.append("left out %s for %s: %s" % (name, reader,
                                                         str(before).splitlines()[0]))
                continue
            if not isinstance(after, dict):
                failures.setdefault(name, []).append(
                    "%s reads the original but not the copy: %s" % (reader, after))
                continue
            if is_plain(original):
                before, after = without_sheet_names(before), without_sheet_names(after)
            for aspect, (count, lost, gained) in differences(before, after).items():
                key = (name, reader, aspect)
                if key in UNSTABLE:
                    continue
                text = "%s sees other %s in the copy (%d lines differ): lost %r, gained %r" % (
                    reader, aspect, count, lost, gained)
                if key in KNOWN_LOSSES:
                    seen_known.add(key)
                    notes.append("known loss %s: %s (%s)" % (name, text, KNOWN_LOSSES[key]))
                else:
                    failures.setdefault(name, []).append(text)
    for key in sorted(set(KNOWN_LOSSES) - seen_known):
        failures.setdefault(key[0], []).append(
            "%s no longer loses %s: take the known loss out" % (key[1], key[2]))

    for text in notes:
        print(text)
    for name, _, _ in pairs:
        print("%s %s" % ("FAIL" if name in failures else "ok  ", name))
        for text in failures.get(name, []):
            print("     " + text)
    for name in sorted(set(failures) - {n for n, _, _ in pairs}):
        print("FAIL %s: %s" % (name, "; ".join(failures[name])))
    total = len(pairs) + len(set(failures) - {n for n, _, _ in pairs})
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
