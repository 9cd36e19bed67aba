#!/usr/bin/env python3
"""A command on t55ctl watch's standard input goes only where a reader can be
(run_in_namespaces.sh): for every address that is none (this host's, 0.0.0.0/8, loopback,
multicast, reserved, the broadcasts, the network's own address) the answer refuses "to" and
nothing leaves, neither on the wire, as a sniffer on the reader side sees it, nor to this host,
as a UDP socket bound here sees it; a real reader at 10.55.0.7 still gets its command, at its
port and at another."""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
OTHER_PORT = 40000  # a port nothing of the watch's uses, so that a socket here can listen on it
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def read_file(f):
    f.seek(0)
    return f.read().decode()


# Every IPv4 UDP datagram from the console's side that reaches the reader namespace, one JSON
# line each.
SNIFFER = r"""
import json, socket, struct, sys
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
print("ready", flush=True)
while True:
    frame, where = s.recvfrom(65535)
    if where[1] != 0x0800:
        continue
    ip = frame[14:]
    if ip[9] != 17 or socket.inet_ntoa(ip[12:16]) != "10.55.0.1":
        continue
    start = (ip[0] & 15) * 4
    port = struct.unpack("!H", ip[start + 2:start + 4])[0]
    print(json.dumps({"if": where[0], "to": socket.inet_ntoa(ip[16:20]), "port": port,
                      "hex": ip[start + 8:].hex()}), flush=True)
"""
captured = tempfile.TemporaryFile()
sniffer = subprocess.Popen(["ip", "netns", "exec", NS, "python3", "-c", SNIFFER],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
check(sniffer.stdout.readline() == b"ready\n", "the sniffer runs")

# This host: every address of the console's side, on the other port; the watch's own port is
# the watch's, whose datagram count shows what reached it.
here = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
here.bind(("0.0.0.0", OTHER_PORT))
here.setblocking(False)

# One real reader, at the reader side's first address.
site_out = tempfile.TemporaryFile()
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", "1"],
                        stdin=subprocess.DEVNULL, stdout=site_out, stderr=subprocess.PIPE)
watch_out = tempfile.TemporaryFile()
watch_err = tempfile.TemporaryFile()
watch = subprocess.Popen([CTL, "watch", "--json", "--commands"], stdin=subprocess.PIPE,
                         stdout=watch_out, stderr=watch_err)
time.sleep(0.7)

REFUSED = {
    "0.0.0.0": "0.0.0.0/8",
    "127.0.0.1": "loopback",
    "127.9.8.7": "loopback",
    "224.0.0.1": "multicast",
    "239.255.255.250": "multicast",
    "255.255.255.255": "broadcast",
    "10.55.0.255": "broadcast",
    "10.55.0.0": "network",
    "10.55.0.1": "this host",
    "240.0.0.1": "reserved",
}
commands = []
for address in REFUSED:
    for port in ({}, {"dest-port": OTHER_PORT}, {"broadcast": False}):
        commands.append({"cmd": "beep", "to": address, "machine": "1", **port})
    commands.append({"cmd": "text2", "to": address, "machine": "1", "text": "x",
                     "dest-port": OTHER_PORT})
reader_commands = [{"cmd": "beep", "to": "10.55.0.7", "machine": "1"},
                   {"cmd": "beep", "to": "10.55.0.7", "machine": "1", "dest-port": OTHER_PORT}]
for n, command in enumerate(commands + reader_commands):
    command["id"] = n
watch.stdin.write("".join(json.dumps(c) + "\n" for c in commands + reader_commands).encode())
watch.stdin.flush()
time.sleep(1.0)

# The control: a datagram to this host's loopback on the other port does arrive.
here_got = []
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b"control", ("127.0.0.1", OTHER_PORT))
time.sleep(0.2)
try:
    while True:
        here_got.append(here.recvfrom(2048))
except BlockingIOError:
    pass

watch.send_signal(signal.SIGINT)
watch.wait(timeout=30)
site.send_signal(signal.SIGTERM)
site.wait(timeout=30)
sniffer.send_signal(signal.SIGTERM)
sniffed, _ = sniffer.communicate(timeout=10)
sniffed = [json.loads(line) for line in sniffed.decode().splitlines()]

answers = {line["reply_to"]: line for line in map(json.loads, read_file(watch_out).splitlines())
           if "reply_to" in line}
for n, command in enumerate(commands):
    answer = answers.get(n, {})
    check(answer.get("option") == "to" and "sent" not in answer and
          REFUSED[command["to"]] in answer.get("refused", ""),
          f"{command} refused as {REFUSED[command['to']]}: {answer}")
for n, command in enumerate(reader_commands, start=len(commands)):
    answer = answers.get(n, {})
    check(answer.get("sent", {}).get("to") == "10.55.0.7", f"{command} sent: {answer}")

check([datagram for datagram, _ in here_got] == [b"control"],
      f"nothing but the control reached this host: {here_got}")
check(sorted((s["to"], s["port"]) for s in sniffed) ==
      [("10.55.0.7", 39169), ("10.55.0.7", OTHER_PORT)],
      f"only the reader's commands on the wire: {sniffed}")
check('"command":"beep"' in read_file(site_out), "the reader beeps: " + read_file(site_out))
summary = [json.loads(line)["summary"] for line in read_file(watch_err).splitlines()
           if line.startswith('{"summary"')]
check(summary and summary[0]["datagrams"] == 0, f"nothing reached the watch's own port: {summary}")

if failures:
    sys.exit(1)
print(f"destinations: {len(commands)} refused, nothing sent; the reader's {len(reader_commands)} "
      "sent")
