#!/usr/bin/env python3
"""t55ctl watch whose standard output nobody takes (run_in_namespaces.sh, t55sim site as the
readers): a pipe never read, once its buffer is full, costs no acknowledgement and every line is
either written or counted as skipped, and writing resumes once the pipe is read again; a pipe
closed by its reader, or a full disk, is a write error told once and counted while the readers
are still acknowledged, and a closed pipe the end of the watch with --exit-on-closed-output. In time: within a second on the wire, before a reader would send the
report again (ack_times.py)."""
import fcntl
import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

from ack_times import AckTimes

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def start_site(readers, rate, port, first="10.55.1.10"):
    # A file, not a pipe: the site's own lines must never hold it up.
    out = tempfile.TemporaryFile()
    site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", str(readers),
                             "--first-ip", first, "--swipe-rate", str(rate), "--dwell", "0",
                             "--port", str(port), "--to-port", str(port), "--state-at-exit"],
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                            text=True)
    site.out = out
    return site


def stop_site(site):
    site.send_signal(signal.SIGTERM)
    _, err = site.communicate(timeout=30)
    out = read_file(site.out)
    states = [json.loads(line)["state"] for line in out.splitlines() if '"state"' in line]
    sent = sum(s["reports"]["sent"] for s in states)
    acknowledged = sum(s["reports"]["acknowledged"] for s in states)
    return sent, acknowledged, err


def read_file(f):
    f.seek(0)
    return f.read().decode()


def summary_of(errors):
    lines = [json.loads(line)["summary"] for line in errors.splitlines()
             if line.startswith('{"summary"')]
    check(len(lines) == 1, "one JSON summary line on standard error: " + errors)
    return lines[0] if lines else {}


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while not condition() and time.time() < deadline:
        time.sleep(0.05)
    return condition()


# Every generated reader's address answers on the reader side, so that the acknowledgements,
# which go to the address each report carries, find a host.
subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=True)

def lines_of(taken):
    written = taken.decode().split("\n")
    check(written[-1] == "", "only whole lines in the pipe")
    return [json.loads(line) for line in written[:-1]]


def stop_watch(watch):
    watch.send_signal(signal.SIGINT)
    try:
        watch.wait(timeout=30)
    except subprocess.TimeoutExpired:
        watch.kill()  # blocked writing its output
        watch.wait()
    check(watch.returncode == 0, f"the watch ends with 0 on SIGINT, not {watch.returncode}")


COMMANDS = 120_000
commands = tempfile.TemporaryFile()
commands.write(b'{"cmd":"beep","to":"127.0.0.1","machine":"1"}\n' * COMMANDS)


def unread_watch():
    """A watch whose output pipe is full: the answers to command lines (each refused, nothing
    sent) fill the 8 MiB that wait for a consumer."""
    commands.seek(0)
    unread, stdout = os.pipe()
    errors = tempfile.TemporaryFile()
    watch = subprocess.Popen([CTL, "watch", "--json", "--commands"], stdin=commands,
                             stdout=stdout, stderr=errors)
    os.close(stdout)
    check(wait_for(lambda: "standard output is not being read" in read_file(errors), 30),
          "the watch tells that its output is not read: " + read_file(errors))
    return watch, unread, errors


# 1. A pipe that nobody reads, while the site swipes 1,000 times a second for five seconds;
# then the consumer reads again, and a few readers more swipe.
watch, unread, errors = unread_watch()
acks = AckTimes()
site = start_site(64, 1000, 39169)
time.sleep(5.0)
sent, acknowledged, site_err = stop_site(site)
check(watch.poll() is None, "the watch runs on")
waits = acks.stop()
check(sent > 2500, f"the site reported ({sent})")
# The site's own count (a site short of processor time may miss one, see ack_times.py).
check(acknowledged >= 0.99 * sent, f"the site counted {acknowledged} of {sent} acknowledged")
late = [w for w in waits.values() if w is None or w >= 1.0]
longest = max((w for w in waits.values() if w is not None), default=0)
check(len(waits) == sent and not late,
      f"{len(late)} of {len(waits)} reports ({sent} sent) acknowledged after a second or never")

taken = bytearray()


def drain():
    while chunk := os.read(unread, 65536):
        taken.extend(chunk)


drainer = threading.Thread(target=drain)
drainer.start()
later = start_site(2, 20, 39169, first="10.55.1.200")
time.sleep(1.5)
later_sent, later_acknowledged, _ = stop_site(later)
time.sleep(0.3)
stop_watch(watch)
drainer.join(timeout=30)
os.close(unread)
check(later_sent > 5 and later_acknowledged >= 0.99 * later_sent,
      f"acknowledged {later_acknowledged} of {later_sent} reports after")
err_text = read_file(errors)
check(err_text.count("standard output is not being read") == 1,
      "the warning once a minute at most: " + err_text)
# It names where the journal holds the datagrams of the lines skipped: every report of the run
# comes after that id.
resume = re.search(r"`t55ctl journal follow --all --from (\d+)` resumes from the first one "
                   r"skipped", err_text)
check(resume is not None, "the warning names the journal id to follow from: " + err_text)
if resume:
    db = sqlite3.connect("file:" + os.path.join(os.environ["XDG_DATA_HOME"], "t55console",
                                                "journal.sqlite") + "?mode=ro", uri=True)
    after = db.execute("SELECT count(*) FROM datagram WHERE id > ? AND direction = 'received'",
                       (int(resume.group(1)),)).fetchone()[0]
    db.close()
    check(after >= sent + later_sent,
          f"{after} datagrams received after id {resume.group(1)}, {sent + later_sent} reports")
