#!/usr/bin/python3
"""Times the engine and its peers on the same files; prints one table.

  /usr/bin/python3 bench/compare.py BUILD_DIR [REPS]

The books read are written at bench time by other programs (xlwt, LibreOffice,
Gnumeric, POI) and by ours, all from the same content: the standard sheet of
ROWS x 10 cells (even columns numbers, odd columns strings, half of them
unique), every even row ending in two bordered blank cells in the peers'
books. Each book, and every writer's output, is read back with python3-xlrd
and must give exactly the standard cells before any time on it is shown.

Every program runs as its own process, timed from start to exit (so start-up,
e.g. the JVM's, counts). Within a workload the programs run one after another,
REPS rounds, each round starting with the next program, so ours and each peer
are timed in alternation; the table gives
each median and the median over the rounds of each program's time over the
fastest peer's in the same round. Peak memory is the process's maximum
resident set as /usr/bin/time sees it in one more run. Each reader prints the
non-blank cells it saw; a row whose count differs from the content's is
refused (and the run exits 1), and so is a writer whose output differs.
"""
import csv
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "peers")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
import readers  # noqa: E402  the project's driver of outside readers

JAVA = "/usr/share/java"
POI_CP = ":".join(os.path.join(JAVA, j) for j in
                  ["poi.jar", "commons-collections4.jar", "commons-math3.jar", "commons-codec.jar"])
PY = "/usr/bin/python3"
COLS = 10
BIG, SMALL, SHEETS = 65536, 1000, 10
# The 6.5M-cell book takes the slow peers a minute a run: fewer rounds there.
BIG_BOOK_REPS = 3


class Failed(Exception):
    pass


def run(argv, out, err, cwd=None):
    """Runs argv with its output to the files out and err; returns the wall seconds."""
    for f in (out, err):
        f.seek(0)
        f.truncate()
    actions = [(os.POSIX_SPAWN_DUP2, out.fileno(), 1), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)]
    t0 = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    seconds = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        err.seek(0)
        text = err.read().decode("utf-8", "replace").strip().splitlines()
        raise Failed(text[-1][:120] if text else "exit status %d" % os.waitstatus_to_exitcode(status))
    return seconds


