// Datagrams of both directions taken apart into fields: every kind the console sends, built by its
// own encoders, and every kind it reads, from golden bytes; the same cut short, with wrong checks,
// and the direction of a captured datagram.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "GoldenBytes.h"
#include "core/HexText.h"
#include "protocol/CardCommands.h"
#include "protocol/CardReports.h"
#include "protocol/ClockPassword.h"
#include "protocol/Discovery.h"
#include "protocol/Dissect.h"
#include "protocol/NetParams.h"
#include "protocol/Peripherals.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;
using t55::testing::Compact;

// A site's own guard, so that a default compiled in somewhere would show.
constexpr WriteGuard kGuard{0x13, 0x57, 0x9B, 0xDF};

// Lets the datagrams below be written in groups, one group per field. The value() call fails at
// once when the text gives no bytes, so a mistyped literal does not go on as some other datagram.
Bytes FromHex(std::string_view spaced) {
    return core::ParseHexPairs(Compact(spaced)).value();
}

struct KindCase {
    // Names the case in failure messages and has no part in the comparison.
    const char* what;
    Bytes bytes;
    // Needed beside the bytes because the code alone does not settle the kind: 0x22, for example,
    // is a write command to a reader and a write result from one.
    Direction direction;
    // The dissection's JSON: kind, the fields in their order, problems.
    std::string expected;
};

// The machine number is two bytes, low byte first, so a one-byte number gets a zero high byte. The
// remaining fields keep their defaults, and each case sets just what it is about.
CardRequest Card(std::uint8_t machine) {
    CardRequest request;
    request.machine = {machine, 0};
    return request;
}

