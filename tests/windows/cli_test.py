#!/usr/bin/env python3
"""The Windows command-line tools under Wine: t55ctl.exe answers as the Linux t55ctl does, byte
for byte (the table below holds the Linux build's answers), takes Chinese text from its command
line, reads a capture file, and says what the Windows build leaves out; t55sim.exe plays a site and a peer that talk
over real UDP sockets on 127.0.0.1, reading their standard input as lines come; t55ctl.exe watch
acknowledges a swipe sent to it over UDP, answers a command from its standard input and ends on
Ctrl-C."""
import json
import os
import queue
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

WINE_RUN = os.environ["T55_WINE_RUN"]
CTL = os.environ["T55CTL_EXE"]
SIM = os.environ["T55SIM_EXE"]
VERSION = os.environ["T55_VERSION"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def run(program, *args, stdin=None):
    return subprocess.run([WINE_RUN, program, *args], input=stdin, capture_output=True,
                          timeout=120)


SWIPE_JSON = ('{"code":"d1","kind":"card-swipe","reader":"10.55.0.7","machine":1,'
              '"sequence":42,"card":"0B5F2E9C","card_number":"0190787228","problems":[],'
              '"effects":[{"report":"接收：读卡器IP地址[10.55.0.7],机号[1],数据包序号[42],'
              '物理卡号[0190787228]"},{"card":"0B5F2E9C"},{"send":{"hex":"690a37000701002a00",'
              '"port":39169,"to":"10.55.0.7"}}]}\n')

def pcap_bytes(datagrams):
    """A little-endian pcap file (Ethernet) of UDP datagrams: (source, destination, payload)."""
    out = struct.pack("<IHHiIII", 0xa1b2c3d4, 2, 4, 0, 0, 65535, 1)
    for n, (src, dst, payload) in enumerate(datagrams):
        udp = struct.pack("!HHHH", 39169, 39169, 8 + len(payload), 0) + payload
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), n, 0, 64, 17, 0,
                         bytes(src), bytes(dst)) + udp
        frame = b"\x02\x00\x00\x00\x00\x01" + b"\x02\x00\x00\x00\x00\x02" + b"\x08\x00" + ip
        out += struct.pack("<IIII", 1700000000 + n, 250000, len(frame), len(frame)) + frame
    return out


work = tempfile.mkdtemp(prefix="t55-windows-cli-")
capture = os.path.join(work, "site.pcap")
with open(capture, "wb") as f:
    f.write(pcap_bytes([((10, 55, 0, 7), (10, 55, 0, 1), bytes.fromhex("d10a37000701002a009c2e5f0b")),
                        ((10, 55, 0, 1), (10, 55, 0, 7), bytes.fromhex("690a37000701002a00"))]))
CAPTURE_JSON = (
    '{"frame":1,"time":"2023-11-14T22:13:20.250000Z","from":"10.55.0.7","sport":39169,'
    '"to":"10.55.0.1","dport":39169,' + SWIPE_JSON[1:] +
    '{"frame":2,"time":"2023-11-14T22:13:21.250000Z","from":"10.55.0.1","sport":39169,'
    '"to":"10.55.0.7","dport":39169,"code":"69","kind":"ack","reader":"10.55.0.7",'
    '"machine":1,"sequence":42,"problems":[],"effects":[]}\n')

# (arguments, exit code, standard output, a text standard error holds)
CASES = [
    (["--version"], 0, f"t55ctl {VERSION}\nCopyright 2026 the t55console authors. MIT licence.\n", ""),
    (["decode", "d10a37000701002a009c2e5f0b"], 0, SWIPE_JSON, ""),
    (["encode", "text2", "--text", "你好 T55 读卡器"], 0,
     "5a00000014c4e3bac32054353520b6c1bfa8c6f720202020202020202020202020202020202020\n", ""),
    (["encode", "text4", "--text", "欢迎光临", "--sound", "3"], 0,
     "5a00000314bbb6d3adb9e2c1d9" + "20" * 64 + "\n", ""),
    (["encode", "beep", "--sound", "2"], 0, "96000002\n", ""),
    (["encode", "admin-password", "--password", "123456"], 0, "0f00001234567055aa5aa5\n", ""),
    (["decode", "zz"], 2, "", "t55ctl: datagram 1 is not hexadecimal bytes: \"zz\"\n"),
    (["encode", "beep", "--machine", ""], 1, "", "t55ctl: 机号不能为空 (--machine)\n"),
    # What this build leaves out, said as such.
    (["watch", "--mqtt", "localhost"], 2, "",
     "t55ctl: --mqtt: this t55ctl was built without MQTT (no libmosquitto)\n"),
    # A capture file, read through libpcap's Windows build.
    (["decode", "--pcap", capture], 0, CAPTURE_JSON, ""),
]

for args, code, out, err in CASES:
    got = run(CTL, *args)
    stdout = got.stdout.decode("utf-8", "replace")
    stderr = got.stderr.decode("utf-8", "replace")
    if code is not None:
        check(got.returncode == code, f"t55ctl {args}: exit {got.returncode}, not {code}: {stderr}")
    else:
        check(got.returncode != 0, f"t55ctl {args}: exit 0")
    check(stdout == out, f"t55ctl {args}: printed {stdout!r}, not {out!r}")
    check(err in stderr, f"t55ctl {args}: said {stderr!r}, without {err!r}")

overview = run(CTL, "--help").stdout.decode("utf-8", "replace")
check("This build has no MQTT bridge (watch --mqtt: no libmosquitto)." in overview,
      f"the help's overview says what the build leaves out: {overview[:600]}")

