-- t55console.lua: Wireshark dissector for the UDP datagrams between t55console and its T55x7
-- card readers, both ways.
--
--   tshark -X lua_script:t55console.lua -r capture.pcap
--   or copy it into ~/.local/lib/wireshark/plugins/ (the package puts it in the global plugin
--   folder)
--
-- Fields are named t55.<key>, the keys of `t55ctl decode --json`, so a filter written from the
-- decoder's output works here and the other way round.
--
-- Direction. Commands go to the readers' port and reports come from it: destination port 39169
-- (the "port" preference) is a command, source port 39169 a report. Readers answer from port
-- 39169 too, and the console sits on 39169, so in most captures both ends are 39169; then, and
-- when the datagram was sent to this dissector through "Decode As" on other ports, the code
-- byte decides where only one side uses it, and for the codes used both ways (C3, D2, 20 to 23,
-- 4A, 4B) the exact length of the command: a command has a fixed length, or one that its
-- options byte sets, and a report that happens to have that length is taken for the command.
--
-- The write guard is a key of the site and is never shown: a command that carries it shows
-- only whether it is there, and, when the "write_guard" preference holds the site's eight hex
-- digits, whether it is right or wrong.

local t55 = Proto("t55", "T55x7 card reader protocol")

local kPort = 39169
-- The console copies at most this many bytes of a datagram and reads the rest of a short one
-- as zeros.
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
field("reader", ProtoField.ipv4, "Reader address (replies go here)")
field("machine", ProtoField.uint16, "Machine number")
field("sequence", ProtoField.uint16, "Packet sequence number")
field("card", ProtoField.string, "Card number")
field("card_hex", ProtoField.string, "Card number, hexadecimal")
field("key_count", ProtoField.uint8, "Number of keys")
field("keys", ProtoField.string, "Keys")
field("card_flag", ProtoField.uint8, "Card flag")
field("card_length", ProtoField.uint8, "Card number bytes")
field("sound", ProtoField.string, "Sound")
field("sound_number", ProtoField.uint8, "Sound number")
field("fixed", ProtoField.uint8, "Byte 4 (always 20)")
field("text", ProtoField.string, "Text")
field("display", ProtoField.string, "Display")
field("power_on_text", ProtoField.string, "Power-on text")
field("standby_text", ProtoField.string, "Standby text")
field("relay", ProtoField.string, "Relay")
field("relay_action", ProtoField.string, "Relay action")
field("time", ProtoField.uint16, "Time (units of 20 ms)")
field("second", ProtoField.uint8, "Second")
field("minute", ProtoField.uint8, "Minute")
field("hour", ProtoField.uint8, "Hour")
field("day", ProtoField.uint8, "Day")
field("month", ProtoField.uint8, "Month")
field("year", ProtoField.uint8, "Year (two digits)")
field("unread", ProtoField.bytes, "Not read by the console")
field("check", ProtoField.string, "Check byte")
field("admin_password", ProtoField.string, "Administrator password")
field("write_guard", ProtoField.string, "Write guard")
field("options", ProtoField.uint8, "Options", base.HEX)
field("opt_card_number", ProtoField.bool, "Card number follows", 8, nil, 0x01)
field("opt_password", ProtoField.bool, "Password follows", 8, nil, 0x02)
field("opt_initial_password", ProtoField.bool, "Initial password follows", 8, nil, 0x08)
field("use_password", ProtoField.bool, "Read with the password")
field("card_number", ProtoField.string, "Card number (6 bytes)")
field("password", ProtoField.string, "Card password")
field("config", ProtoField.string, "Configuration block value")
field("initial_password", ProtoField.string, "Initial password")
field("old_password", ProtoField.string, "Old password")
field("new_password", ProtoField.string, "New password")
field("page0", ProtoField.uint8, "Page-0 blocks", base.HEX)
field("page1", ProtoField.uint8, "Page-1 blocks", base.HEX)
field("blocks", ProtoField.string, "Blocks")
field("data", ProtoField.string, "Data")
field("status", ProtoField.uint8, "Status")
field("divider", ProtoField.uint8, "Card radio divider ratio")
field("byte_count", ProtoField.uint8, "Bytes from offset 10")
field("total", ProtoField.uint8, "Sectors in the transfer")
field("first_sector", ProtoField.uint8, "First sector carried")
field("sector_count", ProtoField.uint8, "Sectors carried")
field("serial_hex", ProtoField.string, "Card serial number")
field("areas", ProtoField.uint8, "Areas returned")
field("area", ProtoField.uint8, "Area")
field("result", ProtoField.uint8, "Result code")
field("update", ProtoField.string, "Update")
field("flags", ProtoField.string, "Valid-block flags")
field("block_count", ProtoField.uint8, "Blocks present")
field("reader_ip", ProtoField.ipv4, "Reader address")
field("mask", ProtoField.ipv4, "Subnet mask")
field("host_ip", ProtoField.ipv4, "Target host address")
field("host_ip_again", ProtoField.ipv4, "Target host address, repeated")
field("host_mac", ProtoField.ether, "Target host MAC address")
field("gateway_ip", ProtoField.ipv4, "Gateway address")
field("gateway_mac", ProtoField.ether, "Gateway MAC address")
field("port", ProtoField.uint16, "Reader port")
field("serial", ProtoField.string, "Factory serial")
field("first_machine", ProtoField.uint16, "First machine number")
field("last_machine", ProtoField.uint16, "Last machine number")
field("settings", ProtoField.uint8, "Settings bits", base.HEX)
field("params", ProtoField.uint8, "Parameter bits", base.DEC)
field("auto_search", ProtoField.uint8, "Automatic search flags", base.DEC)
field("beep_on_swipe", ProtoField.bool, "Beep on swipe")
field("host_mac_auto", ProtoField.bool, "Target host MAC found automatically")
field("gateway_mac_auto", ProtoField.bool, "Gateway MAC found automatically")
field("dhcp", ProtoField.bool, "DHCP")
field("card_leave_report", ProtoField.bool, "Card-leave report")
field("resend_index", ProtoField.uint8, "Report repeat interval", base.DEC, {
    [0] = "never", [1] = "every second", [2] = "every 2 seconds", [3] = "every 5 seconds",
    [4] = "every 10 seconds", [7] = "none chosen",
})

