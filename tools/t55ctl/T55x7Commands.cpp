// t55ctl's T5577 tools: configuration blocks, EM4100 frames and the EM4100 clone.
#include "tools/t55ctl/T55x7Commands.h"


#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string_view>

#include "core/CardChecks.h"
#include "core/ControlText.h"
#include "core/Em4100.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "net/SocketOptions.h"
#include "portable/Wait.h"
#include "protocol/CardCommands.h"
#include "protocol/CardRequests.h"
#include "protocol/Dispatch.h"
#include "protocol/EffectJson.h"
#include "protocol/Requests.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/FieldOptions.h"
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/SendOnce.h"
#include "tools/t55ctl/UdpSend.h"
#include "tools/t55ctl/WindowCommands.h"
#include "tools/t55ctl/WindowInputs.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;
using std::chrono::milliseconds;
namespace startText = protocol::startText;

// The buffer holds eight digits and the terminating zero. The width is fixed and padded with zeros
// on the left, so 0x148040 comes out as 00148040. ParseHex8 accepts that form, and the clone
// relies on the fixed width when it joins two blocks into one data text.
std::string Hex8(std::uint32_t block) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(block));
    return text;
}

// Exactly eight hexadecimal digits, either case.
std::optional<std::uint32_t> ParseHex8(std::string_view text) {
    // Eight digits of four bits fill the 32 bits exactly, so once the length is settled the shifts
    // below cannot push a digit out at the top. A shorter text is refused, not padded, and so is
    // an empty one.
    if (text.size() != 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        const auto digit = core::HexDigitValue(c);
        if (!digit) {
            return std::nullopt;
        }
        // The shift binds tighter than the |, so each digit lands in the four bits just vacated.
        // "00148040" stands at 0x14 after four digits, at 0x1480 after six, and ends as
        // 0x00148040.
        value = value << 4 | *digit;
    }
    return value;
}

// The option that sets each field of the configuration, for build's refusals.
std::string_view OptionOfConfigField(std::string_view field) {
    // The names compared here are those that EncodeT55x7Config reports in `field`. They are
    // spelled like the keys of T55x7ConfigJson, not like the options, which is why a translation
    // is needed.
    if (field == "master_key") {
        return "--master-key";
    }
    if (field == "data_rate") {
        return "--rate";
    }
    if (field == "psk_clock") {
        return "--psk-clock";
    }
    if (field == "max_block") {
        return "--max-block";
    }
    if (field == "fast_write") {
        return "--fast-write";
    }
    if (field == "inverse_data") {
        return "--inverse-data";
    }
    // Every name not matched above ends here, not just "modulation". A new field that the encoder
    // can refuse needs a case of its own, or the message will point the user to --modulation.
    return "--modulation";
}

// Reads an option that the caller has already found to be given: the result of Option is
// dereferenced without a test. The upper bound also keeps the conversion to int in range, so `max`
// must itself fit an int.
int DecimalOption(const ParsedArgs& parsed, std::string_view name, unsigned max) {
    const std::string text = *parsed.Option(name);
    const auto value = ParseDecimal(text, max);
    if (!value) {
        throw UsageError{"--" + std::string(name) + " takes a decimal number from 0 to " +
                         std::to_string(max) + ", not " + Quoted(text)};
    }
    return static_cast<int>(*value);
}

// ParseArgs is told to start at index 3, past "t55x7", "config" and "decode". There is no stream
// for errors because bad input is thrown as a UsageError and the decoding itself has no failure
// path here.
int ConfigDecode(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs parsed = ParseArgs(args, 3, {});
    if (parsed.positional.size() != 1) {
        throw UsageError{"t55x7 config decode takes one block 0 as 8 hexadecimal digits"};
    }
    const auto block = ParseHex8(parsed.positional[0]);
    if (!block) {
        throw UsageError{"t55x7 config decode takes 8 hexadecimal digits, not " +
                         Quoted(parsed.positional[0])};
    }
    out << T55x7ConfigJson(core::DecodeT55x7Config(*block)).dump() << '\n';
    out.flush();
    return kExitOk;
}

