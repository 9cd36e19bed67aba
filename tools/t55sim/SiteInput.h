// The lines a site reads from standard input while it runs: placing and removing cards, making
// readers send card data reports, swiping cards and pressing keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace t55::simtool {

enum class SiteAction {
    None,  // a blank line
    CardPut,
    CardTake,
    ReportBlocks,      // ReportCode::CardBlocks
    ReportSectors,     // ReportCode::SectorData
    ReportAreaRead,    // ReportCode::CardAreaRead
    ReportAreaUpdate,  // ReportCode::CardAreaUpdate
    // ReportCode::CardSwipeOld or CardSwipe, then repeats and the card leaving as the reader
    // does.
    Swipe,
    Keys,  // ReportCode::KeypadOld or Keypad
};

// One line, read; `error` set (and the action None) when it is refused.
//   card MACHINE put TYPE [page1=HEX] [config=HEX8] [password=HEX8] [data=HEX48] [locked=N+N]
//   card MACHINE take
//   report MACHINE blocks
//   report MACHINE sectors TOTAL FIRST COUNT [HEX]
//   report MACHINE area-read AREA RESULT [HEX48]
//   report MACHINE area-update password|data AREA RESULT
//   swipe MACHINE CARD      (CARD 1 to 8 hexadecimal digits, as the console shows the number)
//   swipe MACHINE field     (the card put in the field, with the number the reader reads)
//   keys MACHINE TEXT       (1 to 255 keys, one a character)
// Words are separated by spaces or tabs; numbers are decimal, 0 to 255 (MACHINE 0 to 65535).
struct SiteLine {
    SiteAction action = SiteAction::None;
    std::uint16_t machine = 0;
    std::string cardType;                                        // put
    std::vector<std::pair<std::string, std::string>> cardItems;  // put, as given
    std::uint8_t total = 0;                                      // sectors
    std::uint8_t first = 0;                                      // sectors
    std::uint8_t count = 0;                                      // sectors
    std::uint8_t kind = 0;    // area-update: areaUpdate::kPasswordChanged or kDataWritten
    std::uint8_t area = 0;    // area-read, area-update
    std::uint8_t result = 0;  // area-read, area-update
    std::optional<std::vector<std::uint8_t>> data;  // sectors, area-read: as given
    std::uint32_t card = 0;                         // swipe
    bool placedCard = false;                        // swipe field: the card in the field
    std::string keys;                               // keys
    std::string error;
};

SiteLine ParseSiteLine(std::string_view line);

// The word of a report action in the lines: blocks, sectors, area-read, area-update.
const char* ReportName(SiteAction action);

}  // namespace t55::simtool
