#!/usr/bin/python3
"""Writes the default workbook with our writer and checks that outside readers
see the same cells: python3-olefile (container and record walk), python3-xlrd,
Apache POI, LibreOffice headless and Gnumeric's ssconvert.

Usage: outside_readers.py WRITER WORKDIR READER [POI_CLASSPATH]
READER is one of: olefile, xlrd, poi, libreoffice, gnumeric."""
import csv
import json
import os
import shutil
import struct
import subprocess
import sys


def expected_cells(writer, path):
    out = subprocess.run([writer, path], check=True, capture_output=True, text=True).stdout
    return {(r, c): v for r, c, v in (json.loads(line) for line in out.splitlines())}


def same(want, got):
    if isinstance(want, str):
        return isinstance(got, str) and got == want
    try:
        return abs(float(got) - want) <= abs(want) * 1e-15
    except (TypeError, ValueError):
        return False


def compare(name, want, got):
    bad = []
    for key, value in want.items():
        if key not in got:
            bad.append(f"{key}: missing")
        elif not same(value, got[key]):
            g = got[key]
            bad.append(f"{key}: {str(g)[:60]!r} (len {len(str(g))}) instead of "
                       f"{str(value)[:60]!r} (len {len(str(value))})")
    extra = [k for k, v in got.items() if k not in want and v not in ("", None)]
    if extra:
        bad.append(f"unexpected cells {extra}")
    if bad:
        print(f"{name}: " + "; ".join(bad))
        return 1
    print(f"{name}: {len(want)} cells match")
    return 0


def check_olefile(path, want):
    import olefile
    ole = olefile.OleFileIO(path)
    if ole.listdir() != [["Workbook"]]:
        print("olefile: streams", ole.listdir())
        return 1
    data = ole.openstream("Workbook").read()
    pos, ids, offsets = 0, [], {}
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0x0085:
            offsets["sheet"] = struct.unpack_from("<I", data, pos + 4)[0]
        if rid == 0x0809:
            offsets.setdefault("bofs", []).append(pos)
        if rid >= 0x8000:
            print(f"olefile: placeholder {rid:04X} written at {pos}")
            return 1
        ids.append(rid)
        pos += 4 + length
    if pos != len(data) or ids[-1] != 0x000A:
        print(f"olefile: records end at {pos} of {len(data)}, last {ids[-1]:04X}")
        return 1
    if offsets.get("sheet") != offsets["bofs"][1]:
        print("olefile: BOUNDSHEET offset does not point at the sheet BOF")
        return 1
    sheet = ids[ids.index(0x0809, 1):]
    if sheet.index(0x0200) > sheet.index(0x00FD) or sheet.index(0x023E) > sheet.index(0x001D):
        print("olefile: sheet record order", [f"{i:04X}" for i in sheet])
        return 1
    print(f"olefile: {len(ids)} records, {len(data)} bytes, order as written")
    return 0


def check_xlrd(path, want):
    import xlrd
    book = xlrd.open_workbook(path)
    sh = book.sheet_by_index(0)
    if book.sheet_names() != ["Sheet1"]:
        print("xlrd: sheet names", book.sheet_names())
        return 1
    got = {}
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            if sh.cell_type(r, c) != xlrd.XL_CELL_EMPTY:
                got[(r, c)] = sh.cell_value(r, c)
    return compare("xlrd", want, got)


def check_poi(path, want, classpath, work):
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "PoiDump.java")
    out = subprocess.run(["java", "-cp", classpath, src, path], check=True,
                         capture_output=True, text=True).stdout
    got = {}
    for line in out.splitlines():
        parts = line.split("\t")
        if parts[0] == "sheet":
            if parts[1] != "Sheet1":
                print("poi: sheet name", parts[1])
                return 1
            continue
        r, c, kind, value = int(parts[0]), int(parts[1]), parts[2], parts[3]
        got[(r, c)] = value.encode().decode("unicode_escape") if kind == "S" else float(value)
    return compare("poi", want, got)


def read_csv(path):
    got = {}
    with open(path, newline="", encoding="utf-8") as f:
        for r, row in enumerate(csv.reader(f)):
            for c, value in enumerate(row):
                if value != "":
                    got[(r, c)] = value
    return got


def csv_want(want):
    # CSV loses the type; numbers are compared by value.
    return want


def compare_csv(name, want, got):
    conv = {}
    for key, value in got.items():
        if key in want and not isinstance(want[key], str):
            try:
                conv[key] = float(value)
                continue
            except ValueError:
                pass
        conv[key] = value
    return compare(name, want, conv)


def check_libreoffice(path, want, work):
    profile = os.path.join(work, "lo_profile")
    outdir = os.path.join(work, "lo_out")
    os.makedirs(outdir, exist_ok=True)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true",
                    "--outdir", outdir, path], check=True, capture_output=True, timeout=240)
    out = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".csv")
    return compare_csv("libreoffice", want, read_csv(out))


def check_gnumeric(path, want, work):
    out = os.path.join(work, "gnumeric.csv")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_stf:stf_csv", path, out], check=True,
                   capture_output=True, timeout=240)
    return compare_csv("gnumeric", want, read_csv(out))


def main():
    writer, work, reader = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "default_book.xls")
    want = expected_cells(writer, path)
    if reader == "olefile":
        return check_olefile(path, want)
    if reader == "xlrd":
        return check_xlrd(path, want)
    if reader == "poi":
        return check_poi(path, want, sys.argv[4], work)
    if reader == "libreoffice":
        return check_libreoffice(path, want, work)
    if reader == "gnumeric":
        return check_gnumeric(path, want, work)
    print("unknown reader", reader)
    return 2


if __name__ == "__main__":
    sys.exit(main())