int ConfigBuild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const OptionNames fieldOptions{"modulation", "rate", "max-block", "psk-clock", "master-key"};
    const OptionNames flags{"password",  "st",       "aor",        "otp",
                            "por-delay", "extended", "fast-write", "inverse-data"};
    OptionNames known = fieldOptions;
    known.insert("preset");
    const ParsedArgs parsed = ParseArgs(args, 3, known, {{}, flags});
    if (!parsed.positional.empty()) {
        throw UsageError{"t55x7 config build takes no arguments, not " +
                         Quoted(parsed.positional.front())};
    }
    if (const auto preset = parsed.Option("preset")) {
        if (parsed.options.size() > 1 || !parsed.flags.empty()) {
            throw UsageError{"--preset takes no other option of build"};
        }
        const auto block = core::T55x7PresetBlock(*preset);
        if (!block) {
            throw UsageError{"--preset takes t5577-factory, em4100, hid-prox or indala64, not " +
                             Quoted(*preset)};
        }
        out << Hex8(*block) << '\n';
        out.flush();
        return kExitOk;
    }
    for (const std::string_view needed : {"modulation", "rate", "max-block"}) {
        if (!parsed.Option(needed)) {
            throw UsageError{
                "t55x7 config build needs --preset NAME, or --modulation M --rate N "
                "--max-block N (--" +
                std::string(needed) + " is missing)"};
        }
    }
    core::T55x7Config config;
    const std::string modulation = *parsed.Option("modulation");
    const auto named = core::ModulationFromName(modulation);
    if (!named || *named == core::T55x7Modulation::Reserved) {
        throw UsageError{
            "--modulation takes direct, psk1, psk2, psk3, fsk1, fsk2, fsk1a, fsk2a, "
            "manchester, biphase or biphase57, not " +
            Quoted(modulation)};
    }
    config.modulation = *named;
    config.dataRate = DecimalOption(parsed, "rate", 1000);
    config.maxBlock = DecimalOption(parsed, "max-block", 1000);
    if (parsed.Option("psk-clock")) {
        config.pskClock = DecimalOption(parsed, "psk-clock", 1000);
    }
    config.extended = parsed.Flag("extended");
    config.masterKey = config.extended ? 6 : 0;
    if (parsed.Option("master-key")) {
        config.masterKey = DecimalOption(parsed, "master-key", 1000);
    }
    config.password = parsed.Flag("password");
    config.sequenceTerminator = parsed.Flag("st");
    config.answerOnRequest = parsed.Flag("aor");
    config.oneTimeProgrammable = parsed.Flag("otp");
    config.porDelay = parsed.Flag("por-delay");
    config.fastWrite = parsed.Flag("fast-write");
    config.inverseData = parsed.Flag("inverse-data");
    const core::T55x7Encoding encoded = core::EncodeT55x7Config(config);
    if (!encoded.ok()) {
        err << "t55ctl: " << core::EscapeControlCharacters(encoded.error) << " ("
            << OptionOfConfigField(encoded.field) << ")\n";
        return kExitRefused;
    }
    out << Hex8(*encoded.block) << '\n';
    out.flush();
    return kExitOk;
}

