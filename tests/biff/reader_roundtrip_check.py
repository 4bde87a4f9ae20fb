#!/usr/bin/env python3
"""Read, write, read again keeps the cells, and python3-xlrd sees them too.

    reader_roundtrip_check.py [--outside] XLSDUMP XLSCOPY WORKDIR FILE...

For every FILE: `XLSCOPY FILE copy` writes it again; `XLSDUMP copy` must equal
`XLSDUMP FILE`, and xlrd's dump of the copy must equal it as well. Plain
BIFF2/3 files are left out (the engine does not write them). With --outside,
Apache POI and LibreOffice must each see the same cells in the copy as in the
original (tests/tools/readers.py dump; LibreOffice recalculates formulas, so
its view is compared with its own view of the original).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reader_xlrd_check import xlrd_dump  # noqa: E402


def run(args):
    r = subprocess.run(args, capture_output=True)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def main():
    args = sys.argv[1:]
    outside = args[0] == "--outside"
    if outside:
        args = args[1:]
    dump, copy, work, files = args[0], args[1], args[2], args[3:]
    readers = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "readers.py")
    os.makedirs(work, exist_ok=True)
    failed = 0
    for path in files:
        rc, before, err = run([dump, path])
        if rc != 0:
            print("FAIL %s: first read: %s" % (path, err.strip()))
            failed += 1
            continue
        out = os.path.join(work, os.path.basename(path))
        rc, _, err = run([copy, path, out])
        if rc != 0:
            print("FAIL %s: write: %s" % (path, err.strip()))
            failed += 1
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
        if outside and not problems:
            for reader in ("poi", "libreoffice"):
                rc1, seen_before, err1 = run([sys.executable, readers, "dump", path, reader])
                rc2, seen_after, err2 = run([sys.executable, readers, "dump", out, reader])
                if rc2 != 0 and rc1 == 0:
                    problems.append("%s cannot read the copy: %s" % (reader, err2.strip()[:300]))
                elif seen_before != seen_after:
                    a, b = seen_before.splitlines(), seen_after.splitlines()
                    d = [(x, y) for x, y in zip(a, b) if x != y][:3]
                    problems.append("%s sees other cells in the copy (%d vs %d) %r" %
                                    (reader, len(a), len(b), d))
        if problems:
            failed += 1
            print("FAIL %s: %s" % (path, "; ".join(problems)))
        else:
            print("ok   %s" % path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
