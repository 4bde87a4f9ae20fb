"""Checks the COLINFO and ROW records of the sample workbook with xlrd."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
cols = sheet.colinfo_map
rows = sheet.rowinfo_map
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


check("columns", sorted(cols), [2, 3, 4, 6, 8, 9])
for c in (2, 3, 4):
    check(f"col {c} width", cols[c].width, 3000)
    check(f"col {c} hidden", cols[c].hidden, 1)
    check(f"col {c} xf", cols[c].xf_index, 15)
check("col 6 width", cols[6].width, 5000)
check("col 6 outline", cols[6].outline_level, 2)
check("col 6 collapsed", cols[6].collapsed, 1)
check("col 6 user set", cols[6].bit1_flag, 1)
check("col 8 xf", cols[8].xf_index, 21)
check("col 8 bottom line", book.xf_list[21].border.bottom_line_style, 1)
check("col 9 xf", cols[9].xf_index, 15)

check("rows", sorted(rows), [1, 3, 5])
check("row 1 hidden", rows[1].hidden, 1)
check("row 1 default height", rows[1].has_default_height, 1)
check("row 1 space above", rows[1].additional_space_above, 1)
check("row 1 space below", rows[1].additional_space_below, 1)
check("row 1 own xf", rows[1].has_default_xf_index, 0)
check("row 5 height", rows[5].height, 400)
check("row 5 mismatch", rows[5].height_mismatch, 1)
check("row 3 own xf", rows[3].has_default_xf_index, 1)
check("row 3 xf", rows[3].xf_index, 22)
font = book.font_list[book.xf_list[22].font_index]
check("row 3 font height", font.height, 240)
check("row 3 font index", book.xf_list[22].font_index, 5)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