// The EM4100 number of `text`: hexadecimal (8 digits, or 10 with the version byte first)
// unless --decimal asks for the report's 10 decimal digits; --version-byte HH sets the version
// byte of a number that does not carry one.
core::Em4100Number Em4100NumberOf(const ParsedArgs& parsed, std::string_view text,
                                  std::string_view what) {
    // The flag selects how the same text is read. Ten digits are valid in both forms but give
    // different numbers, so the form is never deduced from the length.
    const bool decimal = parsed.Flag("decimal");
    const auto number = core::ParseEm4100Number(
        text, decimal ? core::Em4100NumberForm::Decimal : core::Em4100NumberForm::Hex);
    if (!number) {
        // `what` says where the text came from, "ID" for the em4100 tool and "--card" for the
        // clone, so that both can share this parser and its message.
        throw UsageError{std::string(what) +
                         (decimal ? " with --decimal takes the card number as the report shows "
                                    "it, 10 decimal digits up to 4294967295, not "
                                  : " takes the EM4100 number as 8 hexadecimal digits, or 10 with "
                                    "the version byte first (--decimal for the report's 10 "
                                    "decimal digits), not ") +
                         Quoted(text)};
    }
    core::Em4100Number result = *number;
    if (const auto version = parsed.Option("version-byte")) {
        // Ten digits clash with --version-byte just in the hexadecimal form, where the first two
        // are the version byte. A decimal text also has ten digits but carries no version, so
        // there the option is accepted.
        if (!decimal && text.size() == 10) {
            throw UsageError{
                "--version-byte takes no part with a 10-digit hexadecimal number, "
                "which holds its version byte"};
        }
        // ParseHexPairs can take more than one pair, so the count is tested as well: "0102" parses
        // to two bytes and is refused here.
        const auto bytes = core::ParseHexPairs(*version);
        if (!bytes || bytes->size() != 1) {
            throw UsageError{"--version-byte takes 2 hexadecimal digits, not " + Quoted(*version)};
        }
        result.version = bytes->front();
    }
    return result;
}

// A number the report line could have shown, typed without --decimal: it is still taken as hex
// (1122334455 is a valid 10-digit hex number), but a technician who copied "物理卡号[...]" and
// forgot the flag would clone another card, so stderr says how it was read. Ten digits beyond
// 32 bits are no report's number and draw no warning.
std::optional<std::string> DecimalLookalikeWarning(const ParsedArgs& parsed,
                                                   std::string_view text) {
    // Runs after Em4100NumberOf has accepted the text as hexadecimal. A letter among the ten
    // digits, as in 110B5F2E9C, makes the decimal parse fail, so such a number draws no warning.
    if (parsed.Flag("decimal") || text.size() != 10 ||
        !core::ParseEm4100Number(text, core::Em4100NumberForm::Decimal)) {
        return std::nullopt;
    }
    // For 1122334455 the text reads version 11, id 22334455: the cut after two characters is the
    // one between the version byte and the 32-bit number.
    return "t55ctl: warning: " + std::string(text) + " is read as hexadecimal (version " +
           std::string(text.substr(0, 2)) + ", id " + std::string(text.substr(2)) +
           "); the report's decimal form needs --decimal";
}

// Computes the two data blocks and pairs them with the fixed EM4100 configuration. The number is
// parsed before the warning is considered, so an invalid ID throws without a warning in front of
// it, and the warning goes to `err` to leave a single JSON line on `out`.
int Em4100(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = ParseArgs(args, 2, {"version-byte"}, {{}, {"decimal"}});
    if (parsed.positional.size() != 1) {
        throw UsageError{"t55x7 em4100 takes one card number (ID)"};
    }
    const core::Em4100Blocks blocks =
        core::Em4100BlocksOf(Em4100NumberOf(parsed, parsed.positional[0], "ID"));
    if (const auto warning = DecimalLookalikeWarning(parsed, parsed.positional[0])) {
        err << *warning << '\n';
    }
    nlohmann::ordered_json line;
    // A braced list of two plain strings becomes a JSON array. The library makes an object of a
    // braced list when each element is itself a pair that starts with a string, as in the clone's
    // "sent".
    line["blocks"] = {Hex8(blocks.block1), Hex8(blocks.block2)};
    line["config"] = Hex8(core::kEm4100Config);
    out << line.dump() << '\n';
    out.flush();
    return kExitOk;
}

