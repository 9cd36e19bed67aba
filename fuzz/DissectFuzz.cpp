// Fuzz target: arbitrary datagrams taken apart as either direction, as t55ctl decode and the
// capture dissector's fields show them, and the direction a capture's ports and addresses give.
// The input's first byte picks the ports, the sender's address and where the datagram is cut
// for the shorter one compared with it; the rest is the datagram.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "protocol/Dispatch.h"
#include "protocol/Dissect.h"
#include "protocol/Peripherals.h"

namespace {

using t55::protocol::Direction;
using t55::protocol::Dissection;

void Require(bool holds, unsigned line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "DissectFuzz.cpp:%u: check failed\n", line);
        std::abort();
    }
}

bool IsKey(const std::string& key) {
    return !key.empty() && key != "kind" && key != "problems" &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

bool AllOf(const std::string& text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string::npos;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kUpperHex = "0123456789ABCDEF";

// Parts of `size` characters from `allowed` joined by `separator`, `count` of them.
bool Joined(const std::string& text, char separator, std::size_t count, std::size_t least,
            std::size_t most, std::string_view allowed) {
    std::size_t parts = 0;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(separator, at), text.size());
        const std::size_t width = end - at;
        if (width < least || width > most || !AllOf(text.substr(at, width), allowed)) {
            return false;
        }
        ++parts;
        at = end + 1;
    }
    return parts == count;
}

// The value forms the field keys promise.
bool FormHolds(const std::string& key, const nlohmann::ordered_json& value) {
    if (key.ends_with("_ok")) {
        return value.is_boolean() || (key == "write_guard_ok" && value.is_null());
    }
    if (key == "reader" || key == "host" || key == "mask" || key == "gateway") {
        return value.is_string() && Joined(value.get<std::string>(), '.', 4, 1, 3, kDigits);
    }
    if (key.ends_with("_mac")) {
        return value.is_string() && Joined(value.get<std::string>(), '-', 6, 2, 2, kUpperHex);
    }
    if (key == "serial") {
        return value.is_string() && Joined(value.get<std::string>(), '-', 4, 3, 3, kDigits);
    }
    if (key == "card_number") {
        return value.is_string() && Joined(value.get<std::string>(), '\0', 1, 5, 10, kDigits);
    }
    if (key == "card" || key == "data" || key == "config" || key == "card_bytes" ||
        key == "block_flags" || key == "password" || key == "old_password" ||
        key == "new_password" || key == "initial_password") {
        return value.is_string() && AllOf(value.get<std::string>(), kUpperHex) &&
               (key == "block_flags" ? value.get<std::string>().size() == 4
                                     : value.get<std::string>().size() % 2 == 0);
    }
    if (key == "page0" || key == "page1") {
        if (!value.is_array()) {
            return false;
        }
        int last = -1;
        for (const auto& block : value) {
            if (!block.is_number_integer() || block.get<int>() <= last || block.get<int>() > 7) {
                return false;
            }
            last = block.get<int>();
        }
        return true;
    }
    return true;
}

// What holds of any dissection: one value per key, texts that are valid UTF-8 (the strict dump
// throws otherwise), a kind exactly when the code is one of the direction's.
void CheckOne(const Dissection& d, std::span<const std::uint8_t> datagram) {
    Require(d.code.has_value() == !datagram.empty());
    Require(!d.code || *d.code == datagram[0]);
    Require(d.kind.empty() || d.code);
    std::set<std::string> keys;
    for (const auto& [key, value] : d.fields) {
        Require(IsKey(key) && keys.insert(key).second);
        if (!FormHolds(key, value)) {
            std::fprintf(stderr, "%s %s: %s\n", d.kind.c_str(), key.c_str(), value.dump().c_str());
            std::abort();
        }
    }
    Require(!t55::protocol::DissectionToJson(d).dump().empty());
    Require(!d.kind.empty() || !d.problems.empty());
}

