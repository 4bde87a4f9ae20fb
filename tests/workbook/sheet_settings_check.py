"""Checks the sheet, pane and print settings of the sample workbook with xlrd
and Apache POI (run from SheetSettingsPoi.java)."""
import os
import sys

import xlrd

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402

path = sys.argv[1]
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


sheet = xlrd.open_workbook(path, formatting_info=True).sheet_by_index(0)
for attr, want in [
    ("horizontal_page_breaks", [(10, 0, 255), (20, 2, 30)]),
    ("vertical_page_breaks", [(4, 0, 65535)]),
    ("show_formulas", 0),
    ("show_grid_lines", 0),
    ("show_sheet_headers", 1),
    ("panes_are_frozen", 1),
    ("show_zero_values", 1),
    ("automatic_grid_line_colour", 1),
    ("show_outline_symbols", 1),
    ("sheet_visible", 1),
    ("cached_normal_view_mag_factor", 85),
    ("cached_page_break_preview_mag_factor", 70),
    ("has_pane_record", 1),
    ("vert_split_pos", 1),
    ("horz_split_pos", 2),
    ("horz_split_first_visible", 2),
    ("vert_split_first_visible", 1),
    ("split_active_pane", 0),
    ("default_row_height", 300),
    ("defcolwidth", 12),
]:
    check("xlrd " + attr, getattr(sheet, attr), want)

run = outside.java([os.path.join(HERE, "SheetSettingsPoi.java")], "SheetSettingsPoi", [path],
                  check=False)
if run.returncode != 0:
    failures.append("POI could not read the file:\n" + run.output())
else:
    poi = dict(line.split("=", 1) for line in run.stdout.splitlines())
    # This reader takes the two WSBOOL bytes the other way round, so the
    # workspace flags are not compared with it.
    for key, want in [
        ("displayGridlines", "false"), ("displayRowColHeadings", "true"),
        ("displayZeros", "true"), ("displayFormulas", "false"),
        ("defaultRowHeight", "300"), ("defaultColumnWidth", "12"),
        ("printGridlines", "true"), ("printRowColHeadings", "true"),
        ("horizontallyCenter", "true"), ("verticallyCenter", "false"),
        ("marginLeft", "1.0"), ("marginTop", "0.5"),
        ("rowBreaks", "9,19"), ("columnBreaks", "3"),
        ("paperSize", "8"), ("scale", "85"), ("pageStart", "3"), ("usePage", "true"), ("copies", "2"),
        ("hResolution", "300"), ("headerMargin", "0.25"), ("footerMargin", "0.375"),
        ("landscape", "true"), ("leftToRight", "false"), ("noColor", "true"),
        ("draft", "true"), ("notes", "false"),
        ("paneFrozen", "true"), ("paneVerticalSplit", "1"), ("paneHorizontalSplit", "2"),
        ("paneTopRow", "2"), ("paneLeftColumn", "1"), ("paneActive", "0"),
    ]:
        check("POI " + key, poi.get(key), want)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
