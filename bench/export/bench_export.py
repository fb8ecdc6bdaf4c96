#!/usr/bin/env python3
"""End-to-end export: `kxhost export` of a whole demo back office to .xlsx and .xls, at several
sizes, each command run three times in a process of its own. Prints min/median/max of the
wall time and the peak resident memory, the time and memory per line (to show how they grow),
and, with --baseline, the same for another build in the same run with the ratios of the
medians.

  bench_export.py BIN_DIR [--baseline OTHER_BIN_DIR] [--lines 10000,100000,1000000]

BIN_DIR holds kxhost, its plug-ins and kxbackoffice (a build's bin folder). Each build seeds
its own demo back office per size with its own kxbackoffice (the same deterministic data; a
build may refuse another's schema version). --baseline-funds says whether the baseline's
--funds takes ledger-set codes (today's) or the former ids.
"""
import argparse
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(cmd, env):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(cmd)} failed ({os.waitstatus_to_exitcode(status)}): {err}")
    return wall, usage.ru_maxrss / 1024.0


def measure(cmd, env, runs):
    results = [run_once(cmd, env) for _ in range(runs)]
    walls = sorted(r[0] for r in results)
    return walls, max(r[1] for r in results)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--baseline")
    parser.add_argument("--lines", default="10000,100000,1000000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--formats", default="xlsx,xls")
    parser.add_argument("--baseline-funds", choices=["code", "id"], default="code")
    args = parser.parse_args()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    builds = [("this build", args.bin, "code")] + ([("baseline", args.baseline, args.baseline_funds)] if args.baseline else [])
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{args.runs} runs each, wall seconds min / median / max, peak resident MiB")
        for lines in [int(n) for n in args.lines.split(",")]:
            seeded = {}
            for name, folder, by in builds:
                db = os.path.join(tmp, f"demo{lines}-{len(seeded)}.db")
                subprocess.run([os.path.join(folder, "kxbackoffice"), "demo", "--database", db, "--lines", str(lines)],
                               check=True, stdout=subprocess.DEVNULL)
                column = "code" if by == "code" else "l_id"
                with sqlite3.connect(db) as conn:
                    funds = ",".join(str(r[0]) for r in conn.execute(f"SELECT {column} FROM ledger_sets ORDER BY l_id"))
                seeded[name] = (db, funds)
            for fmt in args.formats.split(","):
                medians = {}
                for name, folder, _ in builds:
                    db, funds = seeded[name]
                    ini = os.path.join(tmp, f"{name}.ini")
                    out = os.path.join(tmp, f"out.{fmt}")
                    cmd = [os.path.join(folder, "kxhost"), "--ini", ini, "--database", db, "export", "--funds", funds,
                           "--from", "1900-01-01", "--to", "2999-12-31", "--out", out]
                    walls, peak = measure(cmd, env, args.runs)
                    median = statistics.median(walls)
                    medians[name] = (median, peak)
                    print(f"{lines:>9} lines .{fmt:<4} {name:<10} {walls[0]:7.2f} / {median:7.2f} / {walls[-1]:7.2f} s"
                          f"  {peak:8.1f} MiB   {median / lines * 1e6:6.2f} µs/line  {peak / lines * 1024:6.2f} KiB/line"
                          f"  file {os.path.getsize(out) / 1e6:7.1f} MB")
                if args.baseline:
                    (t, m), (bt, bm) = medians["this build"], medians["baseline"]
                    print(f"{'':>9}       .{fmt:<4} ratio this/baseline: time {t / bt:.2f}, peak memory {m / bm:.2f}")
            for db, _ in seeded.values():
                os.remove(db)


if __name__ == "__main__":
    main()
