"""Captures for the dissector's tests: pcap files written from golden bytes, tshark run with the
dissector over them, and its fields read back per frame."""
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile

CONSOLE = "10.55.0.1"
READER = "10.55.0.7"
PORT = 39169
# The write guard the captured commands carry; GUARD_WRONG stands for a site whose guard
# differs.
GUARD = "0A1B2C3D"
GUARD_WRONG = "0A1B2C3E"


def spaces(count):
    return "20" * count


def gbk(text):
    return text.encode("gbk").hex()


def fit(text, width):
    """A display text field: GBK bytes filled with spaces to `width`."""
    raw = text.encode("gbk")[:width]
    return (raw + b" " * (width - len(raw))).hex()


def _ipv4_header(src, dst, length):
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + length, 0, 0, 64, 17, 0,
                         bytes(map(int, src.split("."))), bytes(map(int, dst.split("."))))
    total = sum(struct.unpack("!10H", header))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return header[:10] + struct.pack("!H", ~total & 0xFFFF) + header[12:]


def frame(src, sport, dst, dport, payload):
    """One Ethernet frame of a UDP datagram (UDP checksum 0: none)."""
    udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
    ether = bytes.fromhex("ffffffffffff" "020000000001" "0800")
    return ether + _ipv4_header(src, dst, len(udp)) + udp


def write_pcap(path, datagrams, start=1766570000):
    """datagrams: (src, sport, dst, dport, payload bytes); one frame a second from `start`."""
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for i, (src, sport, dst, dport, payload) in enumerate(datagrams):
            data = frame(src, sport, dst, dport, payload)
            out.write(struct.pack("<IIII", start + i, 250000, len(data), len(data)) + data)


def to_reader(hex_bytes, sport=PORT, dport=PORT):
    return (CONSOLE, sport, READER, dport, bytes.fromhex(hex_bytes))


def from_reader(hex_bytes, sport=PORT, dport=PORT):
    return (READER, sport, CONSOLE, dport, bytes.fromhex(hex_bytes))


def _lua_off_for_root():
    """Some Wireshark versions ship an init.lua that turns user scripts (-X lua_script) off for
    root, and ignore WIRESHARK_DATA_DIR for root, so no copy of it can turn them back on. Root
    then runs tshark as nobody instead."""
    if os.geteuid() != 0:
        return False
    folders = subprocess.run(["tshark", "-G", "folders"], capture_output=True, text=True)
    for line in folders.stdout.splitlines():
        name, _, value = line.partition(":")
        init = os.path.join(value.strip(), "init.lua")
        if name.strip() == "Global configuration" and os.path.isfile(init):
            with open(init, encoding="utf-8") as f:
                return re.search(r"^\s*run_user_scripts_when_superuser\s*=\s*false", f.read(),
                                 re.MULTILINE) is not None
    return False


def run_tshark(dissector, pcap, extra=(), guard=GUARD):
    """The t55 layer of every frame (None where there is none): a dict {field: [value, ...]}
    with the "t55." prefix taken off, plus "expert": [(expert field, message), ...] and "raw":
    the bytes behind the fields as hex, as exported with them."""
    env = dict(os.environ)
    # A private profile: the tester's own preferences and plugins must not change the result.
    scratch = tempfile.mkdtemp(prefix="t55-tshark-")
    try:
        env["WIRESHARK_CONFIG_DIR"] = scratch
        command = []
        if _lua_off_for_root():
            # Copies the user nobody can read.
            os.chmod(scratch, 0o755)
            for path in (dissector, pcap):
                shutil.copy(path, scratch)
                os.chmod(os.path.join(scratch, os.path.basename(path)), 0o644)
            dissector = os.path.join(scratch, os.path.basename(dissector))
            pcap = os.path.join(scratch, os.path.basename(pcap))
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        command += ["tshark", "-n", "-X", "lua_script:" + dissector, "-r", pcap, "-T", "json",
                    "-x", "--no-duplicate-keys"]
        if guard is not None:
            command += ["-o", "t55.write_guard:" + guard]
        command += list(extra)
        done = subprocess.run(command, capture_output=True, env=env, timeout=120)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if done.returncode != 0:
        raise RuntimeError("tshark failed: " + done.stderr.decode(errors="replace"))
    if b"Lua" in done.stderr and b"rror" in done.stderr:
        raise RuntimeError("the dissector did not load: " + done.stderr.decode(errors="replace"))
    frames = []
    for packet in json.loads(done.stdout.decode("utf-8")):
        proto = packet["_source"]["layers"].get("t55")
        layer = None
        if proto is not None:
            layer = {"expert": [], "raw": []}
            _collect(proto, layer)
        frames.append(layer)
    return frames


def _listed(value):
    return value if isinstance(value, list) else [value]


def _collect(proto, layer):
    for name, value in proto.items():
        if name.startswith("Lua Error"):
            raise RuntimeError("the dissector failed: " + name)
        if name.endswith("_tree"):
            # the items under a field: the bits of a settings byte, expert infos
            for subtree in _listed(value):
                _collect(subtree, layer)
        elif name == "_ws.expert":
            for info in _listed(value):
                kind = next((k for k in info if k.startswith("t55.")), None)
                layer["expert"].append((kind[len("t55."):] if kind else None,
                                        info.get("_ws.expert.message", "")))
        elif name.endswith("_raw"):
            # [hex, offset, length, bitmask, type], or a list of them
            for raw in (value if isinstance(value[0], list) else [value]):
                layer["raw"].append(raw[0])
        elif name.startswith("t55."):
            layer[name[len("t55."):]] = _listed(value)
