#!/usr/bin/env python3
"""t55ctl watch against a site of virtual readers in the reader namespace (run_in_namespaces.sh):
every report acknowledged once, one JSON line per datagram, the summary, commands on standard
input (sent bytes, refusals, bad lines, ids) and exit 3 on a taken port."""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
READERS = int(os.environ.get("T55_WATCH_READERS", "200"))
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


# Every generated reader's address answers on the reader side, so that the acknowledgements,
# which go to the address each report carries, find a host.
subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=True)

# Files, not pipes: nobody reads the watch's output while the site runs.
watch_stdout = tempfile.TemporaryFile()
watch_stderr = tempfile.TemporaryFile()
watch = subprocess.Popen([CTL, "watch", "--json", "--commands"], stdin=subprocess.PIPE,
                         stdout=watch_stdout, stderr=watch_stderr)
time.sleep(0.5)
check(watch.poll() is None, "the watch runs")

# A second watch on the same port is refused at once.
taken = subprocess.run([CTL, "watch"], capture_output=True, text=True, timeout=10)
check(taken.returncode == 3, f"exit 3 on a taken port, not {taken.returncode}")
check("port 39169 is taken" in taken.stderr, "the taken port's message: " + taken.stderr)

site_stdout = tempfile.TemporaryFile(mode="w+")
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", str(READERS),
                         "--first-ip", "10.55.1.10", "--swipe-rate", "50", "--dwell", "300",
                         "--state-at-exit"], stdin=subprocess.PIPE, stdout=site_stdout,
                        stderr=subprocess.PIPE, text=True)
time.sleep(1.0)

commands = [
    '{"cmd":"text2","to":"10.55.1.10","machine":"1","text":"欢迎","id":"w1"}',
    '{"cmd":"beep","to":"10.55.1.11","machine":""}',
    'not json',
    '{"cmd":"no-such-command"}',
    '{"cmd":"beep","to":"10.55.1.10","colour":"red","id":7}',
    '{"cmd":"relay-open","to":"10.55.1.10","machine":"1","time":"x","id":8}',
]
watch.stdin.write(("\n".join(commands) + "\n").encode())
watch.stdin.close()  # the end of the commands, not of the watch
watch.stdin = None
time.sleep(4.0)
check(watch.poll() is None, "the watch goes on after the end of its standard input")

site.send_signal(signal.SIGTERM)
_, site_err = site.communicate(timeout=30)
site_stdout.seek(0)
site_out = site_stdout.read()
time.sleep(0.3)
watch.send_signal(signal.SIGINT)
watch.wait(timeout=30)
watch_stdout.seek(0)
watch_stderr.seek(0)
watch_out, watch_err = watch_stdout.read(), watch_stderr.read()
check(watch.returncode == 0, f"the watch ends with 0 on SIGINT, not {watch.returncode}")

lines = [json.loads(line) for line in watch_out.decode().splitlines()]
events = [line for line in lines if "reply_to" not in line]
answers = {json.dumps(line["reply_to"]): line for line in lines if "reply_to" in line}

# The site: every report it sent acknowledged, once.
states = [json.loads(line)["state"] for line in site_out.splitlines() if '"state"' in line]
check(len(states) == READERS, f"{len(states)} reader states")
sent = sum(s["reports"]["sent"] for s in states)
acknowledged = sum(s["reports"]["acknowledged"] for s in states)
check(sent > 100, f"the site reported ({sent})")
check(acknowledged == sent, f"acknowledged {acknowledged} of {sent} reports")

# The watch: a line per datagram, each swipe acknowledged by a sent reply to its reader.
summary = watch_err.decode()
check(f" {len(events)} datagrams," in summary, "the summary counts the lines: " + summary)
check(f" {sent} acknowledgements," in summary, "the summary counts the acks: " + summary)
for event in events:
    for key in ("time", "from", "port", "reader", "code", "kind", "effects", "replies"):
        check(key in event, f"{key} in {event}")
    check(event["time"].endswith("Z") and len(event["time"]) == 24, "ISO time " + event["time"])
swipes = [e for e in events if e["kind"] in ("card-swipe", "card-swipe-old")]
check(len(swipes) > 50, f"{len(swipes)} swipes")
for event in swipes:
    replies = event["replies"]
    check(len(replies) == 1 and replies[0]["outcome"] == "sent" and
          replies[0]["hex"].startswith("69") and replies[0]["to"] == event["reader"] and
          event["reader"].startswith("10.55.1."), f"one ack sent to its reader for {event}")

