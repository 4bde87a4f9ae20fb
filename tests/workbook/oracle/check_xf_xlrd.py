#!/usr/bin/python3
"""Reads the XF bodies that xf_records prints back through xlrd, as BIFF8,
BIFF5 and BIFF4 record streams, and checks the attributes xlrd decodes."""
import struct
import subprocess
import sys

import xlrd


def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def load(tool):
    out = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    formats, xfs = [], []
    for line in out.splitlines():
        f = line.split(" ")
        if f[0] == "format":
            text = bytes.fromhex(f[4] if len(f) > 4 else "").decode("utf-16-le")
            formats.append((int(f[1]), int(f[2]), f[3] == "1", text))
        else:
            xfs.append(tuple(bytes.fromhex(h) for h in f[2:5]))
    return formats, xfs


def font8(name="Arial"):
    return rec(0x0031, struct.pack("<HHHHHBBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 2, 0, 0,
                                   len(name), 0) + name.encode("latin-1"))


def font5(name="Arial"):
    return rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 2, 0, 0,
                                   len(name)) + name.encode("latin-1"))


def font4(name="Arial"):
    return rec(0x0231, struct.pack("<HHHB", 200, 0, 0x7FFF, len(name)) + name.encode("latin-1"))


def biff8(formats, xfs):
    s = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
    s += rec(0x0042, struct.pack("<H", 1200))
    s += b"".join(font8() for _ in range(5))
    for pos, fid, written, text in formats:
        if written:
            s += rec(0x041E, struct.pack("<HHB", fid, len(text), 1) + text.encode("utf-16-le"))
    s += b"".join(rec(0x00E0, x[0]) for x in xfs)
    return s + rec(0x000A)


def biff5(formats, xfs):
    s = rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC))
    s += rec(0x0042, struct.pack("<H", 1252))
    s += b"".join(font5() for _ in range(5))
    for pos, fid, written, text in formats:
        if written:
            s += rec(0x041E, struct.pack("<HB", pos, len(text)) + text.encode("cp1252"))
    s += b"".join(rec(0x00E0, x[1]) for x in xfs)
    return s + rec(0x000A)


def biff4(formats, xfs):
    s = rec(0x0409, struct.pack("<HHH", 0, 0x0010, 0x18AF))
    s += rec(0x0042, struct.pack("<H", 1252))
    s += b"".join(font4() for _ in range(5))
    for pos, fid, written, text in formats:
        if pos == 0:
            text = "General"  # BIFF4 numbers the FORMAT records from this one
        if pos == 0 or written:
            s += rec(0x041E, struct.pack("<HB", pos, len(text)) + text.encode("cp1252"))
    s += b"".join(rec(0x0443, x[2]) for x in xfs)
    s += rec(0x0200, struct.pack("<HHHHH", 0, 0, 0, 0, 0))
    return s + rec(0x000A)


failures = []


def check(version, book, index, expected):
    xf = book.xf_list[index]
    got = {
        "font": xf.font_index,
        "format": book.format_map[xf.format_key].format_str if xf.format_key in book.format_map
        else "<key %d missing>" % xf.format_key,
        "locked": xf.protection.cell_locked, "hidden": xf.protection.formula_hidden,
        "vert": xf.alignment.vert_align, "wrap": xf.alignment.text_wrapped,
        "indent": xf.alignment.indent_level, "rotation": xf.alignment.rotation,
    }
    for side in ("left", "right", "top", "bottom", "diag"):
        got[side] = getattr(xf.border, side + "_line_style")
        got[side + "_colour"] = getattr(xf.border, side + "_colour_index")
    got["diag_up"], got["diag_down"] = xf.border.diag_up, xf.border.diag_down
    got["fill"] = xf.background.fill_pattern
    got["fore"] = xf.background.pattern_colour_index
    got["back"] = xf.background.background_colour_index
    for key, want in expected.items():
        if got[key] != want:
            failures.append("%s XF %d %s: got %r, want %r" % (version, index, key, got[key], want))


def main():
    formats, xfs = load(sys.argv[1])
    assert len(xfs) == 23, len(xfs)
    books = {
        "BIFF8": xlrd.open_workbook(file_contents=biff8(formats, xfs), formatting_info=True,
                                    on_demand=True),
        "BIFF5": xlrd.open_workbook(file_contents=biff5(formats, xfs), formatting_info=True,
                                    on_demand=True),
        "BIFF4": xlrd.open_workbook(file_contents=biff4(formats, xfs), formatting_info=True),
    }
    for name, book in books.items():
        if len(book.xf_list) != 23:
            failures.append("%s: %d XF records" % (name, len(book.xf_list)))

    cell15 = {"font": 0, "format": "General", "locked": 1, "hidden": 0, "vert": 2, "wrap": 0,
              "left": 0, "right": 0, "top": 0, "bottom": 0, "fill": 0, "fore": 64}
    a = {"font": 1, "format": "0.000", "locked": 1, "hidden": 1, "vert": 1, "wrap": 1,
         "left": 6, "bottom": 1, "top": 0, "right": 0, "fill": 1, "fore": 13, "back": 9}
    b = {"format": "0.00%", "rotation": 255, "fill": 3, "fore": 10, "top": 3, "right": 7,
         "left": 0, "bottom": 0}
    colours = {"left_colour": 10, "bottom_colour": 12}
    b_colours = {"top_colour": 17, "right_colour": 20}

    check("BIFF8", books["BIFF8"], 15, dict(cell15, back=65, left_colour=0))
    check("BIFF8", books["BIFF8"], 20, {"format": "0%", "font": 0})
    check("BIFF8", books["BIFF8"], 16, {"format": '_($* #,##0_);_($* (#,##0);_($* "-"_);_(@_)'})
    check("BIFF8", books["BIFF8"], 21, dict(a, **colours, indent=2, rotation=135))
    check("BIFF8", books["BIFF8"], 22, dict(b, **b_colours, back=64, diag=1, diag_colour=8,
                                            diag_up=1, diag_down=1))
    # BIFF5 keeps the 7-bit background colour: 64 (automatic) and 65 survive.
    check("BIFF5", books["BIFF5"], 15, dict(cell15, back=65, rotation=0))
    check("BIFF5", books["BIFF5"], 20, {"format": "0%"})
    check("BIFF5", books["BIFF5"], 21, dict(a, **colours, rotation=0))
    check("BIFF5", books["BIFF5"], 22, dict(b, **b_colours, back=64))
    # BIFF4: colours are 5 bits; automatic becomes 24 (text) and 25 (background),
    # the pattern's colours stand without a pattern, borders keep their colours.
    check("BIFF4", books["BIFF4"], 15, dict(cell15, fore=24))
    check("BIFF4", books["BIFF4"], 20, {"format": "0%"})
    check("BIFF4", books["BIFF4"], 21, dict(a, **colours))
    check("BIFF4", books["BIFF4"], 22, dict(b, **b_colours, rotation=0, back=25))
    for f in failures:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
