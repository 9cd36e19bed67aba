#!/usr/bin/env python3
"""Writes the capture target's seed files into fuzz/capture_seeds/: small pcap and pcapng files
of UDP datagrams to and from the console's port in every link layer the reader takes, with the
packets it must skip (a first fragment, a cut frame, a UDP length that does not fit) among them.
Run it again after changing it; the files are kept in the repository."""
import os
import struct

PORT = 39169
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "capture_seeds")

SWIPE = bytes.fromhex("d1c0a801da05002a009c2e5f0b")
KEYPAD = bytes.fromhex("d2c0a801da05002a000a30313233343536373839")
CLOCK = bytes.fromhex("f8c0a801da05002a001a0c16080c1e")
PARAMS = bytes.fromhex("f1c0a80105ffffff00c0a801640500010203ff")
TEXT2 = bytes.fromhex("5a0000001468656c6c6f" + "20" * 29)
SET_CLOCK = bytes.fromhex("c300000000000000000055aa5aa5")
READ_BLOCKS = bytes.fromhex("210000000602")
ACK = bytes.fromhex("69c0a801da05002a00")
SET_NET = bytes.fromhex("f90a370007ffff00000a370001ffffffffffff0a370001ffffffffffff01000199000000010655aa5aa5")


def ipv4(src, dst, udp, more_fragments=False, options=b"", ip_length=None):
    header_len = 20 + len(options)
    total = header_len + len(udp) if ip_length is None else ip_length
    flags = 0x2000 if more_fragments else 0x4000
    header = struct.pack(">BBHHHBBH4s4s", 0x40 | header_len // 4, 0, total, 1, flags, 64, 17, 0,
                         bytes(map(int, src.split("."))), bytes(map(int, dst.split("."))))
    return header + options + udp


def udp(sport, dport, payload, length=None):
    return struct.pack(">HHHH", sport, dport, 8 + len(payload) if length is None else length,
                       0) + payload


def to_reader(payload, reader="192.168.1.218"):
    return ipv4("192.168.1.100", reader, udp(PORT, PORT, payload))


def from_reader(payload, reader="192.168.1.218"):
    return ipv4(reader, "192.168.1.100", udp(PORT, PORT, payload))


def ethernet(ip, vlans=0):
    frame = b"\x02\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x02"
    for _ in range(vlans):
        frame += b"\x81\x00\x00\x05"
    return frame + b"\x08\x00" + ip


def sll(ip):
    return struct.pack(">HHH8sH", 0, 1, 6, b"\x02\x00\x00\x00\x00\x01\x00\x00", 0x0800) + ip


def sll2(ip):
    return struct.pack(">HHIHBB8s", 0x0800, 0, 2, 1, 0, 6, b"\x02\x00\x00\x00\x00\x01\x00\x00") + ip


def loopback(ip):
    return struct.pack("<I", 2) + ip


def pcap(link, packets, nano=False, big=False, snap=65535):
    e = ">" if big else "<"
    magic = 0xA1B23C4D if nano else 0xA1B2C3D4
    out = struct.pack(e + "IHHiIII", magic, 2, 4, 0, 0, snap, link)
    for i, (frame, kept) in enumerate(packets):
        kept = len(frame) if kept is None else kept
        out += struct.pack(e + "IIII", 1798000000 + i, 123456 + i, kept, len(frame)) + frame[:kept]
    return out


def block(kind, body):
    body += b"\x00" * (-len(body) % 4)
    return struct.pack("<II", kind, 12 + len(body)) + body + struct.pack("<I", 12 + len(body))


def pcapng(interfaces, packets):
    out = block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1))
    for link, resolution in interfaces:
        options = b""
        if resolution is not None:
            options = struct.pack("<HHB3x", 9, 1, resolution) + struct.pack("<HH", 0, 0)
        out += block(1, struct.pack("<HHI", link, 0, 65535) + options)
    for interface, frame in packets:
        if interface is None:  # a simple packet block
            out += block(3, struct.pack("<I", len(frame)) + frame)
            continue
        stamp = 1798000000123456789 // (1 if interface == 0 else 1000)
        out += block(6, struct.pack("<IIIII", interface, stamp >> 32, stamp & 0xFFFFFFFF,
                                    len(frame), len(frame)) + frame)
    return out


def main():
    os.makedirs(HERE, exist_ok=True)
    seeds = {
        "ethernet.pcap": pcap(1, [(ethernet(to_reader(TEXT2)), None),
                                  (ethernet(from_reader(SWIPE)), None),
                                  (ethernet(to_reader(ACK)), None),
                                  (ethernet(from_reader(CLOCK), vlans=2), None)]),
        "sll-nano-big.pcap": pcap(113, [(sll(from_reader(KEYPAD)), None),
                                        (sll(to_reader(SET_CLOCK)), None)], nano=True, big=True),
        "skipped.pcap": pcap(0, [
            (loopback(ipv4("192.168.1.218", "192.168.1.100", udp(PORT, PORT, SWIPE),
                           more_fragments=True)), None),
            (loopback(from_reader(PARAMS)), 40),
            (loopback(ipv4("192.168.1.218", "192.168.1.100", udp(PORT, PORT, SWIPE, length=60))),
             None),
            (loopback(ipv4("192.168.1.218", "192.168.1.100", udp(5000, PORT, KEYPAD),
                           options=b"\x01\x01\x01\x00")), None)]),
        "raw.pcap": pcap(101, [(to_reader(READ_BLOCKS), None), (to_reader(SET_NET), None),
                               (from_reader(b""), None)], snap=96),
        "sll2.pcapng": pcapng([(276, 9), (276, None)],
                              [(0, sll2(from_reader(SWIPE))), (1, sll2(to_reader(ACK))),
                               (None, sll2(from_reader(CLOCK)))]),
        "two-links.pcapng": pcapng([(1, None), (101, 6)],
                                   [(0, ethernet(from_reader(PARAMS))), (1, to_reader(TEXT2))]),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
