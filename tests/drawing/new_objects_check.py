#!/usr/bin/env python3
"""A new workbook with one object of each kind, written by the engine, as
outside readers see it.

    new_objects_check.py BOOKMAKER XLSDUMP JPEG_BOOK PNG_BOOK MACRO_BOOK WORKDIR

BOOKMAKER (samples/new_objects_book.cpp) writes the book; the engine reads it
back without a read-log entry; xlrd finds its note with the author; POI lists
every shape at its corners, the comment, and both pictures with the bytes of
the files the maker loaded them from;
LibreOffice's .ods shows the note, the text box, the rectangle and the sun,
both pictures and the three controls at their cells, the list boxes linked to
their cells and A1:A6, and the button with its caption. (LibreOffice's .ods
holds no note authors, of any workbook's notes: xlrd and POI check it.)

The maker also adds a button to MACRO_BOOK, a book with a macro project and a
button of its own, running the same macro by the name that stands for it:
LibreOffice's .ods has both buttons run that macro of the project. (It shows
no script for the new book's button, whose name is no macro of a project.)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import outside  # noqa: E402
import readers  # noqa: E402

NOTES = [("Sheet1", 1, 1, "Shift lead", "Check the belt")]

POI_SHAPES = [
    "Sheet1\tS\t0\tHSSFTextbox\tLine A running\t1,8-3,11",
    "Sheet1\tS\t0\tHSSFComment\tCheck the belt\t2,0-4,4",
    "Sheet1\tS\t0\tHSSFSimpleShape\t\t5,8-7,11",
    "Sheet1\tS\t0\tHSSFSimpleShape\t\t8,8-9,11",
    "Sheet1\tS\t0\tHSSFPicture\t\t1,13-3,19",
    "Sheet1\tS\t0\tHSSFPicture\t\t5,13-7,19",
    "Sheet1\tS\t0\tHSSFSimpleShape\t\t3,1-5,5",
    "Sheet1\tS\t0\tHSSFCombobox\t\t6,1-8,2",
    "Sheet1\tS\t0\tHSSFSimpleShape\t\t10,1-11,2",
    "Sheet1\tC\t1\t1\tShift lead\tCheck the belt",
]

# (element, row, column, text) by the cell each stands in.
LO_CELL_OBJECTS = {"Sheet1": sorted([
    ("office:annotation", 1, 1, "Check the belt"),
    ("draw:custom-shape", 8, 1, "Line A running"),
    ("draw:custom-shape", 8, 5, ""),
    ("draw:custom-shape", 8, 8, ""),
    ("draw:image", 13, 1, ""),
    ("draw:image", 13, 5, ""),
    ("draw:control", 1, 3, ""),
    ("draw:control", 1, 6, ""),
    ("draw:control", 1, 10, ""),
])}

# (element, linked cell, source range, caption); the names are LibreOffice's.
LO_FORMS = sorted([
    ("form:listbox", "Sheet1.B2", "Sheet1.A1:Sheet1.A6", ""),
    ("form:listbox", "Sheet1.D7", "Sheet1.A1:Sheet1.A6", ""),
    ("form:button", "", "", "Start run"),
])

# (element, caption, event, script) of the macro book's buttons.
MACRO_SCRIPT = ("vnd.sun.star.script:VBAProject.Module2.Repair_Result_Formula"
                "?language=Basic&location=document")
LO_MACRO_SCRIPTS = sorted([
    ("form:button", "Repair Results\nColumns", "form:performaction", MACRO_SCRIPT),
    ("form:button", "Repair again", "form:performaction", MACRO_SCRIPT),
])


def lo_view(ods):
    content = ods.read("content.xml")
    forms = sorted(c[:1] + c[2:] for c in readers.ods_form_controls(content))
    return readers.ods_cell_objects(content), forms, readers.ods_form_scripts(content)


def main():
    maker, dump, jpeg_book, png_book, macro_source, work = sys.argv[1:7]
    os.makedirs(work, exist_ok=True)
    book = os.path.join(work, "new_objects.xls")
    macro_book = os.path.join(work, "macro_button.xls")
    outside.run([maker, jpeg_book, png_book, work, book, macro_source, macro_book],
                "the book maker", 120)
    problems = []
    log = outside.run([dump, book, "--count"], "xlsdump", 60)
    if log.stderr.strip():
        problems.append("our reading logs: " + log.stderr.strip())
    notes = readers.xlrd_notes(book)
    if notes != NOTES:
        problems.append("xlrd finds the notes %r" % notes)

    shapes = readers.poi_shapes([book])[book]
    if isinstance(shapes, Exception) or shapes != POI_SHAPES:
        problems.append("POI lists %r" % shapes)
    files = []
    for name, fmt, ext in (("belt.jpg", 5, "jpeg"), ("logo.png", 6, "png")):
        with open(os.path.join(work, name), "rb") as f:
            data = f.read()
        files.append((fmt, ext, len(data), "%016x" % readers.fnv(data)))
    pictures = readers.poi_pictures([book])[book]
    if pictures != files:
        problems.append("POI's pictures are %r, not those loaded %r" % (pictures, files))

    views = readers.libreoffice_ods([book, macro_book], work, "lo-ods", lo_view)
    view = views[book]
    if isinstance(view, Exception):
        problems.append(str(view))
    else:
        objects, forms, _ = view
        if objects != LO_CELL_OBJECTS:
            problems.append("LibreOffice shows %r" % objects)
        if forms != LO_FORMS:
            problems.append("LibreOffice's form controls are %r" % forms)
    view = views[macro_book]
    if isinstance(view, Exception):
        problems.append(str(view))
    elif view[2] != LO_MACRO_SCRIPTS:
        problems.append("LibreOffice's buttons of the macro book run %r" % (view[2],))

    return readers.report(problems)


if __name__ == "__main__":
    sys.exit(main())