std::vector<KindCase> EveryKind() {
    CardRequest setRead = Card(4);
    setRead.password = CardPassword{0x12, 0x34, 0x56, 0x78};
    setRead.usePassword = true;
    setRead.page0Mask = 0x83;
    setRead.page1Mask = 0x06;

    CardRequest config = Card(1);
    config.cardNumber = CardNumber{0x01, 0x02, 0x03, 0x04, 0x05, 0xAB};
    config.password = CardPassword{0xA1, 0xB2, 0xC3, 0xD4};
    config.configuration = {0x00, 0x08, 0x80, 0xE8};
    config.initialPassword = CardPassword{0x24, 0x68, 0xAC, 0xE0};

    CardRequest read = Card(2);
    read.page0Mask = 0x81;
    read.page1Mask = 0x02;

    CardRequest write = Card(3);
    write.password = CardPassword{0x5A, 0x3C, 0x9E, 0x71};
    write.page0Mask = 0x86;  // blocks 1, 2 and 7; 7 is not written with a password
    write.blockData = FromHex("11223344 55667788");

    CardRequest change = Card(5);
    change.cardNumber = CardNumber{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    change.oldPassword = {0xA1, 0xB2, 0xC3, 0xD4};
    change.newPassword = {0x02, 0x46, 0x8A, 0xCE};

    ReaderNetSettings net;
    net.machineNo = "7";
    net.readerIp = {"10", "55", "0", "7"};
    net.subnetMask = {"255", "255", "255", "0"};
    net.hostIp = {"10", "55", "0", "1"};
    net.hostMacAuto = true;
    net.hostMac = {"ff", "ff", "ff", "ff", "ff", "ff"};
    net.gatewayIp = {"10", "55", "0", "254"};
    net.gatewayMacAuto = false;
    net.gatewayMac = {"02", "00", "0a", "37", "ff", "fe"};
    net.port = "39169";
    net.factorySerial = "012-200-003-255";
    net.beepOnSwipe = true;
    net.resendIndex = 1;
    net.cardLeaveReport = true;

    OldReaderNetSettings old;
    old.machineNo = "300";
    old.readerIp = {"192", "168", "1", "218"};
    old.subnetMask = {"255", "255", "0", "0"};
    old.hostIp = {"192", "168", "1", "2"};
    old.factorySerial = "001-002-003-004";
    old.beepOnSwipe = false;

    TargetHostBatch range;
    range.firstMachineNo = "10";
    range.lastMachineNo = "20";
    range.hostIp = {"10", "55", "0", "1"};
    range.hostMacAuto = false;
    range.hostMac = {"00", "1a", "2b", "3c", "4d", "5e"};
    TargetHostBatch all;
    all.allReaders = true;
    all.hostIp = {"10", "0", "0", "9"};

    const ClockBytes clock{
        .year = 26, .month = 12, .day = 24, .hour = 16, .minute = 30, .second = 5};
    const Bytes swipe = FromHex("D1 C0A801DA 0500 2A00 9C2E5F0B");
    const auto ack = BuildAck(ReceiveBuffer(swipe));
    const auto to = Direction::ToReader;
    const auto from = Direction::FromReader;

    return {
        {"search", EncodeSearchReaders(), to, R"({"kind":"search-readers","problems":[]})"},
        {"gateway search", EncodeRequestGatewayParams(), to,
         R"({"kind":"request-gateway-params","problems":[]})"},
        {"buzzer", EncodeBeep({5, 0}, 0), to,
         R"({"kind":"beep","machine":5,"sound":"短滴一声","sound_number":0,"problems":[]})"},
        {"relay", EncodeRelay({1, 1}, RelayActionByte(RelayAction::Open, 3), {0x2C, 0x01}), to,
         R"({"kind":"relay","machine":257,"action":"open","relay":3,"duration":300,
             "duration_ms":6000,"permanent":false,"problems":[]})"},
        {"relay closed for ever",
         EncodeRelay({0, 0}, RelayActionByte(RelayAction::Close, 0), {0xFF, 0xFF}), to,
         R"({"kind":"relay","machine":0,"action":"close","relay":0,"duration":65535,
             "duration_ms":1310700,"permanent":true,"problems":[]})"},
        {"two-line text", EncodeShowText2({5, 0}, 0, "请刷卡"), to,
         R"({"kind":"show-text","machine":5,"sound":"短滴一声","sound_number":0,
             "line_byte":20,"text":"请刷卡","problems":[]})"},
        {"four-line text", EncodeShowText4({2, 0}, kNoSound, "欢迎 A"), to,
         R"({"kind":"show-text","machine":2,"sound":"无声","sound_number":255,
             "line_byte":20,"text":"欢迎 A","problems":[]})"},
        {"legacy text", EncodeShowText4Legacy({0, 1}, 11, "B"), to,
         R"({"kind":"show-text-legacy","machine":256,"sound":"两长三短","sound_number":11,
             "line_byte":20,"text":"B","problems":[]})"},
        {"standby texts, two lines",
         EncodeStandbyTexts({3, 0}, DisplayKind::TwoLine, "欢迎", "请刷卡", kGuard), to,
         R"({"kind":"set-standby-texts","machine":3,"display":"two-line",
             "power_on_text":"欢迎","standby_text":"请刷卡","write_guard_ok":true,
             "problems":[]})"},
        {"standby texts, four lines",
         EncodeStandbyTexts({3, 0}, DisplayKind::FourLine, "甲", "乙", kGuard), to,
         R"({"kind":"set-standby-texts","machine":3,"display":"four-line",
             "power_on_text":"甲","standby_text":"乙","write_guard_ok":true,"problems":[]})"},
        {"read clock", EncodeReadClock({7, 0}), to,
         R"({"kind":"read-clock","machine":7,"problems":[]})"},
        {"set clock", EncodeSetClock({0, 0}, clock, kGuard), to,
         R"({"kind":"set-clock","machine":0,"year":26,"month":12,"day":24,"hour":16,
             "minute":30,"second":5,"check_ok":true,"write_guard_ok":true,"problems":[]})"},
        {"admin password", EncodeSetAdminPassword({1, 0}, {0x79, 0x42, 0x50}, kGuard), to,
         R"({"kind":"set-admin-password","machine":1,"password":"794250","check_ok":true,
             "write_guard_ok":true,"problems":[]})"},
        {"set read blocks", EncodeSetReadBlocks(setRead, kGuard), to,
         R"({"kind":"set-read-blocks","machine":4,"use_password":true,"password":"12345678",
             "page0":[0,1,7],"page1":[1,2],"write_guard_ok":true,"problems":[]})"},
        {"write config, every option", EncodeWriteConfigBlock(config, kGuard), to,
         R"({"kind":"write-config-block","machine":1,"options":11,"card":"0102030405AB",
             "password":"A1B2C3D4","config":"000880E8","initial_password":"2468ACE0",
             "write_guard_ok":true,"problems":[]})"},
        {"read blocks, no option", EncodeReadBlocks(read), to,
         R"({"kind":"read-blocks","machine":2,"options":0,"page0":[0,7],"page1":[1],
             "problems":[]})"},
        {"write blocks with password", EncodeWriteBlocks(write, kGuard), to,
         R"({"kind":"write-blocks","machine":3,"options":2,"password":"5A3C9E71",
             "page0":[1,2],"page1":[],"data":"1122334455667788","write_guard_ok":true,
             "problems":[]})"},
        {"change card password, one card", EncodeChangeCardPassword(change, kGuard), to,
         R"({"kind":"change-card-password","machine":5,"options":1,"card":"112233445566",
             "old_password":"A1B2C3D4","new_password":"02468ACE","write_guard_ok":true,
             "problems":[]})"},
        {"acknowledgement", Bytes(ack.begin(), ack.end()), to,
         R"({"kind":"ack","reader":"192.168.1.218","machine":5,"sequence":42,
             "problems":[]})"},
        {"network parameters", EncodeSetNetParams(ReaderNetParamsOf(net), kGuard), to,
         R"({"kind":"set-net-params","reader":"10.55.0.7","mask":"255.255.255.0",
             "host":"10.55.0.1","host_mac":"FF-FF-FF-FF-FF-FF","gateway":"10.55.0.254",
             "gateway_mac":"02-00-0A-37-FF-FE","machine":7,"port":39169,
             "serial":"012-200-003-255","flags":51,"beep_on_swipe":true,
             "host_mac_auto":true,"gateway_mac_auto":false,"dhcp":false,
             "card_leave_report":true,"resend_index":1,"write_guard_ok":true,"problems":[]})"},
        {"old network parameters", EncodeSetNetParamsOld(OldReaderNetParamsOf(old)), to,
         R"({"kind":"set-net-params-old","reader":"192.168.1.218","mask":"255.255.0.0",
             "host":"192.168.1.2","machine":300,"serial":"001-002-003-004",
             "beep_on_swipe":false,"problems":[]})"},
        {"target host of a range",
         EncodeSetTargetHostRange(TargetHostValuesOf(core::TargetHostDialog::CrossGateway, range),
                                  kGuard),
         to,
         R"({"kind":"set-target-host-range","first":10,"last":20,"all_readers":false,
             "host":"10.55.0.1","host_repeated":true,"host_mac":"00-1A-2B-3C-4D-5E",
             "host_mac_auto":false,"write_guard_ok":true,"problems":[]})"},
        {"old target host of every reader",
         EncodeSetTargetHostRangeOld(TargetHostValuesOf(core::TargetHostDialog::OldModel, all)), to,
         R"({"kind":"set-target-host-range-old","first":0,"last":65535,"all_readers":true,
             "host":"10.0.0.9","host_repeated":true,"problems":[]})"},

        {"reader parameters", FromHex("F1 0A370007 FFFFFF00 0A370001 0700 0CC803FF"), from,
         R"({"kind":"reader-params","reader":"10.55.0.7","mask":"255.255.255.0",
             "host":"10.55.0.1","machine":7,"serial":"012-200-003-255","problems":[]})"},
        {"gateway parameters",
         FromHex("F2 0A370007 FFFFFF00 0199 0700 0A3700FE 02000A37FFFE 0A370001 001A2B3C4D5E "
                 "03 0D 0CC803FF"),
         from,
         R"({"kind":"reader-gateway-params","reader":"10.55.0.7","mask":"255.255.255.0",
             "port":39169,"machine":7,"gateway":"10.55.0.254","gateway_mac":"02-00-0A-37-FF-FE",
             "host":"10.55.0.1","host_mac":"00-1A-2B-3C-4D-5E","search_flags":3,
             "host_mac_auto":true,"gateway_mac_auto":true,"params":13,"beep_on_swipe":true,
             "dhcp":false,"card_leave_report":true,"resend_index":1,"serial":"012-200-003-255",
             "problems":[]})"},
        {"card swipe", swipe, from,
         R"({"kind":"card-swipe","reader":"192.168.1.218","machine":5,"sequence":42,
             "card":"0B5F2E9C","card_number":"0190787228","problems":[]})"},
        {"old card swipe, a byte later", FromHex("C1 C0A801DA 0500 2A00 77 9C2E5F0B"), from,
         R"({"kind":"card-swipe-old","reader":"192.168.1.218","machine":5,"sequence":42,
             "card":"0B5F2E9C","card_number":"0190787228","problems":[]})"},
        {"16-bit card swipe", FromHex("D4 C0A801DA 0500 2A00 39300000"), from,
         R"({"kind":"card-swipe-16","reader":"192.168.1.218","machine":5,"sequence":42,
             "card":"00003039","card_number":"12345","problems":[]})"},
        {"keypad", FromHex("C2 0A000007 0100 0200 03 313223"), from,
         R"({"kind":"keypad-old","reader":"10.0.0.7","machine":1,"sequence":2,"key_count":3,
             "keys":"12#","problems":[]})"},
        {"query answer without a card", FromHex("CE 0A000007 0100 0300 00"), from,
         R"({"kind":"query-answer-old","reader":"10.0.0.7","machine":1,"sequence":3,
             "has_card":false,"problems":[]})"},
        {"query answer with a card", FromHex("DE 0A000007 0100 0400 01 04 9C2E5F0B"), from,
         R"({"kind":"query-answer","reader":"10.0.0.7","machine":1,"sequence":4,
             "has_card":true,"card_byte_count":4,"card_bytes":"9C2E5F0B","card":"0B5F2E9C",
             "card_number":"0190787228","problems":[]})"},
        // Two card bytes leave the shown number to the cards before: no card field.
        {"card leave, two bytes", FromHex("DF 0A000007 0100 0500 00 02 01FF"), from,
         R"({"kind":"card-leave","reader":"10.0.0.7","machine":1,"sequence":5,
             "card_byte_count":2,"card_bytes":"01FF","problems":[]})"},
        {"sector data", FromHex("C3 0A000007 0100 0600 05 04 01 11223344" + std::string(96, 'A')),
         from,
         (R"({"kind":"sector-data","reader":"10.0.0.7","machine":1,"sequence":6,"total":5,
             "first":4,"count":1,"card":"44332211","data":")" +
          std::string(96, 'A') + R"(","problems":[]})")},
        {"card area read", FromHex("C5 0A000007 0100 02 9C2E5F0B 03 00" + std::string(96, 'C')),
         from,
         (R"({"kind":"card-area-read","reader":"10.0.0.7","machine":1,"areas":2,
             "card":"0B5F2E9C","area":3,"result":0,"result_text":"读卡成功！","data":")" +
          std::string(96, 'C') + R"(","problems":[]})")},
        {"card area read, wrong old password", FromHex("C5 0A000007 0100 01 9C2E5F0B 03 0C"), from,
         R"({"kind":"card-area-read","reader":"10.0.0.7","machine":1,"areas":1,
             "card":"0B5F2E9C","area":3,"result":12,"result_text":"旧密码不正确！",
             "problems":[]})"},
        {"card area password changed", FromHex("CD 3A 0A000007 000000 9C2E5F0B 03 00"), from,
         R"({"kind":"card-area-update","update":"password","reader":"10.0.0.7",
             "card":"0B5F2E9C","area":3,"result":0,"result_text":"卡密码修改成功！",
             "problems":[]})"},
        {"card blocks",
         FromHex("D5 0A000007 0100 0700 0301 05 0102030405AB 11111111 22222222 33333333"), from,
         R"({"kind":"card-blocks","reader":"10.0.0.7","machine":1,"sequence":7,
             "block_flags":"0103","block_count":3,"divider":5,"card":"0102030405AB",
             "data":"111111112222222233333333","problems":[]})"},
        {"write config result", FromHex("20 0A000007 0100 00 40 06 0102030405AB"), from,
         R"({"kind":"write-config-result","reader":"10.0.0.7","machine":1,"status":0,
             "divider":64,"card":"0102030405AB","problems":[]})"},
        {"read blocks result", FromHex("21 0A000007 0100 00 40 0A 0102030405AB DEADBEEF"), from,
         R"({"kind":"read-blocks-result","reader":"10.0.0.7","machine":1,"status":0,
             "divider":64,"card":"0102030405AB","byte_count":10,"data":"DEADBEEF",
             "problems":[]})"},
        {"read blocks result, no card", FromHex("21 0A000007 0100 04 40 0A 0102030405AB"), from,
         R"({"kind":"read-blocks-result","reader":"10.0.0.7","machine":1,"status":4,
             "divider":64,"card":"0102030405AB","byte_count":10,"problems":[]})"},
        {"write blocks result", FromHex("22 0A000007 0100 01 40 06 0102030405AB"), from,
         R"({"kind":"write-blocks-result","reader":"10.0.0.7","machine":1,"status":1,
             "divider":64,"card":"0102030405AB","problems":[]})"},
        {"change password result", FromHex("23 0A000007 0100 02 40 06 0102030405AB"), from,
         R"({"kind":"change-password-result","reader":"10.0.0.7","machine":1,"status":2,
             "divider":64,"card":"0102030405AB","problems":[]})"},
        {"set read blocks result", FromHex("4A 0A000007 0100 00"), from,
         R"({"kind":"set-read-blocks-result","reader":"10.0.0.7","machine":1,"status":0,
             "problems":[]})"},
        {"set confirm", FromHex("4B"), from, R"({"kind":"set-confirm","problems":[]})"},
        {"clock", FromHex("F8 0A000007 0100 0800 05 1E 10 18 0C 00 1A"), from,
         R"({"kind":"clock","reader":"10.0.0.7","machine":1,"sequence":8,"year":26,
             "month":12,"day":24,"hour":16,"minute":30,"second":5,"problems":[]})"},
    };
}

