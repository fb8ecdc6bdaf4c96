#!/usr/bin/env python3
"""The batch export against its floor: `kxhost export` of a whole demo back office to .xlsx and
.xls, which streams the lines from the back office into the workbook, beside the bare query it
cannot be faster than, at several sizes, each command run three times in a process of its own.

  bench_export.py BIN_DIR [--lines 10000,100000,1000000,4000000] [--pg CONNINFO]
                  [--baseline OTHER_BIN_DIR]

The floor on SQLite is bench_export_floor: the back office's own statement for every ledger set
stepped through the sqlite3 C API, every column read as text, nothing written. On PostgreSQL
(--pg: a server on which a database per size may be created, e.g. the test server's string) it
is psql's `COPY (the same statement) TO STDOUT` into /dev/null, one statement per ledger set,
as the role the export logs in as (the server's row policies apply to both); the same as the
tables' owner, whom the policies do not bind, is printed for comparison.
Prints min / median / max of the wall time and the peak resident memory of each, the ratio of
the medians to the floor, and the time and memory per line (to show how they grow). The runs
are interleaved (floor, .xlsx, .xls, then again), so that the load of a shared machine falls
on all alike. With --baseline, another build's kxhost is run on the same back office in the
same run.
"""
import argparse
import os
import pwd
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(cmd, env, stdin=None, stdout=subprocess.DEVNULL):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                            stdout=stdout, stderr=subprocess.PIPE)
    if stdin is not None:
        proc.stdin.write(stdin)
        proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(cmd)} failed ({os.waitstatus_to_exitcode(status)}): {err}")
    return wall, usage.ru_maxrss / 1024.0


def measure_interleaved(commands, env, runs):
    """Runs each command once per round, round after round, so that the load of a shared machine
    falls on all of them alike. commands: name -> (argv, stdin). Returns name -> (walls, peak)."""
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, (cmd, stdin) in commands.items():
            results[name].append(run_once(cmd, env, stdin))
    return {name: (sorted(r[0] for r in rs), max(r[1] for r in rs)) for name, rs in results.items()}


def line(label, lines, walls, peak, floor=None, size=None):
    median = statistics.median(walls)
    text = (f"{lines:>9} lines {label:<28} {walls[0]:7.2f} / {median:7.2f} / {walls[-1]:7.2f} s"
            f"  {peak:8.1f} MiB  {median / lines * 1e6:6.2f} µs/line")
    if floor:
        text += f"  time {median / floor:5.2f}x floor"
    if size is not None:
        text += f"  file {size / 1e6:7.1f} MB"
    print(text, flush=True)
    return median


