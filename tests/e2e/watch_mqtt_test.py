#!/usr/bin/env python3
"""t55ctl watch --mqtt against Debian's mosquitto in the console namespace and a site of virtual
readers in the reader namespace (run_in_namespaces.sh): every swipe published once and
acknowledged once, an allowed command reaching its reader with its result published, a command
not allowed refused before any reader, the broker stopped mid-burst and started again with no
acknowledgement missed and every event published in order, and exit 3 on wrong credentials."""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_e2e import as_published  # noqa: E402

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
failures = []

for tool in ("mosquitto", "mosquitto_sub", "mosquitto_pub", "mosquitto_passwd"):
    if shutil.which(tool) is None and not os.path.exists("/usr/sbin/" + tool):
        message = f"e2e: {tool} is missing (Debian packages mosquitto and mosquitto-clients)"
        print(message, file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") == "true" else 77)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


work = tempfile.mkdtemp(prefix="t55mqtt")
PORT = free_port()
URL = f"mqtt://127.0.0.1:{PORT}"
passwords = os.path.join(work, "passwords")
subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, "watch", "s3cret"], check=True,
               capture_output=True)
os.chmod(passwords, 0o600)
with open(os.path.join(work, "good"), "w") as f:
    f.write("s3cret\n")
with open(os.path.join(work, "bad"), "w") as f:
    f.write("wrong\n")
config = os.path.join(work, "mosquitto.conf")
with open(config, "w") as f:
    # Persistence keeps the subscriber's session and what waits for it across the restart; "user
    # root" keeps a broker started as root from switching to a user that cannot read these files.
    f.write(f"user root\nlistener {PORT} 127.0.0.1\nallow_anonymous false\npassword_file {passwords}\n"
            f"persistence true\npersistence_location {work}/\nautosave_interval 0\n")
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
broker_log = open(os.path.join(work, "broker.log"), "w")


def start_broker():
    broker = subprocess.Popen([MOSQUITTO, "-c", config], stdout=broker_log, stderr=broker_log)
    for _ in range(50):
        try:
            socket.create_connection(("127.0.0.1", PORT), timeout=0.2).close()
            return broker
        except OSError:
            time.sleep(0.1)
    check(False, "the broker listens")
    return broker


CREDS = ["-u", "watch", "-P", "s3cret", "-p", str(PORT), "-h", "127.0.0.1"]
broker = start_broker()

# Wrong credentials at start: the message and exit 3, before a single datagram is taken.
wrong = subprocess.run([CTL, "watch", "--port", "39171", "--mqtt", URL, "--mqtt-user", "watch",
                        "--mqtt-password-file", os.path.join(work, "bad")],
                       capture_output=True, text=True, timeout=30)
check(wrong.returncode == 3, f"exit 3 on wrong credentials, not {wrong.returncode}")
check("refused the login" in wrong.stderr and "s3cret" not in wrong.stderr
      and "wrong" not in wrong.stderr,
      "the credentials' message, without the password: " + wrong.stderr)

# Mistakes in the MQTT options stop the watch before it binds or connects: exit 2 with the reason.
for words, reason in [
    (["--mqtt-commands", "text2"], "--mqtt-commands needs --mqtt URL"),
    (["--mqtt", "http://127.0.0.1:1883"], "--mqtt:"),
    (["--mqtt", URL, "--mqtt-commands", "text2,no-such"], "no-such"),
    (["--mqtt", URL, "--mqtt-password-file", os.path.join(work, "missing")], "missing"),
    (["--mqtt", URL, "--mqtt-prefix", "t55/#"], "--mqtt-prefix"),
    (["--mqtt-inflight", "5"], "--mqtt-inflight needs --mqtt URL"),
    (["--mqtt", URL, "--mqtt-inflight", "0"], "--mqtt-inflight takes a number from 1"),
]:
    usage = subprocess.run([CTL, "watch", "--port", "39171", *words], capture_output=True,
                           text=True, timeout=10)
    check(usage.returncode == 2 and reason in usage.stderr,
          f"{words}: exit {usage.returncode}, {usage.stderr!r}")

