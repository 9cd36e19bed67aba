// Fuzz target: arbitrary datagrams through the receive dispatcher, one console state across inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/ReaderTable.h"
#include "protocol/Dispatch.h"
#include "protocol/Dissect.h"
#include "protocol/EffectJson.h"

namespace {

// The machine-number texts and ports a console may hold while datagrams arrive; the input's
// size picks one, so that every input replays the same way.
const char* const kMachineTexts[] = {"00000", "65535", "1", "-1", "", " 12", "$FFFF", "abc"};
const std::uint16_t kPorts[] = {39169, 0, 65535};

t55::protocol::ConsoleState& State() {
    static t55::protocol::ConsoleState state;
    return state;
}

// The reader table the rows go to, kept across inputs like the window's.
t55::core::ReaderTable& Readers() {
    static t55::core::ReaderTable table;
    return table;
}

// Rows go in as the window puts them; the input's last byte also picks a row to select and
// sometimes deletes it, so that replacing, deleting and squeezing out holes all get exercised.
void ApplyToTable(const t55::protocol::Dispatched& dispatched, const std::uint8_t* data,
                  std::size_t size) {
    auto& table = Readers();
    for (const auto& effect : dispatched.effects) {
        if (const auto* reader = std::get_if<t55::protocol::ReaderEffect>(&effect)) {
            const auto change = table.AddOrReplace(reader->columns);
            const auto& serial = reader->columns[t55::core::column::kSerial];
            if (change.appendedAt + 1 != table.Size() || table.Find(serial) != change.appendedAt ||
                table.Row(change.appendedAt) != reader->columns) {
                std::abort();
            }
        }
    }
    if (size > 0 && table.Size() > 0) {
        const std::uint8_t pick = data[size - 1];
        table.Select(pick % table.Size());
        if (pick & 0x80U) {
            const std::size_t before = table.Size();
            if (!table.DeleteSelected() || table.Size() + 1 != before || table.Selected()) {
                std::abort();
            }
        }
    }
    // Keeps the fuzzer's memory flat on long runs.
    if (table.Size() > 5000) {
        table.Clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    t55::protocol::DecodeInputs inputs;
    inputs.machineText = kMachineTexts[size % std::size(kMachineTexts)];
    inputs.udpPort = kPorts[size / std::size(kMachineTexts) % std::size(kPorts)];
    inputs.receivedAt = t55::protocol::TimeOfDay{12, 34, 56};

    const auto dispatched = t55::protocol::DispatchDatagram(std::span(data, size), State(), inputs);

    // Every text the console would show must be valid UTF-8: dumping with the strict error
    // handler throws on anything else, which aborts the run with the input kept.
    const std::string line = t55::protocol::DispatchedToJson(dispatched).dump();
    if (line.empty()) {
        std::abort();
    }
    ApplyToTable(dispatched, data, size);

    // The same bytes taken apart as either direction: fields only from bytes the datagram
    // holds, texts valid UTF-8 here too.
    const t55::protocol::WriteGuard guard{0x13, 0x57, 0x9B, 0xDF};
    for (const auto direction :
         {t55::protocol::Direction::ToReader, t55::protocol::Direction::FromReader}) {
        const auto dissection = t55::protocol::Dissect(std::span(data, size), direction, guard);
        if (t55::protocol::DissectionToJson(dissection).dump().empty()) {
            std::abort();
        }
    }
    return 0;
}
