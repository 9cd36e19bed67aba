#!/usr/bin/env python3
"""The acknowledgement benchmark's programs still work together: the load, in the reader
namespace, against each reflector in the console namespace, for a second. Passes when
acknowledgements came back and every one matched the swipe it echoes; no rate is judged.
Run through tests/e2e/run_in_namespaces.sh:

  ackrate_smoke.py T55_ACK_LOAD T55_ACK_REFLECTOR
"""
import os
import subprocess
import sys
import time

LOAD, REFLECTOR = sys.argv[1], sys.argv[2]
NS = os.environ["T55_E2E_READER_NS"]

def port_open(port):
    with open("/proc/net/udp") as table:
        return any(f":{port:04X} " in line.split("rem_address")[0] for line in table)

def figures(line):
    return dict(field.split("=", 1) for field in line.split()[1:])

CASES = [  # (name, reflector options, load options)
    ("plain, windowed", ["--batch", "1"], ["--window", "64"]),
    ("batched, windowed", ["--batch", "64"], ["--window", "512"]),
    ("plain, paced", ["--batch", "1"], ["--rate", "2000"]),
]

failed = []
for name, reflector_options, load_options in CASES:
    reflector = subprocess.Popen([REFLECTOR, *reflector_options], stderr=subprocess.PIPE, text=True)
    try:
        for _ in range(100):
            if port_open(39169):
                break
            time.sleep(0.05)
        load = subprocess.run(["ip", "netns", "exec", NS, LOAD, "--console", "10.55.0.1",
                               "--seconds", "1", "--warmup", "0", *load_options],
                              capture_output=True, text=True, timeout=30)
    finally:
        reflector.terminate()
        reflector.wait(timeout=10)
    line = load.stdout.strip()
    print(f"{name}: {line}")
    if load.returncode != 0 or not line.startswith("ackload "):
        failed.append(f"{name}: the load ended with {load.returncode}: {load.stderr.strip()}")
        continue
    f = figures(line)
    if int(f["acked"]) == 0:
        failed.append(f"{name}: no acknowledgement came back")
    if int(f["stray"]) or int(f["dup"]):
        failed.append(f"{name}: {f['stray']} acknowledgements matched no swipe, "
                      f"{f['dup']} came twice")

for failure in failed:
    print("FAIL:", failure)
sys.exit(1 if failed else 0)
