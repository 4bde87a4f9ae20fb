#!/usr/bin/env python3
"""The formula workloads of bench/compare.py, ours against Apache POI's:

  decode 65,536 formulas   read a book whose sheet holds 65,536 formula cells
                           (references, ranges, functions, strings, references to
                           another sheet) and decode every formula to text;
                           POI: getCellFormula
  encode 100,000 formulas  formula texts to tokens; POI: HSSFFormulaParser.parse

  bench/formula_compare.py BUILD_DIR [REPS]   these rows alone

The book is written by POI (ours does not write names and references to other
sheets yet), the texts by ours; both programs read the same files.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import compare

DECODE_ROWS = 65536
ENCODE_TEXTS = 100000


def formula_rows(build, work, reps, ok):
    """(workload, program, formulas, seconds, peak KiB) rows; none without POI."""
    if not ok.get("poi"):
        return []
    ours = os.path.join(build, "bench", "formula_bench")
    subprocess.run(["javac", "-nowarn", "-cp", compare.POI_CP, "-d", work,
                    os.path.join(compare.PEERS, "PoiFormulaBench.java")], check=True)
    poi = ["java", "-cp", work + ":" + compare.POI_CP, "PoiFormulaBench"]
    texts = os.path.join(work, "formulas.txt")
    book = os.path.join(work, "formulas.xls")
    subprocess.run([ours, "texts", texts, str(ENCODE_TEXTS)], check=True)
    subprocess.run(poi + ["book", texts, str(DECODE_ROWS), book], check=True)
    rows = []
    for workload, mine, theirs in (
            ("decode 65,536 formulas", [ours, "decode", book], poi + ["decode", book]),
            ("encode 100,000 formulas", [ours, "encode", texts], poi + ["encode", texts])):
        for name, argv in (("ours", mine), ("POI HSSF", theirs)):
            seconds, peak, out = compare.timed(argv, reps)
            rows.append((workload, name, int(out.split()[0]), seconds, peak))
    return rows


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-rel"
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory(prefix="xls-formulas-") as work:
        poi = shutil.which("javac") is not None and os.path.exists(os.path.join(compare.JAVA, "poi.jar"))
        rows = formula_rows(build, work, reps, {"poi": poi})
    print("| workload | program | formulas | median s | x POI | peak MiB |")
    print("|---|---|---:|---:|---:|---:|")
    for workload, name, count, seconds, peak in rows:
        poi = [r[3] for r in rows if r[0] == workload and r[1] != "ours"]
        print("| %s | %s | %d | %.3f | %.2f | %.1f |" % (workload, name, count, seconds,
                                                          seconds / poi[0], peak / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
