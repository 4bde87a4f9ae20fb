#!/usr/bin/env python3
"""Another program's button without caption, given one by the engine, as
LibreOffice shows it.

    caption_button_check.py BOOKMAKER XLSDUMP IN WORKDIR

IN is a Gnumeric book whose second sheet holds a check box and a button
without caption, which has no text records after its OBJ record. BOOKMAKER
(samples/caption_button_book.cpp) gives that button the caption "Stop line"
and writes the book; the engine reads the result without a read-log entry,
and LibreOffice's .ods shows both sheets' form controls as in IN, the new
caption in place of the empty one.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402
import readers  # noqa: E402


def lo_view(ods):
    return readers.ods_form_controls(ods.read("content.xml"))


def main():
    maker, dump, source, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    book = os.path.join(work, "caption_button.xls")
    outside.run([maker, source, book], "the book maker", 120)
    problems = []
    log = outside.run([dump, book, "--count"], "xlsdump", 60)
    if log.stderr.strip():
        problems.append("our reading logs: " + log.stderr.strip())
    views = readers.libreoffice_ods([source, book], work, "lo-ods", lo_view)
    for path in (source, book):
        if isinstance(views[path], Exception):
            problems.append(str(views[path]))
    if not problems:
        want = sorted(("form:button", c[1], c[2], c[3], "Stop line")
                      if c[0] == "form:button" and c[4] == "" else c for c in views[source])
        if want == views[source]:
            problems.append("LibreOffice shows no button without caption in %s: %r"
                            % (source, views[source]))
        if views[book] != want:
            problems.append("LibreOffice's form controls are %r, not %r" % (views[book], want))
    return readers.report(problems)


if __name__ == "__main__":
    sys.exit(main())
