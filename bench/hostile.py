#!/usr/bin/env python3
"""Time and peak memory of the converter on hostile inputs, each with its outcome checked.

usage: hostile.py CONVERTER [TICKS]   (bench/run.sh --hostile runs it on the test build)
With TICKS (vellumbrook-ticks), archives of many members too, in both of its modes.
The inputs are made in a scratch folder and removed afterwards.
"""
import os
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
HEADER = b"Date,"
PRICE_ERROR = b"Price Error : line "


def write_input(path, pieces):
    # Written piece by piece: a child inherits the peak memory of the process it was forked
    # from, so this script must stay small for the figures to be the converter's own.
    with open(path, "wb") as f:
        for piece, times in pieces:
            for _ in range(times):
                f.write(piece)


def run_case(converter, folder, name, pieces, options, expected):
    """`expected` maps each acceptable exit status to how its output must begin."""
    path = os.path.join(folder, name + ".csv")
    write_input(path, pieces)
    start = time.monotonic()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen([converter, "-f", path] + options, stdout=out, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        out.seek(0)
        err.seek(0)
        written = out.read(200) if os.waitstatus_to_exitcode(status) == 0 else err.read(200)
    code = os.waitstatus_to_exitcode(status)
    ok = code in expected and written.startswith(expected[code])
    print(f"| {name} | {' '.join(options) or '(defaults)'} | {os.path.getsize(path) / MIB:.1f} | "
          f"{seconds:.2f} | {usage.ru_maxrss / 1024:.0f} | {code} | "
          f"{'ok' if ok else 'UNEXPECTED: ' + repr(written[:80])} |", flush=True)
    os.remove(path)
    return ok


def garbage(size):
    state = 42
    out = bytearray()
    for _ in range(size):
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out.append(state >> 56)
    return bytes(out)


def zip_of_members(path, count, text):
    import zipfile
    with zipfile.ZipFile(path, "w") as archive:
        for i in range(count):
            archive.writestr(f"m{i:05d}.csv", text(i))


def run_ticks(ticks, folder, name, path, options, most_open=None):
    """vellumbrook-ticks on `path` (or a list of paths), the tick table or --candles, with at
    most `most_open` files open where given: time, peak memory, status 0."""
    paths = path if isinstance(path, list) else [path]
    import resource
    def limit():
        if most_open:
            resource.setrlimit(resource.RLIMIT_NOFILE, (most_open, most_open))
    start = time.monotonic()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen([ticks, "--from=truefx"] + paths + options, stdout=out,
                                 stderr=err, cwd=folder, preexec_fn=limit)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        err.seek(0)
        said = err.read(200)
    code = os.waitstatus_to_exitcode(status)
    print(f"| {name} | {' '.join(options) or '(tick table)'} | "
          f"{sum(os.path.getsize(p) for p in paths) / MIB:.1f} | {seconds:.2f} | {usage.ru_maxrss / 1024:.0f} | "
          f"{code} | {'ok' if code == 0 else 'UNEXPECTED: ' + repr(said[:80])} |", flush=True)
    return code == 0


def ticks_cases(ticks, folder):
    """Zips of 60,000 members, empty or a tick each: memory stays small, files open few."""
    empty = os.path.join(folder, "empty-members.zip")
    zip_of_members(empty, 60000, lambda i: "")
    full = os.path.join(folder, "tick-members.zip")
    zip_of_members(full, 60000, lambda i: "X,20240103 %02d:%02d:%02d.%03d,1.1,1.2\n" % (
        i // 36000 % 24, i // 600 % 60, i // 10 % 60, i % 10 * 100))
    results = []
    for name, path in (("zip-60k-empty-members", empty), ("zip-60k-members-1-tick", full)):
        for options in ([], ["--candles"]):
            results.append(run_ticks(ticks, folder, name, path, options))
        os.remove(path)
    # Ten years of daily files, each opened when it is reached, under `ulimit -n 256`.
    import datetime
    days = []
    for day in range(3000):
        date = datetime.date(2015, 1, 1) + datetime.timedelta(days=day)
        days.append(os.path.join(folder, f"day-{day:04d}.csv"))
        with open(days[-1], "w") as f:
            f.write("".join(f"X,{date:%Y%m%d} {hour:02d}:00:00.000,1.1,1.2\n" for hour in range(24)))
    for options in ([], ["--candles"]):
        results.append(run_ticks(ticks, folder, "3000-files-ulimit-256", days, options, 256))
    for path in days:
        os.remove(path)
    # One tick with a long field after its prices, read backwards by the tick table: the time
    # grows with the line, not its square. (--candles refuses a line of more than 8 MiB.)
    for mib in (25, 100):
        path = os.path.join(folder, f"line-{mib}MiB.csv")
        write_input(path, [(b"X,20240103 00:00:00.000,1.1,1.2,", 1), (b"a" * MIB, mib), (b"\n", 1)])
        results.append(run_ticks(ticks, folder, f"line-{mib}MiB", path, []))
        os.remove(path)
    return results


def main():
    converter = sys.argv[1]
    tick = b"S,T,1,x\n"
    cases = [
        ("line-50MB-no-commas", [(b"x" * MIB, 50), (b"\n", 1)], [], {0: HEADER}),
        ("line-50MB-commas", [(b"ab," * (MIB // 3), 50), (b"T,1.5,x\n", 1)], [], {0: HEADER}),
        ("empty-lines-1M", [(b"\n", 1000000)], [], {0: HEADER}),
        ("commas-100k", [(b"," * 100000 + b"\n", 1)], [], {1: PRICE_ERROR + b"1 : ''"}),
        ("binary-garbage-1MB", [(garbage(MIB), 1)], [], {0: HEADER, 1: PRICE_ERROR}),
        ("bad-price-every-line", [(b"a,t,x,b\n", 1000000)], [], {1: PRICE_ERROR + b"1 :"}),
        ("ticks-per-candle-max", [(tick, 1000000)], ["-t", "2147483647"], {0: HEADER}),
        ("candle-limit-0", [(tick, 1000000)], ["-c", "0"], {0: HEADER}),
        ("placeholders-100k", [(tick, 1)], ["-m", "100000"], {0: HEADER}),
        ("leading-zeros", [(tick, 1000)],
         ["-t", "0002147483647", "-c", "02147483647", "-j", "002147483647"], {0: HEADER}),
    ]
    print("| input | options | MiB | seconds | peak RSS MiB | status | outcome |")
    print("|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        results = [run_case(converter, folder, *case) for case in cases]
        if len(sys.argv) > 2:
            results += ticks_cases(os.path.abspath(sys.argv[2]), folder)
    sys.exit(0 if all(results) else 1)


if __name__ == "__main__":
    main()
