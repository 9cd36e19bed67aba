"""Golden datagrams of every kind both ways, with the fields the dissector must show for each.

A case: (name, datagram, fields, experts). `fields` maps a field (without "t55.") to the one
value tshark shows for it, or to None when the field must be absent; `experts` lists the expert
infos the frame must carry, exactly. Commands carry the write guard captures.GUARD."""
from captures import GUARD, fit, from_reader, spaces, to_reader

G = GUARD.lower()
# Reader 10.55.0.7 (the sender, as a real reader's reports carry it), machine 5, sequence 42.
HEADER = "0a370007" "0500" "2a00"
SECTOR = "".join("%02x" % (i % 256) for i in range(48))

COMMANDS = [
    ("search", to_reader("a5"), {"kind": "search-readers"}, []),
    ("gateway params", to_reader("a6"), {"kind": "request-gateway-params"}, []),
    ("ack", to_reader("69" "c0a801da" "0500" "2a00"),
     {"kind": "ack", "reader": "192.168.1.218", "machine": "5", "sequence": "42"}, []),
    ("beep", to_reader("96050001"),
     {"kind": "beep", "machine": "5", "sound": "短滴两声", "sound_number": "1"}, []),
    ("relay open", to_reader("780000f12c01"),
     {"kind": "relay", "machine": "0", "action": "open", "relay": "1", "duration": "300",
      "duration_ms": "6000", "permanent": "0"}, []),
    ("relay close all, permanent", to_reader("780100e0ffff"),
     {"kind": "relay", "action": "close", "relay": "0", "duration": "65535",
      "permanent": "1"}, []),
    ("relay action of neither kind", to_reader("780100a12c01"),
     {"kind": "relay", "action": "other", "relay": "1"}, []),
    ("text2 in Chinese", to_reader("5a05000014" "c7ebcba2bfa8" + spaces(28)),
     {"kind": "show-text", "machine": "5", "sound": "短滴一声", "sound_number": "0",
      "line_byte": "20", "text": "请刷卡"}, []),
    ("text4 without sound", to_reader("5a0100ff14" + fit("欢迎", 72)),
     {"kind": "show-text", "sound": "无声", "sound_number": "255", "text": "欢迎"}, []),
    # The cut of FitText may split a character: its first byte ends the field.
    ("text2 cut inside a character", to_reader("5a01000114" + "41" * 33 + "c7"),
     {"kind": "show-text", "text": "A" * 33 + "\ufffd"}, []),
    ("text2 of spaces only", to_reader("5a01000014" + spaces(34)),
     {"kind": "show-text", "text": ""}, []),
    ("text4 legacy", to_reader("4b01000314" + fit("ABC", 72)),
     {"kind": "show-text-legacy", "sound": "长鸣一声", "text": "ABC"}, []),
    ("standby two-line",
     to_reader("1e010000" + fit("欢迎使用以太网IC读卡器", 34) + fit("请刷卡......", 34) + G),
     {"kind": "set-standby-texts", "display": "two-line",
      "power_on_text": "欢迎使用以太网IC读卡器", "standby_text": "请刷卡......",
      "write_guard_ok": "right"}, []),
    ("standby four-line",
     to_reader("1e010001" + fit("欢迎使用以太网IC读卡器", 72) +
               fit("请刷卡...         请刷卡......", 36) + G),
     {"kind": "set-standby-texts", "display": "four-line",
      "power_on_text": "欢迎使用以太网IC读卡器",
      "standby_text": "请刷卡...         请刷卡......", "write_guard_ok": "right"}, []),
    ("set clock", to_reader("c30000001e08140b1118" + G),
     {"kind": "set-clock", "machine": "0", "second": "0", "minute": "30", "hour": "8",
      "day": "20", "month": "11", "year": "17", "check_ok": "right",
      "write_guard_ok": "right"}, []),
    ("read clock", to_reader("d20500"), {"kind": "read-clock", "machine": "5"}, []),
    ("admin password", to_reader("0f01007942506b" + G),
     {"kind": "set-admin-password", "machine": "1", "password": "794250", "check_ok": "right",
      "write_guard_ok": "right"}, []),
    ("set read blocks", to_reader("4a0100021234567806020a1b2c3d"),
     {"kind": "set-read-blocks", "machine": "1", "use_password": "1", "password": "12345678",
      "page0": "1,2", "page1": "1", "write_guard_ok": "right"}, []),
    ("read blocks, no options", to_reader("210000008102"),
     {"kind": "read-blocks", "options": "0", "page0": "0,7", "page1": "1", "card": None,
      "password": None}, []),
    ("write blocks with a password",
     to_reader("22010002" "11223344" "0200" "aabbccdd" + G),
     {"kind": "write-blocks", "options": "2", "password": "11223344", "page0": "1",
      "page1": "", "data": "AABBCCDD", "write_guard_ok": "right"}, []),
    ("write config, every option",
     to_reader("2001000b" "010203040506" "11223344" "00148040" "22334455" + G),
     {"kind": "write-config-block", "options": "11", "card": "010203040506",
      "password": "11223344", "config": "00148040", "initial_password": "22334455",
      "write_guard_ok": "right"}, []),
    ("change card password",
     to_reader("23010001" "010203040506" "11223344" "22334456" + G),
     {"kind": "change-card-password", "card": "010203040506", "old_password": "11223344",
      "new_password": "22334456", "write_guard_ok": "right"}, []),
    ("target range old, all readers", to_reader("e10000ffff" "0a370001" "0a370001"),
     {"kind": "set-target-host-range-old", "first": "0", "last": "65535", "all_readers": "1",
      "host": "10.55.0.1", "host_repeated": "1"}, []),
    ("target range", to_reader("e801000a00" "0a370001" "0a370001" "ffffffffffff" "01" + G),
     {"kind": "set-target-host-range", "first": "1", "last": "10", "all_readers": "0",
      "host": "10.55.0.1", "host_mac": "FF-FF-FF-FF-FF-FF", "host_mac_auto": "1",
      "write_guard_ok": "right"}, []),
    ("net params old",
     to_reader("f0" "0a370007" "ffffff00" "0a370001" "0700" "01020304" "01"),
     {"kind": "set-net-params-old", "reader": "10.55.0.7", "mask": "255.255.255.0",
      "host": "10.55.0.1", "machine": "7", "serial": "001-002-003-004",
      "beep_on_swipe": "1"}, []),
    ("net params",
     to_reader("f9" "0a370007" "ffffff00" "0a370001" "ffffffffffff" "0a3700fe" "001a2b3c4d5e"
               "0700" "0199" "01020304" "37" + G),
     {"kind": "set-net-params", "reader": "10.55.0.7", "mask": "255.255.255.0",
      "host": "10.55.0.1", "host_mac": "FF-FF-FF-FF-FF-FF", "gateway": "10.55.0.254",
      "gateway_mac": "00-1A-2B-3C-4D-5E", "machine": "7", "port": "39169",
      "serial": "001-002-003-004", "flags": "55", "beep_on_swipe": "1", "host_mac_auto": "1",
      "gateway_mac_auto": "1", "dhcp": "0", "card_leave_report": "1", "resend_index": "1",
      "write_guard_ok": "right"}, []),
]

