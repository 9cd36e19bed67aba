-- t55console.lua: Wireshark dissector for the UDP datagrams between t55console and its T55x7
-- card readers, both ways.
--
--   tshark -X lua_script:t55console.lua -r capture.pcap
--   or copy it into ~/.local/lib/wireshark/plugins/ (the package installs it into Wireshark's
--   global plugin folder)
--
-- Every field is t55.<key>, <key> being the key `t55ctl decode` prints the field under, with the
-- same value: a filter written from the decoder's output works here. Numbers are numbers,
-- flags are booleans, addresses dotted, MACs six upper-case pairs joined by "-", card numbers,
-- passwords and data upper-case hexadecimal, block lists the block numbers joined by ",". The
-- check byte and the write guard (check_ok, write_guard_ok) show as "right" or "wrong".
--
-- Direction. Commands go to the readers' port and reports come from it: destination port 39169
-- (the "port" preference) and another source port is a command, the other way round a report.
-- The console and the readers usually both use 39169; then, and for other ports given to the
-- dissector through "Decode As", a code that only one direction uses decides, and for the codes
-- of both directions (20 to 23, 4A, 4B, C3, D2) the reader's address: a report carries its
-- sender's address in bytes 1 to 4, a command carries the machine number there. A datagram too
-- short to carry an address is a report, but for the 3-byte clock request (D2).
--
-- The write guard is a key of the site and is never shown: a command that carries it shows
-- "present", or, when the "write_guard" preference holds the site's eight hexadecimal digits,
-- whether the guard is right or wrong.

local t55 = Proto("t55", "T55x7 card reader protocol")

local kPort = 39169
-- The console copies at most this many bytes of a datagram; the rest is never read.
local kReceiveLimit = 269

t55.prefs.port = Pref.uint("Readers' UDP port", kPort,
    "Datagrams to this port are commands, from it reports")
t55.prefs.write_guard = Pref.string("Write guard", "",
    "The site's four write-guard bytes as eight hexadecimal digits, to check the guard of " ..
    "commands against; empty shows only that a guard is present")

------------------------------------------------------------------------------------------------
-- Fields

local F = {}
local function field(key, make, label, ...)
    F[key] = make("t55." .. key, label, ...)
end

local sound_names = {
    [0] = "短滴一声", "短滴两声", "短滴三声", "长鸣一声", "长鸣两声", "长鸣三声", "一长一短",
    "一长两短", "一长三短", "两长一短", "两长两短", "两长三短",
}
sound_names[0xFF] = "无声"

