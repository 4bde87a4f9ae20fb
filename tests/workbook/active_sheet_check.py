"""The sheet a book opens on, as outside readers see it: Gnumeric opens the
sheet whose window is marked shown, xlrd reports that mark per sheet. Only
the active tab may carry it, in a new book and in a read one with a sheet
added after the read.

    active_sheet_check.py NEW.xls READ.xls
"""
import gzip
import os
import re
import sys
import tempfile

import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import outside  # noqa: E402

failures = []
with tempfile.TemporaryDirectory(prefix="kanban-active-") as work:
    for path, sheets in ((sys.argv[1], 3), (sys.argv[2], 4)):
        book = xlrd.open_workbook(path, formatting_info=True)
        shown = [book.sheet_by_index(i).sheet_visible for i in range(book.nsheets)]
        want = [int(i == 1) for i in range(sheets)]
        if shown != want:
            failures.append("%s: xlrd sees sheets shown %r, want %r" % (path, shown, want))
        target = os.path.join(work, os.path.basename(path) + ".gnumeric")
        outside.ssconvert(path, target, export_type="Gnumeric_XmlIO:sax:0")
        with open(target, "rb") as f:
            data = f.read()
        if data[:2] == b"\x1f\x8b":
            data = gzip.decompress(data)
        tab = re.search(rb'SelectedTab="(\d+)"', data)
        if tab is None or tab.group(1).decode() != "1":
            failures.append("%s: Gnumeric opens tab %s, want 1" % (path, tab and tab.group(1).decode()))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
