import sys
import xlwt

rows = int(sys.argv[2])
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sheet1")
for r in range(rows):
    row = sheet.row(r)
    for c in range(10):
        if c % 2 == 0:
            row.write(c, r * 0.5 + c)
        elif (r + c // 2) % 2 == 0:
            row.write(c, "批次" + str(r * 10 + c))
        else:
            row.write(c, "正常" + str(c))
    if r % 1000 == 0:
        sheet.flush_row_data()
book.save(sys.argv[1])
print(rows * 10)
