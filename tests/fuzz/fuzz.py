#!/usr/bin/env python3
"""Random call sequences over every vitrel function, on the sanitizer build.

Each script is made from its seed alone: calls to every function vitrel and
its companion vitrel_ext have (read from the modules by fuzz_signatures) with right and wrong argument
counts and kinds, edge integers, long, NUL-holding and invalid UTF-8 strings,
live, deleted and mismatched handles, calls before vitrel_init, vitrel_end and
a new vitrel_init in between, screen dumps the script writes and crafted ones.
Each runs under a pseudo-terminal fed keys, so no read blocks, with the
terminal resized in a fifth of the scripts, and a timeout. A run is clean, a
crash, a sanitizer report, a leak or a hang; failing scripts are kept in the
output folder and shrunk to the few lines that still fail the same way.

    tests/fuzz/fuzz.py --build build-asan --calls 1000000 --jobs 6 --out fuzz-out

A kept script names its seed on its first line; it runs again, with the same
crafted dumps and resizes, by

    tests/fuzz/fuzz.py --build build-asan --replay fuzz-out/seed-N-KIND.small.ulx

Exit status 0 when every run was clean, 1 otherwise.
"""

import argparse
import fcntl
import multiprocessing
import os
import pty
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

INT_EDGES = [
    -(2**31), 2**31, 2**31 - 1, -(2**31) - 1, 2**32, 2**32 + 1, 2**32 + 5, 2**63 - 1, -(2**63),
    -1, 0, 1, 2, 255, 256, 32767, 32768, 65535, 65536, -32768, -32769,
]
# Keys that raise no signal and stop no output (no ^C, ^Z, ^\, ^S, ^Q); a
# newline and ^D end a read in the terminal's line mode (nocbreak).
KEYS = [b"a", b"q", b"x", b" ", b"\r", b"\n", b"\x04", b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D",
        b"\x1bOP", b"\x1b[15~", b"\x7f", b"\t", b"\x1b[M !!", b"\x1b[M#!!", b"\xe4\xb8\xad"]
SIZES = [(1, 1), (5, 20), (24, 80), (40, 132), (100, 300), (2, 200), (60, 10)]
# The waits a script asks for (and the Escape delay and a window's read
# timeout, which make a read wait); their integer is the time to wait, so
# long ones are left out rather than taken for hangs.
WAITS = {"vitrel_napms", "vitrel_delay_output", "vitrel_set_escdelay", "vitrel_wtimeout"}
CLASSES = ["clean", "crash", "sanitizer", "leak", "hang"]
# The test suite's suppressions excuse every leak inside ncurses; these only
# what ncurses keeps for the life of the process, so a window ncurses makes
# and nothing frees is a leak here.
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")


