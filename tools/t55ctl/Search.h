// t55ctl search: broadcasts the console's search request and lists the readers that answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReaderTable.h"
#include "protocol/ConsoleState.h"

namespace t55::ctl {

// The port was taken, the socket refused, or a request could not be sent.
inline constexpr int kExitNetwork = 3;

// Longest --wait: past an hour a typing slip is likelier than a wish.
inline constexpr std::chrono::seconds kLongestWait{3600};

// Asked for so that a whole site's answers to one search fit in the queue at once.
inline constexpr int kWantedReceiveBuffer = 4 * 1024 * 1024;

struct SearchOptions {
    std::chrono::milliseconds wait{2000};
    bool gateway = false;  // also ask for the cross-gateway parameters
    bool json = false;
    std::uint16_t port = protocol::kDefaultUdpPort;
};

// Seconds as decimal digits with an optional fraction ("2", "0.5", ".25"), 0 to kLongestWait,
// to the millisecond (further digits are dropped); nothing for any other text.
std::optional<std::chrono::milliseconds> ParseWaitSeconds(std::string_view text);

// The options of `search` (args[0] is "search"); throws tools::UsageError.
SearchOptions ParseSearchOptions(const std::vector<std::string>& args);

// The reader table a search fills: every received datagram goes through the console's own
// dispatcher, but only parameter reports (ReportCode::ReaderParams,
// ReaderGatewayParams) are decoded, and their rows replace the
// row of the same factory serial. Nothing is ever answered: the effects are not performed.
class ReaderCollector {
public:
    explicit ReaderCollector(std::uint16_t udpPort = protocol::kDefaultUdpPort,
                             std::size_t maxReaders = core::kDefaultMaxReaders);

    // True when the datagram was a parameter report and made a row; a new reader beyond
    // maxReaders makes none and is counted in Table().Dropped().
    bool Take(std::span<const std::uint8_t> datagram);
    const core::ReaderTable& Table() const { return table_; }

private:
    core::ReaderTable table_;
    protocol::ConsoleState state_;
    protocol::DecodeInputs inputs_;
};

// A row of an older model (ReportCode::ReaderParams) has a blank gateway column; a cross-gateway
// row never has.
bool IsOldModelRow(const core::ReaderRow& row);

// The captions, then one line per row, texts separated by tabs, each line ended by "\n".
std::string ReaderTableText(const core::ReaderTable& table);
// [{"row":[12 texts],"model":"old"|"cross-gateway"}, ...] in table order, keys in that order.
nlohmann::ordered_json ReaderTableJson(const core::ReaderTable& table);
// The warning line (ended by "\n") for readers a full table left out; empty when none was.
std::string DroppedReadersWarning(const core::ReaderTable& table);

// `search` on all its arguments: prints the table (or JSON) on `out`, and network failures
// and warnings on `err`. Throws tools::UsageError before touching the network.
int Search(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::ctl