TEST(Dissect, EveryKindOfBothDirectionsGivesItsFields) {
    for (const KindCase& c : EveryKind()) {
        // The guard is passed in so that the commands carrying one can be judged; with equal bytes
        // they show write_guard_ok as true.
        const Dissection dissection = Dissect(c.bytes, c.direction, kGuard);
        // Parsing the expected text removes its line breaks and indentation. Json keeps its keys
        // in the order of insertion and compares them in that order, so a field in the wrong place
        // fails as well as a wrong value.
        EXPECT_EQ(DissectionToJson(dissection), Json::parse(c.expected)) << c.what;
        // Fatal, because the next line dereferences the code. It ends the whole test, so the kinds
        // after a failing one are not looked at.
        ASSERT_TRUE(dissection.code.has_value()) << c.what;
        EXPECT_EQ(*dissection.code, c.bytes[0]) << c.what;
    }
}

// Cut by one byte, each kind says how many bytes it has and needs, and every field it still
// shows is the field of the whole datagram: none is read as zeros.
TEST(Dissect, ACutDatagramSaysSoAndShowsOnlyTheFieldsItHolds) {
    for (const KindCase& c : EveryKind()) {
        if (c.bytes.size() < 2) {
            continue;
        }
        const Dissection whole = Dissect(c.bytes, c.direction, kGuard);
        for (const std::size_t cut : {c.bytes.size() - 1, std::size_t{1}}) {
            const Bytes shorter(c.bytes.begin(), c.bytes.begin() + static_cast<long>(cut));
            const Dissection dissection = Dissect(shorter, c.direction, kGuard);
            // A display text cut to the two-line length or below is a cut two-line text.
            const std::string kind =
                c.bytes[0] == ToByte(CommandCode::ShowText) && cut <= showText::kSize2 ? "show-text"
                                                                                       : whole.kind;
            EXPECT_EQ(dissection.kind, kind) << c.what << " cut to " << cut;
            ASSERT_FALSE(dissection.problems.empty()) << c.what << " cut to " << cut;
            const std::string expected = "too short: " + std::to_string(cut) +
                                         (cut == 1 ? " byte, " : " bytes, ") + kind + " needs ";
            EXPECT_EQ(dissection.problems.back().rfind(expected, 0), 0U)
                << c.what << " cut to " << cut << ": " << dissection.problems.back();
            if (cut == c.bytes.size() - 1) {
                EXPECT_EQ(dissection.problems.back(), expected + std::to_string(c.bytes.size()))
                    << c.what;
            }
            const Json all = DissectionToJson(whole);
            for (const auto& [key, value] : dissection.fields) {
                ASSERT_TRUE(all.contains(key)) << c.what << " cut to " << cut << ": " << key;
                EXPECT_EQ(value, all[key]) << c.what << " cut to " << cut << ": " << key;
            }
            EXPECT_LT(dissection.fields.size(), whole.fields.size()) << c.what << " cut to " << cut;
        }
    }
}

