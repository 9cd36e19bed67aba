#!/usr/bin/env python3
"""The dissector and `t55ctl decode --pcap` on the same capture, every kind both ways and the
faulty datagrams: each field the decoder prints, t55.<key> shows with the same value, and the
dissector shows no field the decoder leaves out; each problem the decoder names is an expert info
with the same message. Exits 77 (skipped) when t55ctl has no --pcap.

usage: decode_agreement_test.py DISSECTOR.lua   (T55CTL_PATH names t55ctl)"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from captures import GUARD, run_tshark, write_pcap  # noqa: E402
from cases import ALL  # noqa: E402

DISSECTOR = os.path.abspath(sys.argv[1])
CTL = os.environ["T55CTL_PATH"]
# What a line says about the datagram rather than from inside it, and the console's effects:
# nothing a dissector field stands for.
ENVELOPE = {"time", "from", "to", "port", "from_port", "to_port", "source", "destination",
            "direction", "effects", "problems", "replies", "length", "code"}
# Where the dissector says more than the decoder: how the direction was chosen, and the
# code, which the line carries as text.
DISSECTOR_ONLY = {"direction", "code"}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def shown(value):
    """A JSON value as tshark shows the same field."""
    if value is True:
        return "1"
    if value is False:
        return "0"
    if isinstance(value, list):
        return ",".join(str(v) for v in value)
    return str(value)


def guard_shown(value):
    return {True: "right", False: "wrong", None: "present"}[value]


def dissection_of(line):
    """The datagram's own fields in one decoder line: under a key of their own when the line
    nests them, else the line without its envelope."""
    for key in ("dissection", "fields", "datagram"):
        if isinstance(line.get(key), dict):
            return line[key]
    return {k: v for k, v in line.items() if k not in ENVELOPE}


def problems_of(line):
    nested = dissection_of(line)
    return list(nested.get("problems", line.get("problems", [])))


with tempfile.TemporaryDirectory() as scratch:
    pcap = os.path.join(scratch, "every-kind.pcap")
    write_pcap(pcap, [case[1] for case in ALL])
    decoded = subprocess.run([CTL, "decode", "--pcap", pcap, "--write-guard", GUARD],
                             capture_output=True, text=True, timeout=60)
    if decoded.returncode != 0 and "--pcap" in decoded.stderr:
        print("skipped: this t55ctl decode has no --pcap: " + decoded.stderr.strip())
        sys.exit(77)
    check(decoded.returncode == 0,
          f"t55ctl decode --pcap exits {decoded.returncode}: {decoded.stderr}")
    lines = [json.loads(text) for text in decoded.stdout.splitlines() if text.strip()]
    frames = run_tshark(DISSECTOR, pcap)

check(len(lines) == len(ALL), f"t55ctl printed {len(lines)} lines for {len(ALL)} datagrams")
for (name, _, _, _), line, layer in zip(ALL, lines, frames):
    fields = dissection_of(line)
    kind = fields.get("kind", line.get("kind", ""))
    if layer is None:
        check(False, f"{name}: no t55 layer")
        continue
    check(layer.get("kind", [""]) == [kind], f"{name}: kind {layer.get('kind')} against {kind!r}")
    for key, value in fields.items():
        if key in ("kind", "problems"):
            continue
        want = guard_shown(value) if key in ("write_guard_ok", "check_ok") else shown(value)
        check(layer.get(key) == [want], f"{name}: t55.{key} is {layer.get(key)}, "
                                        f"t55ctl prints {value!r}")
    extra = sorted(k for k in layer
                   if k not in fields and k not in ("expert", "raw", "kind") and
                   k not in DISSECTOR_ONLY)
    check(not extra, f"{name}: the dissector shows {extra}, which t55ctl does not print")
    messages = sorted(message for _, message in layer["expert"])
    check(messages == sorted(problems_of(line)),
          f"{name}: expert infos {messages} against problems {problems_of(line)}")

if failures:
    print(f"{len(failures)} checks failed", file=sys.stderr)
    sys.exit(1)
print("the dissector and t55ctl decode --pcap agree on every datagram")
