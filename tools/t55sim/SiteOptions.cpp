// The options of t55sim site, from the command line.
#include "tools/t55sim/SiteOptions.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "core/Ipv4Address.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55sim/SocketCommand.h"

namespace t55::simtool {
namespace {

using namespace t55::tools;

// The activity options' ranges: a rate any console keeps up with, a card that stays at most ten
// minutes.
constexpr double kMostSwipeRate = 10000;
constexpr unsigned kMostDwellMs = 600000;
constexpr unsigned kMostKeypadEvery = 1000;
constexpr std::size_t kMostRateDigits = 32;

// A decimal number with an optional fraction ("0.5", "12"): no sign, exponent or blanks.
double ParseSwipeRate(const std::string& text) {
    const UsageError error{"--swipe-rate takes events per second from 0 to 10000, like 0.5, not " +
                           Quoted(text)};
    const std::size_t dot = text.find('.');
    const bool digitsOnly = std::all_of(text.begin(), text.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (text.empty() || text.size() > kMostRateDigits || !digitsOnly || text.front() == '.' ||
        text.back() == '.' ||
        (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos)) {
        throw error;
    }
    double rate = 0;
    const auto [end, failure] =
        std::from_chars(text.data(), text.data() + text.size(), rate, std::chars_format::fixed);
    if (failure != std::errc() || end != text.data() + text.size() || rate > kMostSwipeRate) {
        throw error;
    }
    return rate;
}

unsigned ParseBounded(const ParsedArgs& parsed, std::string_view name, unsigned most,
                      unsigned fallback, std::string_view unit) {
    const auto text = parsed.Option(name);
    if (!text) {
        return fallback;
    }
    const auto value = ParseDecimal(*text, most);
    if (!value) {
        throw UsageError{"--" + std::string(name) + " takes " + std::string(unit) + " from 0 to " +
                         std::to_string(most) + ", not " + Quoted(*text)};
    }
    return *value;
}

sim::ActivityOptions ParseActivity(const ParsedArgs& parsed) {
    sim::ActivityOptions activity;
    if (const auto rate = parsed.Option("swipe-rate")) {
        activity.perSecond = ParseSwipeRate(*rate);
    }
    activity.dwell = std::chrono::milliseconds(
        ParseBounded(parsed, "dwell", kMostDwellMs, static_cast<unsigned>(activity.dwell.count()),
                     "milliseconds"));
    activity.keypadEvery =
        ParseBounded(parsed, "keypad-every", kMostKeypadEvery, activity.keypadEvery, "a number");
    activity.seed = ParseBounded(parsed, "seed", 4294967295U, activity.seed, "a number");
    return activity;
}

std::vector<sim::VirtualReader> GeneratedReaders(const ParsedArgs& parsed) {
    const auto count = parsed.Option("readers");
    if (!count) {
        for (const std::string_view option : {"model", "first-ip"}) {
            if (parsed.Option(option)) {
                throw UsageError{"--" + std::string(option) +
                                 " describes the generated readers and needs --readers N"};
            }
        }
        return {};
    }
    const auto number = ParseDecimal(*count, static_cast<unsigned>(sim::kMaxGeneratedReaders));
    if (!number) {
        throw UsageError{"--readers takes a number from 0 to " +
                         std::to_string(sim::kMaxGeneratedReaders) + ", not " + Quoted(*count)};
    }
    sim::GeneratorOptions generator;
    if (const auto model = parsed.Option("model")) {
        if (*model == "old") {
            generator.model = sim::ReaderModel::Old;
        } else if (*model == "gateway") {
            generator.model = sim::ReaderModel::CrossGateway;
        } else {
            throw UsageError{"--model takes old or gateway, not " + Quoted(*model)};
        }
    }
    generator.firstAddress = AddressOption(parsed, "first-ip", generator.firstAddress);
    try {
        return sim::GenerateReaders(*number, generator);
    } catch (const std::invalid_argument& e) {
        throw UsageError{"--readers " + *count + ": " + e.what()};
    }
}

}  // namespace

SiteOptions ParseSiteOptions(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(
        args, 1,
        {"bind", "port", "readers", "model", "first-ip", "cards", "answer-to", "to", "to-port",
         "linger", "write-guard", "swipe-rate", "dwell", "keypad-every", "seed"},
        {{"reader"}, {"power-up", "frozen-clock", "state-at-exit"}});
    if (!parsed.positional.empty()) {
        throw UsageError{"site takes options only; unexpected " + Quoted(parsed.positional[0])};
    }
    SiteOptions options;
    options.bind.address = AddressOption(parsed, "bind", options.bind.address);
    if (const auto port = parsed.Option("port")) {
        options.bind.port = ParseU16Option("port", *port);
    }
    // Defined readers first, in the order given, so that their answers lead each burst.
    for (const std::string& definition : parsed.Values("reader")) {
        sim::ParsedReader reader = sim::ParseReaderDefinition(definition);
        if (!reader.reader) {
            throw UsageError{"--reader " + Quoted(definition) + ": " + reader.error};
        }
        options.readers.push_back(*reader.reader);
        options.cards.push_back(reader.card);
    }
    const std::vector<sim::VirtualReader> generated = GeneratedReaders(parsed);
    options.readers.insert(options.readers.end(), generated.begin(), generated.end());
    options.cards.resize(options.readers.size());
    if (const auto type = parsed.Option("cards")) {
        if (generated.empty()) {
            throw UsageError{"--cards describes the generated readers; give --readers N"};
        }
        // Each generated reader's card takes its default page 1, so every card number differs.
        for (std::size_t i = options.readers.size() - generated.size(); i < options.readers.size();
             ++i) {
            sim::ParsedCard card = sim::MakeCard(*type, {}, options.readers[i].serial, "");
            if (!card.card) {
                throw UsageError{"--cards takes t5557, t5567 or t5577, not " + Quoted(*type)};
            }
            options.cards[i] = card.card;
        }
    }
    if (options.readers.empty()) {
        throw UsageError{"site needs readers: --readers N (at least 1) or --reader DEFINITION"};
    }
    if (const auto where = parsed.Option("answer-to")) {
        if (*where == "broadcast") {
            options.answerTo = AnswerTo::Broadcast;
        } else if (*where == "source") {
            options.answerTo = AnswerTo::Source;
        } else {
            throw UsageError{"--answer-to takes broadcast or source, not " + Quoted(*where)};
        }
    }
    options.powerUp = parsed.Flag("power-up");
    if (parsed.Option("to")) {
        options.reportsTo = AddressOption(parsed, "to", {});
    }
    if (const auto port = parsed.Option("to-port")) {
        options.reportPort = ParseToPort(*port);
    }
    if (const auto linger = parsed.Option("linger")) {
        options.lingerMs = ParseLinger(*linger);
    }
    options.activity = ParseActivity(parsed);
    options.frozenClock = parsed.Flag("frozen-clock");
    options.stateAtExit = parsed.Flag("state-at-exit");
    const auto guard = parsed.Option("write-guard");
    if (guard) {
        options.guard = ParseWriteGuardOption(*guard);
    } else {
        // Last, so that a call refused for its words creates no settings file.
        try {
            settings::Settings loaded = settings::LoadSettings();
            options.guard = loaded.keys.writeGuard;
            options.settingsWarnings = std::move(loaded.warnings);
        } catch (const settings::SettingsError& e) {
            throw UsageError{std::string(e.what()) +
                             "; --write-guard HEX8 gives the guard instead"};
        }
    }
    return options;
}

}  // namespace t55::simtool
