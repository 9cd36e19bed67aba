#!/usr/bin/env python3
"""t55ctl watch keeps its journal before it acknowledges: killed with SIGKILL at a random moment
under about 1,000 swipes a second, a few times, every report the site saw acknowledged is in the
journal, and a report kept twice is marked a duplicate. Runs in the namespaces
(run_in_namespaces.sh)."""
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
ROUNDS = int(os.environ.get("T55_KILL_ROUNDS", "4"))
READERS = 200
RATE = 1000
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


# Every generated reader's address answers on the reader side, where the acknowledgements go.
subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=False)

work = tempfile.mkdtemp(prefix="t55-journal-kill-")
seed = random.randrange(1 << 30)
print(f"seed {seed}")
chance = random.Random(seed)

for round_number in range(ROUNDS):
    path = os.path.join(work, f"journal-{round_number}.sqlite")
    watch_err = tempfile.TemporaryFile()
    watch = subprocess.Popen([CTL, "watch", "--json", "--journal", path],
                             stdout=subprocess.DEVNULL, stderr=watch_err)
    time.sleep(0.5)
    check(watch.poll() is None, f"round {round_number}: the watch runs")
    site_out = tempfile.TemporaryFile(mode="w+")
    site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", str(READERS),
                             "--first-ip", "10.55.1.10", "--swipe-rate", str(RATE), "--dwell", "0",
                             "--seed", str(seed + round_number)],
                            stdout=site_out, stderr=subprocess.DEVNULL, text=True)
    # The random moment: somewhere in the flow, at any point of a batch or a commit.
    time.sleep(chance.uniform(0.8, 2.5))
    watch.send_signal(signal.SIGKILL)
    watch.wait(timeout=10)
    # What was in flight when the watch died still reaches the readers; nothing after it.
    time.sleep(0.3)
    site.send_signal(signal.SIGTERM)
    site.wait(timeout=30)
    site_out.seek(0)
    acknowledged = set()
    for line in site_out:
        if '"acknowledged"' in line:
            event = json.loads(line)
            acknowledged.add((event["machine"], event["sequence"]))
    check(len(acknowledged) > 300, f"round {round_number}: the site saw {len(acknowledged)} acks")

    db = sqlite3.connect(path)
    rows = db.execute("SELECT machine, sequence, duplicate FROM event ORDER BY id").fetchall()
    received = db.execute("SELECT count(*) FROM datagram WHERE direction = 'received'").fetchone()
    db.close()
    kept = {(machine, sequence) for machine, sequence, _ in rows}
    missing = acknowledged - kept
    check(not missing, f"round {round_number}: {len(missing)} acknowledged reports not in the "
                       f"journal, e.g. {sorted(missing)[:5]}")
    # Each report once outside the duplicates: a second copy of one is marked.
    first = set()
    for machine, sequence, duplicate in rows:
        key = (machine, sequence)
        if key in first:
            check(duplicate == 1, f"round {round_number}: {key} kept twice, not marked")
        else:
            check(duplicate == 0, f"round {round_number}: the first copy of {key} marked")
            first.add(key)
    print(f"round {round_number}: {len(acknowledged)} acknowledged, {len(rows)} events, "
          f"{received[0]} datagrams received kept")

if failures:
    sys.exit(1)
print(f"journal kill: {ROUNDS} rounds, every acknowledged report kept")