def peak_of(argv, before=None):
    """The peak resident KiB of one more run under /usr/bin/time."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(mode="r") as rss:
        if before:
            before()
        run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, out, err)
        return int(rss.read().split()[-1])


def csv_cells(paths):
    cells = 0
    for path in paths:
        with open(path, newline="", encoding="utf-8", errors="replace") as f:
            for row in csv.reader(f):
                cells += sum(1 for v in row if v != "")
    return cells


def standard_value(r, c):
    if c % 2 == 0:
        return r * 0.5 + c
    if (r + c // 2) % 2 == 0:
        return "批次" + str(r * 10 + c)
    return "正常" + str(c)


def check_book(path, rows, sheets):
    """None when xlrd sees exactly the standard cells on `sheets` sheets, else
    what differs."""
    names, count = [], 0
    try:
        for sheet, r, c, kind, value in readers.xlrd_each_cell(path):
            if not names or names[-1] != sheet:
                names.append(sheet)
            want = standard_value(r, c) if r < rows and c < COLS else None
            got = value if kind in "ns" else (kind, value)
            if want is None or got != want or (kind == "n") != isinstance(want, float):
                return "xlrd sees %r at sheet %d, row %d, column %d" % (got, len(names), r, c)
            count += 1
    except Exception as e:  # xlrd's own error, shown as it is
        return "xlrd cannot read it: %s" % e
    if len(names) != sheets or count != rows * COLS * sheets:
        return "xlrd sees %d cells on %d sheets" % (count, len(names))
    return None


def prepare(work):
    """Builds the peers that need it; returns the available ones."""
    ok = {"xlrd": True, "xlwt": True}
    ok["poi"] = shutil.which("javac") is not None and os.path.exists(os.path.join(JAVA, "poi.jar"))
    if ok["poi"]:
        subprocess.run(["javac", "-nowarn", "-cp", POI_CP, "-d", work,
                        os.path.join(PEERS, "PoiBench.java")], check=True)
    ok["freexl"] = os.path.exists("/usr/include/freexl.h")
    if ok["freexl"]:
        subprocess.run(["cc", "-O2", "-o", os.path.join(work, "freexl_read"),
                        os.path.join(PEERS, "freexl_read.c"), "-lfreexl"], check=True)
    # Only a copy installed beforehand (npm install --prefix bench/peers xlsx).
    ok["sheetjs"] = (shutil.which("node") is not None and
                     os.path.isdir(os.path.join(PEERS, "node_modules", "xlsx")))
    ok["libreoffice"] = shutil.which("soffice") is not None
    ok["gnumeric"] = shutil.which("ssconvert") is not None
    return ok


def lo_profile(work):
    return "-env:UserInstallation=file://" + work + "/lo-profile"


def make_books(build, work, ok):
    """Writes the books read; returns [(workload, writer, path, rows, sheets)]."""
    xls_bench = os.path.join(build, "bench", "xls_bench")
    subprocess.run([xls_bench, "gen", work], check=True)
    books = []

    def xlwt(name, rows, sheets):
        path = os.path.join(work, name)
        subprocess.run([PY, os.path.join(PEERS, "xlwt_write.py"), path, str(rows), str(sheets),
                        "blanks"], check=True, stdout=subprocess.DEVNULL)
        return path

    xlwt10k = xlwt("xlwt-10k.xls", SMALL, 1)
    xlwt655k = xlwt("xlwt-655k.xls", BIG, 1)
    books.append(("read 10k cells", "xlwt", xlwt10k, SMALL, 1))
    books.append(("read 655k cells", "xlwt", xlwt655k, BIG, 1))
    if ok["libreoffice"]:
        out = os.path.join(work, "lo-made")
        subprocess.run(["soffice", lo_profile(work), "--headless", "--convert-to", "xls:MS Excel 97",
                        "--outdir", out, xlwt655k], check=True, capture_output=True)
        path = os.path.join(work, "libreoffice-655k.xls")
        os.rename(os.path.join(out, os.path.basename(xlwt655k)), path)
        books.append(("read 655k cells", "LibreOffice", path, BIG, 1))
    if ok["gnumeric"]:
        path = os.path.join(work, "gnumeric-655k.xls")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff8", xlwt655k, path],
                       check=True, capture_output=True, env=dict(os.environ, HOME=work))
        books.append(("read 655k cells", "Gnumeric", path, BIG, 1))
    if ok["poi"]:
        path = os.path.join(work, "poi-655k.xls")
        subprocess.run(["java", "-cp", work + ":" + POI_CP, "PoiBench", "write", path, str(BIG), "1",
                        "blanks"], check=True, stdout=subprocess.DEVNULL)
        books.append(("read 655k cells", "POI", path, BIG, 1))
    books.append(("read 6.5M cells, 10 sheets", "xlwt", xlwt("xlwt-6.5m.xls", BIG, SHEETS), BIG,
                  SHEETS))
    books.append(("read 10k cells", "ours", os.path.join(work, "sheet%dx10.xls" % SMALL), SMALL, 1))
    books.append(("read 655k cells", "ours", os.path.join(work, "sheet%dx10.xls" % BIG), BIG, 1))
    return books


def reader_programs(build, work, ok, path):
    """[(name, argv, count, before)]: count(stdout) gives the cells seen;
    before() runs ahead of each run (a converter's output folder emptied)."""
    last = lambda text: int(text.split()[-1])  # noqa: E731
    progs = [("ours", [os.path.join(build, "tools", "xlsdump"), "--count", path],
              lambda text: sum(int(n) for n in text.split()), None)]
    if ok["freexl"]:
        progs.append(("libfreexl", [os.path.join(work, "freexl_read"), path], last, None))
    progs.append(("xlrd", [PY, os.path.join(PEERS, "xlrd_read.py"), path], last, None))
    if ok["poi"]:
        progs.append(("POI HSSF", ["java", "-cp", work + ":" + POI_CP, "PoiBench", "read", path],
                      last, None))
    if ok["sheetjs"]:
        progs.append(("SheetJS", ["node", os.path.join(PEERS, "sheetjs.js"), "read", path], last,
                      None))
    for name, conv in (("LibreOffice", "libreoffice"), ("ssconvert", "gnumeric")):
        if not ok[conv]:
            continue
        out = os.path.join(work, conv + "-csv")
        if conv == "libreoffice":
            # 44 = comma, 34 = quote, 76 = UTF-8; the last token (-1) exports every sheet.
            filt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
            argv = ["soffice", lo_profile(work), "--headless", "--convert-to", filt, "--outdir", out,
                    path]
        else:
            argv = ["ssconvert", "-S", path, os.path.join(out, "sheet%n.csv")]

        def empty(out=out):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)

        progs.append((name, argv,
                      lambda text, out=out: csv_cells(glob.glob(os.path.join(out, "*.csv"))), empty))
    return progs


