"""Runs the commands of a user guide as written, so that the guide cannot drift from the programs.

  run_guide_commands.py --bin DIR GUIDE.md

Every fenced block whose info string is "sh" followed by a marker is a command block:

  ```sh kx-run            run with bash in a scratch home (an embedded back office there)
  ```sh kx-run-pg         the same, with PGHOST and PGPORT naming the PostgreSQL server of
                          KX_TEST_PG and PGUSER its superuser, as the guide tells the reader
  ```sh kx-norun          shown only (the reason stands in the guide's text)

"exit=N" after the marker expects exit code N instead of 0. Blocks run in the guide's order, each
in a shell of its own (bash -e -o pipefail) in the home folder, with the programs of DIR first on
PATH, without a terminal, and standard input holding a password line a few times (what a user
would type when asked; one program reading a password may take all of them).
A shell block without a marker fails the run, so that no command goes unchecked by oversight, and
so does a link or picture of the guide that leads nowhere (a file, or a heading's anchor as the
guide's host makes it).
Without KX_TEST_PG the PostgreSQL blocks are skipped with a message (under CI=true they fail).
Roles and databases that the PostgreSQL blocks created are dropped at the end.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\S*)\s*(.*)$")
PASSWORD = "Kx-guide-Passw0rd"


def blocks_of(path):
    """(line number, language, marker, attributes, text) of every fenced block."""
    blocks, current = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, start=1):
            m = FENCE.match(line.rstrip("\n"))
            if current is None and m:
                words = m.group(2).split()
                current = (number, m.group(1), words[0] if words else "", words[1:], [])
            elif current is not None and line.rstrip() == "```":
                blocks.append(current[:4] + ("".join(current[4]),))
                current = None
            elif current is not None:
                current[4].append(line)
    if current is not None:
        raise SystemExit("%s:%d: a fenced block is not closed" % (path, current[0]))
    return blocks


def anchor_of(heading):
    """A heading's anchor: lower case, punctuation dropped, blanks as hyphens."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors_of(path):
    anchors, fenced = set(), False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fenced = not fenced
            elif not fenced and line.startswith("#"):
                anchors.add(anchor_of(line.lstrip("#")))
    return anchors


def broken_links(path):
    """Links and pictures outside the command blocks whose file or anchor is missing."""
    broken, fenced = [], False
    folder = os.path.dirname(path)
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, start=1):
            if line.startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"[a-z]+:", target):
                    continue
                file, _, anchor = target.partition("#")
                file = os.path.normpath(os.path.join(folder, file)) if file else path
                if not os.path.exists(file) or (anchor and anchor not in anchors_of(file)):
                    broken.append("%d: %s" % (number, target))
    return broken


def server_of(connection):
    """host, port, user and database of a keyword/value libpq string."""
    values = dict(re.findall(r"(\w+)=('[^']*'|\S+)", connection))
    return {k: v.strip("'") for k, v in values.items()}


BLOCK_SECONDS = 600


def run_block(text, home, env):
    """Runs one command block in a session of its own; one that outlasts its time is stopped with
    everything it started, and comes back with returncode None."""
    p = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", text], cwd=home, env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    try:
        out, _ = p.communicate((PASSWORD + "\n") * 4, timeout=BLOCK_SECONDS)
        return subprocess.CompletedProcess(p.args, p.returncode, out)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
        return subprocess.CompletedProcess(p.args, None, out or "")


def quoted_name(name):
    return '"%s"' % name.replace('"', '""')


def psql(server, sql, database=None):
    env = dict(os.environ, PGHOST=server["host"], PGPORT=server.get("port", "5432"), PGUSER=server["user"])
    r = subprocess.run(["psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", "-d", database or server["dbname"], "-c", sql],
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("psql: " + r.stderr)
    # One name a line: other tests' roles may hold blanks and quotes.
    return r.stdout.splitlines()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("guide")
    args = parser.parse_args()
    guide = os.path.abspath(args.guide)
    name = os.path.relpath(guide, os.path.dirname(os.path.dirname(guide)))

    blocks = blocks_of(guide)
    commands = [b for b in blocks if b[1] == "sh"]
    unmarked = [b for b in commands if b[2] not in ("kx-run", "kx-run-pg", "kx-norun")]
    for b in unmarked:
        print("%s:%d: a shell block without kx-run, kx-run-pg or kx-norun" % (name, b[0]))
    if unmarked:
        return 1
    broken = broken_links(guide)
    for b in broken:
        print("%s:%s leads nowhere" % (name, b))
    if broken:
        return 1
    runnable = [b for b in commands if b[2] != "kx-norun"]
    if not runnable:
        print("%s: no runnable command block" % name)
        return 1

    pg_blocks = any(b[2] == "kx-run-pg" for b in runnable)
    pg = os.environ.get("KX_TEST_PG", "")
    # A guide without PostgreSQL blocks leaves the server alone: other tests work on it meanwhile.
    server = server_of(pg) if pg and pg_blocks else None
    if not server and pg_blocks:
        if os.environ.get("CI") == "true":
            print("%s: KX_TEST_PG is not set, and the guide's PostgreSQL blocks must run in CI" % name)
            return 1
        print("SKIP: KX_TEST_PG is not set: the guide's PostgreSQL blocks are not run")

    scratch = tempfile.mkdtemp(prefix="kx-guide-")
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    os.makedirs(os.path.join(scratch, "run"), mode=0o700)
    base = {k: v for k, v in os.environ.items() if not k.startswith("PG") and k not in ("KX_TEST_PG", "QT_QPA_PLATFORM")}
    base.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=os.path.join(scratch, "run"), PATH=os.path.abspath(args.bin) + os.pathsep + os.environ["PATH"],
                LANG="C.UTF-8")
    roles_before = databases_before = None
    if server:
        roles_before = set(psql(server, "SELECT rolname FROM pg_roles"))
        databases_before = set(psql(server, "SELECT datname FROM pg_database"))
    failures = 0
    try:
        for number, _, marker, attributes, text in runnable:
            if marker == "kx-run-pg" and not server:
                continue
            expected = 0
            for a in attributes:
                if a.startswith("exit="):
                    expected = int(a[len("exit="):])
            env = dict(base)
            if marker == "kx-run-pg":
                env.update(PGHOST=server["host"], PGPORT=server.get("port", "5432"), PGUSER=server["user"])
            print("---- %s:%d (%s, exit %d)\n%s" % (name, number, marker, expected, text), end="", flush=True)
            r = run_block(text, home, env)
            print(r.stdout, end="" if r.stdout.endswith("\n") or not r.stdout else "\n")
            if r.returncode is None:
                print("%s:%d: still running after %g s: stopped, with what it started" % (name, number, BLOCK_SECONDS))
                failures += 1
                break
            if r.returncode != expected:
                print("%s:%d: exit code %d, the guide expects %d" % (name, number, r.returncode, expected))
                failures += 1
                break
    finally:
        if server:
            # What the guide made on the shared test server: the databases and roles it names, not
            # those that other tests made meanwhile.
            words = set(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", "".join(b[4] for b in runnable if b[2] == "kx-run-pg")))
            for database in (set(psql(server, "SELECT datname FROM pg_database")) - databases_before) & words:
                psql(server, 'DROP DATABASE %s WITH (FORCE)' % quoted_name(database))
            for role in (set(psql(server, "SELECT rolname FROM pg_roles")) - roles_before) & words:
                psql(server, 'DROP ROLE %s' % quoted_name(role))
        shutil.rmtree(scratch, ignore_errors=True)
    print("%s: %d command blocks, %s" % (name, len(runnable), "failed" if failures else "all ran as written"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