REPORTS = [
    ("reader params", from_reader("f1" "0a370007" "ffffff00" "0a370001" "0700" "01020304"),
     {"kind": "reader-params", "reader": "10.55.0.7", "mask": "255.255.255.0",
      "host": "10.55.0.1", "machine": "7", "serial": "001-002-003-004"}, []),
    ("reader gateway params",
     from_reader("f2" "0a370007" "ffffff00" "0199" "0700" "0a3700fe" "001a2b3c4d5e"
                 "0a370001" "0a0b0c0d0e0f" "03" "cd" "01020304"),
     {"kind": "reader-gateway-params", "port": "39169", "machine": "7",
      "gateway": "10.55.0.254", "gateway_mac": "00-1A-2B-3C-4D-5E", "host": "10.55.0.1",
      "host_mac": "0A-0B-0C-0D-0E-0F", "search_flags": "3", "params": "205",
      "host_mac_auto": "1", "gateway_mac_auto": "1", "beep_on_swipe": "1", "dhcp": "0",
      "card_leave_report": "1", "resend_index": "1", "serial": "001-002-003-004"}, []),
    # Replies go to the address a report carries, not to its sender.
    ("card swipe", from_reader("d1" "c0a801da" "0500" "2a00" "9c2e5f0b"),
     {"kind": "card-swipe", "reader": "192.168.1.218", "machine": "5", "sequence": "42",
      "card": "0B5F2E9C", "card_number": "0190787228"}, []),
    ("card swipe, old form", from_reader("c1" + HEADER + "ee" "9c2e5f0b"),
     {"kind": "card-swipe-old", "card": "0B5F2E9C", "card_number": "0190787228"}, []),
    ("card swipe, 16-bit", from_reader("d4" + HEADER + "39300000"),
     {"kind": "card-swipe-16", "card": "00003039", "card_number": "12345"}, []),
    ("card swipe, largest", from_reader("d1" + HEADER + "ffffffff"),
     {"card": "FFFFFFFF", "card_number": "4294967295"}, []),
    ("keypad", from_reader("c2" + HEADER + "03" "313223"),
     {"kind": "keypad-old", "key_count": "3", "keys": "12#"}, []),
    ("keypad, a byte above 127", from_reader("d2" + HEADER + "02" "e931"),
     {"kind": "keypad", "keys": "é1"}, []),
    ("keypad, no keys", from_reader("d2" + HEADER + "00"),
     {"kind": "keypad", "key_count": "0", "keys": ""}, []),
    ("query answer, empty", from_reader("ce" + HEADER + "00"),
     {"kind": "query-answer-old", "has_card": "0", "card_byte_count": None, "card": None}, []),
    ("query answer", from_reader("de" + HEADER + "01" "04" "9c2e5f0b"),
     {"kind": "query-answer", "has_card": "1", "card_byte_count": "4",
      "card_bytes": "9C2E5F0B", "card": "0B5F2E9C", "card_number": "0190787228"}, []),
    ("card leave", from_reader("df" + HEADER + "00" "04" "9c2e5f0b"),
     {"kind": "card-leave", "card_byte_count": "4", "card": "0B5F2E9C"}, []),
    ("card leave, twelve bytes", from_reader("cf" + HEADER + "00" "0c" + "11" * 12),
     {"kind": "card-leave-old", "card_bytes": "11" * 12, "card": "11111111"}, []),
    # Fewer than four bytes leave the shown number to the console's earlier card.
    ("card leave, two bytes", from_reader("df" + HEADER + "00" "02" "9c2e"),
     {"kind": "card-leave", "card_bytes": "9C2E", "card": None, "card_number": None}, []),
    ("sector data", from_reader("c3" + HEADER + "01" "00" "01" "9c2e5f0b" + SECTOR),
     {"kind": "sector-data", "total": "1", "first": "0", "count": "1", "card": "0B5F2E9C",
      "data": SECTOR.upper()}, []),
    ("card area read", from_reader("c5" "0a370007" "0500" "01" "9c2e5f0b" "03" "00" + SECTOR),
     {"kind": "card-area-read", "reader": "10.55.0.7", "machine": "5", "areas": "1",
      "card": "0B5F2E9C", "area": "3", "result": "0", "result_text": "读卡成功！",
      "data": SECTOR.upper()}, []),
    # Without success no data follow, and none are missed.
    ("card area read, wrong password", from_reader("c5" "0a370007" "0500" "01" "9c2e5f0b" "030c"),
     {"kind": "card-area-read", "result": "12", "result_text": "旧密码不正确！", "data": None},
     []),
    ("card area update", from_reader("cd" "3a" "0a370007" "000000" "9c2e5f0b" "03" "00"),
     {"kind": "card-area-update", "update": "password", "reader": "10.55.0.7",
      "card": "0B5F2E9C", "area": "3", "result": "0", "result_text": "卡密码修改成功！"}, []),
    ("card area data write failed", from_reader("cd" "3d" "0a370007" "000000" "9c2e5f0b" "03" "07"),
     {"kind": "card-area-update", "update": "data", "result_text": "错误代码：7"}, []),
    ("card blocks", from_reader("d5" + HEADER + "0301" "40" "010203040506" + "ab" * 12),
     {"kind": "card-blocks", "block_flags": "0103", "block_count": "3", "divider": "64",
      "card": "010203040506", "data": "AB" * 12}, []),
    ("write config result", from_reader("20" "0a370007" "0500" "00" "40" "06" "010203040506"),
     {"kind": "write-config-result", "reader": "10.55.0.7", "status": "0", "divider": "64",
      "card": "010203040506", "byte_count": None}, []),
    ("read blocks result",
     from_reader("21" "0a370007" "0500" "00" "40" "0a" "010203040506" "aabbccdd"),
     {"kind": "read-blocks-result", "status": "0", "byte_count": "10", "data": "AABBCCDD"},
     []),
    ("read blocks result, failed",
     from_reader("21" "0a370007" "0500" "03" "40" "0a" "010203040506"),
     {"kind": "read-blocks-result", "status": "3", "data": None}, []),
    ("write blocks result", from_reader("22" "0a370007" "0500" "01" "40" "06" "010203040506"),
     {"kind": "write-blocks-result", "status": "1"}, []),
    ("change password result",
     from_reader("23" "0a370007" "0500" "02" "40" "06" "010203040506"),
     {"kind": "change-password-result", "status": "2"}, []),
    ("set read blocks result", from_reader("4a" "0a370007" "0500" "00"),
     {"kind": "set-read-blocks-result", "status": "0"}, []),
    ("set confirm", from_reader("4b", dport=50000), {"kind": "set-confirm"}, []),
    ("clock", from_reader("f8" + HEADER + "05" "1e" "08" "14" "0b" "04" "11"),
     {"kind": "clock", "second": "5", "minute": "30", "hour": "8", "day": "20",
      "month": "11", "year": "17"}, []),
]

