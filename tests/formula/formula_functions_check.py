#!/usr/bin/python3
"""Our built-in function table against the one Apache POI ships.

Usage: formula_functions_check.py FORMULA_BOOK

For every function id POI knows: the same name, not flagged as unsupported by
us, and the same kind of call (a fixed argument count written as tFunc, a
variable one as tFuncVar). POI knows worksheet functions only, so this also
shows that none of them is flagged. Argument counts themselves differ in
places (the format's programs accept more than the table says) and only
choose the token kind, so they are not compared.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import readers  # noqa: E402

UNSUPPORTED = 255


def ours(formula_book):
    run = subprocess.run([formula_book, "--functions"], capture_output=True, check=True)
    table = {}
    for line in run.stdout.decode("utf-8").splitlines():
        fid, name, least, largest = line.split("\t")
        table[int(fid)] = (name, int(least), int(largest))
    return table


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    table, poi = ours(argv[0]), readers.poi_functions()
    failures = []
    for fid, (name, least, largest) in sorted(poi.items()):
        mine = table.get(fid)
        if mine is None:
            failures.append("%d %s: not in our table" % (fid, name))
        elif mine[0] != name:
            failures.append("%d: ours %s, POI %s" % (fid, mine[0], name))
        elif mine[1] == UNSUPPORTED:
            failures.append("%d %s: flagged unsupported, POI knows it" % (fid, name))
        elif (mine[1] == mine[2]) != (least == largest):
            failures.append("%d %s: ours %d/%d, POI %d/%d" % (fid, name, mine[1], mine[2],
                                                             least, largest))
    print("%d of POI's %d functions agree with our table of %d rows"
          % (len(poi) - len(failures), len(poi), len(table)))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