field("code", ProtoField.uint8, "Code", base.HEX)
field("kind", ProtoField.string, "Kind")
field("direction", ProtoField.string, "Direction")
field("reader", ProtoField.ipv4, "Reader address")
field("mask", ProtoField.ipv4, "Subnet mask")
field("host", ProtoField.ipv4, "Target host address")
field("host_repeated", ProtoField.bool, "Target host address repeated")
field("host_mac", ProtoField.string, "Target host MAC address")
field("host_mac_auto", ProtoField.bool, "Target host MAC found automatically")
field("gateway", ProtoField.ipv4, "Gateway address")
field("gateway_mac", ProtoField.string, "Gateway MAC address")
field("gateway_mac_auto", ProtoField.bool, "Gateway MAC found automatically")
field("port", ProtoField.uint16, "Reader port")
field("serial", ProtoField.string, "Factory serial")
field("machine", ProtoField.uint16, "Machine number")
field("sequence", ProtoField.uint16, "Packet sequence number")
field("first", ProtoField.uint16, "First (machine number, or sector)")
field("last", ProtoField.uint16, "Last machine number")
field("all_readers", ProtoField.bool, "Every reader")
field("flags", ProtoField.uint8, "Settings bits")
field("params", ProtoField.uint8, "Parameter bits")
field("search_flags", ProtoField.uint8, "Automatic search flags")
field("beep_on_swipe", ProtoField.bool, "Beep on swipe")
field("dhcp", ProtoField.bool, "DHCP")
field("card_leave_report", ProtoField.bool, "Card-leave report")
field("resend_index", ProtoField.uint8, "Report repeat interval", base.DEC, {
    [0] = "never", [1] = "every second", [2] = "every 2 seconds", [3] = "every 5 seconds",
    [4] = "every 10 seconds", [7] = "none chosen",
})
field("card", ProtoField.string, "Card number")
field("card_number", ProtoField.string, "Card number, decimal")
field("card_byte_count", ProtoField.uint8, "Card number bytes")
field("card_bytes", ProtoField.string, "Card number bytes")
field("has_card", ProtoField.bool, "Carries a card")
field("key_count", ProtoField.uint8, "Number of keys")
field("keys", ProtoField.string, "Keys")
field("sound", ProtoField.string, "Sound")
field("sound_number", ProtoField.uint8, "Sound number")
field("line_byte", ProtoField.uint8, "Byte 4")
field("text", ProtoField.string, "Text")
field("display", ProtoField.string, "Display")
field("power_on_text", ProtoField.string, "Power-on text")
field("standby_text", ProtoField.string, "Standby text")
field("action", ProtoField.string, "Relay action")
field("relay", ProtoField.uint8, "Relay (0: every relay)")
field("duration", ProtoField.uint16, "Time (units of 20 ms)")
field("duration_ms", ProtoField.uint32, "Time (ms)")
field("permanent", ProtoField.bool, "Stays open")
field("year", ProtoField.uint8, "Year (two digits)")
field("month", ProtoField.uint8, "Month")
field("day", ProtoField.uint8, "Day")
field("hour", ProtoField.uint8, "Hour")
field("minute", ProtoField.uint8, "Minute")
field("second", ProtoField.uint8, "Second")
field("check_ok", ProtoField.string, "Check byte")
field("write_guard_ok", ProtoField.string, "Write guard")
field("password", ProtoField.string, "Password")
field("use_password", ProtoField.bool, "Read with the password")
field("options", ProtoField.uint8, "Options")
field("config", ProtoField.string, "Configuration block value")
field("initial_password", ProtoField.string, "Initial password")
field("old_password", ProtoField.string, "Old password")
field("new_password", ProtoField.string, "New password")
field("page0", ProtoField.string, "Page-0 blocks")
field("page1", ProtoField.string, "Page-1 blocks")
field("data", ProtoField.string, "Data")
field("status", ProtoField.uint8, "Status")
field("divider", ProtoField.uint8, "Card radio divider ratio")
field("byte_count", ProtoField.uint8, "Bytes from offset 10")
field("total", ProtoField.uint8, "Sectors in the transfer")
field("count", ProtoField.uint8, "Sectors carried")
field("areas", ProtoField.uint8, "Areas returned")
field("area", ProtoField.uint8, "Area")
field("result", ProtoField.uint8, "Result code")
field("result_text", ProtoField.string, "Result shown")
field("update", ProtoField.string, "Update")
field("block_flags", ProtoField.string, "Valid-block flags")
field("block_count", ProtoField.uint8, "Blocks present")