// The write guard decides write_guard_ok and its problem, and nothing else.
void CheckGuardOnly(const Dissection& without, const Dissection& with) {
    Require(without.kind == with.kind && without.fields.size() == with.fields.size());
    for (std::size_t i = 0; i < with.fields.size(); ++i) {
        const auto& [key, value] = with.fields[i];
        Require(without.fields[i].first == key);
        if (key == "write_guard_ok") {
            Require(without.fields[i].second.is_null() && value.is_boolean());
        } else {
            Require(without.fields[i].second == value);
        }
    }
    auto problems = with.problems;
    std::erase(problems, std::string("write guard wrong"));
    Require(problems == without.problems);
}

// A field comes only from bytes the datagram holds: whatever a shorter datagram of the same
// kind and layout shows, the whole one shows alike. A size can tell the layout: a display text
// of up to two lines' size is read as two lines, a longer one as four.
void CheckPrefix(const Dissection& whole, std::span<const std::uint8_t> datagram,
                 Direction direction, std::size_t cut) {
    const Dissection part = t55::protocol::Dissect(datagram.first(cut), direction);
    if (part.kind != whole.kind) {
        return;
    }
    constexpr std::size_t kTwoLines = t55::protocol::showText::kSize2;
    if (part.kind == "show-text" && cut <= kTwoLines && datagram.size() > kTwoLines) {
        return;
    }
    for (const auto& field : part.fields) {
        const std::string& key = field.first;
        const auto& value = field.second;
        const auto same = std::find_if(whole.fields.begin(), whole.fields.end(),
                                       [&](const auto& other) { return other.first == key; });
        if (same == whole.fields.end() || same->second != value) {
            std::fprintf(stderr, "field %s at %zu bytes: %s, at %zu: %s\n", key.c_str(), cut,
                         value.dump().c_str(), datagram.size(),
                         same == whole.fields.end() ? "none" : same->second.dump().c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t pick = data[0];
    const std::span<const std::uint8_t> datagram(data + 1, size - 1);

    for (const Direction direction : {Direction::ToReader, Direction::FromReader}) {
        const Dissection plain = t55::protocol::Dissect(datagram, direction);
        CheckOne(plain, datagram);
        if (!datagram.empty()) {
            CheckPrefix(plain, datagram, direction, pick % datagram.size());
        }
        if (direction == Direction::FromReader) {
            for (const auto& [key, value] : plain.fields) {
                Require(key != "write_guard_ok");
            }
            continue;
        }
        const bool carries = !datagram.empty() && t55::protocol::CarriesWriteGuard(datagram[0]);
        const bool hasGuardField =
            std::any_of(plain.fields.begin(), plain.fields.end(),
                        [](const auto& field) { return field.first == "write_guard_ok"; });
        Require(!hasGuardField || carries);
        // A command that carries the guard ends with it: its last four bytes as the site's guard
        // get a right guard judged as well as wrong ones.
        t55::protocol::WriteGuard guard{0x13, 0x57, 0x9B, 0xDF};
        if (datagram.size() >= 5) {
            std::copy_n(datagram.end() - 4, 4, guard.begin());
        }
        const Dissection guarded = t55::protocol::Dissect(datagram, direction, guard);
        CheckOne(guarded, datagram);
        CheckGuardOnly(plain, guarded);
    }

    // The direction a capture gives, between the console's port and others.
    constexpr std::uint16_t kPort = 39169;
    const std::uint16_t ports[] = {kPort, 5000};
    const std::uint16_t source = ports[pick & 1];
    const std::uint16_t destination = ports[pick >> 1 & 1];
    std::array<std::uint8_t, 4> sender{192, 168, 1, 218};
    if ((pick & 4) != 0 && datagram.size() >= 5) {
        std::copy_n(datagram.begin() + 1, 4, sender.begin());
    }
    const auto direction =
        t55::protocol::CapturedDirection(source, destination, kPort, datagram, sender);
    Require(direction.has_value() == (source == kPort || destination == kPort));
    if (direction) {
        CheckOne(t55::protocol::Dissect(datagram, *direction), datagram);
    }
    return 0;
}