def writer_programs(build, work, ok, rows):
    """[(name, argv, output path)] writing the standard sheet of `rows` rows."""
    tag = "10k" if rows == SMALL else "655k"
    base = os.path.join(work, "written-" + tag)
    progs = [("ours", [os.path.join(build, "bench", "xls_bench"), "run", "write" + tag, work, "1"],
              os.path.join(work, "out-write%s.xls" % tag))]
    progs.append(("xlwt", [PY, os.path.join(PEERS, "xlwt_write.py"), base + "-xlwt.xls", str(rows)],
                  base + "-xlwt.xls"))
    if ok["poi"]:
        progs.append(("POI HSSF", ["java", "-cp", work + ":" + POI_CP, "PoiBench", "write",
                                   base + "-poi.xls", str(rows)], base + "-poi.xls"))
    if ok["sheetjs"]:
        progs.append(("SheetJS", ["node", os.path.join(PEERS, "sheetjs.js"), "write",
                                  base + "-sheetjs.xls", str(rows)], base + "-sheetjs.xls"))
    return progs


PICTURES = 1000


def picture_workloads(build, work, ok, reps, table):
    """POI writes a book of PICTURES distinct PNG pictures on one sheet; ours
    and POI then read it, and copy it (read and write), in the same rounds.
    Each program prints the pictures of the store and their bytes, which must
    be POI's count for the book it wrote; each copy is read back by POI,
    which must see them all too."""
    if not ok["poi"]:
        return
    subprocess.run(["javac", "-nowarn", "-cp", POI_CP, "-d", work,
                    os.path.join(PEERS, "PoiPictureBench.java")], check=True)
    poi = ["java", "-Djava.awt.headless=true", "-cp", work + ":" + POI_CP, "PoiPictureBench"]
    book = os.path.join(work, "poi-pictures.xls")
    made = subprocess.run(poi + ["write", book, str(PICTURES)], check=True, capture_output=True,
                          text=True).stdout.split()
    want = " ".join(made)
    xls_bench = os.path.join(build, "bench", "xls_bench")
    copies = {"ours": os.path.join(work, "pictures-ours.xls"),
              "POI HSSF": os.path.join(work, "pictures-poi.xls")}
    for workload, progs in (
            ("read %d pictures" % PICTURES,
             [("ours", [xls_bench, "pictures", book]), ("POI HSSF", poi + ["read", book])]),
            ("copy %d pictures" % PICTURES,
             [("ours", [xls_bench, "copy", book, copies["ours"]]),
              ("POI HSSF", poi + ["copy", book, copies["POI HSSF"]])])):
        times, texts = rounds([(name, argv, None) for name, argv in progs], reps)
        results = []
        for name, argv in progs:
            if isinstance(times[name], str):
                results.append((name, None, times[name], 0, None))
                continue
            seen = " ".join(texts[name].split())
            refusal = None if seen == want else "saw %s, POI wrote %s" % (seen, want)
            if refusal is None and workload.startswith("copy"):
                back = subprocess.run(poi + ["read", copies[name]], capture_output=True, text=True)
                seen = " ".join(back.stdout.split())
                if back.returncode != 0 or seen != want:
                    refusal = "POI reads the copy as %s" % (seen or back.stderr.strip()[-120:])
            results.append((name, int(made[0]), times[name], peak_of(argv), refusal))
        table.group(workload, "POI", results)


def rounds(progs, reps):
    """Runs every program once a round, REPS rounds: {name: [seconds]} or the
    error of the first failed run; and the last output of each."""
    times = {name: [] for name, _, _ in progs}
    texts = {}
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        for k in range(reps):
            # Each round starts with the next program: a run right after a
            # large program has exited finds its fresh memory slower to get
            # (on a machine that hands freed memory back to its host), and
            # no program should always be the one that follows it.
            for name, argv, before in progs[k % len(progs):] + progs[:k % len(progs)]:
                if isinstance(times[name], str):
                    continue
                if before:
                    before()
                try:
                    times[name].append(run(argv, out, err))
                except Failed as e:
                    times[name] = str(e)
                    continue
                out.seek(0)
                texts[name] = out.read().decode("utf-8", "replace")
    return times, texts


