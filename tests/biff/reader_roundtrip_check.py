#!/usr/bin/env python3
"""Read, write, read again keeps the cells, and python3-xlrd sees them too.

    reader_roundtrip_check.py [--outside] XLSDUMP XLSCOPY WORKDIR FILE...

For every FILE: `XLSCOPY FILE copy` writes it again; `XLSDUMP copy` must equal
`XLSDUMP FILE`, and xlrd's dump of the copy must equal it as well. Plain
BIFF2/3 files are left out (the engine does not write them). With --outside,
Apache POI (BIFF8 books; it refuses BIFF5) and LibreOffice must each see the
same cells in the copy as in the original (LibreOffice recalculates formulas,
so its view is compared with its own view of the original); every original
and copy is read by one JVM and one LibreOffice call. A reader that cannot
read the original, the copy or both fails the file and says which, but for
the books a reader is known to refuse (KNOWN_REFUSALS), whose copy it must
refuse alike.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import copy_checks  # noqa: E402
import readers  # noqa: E402
from reader_xlrd_check import xlrd_dump  # noqa: E402


def run(args):
    r = subprocess.run(args, capture_output=True)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def is_biff8(path):
    import xlrd
    return xlrd.open_workbook(path, on_demand=True).biff_version >= 80


def outside_views(pairs, work):
    """{reader: {path: lines or OutsideError}} for the originals and copies;
    POI is given the BIFF8 books alone."""
    paths = [p for pair in pairs for p in pair]
    poi = [p for p in paths if is_biff8(p)]
    views = {"poi": {}, "libreoffice": {}}
    if poi:
        for path, view in readers.poi_views(poi).items():
            views["poi"][path] = view if isinstance(view, Exception) else sorted(
                "%s\t%d\t%d\t%s" % (s, r, c, readers.typed(k, t)) for s, r, c, k, t in view)
    for path, view in readers.libreoffice_views(paths, work).items():
        views["libreoffice"][path] = view if isinstance(view, Exception) else sorted(
            "%s\t%d\t%d\t%s" % cell for cell in view)
    return views


# POI refuses a chart sheet without WINDOW2 (Gnumeric writes none): such a
# book's copy must be refused for the same reason.
KNOWN_REFUSALS = {"poi": ["WINDOW2 was not found"]}


def compare_outside(views, original, copy):
    problems = []
    for reader, seen in views.items():
        if original not in seen and copy not in seen:
            continue  # not asked about this book
        before, after = seen.get(original), seen.get(copy)
        failed = [(what, view) for what, view in (("the original", before), ("the copy", after))
                  if not isinstance(view, list)]
        known = [k for k in KNOWN_REFUSALS.get(reader, []) if k in str(before)]
        if known and len(failed) == 2 and known[0] in str(after):
            continue
        if failed:
            problems.append("%s cannot read %s: %s" % (
                reader, " nor ".join(what for what, _ in failed),
                " | ".join(str(view or "not read") for _, view in failed)))
        elif before != after:
            d = [(x, y) for x, y in zip(before, after) if x != y][:3]
            problems.append("%s sees other cells in the copy (%d vs %d) %r" %
                            (reader, len(before), len(after), d))
    return problems


def main():
    args = sys.argv[1:]
    outside = args[0] == "--outside"
    if outside:
        args = args[1:]
    dump, copy, work, files = args[0], args[1], args[2], args[3:]
    os.makedirs(work, exist_ok=True)
    results = {}  # path: problems
    pairs = []  # (original, copy) read by the outside readers
    for path in files:
        rc, before, err = run([dump, path])
        if rc != 0:
            results[path] = ["first read: " + err.strip()]
            continue
        # Copies take a name of their own, so that one conversion holds both.
        stem, ext = os.path.splitext(os.path.basename(path))
        out = os.path.join(work, stem + ".copy" + ext)
        rc, _, err = run([copy, path, out])
        if rc != 0:
            results[path] = ["write: " + err.strip()]
            continue
        rc, after, err = run([dump, out])
        problems = []
        if rc != 0:
            problems.append("second read: " + err.strip())
        elif after != before:
            a, b = before.splitlines(), after.splitlines()
            diff = [(x, y) for x, y in zip(a, b) if x != y][:3]
            problems.append("cells differ after the round trip (%d vs %d lines) %r" %
                            (len(a), len(b), diff))
        try:
            theirs, _ = xlrd_dump(out)
            if theirs != before.splitlines():
                d = [(x, y) for x, y in zip(before.splitlines(), theirs) if x != y][:3]
                problems.append("xlrd sees other cells in the copy %r" % d)
        except Exception as e:  # noqa: BLE001
            problems.append("xlrd cannot open the copy: %s" % e)
        results[path] = problems
        if outside and not problems:
            pairs.append((path, out))
    if pairs:
        try:
            views = outside_views(pairs, work)
        except readers.outside.OutsideError as e:
            views = None
            for original, _ in pairs:
                results[original].append(str(e))
        if views is not None:
            for original, copied in pairs:
                results[original] += compare_outside(views, original, copied)
    return copy_checks.report(files, results)


if __name__ == "__main__":
    sys.exit(main())
