"""The frame of the checks that copy many books and compare each copy with its
original: the outside readers' views of both, what a copy shows otherwise,
and the report.

Every function takes `results`, {original: [problem]}, and adds to it.
"""
import outside
import readers


def outside_views(pairs, results, views_of):
    """{reader: {path: view or OutsideError}} of every original and copy of
    `pairs` ([(original, copy)]), from `views_of` ([(reader, read(paths))]),
    asked in turn. A reader that fails as a whole fails every pair, and those
    after it are not asked: their views are left out."""
    paths = [p for pair in pairs for p in pair]
    views = {}
    try:
        for reader, read in views_of:
            views[reader] = read(paths)
    except outside.OutsideError as e:
        for original, _ in pairs:
            results[original].append(str(e))
    return views


def add_copy_differences(views, pairs, results):
    """Each reader's view of a copy that is not its view of the original."""
    for original, copied in pairs:
        for reader, seen in views.items():
            results[original] += readers.copy_differs(reader, seen, original, copied)


def report(files, results, detail=lambda path: ""):
    """Prints a FAIL line with the problems or an ok line (and `detail`) per
    file, then the count; returns the exit status."""
    failed = 0
    for path in files:
        if results[path]:
            failed += 1
            print("FAIL %s: %s" % (path, "; ".join(results[path])))
        else:
            print("ok   %s%s" % (path, detail(path)))
    print("%d passed, %d failed" % (len(files) - failed, failed))
    return 1 if failed else 0
