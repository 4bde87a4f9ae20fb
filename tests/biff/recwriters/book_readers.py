#!/usr/bin/python3
"""Runs the outside-reader checks of recstream/outside_readers.py on a book
whose writer also lists blank cells, as "[row, col, null]": a blank must be
where it was written (every reader shows it its own way: empty, "" or 0).

Usage: book_readers.py WRITER WORKDIR READER [POI_CLASSPATH]"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recstream"))
import outside_readers  # noqa: E402

_compare = outside_readers.compare


def compare(name, want, got):
    blanks = {k for k, v in want.items() if v is None}
    shown = {k: v for k, v in got.items() if k not in blanks or v not in ("", None, 0, 0.0)}
    bad = [k for k in blanks if shown.get(k) is not None]
    if bad:
        print(f"{name}: blanks hold values at {sorted(bad)[:10]}")
        return 1
    return _compare(name, {k: v for k, v in want.items() if v is not None}, shown)


outside_readers.compare = compare

if __name__ == "__main__":
    sys.exit(outside_readers.main())
