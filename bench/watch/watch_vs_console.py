#!/usr/bin/env python3
"""The acknowledgement rate of t55ctl watch beside the console's, in one run, under the same load:
a t55sim site in the reader namespace swiping at --swipe-rate, first against `t55ctl watch
--json` (its output to /dev/null), then against t55console (offscreen). Run it through the e2e
namespace runner, as root:

  tests/e2e/run_in_namespaces.sh bench/watch/watch_vs_console.py BUILD_DIR [RATE] [SECONDS]
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
rate = sys.argv[2] if len(sys.argv) > 2 else "5000"
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
NS = os.environ["T55_E2E_READER_NS"]
SIM = os.path.join(build, "tools/t55sim/t55sim")
CTL = os.path.join(build, "tools/t55ctl/t55ctl")
CONSOLE = os.path.join(build, "app/t55console")
READERS = "2000"

# The generated readers' addresses answer on the reader side (their acknowledgements go there).
for prefix in ("10.55.1.0/24", "10.55.2.0/23", "10.55.4.0/22", "10.55.8.0/22"):
    subprocess.run(["ip", "-n", NS, "route", "add", "local", prefix, "dev", "lo"], check=True)

def run(name, host_command, env):
    host = subprocess.Popen(host_command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=env)
    time.sleep(1.5)
    out = tempfile.TemporaryFile(mode="w+")
    site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", READERS,
                             "--first-ip", "10.55.1.10", "--to", "10.55.0.1", "--swipe-rate",
                             rate, "--dwell", "0", "--keypad-every", "0", "--state-at-exit"],
                            stdout=out, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    time.sleep(seconds)
    site.send_signal(signal.SIGTERM)
    site.wait()
    elapsed = time.monotonic() - started
    host.send_signal(signal.SIGTERM)
    host.wait()
    out.seek(0)
    states = [json.loads(l)["state"] for l in out if '"state"' in l]
    sent = sum(s["reports"]["sent"] for s in states)
    acked = sum(s["reports"]["acknowledged"] for s in states)
    print(f"{name:10} {sent:8} reports {acked:8} acknowledged  {acked / elapsed:9.0f} acks/s")


print(f"site: {READERS} readers, {rate} swipes/s asked, {seconds:.0f} s each")
# Journals of the run's own, never the user's.
data = tempfile.mkdtemp()
env = dict(os.environ, XDG_DATA_HOME=data)
run("watch", [CTL, "watch", "--json"], env)
with tempfile.TemporaryDirectory() as config:
    env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_CONFIG_HOME": config})
    run("console", [CONSOLE], env)
