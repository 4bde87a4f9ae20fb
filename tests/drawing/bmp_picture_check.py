#!/usr/bin/env python3
"""A bitmap loaded from a .bmp file shows in LibreOffice.

    bmp_picture_check.py BMP_PICTURE_BOOK IN OUT

BMP_PICTURE_BOOK puts a 16 x 16 bitmap (822 bytes as a .bmp file) in place of
the first picture of IN, which a picture frame shows, and writes OUT. POI must
list it as a DIB picture of the bitmap without its 14-byte file header, and
LibreOffice, saving OUT as .ods, must keep one image of it.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import readers  # noqa: E402


def main():
    tool, source, out = sys.argv[1:4]
    r = subprocess.run([tool, source, out], capture_output=True, text=True)
    if r.returncode != 0:
        print("FAIL the tool: " + r.stderr.strip())
        return 1
    problems = []
    poi = readers.poi_pictures([out])[out]
    if isinstance(poi, Exception) or [p[:3] for p in poi] != [(7, "dib", 808)]:
        problems.append("POI lists %r, not the 808-byte DIB" % (poi,))
    with tempfile.TemporaryDirectory(prefix="kanban-bmp-") as work:
        images = readers.libreoffice_pictures([out], work)[out]
    if isinstance(images, Exception) or len(images) != 1:
        problems.append("LibreOffice keeps %r, not one image" % (images,))
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   POI %r, LibreOffice %r" % (poi, images))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