class Table:
    def __init__(self):
        self.lines = []
        self.failed = False

    def group(self, workload, writer, results):
        """results: [(program, cells or None, seconds list or error, peak KiB,
        refusal or None)]; ratios against the fastest peer of the same rounds."""
        peers = [r for r in results if r[0] != "ours" and isinstance(r[2], list) and not r[4]]
        fastest = min(peers, key=lambda r: statistics.median(r[2])) if peers else None
        for program, cells, seconds, peak, refusal in results:
            if isinstance(seconds, str):
                self.row(workload, writer, program, "-", "cannot: " + seconds, "-", "-")
                continue
            if refusal:
                self.failed = True
                self.row(workload, writer, program, "-", "refused: " + refusal, "-", "-")
                continue
            ratio = "-"
            if fastest is not None:
                pairs = [a / b for a, b in zip(seconds, fastest[2])]
                ratio = "%.2f" % statistics.median(pairs)
            self.row(workload, writer, program, str(cells), "%.3f" % statistics.median(seconds),
                     ratio, "%.1f" % (peak / 1024))

    def row(self, *cells):
        self.lines.append("| " + " | ".join(cells) + " |")

    def print(self):
        print("| workload | file written by | program | cells | median s | x fastest peer |"
              " peak MiB |")
        print("|---|---|---|---:|---:|---:|---:|")
        for line in self.lines:
            print(line)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-rel"
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="xls-compare-")
    ok = prepare(work)
    table = Table()
    books = make_books(build, work, ok)
    per_cell = []

    for workload, writer, path, rows, sheets in books:
        expected = rows * COLS * sheets
        problem = check_book(path, rows, sheets)
        progs = reader_programs(build, work, ok, path)
        if problem:
            table.failed = True
            table.row(workload, writer, "-", "-", "refused: the book " + problem, "-", "-")
            continue
        n = min(reps, BIG_BOOK_REPS) if sheets > 1 else reps
        times, texts = rounds([(name, argv, before) for name, argv, _, before in progs], n)
        results = []
        for name, argv, count, before in progs:
            if isinstance(times[name], str):
                results.append((name, None, times[name], 0, None))
                continue
            cells = count(texts[name])
            refusal = None if cells == expected else "%d cells, %d written" % (cells, expected)
            results.append((name, cells, times[name], peak_of(argv, before), refusal))
        table.group(workload, writer, results)
        if writer == "xlwt":
            line = subprocess.run([os.path.join(build, "bench", "xls_bench"), "read", path,
                                   str(reps)], check=True, capture_output=True, text=True).stdout
            per_cell.append((expected, float(line.split()[2]) * 1e6 / expected))

    for rows in (SMALL, BIG):
        tag = "10k" if rows == SMALL else "655k"
        progs = writer_programs(build, work, ok, rows)
        times, texts = rounds([(name, argv, None) for name, argv, _ in progs], reps)
        results = []
        for name, argv, out in progs:
            if isinstance(times[name], str):
                results.append((name, None, times[name], 0, None))
                continue
            problem = check_book(out, rows, 1)
            results.append((name, rows * COLS, times[name], peak_of(argv), problem))
        table.group("write %s cells" % tag, "-", results)

    picture_workloads(build, work, ok, reps, table)

    xls_bench = os.path.join(build, "bench", "xls_bench")
    for workload, name in (("board's save, 1,000 rows", "save1000"),
                           ("set+walk 10k cells", "mem10k"), ("set+walk 1M cells", "mem1m")):
        argv = [xls_bench, "run", name, work, "1"]
        times, texts = rounds([(workload, argv, None)], reps)
        table.group(workload, "-", [("ours", int(texts[workload].split()[1]), times[workload],
                                     peak_of(argv), None)])

    import formula_compare  # noqa: E402  the formula workloads, in a file of their own
    formula_compare.formula_groups(build, work, reps, ok, table)

    table.print()
    print()
    print("In-process reads of xlwt's books (xls_bench read, median of %d): %s." % (
        reps, ", ".join("%d cells %.1f ns a cell" % pc for pc in per_cell)))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if table.failed else 0


if __name__ == "__main__":
    sys.exit(main())