# A site of two readers and a peer playing the console, each reading its standard input as it
# comes: the peer's search is answered by both readers, a swipe typed to the site reaches the
# peer as a report, and the peer's beep reaches the readers.
SITE_PORT, PEER_PORT = 39300, 39301
site = subprocess.Popen([WINE_RUN, SIM, "site", "--port", str(SITE_PORT), "--readers", "2",
                         "--first-ip", "127.0.0.7", "--answer-to", "source", "--to", "127.0.0.1",
                         "--to-port", str(PEER_PORT), "--linger", "-1"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
peer = subprocess.Popen([WINE_RUN, SIM, "peer", "--bind", "127.0.0.1", "--port", str(PEER_PORT),
                         "--to", "127.0.0.1", "--to-port", str(SITE_PORT), "--linger", "3000"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def lines_of(process):
    lines = queue.Queue()

    def read():
        for line in process.stdout:
            lines.put(json.loads(line))
        lines.put(None)

    threading.Thread(target=read, daemon=True).start()
    return lines


lines = {site: lines_of(site), peer: lines_of(peer)}


# The next event of the process that `what` accepts, or None when none comes in time.
def next_line(process, what, deadline=60):
    end = time.monotonic() + deadline
    while (left := end - time.monotonic()) > 0:
        try:
            event = lines[process].get(timeout=left)
        except queue.Empty:
            return None
        if event is None:
            return None
        if what(event):
            return event
    return None


check(next_line(site, lambda e: "listening" in e) is not None, "the site listens")
check(next_line(peer, lambda e: "listening" in e) is not None, "the peer listens")
peer.stdin.write("a5\n")
peer.stdin.flush()
answers = [next_line(peer, lambda e: e.get("hex", "").startswith("f")) for _ in range(2)]
check(all(answers) and {a["hex"][8:10] for a in answers} == {"07", "08"},
      f"both readers answer the search: {answers}")
site.stdin.write("swipe 1 0B5F2E9C\n")
site.stdin.flush()
report = next_line(peer, lambda e: e.get("hex", "").startswith("d1"))
check(report is not None and report["hex"].endswith("9c2e5f0b"),
      f"the swipe reaches the peer as a report of that card: {report}")
peer.stdin.write("to=127.0.0.7 96000002\n")
peer.stdin.close()
beep = next_line(site, lambda e: e.get("hex") == "96000002")
check(beep is not None and beep.get("to") == "127.0.0.7",
      f"the peer's beep reaches the reader's address: {beep}")
played = next_line(site, lambda e: "command" in e)
check(played is not None and played["command"] == "beep" and played["machine"] == 1 and
      played.get("buzzer", {}).get("sounds") == [2], f"reader 1 plays sound 2: {played}")
check(peer.wait(timeout=60) == 0, "the peer ends once its input has and its linger is over")
site.stdin.close()
site.terminate()
site.wait(timeout=30)
for process in (site, peer):
    if process.poll() is None:
        process.kill()

# The watch, as on Linux but for MQTT: a swipe that a reader keeps sending until it is
# acknowledged is acknowledged once and printed as its JSON line, a command line read from
# standard input is answered, and Ctrl-C ends the watch with its summary. A report's reply goes
# to the address the report names, never a loopback one, so the swipe names a documentation
# address and the acknowledgement is read from the watch's line and summary.
WATCH_PORT = 39302
watch = subprocess.Popen([WINE_RUN, CTL, "watch", "--json", "--commands", "--no-journal",
                          "--port", str(WATCH_PORT)],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, encoding="utf-8")
lines[watch] = lines_of(watch)
watch_errors = []
errors_reader = threading.Thread(target=lambda: watch_errors.append(watch.stderr.read()),
                                 daemon=True)
errors_reader.start()
reader = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
swipe = bytes.fromhex("d1c633640701002a009c2e5f0b")  # reader 198.51.100.7, machine 1, 42
seen = None
end = time.monotonic() + 90
while seen is None and time.monotonic() < end:
    reader.sendto(swipe, ("127.0.0.1", WATCH_PORT))
    seen = next_line(watch, lambda e: e.get("kind") == "card-swipe", deadline=1)
reader.close()
check(seen is not None and seen.get("reader") == "198.51.100.7" and
      {"card": "0B5F2E9C"} in seen.get("effects", []) and seen.get("from") == "127.0.0.1",
      f"the watch prints the swipe as a JSON line: {seen}")
check(seen is not None and
      [(r.get("hex"), r.get("to"), r.get("port")) for r in seen.get("replies", [])] ==
      [("69c633640701002a00", "198.51.100.7", WATCH_PORT)],
      f"the watch acknowledges the swipe to the reader it names: {seen}")
watch.stdin.write('{"cmd":"beep","to":"127.0.0.1","machine":"1","id":7}\n')
watch.stdin.flush()
answer = next_line(watch, lambda e: "reply_to" in e)
check(answer is not None and answer.get("reply_to") == 7 and answer.get("option") == "to",
      f"the watch answers a command from standard input: {answer}")
watch.stdin.close()
watch.send_signal(signal.SIGINT)
try:
    code = watch.wait(timeout=60)
except subprocess.TimeoutExpired:
    code = None
check(code == 0, f"Ctrl-C ends the watch: exit {code}")
errors_reader.join(timeout=30)
summary = {}
for line in "".join(watch_errors).splitlines():
    if line.startswith('{"summary"'):
        summary = json.loads(line)["summary"]
check(summary.get("reports", 0) >= 1 and summary.get("acknowledgements", 0) >= 1 and
      summary.get("readers") == 1,
      f"the watch's summary counts the swipe and its acknowledgement: {watch_errors}")
if watch.poll() is None:
    watch.kill()

os.remove(capture)
os.rmdir(work)
if failures:
    sys.exit(1)
print(f"windows cli: {len(CASES)} t55ctl answers as on Linux, a site and a peer over UDP, "
      "the watch")