TEST(Dissect, WrongChecksAndGuardsAreShownWithoutTheGuard) {
    const ClockBytes clock{
        .year = 26, .month = 12, .day = 24, .hour = 16, .minute = 30, .second = 5};
    Bytes badClock = EncodeSetClock({0, 0}, clock, kGuard);
    // Flips the lowest bit of the check byte. The right value is the exclusive or of the six clock
    // bytes, 1A, 0C, 18, 10, 1E and 05, which is 05, so the datagram now holds 04 and the message
    // names both.
    badClock[setClock::kCheck] ^= 0x01;
    Bytes badPassword = EncodeSetAdminPassword({1, 0}, {0x79, 0x42, 0x50}, kGuard);
    // Here the highest bit is flipped: 79 xor 42 xor 50 is 6b, and 6b becomes eb. The machine
    // number is not part of the check, since its 1 would give 6a.
    badPassword[adminPassword::kCheck] ^= 0x80;
    // Differs from kGuard in the last byte alone, DE against DF, so a comparison that stopped
    // after three bytes would accept it.
    const WriteGuard otherGuard{0x13, 0x57, 0x9B, 0xDE};
    const Bytes otherSite = EncodeSetAdminPassword({1, 0}, {0x79, 0x42, 0x50}, otherGuard);

    struct Case {
        const char* what;
        Bytes bytes;
        // The field that must turn false. The check byte and the guard are judged separately, each
        // with a field of its own.
        const char* key;
        bool ok;
        const char* problem;
    };
    const Case cases[] = {
        {"clock check", badClock, "check_ok", false, "check byte wrong: 04, the data give 05"},
        {"password check", badPassword, "check_ok", false,
         "check byte wrong: eb, the data give 6b"},
        {"another site's guard", otherSite, "write_guard_ok", false, "write guard wrong"},
    };
    for (const Case& c : cases) {
        const Json json = DissectionToJson(Dissect(c.bytes, Direction::ToReader, kGuard));
        EXPECT_EQ(json[c.key], c.ok) << c.what;
        // The array has exactly one entry, so a wrong check byte must not make the guard count as
        // wrong too, nor the other way round.
        EXPECT_EQ(json["problems"], Json::array({c.problem})) << c.what;
        // The guard is a key: neither its bytes nor their text may show.
        const std::string shown = json.dump();
        // These are the first three bytes of both guards used here, so one search covers the guard
        // in the datagram and the one passed in. Upper and lower case are searched separately
        // because the check bytes are printed in lower case and the data fields in upper case.
        EXPECT_EQ(shown.find("13579B"), std::string::npos) << c.what;
        EXPECT_EQ(shown.find("13579b"), std::string::npos) << c.what;
    }
    // Without the site's guard it can be judged neither right nor wrong.
    const Json unknown = DissectionToJson(Dissect(otherSite, Direction::ToReader));
    // The field has three states: true, false, and null when no guard was given to compare with.
    // It stays in the JSON, so a reader can see that the command carries a guard.
    EXPECT_TRUE(unknown["write_guard_ok"].is_null());
    // Not being able to judge is no problem of the datagram, so the list stays empty although
    // these bytes hold another site's guard.
    EXPECT_EQ(unknown["problems"], Json::array());
}

