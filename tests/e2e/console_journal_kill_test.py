#!/usr/bin/env python3
"""The console window keeps its journal before it acknowledges: the real t55console, offscreen,
killed with SIGKILL at a random moment under about 1,000 swipes a second, a few times, and
started again on the same journal each time while the same site swipes on. Every report the
site saw acknowledged is in the journal's event table, once outside the copies marked
duplicates (the readers' repeats of a swipe, also across a restart), and what the killed
consoles kept is still there. Runs in the namespaces (run_in_namespaces.sh)."""
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

CONSOLE = os.environ["T55CONSOLE_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
ROUNDS = int(os.environ.get("T55_KILL_ROUNDS", "5"))
# A card stays 1.1 s, so that the readers that repeat a swipe each second while the card stays
# (one in five) send each of theirs twice: the journal marks the second a duplicate. Readers
# enough that about 1,000 swipes a second still find a free one.
READERS = 1500
RATE = 1000
DWELL_MS = 1100
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def listening(port):
    out = subprocess.run(["ss", "-Huln", f"sport = :{port}"], capture_output=True, text=True)
    return out.stdout.strip() != ""


# The console's folders are the test's own: its settings file and its journal never touch the
# home of whoever runs the tests. A folder made afresh each run, so that every run begins with an
# empty journal.
work = tempfile.mkdtemp(prefix="t55-console-journal-kill-")
config = os.path.join(work, "config")
data = os.path.join(work, "data")
os.makedirs(os.path.join(config, "t55console"), mode=0o700)
# A settings file with nothing amiss, so that no box waits for a click at start (offscreen no
# one could give it); the journal on, at its default place.
settings = os.path.join(config, "t55console", "t55console.ini")
with open(settings, "w") as f:
    f.write("[journal]\nenabled=true\n")
os.chmod(settings, 0o600)
journal = os.path.join(data, "t55console", "journal.sqlite")
environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
                   XDG_DATA_HOME=data, LANG="C.UTF-8")
environment.pop("DISPLAY", None)
environment.pop("WAYLAND_DISPLAY", None)

seed = random.randrange(1 << 30)
print(f"seed {seed}")
chance = random.Random(seed)


# Read through a handle of its own: the site writes on while it is read.
def acknowledged_by_site(path):
    seen = set()
    with open(path) as lines:
        for line in lines:
            if '"acknowledged"' in line and line.endswith("\n"):
                event = json.loads(line)
                seen.add((event["machine"], event["sequence"]))
    return seen


def start_console(round_number):
    err = tempfile.TemporaryFile(mode="w+")
    console = subprocess.Popen([CONSOLE, "--lang", "en"], env=environment,
                               stdout=subprocess.DEVNULL, stderr=err, text=True)
    # Listening means the window is made; its journal is opened before the event loop answers
    # anything, so datagrams that arrive meanwhile wait in the socket.
    deadline = time.monotonic() + 15
    while not listening(39169) and console.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
    if listening(39169):
        return console, err
    console.kill()
    console.wait()
    err.seek(0)
    print(err.read(), file=sys.stderr)
    check(False, f"round {round_number}: the console listens on UDP 39169")
    return None, None


# Every generated reader's address answers on the reader side, where the acknowledgements go.
subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.16.0/20", "dev", "lo"],
               check=False)

# One site swipes through every round: each console starts into the flood, and a swipe that a
# killed console kept is repeated to the next one, which finds it in the journal and marks it.
site_lines = os.path.join(work, "site.jsonl")
site_out = open(site_lines, "a")
site = None
for round_number in range(ROUNDS):
    console, console_err = start_console(round_number)
    if console is None:
        break
    if site is None:
        site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers",
                                 str(READERS), "--first-ip", "10.55.16.10", "--to", "10.55.0.1",
                                 "--swipe-rate", str(RATE), "--dwell", str(DWELL_MS),
                                 "--seed", str(seed)],
                                stdout=site_out, stderr=subprocess.DEVNULL, text=True)
    before = len(acknowledged_by_site(site_lines))
    # The random moment: somewhere in the flow, at any point of a batch or a commit.
    time.sleep(chance.uniform(1.0, 2.5))
    check(console.poll() is None, f"round {round_number}: the console still runs when killed")
    console.send_signal(signal.SIGKILL)
    console.wait(timeout=10)
    # What was in flight when the console died still reaches the readers; nothing after it.
    time.sleep(0.3)
    if round_number == ROUNDS - 1:
        site.send_signal(signal.SIGTERM)
        site.wait(timeout=30)
    console_err.seek(0)
    err = console_err.read()
    # A journal it could not open, or found damaged, would be said here (and in a box).
    check("journal" not in err, f"round {round_number}: the console's stderr: {err}")

    acknowledged = acknowledged_by_site(site_lines)
    check(len(acknowledged) - before > 300,
          f"round {round_number}: the site saw {len(acknowledged) - before} acks")
    # Read as any other program reads it, while no console is there.
    try:
        db = sqlite3.connect(f"file:{journal}?mode=ro", uri=True)
        rows = db.execute("SELECT machine, sequence, duplicate FROM event ORDER BY id").fetchall()
        db.close()
    except sqlite3.Error as error:
        check(False, f"round {round_number}: the journal {journal} cannot be read: {error}")
        rows = []
    kept = {(machine, sequence) for machine, sequence, _ in rows}
    missing = acknowledged - kept
    check(not missing, f"round {round_number}: {len(missing)} of {len(acknowledged)} "
                       f"acknowledged reports not in the journal, e.g. {sorted(missing)[:5]}")
    # Each report once outside the duplicates: a second copy of one is marked.
    first = set()
    duplicates = 0
    for machine, sequence, duplicate in rows:
        key = (machine, sequence)
        if key in first:
            check(duplicate == 1, f"round {round_number}: {key} kept twice, not marked")
            duplicates += 1
        else:
            check(duplicate == 0, f"round {round_number}: the first copy of {key} marked")
            first.add(key)
    if round_number == ROUNDS - 1:
        check(duplicates > 0, "the readers' repeats are kept, marked duplicates")
    print(f"round {round_number}: {len(acknowledged)} acknowledged so far, {len(rows)} events "
          f"in the journal, {duplicates} duplicates")

if site is not None and site.poll() is None:
    site.send_signal(signal.SIGTERM)
    site.wait(timeout=30)

if failures:
    print(f"the console's folders are kept in {work}", file=sys.stderr)
    sys.exit(1)
shutil.rmtree(work)
print(f"console journal kill: {ROUNDS} rounds, every acknowledged report kept")
