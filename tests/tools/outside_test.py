#!/usr/bin/python3
"""The driver of the outside programs (outside.py) and the round trip's
blame (reader_roundtrip_check.py): failures carry the programs' own errors,
name the file, and a time-out leaves no process behind."""
import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "biff"))
import outside  # noqa: E402
import reader_roundtrip_check  # noqa: E402


def alive(pid):
    """True while `pid` runs (a zombie waiting for its reaper counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class Driver(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kanban-outside-test-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def test_an_unreadable_input_fails_with_libreoffices_own_error(self):
        good = self.path("good.csv")
        with open(good, "w") as f:
            f.write("1,a\n")
        unreadable = self.path("unreadable.xls")
        os.mkdir(unreadable)  # a folder where the book should be
        with self.assertRaises(outside.OutsideError) as caught:
            outside.convert([good, unreadable], "fods", self.path("out"), work=self.work)
        message = str(caught.exception)
        self.assertIn("LibreOffice made no fods from " + unreadable, message)
        self.assertIn("Error: source file could not be loaded", message)
        self.assertIn("try 2", message)  # tried once more
        self.assertEqual(caught.exception.missing, [unreadable])
        self.assertEqual(list(caught.exception.made), [good])

    def test_a_conversion_gives_each_source_its_files(self):
        sources = [self.path(n) for n in ("one.csv", "two.csv")]
        for s in sources:
            with open(s, "w") as f:
                f.write("1,%s\n" % os.path.basename(s))
        made = outside.convert(sources, "xls:MS Excel 97", self.path("out"), work=self.work)
        self.assertEqual(made, {s: [self.path("out/%s.xls" % os.path.basename(s)[:-4])]
                                for s in sources})

    def test_sources_of_one_name_are_refused_before_libreoffice_starts(self):
        with self.assertRaises(ValueError):
            outside.convert([self.path("a/book.xls"), self.path("b/book.xls")], "fods",
                            self.path("out"))

    def test_gnumeric_failure_holds_its_own_error(self):
        with self.assertRaises(outside.OutsideError) as caught:
            outside.ssconvert(self.path("missing.xls"), self.path("out.csv"))
        message = str(caught.exception)
        self.assertIn("Gnumeric made no " + self.path("out.csv"), message)
        self.assertIn("No such file or directory", message)

    def test_java_failure_holds_the_jvms_stderr(self):
        garbage = self.path("garbage.xls")
        with open(garbage, "wb") as f:
            f.write(b"not a compound document" * 40)
        with self.assertRaises(outside.OutsideError) as caught:
            outside.java([os.path.join(HERE, "PoiDump.java")], "PoiDump", [garbage])
        self.assertIn("NotOLE2FileException", str(caught.exception))

    def test_exit_status_and_output_are_both_checked(self):
        for script, wanted in [("echo out; echo err >&2; exit 3", ["exit status 3", "err", "out"]),
                               ("exit 1", ["exit status 1", "(it printed nothing)"])]:
            with self.subTest(script=script):
                with self.assertRaises(outside.OutsideError) as caught:
                    outside.run(["sh", "-c", script], "the shell", 30)
                for text in wanted:
                    self.assertIn(text, str(caught.exception))
        self.assertEqual(outside.run(["sh", "-c", "echo fine"], "the shell", 30).stdout, "fine\n")

    def test_a_time_out_kills_the_whole_process_group(self):
        pidfile = self.path("child.pid")
        start = time.monotonic()
        with self.assertRaises(outside.OutsideError) as caught:
            outside.run(["sh", "-c", "sleep 60 & echo $! > %s; echo waiting >&2; wait" % pidfile],
                        "the shell", 2)
        self.assertLess(time.monotonic() - start, 30)
        self.assertIn("did not finish in 2 s", str(caught.exception))
        self.assertIn("waiting", str(caught.exception))
        with open(pidfile) as f:
            child = int(f.read())
        deadline = time.monotonic() + 10
        while alive(child) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(alive(child), "the shell's child outlived the time-out")


class RoundTripBlame(unittest.TestCase):
    def test_a_failed_read_names_the_file_and_never_passes(self):
        err = outside.OutsideError("it broke")
        cells = ["S\t0\t0\tn:1"]
        cases = [
            (cells, cells, []),
            (cells, err, ["libreoffice cannot read the copy: it broke"]),
            (err, cells, ["libreoffice cannot read the original: it broke"]),
            (err, err, ["libreoffice cannot read the original nor the copy: it broke | it broke"]),
            (cells, ["S\t0\t0\tn:2"], ["libreoffice sees other cells in the copy (1 vs 1)"]),
        ]
        for before, after, want in cases:
            with self.subTest(before=before, after=after):
                views = {"libreoffice": {"o.xls": before, "c.xls": after}}
                got = reader_roundtrip_check.compare_outside(views, "o.xls", "c.xls")
                self.assertEqual(len(got), len(want), got)
                for g, w in zip(got, want):
                    self.assertTrue(g.startswith(w), (g, w))

    def test_a_known_refusal_needs_the_same_refusal_of_the_copy(self):
        known = outside.OutsideError("POI could not read: WINDOW2 was not found")
        other = outside.OutsideError("POI could not read: something else")
        cells = ["S\t0\t0\tn:1"]
        for after, problems in [(known, 0), (cells, 1), (other, 1)]:
            with self.subTest(after=after):
                views = {"poi": {"o.xls": known, "c.xls": after}}
                got = reader_roundtrip_check.compare_outside(views, "o.xls", "c.xls")
                self.assertEqual(len(got), problems, got)


if __name__ == "__main__":
    unittest.main()