local field_list = {}
for _, f in pairs(F) do
    field_list[#field_list + 1] = f
end
t55.fields = field_list

local E = {
    short = ProtoExpert.new("t55.short", "Datagram too short for its kind",
        expert.group.MALFORMED, expert.severity.ERROR),
    long = ProtoExpert.new("t55.long", "Bytes after the end of the message",
        expert.group.PROTOCOL, expert.severity.NOTE),
    over_limit = ProtoExpert.new("t55.over_limit", "Longer than the console reads",
        expert.group.PROTOCOL, expert.severity.WARN),
    unknown = ProtoExpert.new("t55.unknown", "Unknown code", expert.group.UNDECODED,
        expert.severity.WARN),
    check_wrong = ProtoExpert.new("t55.check_wrong", "Wrong check byte", expert.group.CHECKSUM,
        expert.severity.WARN),
    guard_wrong = ProtoExpert.new("t55.guard_wrong", "Wrong write guard", expert.group.CHECKSUM,
        expert.severity.WARN),
    malformed = ProtoExpert.new("t55.malformed", "Malformed field", expert.group.MALFORMED,
        expert.severity.WARN),
}
t55.experts = { E.short, E.long, E.over_limit, E.unknown, E.check_wrong,
    E.guard_wrong, E.malformed }

------------------------------------------------------------------------------------------------
-- Helpers

local function hex_of(tvb, offset, length)
    if length <= 0 then
        return ""
    end
    return tvb:range(offset, length):bytes():tohex()
end

-- A number carried low byte first, as upper-case hex with its most significant byte first.
local function high_first_hex(tvb, offset, length)
    local out = {}
    for i = offset + length - 1, offset, -1 do
        out[#out + 1] = string.format("%02X", tvb:range(i, 1):uint())
    end
    return table.concat(out)
end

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

local function xor_bytes(tvb, offset, length)
    local x = 0
    for i = offset, offset + length - 1 do
        local b = tvb:range(i, 1):uint()
        local r, bitv = 0, 1
        local a, c = x, b
        while a > 0 or c > 0 do
            if (a % 2) ~= (c % 2) then
                r = r + bitv
            end
            a, c, bitv = math.floor(a / 2), math.floor(c / 2), bitv * 2
        end
        x = r
    end
    return x
end

-- A display text field: GBK bytes filled with spaces; shown without the filling. Wireshark
-- decodes the bytes itself: a text handed over from Lua is cut to the byte length of its range
-- in exported values, and a decoded text rarely has the length of its GBK bytes.
local function add_text(tree, key, tvb, offset, width)
    local used = width
    while used > 0 do
        local b = tvb:range(offset + used - 1, 1):uint()
        if b ~= 0x20 and b ~= 0 then
            break
        end
        used = used - 1
    end
    if used == 0 then
        tree:add(F[key], tvb:range(offset, width), "")
    else
        tree:add_packet_field(F[key], tvb:range(offset, used), ENC_GB18030)
    end
end

------------------------------------------------------------------------------------------------
-- One dissection: the bytes, the tree, and what is known about the layout so far.

local Ctx = {}
Ctx.__index = Ctx

local function new_ctx(tvb, pinfo, tree)
    return setmetatable({ tvb = tvb, pinfo = pinfo, tree = tree, len = tvb:len(), short = false },
        Ctx)
end

-- Whether the `width` bytes at `offset` are in the datagram; a field that is not ends the
-- fields of the message and marks it short.
function Ctx:has(offset, width)
    if offset + width <= self.len then
        return true
    end
    self.short = true
    return false
end

function Ctx:uint(key, offset, width)
    if not self:has(offset, width) then
        return nil
    end
    local range = self.tvb:range(offset, width)
    self.tree:add_le(F[key], range)
    return range:le_uint()
end

function Ctx:ipv4(key, offset)
    if self:has(offset, 4) then
        self.tree:add(F[key], self.tvb:range(offset, 4))
        return true
    end
    return false
end

function Ctx:ether(key, offset)
    if self:has(offset, 6) then
        self.tree:add(F[key], self.tvb:range(offset, 6))
    end
end

function Ctx:string(key, offset, width, value)
    if not self:has(offset, width) then
        return nil
    end
    self.tree:add(F[key], self.tvb:range(offset, width), value)
    return value
end

-- Bytes as upper-case hex, first byte first.
function Ctx:hex(key, offset, width)
    if not self:has(offset, width) then
        return nil
    end
    return self:string(key, offset, width, hex_of(self.tvb, offset, width))
end

function Ctx:text(key, offset, width)
    if self:has(offset, width) then
        add_text(self.tree, key, self.tvb, offset, width)
    end
end

function Ctx:header()
    self:ipv4("reader", 1)
    self:uint("machine", 5, 2)
    self:uint("sequence", 7, 2)
end

-- Machine number at bytes 1 and 2, as most commands carry it.
function Ctx:machine()
    return self:uint("machine", 1, 2)
end

function Ctx:sound(offset)
    if not self:has(offset, 1) then
        return
    end
    local number = self.tvb:range(offset, 1):uint()
    local name = sound_names[number] or ("声音 " .. number)
    self.tree:add(F.sound, self.tvb:range(offset, 1), name)
end

-- The write guard: never its value, only present, right or wrong.
function Ctx:write_guard(offset)
    if not self:has(offset, 4) then
        return
    end
    local want = (t55.prefs.write_guard or ""):gsub("%s", ""):upper()
    local state = "present"
    if #want == 8 and want:match("^%x+$") then
        state = hex_of(self.tvb, offset, 4) == want and "right" or "wrong"
    end
    -- No byte range: a range would put the guard's bytes into the field's exported value.
    local item = self.tree:add(F.write_guard, state)
    item:append_text(string.format(" (bytes %d to %d)", offset, offset + 3))
    if state == "wrong" then
        item:add_proto_expert_info(E.guard_wrong, "The write guard is not the site's")
    end
end

-- An exclusive-or check byte at `offset` over `length` bytes from `first`.
function Ctx:check(offset, first, length)
    if not self:has(offset, 1) then
        return
    end
    local want = xor_bytes(self.tvb, first, length)
    local got = self.tvb:range(offset, 1):uint()
    local state = want == got and "right" or "wrong"
    local item = self.tree:add(F.check, self.tvb:range(offset, 1), state)
    item:append_text(string.format(" (0x%02X)", got))
    if state == "wrong" then
        item:add_proto_expert_info(E.check_wrong,
            string.format("Check byte 0x%02X, the bytes give 0x%02X", got, want))
    end
end

function Ctx:serial(key, offset)
    if not self:has(offset, 4) then
        return
    end
    local t = self.tvb
    local text = string.format("%03d-%03d-%03d-%03d", t:range(offset, 1):uint(),
        t:range(offset + 1, 1):uint(), t:range(offset + 2, 1):uint(), t:range(offset + 3, 1):uint())
    self:string(key, offset, 4, text)
end

-- The card number in the window's forms: decimal, ten digits from four bytes (five from two),
-- and hexadecimal, most significant byte first. `count` bytes are carried; the console keeps the
-- previous card's bytes beyond them, which a capture cannot know, so they show as zeros.
function Ctx:card(offset, count, sixteen)
    local bytes = {}
    for i = 0, 3 do
        bytes[i] = (i < count and offset + i < self.len) and self.tvb:range(offset + i, 1):uint() or 0
    end
    local span = math.min(count, 4)
    if span == 0 or not self:has(offset, span) then
        return
    end
    local range = self.tvb:range(offset, span)
    local text
    if sixteen then
        text = string.format("%05d", bytes[0] + bytes[1] * 256)
    else
        text = string.format("%010d", bytes[0] + bytes[1] * 256 + bytes[2] * 65536 +
            bytes[3] * 16777216)
    end
    self.tree:add(F.card, range, text)
    self.tree:add(F.card_hex, range,
        string.format("%02X%02X%02X%02X", bytes[3], bytes[2], bytes[1], bytes[0]))
end

function Ctx:bool(key, offset, value)
    self.tree:add(F[key], self.tvb:range(offset, 1), value)
end

------------------------------------------------------------------------------------------------
-- Commands, console to reader. Each returns the length its layout takes.

local commands = {}

commands[0xA5] = { name = "cmdSearchReaders", dissect = function() return 1 end }
commands[0xA6] = { name = "cmdRequestGatewayParams", dissect = function() return 1 end }

commands[0x69] = {
    name = "cmdAck",
    dissect = function(c)
        c:header()
        return 9
    end,
}

commands[0x96] = {
    name = "cmdBeep",
    dissect = function(c)
        c:machine()
        c:sound(3)
        return 4
    end,
}

commands[0x78] = {
    name = "cmdRelay",
    dissect = function(c)
        c:machine()
        if c:has(3, 1) then
            local action = c.tvb:range(3, 1):uint()
            local high, relay = math.floor(action / 16), action % 16
            local what = high == 0xF and "open" or high == 0xE and "close" or
                string.format("0x%X", high)
            c:string("relay_action", 3, 1, what)
            c:string("relay", 3, 1, relay == 0 and "all" or tostring(relay))
            if (high ~= 0xF and high ~= 0xE) or relay > 8 then
                c.tree:add_proto_expert_info(E.malformed,
                    string.format("Relay action 0x%02X names no relay action", action))
            end
        end
        c:uint("time", 4, 2)
        return 6
    end,
}

local function show_text(c, width)
    c:machine()
    c:sound(3)
    c:uint("fixed", 4, 1)
    c:text("text", 5, width)
    return 5 + width
end

commands[0x5A] = {
    -- The two display texts share the code and differ in length.
    name = function(tvb) return tvb:len() == 39 and "cmdShowText2" or "cmdShowText4" end,
    dissect = function(c)
        return show_text(c, c.len == 39 and 34 or 72)
    end,
}

commands[0x4B] = {
    name = "cmdShowText4Legacy",
    dissect = function(c) return show_text(c, 72) end,
}

commands[0x1E] = {
    name = "cmdSetStandbyTexts",
    dissect = function(c)
        c:machine()
        local kind = c:has(3, 1) and c.tvb:range(3, 1):uint() or nil
        local four = kind == 1 or (kind ~= 0 and c.len >= 116)
        if kind ~= nil then
            c:string("display", 3, 1, kind == 0 and "two-line" or kind == 1 and "four-line" or
                tostring(kind))
            if kind > 1 then
                c.tree:add_proto_expert_info(E.malformed,
                    string.format("Display kind %d is neither two-line (0) nor four-line (1)", kind))
            end
        end
        if four then
            c:text("power_on_text", 4, 72)
            c:text("standby_text", 76, 36)
            c:write_guard(112)
            return 116
        end
        c:text("power_on_text", 4, 34)
        c:text("standby_text", 38, 34)
        c:write_guard(72)
        return 76
    end,
}

commands[0xC3] = {
    name = "cmdSetClock",
    dissect = function(c)
        c:machine()
        c:uint("second", 3, 1)
        c:uint("minute", 4, 1)
        c:uint("hour", 5, 1)
        c:uint("day", 6, 1)
        c:uint("month", 7, 1)
        c:uint("year", 8, 1)
        c:check(9, 3, 6)
        c:write_guard(10)
        return 14
    end,
}

commands[0xD2] = {
    name = "cmdReadClock",
    dissect = function(c)
        c:machine()
        return 3
    end,
}

commands[0x0F] = {
    name = "cmdSetAdminPassword",
    dissect = function(c)
        c:machine()
        c:hex("admin_password", 3, 3)
        c:check(6, 3, 3)
        c:write_guard(7)
        return 11
    end,
}

-- The options byte and the card number the four card commands start with; returns the offset
-- of the next field and the options.
local function card_start(c, allowed)
    c:machine()
    local options = c:uint("options", 3, 1)
    if options == nil then
        return nil, nil
    end
    local range = c.tvb:range(3, 1)
    c.tree:add(F.opt_card_number, range)
    if allowed >= 2 then
        c.tree:add(F.opt_password, range)
    end
    if allowed >= 8 then
        c.tree:add(F.opt_initial_password, range)
    end
    local known = allowed == 8 and 0x0B or allowed == 2 and 0x03 or 0x01
    if not only_bits(options, known) then
        c.tree:add_proto_expert_info(E.malformed,
            string.format("Options 0x%02X has bits this command does not know", options))
    end
    local offset = 4
    if bit_set(options, 0) then
        c:hex("card_number", offset, 6)
        offset = offset + 6
    end
    return offset, options
end

commands[0x20] = {
    name = "cmdWriteConfigBlock",
    dissect = function(c)
        local offset, options = card_start(c, 8)
        if offset == nil then
            return 12
        end
        if bit_set(options, 1) then
            c:hex("password", offset, 4)
            offset = offset + 4
        end
        c:hex("config", offset, 4)
        offset = offset + 4
        if bit_set(options, 3) then
            c:hex("initial_password", offset, 4)
            offset = offset + 4
        end
        c:write_guard(offset)
        return offset + 4
    end,
}

commands[0x21] = {
    name = "cmdReadBlocks",
    dissect = function(c)
        local offset, options = card_start(c, 2)
        if offset == nil then
            return 6
        end
        if bit_set(options, 1) then
            c:hex("password", offset, 4)
            offset = offset + 4
        end
        c:uint("page0", offset, 1)
        c:uint("page1", offset + 1, 1)
        return offset + 2
    end,
}

-- Blocks as "N:HEX" in ascending order, one for each set bit of the page-0 mask.
local function block_list(c, mask, offset)
    local parts = {}
    for b = 0, 7 do
        if bit_set(mask, b) then
            if not c:has(offset, 4) then
                break
            end
            parts[#parts + 1] = b .. ":" .. hex_of(c.tvb, offset, 4)
            offset = offset + 4
        end
    end
    return table.concat(parts, " "), offset
end

commands[0x22] = {
    name = "cmdWriteBlocks",
    dissect = function(c)
        local offset, options = card_start(c, 2)
        if offset == nil then
            return 14
        end
        if bit_set(options, 1) then
            c:hex("password", offset, 4)
            offset = offset + 4
        end
        local mask = c:uint("page0", offset, 1)
        c:uint("page1", offset + 1, 1)
        offset = offset + 2
        if mask == nil then
            return offset + 4
        end
        local count = count_bits(mask)
        if count > 0 and c:has(offset, 4 * count) then
            local text = block_list(c, mask, offset)
            c:string("blocks", offset, 4 * count, text)
        end
        offset = offset + 4 * count
        c:write_guard(offset)
        return offset + 4
    end,
}

commands[0x23] = {
    name = "cmdChangeCardPassword",
    dissect = function(c)
        local offset = card_start(c, 1)
        if offset == nil then
            return 16
        end
        c:hex("old_password", offset, 4)
        c:hex("new_password", offset + 4, 4)
        c:write_guard(offset + 8)
        return offset + 12
    end,
}

commands[0x4A] = {
    name = "cmdSetReadBlocks",
    dissect = function(c)
        c:machine()
        if c:has(3, 1) then
            local flag = c.tvb:range(3, 1):uint()
            c:bool("use_password", 3, flag == 2)
            if flag ~= 0 and flag ~= 2 then
                c.tree:add_proto_expert_info(E.malformed,
                    string.format("Password flag 0x%02X is neither 0x00 nor 0x02", flag))
            end
        end
        c:hex("password", 4, 4)
        c:uint("page0", 8, 1)
        c:uint("page1", 9, 1)
        c:write_guard(10)
        return 14
    end,
}

local function host_range(c)
    c:uint("first_machine", 1, 2)
    c:uint("last_machine", 3, 2)
    c:ipv4("host_ip", 5)
    if c:ipv4("host_ip_again", 9) and c.tvb:range(5, 4):uint() ~= c.tvb:range(9, 4):uint() then
        c.tree:add_proto_expert_info(E.malformed,
            "Bytes 9 to 12 do not repeat the target host address")
    end
end

commands[0xE1] = {
    name = "cmdSetTargetHostRangeOld",
    dissect = function(c)
        host_range(c)
        return 13
    end,
}

commands[0xE8] = {
    name = "cmdSetTargetHostRange",
    dissect = function(c)
        host_range(c)
        c:ether("host_mac", 13)
        if c:has(19, 1) then
            c:bool("host_mac_auto", 19, c.tvb:range(19, 1):uint() == 1)
        end
        c:write_guard(20)
        return 24
    end,
}

commands[0xF0] = {
    name = "cmdSetNetParamsOld",
    dissect = function(c)
        c:ipv4("reader_ip", 1)
        c:ipv4("mask", 5)
        c:ipv4("host_ip", 9)
        c:uint("machine", 13, 2)
        c:serial("serial", 15)
        if c:has(19, 1) then
            c:bool("beep_on_swipe", 19, c.tvb:range(19, 1):uint() == 1)
        end
        return 20
    end,
}

commands[0xF9] = {
    name = "cmdSetNetParams",
    dissect = function(c)
        c:ipv4("reader_ip", 1)
        c:ipv4("mask", 5)
        c:ipv4("host_ip", 9)
        c:ether("host_mac", 13)
        c:ipv4("gateway_ip", 19)
        c:ether("gateway_mac", 23)
        c:uint("machine", 29, 2)
        c:uint("port", 31, 2)
        c:serial("serial", 33)
        local bits = c:uint("settings", 37, 1)
        if bits ~= nil then
            c:bool("beep_on_swipe", 37, bit_set(bits, 0))
            c:bool("host_mac_auto", 37, bit_set(bits, 1))
            c:bool("gateway_mac_auto", 37, bit_set(bits, 2))
            c:bool("dhcp", 37, bit_set(bits, 3))
            c:bool("card_leave_report", 37, bit_set(bits, 4))
            c.tree:add(F.resend_index, c.tvb:range(37, 1), math.floor(bits / 32))
        end
        c:write_guard(38)
        return 42
    end,
}

------------------------------------------------------------------------------------------------
-- Reports, reader to console.

local reports = {}

reports[0xF1] = {
    name = "rptReaderParams",
    dissect = function(c)
        c:ipv4("reader_ip", 1)
        c:ipv4("mask", 5)
        c:ipv4("host_ip", 9)
        c:uint("machine", 13, 2)
        c:serial("serial", 15)
        return 19
    end,
}

reports[0xF2] = {
    name = "rptReaderGatewayParams",
    dissect = function(c)
        c:ipv4("reader_ip", 1)
        c:ipv4("mask", 5)
        c:uint("port", 9, 2)
        c:uint("machine", 11, 2)
        c:ipv4("gateway_ip", 13)
        c:ether("gateway_mac", 17)
        c:ipv4("host_ip", 23)
        c:ether("host_mac", 27)
        local auto = c:uint("auto_search", 33, 1)
        if auto ~= nil then
            c:bool("host_mac_auto", 33, bit_set(auto, 0))
            c:bool("gateway_mac_auto", 33, bit_set(auto, 1))
        end
        local params = c:uint("params", 34, 1)
        if params ~= nil then
            c:bool("beep_on_swipe", 34, bit_set(params, 0))
            c:bool("dhcp", 34, bit_set(params, 1))
            c:bool("card_leave_report", 34, bit_set(params, 2))
            c.tree:add(F.resend_index, c.tvb:range(34, 1), math.floor(params / 8) % 8)
        end
        c:serial("serial", 35)
        return 39
    end,
}

local function swipe(offset, sixteen)
    return function(c)
        c:header()
        c:card(offset, 4, sixteen)
        return offset + 4
    end
end

reports[0xC1] = { name = "rptCardSwipe", dissect = swipe(10, false) }
reports[0xD1] = { name = "rptCardSwipe", dissect = swipe(9, false) }
reports[0xD4] = { name = "rptCardSwipe", dissect = swipe(9, true) }

local function keypad(c)
    c:header()
    local k = c:uint("key_count", 9, 1)
    if k == nil then
        return 10
    end
    if k > 0 and c:has(10, k) then
        -- Each key byte is the one character of that code.
        c.tree:add_packet_field(F.keys, c.tvb:range(10, k), ENC_ISO_8859_1)
    elseif k == 0 then
        c.tree:add(F.keys, ""):set_generated()
    end
    return 10 + k
end

reports[0xC2] = { name = "rptKeypad", dissect = keypad }
reports[0xD2] = { name = "rptKeypad", dissect = keypad }

-- The card number bytes of a query answer or card-leave report: m at 10, the bytes from 11,
-- at most ten of them read.
local function card_bytes(c)
    local m = c:uint("card_length", 10, 1)
    if m == nil then
        return 11
    end
    local read = math.min(m, 10)
    c:card(11, read, false)
    if m > 10 then
        c.tree:add_proto_expert_info(E.malformed,
            string.format("%d card number bytes; the console reads only 10", m))
    end
    return 11 + read
end

local function query_answer(c)
    c:header()
    local flag = c:uint("card_flag", 9, 1)
    if flag == nil or flag == 0 then
        return 10
    end
    return card_bytes(c)
end

reports[0xCE] = { name = "rptQueryAnswer", dissect = query_answer }
reports[0xDE] = { name = "rptQueryAnswer", dissect = query_answer }

local function card_leave(c)
    c:header()
    if c:has(9, 1) then
        c.tree:add(F.unread, c.tvb:range(9, 1))
    end
    return card_bytes(c)
end

reports[0xCF] = { name = "rptCardLeave", dissect = card_leave }
reports[0xDF] = { name = "rptCardLeave", dissect = card_leave }

reports[0xC3] = {
    name = "rptSectorData",
    dissect = function(c)
        c:header()
        local total = c:uint("total", 9, 1)
        local first = c:uint("first_sector", 10, 1)
        local count = c:uint("sector_count", 11, 1)
        if c:has(12, 4) then
            c:string("serial_hex", 12, 4, high_first_hex(c.tvb, 12, 4))
        end
        if count == nil then
            return 16
        end
        if first + count > 16 or total > 16 then
            c.tree:add_proto_expert_info(E.malformed, string.format(
                "Sectors %d to %d of %d do not fit the console's 16", first, first + count - 1,
                total))
        end
        if count > 0 then
            c:hex("data", 16, 48 * count)
        end
        return 16 + 48 * count
    end,
}

local function result_code_text(code)
    if code == 0 then
        return "success"
    elseif code == 12 then
        return "wrong old password"
    end
    return "error " .. code
end

reports[0xC5] = {
    name = "rptCardAreaRead",
    dissect = function(c)
        c:ipv4("reader", 1)
        c:uint("machine", 5, 2)
        c:uint("areas", 7, 1)
        if c:has(8, 4) then
            c:string("card_hex", 8, 4, high_first_hex(c.tvb, 8, 4))
        end
        c:uint("area", 12, 1)
        local code = c:uint("result", 13, 1)
        if code ~= nil then
            c.tree:append_text(", " .. result_code_text(code))
        end
        c:hex("data", 14, 48)
        return 62
    end,
}

reports[0xCD] = {
    name = "rptCardAreaUpdate",
    dissect = function(c)
        if c:has(1, 1) then
            local sub = c.tvb:range(1, 1):uint()
            c:string("update", 1, 1, sub == 0x3A and "password" or sub == 0x3D and "data" or
                string.format("0x%02X", sub))
            if sub ~= 0x3A and sub ~= 0x3D then
                c.tree:add_proto_expert_info(E.malformed, string.format(
                    "Kind 0x%02X is neither a password change nor a data write: the console " ..
                    "ignores it", sub))
            end
        end
        c:ipv4("reader", 2)
        if c:has(6, 3) then
            c.tree:add(F.unread, c.tvb:range(6, 3))
        end
        if c:has(9, 4) then
            c:string("card_hex", 9, 4, high_first_hex(c.tvb, 9, 4))
        end
        c:uint("area", 13, 1)
        c:uint("result", 14, 1)
        return 15
    end,
}

reports[0xD5] = {
    name = "rptCardBlocks",
    dissect = function(c)
        c:header()
        local flags = nil
        if c:has(9, 2) then
            flags = c.tvb:range(9, 2):le_uint()
            c:string("flags", 9, 2, string.format("%04X", flags))
        end
        c:uint("divider", 11, 1)
        c:hex("card_number", 12, 6)
        if flags == nil then
            return 18
        end
        local count = count_bits(flags)
        c.tree:add(F.block_count, c.tvb:range(9, 2), count):set_generated()
        if count > 0 then
            c:hex("data", 18, 4 * count)
        end
        return 18 + 4 * count
    end,
}

local function card_result(c)
    c:ipv4("reader", 1)
    c:uint("machine", 5, 2)
    local status = c:uint("status", 7, 1)
    c:uint("divider", 8, 1)
    local count = c:uint("byte_count", 9, 1)
    c:hex("card_number", 10, 6)
    local code = c.tvb:range(0, 1):uint()
    if code == 0x21 and status == 0 and count ~= nil then
        if count > 6 then
            c:hex("data", 16, count - 6)
        end
        return 10 + math.max(count, 6)
    end
    return 16
end

reports[0x20] = { name = "rptWriteConfigResult", dissect = card_result }
reports[0x21] = { name = "rptReadBlocksResult", dissect = card_result }
reports[0x22] = { name = "rptWriteBlocksResult", dissect = card_result }
reports[0x23] = { name = "rptChangePasswordResult", dissect = card_result }

reports[0x4A] = {
    name = "rptSetReadBlocksResult",
    dissect = function(c)
        c:ipv4("reader", 1)
        c:uint("machine", 5, 2)
        c:uint("status", 7, 1)
        return 8
    end,
}

reports[0x4B] = { name = "rptSetConfirm", dissect = function() return 1 end }

reports[0xF8] = {
    name = "rptClock",
    dissect = function(c)
        c:header()
        c:uint("second", 9, 1)
        c:uint("minute", 10, 1)
        c:uint("hour", 11, 1)
        c:uint("day", 12, 1)
        c:uint("month", 13, 1)
        if c:has(14, 1) then
            c.tree:add(F.unread, c.tvb:range(14, 1))
        end
        c:uint("year", 15, 1)
        return 16
    end,
}

------------------------------------------------------------------------------------------------
-- Direction

-- The length a card command's options byte gives it, or nil when the byte is no such options
-- byte; used only to tell a command from a report of the same code.
local function card_command_length(tvb)
    local len = tvb:len()
    if len < 4 then
        return nil
    end
    local code, options = tvb:range(0, 1):uint(), tvb:range(3, 1):uint()
    local card = bit_set(options, 0) and 6 or 0
    local password = bit_set(options, 1) and 4 or 0
    if code == 0x20 then
        if not only_bits(options, 0x0B) then
            return nil
        end
        return 12 + card + password + (bit_set(options, 3) and 4 or 0)
    elseif code == 0x21 then
        if options > 3 then
            return nil
        end
        return 6 + card + password
    elseif code == 0x22 then
        if options > 3 then
            return nil
        end
        local mask_at = 4 + card + password
        if mask_at >= len then
            return nil
        end
        return 10 + card + password + 4 * count_bits(tvb:range(mask_at, 1):uint())
    elseif code == 0x23 then
        if options > 1 then
            return nil
        end
        return 16 + card
    end
    return nil
end

local command_lengths = { [0xC3] = 14, [0xD2] = 3, [0x4A] = 14, [0x4B] = 77 }

-- "command" or "report", and how that was decided.
local function direction(tvb, pinfo)
    local port = t55.prefs.port
    local to_reader, from_reader = pinfo.dst_port == port, pinfo.src_port == port
    if to_reader ~= from_reader then
        return to_reader and "command" or "report", "by port"
    end
    local code = tvb:range(0, 1):uint()
    local cmd, rpt = commands[code], reports[code]
    if cmd and not rpt then
        return "command", "by code"
    elseif rpt and not cmd then
        return "report", "by code"
    elseif not cmd then
        return "report", "by code"
    end
    local want = command_lengths[code] or card_command_length(tvb)
    if want ~= nil and want == tvb:len() then
        return "command", "by code and length"
    end
    return "report", "by code and length"
end

------------------------------------------------------------------------------------------------
-- The dissector

function t55.dissector(tvb, pinfo, tree)
    local len = tvb:len()
    pinfo.cols.protocol = "T55"
    if len == 0 then
        return 0
    end
    local root = tree:add(t55, tvb:range(0, len))
    local dir, how = direction(tvb, pinfo)
    local code = tvb:range(0, 1):uint()
    local entry = (dir == "command" and commands or reports)[code]
    root:add(F.code, tvb:range(0, 1))
    local d = root:add(F.direction, dir)
    d:set_generated()
    d:append_text(" (" .. how .. ")")
    if entry == nil then
        root:add_proto_expert_info(E.unknown,
            string.format("Unknown %s code 0x%02X: the console ignores it", dir, code))
        pinfo.cols.info = string.format("unknown %s 0x%02X, %d bytes", dir, code, len)
        return len
    end
    local name = type(entry.name) == "function" and entry.name(tvb) or entry.name
    root:add(F.kind, name):set_generated()
    root:append_text(string.format(", %s (0x%02X)", name, code))
    local c = new_ctx(tvb, pinfo, root)
    local want = entry.dissect(c)
    if c.short or len < want then
        root:add_proto_expert_info(E.short,
            string.format("%d bytes, %s takes %d", len, name, want))
    elseif len > want then
        root:add_proto_expert_info(E.long,
            string.format("%d bytes after the %d that %s takes", len - want, want, name))
    end
    if dir == "report" and len > kReceiveLimit then
        root:add_proto_expert_info(E.over_limit,
            string.format("%d bytes: the console reads only the first %d", len, kReceiveLimit))
    end
    pinfo.cols.info = string.format("%s (%02X), %d bytes", name, code, len)
    return len
end

local udp_port = DissectorTable.get("udp.port")
udp_port:add(kPort, t55)
udp_port:add_for_decode_as(t55)