TEST(Dissect, UnknownCodesTrailingBytesAndOverlongReports) {
    Bytes overlong = FromHex("D1 C0A801DA 0500 2A00 9C2E5F0B");
    overlong.resize(300, 0xEE);
    Bytes longBeep = EncodeBeep({5, 0}, 0);
    longBeep.push_back(0);
    struct Case {
        const char* what;
        Bytes bytes;
        Direction direction;
        const char* expected;
    };
    const Case cases[] = {
        {"a report code sent as a command", FromHex("D1 00"), Direction::ToReader,
         R"({"kind":"","problems":["unknown command code d1"]})"},
        {"a command code from a reader", FromHex("A5"), Direction::FromReader,
         R"({"kind":"","problems":["unknown report code a5: the console ignores it"]})"},
        {"empty", Bytes{}, Direction::FromReader, R"({"kind":"","problems":["empty datagram"]})"},
        {"a byte after a command", longBeep, Direction::ToReader,
         R"json({"kind":"beep","machine":5,"sound":"短滴一声","sound_number":0,
             "problems":["1 byte after the end of beep (4 bytes)"]})json"},
        {"a report past the receive buffer", overlong, Direction::FromReader,
         R"({"kind":"card-swipe","reader":"192.168.1.218","machine":5,"sequence":42,
             "card":"0B5F2E9C","card_number":"0190787228",
             "problems":["only the first 269 of 300 bytes are read"]})"},
        {"an area update of another kind", FromHex("CD 3B 0A000007 000000 9C2E5F0B 03 00"),
         Direction::FromReader,
         R"({"kind":"card-area-update","update":"other",
             "problems":["update kind 3b is neither 3a nor 3d: the console ignores it"]})"},
        {"a text whose fixed byte is not 20", FromHex("5A 0100 00 15" + std::string(68, '4')),
         Direction::ToReader,
         R"({"kind":"show-text","machine":1,"sound":"短滴一声","sound_number":0,
             "line_byte":21,"text":"DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD",
             "problems":["byte 4 is 21, not 20"]})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DissectionToJson(Dissect(c.bytes, c.direction, kGuard)), Json::parse(c.expected))
            << c.what;
    }
}