# The commands: sent, refused with the window's message and option, bad lines refused.
text = answers.get('"w1"', {})
check(text.get("sent", {}).get("to") == "10.55.1.10" and text["sent"]["port"] == 39169 and
      text["sent"]["hex"].startswith("5a0100"), f"text2 sent: {text}")
check(answers.get("2") == {"reply_to": 2, "refused": "机号不能为空", "option": "machine"},
      f"refusal: {answers.get('2')}")
check(answers.get("3", {}).get("usage") is True, f"not JSON: {answers.get('3')}")
check(answers.get("4", {}).get("usage") is True and "no-such-command" in answers["4"]["refused"],
      f"unknown command: {answers.get('4')}")
check(answers.get("7", {}).get("usage") is True and "colour" in answers["7"]["refused"],
      f"unknown option: {answers.get('7')}")
check("refused" in answers.get("8", {}) and "sent" not in answers.get("8", {}),
      f"a time that is no number: {answers.get('8')}")
shown = [json.loads(line) for line in site_out.splitlines() if '"show-text"' in line]
check(any(s.get("display", {}).get("text", "").startswith("欢迎") for s in shown),
      "the reader shows the text: " + repr(shown))

# Without --json: time, reader, kind and the report text, a line per datagram; bound to the
# adapter's address at another port, to which the readers' reports and the acks then go.
readable_out = tempfile.TemporaryFile()
readable = subprocess.Popen([CTL, "watch", "--bind", "10.55.0.1", "--port", "39170"],
                            stdout=readable_out, stderr=subprocess.PIPE)
time.sleep(0.5)
few = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", "3", "--first-ip",
                        "10.55.1.10", "--swipe-rate", "20", "--dwell", "0", "--port", "39170",
                        "--to-port", "39170"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1.0)
few.send_signal(signal.SIGTERM)
few.wait(timeout=30)
time.sleep(0.2)
readable.send_signal(signal.SIGTERM)
_, readable_err = readable.communicate(timeout=30)
readable_out.seek(0)
plain = readable_out.read().decode().splitlines()
check(readable.returncode == 0, f"SIGTERM ends the watch with 0, not {readable.returncode}")
check(len(plain) >= 10, f"{len(plain)} readable lines")
summary = readable_err.decode()
check(f" {len(plain)} datagrams," in summary and f" {len(plain)} acknowledgements," in summary,
      "readable summary " + summary)
line_shape = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d 10\.55\.1\.1[012] "
                        r"((card-swipe|card-swipe-old|keypad|keypad-old) 接收|card-leave 卡离开信息包)："
                        r"读卡器IP地址\[10\.55\.1\.1[012]\]")
for line in plain:
    check(line_shape.match(line), "readable line " + line)

check(" 0 dropped by the system before they were read)" in summary, "no system drops " + summary)

# What the system dropped while the watch could not read (stopped, a tiny receive buffer) is
# named in the summary, exactly: with the datagrams it read, it makes up the burst.
BURST = 300
tiny_out = tempfile.TemporaryFile()
tiny = subprocess.Popen([CTL, "watch", "--port", "39171"], stdout=tiny_out,
                        stderr=subprocess.PIPE, env=dict(os.environ, T55_RECEIVE_BUFFER="4096"))
time.sleep(0.5)
tiny.send_signal(signal.SIGSTOP)
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as burst:
    for _ in range(BURST):
        burst.sendto(b"\x00", ("127.0.0.1", 39171))
tiny.send_signal(signal.SIGCONT)
time.sleep(0.5)
tiny.send_signal(signal.SIGTERM)
_, tiny_err = tiny.communicate(timeout=30)
summary = tiny_err.decode()
read = re.search(r" (\d+) datagrams,", summary)
dropped = re.search(r" (\d+) dropped by the system before they were read\)", summary)
total = re.search(r" (\d+) drops \(0 replies not sent, 0 datagrams dropped unread, ", summary)
check(read and dropped and total, "the burst's summary " + summary)
if read and dropped and total:
    check(int(dropped.group(1)) > 0, "the system dropped some of the burst: " + summary)
    check(int(read.group(1)) + int(dropped.group(1)) == BURST, "read and dropped: " + summary)
    check(total.group(1) == dropped.group(1), "the drops count them: " + summary)

if failures:
    print(site_err, file=sys.stderr)
    sys.exit(1)
print(f"watch: {len(events)} datagrams, {sent} reports acknowledged")
