// Reading the site's input lines.
#include "tools/t55sim/SiteInput.h"

#include "core/HexText.h"
#include "protocol/CardData.h"
#include "sim/ReaderCard.h"
#include "tools/common/CommandArgs.h"

namespace t55::simtool {
namespace {

using tools::ParseDecimal;
using tools::Quoted;

// This text is appended to the message for a line whose first word is unknown. A line that starts
// with a known word but goes wrong later gets a shorter message about that form instead.
constexpr std::string_view kUsage =
    "card MACHINE put TYPE [ITEM=VALUE ...], card MACHINE take, report MACHINE blocks, "
    "report MACHINE sectors TOTAL FIRST COUNT [HEX], report MACHINE area-read AREA RESULT "
    "[HEX48], report MACHINE area-update password|data AREA RESULT, swipe MACHINE CARD|field, "
    "keys MACHINE TEXT";

// A keypad report counts its keys in one byte.
constexpr std::size_t kMostKeys = 255;
// Eight digits of four bits each fill the 32-bit card number exactly, so the shifting in ReadSwipe
// can't push a digit out.
constexpr std::size_t kMostCardDigits = 8;

// '\r' counts as a space, so a line ending in a carriage return splits into the same words as one
// without. '\n' doesn't count and would become part of a word.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words are views into `line`, so they are valid only as long as its text is. No word is ever
// empty: " keys 5  12 " gives "keys", "5" and "12".
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        while (!line.empty() && IsSpace(line.front())) {
            line.remove_prefix(1);
        }
        std::size_t end = 0;
        while (end < line.size() && !IsSpace(line[end])) {
            ++end;
        }
        // After trailing spaces nothing is left and `end` is 0; without this test such a line
        // would gain an empty last word.
        if (end > 0) {
            words.push_back(line.substr(0, end));
        }
        line.remove_prefix(end);
    }
    return words;
}

// Reads the words of one line; the first failure is kept in `error`.
class LineReader {
public:
    explicit LineReader(SiteLine& line) : line_(line) {}

    // A non-empty error is the only mark of failure, so each message passed to Fail must have
    // text.
    bool Failed() const { return !line_.error.empty(); }

    void Fail(std::string message) {
        if (!Failed()) {
            line_.error = std::move(message);
        }
    }

    // Returns 0 after a failure, so that a caller can read several numbers in a row and test once
    // at the end. That 0 looks like a valid number; only the error tells them apart. The limit of
    // 255 is what lets the value fit the cast.
    std::uint8_t Number(std::string_view word, std::string_view what) {
        const auto value = ParseDecimal(word, 255);
        if (!value) {
            Fail(std::string(what) + " takes a number from 0 to 255, not " + Quoted(word));
            return 0;
        }
        return static_cast<std::uint8_t>(*value);
    }

    std::vector<std::uint8_t> Hex(std::string_view word, std::string_view what) {
        auto bytes = core::ParseHexPairs(word);
        if (!bytes) {
            Fail(std::string(what) + " takes pairs of hexadecimal digits, not " + Quoted(word));
            return {};
        }
        // The vector is moved out of the optional, since returning `*bytes` alone would copy it.
        return std::move(*bytes);
    }

private:
    SiteLine& line_;
};

std::string Expected(std::string_view form) {
    return "the line is " + std::string(form);
}

