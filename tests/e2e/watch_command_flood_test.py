#!/usr/bin/env python3
"""t55ctl watch fed a flood of command lines on standard input while a site swipes 1,000 times a
second (run_in_namespaces.sh, t55sim site as the readers): every report acknowledged in time
beside the flood, and every command line answered, in order, the beeps among them reaching
their readers.

In time means what the site counts: a reader counts an acknowledgement only while the report is
among the latest 16 it sent, about a second of its own reports here."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
READERS = 64
RATE = 50_000  # command lines a second
SECONDS = 5
BEEP_EVERY = 100  # one line in this many beeps a reader; the others are refused, sending nothing
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def read_file(f):
    f.seek(0)
    return f.read().decode()


subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=True)

# The lines of one second, line n of the whole flood at n: each has its line number as its id.
lines = []
for n in range(RATE * SECONDS):
    if n % BEEP_EVERY == 0:
        k = (n // BEEP_EVERY) % READERS  # reader k has machine number k + 1
        lines.append(f'{{"cmd":"beep","to":"10.55.1.{10 + k}","machine":"{k + 1}","id":{n}}}\n')
    else:
        lines.append(f'{{"cmd":"beep","to":"10.55.0.255","machine":"1","id":{n}}}\n')

watch_out = tempfile.TemporaryFile()
watch_err = tempfile.TemporaryFile()
watch = subprocess.Popen([CTL, "watch", "--json", "--commands"], stdin=subprocess.PIPE,
                         stdout=watch_out, stderr=watch_err)
time.sleep(0.5)
site_out = tempfile.TemporaryFile()
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", str(READERS),
                         "--first-ip", "10.55.1.10", "--swipe-rate", "1000", "--dwell", "0",
                         "--state-at-exit"], stdin=subprocess.DEVNULL, stdout=site_out,
                        stderr=subprocess.PIPE, text=True)
time.sleep(0.5)


# Slices of 10 ms at RATE; a watch that takes them more slowly holds the writer up, and no line
# is lost.
def feed():
    start = time.monotonic()
    slice_lines = RATE // 100
    for first in range(0, len(lines), slice_lines):
        watch.stdin.write("".join(lines[first:first + slice_lines]).encode())
        watch.stdin.flush()
        due = start + (first + slice_lines) / RATE
        if (wait := due - time.monotonic()) > 0:
            time.sleep(wait)
    watch.stdin.close()
    fed.append(time.monotonic() - start)


fed = []
feeder = threading.Thread(target=feed)
feeder.start()
feeder.join(timeout=60)
check(fed, "the flood was taken")
deadline = time.time() + 30
while read_file(watch_out).count('"reply_to"') < len(lines) and time.time() < deadline:
    time.sleep(0.2)
site.send_signal(signal.SIGTERM)
_, site_err = site.communicate(timeout=30)
time.sleep(0.3)
watch.send_signal(signal.SIGINT)
watch.wait(timeout=30)
check(watch.returncode == 0, f"the watch ends with 0 on SIGINT, not {watch.returncode}")

states = [json.loads(line)["state"] for line in read_file(site_out).splitlines()
          if '"state"' in line]
sent = sum(s["reports"]["sent"] for s in states)
acknowledged = sum(s["reports"]["acknowledged"] for s in states)
check(sent > 2500, f"the site reported ({sent})")
check(acknowledged == sent, f"acknowledged {acknowledged} of {sent} reports in time")

out = [json.loads(line) for line in read_file(watch_out).splitlines()]
answers = [line for line in out if "reply_to" in line]
check([a["reply_to"] for a in answers] == list(range(len(lines))),
      f"every line answered once, in order ({len(answers)} of {len(lines)})")
beeps = [a for a in answers if a["reply_to"] % BEEP_EVERY == 0]
refused = [a for a in answers if a["reply_to"] % BEEP_EVERY != 0]
check(all(a.get("sent", {}).get("hex", "").startswith("96") for a in beeps),
      "the beeps sent: " + repr([a for a in beeps if "sent" not in a][:3]))
check(all(a.get("option") == "to" and "sent" not in a for a in refused),
      "the subnet broadcast refused: " + repr([a for a in refused if "sent" in a][:3]))
heard = sum(1 for line in read_file(site_out).splitlines() if '"command":"beep"' in line)
check(heard == len(beeps), f"{heard} beeps heard at the site of {len(beeps)} sent")
summary = [json.loads(line)["summary"] for line in read_file(watch_err).splitlines()
           if line.startswith('{"summary"')]
check(summary and summary[0]["acknowledgements"] == sent and summary[0]["lines_skipped"] == 0,
      f"the summary: {summary}")

if failures:
    print(site_err, file=sys.stderr)
    sys.exit(1)
took = fed[0] if fed else 0
print(f"command flood: {len(lines)} lines in {took:.1f} s ({len(lines) / max(took, 1e-9):.0f}/s) "
      f"beside {sent} reports, all acknowledged")
