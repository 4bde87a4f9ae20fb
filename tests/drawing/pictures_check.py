#!/usr/bin/env python3
"""A copy keeps the pictures of its workbook, as Apache POI and LibreOffice see them.

    pictures_check.py XLSCOPY WORKDIR FILE...

For every FILE: `XLSCOPY FILE copy` writes it again; the pictures POI lists
(getAllPictures: format, size and a digest of the bytes, in store order) must
be the same in the copy as in the original, and so must the images
LibreOffice keeps when it saves each as .ods. Every original and copy is read
by one JVM and one LibreOffice call. A book without pictures in the
original fails: it would check nothing.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import copy_checks  # noqa: E402
import readers  # noqa: E402


def main():
    copy, work, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    results, pairs = {}, []
    for path in files:
        stem, ext = os.path.splitext(os.path.basename(path))
        out = os.path.join(work, stem + ".copy" + ext)
        r = subprocess.run([copy, path, out], capture_output=True, text=True)
        if r.returncode != 0:
            results[path] = ["write: " + r.stderr.strip()]
            continue
        results[path] = []
        pairs.append((path, out))
    views = copy_checks.outside_views(pairs, results, (
        ("poi", readers.poi_pictures),
        ("libreoffice", lambda paths: readers.libreoffice_pictures(paths, work))))
    copy_checks.add_copy_differences(views, pairs, results)
    for original, _ in pairs:
        if "poi" in views and views["poi"].get(original) == []:
            results[original].append("POI sees no picture in the original")

    def pictures(path):
        seen = views.get("poi", {}).get(path, [])
        return " (%d pictures)" % (len(seen) if isinstance(seen, list) else 0)

    return copy_checks.report(files, results, pictures)


if __name__ == "__main__":
    sys.exit(main())