local field_list = {}
for _, f in pairs(F) do
    field_list[#field_list + 1] = f
end
t55.fields = field_list

-- One expert field for each kind of problem; the message says what exactly.
local E = {
    short = ProtoExpert.new("t55.short", "Too short for its kind", expert.group.MALFORMED,
        expert.severity.ERROR),
    long = ProtoExpert.new("t55.long", "Bytes after the end of the command",
        expert.group.MALFORMED, expert.severity.WARN),
    over_limit = ProtoExpert.new("t55.over_limit", "Longer than the console reads",
        expert.group.PROTOCOL, expert.severity.WARN),
    unknown = ProtoExpert.new("t55.unknown", "Unknown code", expert.group.UNDECODED,
        expert.severity.WARN),
    check_wrong = ProtoExpert.new("t55.check_wrong", "Wrong check byte", expert.group.CHECKSUM,
        expert.severity.WARN),
    guard_wrong = ProtoExpert.new("t55.guard_wrong", "Wrong write guard", expert.group.CHECKSUM,
        expert.severity.WARN),
    malformed = ProtoExpert.new("t55.malformed", "Field out of its range",
        expert.group.MALFORMED, expert.severity.WARN),
}
t55.experts = { E.short, E.long, E.over_limit, E.unknown, E.check_wrong, E.guard_wrong,
    E.malformed }

------------------------------------------------------------------------------------------------
-- Helpers

local function bit_set(value, bit)
    return math.floor(value / 2 ^ bit) % 2 == 1
end

-- Whether `value` has no bit set outside `mask`.
local function only_bits(value, mask)
    for b = 0, 7 do
        if bit_set(value, b) and not bit_set(mask, b) then
            return false
        end
    end
    return true
end

local function count_bits(value)
    local n = 0
    while value > 0 do
        n = n + value % 2
        value = math.floor(value / 2)
    end
    return n
end

local function xor(a, b)
    local r, bitv = 0, 1
    while a > 0 or b > 0 do
        if a % 2 ~= b % 2 then
            r = r + bitv
        end
        a, b, bitv = math.floor(a / 2), math.floor(b / 2), bitv * 2
    end
    return r
end

-- "0,7" from the mask 0x81.
local function block_list(mask)
    local blocks = {}
    for b = 0, 7 do
        if bit_set(mask, b) then
            blocks[#blocks + 1] = tostring(b)
        end
    end
    return table.concat(blocks, ",")
end

local function counted(n)
    return n == 1 and "1 byte" or n .. " bytes"
end

------------------------------------------------------------------------------------------------
-- One dissection: the bytes, the tree, and the problems found.

local Ctx = {}
Ctx.__index = Ctx

local function new_ctx(tvb, tree, kind, len)
    return setmetatable({ tvb = tvb, tree = tree, kind = kind, len = len }, Ctx)
end

function Ctx:has(offset, width)
    return offset + width <= self.len
end

function Ctx:byte(offset)
    return self:has(offset, 1) and self.tvb:range(offset, 1):uint() or 0
end

function Ctx:number(offset, width)
    return self.tvb:range(offset, width):le_uint()
end

function Ctx:problem(expert_field, text)
    self.tree:add_proto_expert_info(expert_field, text)
end

-- The kind's layout needs `size` bytes.
function Ctx:needs(size)
    if self.len < size then
        self:problem(E.short, "too short: " .. counted(self.len) .. ", " .. self.kind ..
            " needs " .. size)
    end
end

-- A command's layout is exactly `size` bytes.
function Ctx:exactly(size)
    self:needs(size)
    if self.len > size then
        self:problem(E.long, counted(self.len - size) .. " after the end of " .. self.kind ..
            " (" .. size .. " bytes)")
    end
end

function Ctx:add(key, offset, width, value)
    return self.tree:add(F[key], self.tvb:range(offset, width), value)
end

-- A field that no byte range stands for alone.
function Ctx:derived(key, value)
    local item = self.tree:add(F[key], value)
    item:set_generated()
    return item
end

function Ctx:uint(key, offset, width)
    if self:has(offset, width) then
        self.tree:add_le(F[key], self.tvb:range(offset, width))
    end
end

-- A flag from the bits of `mask` in the byte at `offset`: set when any of them is.
function Ctx:flag(key, offset, mask)
    if self:has(offset, 1) then
        local set = false
        for b = 0, 7 do
            set = set or (bit_set(mask, b) and bit_set(self:byte(offset), b))
        end
        self:add(key, offset, 1, set)
    end
end

function Ctx:address(key, offset)
    if self:has(offset, 4) then
        self.last_address = self.tree:add(F[key], self.tvb:range(offset, 4))
    end
end

-- A report's own address is where the console sends its replies, whatever the sender's.
function Ctx:replies_go_here()
    if self.last_address then
        self.last_address:append_text(" (replies go here)")
    end
end

function Ctx:mac(key, offset)
    if self:has(offset, 6) then
        local pairs_ = {}
        for i = 0, 5 do
            pairs_[#pairs_ + 1] = string.format("%02X", self:byte(offset + i))
        end
        self:add(key, offset, 6, table.concat(pairs_, "-"))
    end
end

function Ctx:serial(key, offset)
    if self:has(offset, 4) then
        self:add(key, offset, 4, string.format("%03d-%03d-%03d-%03d", self:byte(offset),
            self:byte(offset + 1), self:byte(offset + 2), self:byte(offset + 3)))
    end
end

-- Bytes as upper-case hexadecimal, first byte first.
function Ctx:hex(key, offset, width)
    if self:has(offset, width) then
        local text = width > 0 and self.tvb:range(offset, width):bytes():tohex() or ""
        if width > 0 then
            self:add(key, offset, width, text)
        else
            self:derived(key, text)
        end
    end
end

-- A number carried low byte first, shown most significant byte first.
function Ctx:high_first_hex(key, offset, width)
    if self:has(offset, width) then
        local digits = {}
        for i = offset + width - 1, offset, -1 do
            digits[#digits + 1] = string.format("%02X", self:byte(i))
        end
        self:add(key, offset, width, table.concat(digits))
    end
end

-- A display text field: GBK bytes filled with spaces, shown without the filling. Wireshark
-- decodes the bytes into the field itself: TvbRange:string() cuts its decoded text to the byte
-- length of the range, and the UTF-8 of a Chinese text is half as long again as its GBK.
function Ctx:text(key, offset, width)
    if not self:has(offset, width) then
        return
    end
    local used = width
    while used > 0 do
        local last = self:byte(offset + used - 1)
        if last ~= 0x20 and last ~= 0 then
            break
        end
        used = used - 1
    end
    if used == 0 then
        self:add(key, offset, width, "")
    else
        self.tree:add_packet_field(F[key], self.tvb:range(offset, used), ENC_GB18030)
    end
end

function Ctx:sound(offset)
    if self:has(offset, 1) then
        local number = self:byte(offset)
        self:add("sound", offset, 1, sound_names[number] or ("声音 " .. number))
        self:uint("sound_number", offset, 1)
    end
end

-- The exclusive or of the bytes [first, check) against the byte at `check`.
function Ctx:check(first, check)
    if not self:has(check, 1) then
        return
    end
    local want = 0
    for i = first, check - 1 do
        want = xor(want, self:byte(i))
    end
    local got = self:byte(check)
    local item = self:add("check_ok", check, 1, want == got and "right" or "wrong")
    if want ~= got then
        item:add_proto_expert_info(E.check_wrong,
            string.format("check byte wrong: %02x, the data give %02x", got, want))
    end
end

-- The write guard: never its value, only present, right or wrong.
function Ctx:guard(offset)
    if not self:has(offset, 4) then
        return
    end
    local want = (t55.prefs.write_guard or ""):gsub("%s", ""):upper()
    local state = "present"
    if #want == 8 and want:match("^%x+$") then
        state = self.tvb:range(offset, 4):bytes():tohex() == want and "right" or "wrong"
    end
    -- No byte range: a range would put the guard's bytes into the field's exported value.
    local item = self.tree:add(F.write_guard_ok, state)
    item:append_text(string.format(" (bytes %d to %d)", offset, offset + 3))
    if state == "wrong" then
        item:add_proto_expert_info(E.guard_wrong, "write guard wrong")
    end
end

-- The two page masks at `offset` and the byte after it, each as its block numbers and its
-- hexadecimal; neither when the second is missing.
function Ctx:pages(offset)
    if not self:has(offset, 2) then
        return
    end
    for page = 0, 1 do
        local at = offset + page
        self:add("page" .. page, at, 1, block_list(self:byte(at))):append_text(
            string.format(" (0x%02X)", self:byte(at)))
    end
end

-- The fields `fill` adds go under the byte at `offset`, shown as `key` with its hexadecimal.
function Ctx:bits(key, offset, fill)
    if not self:has(offset, 1) then
        return
    end
    local item = self.tree:add_le(F[key], self.tvb:range(offset, 1))
    item:append_text(string.format(" (0x%02X)", self:byte(offset)))
    local outer = self.tree
    self.tree = item
    fill()
    self.tree = outer
end

function Ctx:header(with_sequence)
    self:address("reader", 1)
    self:replies_go_here()
    self:uint("machine", 5, 2)
    if with_sequence ~= false then
        self:uint("sequence", 7, 2)
    end
end

-- The card number of a report in the window's two forms, from four bytes low byte first:
-- hexadecimal most significant byte first, and decimal, ten digits (five from two bytes).
function Ctx:card_number(offset, sixteen)
    if not self:has(offset, 4) then
        return
    end
    local b0, b1, b2, b3 = self:byte(offset), self:byte(offset + 1), self:byte(offset + 2),
        self:byte(offset + 3)
    self:add("card", offset, 4, string.format("%02X%02X%02X%02X", b3, b2, b1, b0))
    if sixteen then
        self:add("card_number", offset, 2, string.format("%05d", b0 + b1 * 256))
    else
        self:add("card_number", offset, 4,
            string.format("%010d", b0 + b1 * 256 + b2 * 65536 + b3 * 16777216))
    end
end

------------------------------------------------------------------------------------------------
-- Commands, console to reader

local commands = {}

commands[0xA5] = { name = "search-readers", dissect = function(c) c:exactly(1) end }
commands[0xA6] = { name = "request-gateway-params", dissect = function(c) c:exactly(1) end }

commands[0x69] = {
    name = "ack",
    dissect = function(c)
        c:header()
        c:exactly(9)
    end,
}

commands[0x96] = {
    name = "beep",
    dissect = function(c)
        c:uint("machine", 1, 2)
        c:sound(3)
        c:exactly(4)
    end,
}

commands[0x78] = {
    name = "relay",
    dissect = function(c)
        c:uint("machine", 1, 2)
        if c:has(3, 1) then
            local action = c:byte(3)
            local high = math.floor(action / 16)
            c:add("action", 3, 1, high == 0xF and "open" or high == 0xE and "close" or "other")
            c:add("relay", 3, 1, action % 16)
        end
        if c:has(4, 2) then
            local duration = c:number(4, 2)
            c:uint("duration", 4, 2)
            c:add("duration_ms", 4, 2, duration * 20)
            c:add("permanent", 4, 2, duration == 65535)
        end
        c:exactly(6)
    end,
}

local function show_text(c, width)
    c:uint("machine", 1, 2)
    c:sound(3)
    c:uint("line_byte", 4, 1)
    if c:has(4, 1) and c:byte(4) ~= 20 then
        c:problem(E.malformed, "byte 4 is " .. c:byte(4) .. ", not 20")
    end
    c:text("text", 5, width)
    c:exactly(5 + width)
end

-- The two display texts share the code; up to 39 bytes it is the two-line one.
commands[0x5A] = {
    name = "show-text",
    dissect = function(c) show_text(c, c.len <= 39 and 34 or 72) end,
}

commands[0x4B] = { name = "show-text-legacy", dissect = function(c) show_text(c, 72) end }

commands[0x1E] = {
    name = "set-standby-texts",
    dissect = function(c)
        c:uint("machine", 1, 2)
        if not c:has(3, 1) then
            c:needs(76)
            return
        end
        local kind = c:byte(3)
        if kind > 1 then
            c:add("display", 3, 1, "other")
            c:problem(E.malformed, "display kind " .. kind ..
                " is neither two-line nor four-line")
            return
        end
        local four = kind == 1
        c:add("display", 3, 1, four and "four-line" or "two-line")
        if four then
            c:text("power_on_text", 4, 72)
            c:text("standby_text", 76, 36)
            c:guard(112)
            c:exactly(116)
        else
            c:text("power_on_text", 4, 34)
            c:text("standby_text", 38, 34)
            c:guard(72)
            c:exactly(76)
        end
    end,
}

commands[0xD2] = {
    name = "read-clock",
    dissect = function(c)
        c:uint("machine", 1, 2)
        c:exactly(3)
    end,
}

commands[0xC3] = {
    name = "set-clock",
    dissect = function(c)
        c:uint("machine", 1, 2)
        c:uint("year", 8, 1)
        c:uint("month", 7, 1)
        c:uint("day", 6, 1)
        c:uint("hour", 5, 1)
        c:uint("minute", 4, 1)
        c:uint("second", 3, 1)
        c:check(3, 9)
        c:guard(10)
        c:exactly(14)
    end,
}

commands[0x0F] = {
    name = "set-admin-password",
    dissect = function(c)
        c:uint("machine", 1, 2)
        c:hex("password", 3, 3)
        c:check(3, 6)
        c:guard(7)
        c:exactly(11)
    end,
}

commands[0x4A] = {
    name = "set-read-blocks",
    dissect = function(c)
        c:uint("machine", 1, 2)
        c:flag("use_password", 3, 0x02)
        c:hex("password", 4, 4)
        c:pages(8)
        c:guard(10)
        c:exactly(14)
    end,
}

-- The four card commands: machine number, options and the optional fields behind them, each
-- moving up when an earlier one is left out.
local function card_command(code)
    return function(c)
        c:uint("machine", 1, 2)
        if not c:has(3, 1) then
            c:needs(4)
            return
        end
        local options = c:byte(3)
        local item = c:add("options", 3, 1, options)
        local names = {}
        local known = 0x01
        if code ~= 0x23 then
            known = known + 0x02
        end
        if code == 0x20 then
            known = known + 0x08
        end
        if bit_set(options, 0) then names[#names + 1] = "card number" end
        if bit_set(options, 1) and bit_set(known, 1) then names[#names + 1] = "password" end
        if bit_set(options, 3) and bit_set(known, 3) then
            names[#names + 1] = "initial password"
        end
        item:append_text(string.format(" (0x%02X%s)", options,
            #names > 0 and ": " .. table.concat(names, ", ") or ""))
        if not only_bits(options, known) then
            local unknown = 0
            for b = 0, 7 do
                if bit_set(options, b) and not bit_set(known, b) then
                    unknown = unknown + 2 ^ b
                end
            end
            c:problem(E.malformed, string.format("unknown option bits %02x", unknown))
        end
        local at = 4
        if bit_set(options, 0) then
            c:hex("card", at, 6)
            at = at + 6
        end
        if bit_set(options, 1) and bit_set(known, 1) then
            c:hex("password", at, 4)
            at = at + 4
        end
        local guarded = true
        if code == 0x20 then
            c:hex("config", at, 4)
            at = at + 4
            if bit_set(options, 3) then
                c:hex("initial_password", at, 4)
                at = at + 4
            end
        elseif code == 0x23 then
            c:hex("old_password", at, 4)
            c:hex("new_password", at + 4, 4)
            at = at + 8
        else
            c:pages(at)
            local data = 0
            if code == 0x22 then
                data = 4 * count_bits(c:byte(at))
                c:hex("data", at + 2, data)
            end
            at = at + 2 + data
            guarded = code == 0x22
        end
        if guarded then
            c:guard(at)
            at = at + 4
        end
        c:exactly(at)
    end
end

commands[0x20] = { name = "write-config-block", dissect = card_command(0x20) }
commands[0x21] = { name = "read-blocks", dissect = card_command(0x21) }
commands[0x22] = { name = "write-blocks", dissect = card_command(0x22) }
commands[0x23] = { name = "change-card-password", dissect = card_command(0x23) }

commands[0xF9] = {
    name = "set-net-params",
    dissect = function(c)
        c:address("reader", 1)
        c:address("mask", 5)
        c:address("host", 9)
        c:mac("host_mac", 13)
        c:address("gateway", 19)
        c:mac("gateway_mac", 23)
        c:uint("machine", 29, 2)
        c:uint("port", 31, 2)
        c:serial("serial", 33)
        c:bits("flags", 37, function()
            c:flag("beep_on_swipe", 37, 0x01)
            c:flag("host_mac_auto", 37, 0x02)
            c:flag("gateway_mac_auto", 37, 0x04)
            c:flag("dhcp", 37, 0x08)
            c:flag("card_leave_report", 37, 0x10)
            c:add("resend_index", 37, 1, math.floor(c:byte(37) / 32))
        end)
        c:guard(38)
        c:exactly(42)
    end,
}

commands[0xF0] = {
    name = "set-net-params-old",
    dissect = function(c)
        c:address("reader", 1)
        c:address("mask", 5)
        c:address("host", 9)
        c:uint("machine", 13, 2)
        c:serial("serial", 15)
        c:flag("beep_on_swipe", 19, 0xFF)
        c:exactly(20)
    end,
}

local function host_range(c)
    c:uint("first", 1, 2)
    c:uint("last", 3, 2)
    if c:has(1, 4) then
        c:add("all_readers", 1, 4, c:number(1, 2) == 0 and c:number(3, 2) == 0xFFFF)
    end
    c:address("host", 5)
    if c:has(9, 4) then
        local repeated = c:number(5, 4) == c:number(9, 4)
        c:add("host_repeated", 9, 4, repeated)
        if not repeated then
            c:problem(E.malformed, "bytes 9 to 12 do not repeat the host address of bytes 5 to 8")
        end
    end
end

commands[0xE1] = {
    name = "set-target-host-range-old",
    dissect = function(c)
        host_range(c)
        c:exactly(13)
    end,
}

commands[0xE8] = {
    name = "set-target-host-range",
    dissect = function(c)
        host_range(c)
        c:mac("host_mac", 13)
        c:flag("host_mac_auto", 19, 0xFF)
        c:guard(20)
        c:exactly(24)
    end,
}

------------------------------------------------------------------------------------------------
-- Reports, reader to console

local reports = {}

reports[0xF1] = {
    name = "reader-params",
    dissect = function(c)
        c:address("reader", 1)
        c:address("mask", 5)
        c:address("host", 9)
        c:uint("machine", 13, 2)
        c:serial("serial", 15)
        c:needs(19)
    end,
}

reports[0xF2] = {
    name = "reader-gateway-params",
    dissect = function(c)
        c:address("reader", 1)
        c:address("mask", 5)
        c:uint("port", 9, 2)
        c:uint("machine", 11, 2)
        c:address("gateway", 13)
        c:mac("gateway_mac", 17)
        c:address("host", 23)
        c:mac("host_mac", 27)
        c:bits("search_flags", 33, function()
            c:flag("host_mac_auto", 33, 0x01)
            c:flag("gateway_mac_auto", 33, 0x02)
        end)
        c:bits("params", 34, function()
            c:flag("beep_on_swipe", 34, 0x01)
            c:flag("dhcp", 34, 0x02)
            c:flag("card_leave_report", 34, 0x04)
            c:add("resend_index", 34, 1, math.floor(c:byte(34) / 8) % 8)
        end)
        c:serial("serial", 35)
        c:needs(39)
    end,
}

local function swipe(at, sixteen)
    return function(c)
        c:header()
        c:card_number(at, sixteen)
        c:needs(at + 4)
    end
end

reports[0xC1] = { name = "card-swipe-old", dissect = swipe(10, false) }
reports[0xD1] = { name = "card-swipe", dissect = swipe(9, false) }
reports[0xD4] = { name = "card-swipe-16", dissect = swipe(9, true) }

local function keypad(c)
    c:header()
    c:uint("key_count", 9, 1)
    local count = c:byte(9)
    if c:has(10, count) then
        if count > 0 then
            -- Each key byte is the one character of that code.
            c.tree:add_packet_field(F.keys, c.tvb:range(10, count), ENC_ISO_8859_1)
        else
            c:derived("keys", "")
        end
    end
    c:needs(10 + count)
end

reports[0xC2] = { name = "keypad-old", dissect = keypad }
reports[0xD2] = { name = "keypad", dissect = keypad }

-- The card bytes of a query answer or card leave, as many as byte 10 says; the console shows
-- a card number only from four of them on, fewer leaving its earlier card's bytes in place.
local function card_bytes(c)
    c:uint("card_byte_count", 10, 1)
    local count = c:byte(10)
    c:hex("card_bytes", 11, count)
    if count >= 4 then
        c:card_number(11, false)
    end
    c:needs(11 + count)
end

local function query_answer(c)
    c:header()
    if not c:has(9, 1) then
        c:needs(10)
        return
    end
    c:add("has_card", 9, 1, c:byte(9) ~= 0)
    if c:byte(9) ~= 0 then
        card_bytes(c)
    end
end

reports[0xCE] = { name = "query-answer-old", dissect = query_answer }
reports[0xDE] = { name = "query-answer", dissect = query_answer }

local function card_leave(c)
    c:header()
    card_bytes(c)
end

reports[0xCF] = { name = "card-leave-old", dissect = card_leave }
reports[0xDF] = { name = "card-leave", dissect = card_leave }

reports[0xC3] = {
    name = "sector-data",
    dissect = function(c)
        c:header()
        c:uint("total", 9, 1)
        c:uint("first", 10, 1)
        c:uint("count", 11, 1)
        c:high_first_hex("card", 12, 4)
        local count = c:byte(11)
        c:hex("data", 16, 48 * count)
        c:needs(16 + 48 * count)
        if c:has(11, 1) and (c:byte(9) > 16 or c:byte(10) + count > 16) then
            c:problem(E.malformed, "sectors past the 16 the console keeps")
        end
    end,
}

local function result_text(update, result)
    if result == 0 then
        if update == nil then
            return "读卡成功！"
        end
        return update == 0x3A and "卡密码修改成功！" or "写数据成功！"
    elseif result == 12 then
        return "旧密码不正确！"
    end
    return "错误代码：" .. result
end

reports[0xC5] = {
    name = "card-area-read",
    dissect = function(c)
        c:header(false)
        c:uint("areas", 7, 1)
        c:high_first_hex("card", 8, 4)
        c:uint("area", 12, 1)
        if not c:has(13, 1) then
            c:needs(14)
            return
        end
        local result = c:byte(13)
        c:uint("result", 13, 1)
        c:add("result_text", 13, 1, result_text(nil, result))
        if result == 0 then
            c:hex("data", 14, 48)
            c:needs(62)
        end
    end,
}

reports[0xCD] = {
    name = "card-area-update",
    dissect = function(c)
        if not c:has(1, 1) then
            c:needs(15)
            return
        end
        local update = c:byte(1)
        c:add("update", 1, 1, update == 0x3A and "password" or update == 0x3D and "data" or
            "other")
        if update ~= 0x3A and update ~= 0x3D then
            c:problem(E.malformed, string.format(
                "update kind %02x is neither 3a nor 3d: the console ignores it", update))
            return
        end
        c:address("reader", 2)
        c:replies_go_here()
        c:high_first_hex("card", 9, 4)
        c:uint("area", 13, 1)
        if c:has(14, 1) then
            c:uint("result", 14, 1)
            c:add("result_text", 14, 1, result_text(update, c:byte(14)))
        end
        c:needs(15)
    end,
}

reports[0xD5] = {
    name = "card-blocks",
    dissect = function(c)
        c:header()
        c:high_first_hex("block_flags", 9, 2)
        local count = c:has(9, 2) and count_bits(c:number(9, 2)) or 0
        if c:has(9, 2) then
            c:add("block_count", 9, 2, count)
        end
        c:uint("divider", 11, 1)
        c:hex("card", 12, 6)
        c:hex("data", 18, 4 * count)
        c:needs(18 + 4 * count)
    end,
}

local function card_result(code)
    return function(c)
        c:header(false)
        c:uint("status", 7, 1)
        c:uint("divider", 8, 1)
        c:hex("card", 10, 6)
        if code ~= 0x21 then
            c:needs(16)
            return
        end
        c:uint("byte_count", 9, 1)
        local count = c:byte(9)
        local data = count > 6 and count - 6 or 0
        if c:has(7, 1) and c:byte(7) == 0 then
            c:hex("data", 16, data)
            c:needs(16 + data)
        else
            c:needs(16)
        end
    end
end

reports[0x20] = { name = "write-config-result", dissect = card_result(0x20) }
reports[0x21] = { name = "read-blocks-result", dissect = card_result(0x21) }
reports[0x22] = { name = "write-blocks-result", dissect = card_result(0x22) }
reports[0x23] = { name = "change-password-result", dissect = card_result(0x23) }

reports[0x4A] = {
    name = "set-read-blocks-result",
    dissect = function(c)
        c:header(false)
        c:uint("status", 7, 1)
        c:needs(8)
    end,
}

reports[0x4B] = { name = "set-confirm", dissect = function() end }

reports[0xF8] = {
    name = "clock",
    dissect = function(c)
        c:header()
        c:uint("year", 15, 1)
        c:uint("month", 13, 1)
        c:uint("day", 12, 1)
        c:uint("hour", 11, 1)
        c:uint("minute", 10, 1)
        c:uint("second", 9, 1)
        c:needs(16)
    end,
}

------------------------------------------------------------------------------------------------
-- Direction

local ip_src = Field.new("ip.src")

-- "command" or "report", and how that was decided.
local function direction(tvb, pinfo)
    local port = t55.prefs.port
    local to_reader, from_reader = pinfo.dst_port == port, pinfo.src_port == port
    if to_reader ~= from_reader then
        return to_reader and "command" or "report", "by port"
    end
    local code = tvb:range(0, 1):uint()
    local cmd, rpt = commands[code] ~= nil, reports[code] ~= nil
    if cmd ~= rpt then
        return cmd and "command" or "report", "by code"
    end
    if tvb:len() < 5 then
        -- Too short to carry an address: of the codes both sides use, only the clock request is
        -- a command this short (a reader's 4B may be its code alone).
        return code == 0xD2 and "command" or "report", "too short for an address"
    end
    local sender = ip_src()
    local carries_sender = sender ~= nil and
        sender.range:bytes():tohex() == tvb:range(1, 4):bytes():tohex()
    return carries_sender and "report" or "command", "by the sender's address in bytes 1 to 4"
end

------------------------------------------------------------------------------------------------
-- The dissector

function t55.dissector(tvb, pinfo, tree)
    local len = tvb:len()
    if len == 0 then
        return 0
    end
    pinfo.cols.protocol = "T55"
    local root = tree:add(t55, tvb:range(0, len))
    local dir, how = direction(tvb, pinfo)
    local code = tvb:range(0, 1):uint()
    local entry = (dir == "command" and commands or reports)[code]
    root:add(F.code, tvb:range(0, 1))
    local d = root:add(F.direction, dir)
    d:set_generated()
    d:append_text(" (" .. how .. ")")
    if entry == nil then
        if dir == "command" then
            root:add_proto_expert_info(E.unknown,
                string.format("unknown command code %02x", code))
        else
            root:add_proto_expert_info(E.unknown,
                string.format("unknown report code %02x: the console ignores it", code))
        end
        pinfo.cols.info = string.format("unknown %s %02X, %s", dir, code, counted(len))
        return len
    end
    local name = entry.name
    root:add(F.kind, name):set_generated()
    root:append_text(string.format(", %s (%02X)", name, code))
    -- The console reads no further than its receive buffer; neither does the dissection.
    local read = len
    if dir == "report" then
        read = math.min(len, kReceiveLimit)
    end
    entry.dissect(new_ctx(tvb, root, name, read))
    if read < len then
        root:add_proto_expert_info(E.over_limit,
            string.format("only the first %d of %d bytes are read", kReceiveLimit, len))
    end
    pinfo.cols.info = string.format("%s (%02X), %s", name, code, counted(len))
    return len
end

local udp_port = DissectorTable.get("udp.port")
udp_port:add(kPort, t55)
udp_port:add_for_decode_as(t55)
