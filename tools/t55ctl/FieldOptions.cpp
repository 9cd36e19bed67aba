// Which option gave the text of a refused field.
#include "tools/t55ctl/FieldOptions.h"

#include "core/ControlText.h"

namespace t55::ctl {

// The mapping cannot be reversed: --password stands for the admin, card and block choice
// passwords, and --port for both HostPort and ReaderPort.
std::string_view OptionOf(core::Field field) {
    using core::Field;
    // No default: a new field is a compiler warning until it has its option.
    switch (field) {
        case Field::MachineNumber: return "--machine";
        case Field::DestinationAddress: return "--to";
        case Field::RelayTime: return "--time";
        case Field::AdminPassword: return "--password";
        case Field::HostPort: return "--port";
        case Field::CardNumber: return "--card";
        case Field::CardPassword: return "--password";
        case Field::OldCardPassword: return "--old";
        case Field::NewCardPassword: return "--new";
        case Field::ConfigBlock: return "--config";
        case Field::InitialCardPassword: return "--initial-password";
        case Field::BlockData: return "--data";
        case Field::BlockChoicePassword: return "--password";
        case Field::ReaderPort: return "--port";
        case Field::ReaderAddress: return "--ip";
        case Field::SubnetMask: return "--mask";
        case Field::TargetHost: return "--host";
        case Field::HostMac: return "--host-mac";
        case Field::Gateway: return "--gateway";
        case Field::GatewayMac: return "--gateway-mac";
        case Field::FirstMachineNumber: return "--first";
        case Field::LastMachineNumber: return "--last";
    }
    // Reached only by a value that has no case above; the caller then gets an empty view.
    return {};
}

std::string OptionOf(core::FieldBox box) {
    std::string option(OptionOf(box.field));
    if (core::BoxCount(box.field) > 1) {
        // Parts count from 0 in the box and from 1 in the text: part 0 of SubnetMask gives
        // "--mask, part 1". Refusal in JsonCommands.cpp searches for this exact ", part " wording.
        option += ", part " + std::to_string(box.part + 1);
    }
    return option;
}

std::string RefusalText(const core::CheckFailure& failure, std::string_view blockOptions) {
    // Written for a terminal, and a refusal may quote what was given.
    const std::string message = core::EscapeControlCharacters(failure.message);
    if (failure.field) {
        return message + " (" + OptionOf(*failure.field) + ")";
    }
    if (!blockOptions.empty()) {
        return message + " (" + std::string(blockOptions) + ")";
    }
    return message;
}

}  // namespace t55::ctl