# Short, long and malformed datagrams, and checks that fail.
FAULTS = [
    ("unknown code", from_reader("00c0a801da"), {"kind": None}, ["unknown"]),
    ("short swipe", from_reader("d1c0a801da05"),
     {"kind": "card-swipe", "reader": "192.168.1.218", "machine": None, "card": None},
     ["short"]),
    ("short beep", to_reader("960500"), {"kind": "beep", "sound": None}, ["short"]),
    ("short text2", to_reader("5a050000"),
     {"kind": "show-text", "sound": "短滴一声", "line_byte": None, "text": None}, ["short"]),
    ("short sector data", from_reader("c3" + HEADER + "01" "00" "02" "9c2e5f0b" + SECTOR),
     {"kind": "sector-data", "card": "0B5F2E9C", "data": None}, ["short"]),
    ("sectors past sixteen", from_reader("c3" + HEADER + "11" "10" "01" "9c2e5f0b" + SECTOR),
     {"kind": "sector-data", "data": SECTOR.upper()}, ["malformed"]),
    ("long ack", to_reader("69" + HEADER + "00"), {"kind": "ack"}, ["long"]),
    # A reader may send bytes the console never reads; only commands have an exact length.
    ("long swipe", from_reader("d1" + HEADER + "9c2e5f0b" "00"), {"kind": "card-swipe"}, []),
    ("report past the receive limit", from_reader("d1" + HEADER + "9c2e5f0b" + "00" * 287),
     {"kind": "card-swipe", "card_number": "0190787228"}, ["over_limit"]),
    ("wrong clock check", to_reader("c30000001e08140b1119" + G),
     {"kind": "set-clock", "check_ok": "wrong", "write_guard_ok": "right"}, ["check_wrong"]),
    ("wrong password check", to_reader("0f01007942506c" + G),
     {"kind": "set-admin-password", "check_ok": "wrong"}, ["check_wrong"]),
    ("wrong guard", to_reader("c30000001e08140b1118" "0a1b2c3e"),
     {"kind": "set-clock", "check_ok": "right", "write_guard_ok": "wrong"}, ["guard_wrong"]),
    ("short guard", to_reader("0f01007942506b0a1b2c"),
     {"kind": "set-admin-password", "check_ok": "right", "write_guard_ok": None}, ["short"]),
    ("line byte not 20", to_reader("5a01000015" + spaces(34)),
     {"kind": "show-text", "line_byte": "21"}, ["malformed"]),
    ("display of neither kind", to_reader("1e010002" + spaces(72) + G),
     {"kind": "set-standby-texts", "display": "other", "power_on_text": None,
      "write_guard_ok": None}, ["malformed"]),
    ("repeated host that differs", to_reader("e10000ffff" "0a370001" "0a370002"),
     {"kind": "set-target-host-range-old", "host_repeated": "0"}, ["malformed"]),
    ("option this command does not know", to_reader("23010002" "11223344" "22334456" + G),
     {"kind": "change-card-password", "options": "2", "password": None,
      "old_password": "11223344"}, ["malformed"]),
    ("area update of neither kind", from_reader("cd" "3b" "0a370007" "000000" "9c2e5f0b" "0300"),
     {"kind": "card-area-update", "update": "other", "reader": None}, ["malformed"]),
]

