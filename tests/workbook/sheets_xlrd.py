"""Checks the sheets sample workbook with xlrd: names, values, cell formats
and the DIMENSIONS of sheets whose cells lie in row 0 or column 0."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


check("names", book.sheet_names(), ["Sheet1", "数据", "Sheet3"])
s1, s2, s3 = book.sheets()
check("C6", s1.cell_value(5, 2), "列")
check("C6 xf", s1.cell_xf_index(5, 2), 21)
check("C6 bottom line", book.xf_list[21].border.bottom_line_style, 1)
check("A1", s1.cell_value(0, 0), 7)
check("A1 xf", s1.cell_xf_index(0, 0), 15)
check("E2", s1.cell_value(1, 4), 2.5)
check("E2 xf", s1.cell_xf_index(1, 4), 22)
check("E2 font height", book.font_list[book.xf_list[22].font_index].height, 280)
check("sheet 1 dimensions", (s1._dimnrows, s1._dimncols), (6, 5))
check("sheet 2 dimensions", (s2._dimnrows, s2._dimncols), (1, 1))
check("sheet 2 A1", s2.cell_value(0, 0), 1)
check("sheet 3 dimensions", (s3._dimnrows, s3._dimncols), (1, 6))
check("sheet 3 row 0", [s3.cell_value(0, c) for c in range(3, 6)], [1.5, 2.0, 2.5])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("sheets sample: ok")
