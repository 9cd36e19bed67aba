// Fuzz target: arbitrary datagrams to two virtual readers (a two-line and a four-line display),
// their states kept across inputs, and the GBK conversions on arbitrary bytes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/GbkText.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"

namespace {

constexpr t55::protocol::WriteGuard kGuard{0x55, 0xAA, 0x5A, 0xA5};

struct Reader {
    t55::sim::VirtualReader reader;
    t55::sim::DeviceState state;
};

std::vector<Reader>& Readers() {
    static std::vector<Reader> readers = [] {
        std::vector<Reader> list(2);
        list[0].reader.address = {10, 55, 0, 7};
        list[0].reader.machineNo = 1;
        list[1].reader.address = {10, 55, 0, 8};
        list[1].reader.machineNo = 2;
        list[1].reader.display = t55::protocol::DisplayKind::FourLine;
        return list;
    }();
    return readers;
}

// Throws (and so aborts the run with the input kept) on a text that is no valid UTF-8.
void RequireUtf8(const std::string& text) {
    if (nlohmann::json(text).dump().empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    // A fixed moment, so that every input replays the same way.
    const t55::sim::LocalSeconds now{std::chrono::seconds(1798000000)};
    for (Reader& r : Readers()) {
        const t55::sim::DeviceEvent event =
            t55::sim::ApplyDatagram(r.reader, kGuard, r.state, datagram, now);
        if (!event.answer.empty() && event.answer.size() != 16) {
            std::abort();
        }
        RequireUtf8(r.state.display.text);
        RequireUtf8(r.state.standby.powerOn);
        RequireUtf8(r.state.standby.standby);
        if (r.state.sounds.size() > t55::sim::kBuzzerLogSize) {
            std::abort();
        }
    }

    RequireUtf8(t55::protocol::FromGbk(datagram));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::size_t width : {std::size_t{0}, std::size_t{34}, std::size_t{72}}) {
        if (t55::protocol::FitText(text, width).size() != width) {
            std::abort();
        }
    }
    return 0;
}
