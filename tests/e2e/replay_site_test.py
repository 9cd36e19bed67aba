#!/usr/bin/env python3
"""A virtual site captured on the console's side (run_in_namespaces.sh): one source address per
reader in the capture, and the capture replayed with t55sim replay against t55ctl watch is
acknowledged in full."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
IF = os.environ["T55_E2E_CONSOLE_IF"]
READERS = ["10.55.0.7", "10.55.0.8", "10.55.0.9"]  # the reader namespace's own addresses
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def start_watch():
    out = tempfile.TemporaryFile()
    watch = subprocess.Popen([CTL, "watch", "--json"], stdout=out, stderr=subprocess.PIPE)
    time.sleep(0.5)
    check(watch.poll() is None, "the watch runs")
    return watch, out


def stop_watch(watch, out):
    watch.send_signal(signal.SIGINT)
    _, err = watch.communicate(timeout=30)
    check(watch.returncode == 0, f"the watch ends with 0, not {watch.returncode}")
    out.seek(0)
    return [json.loads(line) for line in out.read().decode().splitlines()], err.decode()


folder = tempfile.mkdtemp(prefix="t55replay")
capture = os.path.join(folder, "site.pcapng")
os.chmod(folder, 0o777)  # dumpcap may drop to its own user to write
dumpcap = subprocess.Popen(["dumpcap", "-q", "-i", IF, "-f", "udp port 39169", "-w", capture],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
deadline = time.time() + 10
while not os.path.exists(capture) and time.time() < deadline:
    time.sleep(0.1)
time.sleep(0.5)
check(os.path.exists(capture), "dumpcap writes its file")

# Three generated readers take the namespace's three addresses; they swipe on their own and
# report to 10.55.0.1, the console's side.
watch, watch_out = start_watch()
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", "3", "--first-ip",
                         READERS[0], "--swipe-rate", "15", "--dwell", "200", "--keypad-every", "3",
                         "--state-at-exit"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, text=True)
time.sleep(2.5)
site.send_signal(signal.SIGTERM)
site_out, site_err = site.communicate(timeout=30)
time.sleep(0.3)
events, _ = stop_watch(watch, watch_out)
time.sleep(0.5)
dumpcap.send_signal(signal.SIGTERM)
dumpcap.communicate(timeout=30)

states = [json.loads(line)["state"] for line in site_out.splitlines() if '"state"' in line]
sent = sum(s["reports"]["sent"] for s in states)
check(len(states) == 3 and sent >= 10, f"the site reported: {sent} reports of {len(states)}")
# The acknowledgements go to each reader's own address, and each reader counts its own.
check(all(s["reports"]["acknowledged"] == s["reports"]["sent"] > 0 for s in states),
      "every reader is acknowledged in full: " + json.dumps([s["reports"] for s in states]))
check({e["from"] for e in events} == set(READERS), "the watch hears each reader from its address: "
      + repr({e["from"] for e in events}))

# Bound to one of the addresses, the site cannot speak from the others: every reader's power-up
# report leaves from the bound one.
watch, watch_out = start_watch()
bound = subprocess.run(["ip", "netns", "exec", NS, SIM, "site", "--readers", "3", "--first-ip",
                        READERS[0], "--bind", READERS[1], "--power-up", "--linger", "300"],
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
time.sleep(0.3)
powered, _ = stop_watch(watch, watch_out)
check(bound.returncode == 0, f"the bound site ends with 0: {bound.stderr}")
check(len(powered) == 3 and {e["from"] for e in powered} == {READERS[1]},
      "a bound site speaks from its address: " + repr([e["from"] for e in powered]))

# The capture: every reader's datagrams from its own address, and the console's from its own.
shown = subprocess.run(["tshark", "-r", capture, "-T", "fields", "-e", "ip.src", "-e", "udp.srcport",
                        "-e", "udp.payload"], capture_output=True, text=True, timeout=60)
check(shown.returncode == 0, "tshark reads the capture: " + shown.stderr)
rows = [line.split("\t") for line in shown.stdout.splitlines() if line]
from_readers = [r for r in rows if r[0] != "10.55.0.1"]
check({r[0] for r in from_readers} == set(READERS),
      "one source per reader in the capture: " + repr({r[0] for r in rows}))
for source, port, payload in from_readers:
    # Each report carries its reader's address in bytes 1 to 4.
    carried = ".".join(str(int(payload[i:i + 2], 16)) for i in range(2, 10, 2))
    check(port == "39169" and carried == source, f"{source}:{port} sent {payload}")

# The capture replayed against a console that never saw it: every report acknowledged.
watch, watch_out = start_watch()
replay = subprocess.run(["ip", "netns", "exec", NS, SIM, "replay", capture, "--speed", "4",
                         "--linger", "1500"], capture_output=True, text=True, timeout=120)
replayed, _ = stop_watch(watch, watch_out)
check(replay.returncode == 0, f"replay ends with 0, not {replay.returncode}: {replay.stderr}")
lines = [json.loads(line) for line in replay.stdout.splitlines()]
summary = lines[-1]["summary"] if lines and "summary" in lines[-1] else {}
sends = [line for line in lines if "packet" in line and "hex" in line]
check(len(sends) == len(from_readers) and summary.get("sent") == len(from_readers),
      f"every reader datagram sent again: {len(sends)} of {len(from_readers)}, {summary}")
check(all(s["via"] == s["from"] + ":39169" for s in sends), "each from its reader's address")
check(summary.get("reports", 0) >= 10 and summary.get("acknowledged") == summary.get("reports"),
      f"the replay is acknowledged in full: {summary}")
check(len(replayed) == len(sends), f"the console heard {len(replayed)} of {len(sends)}")

if failures:
    print(site_err, replay.stdout, replay.stderr, sep="\n", file=sys.stderr)
    sys.exit(1)
print(f"replay: {len(sends)} datagrams of {len(READERS)} readers, "
      f"{summary['acknowledged']} reports acknowledged")