ALL = COMMANDS + REPORTS + FAULTS

# The codes used both ways. The port decides when only one end is the readers' port; when both
# are, whether bytes 1 to 4 hold the sender's address, as a report's do.
CLOCK = "c30000001e08140b1118" + G
DIRECTIONS = [
    ("14-byte C3 between two 39169 ends", to_reader(CLOCK),
     {"direction": "command", "kind": "set-clock"}, []),
    ("14-byte C3 from the readers' port", from_reader(CLOCK, dport=50000),
     {"direction": "report", "kind": "sector-data", "check_ok": None},
     ["short", "malformed"]),
    ("C3 from the readers' port to it, with the sender's address",
     from_reader("c3" "0a370007" "0500" "2a00" "01" "00" "01" "9c2e5f0b" + "00" * 48),
     {"direction": "report", "kind": "sector-data", "count": "1"}, []),
    ("3-byte D2 from the readers' port", from_reader("d20500", dport=50000),
     {"direction": "report", "kind": "keypad"}, ["short"]),
    ("card result between two 39169 ends",
     from_reader("21" "0a370007" "0500" "03" "40" "06" "010203040506"),
     {"direction": "report", "kind": "read-blocks-result", "status": "3"}, []),
    # The report of another reader's address, as a forged one: taken for a command.
    ("card result not carrying its sender",
     from_reader("21" "0a370008" "0500" "03" "40" "06" "010203040506"),
     {"direction": "command", "kind": "read-blocks", "options": "0"}, ["long"]),
    ("card command between two 39169 ends", to_reader("2101000100000000000a" "8102"),
     {"direction": "command", "kind": "read-blocks", "card": "00000000000A"}, []),
    ("unique report code between two 39169 ends", from_reader("f8" + "00" * 15),
     {"direction": "report", "kind": "clock"}, []),
    ("unique command code between two 39169 ends", to_reader("96" "0a370001"),
     {"direction": "command", "kind": "beep"}, ["long"]),
]


def cut(cases, keep):
    """Each case's datagram cut to `keep(length)` bytes, where that leaves at least the code."""
    out = []
    for name, (src, sport, dst, dport, payload), fields, experts in cases:
        length = keep(len(payload))
        if 1 <= length < len(payload):
            out.append((f"{name}, cut to {length} bytes", (src, sport, dst, dport,
                                                            payload[:length]), fields, experts))
    return out


# Every kind one byte short, and reduced to its code.
ONE_SHORT = cut(COMMANDS + REPORTS, lambda n: n - 1)
CODE_ONLY = cut(COMMANDS + REPORTS, lambda n: 1)
