// Fuzz target: arbitrary datagrams taken apart as either direction, as t55ctl decode and the
// capture dissector's fields show them, and the direction a capture's ports and addresses give.
// The input's first byte picks the ports and the sender's address; the rest is the datagram.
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

#include "protocol/Dispatch.h"
#include "protocol/Dissect.h"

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

// What holds of any dissection: one value per key, texts that are valid UTF-8 (the strict dump
// throws otherwise), a kind exactly when the code is one of the direction's.
void CheckOne(const Dissection& d, std::span<const std::uint8_t> datagram) {
    Require(d.code.has_value() == !datagram.empty());
    Require(!d.code || *d.code == datagram[0]);
    Require(d.kind.empty() || d.code);
    std::set<std::string> keys;
    for (const auto& [key, value] : d.fields) {
        Require(IsKey(key) && keys.insert(key).second);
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
// kind shows (a size can tell the kind, as with the texts of two and of four lines), the whole
// one shows alike.
void CheckPrefix(const Dissection& whole, std::span<const std::uint8_t> datagram,
                 Direction direction, std::size_t cut) {
    const Dissection part = t55::protocol::Dissect(datagram.first(cut), direction);
    if (part.kind != whole.kind) {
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
        // The guard a command carries is in its last four bytes whenever it has one.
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