// The first datagram of `code` that reaches the socket before the deadline.
std::optional<std::vector<std::uint8_t>> AwaitResult(int fd, std::uint8_t code, milliseconds wait) {
    std::vector<std::uint8_t> buffer(65536);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::size_t size = 0;
        std::uint32_t fromAddress = 0;
        std::uint16_t fromPort = 0;
        const int error = net::ReceiveDatagramFrom(fd, buffer, size, fromAddress, fromPort);
        if (error == 0 && size > protocol::cardResult::kStatus && buffer[0] == code) {
            return std::vector<std::uint8_t>(buffer.begin(),
                                             buffer.begin() + static_cast<std::ptrdiff_t>(size));
        }
        if (error == 0 || error == EINTR) {
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        // Rounded up, so that the last poll does not wake just short of the deadline and spin.
        const auto left = std::chrono::ceil<milliseconds>(deadline - now);
        portable::WaitReadable(fd, static_cast<int>(left.count()));
    }
}

// One write of the clone. The name appears as "step" in the JSON line and in the error messages;
// it is a view, so it has to refer to text that outlives the step, such as a literal.
struct CloneStep {
    std::string_view name;
    protocol::Request request;
};

}  // namespace

// The ordered JSON type keeps the keys in the order of assignment, so moving a line here changes
// the printed text.
nlohmann::ordered_json T55x7ConfigJson(const core::T55x7Config& config) {
    nlohmann::ordered_json json;
    json["master_key"] = config.masterKey;
    json["extended"] = config.extended;
    json["data_rate"] = config.dataRate;
    json["modulation"] = core::ModulationName(config.modulation);
    // A clock of 0 marks the undefined carrier code. Both branches are spelled as JSON values
    // because the conditional operator needs one common type; a default-constructed value is null.
    json["psk_clock"] =
        config.pskClock == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(config.pskClock);
    json["aor"] = config.answerOnRequest;
    json["otp"] = config.oneTimeProgrammable;
    json["max_block"] = config.maxBlock;
    json["password"] = config.password;
    json["sequence_terminator"] = config.sequenceTerminator;
    json["por_delay"] = config.porDelay;
    if (config.extended) {
        json["fast_write"] = config.fastWrite;
        json["inverse_data"] = config.inverseData;
    }
    return json;
}

// Dispatches on the second word and, for config, the third. The size tests let a call with missing
// words reach the usage errors below, where an empty word gives the shorter message without "not".
int T55x7(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string_view what = args.size() > 1 ? std::string_view(args[1]) : "";
    if (what == "em4100") {
        return Em4100(args, out, err);
    }
    if (what == "config") {
        const std::string_view verb = args.size() > 2 ? std::string_view(args[2]) : "";
        if (verb == "decode") {
            return ConfigDecode(args, out);
        }
        if (verb == "build") {
            return ConfigBuild(args, out, err);
        }
        throw UsageError{"t55x7 config takes decode or build" +
                         (verb.empty() ? std::string() : ", not " + Quoted(verb))};
    }
    throw UsageError{"t55x7 takes config decode, config build or em4100" +
                     (what.empty() ? std::string() : ", not " + Quoted(what))};
}

