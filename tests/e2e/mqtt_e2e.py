"""What the MQTT end-to-end tests share: Debian's mosquitto started on a free port of the console
namespace, a subscriber, a reader played by t55sim peer in the reader namespace, and a sniffer of
every UDP datagram the watch sends, on every interface of the console namespace (the veth to the
readers and the loopback)."""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

CTL = os.environ["T55CTL_PATH"]
SIM = os.environ["T55SIM_PATH"]
NS = os.environ["T55_E2E_READER_NS"]
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
failures = []

for tool in ("mosquitto_sub", "mosquitto_pub"):
    if not os.path.exists(MOSQUITTO) or shutil.which(tool) is None:
        print(f"e2e: {tool} or mosquitto is missing (Debian packages mosquitto and "
              "mosquitto-clients)", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") == "true" else 77)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)
    return condition


def finish(work, line):
    if failures:
        print(f"{len(failures)} checks failed; files kept in {work}", file=sys.stderr)
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)
    print(line)


# The kinds a reader resends until acknowledged: with a journal, the outbox publishes each from
# its row, kept before the acknowledgement left, so without the replies' fates.
ACKNOWLEDGED_KINDS = {"card-swipe-old", "card-swipe", "card-swipe-16", "keypad-old", "keypad",
                      "card-leave-old", "card-leave", "card-blocks", "clock"}


def as_published(event):
    """The event a subscriber gets for one of the watch's --json lines (a journal kept)."""
    if event.get("kind") in ACKNOWLEDGED_KINDS and "abandoned" not in event:
        return {k: v for k, v in event.items() if k != "replies"}
    return event


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(done, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.05)
    return done()


class Broker:
    """mosquitto with a configuration the test writes; persistent, so that a subscriber's session
    and what waits for it outlive a restart on the same port."""

    def __init__(self, work, port, extra="", autosave_interval=0):
        self.work, self.port = work, port
        self.config = os.path.join(work, f"mosquitto-{port}.conf")
        with open(self.config, "w") as f:
            # "user root" keeps a broker started as root from switching to a user that cannot
            # read the test's files.
            f.write(f"user root\npersistence true\npersistence_location {work}/\n"
                    f"persistence_file mosquitto-{port}.db\n"
                    f"autosave_interval {autosave_interval}\nmax_queued_messages 0\n{extra}")
            if "listener" not in extra:
                f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\n")
        self.log = open(os.path.join(work, f"broker-{port}.log"), "a")
        self.process = None

    def start(self):
        self.process = subprocess.Popen([MOSQUITTO, "-c", self.config], stdout=self.log,
                                        stderr=self.log)
        listening = wait_for(lambda: _accepts(self.port), 5)
        check(listening, f"the broker listens on {self.port}")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def kill(self):
        """SIGKILL: what the broker held in memory since its last save is gone."""
        self.process.kill()
        self.process.wait(timeout=10)


def _accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        return True
    except OSError:
        return False


class Subscriber:
    """mosquitto_sub on PREFIX/#, -v: one "TOPIC PAYLOAD" line a message."""

    def __init__(self, port, args=(), client_id=None, keep_session=False):
        self.out = tempfile.TemporaryFile()
        words = ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-v",
                 "-t", "t55/#", *args]
        if client_id:
            words += ["-i", client_id]
        if keep_session:
            words += ["-c"]
        self.process = subprocess.Popen(words, stdout=self.out, stderr=subprocess.DEVNULL)

    def messages(self):
        self.out.seek(0)
        found = []
        for line in self.out.read().decode(errors="replace").splitlines():
            topic, _, payload = line.partition(" ")
            found.append((topic, payload))
        return found

    def on(self, topic):
        return [payload for t, payload in self.messages() if t == topic]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def wait_online(port, args=()):
    """Until a watch's retained status on the broker is "online" (it binds before it connects)."""
    got = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-C", "1",
                          "-W", "10", "-t", "t55/_watch/+", *args], capture_output=True,
                         text=True)
    return check(got.stdout.strip() == "online", f"the watch is online: {got.stdout!r}")


def publish(port, topic, body, args=()):
    subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-t", topic,
                    "-m", body, *args], check=True, timeout=10)


class Watch:
    """t55ctl watch --json. Each keeps a journal of its own (a new file, unless `journal` names
    one to share with an earlier watch, or the words say --journal or --no-journal), so that no
    watch publishes what another left undelivered."""

    def __init__(self, *words, journal=None):
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        if "--journal" not in words and "--no-journal" not in words:
            self.journal = journal or os.path.join(tempfile.mkdtemp(prefix="t55journal"),
                                                   "journal.sqlite")
            words = ("--journal", self.journal, *words)
        self.process = subprocess.Popen([CTL, "watch", "--json", *words], stdout=self.out,
                                        stderr=self.err)

    def events(self):
        self.out.seek(0)
        return [json.loads(line) for line in self.out.read().decode().splitlines() if line]

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(2)
        self.process.wait(timeout=30)
        return self.stderr()


class Reader:
    """t55sim peer in the reader namespace, bound to one reader address and port: it sends the
    datagrams written to it and prints each one it receives."""

    def __init__(self, address, port):
        self.address, self.port = address, port
        self.out = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", NS, SIM, "peer", "--bind", address, "--port", str(port),
             "--to", "10.55.0.1", "--linger", "-1"], stdin=subprocess.PIPE, stdout=self.out,
            stderr=subprocess.DEVNULL, text=True)
        check(wait_for(lambda: any("listening" in r for r in self.received_raw()), 5),
              f"the reader {address}:{port} listens")

    def received_raw(self):
        self.out.seek(0)
        return [json.loads(line) for line in self.out.read().decode().splitlines() if line]

    def received(self):
        return [r for r in self.received_raw() if "hex" in r]

    def swipe(self, seq, card="0B5F2E9C"):
        hex_text = subprocess.run([SIM, "report", "swipe", "--reader", self.address, "--card",
                                   card, "--seq", str(seq)], capture_output=True, text=True,
                                  check=True).stdout.strip()
        self.process.stdin.write(hex_text + "\n")
        self.process.stdin.flush()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Sniffer:
    """Every UDP datagram that leaves the console namespace's sockets from `source_port`, on any
    interface: (destination address, destination port, payload hex)."""

    def __init__(self, source_port):
        self.source_port = source_port
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(0x0003))
        self.sock.settimeout(0.2)
        self.seen = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                frame, where = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            # Each datagram once: as it leaves (a loopback one is seen again coming in).
            if where[2] != socket.PACKET_OUTGOING or len(frame) < 14 + 20 + 8:
                continue
            if struct.unpack("!H", frame[12:14])[0] != 0x0800:
                continue
            ip = frame[14:]
            header = (ip[0] & 0x0F) * 4
            if ip[9] != 17:
                continue
            source, destination = struct.unpack("!HH", ip[header:header + 4])
            if source != self.source_port:
                continue
            with self.lock:
                self.seen.append((socket.inet_ntoa(ip[16:20]), destination,
                                  ip[header + 8:].hex()))

    def take(self):
        with self.lock:
            seen, self.seen = self.seen, []
        return seen

    def stop(self):
        self.running = False
        self.thread.join()
        self.sock.close()