# The login may come from the settings file's [console] section instead of the options.
settings_home = os.path.join(work, "settings-home")
os.makedirs(os.path.join(settings_home, "t55console"))
with open(os.path.join(settings_home, "t55console", "t55console.ini"), "w") as f:
    f.write(f"[Console]\nmqtt-user=watch\nmqtt-password-file={os.path.join(work, 'good')}\n")
from_file = subprocess.Popen([CTL, "watch", "--no-journal", "--port", "39172", "--mqtt", URL,
                              "--mqtt-prefix", "t55login"],
                             env={**os.environ, "XDG_CONFIG_HOME": settings_home},
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
time.sleep(2)
check(from_file.poll() is None, "the login from the settings file is taken by the broker")
from_file.send_signal(signal.SIGTERM)
_, from_file_err = from_file.communicate(timeout=15)
check(from_file.returncode == 0 and "[Console] is read as [console]" in from_file_err,
      f"the settings file's login: exit {from_file.returncode}, {from_file_err!r}")

# The subscriber, a session the broker keeps (-c, fixed id) so that the restart loses nothing.
sub_out = tempfile.TemporaryFile()
subscriber = subprocess.Popen(["mosquitto_sub", *CREDS, "-i", f"t55sub{os.getpid()}", "-c",
                               "-q", "1", "-v", "-t", "t55/#"], stdout=sub_out,
                              stderr=subprocess.DEVNULL)
time.sleep(0.5)

subprocess.run(["ip", "-n", NS, "route", "add", "local", "10.55.1.0/24", "dev", "lo"], check=True)
watch_out = tempfile.TemporaryFile()
watch_err = tempfile.TemporaryFile()
watch = subprocess.Popen([CTL, "watch", "--json", "--journal", os.path.join(work, "journal.sqlite"),
                          "--mqtt", URL, "--mqtt-user", "watch",
                          "--mqtt-password-file", os.path.join(work, "good"),
                          "--mqtt-commands", "text2"],
                         stdout=watch_out, stderr=watch_err)
time.sleep(1.0)
check(watch.poll() is None, "the watch runs")

site_out = tempfile.TemporaryFile(mode="w+")
site = subprocess.Popen(["ip", "netns", "exec", NS, SIM, "site", "--readers", "20",
                         "--first-ip", "10.55.1.10", "--swipe-rate", "40", "--dwell", "200",
                         "--state-at-exit"], stdin=subprocess.PIPE, stdout=site_out,
                        stderr=subprocess.PIPE, text=True)
time.sleep(1.5)


def swiped(reader):
    watch_out.seek(0)
    return any(f'"reader":"{reader}"' in line for line in watch_out.read().decode().splitlines())


def publish(topic, body):
    subprocess.run(["mosquitto_pub", *CREDS, "-q", "1", "-t", topic, "-m", body], check=True,
                   timeout=10)


# A command goes only to a reader the watch has heard from.
deadline = time.monotonic() + 10
while not swiped("10.55.1.10") and time.monotonic() < deadline:
    time.sleep(0.1)
check(swiped("10.55.1.10"), "10.55.1.10 reported")
publish("t55/10.55.1.10/cmd/text2", '{"machine":"1","text":"欢迎","id":"w1"}')
publish("t55/10.55.1.11/cmd/relay-open", '{"machine":"2","time":"10"}')
time.sleep(1.0)

# The broker goes away mid-burst and comes back on the same port; the readers go on swiping.
outage_began = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime())
broker.send_signal(signal.SIGTERM)
broker.wait(timeout=10)
time.sleep(2.5)
broker = start_broker()
time.sleep(4.0)

site.send_signal(signal.SIGTERM)
_, site_err = site.communicate(timeout=30)
time.sleep(0.5)
watch.send_signal(signal.SIGINT)
watch.wait(timeout=30)
time.sleep(1.0)
subscriber.send_signal(signal.SIGTERM)
subscriber.wait(timeout=10)
broker.send_signal(signal.SIGTERM)
broker.wait(timeout=10)

