"""Cell formats changed through the model in books other programs wrote, as
xlrd reads the copies: the first cell on each cell format gets a top border,
and every cell of the first sheet keeps the number format text it had,
built-in formats the book named without a FORMAT record included.

Usage: peer_format_edit_check.py PEER_FORMAT_EDIT WORKDIR BOOK.xls...
"""
import os
import subprocess
import sys

import xlrd


def formats(path):
    """{(row, column): number format text} of the first sheet."""
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    out = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            if sheet.cell_type(r, c) in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            xf = book.xf_list[sheet.cell_xf_index(r, c)]
            fmt = book.format_map.get(xf.format_key)
            out[(r, c)] = fmt.format_str if fmt else "?%d" % xf.format_key
    return out


def main(argv):
    tool, work, books = argv[0], argv[1], argv[2:]
    os.makedirs(work, exist_ok=True)
    failures = []
    cells = 0
    for book in books:
        edited = os.path.join(work, os.path.basename(book))
        run = subprocess.run([tool, book, edited], capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("%s: the edit failed: %s" % (book, run.stderr.strip()))
            continue
        want, got = formats(book), formats(edited)
        cells += len(want)
        for key in sorted(want):
            if got.get(key) != want[key]:
                failures.append("%s %s: number format %r, want %r" % (
                    os.path.basename(book), key, got.get(key), want[key]))
    for f in failures[:40]:
        print(f)
    print("%d cells of %d books checked, %d failures" % (cells, len(books), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
