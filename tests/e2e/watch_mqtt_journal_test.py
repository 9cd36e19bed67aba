#!/usr/bin/env python3
"""The watch publishes from its journal (run_in_namespaces.sh): a site of 50 readers swipes about
500 cards a second while the broker is stopped for 20 s, killed with SIGKILL while events are in
flight, and stopped again while the watch is killed with SIGKILL and started again on the same
journal. A persistent QoS 1 subscriber (mosquitto_sub -c -q 1) gets every event the journal kept,
in the journal's order, each at least once, every report the site saw acknowledged among them,
and the journal ends with none undelivered. The broker is set up as the README asks: persistent,
saved every second, no bound on the queue of a persistent subscriber."""
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_e2e import CTL, NS, SIM, Broker, check, finish, free_port, wait_for

RATE = 500
OUTAGE = 20.0

work = tempfile.mkdtemp(prefix="t55mqttjournal")
journal = os.path.join(work, "journal.sqlite")
PORT = free_port()
URL = f"mqtt://127.0.0.1:{PORT}"
subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=False)

broker = Broker(work, PORT, autosave_interval=1)
broker.start()
sub_out = open(os.path.join(work, "subscriber.out"), "w+b")
subscriber = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(PORT), "-q", "1",
                               "-c", "-i", f"t55journal{os.getpid()}", "-v", "-t", "t55/+/+"],
                              stdout=sub_out, stderr=subprocess.DEVNULL)
time.sleep(0.5)


def start_watch():
    err = open(os.path.join(work, "watch.err"), "a+b")
    return subprocess.Popen([CTL, "watch", "--journal", journal, "--mqtt", URL],
                            stdout=subprocess.DEVNULL, stderr=err), err


def undelivered():
    try:
        db = sqlite3.connect(f"file:{journal}?mode=ro", uri=True, timeout=5)
        try:
            return db.execute("SELECT count(*) FROM event WHERE delivered = 0 AND duplicate = 0"
                              ).fetchone()[0]
        finally:
            db.close()
    except sqlite3.Error:
        return -1


def drain(what, seconds=60):
    """Until the journal holds nothing undelivered but what came in the last moments. The time
    is counted from the first event delivered: the watch reconnects after its back-off."""
    backlog = undelivered()
    check(wait_for(lambda: 0 <= undelivered() < backlog, seconds), f"{what}: nothing delivered")
    began = time.monotonic()
    ok = wait_for(lambda: 0 <= undelivered() < RATE // 2, seconds)
    took = time.monotonic() - began
    check(ok, f"{what}: the backlog drains ({undelivered()} left)")
    print(f"{what}: a backlog of {backlog} down to {undelivered()} in {took:.1f} s, "
          f"{RATE} more a second coming in")
    return backlog, took


watch, watch_err = start_watch()
time.sleep(0.5)
site_out = tempfile.TemporaryFile(mode="w+")
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", "50",
                         "--first-ip", "10.55.1.10", "--swipe-rate", str(RATE), "--dwell", "0"],
                        stdout=site_out, stderr=subprocess.DEVNULL, text=True)
time.sleep(3.0)
check(watch.poll() is None, "the watch runs")

# 1. The broker stopped for 20 s; the readers go on swiping, the events pile up in the journal.
broker.stop()
time.sleep(OUTAGE)
broker.start()
peak, took = drain("a 20 s outage")
check(peak > RATE * OUTAGE * 0.8, f"the outage's backlog: {peak}")

# 2. The broker killed while events are in flight (they always are at this rate).
time.sleep(2.0)
broker.kill()
time.sleep(2.0)
broker.start()
drain("the broker killed")

# 3. The watch killed during an outage and started again on its journal.
time.sleep(1.0)
broker.stop()
time.sleep(3.0)
watch.kill()
watch.wait(timeout=10)
time.sleep(1.0)
watch, watch_err = start_watch()
time.sleep(3.0)
broker.start()
drain("the watch killed in an outage")

time.sleep(1.0)
site.send_signal(signal.SIGTERM)
site.wait(timeout=30)
time.sleep(0.5)
watch.send_signal(signal.SIGINT)
watch.wait(timeout=30)
check(watch.returncode == 0, f"the watch ends with 0, not {watch.returncode}")
check(undelivered() == 0, f"{undelivered()} events left undelivered")

# What the journal kept, in its order, and what the subscriber got.
db = sqlite3.connect(journal)
kept = db.execute("SELECT e.reader, e.machine, e.sequence, d.time_ms FROM event e "
                  "JOIN datagram d ON d.id = e.datagram_id WHERE e.duplicate = 0 "
                  "ORDER BY e.id").fetchall()
db.close()
kept = [(reader, machine, sequence) for reader, machine, sequence, _ in kept]


def published():
    sub_out.seek(0)
    seen = []
    # The last piece is a line still being written, or nothing.
    for line in sub_out.read().decode(errors="replace").split("\n")[:-1]:
        topic, _, body = line.partition(" ")
        if topic.startswith("t55/_watch/"):
            continue  # the watch's status: t55/+/+ takes it too
        event = json.loads(body)
        ack = next(bytes.fromhex(e["send"]["hex"]) for e in event["effects"] if "send" in e)
        seen.append((event["reader"], int.from_bytes(ack[5:7], "little"),
                     int.from_bytes(ack[7:9], "little")))
        check(topic == f"t55/{event['reader']}/{event['kind']}", f"{topic} for {body}")
    return seen


check(wait_for(lambda: set(published()) >= set(kept), 30),
      f"{len(set(kept) - set(published()))} kept events never reached the subscriber")
subscriber.send_signal(signal.SIGTERM)
subscriber.wait(timeout=10)
broker.stop()

seen = published()
firsts = list(dict.fromkeys(seen))
check(firsts == kept, f"the subscriber's {len(firsts)} events are the journal's {len(kept)}, "
                      "in its order")
if firsts != kept:
    where = next((i for i, (a, b) in enumerate(zip(firsts, kept)) if a != b), None)
    print(f"first difference at {where}: {firsts[where:where + 3] if where is not None else ''} "
          f"{kept[where:where + 3] if where is not None else ''}", file=sys.stderr)
site_out.seek(0)
acknowledged = set()
for line in site_out:
    if '"acknowledged"' in line:
        event = json.loads(line)
        acknowledged.add((event["machine"], event["sequence"]))
reached = {(machine, sequence) for _, machine, sequence in seen}
check(len(acknowledged) > RATE * OUTAGE, f"the site saw {len(acknowledged)} acknowledged")
check(not acknowledged - reached,
      f"{len(acknowledged - reached)} acknowledged reports never reached the subscriber")
watch_err.seek(0)
err = watch_err.read().decode(errors="replace")
check("events wait in the journal" in err, "the outage said: " + err[-2000:])
finish(work, f"watch --mqtt with its journal: {len(kept)} events kept, each at the subscriber in "
             f"order, {len(seen) - len(firsts)} twice; a {OUTAGE:.0f} s outage's {peak} drained "
             f"in {took:.1f} s")
