#!/usr/bin/env python3
"""t55ctl watch --mqtt mqtts:// against Debian's mosquitto with a TLS listener whose certificate
the test makes with openssl (a throw-away CA in a temp folder; the certificate names 127.0.0.1 as
an IP SAN, the host of the URL, which libmosquitto checks): a swipe is published over TLS; a CA
that did not sign the certificate, a certificate that names another host, and an unreadable CA
file are each exit 3 at start with a clear message."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_e2e import (CTL, Broker, Reader, Subscriber, Watch, as_published, check, finish,
                      free_port, wait_for)

if shutil.which("openssl") is None:
    print("e2e: openssl is missing (Debian package openssl)", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

work = tempfile.mkdtemp(prefix="t55mqtttls")


def path(name):
    return os.path.join(work, name)


def openssl(*words):
    subprocess.run(["openssl", *words], check=True, capture_output=True)


def make_ca(name):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path(name + ".key"),
            "-out", path(name + ".crt"), "-days", "2", "-subj", f"/CN=t55 test {name}")


def make_server(name, san):
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path(name + ".key"), "-out",
            path(name + ".csr"), "-subj", "/CN=t55 test broker")
    with open(path(name + ".ext"), "w") as f:
        f.write(f"subjectAltName={san}\n")
    openssl("x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.crt"), "-CAkey",
            path("ca.key"), "-CAcreateserial", "-out", path(name + ".crt"), "-days", "2",
            "-extfile", path(name + ".ext"))


make_ca("ca")
make_ca("other-ca")
make_server("server", "IP:127.0.0.1")
make_server("elsewhere", "DNS:broker.elsewhere.test")


def tls_broker(server):
    port = free_port()
    broker = Broker(work, port, f"listener {port} 127.0.0.1\nallow_anonymous true\n"
                                f"cafile {path('ca.crt')}\ncertfile {path(server + '.crt')}\n"
                                f"keyfile {path(server + '.key')}\n")
    broker.start()
    return broker


broker = tls_broker("server")
subscriber = Subscriber(broker.port, args=["--cafile", path("ca.crt")])
reader = Reader("10.55.0.7", 39169)
watch = Watch("--mqtt", f"mqtts://127.0.0.1:{broker.port}", "--mqtt-cafile", path("ca.crt"))
check(wait_for(lambda: "online" in [p for t, p in subscriber.messages()
                                    if t.startswith("t55/_watch/")], 10),
      "the watch is online over TLS: " + watch.stderr())
reader.swipe(1)
check(wait_for(lambda: subscriber.on("t55/10.55.0.7/card-swipe"), 10),
      "the swipe is published over TLS")
summary = watch.stop()
reader.stop()
events = watch.events()
published = subscriber.on("t55/10.55.0.7/card-swipe")
check(len(events) == 1 and [json.loads(p) for p in published] == [as_published(events[0])],
      f"the one event, as the watch wrote it: {published} {events}")
check("MQTT 1 published, 0 backlog, 0 queued, 0 dropped" in summary, "the counters: " + summary)
subscriber.stop()

# What retrying cannot mend ends the watch at start, before any reader is answered.
elsewhere = tls_broker("elsewhere")
for port, ca, said in [
    (broker.port, path("other-ca.crt"), "cannot be trusted over TLS: certificate verify failed"),
    (elsewhere.port, path("ca.crt"), "cannot be trusted over TLS: certificate verify failed"),
    (broker.port, path("missing.crt"), "cannot read the CA file " + path("missing.crt")),
]:
    began = time.monotonic()
    refused = subprocess.run([CTL, "watch", "--mqtt", f"mqtts://127.0.0.1:{port}",
                              "--mqtt-cafile", ca], capture_output=True, text=True, timeout=30)
    check(refused.returncode == 3 and said in refused.stderr,
          f"{ca} against {port}: exit {refused.returncode}, {refused.stderr!r}")
    print(f"{os.path.basename(ca)} on {port}: exit {refused.returncode} after "
          f"{time.monotonic() - began:.2f} s")
elsewhere.stop()
broker.stop()
finish(work, "watch --mqtt over TLS: published with the test's CA; a wrong CA, another host's "
             "certificate and a missing CA file each exit 3")
