// The tools' shared option readers, called in process.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tools/common/CommandArgs.h"

namespace t55::tools {
namespace {

// An address option goes to the window's checks as four texts, exactly as typed; only the count
// of parts is refused here, with the option's name in the message.
TEST(OctetTextsOption, SplitsIntoFourTextsAsTypedOrRefusesTheShape) {
    using Texts = std::array<std::string, 4>;
    const std::vector<std::pair<std::string, Texts>> split{
        {"10.55.0.7", {"10", "55", "0", "7"}},
        {"010. 1.$FF.0x20", {"010", " 1", "$FF", "0x20"}},
        {"...", {"", "", "", ""}},
        {"-1.256.a.", {"-1", "256", "a", ""}},
    };
    for (const auto& [text, texts] : split) {
        EXPECT_EQ(OctetTextsOption("ip", text), texts) << text;
    }
    for (const std::string text : {"", "10.55.0", "10.55.0.7.", "10.55.0.7.8", "...."}) {
        try {
            OctetTextsOption("to", text);
            ADD_FAILURE() << "took " << text;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.message,
                      "--to takes an address of four parts joined by \".\" (A.B.C.D), not \"" +
                          text + "\"");
        }
    }
}

}  // namespace
}  // namespace t55::tools
