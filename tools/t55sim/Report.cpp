// t55sim report: the datagram one report of a reader would be, as hexadecimal text.
#include "tools/t55sim/Report.h"

#include <array>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "protocol/Codes.h"
#include "protocol/Dispatch.h"
#include "sim/ReaderReports.h"
#include "tools/common/CommandArgs.h"

namespace t55::simtool {
namespace {

using namespace t55::tools;

// Turns a report kind and its options into one encoded datagram and prints it as hexadecimal text;
// nothing goes to the network. A table with one row per kind drives the work: its rows supply the
// options the argument parser accepts, and the row that matches the kind word then decides which
// codes, content options and encoder apply. BuildReport fills a header from defaults and options,
// and the small parsers turn option text into bytes or throw UsageError. Output comes last, so a
// refused call prints nothing.
enum class ReportKind { Swipe, Keypad, Query, Leave };

// The check of --code rests on `received` alone. The `codes` text is only shown in the error
// message, so it has to be kept in step by hand with what protocol::ReceivedKindOf accepts.
struct KindInfo {
    std::string_view word;
    ReportKind kind;
    protocol::ReceivedKind received;
    protocol::ReportCode defaultCode;
    std::string_view codes;
    OptionNames contentOptions;
};

// Built on the first call and kept until the program ends, so references to its rows stay valid.
const std::array<KindInfo, 4>& Kinds() {
    static const std::array<KindInfo, 4> kinds{{
        {"swipe",
         ReportKind::Swipe,
         protocol::ReceivedKind::CardSwipe,
         protocol::ReportCode::CardSwipe,
         "c1, d1, d4",
         {"card"}},
        {"keypad",
         ReportKind::Keypad,
         protocol::ReceivedKind::Keypad,
         protocol::ReportCode::KeypadOld,
         "c2, d2",
         {"keys", "keys-hex"}},
        {"query",
         ReportKind::Query,
         protocol::ReceivedKind::QueryAnswer,
         protocol::ReportCode::QueryAnswerOld,
         "ce, de",
         {"card"}},
        {"leave",
         ReportKind::Leave,
         protocol::ReceivedKind::CardLeave,
         protocol::ReportCode::CardLeaveOld,
         "cf, df",
         {"card"}},
    }};
    return kinds;
}

// These apply to every kind, so BuildReport lets them through whatever the row says.
const OptionNames kHeaderOptions{"code", "reader", "machine", "seq"};

// The parser gets the options of all kinds together, because the kind is not known until the words
// are parsed. Whether an option fits the chosen kind is checked later, in BuildReport.
OptionNames KnownOptions() {
    OptionNames known = kHeaderOptions;
    for (const KindInfo& info : Kinds()) {
        known.insert(info.contentOptions.begin(), info.contentOptions.end());
    }
    return known;
}

std::uint8_t ParseCode(const std::string& text, const KindInfo& info) {
    const auto bytes = core::ParseHexPairs(text);
    // The size check matters for text such as "c1d1", which is good hexadecimal but two bytes.
    if (!bytes || bytes->size() != 1) {
        throw UsageError{"--code takes two hexadecimal digits, not " + Quoted(text)};
    }
    const std::uint8_t code = bytes->front();
    // A code of no known kind gives an empty optional, which is unequal to any kind, so it is
    // refused along with codes of another kind, such as c2 for a swipe.
    if (protocol::ReceivedKindOf(code) != info.received) {
        throw UsageError{"--code " + text + " is not a " + std::string(info.word) + " code (" +
                         std::string(info.codes) + ")"};
    }
    return code;
}

// A leading zero is refused because other tools read "010" as octal, and the address would then
// differ between them.
core::Ipv4Address ParseReader(const std::string& text) {
    const auto address = core::Ipv4Address::Parse(text, core::LeadingZeros::Refused);
    if (!address) {
        throw UsageError{"--reader takes a dotted address A.B.C.D with octets 0 to 255, not " +
                         Quoted(text)};
    }
    return *address;
}

// The card number as the console's card-number field shows it: the 32-bit value, most significant
// digit first.
std::uint32_t ParseCardNumber(const std::string& text) {
    std::uint32_t value = 0;
    // Eight digits of four bits fill the 32-bit value exactly; a ninth would push the first one
    // out unnoticed.
    bool valid = !text.empty() && text.size() <= 8;
    for (const char c : text) {
        const auto digit = core::HexDigitValue(c);
        if (!digit) {
            valid = false;
            break;
        }
        // Each digit moves the earlier ones up by four bits: "1A2" goes through 0x1, 0x1A and
        // 0x1A2. Short numbers are thus padded with zeros on the left.
        value = value << 4 | *digit;
    }
    if (!valid) {
        throw UsageError{"--card takes the card number as 1 to 8 hexadecimal digits, not " +
                         Quoted(text)};
    }
    return value;
}

// Serves both keys and card bytes; `name` and `what` only word the messages.
std::vector<std::uint8_t> ParseByteList(std::string_view name, const std::string& text,
                                        std::string_view what) {
    auto bytes = core::ParseHexPairs(text);
    if (!bytes) {
        throw UsageError{"--" + std::string(name) + " takes pairs of hexadecimal digits, not " +
                         Quoted(text)};
    }
    if (bytes->size() > sim::kMaxReportItems) {
        throw UsageError{"--" + std::string(name) + " gives " + std::to_string(bytes->size()) +
                         " " + std::string(what) + "; a report holds at most 255"};
    }
    // The vector sits inside the optional, so without the move it would be copied.
    return std::move(*bytes);
}

// For content that has no default. The query kind reads its card option directly instead, because
// there a missing card is a valid answer.
std::string RequireOption(const ParsedArgs& parsed, std::string_view name, const KindInfo& info) {
    auto value = parsed.Option(name);
    if (!value) {
        throw UsageError{std::string(info.word) + " needs --" + std::string(name)};
    }
    return std::move(*value);
}

std::vector<std::uint8_t> Keys(const ParsedArgs& parsed, const KindInfo& info) {
    const auto text = parsed.Option("keys");
    const auto hex = parsed.Option("keys-hex");
    // Equal means both were given or neither, and either way there is no single source for the
    // keys.
    if (text.has_value() == hex.has_value()) {
        throw UsageError{std::string(info.word) + " needs exactly one of --keys and --keys-hex"};
    }
    if (hex) {
        return ParseByteList("keys-hex", *hex, "keys");
    }
    if (text->size() > sim::kMaxReportItems) {
        throw UsageError{"--keys gives " + std::to_string(text->size()) +
                         " keys; a report holds at most 255"};
    }
    // The characters go in as their own byte values, not as digits: "12" becomes 31 32 in
    // hexadecimal, while --keys-hex 0102 gives 01 02.
    return {text->begin(), text->end()};
}

std::vector<std::uint8_t> BuildReport(const KindInfo& info, const ParsedArgs& parsed) {
    // The parser accepted the options of all kinds, so --keys on a swipe gets this far and has to
    // be stopped here rather than be ignored.
    for (const auto& [name, value] : parsed.options) {
        if (!kHeaderOptions.contains(name) && !info.contentOptions.contains(name)) {
            throw UsageError{"--" + name + " does not apply to a " + std::string(info.word) +
                             " report"};
        }
    }
    const auto codeText = parsed.Option("code");
    const std::uint8_t code =
        codeText ? ParseCode(*codeText, info) : protocol::ToByte(info.defaultCode);
    // Defaults for a call that gives no header options; each of the three options below replaces
    // one field and leaves the others.
    sim::ReaderHeader header{{192, 168, 1, 218}, 1, 1};
    if (const auto reader = parsed.Option("reader")) {
        header.address = ParseReader(*reader);
    }
    if (const auto machine = parsed.Option("machine")) {
        header.machineNo = ParseU16Option("machine", *machine);
    }
    if (const auto seq = parsed.Option("seq")) {
        header.sequence = ParseU16Option("seq", *seq);
    }
    switch (info.kind) {
        case ReportKind::Swipe:
            return sim::EncodeCardSwipe(code, header,
                                        ParseCardNumber(RequireOption(parsed, "card", info)));
        case ReportKind::Keypad: return sim::EncodeKeypad(code, header, Keys(parsed, info));
        case ReportKind::Query: {
            const auto card = parsed.Option("card");
            // No --card means an answer without a card, passed as an empty optional, which is
            // distinct from a list of bytes.
            if (!card) {
                return sim::EncodeQueryAnswer(code, header, std::nullopt);
            }
            const auto bytes = ParseByteList("card", *card, "card bytes");
            return sim::EncodeQueryAnswer(code, header, bytes);
        }
        case ReportKind::Leave:
            return sim::EncodeCardLeave(
                code, header,
                ParseByteList("card", RequireOption(parsed, "card", info), "card bytes"));
    }
    // Every case above returns, so this is reached only by a kind that has no case.
    throw UsageError{"unhandled report kind"};
}

}  // namespace

int RunReport(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs parsed = ParseArgs(args, 1, KnownOptions());
    if (parsed.positional.empty()) {
        throw UsageError{"report needs a KIND (swipe, keypad, query, leave)"};
    }
    if (parsed.positional.size() > 1) {
        throw UsageError{"report takes one KIND, then options; unexpected " +
                         Quoted(parsed.positional[1])};
    }
    const std::string& word = parsed.positional.front();
    // The row found here is handed on whole, so a new kind needs a row in the table and a case in
    // BuildReport.
    for (const KindInfo& info : Kinds()) {
        if (info.word == word) {
            std::vector<std::uint8_t> report;
            try {
                report = BuildReport(info, parsed);
            } catch (const std::invalid_argument& e) {
                // The checks above should leave the encoder nothing to refuse; say so anyway
                // rather than print a report the options did not describe.
                throw UsageError{e.what()};
            }
            // Written only once the whole report is built, so a failure leaves the output
            // untouched.
            out << core::BytesToHex(report) << '\n';
            out.flush();
            return kExitOk;
        }
    }
    throw UsageError{"unknown report kind " + Quoted(word) + " (swipe, keypad, query, leave)"};
}

}  // namespace t55::simtool
