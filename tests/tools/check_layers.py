#!/usr/bin/env python3
"""Checks the #include lines of the engine and the board against the layers of
docs/architecture.md.

    check_layers.py SOURCE_DIR

The page's "Layers" table names each layer, the files it holds (patterns in
backticks; a file belongs to the layer of its most specific pattern, the one
with the most characters other than '*') and the layers it may include. A
file may always include files of its own layer. Exit status 1 lists every
include against the directions, and every file no pattern names.
"""
import fnmatch
import pathlib
import re
import sys

FOLDERS = ("app", "workbook", "biff", "formula", "drawing")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(page):
    """[(name, [patterns], {allowed})] from the table under '## Layers'."""
    layers = []
    in_section = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_section = line.strip() == "## Layers"
            continue
        if not in_section or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or cells[0] in ("layer", "") or set(cells[0]) <= {"-", ":"}:
            continue
        patterns = re.findall(r"`([^`]+)`", cells[1])
        allowed = {a.strip() for a in cells[2].split(",") if a.strip() not in ("", "-", "—")}
        layers.append((cells[0], patterns, allowed))
    if not layers:
        sys.exit(f"{page}: no '## Layers' table")
    names = {name for name, _, _ in layers}
    for name, _, allowed in layers:
        unknown = allowed - names
        if unknown:
            sys.exit(f"{page}: layer '{name}' names unknown layers {sorted(unknown)}")
    return layers


def layer_of(path, layers):
    best, weight, tied = None, -1, False
    for name, patterns, _ in layers:
        for pattern in patterns:
            if fnmatch.fnmatchcase(path, pattern):
                w = len(pattern.replace("*", ""))
                if w > weight:
                    best, weight, tied = name, w, False
                elif w == weight and name != best:
                    tied = True
    return None if tied else best


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_layers.py SOURCE_DIR")
    root = pathlib.Path(sys.argv[1]).resolve()
    layers = read_layers(root / "docs" / "architecture.md")
    allowed = {name: a | {name} for name, _, a in layers}
    files = sorted(
        p.relative_to(root).as_posix()
        for folder in FOLDERS
        for p in (root / folder).rglob("*")
        if p.suffix in (".h", ".cpp")
    )
    where = {f: layer_of(f, layers) for f in files}
    problems = [f"{f}: no single layer of docs/architecture.md holds it" for f in files if where[f] is None]
    for f in files:
        if where[f] is None:
            continue
        for number, line in enumerate((root / f).read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or m.group(1) not in where or where[m.group(1)] is None:
                continue
            target = where[m.group(1)]
            if target not in allowed[where[f]]:
                problems.append(f"{f}:{number}: includes {m.group(1)}: "
                                f"{where[f]} may not include {target}")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{len(files)} files, includes follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