watch_out.seek(0)
watch_err.seek(0)
sub_out.seek(0)
site_out.seek(0)
events = [line for line in watch_out.read().decode().splitlines() if line]
summary = watch_err.read().decode()
site_lines = site_out.read().splitlines()
check(watch.returncode == 0, f"the watch ends with 0, not {watch.returncode}: {summary}")

received = {}
for line in sub_out.read().decode().splitlines():
    topic, _, body = line.partition(" ")
    received.setdefault("events" if "/cmd/" not in topic and "/_watch/" not in topic
                        else topic, []).append((topic, body))

# Every report acknowledged once, through the outage too.
states = [json.loads(line)["state"] for line in site_lines if '"state"' in line]
sent = sum(s["reports"]["sent"] for s in states)
acknowledged = sum(s["reports"]["acknowledged"] for s in states)
check(len(states) == 20 and sent > 100, f"{len(states)} readers reported {sent}")
check(acknowledged == sent, f"acknowledged {acknowledged} of {sent} reports")
check(f" {sent} acknowledgements," in summary, "the summary's acks: " + summary)

# Every event published, on PREFIX/READER/KIND, in the order the watch saw them (each report
# from its journal row). QoS 1 is at least once: the few in flight when the broker went away,
# their PUBACKs lost, are sent again after the reconnect, so a repeat is allowed there and
# nowhere else.
published = received.get("events", [])
bodies = [body for _, body in published]
firsts = [json.loads(body) for body in dict.fromkeys(bodies)]
check(firsts == [as_published(json.loads(e)) for e in events],
      f"{len(firsts)} events published of {len(events)}, in order")
repeats = [i for i, body in enumerate(bodies) if bodies.index(body) != i]
check(len(repeats) <= 20, f"{len(repeats)} events published twice, more than the in-flight ones")
outage = next((i for i, (_, b) in enumerate(published)
               if json.loads(b)["time"] > outage_began), len(published))
check(len(set(bodies[:outage])) == outage and all(i >= outage - 20 for i in repeats),
      "before the outage every event published exactly once")
for topic, body in published:
    event = json.loads(body)
    check(topic == f"t55/{event['reader']}/{event['kind']}", f"{topic} for {body}")
check(sum(1 for _, b in published if json.loads(b)["kind"] == "card-swipe") > 20,
      "swipes were published")
# Published counts the PUBACKs: each event and the two results once, a repeat not again.
check(re.search(rf"MQTT {len(events) + 2} published, 0 backlog, 0 queued, 0 dropped, 1 reconnects, "
                r"\d+ failed attempts, 1 commands run, 1 commands refused", summary),
      "the bridge's counters: " + summary)

# The allowed command reached its reader and its result came back; the other reached none.
result = received.get("t55/10.55.1.10/cmd/text2/result", [])
check(len(result) == 1 and json.loads(result[0][1]).get("sent", {}).get("to") == "10.55.1.10",
      f"text2's result: {result}")
check(any('"show-text"' in line and "欢迎" in line for line in site_lines),
      "the reader shows the text")
refused = received.get("t55/10.55.1.11/cmd/relay-open/result", [])
check(len(refused) == 1 and "not allowed" in json.loads(refused[0][1]).get("refused", ""),
      f"relay-open refused: {refused}")
check(not any('"command":"relay' in line for line in site_lines), "no reader switched a relay")
status = [body for topic, body in received.get(f"t55/_watch/{socket.gethostname()}", [])]
check(status[:1] == ["online"], f"the watch's status: {status}")

if failures:
    print(site_err, file=sys.stderr)
    print(summary, file=sys.stderr)
    sys.exit(1)
shutil.rmtree(work, ignore_errors=True)
print(f"watch --mqtt: {len(events)} events published, {sent} reports acknowledged")