// Words 0 to 3 are card, MACHINE, put and TYPE, so the items start at word 4, and a card with no
// items is passed on to MakeCard as well. The items and the action are stored only once MakeCard
// has accepted the whole card.
void ReadCardPut(const std::vector<std::string_view>& words, SiteLine& line, LineReader& reader) {
    if (words.size() < 4) {
        reader.Fail(Expected("card MACHINE put TYPE [ITEM=VALUE ...]"));
        return;
    }
    line.cardType = words[3];
    std::vector<sim::CardItem> items;
    for (std::size_t i = 4; i < words.size(); ++i) {
        // The first '=' splits the word, so a later one belongs to the value: "a=b=c" is item "a"
        // with value "b=c". An empty name or value gets through here and is left to MakeCard.
        const std::size_t eq = words[i].find('=');
        if (eq == std::string_view::npos) {
            reader.Fail(Quoted(words[i]) + " is not ITEM=VALUE");
            return;
        }
        items.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    // Checked now, so that a bad line is refused once whatever readers it names.
    const sim::ParsedCard card = sim::MakeCard(line.cardType, items, {}, "");
    if (!card.card) {
        reader.Fail(card.error);
        return;
    }
    // cardItems holds its own strings, so the result doesn't depend on the text of the input line.
    for (const auto& [name, value] : items) {
        line.cardItems.emplace_back(name, value);
    }
    line.action = SiteAction::CardPut;
}

// The branches may set the action even after a number or HEX was refused; ParseSiteLine sets it
// back to None.
void ReadReport(const std::vector<std::string_view>& words, SiteLine& line, LineReader& reader) {
    const std::string_view kind = words.size() > 2 ? words[2] : std::string_view{};
    // `least` and `most` count the words after the three of "report MACHINE KIND". For sectors, 3
    // and 4 allow 6 or 7 words in all, so the branches can index the required words without
    // further tests.
    const auto arguments = [&](std::size_t least, std::size_t most, std::string_view form) {
        if (words.size() < 3 + least || words.size() > 3 + most) {
            reader.Fail(Expected("report MACHINE " + std::string(form)));
            return false;
        }
        return true;
    };
    if (kind == "blocks") {
        if (arguments(0, 0, "blocks")) {
            line.action = SiteAction::ReportBlocks;
        }
    } else if (kind == "sectors") {
        if (!arguments(3, 4, "sectors TOTAL FIRST COUNT [HEX]")) {
            return;
        }
        // The three numbers are kept as given, without comparing them with each other or with the
        // length of HEX.
        line.total = reader.Number(words[3], "TOTAL");
        line.first = reader.Number(words[4], "FIRST");
        line.count = reader.Number(words[5], "COUNT");
        // Without HEX, `data` stays unset, which a reader of the SiteLine can tell from data that
        // was given.
        if (words.size() > 6) {
            line.data = reader.Hex(words[6], "HEX");
        }
        line.action = SiteAction::ReportSectors;
    } else if (kind == "area-read") {
        if (!arguments(2, 3, "area-read AREA RESULT [HEX48]")) {
            return;
        }
        line.area = reader.Number(words[3], "AREA");
        line.result = reader.Number(words[4], "RESULT");
        if (words.size() > 5) {
            line.data = reader.Hex(words[5], "HEX48");
            // Hex returns an empty vector for unreadable digits, so the length is judged only if
            // nothing has failed yet. The message counts digits, two a byte: 47 bytes are reported
            // as 94.
            if (!reader.Failed() && line.data->size() != protocol::areaRead::kDataSize) {
                reader.Fail("HEX48 takes 96 hexadecimal digits (48 bytes), not " +
                            std::to_string(2 * line.data->size()));
            }
        }
        line.action = SiteAction::ReportAreaRead;
    } else if (kind == "area-update") {
        if (!arguments(3, 3, "area-update password|data AREA RESULT")) {
            return;
        }
        if (words[3] == "password") {
            line.kind = protocol::areaUpdate::kPasswordChanged;
        } else if (words[3] == "data") {
            line.kind = protocol::areaUpdate::kDataWritten;
        } else {
            reader.Fail("area-update takes password or data, not " + Quoted(words[3]));
            return;
        }
        line.area = reader.Number(words[4], "AREA");
        line.result = reader.Number(words[5], "RESULT");
        line.action = SiteAction::ReportAreaUpdate;
    } else {
        reader.Fail("report takes blocks, sectors, area-read or area-update" +
                    (kind.empty() ? std::string() : ", not " + Quoted(kind)));
    }
}

// CARD as the console shows it: the 32-bit number, most significant digit first; "field" (no
// hexadecimal number) for the card lying in the field.
void ReadSwipe(const std::vector<std::string_view>& words, SiteLine& line, LineReader& reader) {
    if (words.size() == 3 && words[2] == "field") {
        line.placedCard = true;
        line.action = SiteAction::Swipe;
        return;
    }
    if (words.size() != 3) {
        reader.Fail(Expected("swipe MACHINE CARD or swipe MACHINE field"));
        return;
    }
    const std::string_view card = words[2];
    std::uint32_t value = 0;
    // The length is tested before any digit is shifted in; a word that is too long leaves the loop
    // at its first character.
    bool valid = card.size() <= kMostCardDigits;
    for (const char c : card) {
        const auto digit = core::HexDigitValue(c);
        // `valid` must be settled before `*digit` is read, because the optional is empty for a
        // character that isn't hexadecimal.
        valid = valid && digit.has_value();
        if (!valid) {
            break;
        }
        // Each digit moves the earlier ones up four bits: "1A2" goes 0x1, 0x1A, 0x1A2, which is
        // 418. Shorter numbers thus have leading zeros.
        value = value << 4 | *digit;
    }
    if (!valid) {
        // Only the first 32 characters are quoted, which keeps the message short however long the
        // word is.
        reader.Fail("CARD takes the card number as 1 to 8 hexadecimal digits, not " +
                    Quoted(card.substr(0, 32)));
        return;
    }
    line.card = value;
    line.action = SiteAction::Swipe;
}

// TEXT is a single word, so it can't contain a space, and it has at least one character because
// Words yields no empty words.
void ReadKeys(const std::vector<std::string_view>& words, SiteLine& line, LineReader& reader) {
    if (words.size() != 3) {
        reader.Fail(Expected("keys MACHINE TEXT"));
        return;
    }
    if (words[2].size() > kMostKeys) {
        reader.Fail("TEXT takes at most 255 keys, not " + std::to_string(words[2].size()));
        return;
    }
    line.keys = words[2];
    line.action = SiteAction::Keys;
}

}  // namespace

