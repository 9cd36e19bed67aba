// The JSON lines of t55sim site about what its readers were told: one per command a reader
// applied or refused, and a reader's whole state.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"
#include "sim/VirtualSite.h"

namespace t55::simtool {

using DeviceJson = nlohmann::ordered_json;

// The command's name in the lines: the kind name of its code, as t55ctl names the commands
// (beep, relay, show-text, show-text-legacy, set-standby-texts, set-clock, set-admin-password,
// read-clock, set-read-blocks, write-config-block, read-blocks, write-blocks,
// change-card-password).
const char* CommandName(sim::DeviceCommand command);
// Why a command was refused: short, write-guard, check-byte, layout, relay-action, clock-value.
const char* ReasonName(sim::IgnoredBecause reason);
// How a card command ended: done, read-back-differs, password-mode-off, needs-password,
// no-card, other-card, wrong-password.
const char* OutcomeName(sim::CardOutcome outcome);

// {"type":"t5577","number":"804001020304","divider":32,"password-mode":false,
//  "page0":["000880e8", ...8],"page1":["00148040", ...2 or 4],"locked":[7]}, null for no card.
DeviceJson CardJson(const std::optional<sim::VirtualCard>& card);
// {"page0":[1,2],"page1":[1,2],"password":"5a3c9e71","use-password":true}, null before any.
DeviceJson ReadSettingJson(const std::optional<sim::ReadSetting>& setting);

// The line of an applied or refused command:
//   {"reader":"001-002-003-004","machine":1,"command":"...", ...what it changed...}
// or, refused, {..., "command":"...","ignored":"<reason>","detail":"<sentence>"}.
// Nothing for a datagram that was no command for the reader.
std::optional<DeviceJson> EventLine(const sim::VirtualReader& reader, const sim::DeviceState& state,
                                    const sim::DeviceEvent& event, sim::LocalSeconds now);

// The same for the network-parameter commands: set-net-params, set-net-params-old,
// set-target-host-range, set-target-host-range-old.
const char* NetCommandName(sim::NetCommand command);
// Why a network-parameter command was refused: short, write-guard, host-repeat.
const char* NetReasonName(sim::NetIgnoredBecause reason);

// The reader's network settings as its search answer carries them:
//   {"model":"gateway","ip":"10.55.0.7","mask":...,"host":...,"host-mac":"02-00-0a-37-00-01",
//    "host-mac-auto":true,"gateway":...,"gateway-mac":...,"gateway-mac-auto":true,"port":39169,
//    "beep":true,"dhcp":false,"card-leave":false,"resend":0,"params":1,"flags":3}
// and for an old model {"model":"old","ip":...,"mask":...,"host":...,"beep":true}.
DeviceJson NetJson(const sim::VirtualReader& reader);

// The line of an applied or refused network-parameter command, the reader as it is now:
//   {"reader":"001-002-003-004","machine":1,"command":"set-net-params","net":NET}
// or {..., "ignored":"<reason>","detail":"<sentence>"}. Nothing for a reader it was not for.
std::optional<DeviceJson> NetEventLine(const sim::VirtualReader& reader,
                                       const sim::NetEvent& event);

// {"state":{"reader":...,"machine":...,"display":...,"buzzer":...,"relays":[8],"standby":...,
//   "clock":...,"password":...,"sequence":N,"read-setting":...,"card":...,
//   "reports":{"sent":N,"acknowledged":M},"swiped":"0B5F2E9C" or null,"net":NET}}
DeviceJson StateLine(const sim::VirtualReader& reader, const sim::DeviceState& state,
                     sim::LocalSeconds now, const sim::ReportCounts& reports,
                     std::optional<std::uint32_t> swiped);

// A report's kind in the lines: power-up, swipe, keypad, card-leave, blocks, sectors, area-read,
// area-update, clock.
const char* ReportKindName(sim::ReportKind kind);
// A card number as the console shows it: 8 uppercase hexadecimal digits, most significant first.
std::string CardText(std::uint32_t card);

}  // namespace t55::simtool
