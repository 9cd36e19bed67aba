#!/usr/bin/env python3
"""t55ctl watch fed a flood of command lines on standard input, as fast as it takes them (well
over 50,000 a second), while a site swipes 1,000 times a second (run_in_namespaces.sh, t55sim
site as the readers): every report acknowledged in time beside the flood, and every command line
answered, in order, the beeps among them reaching their readers. In time: within a second on
the wire, before a reader would send the report again (ack_times.py)."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from ack_times import AckTimes

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
READERS = 64
LINES = 1_000_000
BEEP_EVERY = 1000  # one line in this many beeps a reader; the others are refused, sending nothing
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def read_file(f):
    f.seek(0)
    return f.read().decode()


subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=True)

# Line n has n as its id.
flood = tempfile.NamedTemporaryFile()
for first in range(0, LINES, BEEP_EVERY):
    k = (first // BEEP_EVERY) % READERS  # reader k has machine number k + 1
    flood.write((f'{{"cmd":"beep","to":"10.55.1.{10 + k}","machine":"{k + 1}","id":{first}}}\n' +
                 "".join(f'{{"cmd":"beep","to":"10.55.0.255","machine":"1","id":{n}}}\n'
                         for n in range(first + 1, first + BEEP_EVERY))).encode())
flood.flush()
commands, feed = os.pipe()
watch_out = tempfile.TemporaryFile()
watch_err = tempfile.TemporaryFile()
watch = subprocess.Popen([CTL, "watch", "--json", "--commands"], stdin=commands,
                         stdout=watch_out, stderr=watch_err)
os.close(commands)
time.sleep(0.5)
acks = AckTimes()
site_out = tempfile.TemporaryFile()
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", str(READERS),
                         "--first-ip", "10.55.1.10", "--swipe-rate", "1000", "--dwell", "0",
                         "--state-at-exit"], stdin=subprocess.DEVNULL, stdout=site_out,
                        stderr=subprocess.PIPE, text=True)
time.sleep(0.5)


# cat writes far faster than the watch reads: its input is never empty while the flood lasts.
start = time.monotonic()
cat = subprocess.Popen(["cat", flood.name], stdout=feed)
os.close(feed)
cat.wait(timeout=60)
took = time.monotonic() - start
time.sleep(1.0)  # swipes after the flood too
deadline = time.time() + 30
while read_file(watch_out).count('"reply_to"') < LINES and time.time() < deadline:
    time.sleep(0.2)
site.send_signal(signal.SIGTERM)
_, site_err = site.communicate(timeout=30)
waits = acks.stop()
time.sleep(0.3)
watch.send_signal(signal.SIGINT)
try:
    watch.wait(timeout=30)
except subprocess.TimeoutExpired:
    watch.kill()
    watch.wait()
check(watch.returncode == 0, f"the watch ends with 0 on SIGINT, not {watch.returncode}")

states = [json.loads(line)["state"] for line in read_file(site_out).splitlines()
          if '"state"' in line]
sent = sum(s["reports"]["sent"] for s in states)
acknowledged = sum(s["reports"]["acknowledged"] for s in states)
check(sent > 2500, f"the site reported ({sent})")
# The site's own count: every acknowledgement carried the right bytes to the right reader (a site
# short of processor time may miss one it read too late, see ack_times.py).
check(acknowledged >= 0.99 * sent, f"the site counted {acknowledged} of {sent} acknowledged")
if acknowledged != sent:
    # Which ones the site missed, and when the wire saw their acknowledgements.
    site_lines = [json.loads(line) for line in read_file(site_out).splitlines()]
    counted = {(line["reader"], line["sequence"]) for line in site_lines if "acknowledged" in line}
    missed = [line for line in site_lines if "report" in line and "hex" in line and
              (line["reader"], line["sequence"]) not in counted]
    for line in missed:
        print("not counted at the site:", line, "acknowledged on the wire after",
              waits.get(line["hex"][2:18], "-"), file=sys.stderr)
    udp = subprocess.run(["ip", "netns", "exec", NS, "cat", "/proc/net/snmp"],
                         capture_output=True, text=True).stdout
    print("the reader side's UDP counts:",
          [line for line in udp.splitlines() if line.startswith("Udp:")], file=sys.stderr)
late = [w for w in waits.values() if w is None or w >= 1.0]
longest = max((w for w in waits.values() if w is not None), default=0)
check(len(waits) == sent and not late,
      f"{len(late)} of {len(waits)} reports ({sent} sent) acknowledged after a second or never")

out = [json.loads(line) for line in read_file(watch_out).splitlines()]
answers = [line for line in out if "reply_to" in line]
check([a["reply_to"] for a in answers] == list(range(LINES)),
      f"every line answered once, in order ({len(answers)} of {LINES})")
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
print(f"command flood: {LINES} lines in {took:.1f} s ({LINES / max(took, 1e-9):.0f}/s) "
      f"beside {sent} reports, all acknowledged, the longest after {longest * 1000:.1f} ms")
