#!/usr/bin/env python3
"""A broker that does not serve costs the readers nothing (run_in_namespaces.sh): one that takes
the connection and never answers leaves every swipe acknowledged from the first, the events
waiting; one that is down at start is a warning, retried, and the events queued meanwhile reach
it in order once it is up; one that starts refusing the login after readers were answered stops
the bridge with an error line, and the watch goes on acknowledging."""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_e2e import (Broker, Reader, Subscriber, Watch, as_published, check, finish, free_port,
                      wait_for, wait_online)

work = tempfile.mkdtemp(prefix="t55mqttoutage")
SWIPES = 40


def swipe_all(reader, watch, swipes=SWIPES):
    """Swipes once a card, each sent once (t55sim peer does not resend): an acknowledgement that
    waited on the broker would be missing. Returns how many of the watch's swipes were
    acknowledged."""
    global seq
    before = len(watch.events())
    for _ in range(swipes):
        seq += 1
        reader.swipe(seq, card=f"{0x0B5F2E00 + seq:08X}")
        time.sleep(0.02)
    acknowledged = lambda: sum(1 for e in watch.events() if e["kind"] == "card-swipe" and
                               [r["outcome"] for r in e["replies"]] == ["sent"])
    check(wait_for(lambda: acknowledged() == before + swipes, 5),
          f"{acknowledged()} of {before + swipes} swipes acknowledged")
    return acknowledged()


# 1. A listener that accepts and reads but never writes: no CONNACK, ever.
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(8)
SILENT = silent.getsockname()[1]
accepted = []


def serve_silently():
    while True:
        try:
            client, _ = silent.accept()
        except OSError:
            return
        accepted.append(client)
        threading.Thread(target=lambda c=client: [None for _ in iter(lambda: c.recv(4096), b"")],
                         daemon=True).start()


threading.Thread(target=serve_silently, daemon=True).start()
reader = Reader("10.55.0.7", 39169)
seq = 0
watch = Watch("--mqtt", f"mqtt://127.0.0.1:{SILENT}")
check(wait_for(lambda: accepted, 5), "the watch reaches the silent broker")
began = time.monotonic()
acknowledged = swipe_all(reader, watch)
first_ack = time.monotonic() - began
summary = watch.stop()
check(watch.process.returncode == 0, f"the watch ends with 0, not {watch.process.returncode}")
check(f" {SWIPES} acknowledgements," in summary, "the summary's acknowledgements: " + summary)
check(re.search(rf"MQTT 0 published, {SWIPES} backlog, 0 queued, 0 dropped", summary),
      "the events wait in the journal: " + summary)
silent.close()
print(f"silent broker: {acknowledged} of {SWIPES} swipes, sent 20 ms apart, all acknowledged "
      f"{first_ack:.2f} s after the first")

# 2. The broker is down when the watch starts. A subscriber's session is made first, kept by the
#    broker across its stop, so that it gets what the watch publishes however soon it connects.
#    With a journal the events wait there; with --no-journal in the memory queue, published as
#    the watch wrote them, replies and all.
for journal_words in ([], ["--no-journal"]):
    PORT = free_port()
    broker = Broker(work, PORT)
    broker.start()
    subscriber = Subscriber(PORT, client_id=f"t55outage{os.getpid()}", keep_session=True)
    time.sleep(0.5)
    subscriber.stop()
    broker.stop()

    watch = Watch("--mqtt", f"mqtt://127.0.0.1:{PORT}", *journal_words)
    check(wait_for(lambda: "cannot reach the MQTT broker" in watch.stderr(), 5),
          "the unreachable broker is a warning: " + watch.stderr())
    check(("events wait in the queue" if journal_words else "events wait in the journal")
          in watch.stderr(), "where the events wait: " + watch.stderr())
    check(watch.process.poll() is None, "the watch goes on without the broker")
    swipe_all(reader, watch)
    broker.start()
    check(wait_for(lambda: "is reached" in watch.stderr(), 20),
          "the watch says it reached the broker: " + watch.stderr())
    subscriber = Subscriber(PORT, client_id=f"t55outage{os.getpid()}", keep_session=True)
    events = watch.events()
    published = lambda: [p for t, p in subscriber.messages() if t.startswith("t55/10.55.0.7/")]
    check(wait_for(lambda: len(published()) >= len(events), 10),
          f"{len(published())} of {len(events)} events reached the broker")
    summary = watch.stop()
    subscriber.stop()
    broker.stop()
    expected = events if journal_words else [as_published(e) for e in events]
    check([json.loads(p) for p in published()] == expected,
          f"every event {journal_words}, in order, once")
    backlog = "" if journal_words else "0 backlog, "
    check(re.search(rf"MQTT {len(events)} published, {backlog}0 queued, 0 dropped, 0 reconnects, "
                    r"[1-9]\d* failed attempts", summary), "the counters: " + summary)
    counts = json.loads(summary.strip().splitlines()[-1])["summary"]["mqtt"]
    check(counts["published"] == len(events) and ("backlog" in counts) != bool(journal_words),
          f"the JSON summary's mqtt: {counts}")

# 3. The broker starts refusing the login once readers were answered: an error line, the bridge
#    stops, the watch goes on acknowledging (exit 3 would cost the swipes still to come).
PORT = free_port()
broker = Broker(work, PORT)
broker.start()
watch = Watch("--mqtt", f"mqtt://127.0.0.1:{PORT}")
wait_online(PORT)
swipe_all(reader, watch, 5)
broker.stop()
passwords = os.path.join(work, "passwords")
subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, "someone", "else"], check=True,
               capture_output=True)
broker = Broker(work, PORT, f"listener {PORT} 127.0.0.1\nallow_anonymous false\n"
                            f"password_file {passwords}\n")
broker.start()
check(wait_for(lambda: "The MQTT bridge has stopped" in watch.stderr(), 15),
      "the refused login after the first replies is an error line: " + watch.stderr())
check(watch.process.poll() is None, "the watch goes on")
acknowledged = swipe_all(reader, watch, 5)
summary = watch.stop()
reader.stop()
broker.stop()
check(watch.process.returncode == 0 and "refused the login: Connection Refused: not authorised"
      in summary, f"exit {watch.process.returncode}: {summary}")
check(re.search(r"MQTT 5 published, 5 backlog, 0 queued, 0 dropped", summary),
      "the events after the bridge stopped wait in the journal: " + summary)
finish(work, f"watch --mqtt outage: {SWIPES} swipes acknowledged with a silent broker; "
             f"{len(events)} events queued while the broker was down, all published")
