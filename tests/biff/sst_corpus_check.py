#!/usr/bin/python3
"""Compares the shared strings the engine reads from workbooks of other
programs with those python3-xlrd reads from the same SST records. When
LibreOffice is installed, a workbook of long strings that it writes (split
across many CONTINUE records) takes part too."""
import csv
import shutil
import os
import struct
import subprocess
import sys
import tempfile

import olefile
from xlrd.book import unpack_SST_table

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import outside  # noqa: E402


def xlrd_strings(path):
    stream = olefile.OleFileIO(path).openstream("Workbook").read()
    pos = 0
    pieces = None
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        data = stream[pos + 4:pos + 4 + length]
        if rid == 0x00FC:
            pieces = [data]
        elif rid == 0x003C and pieces is not None:
            pieces.append(data)
        elif pieces is not None:
            break
        pos += 4 + length
    count = struct.unpack_from("<I", pieces[0], 4)[0]
    strings, _ = unpack_SST_table(pieces, count)
    return strings


def libreoffice_workbook(tmp):
    rows = []
    for i in range(40):
        if i % 4 == 0:
            t = "L%d " % i + "".join(chr(0xC0 + (k * 7 + i) % 60) if k % 5 == 0 else "x"
                                     for k in range(9000 + i * 300))
        elif i % 4 == 1:
            t = "W%d " % i + "".join("中文生产"[k % 4] if k % 3 else "a"
                                     for k in range(6000 + i * 200))
        elif i % 4 == 2:
            t = "short %d é" % i
        else:
            t = "混合 %d" % i
        rows.append([t, "k%d" % i])
    source = os.path.join(tmp, "lo_long.csv")
    with open(source, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows(rows)
    return outside.convert_one(source, "xls", os.path.join(tmp, "lo"), work=tmp,
                               infilter="CSV:44,34,76,1")


def main():
    binary, data = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        files = [os.path.join(data, n) for n in sorted(os.listdir(data)) if n.endswith(".xls")]
        env = dict(os.environ, KANBAN_SST_DUMP=tmp)
        if shutil.which("libreoffice"):
            extra = libreoffice_workbook(tmp)
            env["KANBAN_SST_EXTRA"] = extra
            files.append(extra)
        subprocess.run([binary, "--gtest_filter=SSTCorpus.*"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        for path in files:
            name = os.path.basename(path)
            with open(os.path.join(tmp, name + ".txt")) as f:
                ours = [bytes.fromhex(line.strip()).decode("utf-16-le") for line in f]
            theirs = xlrd_strings(path)
            if ours != theirs:
                bad = next(i for i, (a, b) in enumerate(zip(ours + [None], theirs + [None]))
                           if a != b)
                sys.exit("%s: string %d differs: %r" % (name, bad, (ours + [None])[bad]))
            print("%s: %d strings equal" % (name, len(ours)))


if __name__ == "__main__":
    try:
        main()
    except outside.OutsideError as e:
        sys.exit(str(e))
