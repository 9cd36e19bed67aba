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
from cases import ALL, CLOCK, DIRECTIONS, ONE_SHORT  # noqa: E402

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

# The codes used both ways, and codes between two ends on the readers' port.
frames = dissect([case[1] for case in DIRECTIONS])
for (name, _, fields, experts), layer in zip(DIRECTIONS, frames):
    check_frame(name, layer, fields, experts)

# One byte short of its kind: the kind stays, and says it is too short.
frames = dissect([case[1] for case in ONE_SHORT])
for (name, _, fields, _), layer in zip(ONE_SHORT, frames):
    if layer is None:
        check(False, f"{name}: no t55 layer")
        continue
    if "kind" in fields:
        check(layer.get("kind") == [fields["kind"]],
              f"{name}: kind {layer.get('kind')}, not {fields['kind']}")
    check("short" in [kind for kind, _ in layer["expert"]],
          f"{name}: no short expert info among {layer['expert']}")

# Other ports only through "Decode As", where the code and the length decide.
elsewhere = [(CONSOLE, 50001, READER, 50000, bytes.fromhex("96050001")),
             (READER, 50000, CONSOLE, 50001, bytes.fromhex("d1c0a801da05002a009c2e5f0b"))]
plain = dissect(elsewhere)
check(plain == [None, None], f"other ports are not decoded without Decode As: {plain}")
decoded = dissect(elsewhere, extra=["-d", "udp.port==50000,t55"])
check_frame("beep through Decode As", decoded[0], {"kind": "beep", "sound": "短滴两声"}, [])
check_frame("swipe through Decode As", decoded[1],
            {"kind": "card-swipe", "card_number": "0190787228"}, [])

# The write guard: only present without the site's guard, wrong against another one. Its value
# is never shown, whatever the preference.
guarded = [to_reader(CLOCK), to_reader("0f01007942506b" + captures.GUARD.lower())]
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