TEST(Dissect, CapturedDirectionByPortsThenByCodeThenBySender) {
    constexpr std::uint16_t kPort = 39169;
    const std::array<std::uint8_t, 4> reader{10, 0, 0, 7};
    const std::array<std::uint8_t, 4> console{10, 0, 0, 1};
    const Bytes readClock = EncodeReadClock({7, 0});
    const Bytes keypad = FromHex("D2 0A000007 0100 0200 00");
    const Bytes writeResult = FromHex("22 0A000007 0100 00 40 06 0102030405AB");
    struct Case {
        const char* what;
        std::uint16_t sourcePort;
        std::uint16_t destinationPort;
        Bytes bytes;
        const std::array<std::uint8_t, 4>& from;
        std::optional<Direction> expected;
    };
    const Case cases[] = {
        {"to the port", 50000, kPort, keypad, reader, Direction::ToReader},
        {"from the port", kPort, 50000, readClock, console, Direction::FromReader},
        {"neither port", 50000, 50001, readClock, console, std::nullopt},
        {"both, a command-only code", kPort, kPort, FromHex("A5"), console, Direction::ToReader},
        {"both, a report-only code", kPort, kPort, FromHex("D1 0A000007"), reader,
         Direction::FromReader},
        {"both, d2 carrying its sender", kPort, kPort, keypad, reader, Direction::FromReader},
        {"both, d2 from the console", kPort, kPort, readClock, console, Direction::ToReader},
        {"both, a card result", kPort, kPort, writeResult, reader, Direction::FromReader},
        {"both, a reader's 4b alone", kPort, kPort, FromHex("4B"), reader, Direction::FromReader},
        {"both, an empty datagram", kPort, kPort, Bytes{}, reader, Direction::FromReader},
        {"both, a card command", kPort, kPort, FromHex("22 0A00 00 02 00 11223344 13579BDF"),
         console, Direction::ToReader},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CapturedDirection(c.sourcePort, c.destinationPort, kPort, c.bytes, c.from),
                  c.expected)
            << c.what;
    }
}