summary = summary_of(err_text)
written = lines_of(taken)
resumed = [line for line in written if line.get("reader", "").startswith("10.55.1.20")]
check(len(resumed) >= later_sent, f"the lines after the consumer read again: {len(resumed)}")
check(summary.get("acknowledgements") == sent + later_sent, f"every report acknowledged: {summary}")
check(summary.get("lines_skipped", 0) > 0 and summary.get("write_errors") == 0,
      f"lines skipped, none lost to errors: {summary}")
# Every line is in the pipe or counted: one per datagram and one per command line.
check(len(written) + summary.get("lines_skipped", 0) == summary.get("datagrams", 0) + COMMANDS,
      f"{len(written)} lines in the pipe + skipped = datagrams + {COMMANDS} commands: {summary}")
check(summary.get("readers") == 66, f"the 66 readers seen: {summary}")
check(f" {summary.get('lines_skipped')} lines skipped" in err_text,
      "the text summary counts them too: " + err_text)
print(f"unread output: {sent} reports acknowledged, the longest after "
      f"{longest * 1000:.1f} ms; {summary.get('lines_skipped')} lines skipped")

# The end comes while nobody reads: the watch ends at once, what still waited counted. The
# count holds once the watch has read all its input, as its offset in the file shows, and run
# the last piece read.
watch, unread, errors = unread_watch()
size = os.fstat(commands.fileno()).st_size


def offset():
    with open(f"/proc/{watch.pid}/fdinfo/0") as info:
        return int(info.readline().split()[1])


check(wait_for(lambda: offset() == size, 30), "the watch reads all its input")
time.sleep(0.5)
stopped_at = time.monotonic()
stop_watch(watch)
check(time.monotonic() - stopped_at < 10, "the watch ends though its output is not read")
fcntl.fcntl(unread, fcntl.F_SETFL, os.O_NONBLOCK)
taken = bytearray()
try:
    drain()
except BlockingIOError:
    pass
os.close(unread)
summary = summary_of(read_file(errors))
check(len(lines_of(taken)) + summary.get("lines_skipped", 0) == COMMANDS,
      f"{len(lines_of(taken))} lines in the pipe + skipped = {COMMANDS} commands: {summary}")


# 2. A pipe whose reader has gone: the readers are still acknowledged, the failure is told once
# and every line counted as lost.
def closed_output_watch(port, *flags):
    reader, stdout = os.pipe()
    os.close(reader)
    errors = tempfile.TemporaryFile()
    watch = subprocess.Popen([CTL, "watch", "--json", "--port", str(port), *flags],
                             stdin=subprocess.DEVNULL, stdout=stdout, stderr=errors)
    os.close(stdout)
    time.sleep(0.5)
    return watch, errors


watch, errors = closed_output_watch(39170)
site = start_site(8, 200, 39170)
time.sleep(1.5)
sent, acknowledged, site_err = stop_site(site)
check(watch.poll() is None, "without --exit-on-closed-output the watch goes on")
watch.send_signal(signal.SIGINT)
watch.wait(timeout=30)
err_text = read_file(errors)
check(watch.returncode == 0, f"exit 0, not {watch.returncode}")
check(sent > 50 and acknowledged >= 0.99 * sent, f"acknowledged {acknowledged} of {sent}")
check(err_text.count("cannot write standard output: Broken pipe") == 1,
      "the closed output told once: " + err_text)
summary = summary_of(err_text)
check(summary.get("write_errors") == summary.get("datagrams") and
      summary.get("datagrams", 0) >= sent, f"every line lost counted: {summary}")

# A full disk: each answer's line lost and counted, the reason told once, and the watch goes on.
full = open("/dev/full", "wb")
errors = tempfile.TemporaryFile()
watch = subprocess.Popen([CTL, "watch", "--json", "--commands", "--port", "39172",
                          "--exit-on-closed-output"], stdin=subprocess.PIPE, stdout=full,
                         stderr=errors)
full.close()
watch.stdin.write(b'{"cmd":"beep","to":"127.0.0.1","machine":"1"}\n' * 5)
watch.stdin.flush()
time.sleep(0.5)
check(watch.poll() is None, "a full disk does not end the watch")
stop_watch(watch)
err_text = read_file(errors)
check(err_text.count("cannot write standard output: No space left on device") == 1,
      "the full disk told once: " + err_text)
check(summary_of(err_text).get("write_errors") == 5, "the 5 lines lost counted: " + err_text)

# 3. With --exit-on-closed-output the first line that finds the output closed ends the watch.
watch, errors = closed_output_watch(39171, "--exit-on-closed-output")
site = start_site(8, 200, 39171)
try:
    watch.wait(timeout=10)
except subprocess.TimeoutExpired:
    watch.kill()
    watch.wait()
    check(False, "--exit-on-closed-output ends the watch")
stop_site(site)
err_text = read_file(errors)
check(watch.returncode == 0, f"exit 0 when the output has closed, not {watch.returncode}")
check("cannot write standard output: Broken pipe; the watch ends" in err_text, err_text)
summary = summary_of(err_text)
check(summary.get("write_errors", 0) >= 1, f"the lost lines counted: {summary}")

if failures:
    print(site_err, file=sys.stderr)
    sys.exit(1)