def pg_database(server, name):
    return f"{server} dbname={name}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--baseline")
    parser.add_argument("--lines", default="10000,100000,1000000,4000000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--formats", default="xlsx,xls")
    parser.add_argument("--pg", help="libpq string of a server where databases may be created")
    args = parser.parse_args()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    builds = [("kxhost export", args.bin)] + ([("baseline kxhost export", args.baseline)] if args.baseline else [])
    desktop_user = pwd.getpwuid(os.geteuid()).pw_name
    statement = subprocess.run([os.path.join(args.bin, "bench_export_floor"), "--statement"], check=True,
                               capture_output=True, text=True).stdout.strip()
    engine = "PostgreSQL" if args.pg else "SQLite"
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{engine}; {args.runs} runs each, wall seconds min / median / max, peak resident MiB; "
              f"the floor: {'psql COPY (the statement) TO STDOUT' if args.pg else 'bench_export_floor (the statement, every column as text)'}")
        peaks = {}
        for lines in [int(n) for n in args.lines.split(",")]:
            ini = os.path.join(tmp, "kxhost.ini")
            if args.pg:
                name = f"kxbench_{lines}"
                subprocess.run(["psql", args.pg, "-X", "-q", "-c", f"DROP DATABASE IF EXISTS {name}", "-c",
                                f"CREATE DATABASE {name}"], check=True, stdout=subprocess.DEVNULL)
                conninfo = pg_database(args.pg, name)
                database = ["--connection", conninfo]
                with open(ini, "w") as f:
                    f.write(f"[Backoffice]\nConnection={conninfo}\n")
                login = ["--ini", ini, "--user", desktop_user]
                stdin = b"\n"  # the server trusts the test run's roles
            else:
                db = os.path.join(tmp, f"demo{lines}.db")
                database = ["--database", db]
                login = ["--ini", ini, "--database", db]
                stdin = None
            tool = os.path.join(args.bin, "kxbackoffice")
            if args.pg:
                subprocess.run([tool] + database + ["init"], check=True, stdout=subprocess.DEVNULL)
            subprocess.run([tool] + database + ["demo", "--lines", str(lines)], check=True, stdout=subprocess.DEVNULL)

            if args.pg:
                ids = subprocess.run(["psql", conninfo, "-X", "-At", "-c", "SELECT l_id FROM ledger_sets ORDER BY code"],
                                     check=True, capture_output=True, text=True).stdout.split()
                codes = subprocess.run(["psql", conninfo, "-X", "-At", "-c", "SELECT code FROM ledger_sets ORDER BY code"],
                                       check=True, capture_output=True, text=True).stdout.split()
                copies = []
                for i in ids:
                    copy = statement.replace("$1", i).replace("$2", "19000101").replace("$3", "29991231")
                    copies += ["-c", f"COPY ({copy}) TO STDOUT"]
                # As the role the export logs in as, whose row policies the server applies; the
                # tables' owner, whom they do not bind, for comparison.
                floor_cmd = ["psql", f"{conninfo} user={desktop_user}", "-X", "-q"] + copies
                owner_cmd = ["psql", conninfo, "-X", "-q"] + copies
                floor_label = "floor: psql COPY, same role"
            else:
                with sqlite3.connect(db) as conn:
                    codes = [r[0] for r in conn.execute("SELECT code FROM ledger_sets ORDER BY code")]
                floor_cmd = [os.path.join(args.bin, "bench_export_floor"), db, "19000101", "29991231"]
                floor_label = "floor: bare query"
            commands = {"floor": (floor_cmd, None)}
            if args.pg:
                commands["owner"] = (owner_cmd, None)
            outs = {}
            for fmt in args.formats.split(","):
                for name, folder in builds:
                    out = os.path.join(tmp, f"out-{len(outs)}.{fmt}")
                    outs[(name, fmt)] = out
                    commands[(name, fmt)] = ([os.path.join(folder, "kxhost")] + login
                                             + ["export", "--funds", ",".join(codes), "--from", "1900-01-01",
                                                "--to", "2999-12-31", "--out", out], stdin)
            measured = measure_interleaved(commands, env, args.runs)
            walls, peak = measured["floor"]
            floor = line(floor_label, lines, walls, peak)
            if args.pg:
                walls, peak = measured["owner"]
                line("psql COPY, tables' owner", lines, walls, peak, floor)
            for (name, fmt), out in outs.items():
                walls, peak = measured[(name, fmt)]
                line(f"{name} .{fmt}", lines, walls, peak, floor, os.path.getsize(out))
                peaks[(name, fmt, lines)] = peak
                os.remove(out)
            if not args.pg:
                os.remove(db)
            else:
                subprocess.run(["psql", args.pg, "-X", "-q", "-c", f"DROP DATABASE kxbench_{lines}"], check=True,
                               stdout=subprocess.DEVNULL)
        sizes = sorted({k[2] for k in peaks})
        if len(sizes) > 1:
            small, large = sizes[-2], sizes[-1]
            for name, _ in builds:
                for fmt in args.formats.split(","):
                    a, b = peaks[(name, fmt, small)], peaks[(name, fmt, large)]
                    print(f"peak memory of {name} .{fmt}, {small} vs {large} lines: {a:.1f} vs {b:.1f} MiB "
                          f"(ratio {b / a:.2f})")


if __name__ == "__main__":
    main()
