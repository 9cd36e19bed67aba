#!/usr/bin/env python3
"""t55ctl watch keeps its journal before it acknowledges: killed with SIGKILL at a random moment
under about 1,000 swipes a second, a few times, every report the site saw acknowledged is in the
journal, and a report kept twice is marked a duplicate. A journal another program holds locked
stops the acknowledgements, said once on stderr, until it can be written again; a second watch
on the same journal exits 3, and a damaged one is moved aside. Runs in the namespaces (run_in_namespaces.sh)."""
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



def acknowledged_by_site(site_out):
    site_out.seek(0)
    seen = set()
    for line in site_out:
        if '"acknowledged"' in line:
            event = json.loads(line)
            seen.add((event["machine"], event["sequence"]))
    return seen


# A journal locked by another program: nothing acknowledged while it is, then all as before.
path = os.path.join(work, "journal-locked.sqlite")
watch_out = tempfile.TemporaryFile()
watch_err = tempfile.TemporaryFile()
watch = subprocess.Popen([CTL, "watch", "--json", "--journal", path], stdout=watch_out,
                         stderr=watch_err)
time.sleep(0.5)
second = subprocess.run([CTL, "watch", "--port", "39172", "--journal", path],
                        capture_output=True, text=True, timeout=10)
check(second.returncode == 3, f"a second watch on the journal exits 3, not {second.returncode}")
check("Two programs cannot share a journal" in second.stderr and "in use" in second.stderr,
      "the journal in use: " + second.stderr)
site_out = tempfile.TemporaryFile(mode="w+")
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", "50",
                         "--first-ip", "10.55.1.10", "--swipe-rate", "200", "--dwell", "0"],
                        stdout=site_out, stderr=subprocess.DEVNULL, text=True)
time.sleep(1.0)
holder = sqlite3.connect(path, isolation_level=None, timeout=5)
holder.execute("BEGIN IMMEDIATE")
time.sleep(0.5)
before = len(acknowledged_by_site(site_out))
time.sleep(1.5)
during = len(acknowledged_by_site(site_out))
holder.execute("ROLLBACK")
holder.close()
time.sleep(2.0)
site.send_signal(signal.SIGTERM)
site.wait(timeout=30)
time.sleep(0.3)
watch.send_signal(signal.SIGTERM)
watch.wait(timeout=30)
check(watch.returncode == 0, f"the watch ends with 0, not {watch.returncode}")
watch_err.seek(0)
err = watch_err.read().decode()
check(err.count("journal failed, not acknowledging: ") == 1 and "locked" in err,
      "the failure said once: " + err)
check(err.count("the journal keeps again: acknowledging") == 1, "the recovery said: " + err)
acked = acknowledged_by_site(site_out)
check(during - before <= 5, f"{during - before} acknowledged while the journal was locked")
check(len(acked) > during + 100, f"acknowledged again after: {during} then {len(acked)}")
watch_out.seek(0)
outcomes = [r["outcome"] for line in watch_out.read().decode().splitlines()
            for r in json.loads(line).get("replies", [])]
check(outcomes.count("withheld") > 100, f"{outcomes.count('withheld')} replies withheld")
db = sqlite3.connect(path)
kept = {tuple(row) for row in db.execute("SELECT machine, sequence FROM event")}
db.close()
check(not (acked - kept), f"{len(acked - kept)} acknowledged reports not in the locked journal")
print(f"locked: {before} acknowledged before, {during} while locked, {len(acked)} at the end, "
      f"{outcomes.count('withheld')} withheld")

# A damaged file at the path is moved aside, said on stderr, and a new journal begun.
damaged = os.path.join(work, "damaged.sqlite")
with open(damaged, "wb") as f:
    f.write(b"not a database at all" * 100)
fresh = subprocess.Popen([CTL, "watch", "--port", "39173", "--journal", damaged],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
time.sleep(0.5)
fresh.send_signal(signal.SIGTERM)
_, fresh_err = fresh.communicate(timeout=30)
check(fresh.returncode == 0, f"the watch on a damaged journal runs, exit {fresh.returncode}")
check(b"was damaged: moved to " + damaged.encode() + b".damaged-" in fresh_err,
      "the damaged journal said: " + fresh_err.decode())
aside = [name for name in os.listdir(work) if name.startswith("damaged.sqlite.damaged-")]
check(len(aside) == 1, f"moved aside: {aside}")
db = sqlite3.connect(damaged)
check(db.execute("SELECT count(*) FROM event").fetchone() == (0,), "a new journal begun")
db.close()

if failures:
    sys.exit(1)
print(f"journal kill: {ROUNDS} rounds, every acknowledged report kept")
