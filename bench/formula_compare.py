#!/usr/bin/python3
"""The formula workloads of bench/compare.py, ours against Apache POI's:

  decode 65,536 formulas   read a book whose sheet holds 65,536 formula cells
                           (references, ranges, functions, strings, references to
                           another sheet) and decode every formula to text;
                           POI: getCellFormula
  encode 100,000 formulas  formula texts to tokens; POI: HSSFFormulaParser.parse

  /usr/bin/python3 bench/formula_compare.py BUILD_DIR [REPS]   these rows alone

The book is written by POI, the texts by ours; both programs read the same files, and each
must report every formula done.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import compare

DECODE_ROWS = 65536
ENCODE_TEXTS = 100000


def formula_groups(build, work, reps, ok, table):
    """Adds the formula workloads to `table` (compare.Table); none without POI."""
    if not ok.get("poi"):
        return
    ours = os.path.join(build, "bench", "formula_bench")
    subprocess.run(["javac", "-nowarn", "-cp", compare.POI_CP, "-d", work,
                    os.path.join(compare.PEERS, "PoiFormulaBench.java")], check=True)
    poi = ["java", "-cp", work + ":" + compare.POI_CP, "PoiFormulaBench"]
    texts = os.path.join(work, "formulas.txt")
    book = os.path.join(work, "formulas.xls")
    subprocess.run([ours, "texts", texts, str(ENCODE_TEXTS)], check=True)
    subprocess.run(poi + ["book", texts, str(DECODE_ROWS), book], check=True)
    for workload, writer, count, mine, theirs in (
            ("decode 65,536 formulas", "POI", DECODE_ROWS, [ours, "decode", book],
             poi + ["decode", book]),
            ("encode 100,000 formulas", "-", ENCODE_TEXTS, [ours, "encode", texts],
             poi + ["encode", texts])):
        progs = [("ours", mine, None), ("POI HSSF", theirs, None)]
        times, outputs = compare.rounds(progs, reps)
        results = []
        for name, argv, _ in progs:
            if isinstance(times[name], str):
                results.append((name, None, times[name], 0, None))
                continue
            done = int(outputs[name].split()[0])
            refusal = None if done == count else "%d formulas of %d" % (done, count)
            results.append((name, done, times[name], compare.peak_of(argv), refusal))
        table.group(workload, writer, results)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-rel"
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    poi = shutil.which("javac") is not None and os.path.exists(os.path.join(compare.JAVA, "poi.jar"))
    table = compare.Table()
    with tempfile.TemporaryDirectory(prefix="xls-formulas-") as work:
        formula_groups(build, work, reps, {"poi": poi}, table)
    table.print()
    return 1 if table.failed else 0


if __name__ == "__main__":
    sys.exit(main())
