// Fuzz target: arbitrary datagrams through the receive dispatcher, one console state across inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "protocol/Dispatch.h"
#include "tools/t55ctl/EffectJson.h"

namespace {

// The machine-number texts and ports a console may hold while datagrams arrive; the input's
// size picks one, so that every input replays the same way.
const char* const kMachineTexts[] = {"00000", "65535", "1", "-1", "", " 12", "$FFFF", "abc"};
const std::uint16_t kPorts[] = {39169, 0, 65535};

t55::protocol::ConsoleState& State() {
    static t55::protocol::ConsoleState state;
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    t55::protocol::DecodeInputs inputs;
    inputs.machineText = kMachineTexts[size % std::size(kMachineTexts)];
    inputs.udpPort = kPorts[size / std::size(kMachineTexts) % std::size(kPorts)];

    const auto dispatched = t55::protocol::DispatchDatagram(std::span(data, size), State(), inputs);

    // Every text the console would show must be valid UTF-8: dumping with the strict error
    // handler throws on anything else, which aborts the run with the input kept.
    const std::string line = t55::ctl::DispatchedToJson(dispatched).dump();
    if (line.empty()) {
        std::abort();
    }
    return 0;
}
