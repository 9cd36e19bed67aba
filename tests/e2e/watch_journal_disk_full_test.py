#!/usr/bin/env python3
"""t55ctl watch with its journal on a file system that fills up, under about 1,000 swipes a
second from t55sim site (run_in_namespaces.sh; a mount namespace of the test's own holds a
small tmpfs): once the journal can keep no more, the acknowledgements stop and stderr says
why; once room comes back (a filler file removed), the journal keeps again, the readers'
resends are acknowledged, and every report the site saw acknowledged is in the journal once
(t55ctl journal query), its repeats marked duplicates."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

if os.environ.get("T55_OWN_MOUNTS") != "1":
    # Again in a mount namespace of its own, so that the tmpfs is gone with the test.
    os.environ["T55_OWN_MOUNTS"] = "1"
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                          os.path.abspath(__file__)])

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
# Room for the log of the write-ahead journal beside its file, once the filler is gone.
FS_BYTES = 96 * 1024 * 1024
# What the filler leaves free: a few seconds of the journal's growth at this rate.
LEFT_FREE = 3 * 1024 * 1024
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while not condition() and time.time() < deadline:
        time.sleep(0.05)
    return condition()


def read_all(f):
    f.seek(0)
    return f.read()


def acknowledged_by_site(site_out):
    seen = set()
    text = read_all(site_out)
    # While the site runs, its last line may be half written.
    for line in text[:text.rfind("\n") + 1].splitlines():
        if '"acknowledged"' in line:
            event = json.loads(line)
            seen.add((event["machine"], event["sequence"]))
    return seen


subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=False)

work = tempfile.mkdtemp(prefix="t55-journal-full-")
disk = os.path.join(work, "disk")
os.mkdir(disk)
subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={FS_BYTES},mode=0700", "tmpfs", disk],
               check=True)
try:
    journal = os.path.join(disk, "journal.sqlite")
    watch_err = tempfile.TemporaryFile(mode="w+")
    watch = subprocess.Popen([CTL, "watch", "--json", "--journal", journal],
                             stdout=subprocess.DEVNULL, stderr=watch_err, text=True)
    time.sleep(0.5)
    check(watch.poll() is None, "the watch runs")
    # The filler takes all but a little of what is left.
    filler = os.path.join(disk, "filler")
    room = os.statvfs(disk)
    with open(filler, "wb") as f:
        f.write(b"\0" * max(0, room.f_bavail * room.f_frsize - LEFT_FREE))
    site_out = tempfile.TemporaryFile(mode="w+")
    site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", "100",
                             "--first-ip", "10.55.1.10", "--swipe-rate", "1000", "--dwell", "0"],
                            stdout=site_out, stderr=subprocess.DEVNULL, text=True)

    failed = "journal failed, not acknowledging: "
    check(wait_for(lambda: failed in read_all(watch_err), 30),
          "the watch says the journal cannot keep: " + read_all(watch_err))
    said = read_all(watch_err)
    reason = said[said.find(failed):].splitlines()[0] if failed in said else ""
    check("full" in reason or "room" in reason, "the reason is the full disk: " + reason)
    # While it stays full, nothing more is acknowledged.
    time.sleep(0.5)
    before = len(acknowledged_by_site(site_out))
    time.sleep(2.0)
    during = len(acknowledged_by_site(site_out))
    check(during - before <= 5, f"{during - before} acknowledged while the disk was full")
    check(watch.poll() is None, "the watch runs on while the disk is full")

    os.unlink(filler)
    check(wait_for(lambda: "the journal keeps again: acknowledging" in read_all(watch_err), 10),
          "the watch says the journal keeps again: " + read_all(watch_err))
    check(wait_for(lambda: len(acknowledged_by_site(site_out)) > during + 500, 15),
          f"acknowledged again: {during} then {len(acknowledged_by_site(site_out))}")
    site.send_signal(signal.SIGTERM)
    site.wait(timeout=30)
    time.sleep(0.3)
    watch.send_signal(signal.SIGTERM)
    watch.wait(timeout=30)
    check(watch.returncode == 0, f"the watch ends with 0, not {watch.returncode}")
    said = read_all(watch_err)
    check(said.count(failed) == 1, "the failure said once: " + said)

    acknowledged = acknowledged_by_site(site_out)
    query = subprocess.run([CTL, "journal", "query", "--journal", journal, "--json"],
                           capture_output=True, text=True, timeout=60)
    check(query.returncode == 0, f"journal query: {query.returncode} {query.stderr}")
    events = [json.loads(line) for line in query.stdout.splitlines()]
    originals = {}
    for e in events:
        if not e["duplicate"]:
            key = (e["machine"], e["sequence"])
            originals[key] = originals.get(key, 0) + 1
    missing = acknowledged - set(originals)
    check(not missing, f"{len(missing)} acknowledged reports not in the journal, "
                       f"e.g. {sorted(missing)[:5]}")
    twice = [key for key, count in originals.items() if count > 1]
    check(not twice, f"{len(twice)} reports kept twice unmarked, e.g. {twice[:5]}")
    duplicates = sum(1 for e in events if e["duplicate"])
    print(f"disk full: {before} acknowledged before it filled up and {during - before} while "
          f"full; {len(acknowledged)} in all, {len(events)} events ({duplicates} duplicates)")
finally:
    subprocess.run(["umount", "-l", disk], check=False)

if failures:
    sys.exit(1)
print("journal on a full disk: acknowledgements held while full, every acknowledged report kept")
