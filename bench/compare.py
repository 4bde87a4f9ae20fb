#!/usr/bin/env python3
"""Times the engine and its peers on the same files; prints one table.

  bench/compare.py BUILD_DIR [REPS]

Every program runs as its own process, timed from start to exit (so start-up,
e.g. the JVM's, counts), median of REPS runs; peak memory is that process's
maximum resident set as /usr/bin/time sees it in one more run. Each reader prints the cells it saw; a count that differs fails.
"""
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "peers")
JAVA = "/usr/share/java"
POI_CP = ":".join(os.path.join(JAVA, j) for j in
                  ["poi.jar", "commons-collections4.jar", "commons-math3.jar", "commons-codec.jar"])
PY = "/usr/bin/python3"


def run(argv, out, err):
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
        raise RuntimeError("%s failed: %s" % (" ".join(argv[:3]), err.read().decode("utf-8", "replace")[-400:]))
    return seconds


def timed(argv, reps):
    # The timed runs are spawned straight from here, so no wrapper process is
    # timed along with the program. A child spawned from Python would report
    # Python's peak memory as its own, so the peak comes from one more run
    # under /usr/bin/time, which is small.
    times = []
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        for _ in range(reps):
            times.append(run(argv, out, err))
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
        with tempfile.NamedTemporaryFile(mode="r") as rss:
            run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, out, err)
            peak = int(rss.read().split()[-1])
    return statistics.median(times), peak, text


def csv_cells(path):
    cells = 0
    with open(path, newline="", encoding="utf-8", errors="replace") as f:
        for row in csv.reader(f):
            cells += sum(1 for v in row if v != "")
    return cells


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
    ok["sheetjs"] = shutil.which("node") is not None
    if ok["sheetjs"] and not os.path.isdir(os.path.join(PEERS, "node_modules", "xlsx")):
        r = subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", PEERS, "xlsx"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ok["sheetjs"] = r.returncode == 0
    ok["libreoffice"] = shutil.which("libreoffice") is not None
    ok["gnumeric"] = shutil.which("ssconvert") is not None
    return ok


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-rel"
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    ours = os.path.join(build, "bench", "xls_bench")
    work = tempfile.mkdtemp(prefix="xls-compare-")
    ok = prepare(work)
    subprocess.run([ours, "gen", work], check=True)
    rows = []  # (workload, program, cells, seconds, peak KiB)

    def ours_row(workload, name):
        s, peak, out = timed([ours, "run", name, work, "1"], reps)
        rows.append((workload, "ours", int(out.split()[1]), s, peak))

    for size, tag in ((1000, "10k"), (65536, "655k")):
        src = os.path.join(work, "sheet%dx10.xls" % size)
        wl = "read %s cells" % tag
        ours_row(wl, "read" + tag)
        readers = []
        if ok["freexl"]:
            readers.append(("libfreexl", [os.path.join(work, "freexl_read"), src]))
        readers.append(("xlrd", [PY, os.path.join(PEERS, "xlrd_read.py"), src]))
        if ok["poi"]:
            readers.append(("POI HSSF", ["java", "-cp", work + ":" + POI_CP, "PoiBench", "read", src]))
        if ok["sheetjs"]:
            readers.append(("SheetJS", ["node", os.path.join(PEERS, "sheetjs.js"), "read", src]))
        for name, argv in readers:
            s, peak, out = timed(argv, reps)
            rows.append((wl, name, int(out.split()[-1]), s, peak))
        for name, conv in (("LibreOffice", "libreoffice"), ("ssconvert", "gnumeric")):
            if not ok[conv]:
                continue
            csv_path = os.path.join(work, "%s-%s.csv" % (conv, tag))
            if conv == "libreoffice":
                argv = ["libreoffice", "-env:UserInstallation=file://" + work + "/lo-profile",
                        "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                        "--outdir", os.path.join(work, "lo-" + tag), src]
                made = os.path.join(work, "lo-" + tag, os.path.basename(src)[:-4] + ".csv")
            else:
                argv = ["ssconvert", src, csv_path]
                made = csv_path
            s, peak, _ = timed(argv, reps)
            rows.append((wl, name, csv_cells(made), s, peak))

        wl = "write %s cells" % tag
        ours_row(wl, "write" + tag)
        out_base = os.path.join(work, "peer-" + tag)
        writers = [("xlwt", [PY, os.path.join(PEERS, "xlwt_write.py"), out_base + "-xlwt.xls", str(size)])]
        if ok["poi"]:
            writers.append(("POI HSSF", ["java", "-cp", work + ":" + POI_CP, "PoiBench", "write",
                                         out_base + "-poi.xls", str(size)]))
        if ok["sheetjs"]:
            writers.append(("SheetJS", ["node", os.path.join(PEERS, "sheetjs.js"), "write",
                                        out_base + "-sheetjs.xls", str(size)]))
        for name, argv in writers:
            s, peak, out = timed(argv, reps)
            rows.append((wl, name, int(out.split()[-1]), s, peak))

    ours_row("board's save, 1,000 rows", "save1000")
    ours_row("set+walk 10k cells", "mem10k")
    ours_row("set+walk 1M cells", "mem1m")

    import formula_compare
    rows += formula_compare.formula_rows(build, work, reps, ok)

    failed = False
    print("| workload | program | cells | median s | x fastest peer | peak MiB |")
    print("|---|---|---:|---:|---:|---:|")
    for wl in dict.fromkeys(r[0] for r in rows):
        group = [r for r in rows if r[0] == wl]
        peers = [r[3] for r in group if r[1] != "ours"]
        fastest = min(peers) if peers else None
        expected = group[0][2]
        for _, name, cells, s, peak in group:
            ratio = "%.2f" % (s / fastest) if fastest else "-"
            mark = ""
            if wl.startswith("read") and cells != expected:
                mark, failed = " (cell count differs!)", True
            print("| %s | %s | %d%s | %.3f | %s | %.1f |" % (wl, name, cells, mark, s, ratio, peak / 1024))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
