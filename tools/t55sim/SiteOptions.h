// The options of t55sim site: the socket, the readers and their cards, where answers and reports
// go, the readers' own activity and the write guard, as one record read from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Ipv4Address.h"
#include "protocol/Conventions.h"
#include "settings/KeySettings.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderDiscovery.h"
#include "sim/VirtualSite.h"
#include "tools/t55sim/Peer.h"
#include "tools/t55sim/PeerSocket.h"

namespace t55::simtool {

enum class AnswerTo { Broadcast, Source };

struct SiteOptions {
    Ipv4Endpoint bind{{}, kReaderPort};
    std::vector<sim::VirtualReader> readers;
    std::vector<std::optional<sim::VirtualCard>> cards;  // in the readers' fields at the start
    AnswerTo answerTo = AnswerTo::Broadcast;
    bool powerUp = false;
    // --to: where unasked reports go until a command gives a reader its target host; unset,
    // each reader's own target host.
    std::optional<core::Ipv4Address> reportsTo;
    std::uint16_t reportPort = kReaderPort;
    int lingerMs = -1;  // -1: until stopped
    protocol::WriteGuard guard{};
    // What the settings file, when the guard came from it, holds that is ignored or read
    // otherwise than written; the site says it on stderr before it starts.
    std::vector<settings::SettingsWarning> settingsWarnings;
    bool frozenClock = false;  // the readers' time stands still at the site's start
    bool stateAtExit = false;
    sim::ActivityOptions activity;
};

// The site command's arguments (args[0] is "site"). Throws tools::UsageError for words that are
// off; the settings file is read last, for the write guard, only when --write-guard is not given.
SiteOptions ParseSiteOptions(const std::vector<std::string>& args);

}  // namespace t55::simtool