def read_signatures(build):
    modules = os.path.join(build, "lib", "ulex", "modules")
    out = subprocess.run([os.path.join(build, "bin", "fuzz_signatures"),
                          os.path.join(modules, "vitrel.so"), os.path.join(modules, "vitrel_ext.so")],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0")).stdout
    signatures = []
    for line in out.splitlines():
        name, least, most, *kinds = line.split()
        signatures.append((name, int(least), int(most), kinds))
    return signatures


def string_literal(rng):
    return rng.choice([
        '""', '"x"', '"hello world"', '"a\\0b"', '"\\xff\\xfe\\xc3"', '"\\u{4E2D}\\u{6587}"',
        '"\\xe4\\xb8"', '"%s%n%d"', '"\\n\\t\\r"', 'big', '"d0.dump"', '"d1.dump"',
        '"c0.dump"', '"c1.dump"', '"c2.dump"', '"c3.dump"', '"c4.dump"', '"c5.dump"', '"c6.dump"',
        '"nodir/x.dump"', '""',
    ])


def integer(rng):
    r = rng.random()
    if r < 0.45:
        return str(rng.randint(0, 30))
    if r < 0.6:
        return str(rng.randint(-3, 300))
    return str(rng.choice(INT_EDGES))


def handle(rng):
    return rng.choice(["h0", "h1", "h2", "h3", "h4", "h5", "s", "f", "null", "h0", "h1"])


def argument(rng, kind, name):
    if kind.startswith("&"):
        return rng.choice(["v0", "v1", "v2", "e[0]"])
    if name in WAITS and kind == "int":
        return str(rng.randint(-2, 20))
    if rng.random() < 0.12:  # the wrong kind
        return rng.choice(["[]", "[1, 2]", "1.5", "true", "null", "h0", integer(rng),
                           string_literal(rng)])
    if kind == "int":
        return integer(rng)
    if kind == "string":
        return string_literal(rng)
    if kind == "bool":
        return rng.choice(["true", "false", "0", "1"])
    if kind.startswith("resource"):
        return handle(rng)
    return rng.choice([integer(rng), string_literal(rng), handle(rng), "[]", "e"])


def call(rng, signature):
    name, least, most, kinds = signature
    count = most
    r = rng.random()
    if r < 0.06:
        count = max(0, least - 1)
    elif r < 0.12:
        count = most + 1
    elif r < 0.14:
        count = rng.randint(0, 9)
    args = []
    for i in range(count):
        kind = kinds[i] if i < len(kinds) else rng.choice(["int", "string", "resource"])
        args.append(argument(rng, kind, name))
    text = "%s(%s)" % (name, ", ".join(args))
    if rng.random() < 0.5:
        return "%s = %s" % (rng.choice(["h0", "h1", "h2", "h3", "h4", "h5"]), text)
    return "r = " + text


def make_script(seed, signatures, calls, foreign=False):
    """The script's lines and whether the terminal is resized while it runs;
    with `foreign`, f is a handle of the probe module's own kind."""
    rng = random.Random(seed)
    by_name = {s[0]: s for s in signatures}
    makers = [by_name[n] for n in ("vitrel_newwin", "vitrel_newpad", "vitrel_new_panel",
                                   "vitrel_panel_window", "vitrel_derwin", "vitrel_subpad",
                                   "vitrel_dupwin") if n in by_name]
    lines = [
        "let h0 = null; let h1 = null; let h2 = null; let h3 = null; let h4 = null",
        "let h5 = null; let s = null; let r = null; let v0 = null; let v1 = null",
        "let v2 = null; let e = [0, 1]",
        'let big = "ab"; let i = 0; while i < 16 { big = big .. big; i = i + 1 }',
        "let f = probe_make_alpha(7)" if foreign else "let f = [7]",
    ]
    for _ in range(rng.randint(0, 4)):  # before vitrel_init
        lines.append(call(rng, rng.choice(signatures)))
    lines.append("vitrel_init()")
    lines.append("s = STDSCR")
    made = len(lines)
    while len(lines) - made < calls:
        r = rng.random()
        if r < 0.02:
            lines.append("vitrel_end()")
            if rng.random() < 0.7:
                lines.append("vitrel_init()")
        elif r < 0.14 and makers:
            name = rng.choice(makers)[0]
            target = rng.choice(["h0", "h1", "h2", "h3", "h4", "h5"])
            if name == "vitrel_newwin":
                args = [rng.randint(0, 10), rng.randint(0, 30), rng.randint(0, 20),
                        rng.randint(0, 50)]
                lines.append("%s = vitrel_newwin(%d, %d, %d, %d)" % (target, *args))
            elif name == "vitrel_newpad":
                lines.append("%s = vitrel_newpad(%d, %d)" % (target, rng.randint(0, 300),
                                                             rng.randint(0, 300)))
            elif name in ("vitrel_derwin", "vitrel_subpad"):
                # Subwindows of subwindows: parents that must outlive their children.
                args = [rng.randint(0, 6), rng.randint(0, 20), rng.randint(0, 4),
                        rng.randint(0, 10)]
                lines.append("%s = %s(%s, %d, %d, %d, %d)" % (target, name, handle(rng), *args))
            else:
                lines.append("%s = %s(%s)" % (target, name, handle(rng)))
        else:
            lines.append(call(rng, rng.choice(signatures)))
    lines.append("vitrel_end()")
    return lines, rng.random() < 0.2


def crafted_dumps(directory, seed):
    """Files for the dump loaders: noise, a cut dump, headers of wrong sizes."""
    rng = random.Random(seed ^ 0x5EED)
    magic = b"\x88\x88\x88\x88ncurses 6.4.20221231\n"

    def dump(fields, rows, cols):
        text = magic + b"".join(f.encode() + b"\n" for f in fields) + b"rows:\n"
        for row in range(1, rows + 1):
            text += b"%d:" % row + b"\\s" * cols + b"\n"
        return text

    files = {
        "c0.dump": bytes(rng.randrange(256) for _ in range(rng.randint(0, 3000))),
        "c1.dump": dump(["_maxy=-1", "_maxx=79"], 24, 80),
        "c2.dump": dump(["_maxy=4", "_maxx=19", "_regbottom=4"], 5, 20),
        "c3.dump": dump(["_maxy=23", "_maxx=79", "_regbottom=23"], 24, 80)[:700],
        "c4.dump": dump(["_maxy=99999", "_maxx=2147483647"], 3, 3),
        "c5.dump": dump(["_maxy=23", "_maxx=79", "_regbottom=23"], 24, 80),
        "c6.dump": noisy_cells(dump(["_maxy=23", "_maxx=79", "_regbottom=23"], 24, 80), rng),
    }
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def noisy_cells(dump, rng):
    """The dump with bytes of its rows changed: escapes, braces, any byte."""
    data = bytearray(dump)
    start = data.index(b"rows:\n") + 6
    for _ in range(rng.randint(1, 40)):
        at = rng.randrange(start, len(data))
        data[at:at + 1] = rng.choice([b"\\", b"{", b"}", b"\\{", b"^", b"~", b"\n",
                                      bytes([rng.randrange(256)])])
    return bytes(data)


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def run_script(ulex, lines, resize, seed, timeout, probe=None):
    """Runs the script once (with the probe module, when given); returns
    (class, detail)."""
    directory = tempfile.mkdtemp(prefix="vitrel_fuzz_")
    try:
        crafted_dumps(directory, seed)
        with open(os.path.join(directory, "script.ulx"), "w") as f:
            f.write("\n".join(lines) + "\n")
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
               "HOME": directory,
               "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:log_path=" +
               os.path.join(directory, "sanitizer"),
               "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:log_path=" +
               os.path.join(directory, "sanitizer"),
               "LSAN_OPTIONS": "print_suppressions=0:suppressions=" + SUPPRESSIONS}
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(directory)
            extra = ["--module", probe] if probe else []
            os.execve(ulex, [ulex, "--log", "log"] + extra + ["script.ulx"], env)
        set_size(master, 24, 80)
        flags = fcntl.fcntl(master, fcntl.F_GETFL)
        fcntl.fcntl(master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        rng = random.Random(seed ^ 0x7E57)
        start = time.monotonic()
        next_resize = start + rng.uniform(0.02, 0.3) if resize else None
        status = None
        while status is None:
            now = time.monotonic()
            if now - start > timeout:
                os.killpg(pid, signal.SIGKILL)  # pty.fork made it a session leader
                os.waitpid(pid, 0)
                os.close(master)
                return "hang", "no end after %.0f s" % timeout
            if next_resize is not None and now >= next_resize:
                rows, cols = rng.choice(SIZES)
                set_size(master, rows, cols)
                next_resize = now + rng.uniform(0.02, 0.3)
            try:
                os.write(master, rng.choice(KEYS))
            except OSError:
                pass
            readable, _, _ = select.select([master], [], [], 0.003)
            if readable:
                try:
                    os.read(master, 65536)
                except OSError:
                    pass
            done, code = os.waitpid(pid, os.WNOHANG)
            if done:
                status = code
        os.close(master)
        reports = ""
        for name in os.listdir(directory):
            if name.startswith("sanitizer"):
                with open(os.path.join(directory, name), errors="replace") as f:
                    reports += f.read()
        if "LeakSanitizer: detected memory leaks" in reports:
            return "leak", first_frames(reports)
        if "DEADLYSIGNAL" in reports or "SEGV on unknown address" in reports:
            return "crash", first_frames(reports)
        if "ERROR: AddressSanitizer" in reports or "runtime error:" in reports:
            return "sanitizer", first_frames(reports)
        if os.WIFSIGNALED(status):
            return "crash", "signal %d" % os.WTERMSIG(status)
        if os.WEXITSTATUS(status) not in (0, 1):
            return "crash", "exit status %d" % os.WEXITSTATUS(status)
        return "clean", "script error" if os.WEXITSTATUS(status) == 1 else ""
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def first_frames(report):
    keep = [l for l in report.splitlines() if "ERROR" in l or "runtime error" in l
            or l.strip().startswith("#")]
    return "\n".join(keep[:12])


def fails_alike(ulex, lines, resize, seed, timeout, kind, probe):
    for _ in range(2):  # resizes and key timing differ between runs
        if run_script(ulex, lines, resize, seed, timeout, probe)[0] == kind:
            return True
    return False


def shrink(ulex, lines, resize, seed, timeout, kind, probe, budget=150):
    """Removes chunks of lines while the script still fails the same way."""
    chunk = max(1, len(lines) // 2)
    while chunk >= 1 and budget > 0:
        i, removed = 0, False
        while i < len(lines) and budget > 0:
            candidate = lines[:i] + lines[i + chunk:]
            budget -= 1
            if candidate and fails_alike(ulex, candidate, resize, seed, timeout, kind, probe):
                lines, removed = candidate, True
            else:
                i += chunk
        if not removed:
            chunk //= 2
    return lines


def job(task):
    ulex, probe, signatures, seed, calls, timeout = task
    lines, resize = make_script(seed, signatures, calls, probe is not None)
    kind, detail = run_script(ulex, lines, resize, seed, timeout, probe)
    return seed, resize, kind, detail, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build-asan", help="the sanitizer build folder")
    parser.add_argument("--calls", type=int, default=1000000, help="calls in all")
    parser.add_argument("--per-script", type=int, default=200, help="calls per script")
    parser.add_argument("--seed", type=int, default=1, help="the first script's seed")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds per script")
    parser.add_argument("--out", default="fuzz-out", help="where failing scripts are kept")
    parser.add_argument("--no-shrink", action="store_true")
    parser.add_argument("--replay", help="run one kept script again and tell its class")
    options = parser.parse_args()

    ulex = os.path.abspath(os.path.join(options.build, "bin", "ulex"))
    # Foreign handles come from the host tests' probe module, when it is built.
    probe = os.path.abspath(os.path.join(options.build, "tests", "host", "probe.so"))
    probe = probe if os.path.exists(probe) else None
    if options.replay:
        with open(options.replay) as f:
            lines = f.read().splitlines()
        _, seed, resized = lines[0].split()
        kind, detail = run_script(ulex, lines, resized == "resized", int(seed), options.timeout,
                                  probe)
        print(kind, detail)
        return 0 if kind == "clean" else 1
    signatures = read_signatures(options.build)
    scripts = (options.calls + options.per_script - 1) // options.per_script
    tasks = [(ulex, probe, signatures, options.seed + n, options.per_script, options.timeout)
             for n in range(scripts)]
    counts = dict.fromkeys(CLASSES, 0)
    stopped = 0  # clean runs that a script error ended early
    resized = 0
    failures = []
    started = time.monotonic()
    with multiprocessing.Pool(options.jobs) as pool:
        for seed, resize, kind, detail, lines in pool.imap_unordered(job, tasks):
            counts[kind] += 1
            stopped += detail == "script error"
            resized += resize
            if kind != "clean":
                failures.append((seed, resize, kind, detail, lines))
                print("seed %d: %s%s\n%s" % (seed, kind, " (resized)" if resize else "",
                                            detail), flush=True)
    os.makedirs(options.out, exist_ok=True)
    for seed, resize, kind, detail, lines in failures:
        base = os.path.join(options.out, "seed-%d-%s" % (seed, kind))
        header = "# %d %s" % (seed, "resized" if resize else "fixed")
        with open(base + ".ulx", "w") as f:
            f.write("\n".join([header] + lines) + "\n")
        if not options.no_shrink:
            small = shrink(ulex, lines, resize, seed, options.timeout, kind, probe)
            with open(base + ".small.ulx", "w") as f:
                f.write("\n".join([header] + small) + "\n")
            print("seed %d shrunk to %d lines: %s.small.ulx" % (seed, len(small), base))
    print("functions %d, scripts %d (%d resized), calls %d, %.0f s: %s; %d ended by a script error"
          % (len(signatures), scripts, resized,
             scripts * options.per_script, time.monotonic() - started,
             ", ".join("%s %d" % (k, counts[k]) for k in CLASSES), stopped))
    return 0 if counts["clean"] == scripts else 1


if __name__ == "__main__":
    sys.exit(main())
