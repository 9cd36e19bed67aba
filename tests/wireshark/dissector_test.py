#!/usr/bin/env python3
"""tshark with the dissector over captures written from golden bytes: the fields of every kind
both ways, the expert infos of short, long and malformed datagrams, the direction when both ends
use the readers' port, "Decode As" on other ports, and the write guard preference.

usage: dissector_test.py DISSECTOR.lua"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import captures  # noqa: E402
from captures import (CONSOLE, GUARD_WRONG, READER, from_reader, run_tshark,  # noqa: E402
                      to_reader, write_pcap)
from cases import ALL  # noqa: E402

DISSECTOR = os.path.abspath(sys.argv[1])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def check_frame(name, layer, fields, experts):
    if layer is None:
        check(False, f"{name}: no t55 layer")
        return
    for key, want in fields.items():
        got = layer.get(key)
        if want is None:
            check(got is None, f"{name}: {key} should be absent, is {got}")
        else:
            check(got == [want], f"{name}: {key} is {got}, not [{want!r}]")
    got_experts = sorted(kind for kind, _ in layer["expert"])
    check(got_experts == sorted(experts),
          f"{name}: expert infos {layer['expert']}, not {sorted(experts)}")


def dissect(datagrams, **options):
    with tempfile.TemporaryDirectory() as scratch:
        pcap = os.path.join(scratch, "capture.pcap")
        write_pcap(pcap, datagrams)
        return run_tshark(DISSECTOR, pcap, **options)


# Every kind both ways, and the faults.
frames = dissect([case[1] for case in ALL])
check(len(frames) == len(ALL), f"{len(frames)} frames read back of {len(ALL)} written")
for (name, _, fields, experts), layer in zip(ALL, frames):
    check_frame(name, layer, fields, experts)

# The codes used both ways. The port decides when only one end is the readers' port; when both
# are, whether bytes 1 to 4 hold the sender's address, as a report's do.
clock = "c30000001e08140b1118" + captures.GUARD.lower()
direction_cases = [
    ("14-byte C3 between two 39169 ends", to_reader(clock),
     {"direction": "command", "kind": "cmdSetClock"}, []),
    ("14-byte C3 from the readers' port", from_reader(clock, dport=50000),
     {"direction": "report", "kind": "rptSectorData", "check_ok": None},
     ["short", "malformed"]),
    ("C3 from the readers' port to it, with the sender's address",
     from_reader("c3" "0a370007" "0500" "2a00" "01" "00" "01" "9c2e5f0b" + "00" * 48),
     {"direction": "report", "kind": "rptSectorData", "count": "1"}, []),
    ("3-byte D2 from the readers' port", from_reader("d20500", dport=50000),
     {"direction": "report", "kind": "rptKeypad"}, ["short"]),
    ("card result between two 39169 ends",
     from_reader("21" "0a370007" "0500" "03" "40" "06" "010203040506"),
     {"direction": "report", "kind": "rptReadBlocksResult", "status": "3"}, []),
    # The report of another reader's address, as a forged one: taken for a command.
    ("card result not carrying its sender",
     from_reader("21" "0a370008" "0500" "03" "40" "06" "010203040506"),
     {"direction": "command", "kind": "cmdReadBlocks", "options": "0"}, ["long"]),
    ("card command between two 39169 ends", to_reader("2101000100000000000a" "8102"),
     {"direction": "command", "kind": "cmdReadBlocks", "card": "00000000000A"}, []),
    ("unique report code between two 39169 ends", from_reader("f8" + "00" * 15),
     {"direction": "report", "kind": "rptClock"}, []),
    ("unique command code between two 39169 ends", to_reader("96" "0a370001"),
     {"direction": "command", "kind": "cmdBeep"}, ["long"]),
]
frames = dissect([case[1] for case in direction_cases])
for (name, _, fields, experts), layer in zip(direction_cases, frames):
    check_frame(name, layer, fields, experts)

# Other ports only through "Decode As", where the code and the length decide.
elsewhere = [(CONSOLE, 50001, READER, 50000, bytes.fromhex("96050001")),
             (READER, 50000, CONSOLE, 50001, bytes.fromhex("d1c0a801da05002a009c2e5f0b"))]
plain = dissect(elsewhere)
check(plain == [None, None], f"other ports are not decoded without Decode As: {plain}")
decoded = dissect(elsewhere, extra=["-d", "udp.port==50000,t55"])
check_frame("beep through Decode As", decoded[0], {"kind": "cmdBeep", "sound": "短滴两声"}, [])
check_frame("swipe through Decode As", decoded[1],
            {"kind": "rptCardSwipe", "card_number": "0190787228"}, [])

# The write guard: only present without the site's guard, wrong against another one. Its value
# is never shown, whatever the preference.
guarded = [to_reader(clock), to_reader("0f01007942506b" + captures.GUARD.lower())]
for guard, want, experts in [(None, "present", []), (GUARD_WRONG, "wrong", ["guard_wrong"]),
                             ("0a1b2c3d", "right", [])]:
    for name, layer in zip(["set clock", "admin password"], dissect(guarded, guard=guard)):
        check_frame(f"{name} with guard preference {guard}", layer,
                    {"write_guard_ok": want}, experts)
        shown = " ".join(" ".join(v) for k, v in layer.items() if k not in ("expert", "raw"))
        shown += " " + " ".join(layer["raw"])
        check(captures.GUARD not in shown.upper(),
              f"{name}: the guard's value is shown: {shown}")

if failures:
    print(f"{len(failures)} checks failed", file=sys.stderr)
    sys.exit(1)
print("all dissector checks passed")
