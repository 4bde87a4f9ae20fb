"""A sheet view changed through the model in books other programs wrote, as
xlrd and Apache POI (SheetSettingsPoi.java) read it: the frozen pane, the
grid lines and the zoom are the edit, the sheet's selection stays, and the
records around the pane stay in the order readers take.

Usage: peer_view_edit_check.py PEER_VIEW_EDIT WORKDIR BOOK.xls...
"""
import os
import subprocess
import sys

import xlrd

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402
import readers  # noqa: E402

tool, work, books = sys.argv[1], sys.argv[2], sys.argv[3:]
os.makedirs(work, exist_ok=True)
failures = []
for book in books:
    edited = os.path.join(work, os.path.basename(book))
    run = subprocess.run([tool, book, edited], capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"{book}: the edit failed: {run.stderr.strip()}")
        continue
    sheet = xlrd.open_workbook(edited, formatting_info=True).sheet_by_index(0)
    read = xlrd.open_workbook(book, formatting_info=True).sheet_by_index(0)
    had_scl = read.scl_mag_factor
    for attr, want in [("sheet_selected", read.sheet_selected), ("panes_are_frozen", 1),
                       ("show_grid_lines", 0),
                       ("vert_split_pos", 1), ("horz_split_pos", 2),
                       ("cached_normal_view_mag_factor", 150),
                       ("scl_mag_factor", 150 if had_scl is not None else None)]:
        if getattr(sheet, attr) != want:
            failures.append(f"{book}: xlrd {attr}: got {getattr(sheet, attr)!r}, want {want!r}")
    poi = outside.java([os.path.join(HERE, "SheetSettingsPoi.java")], "SheetSettingsPoi",
                       [edited], check=False)
    if poi.returncode != 0:
        failures.append(f"{book}: POI could not read the edited book:\n{poi.output()}")
        continue
    # Finding where its validations belong walks the records around the pane.
    rules = readers.poi_rules([edited]).get(edited)
    if isinstance(rules, Exception):
        failures.append(f"{book}: {rules}")
    seen = dict(line.split("=", 1) for line in poi.stdout.splitlines())
    for key, want in [("paneFrozen", "true"), ("paneVerticalSplit", "1"),
                      ("paneHorizontalSplit", "2"), ("paneTopRow", "2"),
                      ("paneLeftColumn", "1"), ("displayGridlines", "false")]:
        if seen.get(key) != want:
            failures.append(f"{book}: POI {key}: got {seen.get(key)!r}, want {want!r}")

for f in failures:
    print(f)
print(f"{len(books)} books, {len(failures)} problems")
sys.exit(1 if failures else 0)
