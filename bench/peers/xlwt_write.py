"""xlwt_write.py OUT ROWS [SHEETS [blanks]]: writes the standard sheet SHEETS
times (Sheet1, Sheet2, ...); with "blanks" every even row also ends in two
bordered blank cells (columns 10 and 11). Prints the count of non-blank cells."""
import sys
import xlwt

rows = int(sys.argv[2])
sheets = int(sys.argv[3]) if len(sys.argv) > 3 else 1
blanks = len(sys.argv) > 4 and sys.argv[4] == "blanks"
book = xlwt.Workbook(encoding="utf-8")
bordered = xlwt.easyxf("border: bottom thin")
for s in range(sheets):
    sheet = book.add_sheet("Sheet%d" % (s + 1))
    for r in range(rows):
        row = sheet.row(r)
        for c in range(10):
            if c % 2 == 0:
                row.write(c, r * 0.5 + c)
            elif (r + c // 2) % 2 == 0:
                row.write(c, "批次" + str(r * 10 + c))
            else:
                row.write(c, "正常" + str(c))
        if blanks and r % 2 == 0:
            row.write(10, None, bordered)
            row.write(11, None, bordered)
        if r % 1000 == 0:
            sheet.flush_row_data()
book.save(sys.argv[1])
print(rows * 10 * sheets)
