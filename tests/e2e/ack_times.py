"""How long each report waited for its acknowledgement, as the wire saw it: dumpcap on the console
side's veth while a site reports, then tshark reads the capture. A reader sends a report again
if no acknowledgement comes within its resend interval, a second at the shortest; the site's own
counts do not show a late acknowledgement, since a virtual reader whose report waits swipes no
more meanwhile."""
import os
import signal
import subprocess
import tempfile
import time

# The first byte of every report the console acknowledges, and of the acknowledgement.
REPORTS = {"c1", "c2", "d1", "d2", "df", "d5", "f8"}
ACK = "69"


class AckTimes:
    def __init__(self, interface, port=39169):
        folder = tempfile.mkdtemp(prefix="t55acks")
        os.chmod(folder, 0o777)  # dumpcap may drop to its own user to write
        self.capture = os.path.join(folder, "acks.pcapng")
        self.dumpcap = subprocess.Popen(["dumpcap", "-q", "-i", interface, "-B", "64",
                                         "-f", f"udp port {port}", "-w", self.capture],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.time() + 10
        while not os.path.exists(self.capture) and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)

    def stop(self):
        """Per report, in order: the seconds until its first acknowledgement, None for none."""
        time.sleep(0.3)
        self.dumpcap.send_signal(signal.SIGTERM)
        self.dumpcap.communicate(timeout=30)
        shown = subprocess.run(["tshark", "-r", self.capture, "-T", "fields",
                                "-e", "frame.time_epoch", "-e", "udp.payload"],
                               capture_output=True, text=True, timeout=120, check=True)
        sent = {}  # bytes 1-8 of a report (reader, machine, sequence): when it first went
        waited = {}
        for line in shown.stdout.splitlines():
            at, _, payload = line.partition("\t")
            key = payload[2:18]
            if payload[:2] in REPORTS and key not in sent:
                sent[key] = float(at)
            elif payload[:2] == ACK and key in sent and key not in waited:
                waited[key] = float(at) - sent[key]
        return [waited.get(key) for key in sent]
