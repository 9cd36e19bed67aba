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
from captures import GUARD, GUARD_WRONG, PORT, run_tshark, write_pcap  # noqa: E402
from cases import ALL, CODE_ONLY, COMMANDS, DIRECTIONS, ONE_SHORT, REPORTS  # noqa: E402

DISSECTOR = os.path.abspath(sys.argv[1])
CTL = os.environ["T55CTL_PATH"]
# What a line says about the datagram rather than from inside it, and the console's effects:
# nothing a dissector field stands for.
ENVELOPE = {"frame", "time", "from", "sport", "to", "dport", "code", "problems", "effects"}
# Compared apart: the code, which the line carries as bare hexadecimal; and where the dissector
# says more than the decoder: which way the datagram goes and how that was chosen.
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
    """The datagram's own fields in one decoder line: the line without its envelope."""
    return {k: v for k, v in line.items() if k not in ENVELOPE}


def decode(pcap, options):
    done = subprocess.run([CTL, "decode", "--pcap", pcap] + options, capture_output=True,
                          text=True, timeout=60)
    if done.returncode != 0 and "--pcap" in done.stderr:
        print("skipped: this t55ctl decode has no --pcap: " + done.stderr.strip())
        sys.exit(77)
    check(done.returncode == 0, f"t55ctl decode --pcap exits {done.returncode}: {done.stderr}")
    return [json.loads(text) for text in done.stdout.splitlines() if text.strip()]


def agree(what, cases, ctl_options, guard, tshark_options=()):
    """Both over one capture of `cases`, the decoder with `ctl_options`, tshark with the write
    guard preference `guard` and `tshark_options`."""
    with tempfile.TemporaryDirectory() as scratch:
        pcap = os.path.join(scratch, "capture.pcap")
        write_pcap(pcap, [case[1] for case in cases])
        lines = decode(pcap, ctl_options)
        frames = run_tshark(DISSECTOR, pcap, extra=tshark_options, guard=guard)
    check(len(lines) == len(cases), f"{what}: t55ctl printed {len(lines)} lines for "
                                    f"{len(cases)} datagrams")
    for (name, _, _, _), line, layer in zip(cases, lines, frames):
        name = f"{what}, {name}"
        fields = dissection_of(line)
        kind = fields.get("kind", "")
        if layer is None:
            check(False, f"{name}: no t55 layer")
            continue
        check(layer.get("kind", [""]) == [kind],
              f"{name}: kind {layer.get('kind')} against {kind!r}")
        check(layer.get("code") == ["0x" + line["code"]],
              f"{name}: code {layer.get('code')} against {line['code']!r}")
        for key, value in fields.items():
            if key == "kind":
                continue
            want = guard_shown(value) if key in ("write_guard_ok", "check_ok") else shown(value)
            check(layer.get(key) == [want],
                  f"{name}: t55.{key} is {layer.get(key)}, t55ctl prints {value!r}")
        extra = sorted(k for k in layer if k not in fields and
                       k not in ("expert", "raw", "kind") and k not in DISSECTOR_ONLY)
        check(not extra, f"{name}: the dissector shows {extra}, which t55ctl does not print")
        messages = sorted(message for _, message in layer["expert"])
        check(messages == sorted(line["problems"]),
              f"{name}: expert infos {messages} against problems {line['problems']}")


agree("every kind", ALL + DIRECTIONS, ["--write-guard", GUARD], GUARD)
agree("cut short", ONE_SHORT + CODE_ONLY, ["--write-guard", GUARD], GUARD)
# Another site's guard: every guarded command wrong on both sides.
agree("another guard", ALL, ["--write-guard", GUARD_WRONG], GUARD_WRONG)
# Readers on another port, given to the dissector through Decode As.
elsewhere = [(name, (src, 50000 if sport == PORT else sport, dst, 50000 if dport == PORT else dport,
                     payload), fields, experts)
             for name, (src, sport, dst, dport, payload), fields, experts in COMMANDS + REPORTS]
agree("port 50000", elsewhere, ["--write-guard", GUARD, "--port", "50000"], GUARD,
      ["-d", "udp.port==50000,t55", "-o", "t55.port:50000"])

if failures:
    print(f"{len(failures)} checks failed", file=sys.stderr)
    sys.exit(1)
print("the dissector and t55ctl decode --pcap agree on every datagram")