// Splits the line, checks the first word and MACHINE, then hands over to the reader for that word.
// A blank line and a refused one both come back with action None; a caller must look at `error` to
// tell them apart.
SiteLine ParseSiteLine(std::string_view text) {
    SiteLine line;
    LineReader reader(line);
    const std::vector<std::string_view> words = Words(text);
    if (words.empty()) {
        return line;
    }
    // Tested before MACHINE, so an unknown word is what gets reported even when the number is
    // missing too. The final else below relies on this test: only "keys" can reach it.
    if (words[0] != "card" && words[0] != "report" && words[0] != "swipe" && words[0] != "keys") {
        reader.Fail("unknown line " + Quoted(words[0]) + "; lines are " + std::string(kUsage));
        return line;
    }
    if (words.size() < 2) {
        reader.Fail(std::string(words[0]) + " needs a MACHINE number");
        return line;
    }
    const auto machine = ParseDecimal(words[1], 65535);
    if (!machine) {
        reader.Fail("MACHINE takes a machine number from 0 to 65535, not " + Quoted(words[1]));
        return line;
    }
    line.machine = static_cast<std::uint16_t>(*machine);
    if (words[0] == "card") {
        const std::string_view verb = words.size() > 2 ? words[2] : std::string_view{};
        if (verb == "put") {
            ReadCardPut(words, line, reader);
        } else if (verb == "take") {
            if (words.size() != 3) {
                reader.Fail(Expected("card MACHINE take"));
            } else {
                line.action = SiteAction::CardTake;
            }
        } else {
            reader.Fail("card takes put or take" +
                        (verb.empty() ? std::string() : ", not " + Quoted(verb)));
        }
    } else if (words[0] == "report") {
        ReadReport(words, line, reader);
    } else if (words[0] == "swipe") {
        ReadSwipe(words, line, reader);
    } else {
        ReadKeys(words, line, reader);
    }
    // Some readers set the action before a failure is looked at: "report 5 sectors 300 0 1"
    // arrives here as ReportSectors with an error. Other fields keep whatever was read before or
    // after the failure, so they mean nothing once `error` is set.
    if (reader.Failed()) {
        line.action = SiteAction::None;
    }
    return line;
}

// The switch names every action and has no default, so a compiler that warns about unhandled
// enumerators can point here when one is added. Actions that aren't reports give "none".
const char* ReportName(SiteAction action) {
    switch (action) {
        case SiteAction::ReportBlocks: return "blocks";
        case SiteAction::ReportSectors: return "sectors";
        case SiteAction::ReportAreaRead: return "area-read";
        case SiteAction::ReportAreaUpdate: return "area-update";
        case SiteAction::None:
        case SiteAction::CardPut:
        case SiteAction::CardTake:
        case SiteAction::Swipe:
        case SiteAction::Keys: break;
    }
    return "none";
}

}  // namespace t55::simtool
