#!/usr/bin/env python3
"""xlsdump and xlscopy report what went wrong as people read it, and at once.

    tool_messages_check.py XLSDUMP XLSCOPY ENCRYPTED_BOOK PLAIN_BOOK

The reader's position prefix and its message stand on lines of their own; a
file that cannot be opened names the system's reason; a fifo is refused
rather than read (the check would hang otherwise) and, as a copy's target,
stays a fifo.
"""
import os
import stat
import subprocess
import sys
import tempfile


def run(args):
    r = subprocess.run(args, capture_output=True, timeout=60)
    return r.returncode, r.stderr.decode("utf-8", "replace")


def main():
    xlsdump, xlscopy, encrypted, plain = sys.argv[1:5]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        fifo = os.path.join(tmp, "fifo.xls")
        os.mkfifo(fifo)
        missing = os.path.join(tmp, "missing.xls")
        cases = [
            ([xlsdump, encrypted], None),
            ([xlsdump, missing], 'Cannot open file "%s": No such file or directory\n' % missing),
            ([xlsdump, fifo], 'Cannot open file "%s": not a regular file\n' % fifo),
            ([xlscopy, fifo, os.path.join(tmp, "copy.xls")],
             'Cannot open file "%s": not a regular file\n' % fifo),
            ([xlscopy, plain, fifo], 'Cannot replace file "%s": not a regular file\n' % fifo),
        ]
        for args, expected in cases:
            code, err = run(args)
            if expected is None:
                lines = err.split("\n")
                ok = (len(lines) == 3 and lines[0].startswith("Error on reading record # ")
                      and "\r" not in err and lines[1] == "File is encrypted. Password required."
                      and lines[2] == "")
            else:
                ok = err == expected
            if code != 1 or not ok:
                failures.append("%s: exit %d, stderr %r" % (" ".join(args), code, err))
        if not stat.S_ISFIFO(os.stat(fifo).st_mode):
            failures.append("the fifo was replaced")
        if sorted(os.listdir(tmp)) != ["fifo.xls"]:
            failures.append("files left: %s" % sorted(os.listdir(tmp)))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