int CloneEm4100(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = ParseArgs(args, 2,
                                        {"to", "machine", "card", "version-byte", "password",
                                         "wait", "port", "dest-port", "write-guard"},
                                        {{}, {"decimal"}});
    if (!parsed.positional.empty()) {
        throw UsageError{"send clone-em4100 takes no arguments, not " +
                         Quoted(parsed.positional.front())};
    }
    const auto to = parsed.Option("to");
    if (!to) {
        throw UsageError{"send clone-em4100 needs the reader's address: --to A.B.C.D"};
    }
    const auto card = parsed.Option("card");
    if (!card) {
        throw UsageError{"send clone-em4100 needs the number to write: --card ID"};
    }
    const core::Em4100Blocks blocks = core::Em4100BlocksOf(Em4100NumberOf(parsed, *card, "--card"));
    core::Addressing addressing;
    addressing.octets = OctetTextsOption("to", *to);
    addressing.machine = Text(parsed, "machine", startText::kMachine);
    const Ports ports = PortOptions(parsed);
    milliseconds wait = SearchOptions{}.wait;
    if (const auto text = parsed.Option("wait")) {
        const auto value = ParseWaitSeconds(*text);
        if (!value) {
            throw UsageError{"--wait takes seconds from 0 to " +
                             std::to_string(kLongestWait.count()) +
                             ", fractions allowed (0.5), not " + Quoted(*text)};
        }
        wait = *value;
    }
    std::optional<protocol::WriteGuard> guard;
    if (const auto text = parsed.Option("write-guard")) {
        guard = ParseWriteGuardOption(*text);
    }
    // Once every word is taken, so that a call refused for its words gets no warning.
    if (const auto warning = DecimalLookalikeWarning(parsed, *card)) {
        err << *warning << '\n';
    }
    Keys keys(guard, err);

    // The card panel as the clone fills it: blocks 1 and 2 ticked with the frame as data, then
    // the EM4100 preset as the configuration; the password box ticked when one is given.
    core::CardPanelTexts panel;
    panel.cardNumber = startText::kCardNumber;
    if (const auto password = parsed.Option("password")) {
        panel.withPassword = true;
        panel.password = *password;
    }
    core::CardPanelTexts blocksPanel = panel;
    blocksPanel.page0[1] = blocksPanel.page0[2] = true;
    blocksPanel.data = Hex8(blocks.block1) + Hex8(blocks.block2);
    core::CardPanelTexts configPanel = panel;
    configPanel.configuration = Hex8(core::kEm4100Config);

    // Both are built and checked before anything is sent.
    std::vector<CloneStep> steps{{"write-blocks", {}}, {"write-config", {}}};
    if (const auto failed = TryBuild(
            steps[0].request,
            [&] {
                const protocol::WriteGuard writeGuard = keys.Guard();
                return protocol::WriteBlocksRequest(addressing, blocksPanel, writeGuard);
            },
            err)) {
        return *failed;
    }
    if (const auto failed = TryBuild(
            steps[1].request,
            [&] {
                const protocol::WriteGuard writeGuard = keys.Guard();
                return protocol::WriteConfigRequest(addressing, configPanel, writeGuard);
            },
            err)) {
        return *failed;
    }
    for (const CloneStep& step : steps) {
        if (step.request.refused) {
            err << "t55ctl: " << RefusalText(*step.request.refused) << '\n';
            return kExitRefused;
        }
    }

    const auto descriptor = OpenSendSocket(ports, err);
    if (!descriptor) {
        return kExitNetwork;
    }
    const SocketGuard socket(*descriptor);
    protocol::ConsoleState console;
    for (const CloneStep& step : steps) {
        const protocol::Outgoing& outgoing = step.request.outgoing;
        const std::string hex = core::BytesToHex(outgoing.bytes, core::HexCase::Lower);
        const std::uint16_t port = DestinationPort(ports, outgoing);
        if (const int error = SendTo(socket.Fd(), outgoing.bytes, outgoing.address.Value(), port)) {
            err << "t55ctl: cannot send the datagram " << hex << " to " << outgoing.address.Text()
                << ':' << port << ": " << SendFailureText(error, false) << '\n';
            return kExitNetwork;
        }
        nlohmann::ordered_json line;
        line["step"] = step.name;
        line["sent"] = {{"to", outgoing.address.Text()}, {"port", port}, {"hex", hex}};
        const auto result = AwaitResult(socket.Fd(), outgoing.bytes[0], wait);
        if (!result) {
            line["answer"] = nullptr;
            out << line.dump() << '\n';
            out.flush();
            err << "t55ctl: no " << step.name << " result from the reader within --wait\n";
            return kExitCardFailure;
        }
        const std::uint8_t status = (*result)[protocol::cardResult::kStatus];
        line["answer"] = core::BytesToHex(*result, core::HexCase::Lower);
        line["status"] = status;
        line["effects"] =
            protocol::DispatchedToJson(protocol::DispatchDatagram(*result, console, {}))["effects"];
        out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        out.flush();
        if (status != 0) {
            err << "t55ctl: the reader reports status " << int{status} << " for " << step.name
                << "; the clone stops here\n";
            return kExitCardFailure;
        }
    }
    return kExitOk;
}

}  // namespace t55::ctl