TEST(Dissect, OnlyTheSettingChangesCarryTheGuard) {
    // Codes as commands. Several of them, such as 0x20, 0x22 and 0xC3, are report codes too, and
    // CarriesWriteGuard is given no direction, so a caller has to know that it holds a command
    // before asking.
    const std::uint8_t guarded[] = {0x0F, 0x1E, 0x20, 0x22, 0x23, 0x4A, 0xC3, 0xE8, 0xF9};
    for (const std::uint8_t code : guarded) {
        // Converted to int so that a failure prints a number; streamed as it is, the byte would
        // appear as a character, and 0x20 as a blank.
        EXPECT_TRUE(CarriesWriteGuard(code)) << int{code};
    }
    // Holds commands that read or act without changing a setting, such as 0x21 for reading blocks
    // and 0xD2 for reading the clock, and also 0xD1, which is no command code at all.
    const std::uint8_t unguarded[] = {0x21, 0x4B, 0x5A, 0x69, 0x78, 0x96, 0xA5,
                                      0xA6, 0xD2, 0xE1, 0xF0, 0xD1, 0x00};
    for (const std::uint8_t code : unguarded) {
        EXPECT_FALSE(CarriesWriteGuard(code)) << int{code};
    }
}

}  // namespace
}  // namespace t55::protocol
