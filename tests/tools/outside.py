#!/usr/bin/env python3
"""The one road from the tests to the outside programs: LibreOffice headless
(conversions and UNO), Gnumeric's ssconvert and the JVM (Apache POI).

Every program runs in a session of its own, and when the call ends, or its
time runs out, the whole process group is killed: no soffice.bin or JVM
outlives its call. Both the exit status and the files a call should make are
checked, and a failure raises OutsideError with the program's own stderr and
stdout. A conversion that made no file is tried once more.

LibreOffice starts from a copy of a warm profile: KANBAN_LO_PROFILE names the
one that the build's test fixture made (`outside.py warm-profile DIR`); without
it the first call of a process makes one for the calls after it.

    outside.py warm-profile DIR           makes the warm profile in DIR afresh
    outside.py convert FORMAT OUTDIR FILE...
                                          converts the FILEs in one LibreOffice call
"""
import atexit
import glob
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROFILE_ENV = "KANBAN_LO_PROFILE"
JAVA_DIR = "/usr/share/java"
POI_JARS = ["poi.jar", "commons-collections4.jar", "commons-math3.jar", "commons-codec.jar"]
POI_CLASSPATH = ":".join(os.path.join(JAVA_DIR, jar) for jar in POI_JARS)
# A conversion's own bound; the checks' CTest timeouts bound the whole.
CONVERT_TIMEOUT = 300


class OutsideError(RuntimeError):
    """An outside program failed; the message holds what it printed. A
    conversion's error also tells what it made ({source: [outputs]}) and
    which sources it made nothing from."""

    def __init__(self, message, made=None, missing=()):
        super().__init__(message)
        self.made = made or {}
        self.missing = list(missing)


class Result:
    def __init__(self, argv, returncode, stdout, stderr):
        self.argv, self.returncode, self.stdout, self.stderr = argv, returncode, stdout, stderr

    def output(self):
        """stderr, then stdout, for a failure message."""
        parts = [p.strip() for p in (self.stderr, self.stdout) if p.strip()]
        return "\n".join(parts) if parts else "(it printed nothing)"


def kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def run(argv, what, timeout, check=True, env=None, cwd=None, stdin_bytes=None):
    """Runs argv in a session of its own and returns a Result (texts decoded
    as UTF-8). Raises OutsideError when it cannot start, when it runs past
    `timeout` seconds (its whole group is killed) and, with `check`, when its
    exit status is not 0."""
    try:
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin_bytes is not None
                                else subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, cwd=cwd,
                                start_new_session=True)
    except OSError as e:
        raise OutsideError("%s could not start (%s): %s" % (what, argv[0], e)) from e
    try:
        out, err = proc.communicate(stdin_bytes, timeout=timeout)
    except subprocess.TimeoutExpired:
        kill_group(proc.pid)
        out, err = proc.communicate()
        result = Result(argv, None, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"))
        raise OutsideError("%s did not finish in %g s and was killed (%s):\n%s"
                           % (what, timeout, " ".join(argv), result.output()))
    finally:
        # Whatever it started and left behind goes with it.
        kill_group(proc.pid)
    result = Result(argv, proc.returncode, out.decode("utf-8", "replace"),
                    err.decode("utf-8", "replace"))
    if check and result.returncode != 0:
        raise OutsideError("%s failed with exit status %d (%s):\n%s"
                           % (what, result.returncode, " ".join(argv), result.output()))
    return result


# --- LibreOffice ---------------------------------------------------------------

def soffice():
    return shutil.which("soffice") or shutil.which("libreoffice") or "soffice"


def profile_url(path):
    return "file://" + os.path.abspath(path)


def make_profile(path):
    """A LibreOffice profile in `path`, warmed by one small conversion (its
    first start writes the profile and may restart itself)."""
    shutil.rmtree(path, ignore_errors=True)
    work = tempfile.mkdtemp(prefix="kanban-lo-warm-")
    try:
        source = os.path.join(work, "warm.csv")
        with open(source, "w") as f:
            f.write("1,warm\n")
        # A try that failed may leave a half-made profile: the next starts anew.
        def fresh():
            shutil.rmtree(path, ignore_errors=True)
            return path
        convert_with(fresh, [source], "xls:MS Excel 97", os.path.join(work, "out"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


_own_warm_profile = None


def warm_profile():
    """The warm profile's folder: the build's, or one made once for this
    process (removed when it ends)."""
    global _own_warm_profile
    warm = os.environ.get(PROFILE_ENV)
    if warm and os.path.isdir(os.path.join(warm, "user")):
        return warm
    if _own_warm_profile is None:
        folder = tempfile.mkdtemp(prefix="kanban-lo-profile-")
        atexit.register(shutil.rmtree, folder, True)
        make_profile(os.path.join(folder, "profile"))
        _own_warm_profile = os.path.join(folder, "profile")
    return _own_warm_profile


def new_profile(work):
    """A profile of the caller's own under `work`, copied from the warm one:
    LibreOffice writes into its profile and locks it while it runs."""
    os.makedirs(work, exist_ok=True)
    target = tempfile.mkdtemp(prefix="lo-profile-", dir=work)
    shutil.rmtree(target)
    shutil.copytree(warm_profile(), target, symlinks=True)
    return target


def extension(fmt):
    return fmt.split(":", 1)[0]


def outputs_of(source, fmt, outdir):
    """The files a conversion of `source` makes: BASE.EXT, or BASE-SHEET.EXT
    for each sheet when a CSV export names every sheet."""
    base = os.path.splitext(os.path.basename(source))[0]
    ext = extension(fmt)
    exact = os.path.join(outdir, base + "." + ext)
    if os.path.exists(exact):
        return [exact]
    return sorted(glob.glob(os.path.join(glob.escape(outdir), glob.escape(base) + "-*." + ext)))


def convert_with(profile_for_try, sources, fmt, outdir, infilter=None, timeout=CONVERT_TIMEOUT):
    """One LibreOffice call over `sources`, tried once more for the files it
    did not make; each try starts LibreOffice with the profile that
    `profile_for_try()` gives. Returns {source: [outputs]}."""
    os.makedirs(outdir, exist_ok=True)
    bases = [os.path.splitext(os.path.basename(s))[0] for s in sources]
    if len(set(bases)) != len(bases):
        raise ValueError("sources with the same name in one conversion: %r" % (sources,))
    for source in sources:
        if os.path.abspath(os.path.dirname(source)) == os.path.abspath(outdir) and \
                source.endswith("." + extension(fmt)):
            raise ValueError("a conversion would write over its source %s" % source)
        for old in outputs_of(source, fmt, outdir):
            os.remove(old)
    made, tries, left = {}, [], list(sources)
    for attempt in (1, 2):
        profile = profile_for_try()
        argv = [soffice(), "-env:UserInstallation=" + profile_url(profile), "--headless",
                "--norestore", "--nologo"]
        if infilter:
            argv.append("--infilter=" + infilter)
        argv += ["--convert-to", fmt, "--outdir", outdir] + [os.path.abspath(s) for s in left]
        try:
            result = run(argv, "LibreOffice", timeout, check=False)
            tries.append("try %d, exit status %s:\n%s" % (attempt, result.returncode,
                                                           result.output()))
        except OutsideError as e:
            tries.append("try %d: %s" % (attempt, e))
        for source in list(left):
            # An empty sheet's CSV may be empty; no other output may.
            outs = [o for o in outputs_of(source, fmt, outdir)
                    if os.path.getsize(o) > 0 or extension(fmt) == "csv"]
            if outs:
                made[source] = outs
                left.remove(source)
        if not left:
            return made
    raise OutsideError("LibreOffice made no %s from %s\n%s"
                       % (extension(fmt), ", ".join(left), "\n".join(tries)), made, left)


def convert(sources, fmt, outdir, work=None, infilter=None, timeout=CONVERT_TIMEOUT):
    """Converts every source to `fmt` ("xls:MS Excel 97", "fods", a CSV filter
    string) into `outdir` in one LibreOffice call; returns {source: [outputs]}.
    Sources must differ in their base names. Raises OutsideError naming each
    file it made nothing from, with LibreOffice's own output (its `made` and
    `missing` tell the files apart)."""
    owned = work is None
    work = work or tempfile.mkdtemp(prefix="kanban-lo-")
    # Each try from a copy of its own: one LibreOffice killed on a time-out
    # leaves its profile locked.
    profiles = []

    def fresh():
        profiles.append(new_profile(work))
        return profiles[-1]
    try:
        return convert_with(fresh, list(sources), fmt, outdir, infilter, timeout)
    finally:
        for profile in profiles:
            shutil.rmtree(profile, ignore_errors=True)
        if owned:
            shutil.rmtree(work, ignore_errors=True)


def convert_one(source, fmt, outdir, work=None, infilter=None, timeout=CONVERT_TIMEOUT):
    """The one output of converting `source`."""
    return convert([source], fmt, outdir, work, infilter, timeout)[source][0]


class Office:
    """A LibreOffice reached over UNO (python3-uno), for as long as the `with`
    block lasts; its process group is killed at the end."""

    def __init__(self, work, start_timeout=120):
        import uno
        self.uno = uno
        os.makedirs(work, exist_ok=True)
        self.work = work
        self.profile = new_profile(work)
        self.pipe = "kanban_uno_%d_%d" % (os.getpid(), int(time.monotonic() * 1000))
        self.log_path = os.path.join(work, "soffice-uno.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            [soffice(), "-env:UserInstallation=" + profile_url(self.profile), "--headless",
             "--invisible", "--norestore", "--nologo", "--accept=pipe,name=%s;urp;" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        try:
            self.desktop = self._connect(start_timeout)
        except BaseException:
            self.close()
            raise

    def _connect(self, timeout):
        local = self.uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + timeout
        while True:
            try:
                ctx = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                return ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                                    ctx)
            except Exception as e:  # noqa: BLE001 (UNO raises its own types)
                if self.proc.poll() is not None:
                    raise OutsideError("LibreOffice ended (exit status %s) before taking UNO "
                                       "calls:\n%s" % (self.proc.returncode, self.output()))
                if time.monotonic() > deadline:
                    raise OutsideError("LibreOffice took no UNO call in %d s (%s):\n%s"
                                       % (timeout, e, self.output()))
                time.sleep(0.25)

    def output(self):
        """What LibreOffice has printed so far."""
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace").strip()
        return text or "(it printed nothing)"

    def prop(self, name, value):
        from com.sun.star.beans import PropertyValue
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    def load(self, path, password=None):
        args = [self.prop("Hidden", True)]
        if password is not None:
            args.append(self.prop("Password", password))
        return self.desktop.loadComponentFromURL(self.uno.systemPathToFileUrl(path), "_blank", 0,
                                                 tuple(args))

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:  # noqa: BLE001 (it may be gone already)
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass
        kill_group(self.proc.pid)
        self.proc.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


# --- Gnumeric --------------------------------------------------------------------

def ssconvert(source, target, export_type=None, timeout=CONVERT_TIMEOUT, extra=()):
    """Converts `source` to `target` with Gnumeric's ssconvert (HOME in a
    folder of its own, which it writes its settings to), tried once more when
    it made no file. Returns `target`."""
    tries = []
    for attempt in (1, 2):
        if os.path.exists(target):
            os.remove(target)
        home = tempfile.mkdtemp(prefix="kanban-gnumeric-")
        argv = ["ssconvert"] + (["--export-type=" + export_type] if export_type else []) + \
            list(extra) + [source, target]
        try:
            result = run(argv, "Gnumeric", timeout, check=False, env=dict(os.environ, HOME=home))
            tries.append("try %d, exit status %s:\n%s" % (attempt, result.returncode,
                                                           result.output()))
            if result.returncode == 0 and os.path.exists(target) and os.path.getsize(target) > 0:
                return target
        except OutsideError as e:
            tries.append("try %d: %s" % (attempt, e))
        finally:
            shutil.rmtree(home, ignore_errors=True)
    raise OutsideError("Gnumeric made no %s from %s\n%s" % (target, source, "\n".join(tries)))


# --- the JVM -------------------------------------------------------------------------

def java_classes(*sources):
    """The classes of the given Java sources, compiled once against Apache POI
    and kept under the temporary folder by the sources' hash."""
    digest = hashlib.sha1(POI_CLASSPATH.encode())
    for source in sources:
        with open(source, "rb") as f:
            digest.update(f.read())
    out = os.path.join(tempfile.gettempdir(), "kanban-java-" + digest.hexdigest()[:16])
    if os.path.isdir(out):
        return out
    work = tempfile.mkdtemp(prefix="kanban-java-build-")
    try:
        run(["javac", "-nowarn", "-encoding", "UTF-8", "-cp", POI_CLASSPATH, "-d", work]
            + list(sources), "javac", 300)
        os.rename(work, out)
    except OSError:
        pass  # another check compiled the same sources first
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return out


def java(sources, main, args, timeout=300, check=True):
    """Runs class `main` of the given sources with POI on the class path."""
    classes = java_classes(*sources)
    return run(["java", "-cp", classes + ":" + POI_CLASSPATH, main] + list(args),
               "Java (%s)" % main, timeout, check=check)


def run_command(main):
    """Runs `main(argv)` as the program: its result is the exit status, and an
    outside program's failure ends it with the failure's message (exit 1)."""
    try:
        sys.exit(main(sys.argv[1:]))
    except OutsideError as e:
        sys.exit(str(e))


def main(argv):
    if len(argv) == 2 and argv[0] == "warm-profile":
        make_profile(argv[1])
        print("LibreOffice profile made in %s" % argv[1])
        return 0
    if len(argv) >= 4 and argv[0] == "convert":
        for source, outs in convert(argv[3:], argv[1], argv[2]).items():
            print("%s -> %s" % (source, ", ".join(outs)))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    run_command(main)
