#!/usr/bin/python3
"""Compares the compound-document layer with python3-olefile and Apache POI.

  olefile_check.py TOOL WORKDIR written       our documents, read by olefile
  olefile_check.py TOOL WORKDIR poi           our documents, read by POI
  olefile_check.py TOOL WORKDIR read FILE...  others' documents, read by us
  olefile_check.py TOOL WORKDIR copy FILE...  open, copy and write others' documents
  olefile_check.py TOOL WORKDIR extra FILE... keep extra objects and write them back
  olefile_check.py TOOL WORKDIR produce       documents made here by LibreOffice,
                                              Gnumeric and xlwt, read by us
"""
import os
import shutil
import struct
import subprocess
import sys

import olefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import readers  # noqa: E402

FAILURES = []


def olefile_dump(path):
    return readers.olefile_tree(path, FAILURES)


def tool_dump(tool, path):
    out = subprocess.run([tool, 'dump', path], check=True, capture_output=True, text=True).stdout
    return sorted(out.splitlines())


def compare(label, want, got):
    if want != got:
        FAILURES.append('%s differs:\n  expected: %s\n  got:      %s' % (
            label, '\n            '.join(sorted(set(want) - set(got))),
            '\n            '.join(sorted(set(got) - set(want)))))
    else:
        print('ok   %s (%d elements)' % (label, len(want) - 1))


def written(tool, work):
    subprocess.run([tool, 'write', work], check=True)
    names = sorted(f for f in os.listdir(work) if f.endswith('.cfb'))
    if len(names) != 6:
        FAILURES.append('expected 6 documents, got %s' % names)
    for name in names:
        path = os.path.join(work, name)
        if not olefile.isOleFile(path):
            FAILURES.append('%s: olefile says it is no compound document' % name)
            continue
        compare(name + ' via olefile', tool_dump(tool, path), olefile_dump(path))
    # Writing the same content again gives the same bytes.
    again = os.path.join(work, 'again')
    os.makedirs(again, exist_ok=True)
    subprocess.run([tool, 'write', again], check=True)
    for name in names:
        with open(os.path.join(work, name), 'rb') as a, open(os.path.join(again, name), 'rb') as b:
            if a.read() != b.read():
                FAILURES.append('%s: second write gives other bytes' % name)
    with open(os.path.join(work, 'big10.cfb'), 'rb') as f:
        if struct.unpack_from('<I', f.read(512), 72)[0] < 1:
            FAILURES.append('big10.cfb has no DIFAT sector')


def poi(tool, work):
    subprocess.run([tool, 'write', work], check=True)
    names = sorted(f for f in os.listdir(work) if f.endswith('.cfb'))
    paths = [os.path.join(work, n) for n in names]
    dumps = readers.poi_trees(paths)
    for p in paths:
        compare(os.path.basename(p) + ' via POI', tool_dump(tool, p), dumps.get(p, []))


def read(tool, files):
    for path in files:
        compare(os.path.basename(path) + ' read by us', olefile_dump(path), tool_dump(tool, path))


def copy(tool, work, files):
    for path in files:
        out = os.path.join(work, 'copy-' + os.path.basename(path))
        subprocess.run([tool, 'copy', path, out], check=True)
        compare(os.path.basename(path) + ' copied', olefile_dump(path), olefile_dump(out))


def extra(tool, work, files):
    """Keeping and writing back: every storage and every root stream but the
    book stream survives."""
    for path in files:
        out = os.path.join(work, 'extra-' + os.path.basename(path))
        subprocess.run([tool, 'extra', path, out], check=True)
        # The root's class id belongs to the new document, not to the kept objects.
        want = [l for l in olefile_dump(path) if not l.startswith('R')]
        got = [l for l in olefile_dump(out) if not l.startswith('R')]
        compare(os.path.basename(path) + ' kept and written', want, got)


def produce(tool, work):
    csv = os.path.join(work, 'table.csv')
    with open(csv, 'w') as f:
        for r in range(200):
            f.write('%d,text %d,%f\n' % (r, r, r / 7.0))
    small = os.path.join(work, 'small.csv')
    with open(small, 'w') as f:
        f.write('1,a\n')
    converted = readers.outside.convert([csv, small], 'xls:MS Excel 97', os.path.join(work, 'lo'),
                                        work=work)
    made = [converted[csv][0], converted[small][0]]
    with olefile.OleFileIO(made[-1]) as ole:
        if ole.get_size('Workbook') >= 4096:
            FAILURES.append('LibreOffice small.xls: Workbook not in the mini stream')
    made.append(readers.outside.ssconvert(csv, os.path.join(work, 'gnumeric.xls'),
                                          'Gnumeric_Excel:excel_biff8'))
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet('Sheet1')
    for r in range(50):
        sheet.write(r, 0, r)
        sheet.write(r, 1, 'row %d' % r)
    xw = os.path.join(work, 'xlwt.xls')
    book.save(xw)
    made.append(xw)
    read(tool, made)


def main():
    tool, work, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    if mode == 'written':
        written(tool, work)
    elif mode == 'poi':
        poi(tool, work)
    elif mode == 'read':
        read(tool, sys.argv[4:])
    elif mode == 'copy':
        copy(tool, work, sys.argv[4:])
    elif mode == 'extra':
        extra(tool, work, sys.argv[4:])
    elif mode == 'produce':
        produce(tool, work)
    else:
        sys.exit('unknown mode ' + mode)
    for f in FAILURES:
        print('FAIL ' + f)
    sys.exit(1 if FAILURES else 0)


if __name__ == '__main__':
    main()
