"""How long each report waited for its acknowledgement where the readers are: dumpcap on the
reader side's veth while a site reports, then tshark reads the capture. A reader sends a report
again if no acknowledgement comes within its resend interval, a second at the shortest.

This is the measure of the watch, not the site's own counts: a virtual reader whose report waits
swipes no more meanwhile, so the counts never show a late acknowledgement, and a site short of
processor time (two cores running a flood) may read an acknowledgement only after 16 newer
reports of its reader, and then not count it."""
import os
import signal
import subprocess
import tempfile
import time

# The first byte of every report the console acknowledges, and of the acknowledgement.
REPORTS = {"c1", "c2", "d1", "d2", "df", "d5", "f8"}
ACK = "69"


def reader_side_interface():
    # run_in_namespaces.sh names the pair's ends t55c<pid> (console) and t55r<pid> (readers).
    return "t55r" + os.environ["T55_E2E_CONSOLE_IF"].removeprefix("t55c")


class AckTimes:
    def __init__(self, port=39169):
        folder = tempfile.mkdtemp(prefix="t55acks")
        os.chmod(folder, 0o777)  # dumpcap may drop to its own user to write
        self.capture = os.path.join(folder, "acks.pcapng")
        self.dumpcap = subprocess.Popen(["ip", "netns", "exec", os.environ["T55_E2E_READER_NS"],
                                         "dumpcap", "-q", "-i", reader_side_interface(),
                                         "-B", "64", "-f", f"udp port {port}", "-w", self.capture],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.time() + 10
        while not os.path.exists(self.capture) and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)

    def stop(self):
        """Per report, by its bytes 1-8 in hexadecimal (reader address, machine number and
        sequence number), in order: the seconds until the first acknowledgement that carries
        those bytes to the reader's address, None for none."""
        time.sleep(0.3)
        self.dumpcap.send_signal(signal.SIGTERM)
        self.dumpcap.communicate(timeout=30)
        shown = subprocess.run(["tshark", "-r", self.capture, "-T", "fields",
                                "-e", "frame.time_epoch", "-e", "ip.dst", "-e", "udp.payload"],
                               capture_output=True, text=True, timeout=120, check=True)
        sent = {}  # bytes 1-8 of a report: when it first went
        waited = {}
        for line in shown.stdout.splitlines():
            at, to, payload = line.split("\t")
            key = payload[2:18]
            if len(key) < 16:
                continue  # a command, too short to be a report or an acknowledgement
            if payload[:2] in REPORTS and key not in sent:
                sent[key] = float(at)
            elif payload[:2] == ACK and key in sent and key not in waited:
                reader = ".".join(str(int(key[i:i + 2], 16)) for i in range(0, 8, 2))
                if to == reader:
                    waited[key] = float(at) - sent[key]
        return {key: waited.get(key) for key in sent}
