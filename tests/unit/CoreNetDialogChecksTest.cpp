// The OK checks of the network-parameter dialogs: their order, messages, boxes and what happens
// to the box, the values they pass on, and the records they confirm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NetDialogChecks.h"
#include "protocol/NetParams.h"

namespace t55::core {
namespace {

// Drives the OK checks of the reader, old-reader and target-host dialogs, then the records they
// confirm. The Good functions give texts that pass, With changes a copy of them for one case, and
// ExpectResults compares the outcome with no failure or with the expected message, box and action.
// Several cases spoil two boxes at once, so that the failure reported shows which check comes
// first. The last test covers what happens to MAC texts once a dialog is confirmed.
ReaderNetTexts GoodReader() {
    ReaderNetTexts t;
    t.machine = "00258";
    t.port = "39169";
    // Four boxes per address in dialog order. The reader's own address starts at 0 and the gateway
    // at 12.
    t.ip = {"010", "055", "000", "007", "255", "255", "255", "000",
            "010", "055", "000", "100", "010", "055", "000", "001"};
    t.hostMac = {"", "", "", "", "", ""};  // not looked at while automatic
    // This x passes while the gateway MAC is automatic. The case that only sets gatewayMacLocked
    // relies on it to fail at box 0, so a valid text here would break that case.
    t.gatewayMac = {"x", "", "", "", "", ""};
    return t;
}

// The old dialog has twelve address boxes and no gateway: the reader's address, the mask, then the
// target host from box 8.
OldReaderNetTexts GoodOld() {
    return {"00005",
            {"010", "000", "000", "007", "255", "255", "255", "000", "192", "168", "1", "100"}};
}

// The range is on and the MAC is not locked by default, so cases set those flags only when they
// need the opposite.
TargetHostTexts GoodBatch() {
    TargetHostTexts t;
    t.first = "1";
    t.last = "5";
    t.host = {"192", "168", "1", "100"};
    return t;
}

// A bare Field stands for a field with one box. Fields of several boxes are given with the index
// of the box, counted from 0.
CheckFailure Fail(const char* message, FieldBox field, FieldAction action) {
    return CheckFailure{message, field, action};
}

// The check has already run when a row is built, so the table holds finished results and a wrong
// one does not stop the rows after it.
struct Case {
    const char* name;
    CheckResult got;
    CheckResult expected;
};

void ExpectResults(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // An empty result has no message to read, so a pass is printed as a word.
        EXPECT_EQ(c.got, c.expected) << c.name << ": " << (c.got ? c.got->message : "passed");
    }
}

// The texts are taken by value, so a change stays in its own case and the next one starts from
// good texts again.
template <class T, class Change>
T With(T texts, Change change) {
    change(texts);
    return texts;
}

TEST(ReaderNetDialog, ChecksInOrderWithTheirBoxes) {
    const ReaderNetTexts good = GoodReader();
    ExpectResults({
        {"all good", CheckReaderNetDialog(good), std::nullopt},
        {"machine first",
         CheckReaderNetDialog(With(good,
                                   [](auto& t) {
                                       // A lone space counts as empty. The port is empty as well,
                                       // so the machine number in the result proves that it is
                                       // checked first.
                                       t.machine = " ";
                                       t.port = "";
                                   })),
         Fail("机号不能为空", Field::MachineNumber, FieldAction::Empty)},
        {"port: more than five characters are fine, above 65535 is not",
         CheckReaderNetDialog(With(good, [](auto& t) { t.port = "0065536"; })),
         Fail("端口号不能大于65535", Field::ReaderPort, FieldAction::SelectAll)},
        {"port before the addresses",
         CheckReaderNetDialog(With(good,
                                   [](auto& t) {
                                       // Both the port and the first address box are wrong, and
                                       // the port is the one reported.
                                       t.port = "x";
                                       t.ip[0] = "";
                                   })),
         Fail("端口号必须为数字", Field::ReaderPort, FieldAction::SelectAll)},
        {"addresses in box order",
         CheckReaderNetDialog(With(good,
                                   [](auto& t) {
                                       // Box 14 is the gateway's third, 14 - 12 = 2. Box 15 is
                                       // empty, yet box 14 is reported: each box gets its full
                                       // check before the next, rather than a pass for empty boxes
                                       // first.
                                       t.ip[14] = "256";
                                       t.ip[15] = "";
                                   })),
         Fail("输入不能大于255", {Field::Gateway, 2}, FieldAction::SelectAll)},
        {"a locked host MAC is checked",
         CheckReaderNetDialog(With(good,
                                   [](auto& t) {
                                       // Locking makes the MAC texts count. The gateway MAC still
                                       // holds its x but is not locked, so the fault found is GG
                                       // in box 3.
                                       t.hostMacLocked = true;
                                       t.hostMac = {"02", "00", "0A", "GG", "00", "01"};
                                   })),
         Fail("输入必须为十六进制字母或数字", {Field::HostMac, 3}, FieldAction::SelectAll)},
        {"a locked gateway MAC after the host's",
         CheckReaderNetDialog(With(good, [](auto& t) { t.gatewayMacLocked = true; })),
         Fail("输入必须为十六进制字母或数字", {Field::GatewayMac, 0}, FieldAction::SelectAll)},
        {"first octet 0", CheckReaderNetDialog(With(good, [](auto& t) { t.ip[0] = "0"; })),
         Fail("请指定一个介于1 和 223之间的数值", {Field::ReaderAddress, 0},
              FieldAction::SelectAll)},
        {"first octet 224", CheckReaderNetDialog(With(good, [](auto& t) { t.ip[0] = "224"; })),
         Fail("请指定一个介于1 和 223之间的数值", {Field::ReaderAddress, 0},
              FieldAction::SelectAll)},
        {"a negative first octet passes the number check but not this one",
         CheckReaderNetDialog(With(good, [](auto& t) { t.ip[0] = "-1"; })),
         Fail("请指定一个介于1 和 223之间的数值", {Field::ReaderAddress, 0},
              FieldAction::SelectAll)},
        {"255 with another octet",
         CheckReaderNetDialog(With(good,
                                   [](auto& t) {
                                       t.ip[0] = t.ip[1] = t.ip[2] = "255";
                                       t.ip[3] = "254";
                                   })),
         Fail("请指定一个介于1 和 223之间的数值", {Field::ReaderAddress, 0},
              FieldAction::SelectAll)},
        {"255.255.255.255 passes",
         CheckReaderNetDialog(With(good,
                                   [](auto& t) {
                                       t.ip[0] = "255";
                                       // The leading space shows that the exception compares
                                       // numbers, not the typed characters.
                                       t.ip[1] = " 255";
                                       t.ip[2] = "255";
                                       t.ip[3] = "255";
                                   })),
         std::nullopt},
    });
}

TEST(ReaderNetDialog, GatewayLookupChecksItsFourBoxes) {
    EXPECT_EQ(CheckGatewayLookup({"10", "55", "0", "1"}), std::nullopt);
    EXPECT_EQ(CheckGatewayLookup({"10", "", "x", "1"}),
              Fail("网关IP地址输入不能为空", {Field::Gateway, 1}, FieldAction::Empty));
    EXPECT_EQ(CheckGatewayLookup({"10", "5", "x", "1"}),
              Fail("网关IP地址输入必须为数字", {Field::Gateway, 2}, FieldAction::SelectAll));
    EXPECT_EQ(CheckGatewayLookup({"10", "5", "0", "300"}),
              Fail("网关IP地址输入不能大于255", {Field::Gateway, 3}, FieldAction::SelectAll));
    const auto read = ReadGatewayLookup({"010", " 55", "-1", "$1"});
    ASSERT_FALSE(read.refused);
    EXPECT_EQ(read.value, (Ipv4Address{10, 55, 255, 1}));
    EXPECT_EQ(ReadGatewayLookup({"10", "5", "0", "300"}).refused,
              CheckGatewayLookup({"10", "5", "0", "300"}));
}

// The machine number is limited to 65535, and box 11 is the last of the target host, 11 - 8 = 3.
// Here four times 255 gets no exception and fails the 1 to 223 rule for the first octet.
TEST(OldReaderNetDialog, ChecksInOrderAndNoBroadcastException) {
    const OldReaderNetTexts good = GoodOld();
    ExpectResults({
        {"all good", CheckOldReaderNetDialog(good), std::nullopt},
        {"machine", CheckOldReaderNetDialog(With(good, [](auto& t) { t.machine = "65536"; })),
         Fail("机号不能大于65535", Field::MachineNumber, FieldAction::SelectAll)},
        {"host box", CheckOldReaderNetDialog(With(good, [](auto& t) { t.ip[11] = "a"; })),
         Fail("输入必须为数字", {Field::TargetHost, 3}, FieldAction::SelectAll)},
        {"255.255.255.255 refused",
         CheckOldReaderNetDialog(
             With(good, [](auto& t) { t.ip[0] = t.ip[1] = t.ip[2] = t.ip[3] = "255"; })),
         Fail("请指定一个介于1 和 223之间的数值", {Field::ReaderAddress, 0},
              FieldAction::SelectAll)},
    });
}

// The range boxes are trimmed before they are checked, so "9 " is a number and two spaces are
// empty. First and last are not compared, so 9 to 5 passes. An empty range box is answered with
// SelectAll, unlike an empty host or MAC box, which gets Empty.
TEST(TargetHostDialog, RangeOnTrimmedTextsThenHostThenMac) {
    const TargetHostTexts good = GoodBatch();
    using D = TargetHostDialog;
    ExpectResults({
        {"all good", CheckTargetHostDialog(D::CrossGateway, good), std::nullopt},
        {"first above last passes",
         CheckTargetHostDialog(D::CrossGateway, With(good, [](auto& t) { t.first = "9 "; })),
         std::nullopt},
        {"empty first",
         CheckTargetHostDialog(D::CrossGateway, With(good, [](auto& t) { t.first = "  "; })),
         Fail("启始机号输入框不能为空！", Field::FirstMachineNumber, FieldAction::SelectAll)},
        {"empty last", CheckTargetHostDialog(D::OldModel, With(good, [](auto& t) { t.last = ""; })),
         Fail("结束机号输入框不能为空！", Field::LastMachineNumber, FieldAction::SelectAll)},
        {"letters", CheckTargetHostDialog(D::OldModel, With(good, [](auto& t) { t.last = "a"; })),
         Fail("机号输入只能为数字，请重新输入！", Field::LastMachineNumber,
              FieldAction::SelectAll)},
        {"above 65535",
         CheckTargetHostDialog(D::OldModel, With(good, [](auto& t) { t.first = "65536"; })),
         Fail("机号不能大于65535，请重新输入！", Field::FirstMachineNumber,
              FieldAction::SelectAll)},
        {"all readers: the range boxes are not looked at",
         CheckTargetHostDialog(D::OldModel, With(good,
                                                 [](auto& t) {
                                                     // Without the range, letters in the first box do no
                                                     // harm, because neither range box is read.
                                                     t.range = false;
                                                     t.first = "abc";
                                                 })),
         std::nullopt},
        {"the cross-gateway dialog's host boxes",
         CheckTargetHostDialog(D::CrossGateway, With(good, [](auto& t) { t.host[0] = ""; })),
         Fail("输入不能为空", {Field::TargetHost, 0}, FieldAction::Empty)},
        {"the old-model dialog's host boxes",
         CheckTargetHostDialog(D::OldModel, With(good, [](auto& t) { t.host[3] = "256"; })),
         Fail("输入不能大于255", {Field::TargetHost, 3}, FieldAction::SelectAll)},
        {"a locked MAC of three digits passes",
         CheckTargetHostDialog(D::CrossGateway, With(good,
                                                     [](auto& t) {
                                                         t.macLocked = true;
                                                         // The MAC check here sets no limit of two digits per
                                                         // box, so FFF goes through.
                                                         t.mac = {"FFF", "1", "2", "3", "4", "5"};
                                                     })),
         std::nullopt},
        {"a locked MAC box empty",
         CheckTargetHostDialog(D::CrossGateway, With(good,
                                                     [](auto& t) {
                                                         // Box 2 is the empty one, and the good boxes before
                                                         // it are passed over.
                                                         t.macLocked = true;
                                                         t.mac = {"1", "2", "", "3", "4", "5"};
                                                     })),
         Fail("输入不能为空", {Field::HostMac, 2}, FieldAction::Empty)},
        {"the old-model dialog has no MAC",
         CheckTargetHostDialog(D::OldModel, With(good, [](auto& t) { t.macLocked = true; })),
         std::nullopt},
    });
}

// What the checks let through is what the datagrams carry: octets and MAC groups as their low
// eight bits, machine numbers and ports by the two-byte rule, range texts trimmed.
TEST(NetDialogValues, TheChecksPassOnTheValuesTheyRead) {
    ReaderNetTexts reader = GoodReader();
    reader.machine = "-5";  // no lower bound: FB 00
    reader.ip[4] = "-1";
    reader.ip[13] = "$37";
    reader.gatewayMacLocked = true;
    reader.gatewayMac = {"2", "0", "0a", "37", "0FF", "fe"};
    const auto read = ReadReaderNetDialog(reader);
    ASSERT_FALSE(read.refused) << read.refused->message;
    ReaderNetValues expected;
    expected.machine = 0x00FB;
    expected.port = 39169;
    expected.reader = {10, 55, 0, 7};
    expected.mask = {255, 255, 255, 0};
    expected.host = {10, 55, 0, 100};
    expected.gateway = {10, 0x37, 0, 1};
    expected.hostMac = kAutomaticMac;
    expected.gatewayMac = {0x02, 0x00, 0x0A, 0x37, 0xFF, 0xFE};
    EXPECT_EQ(read.value, expected);

    const auto old = ReadOldReaderNetDialog(GoodOld());
    ASSERT_FALSE(old.refused);
    EXPECT_EQ(old.value,
              (OldReaderNetValues{5, {10, 0, 0, 7}, {255, 255, 255, 0}, {192, 168, 1, 100}}));

    using D = TargetHostDialog;
    TargetHostTexts batch = GoodBatch();
    batch.first = " 7 ";
    batch.macLocked = true;
    batch.mac = {"12", "34", "56", "78", "9a", "BC"};
    const MacAddress locked{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    TargetHostTexts every = batch;
    every.range = false;
    every.first = "not read";
    struct BatchCase {
        const char* name;
        D dialog;
        TargetHostTexts texts;
        TargetHostValues expected;
    };
    const BatchCase cases[] = {
        {"a range, MAC locked", D::CrossGateway, batch, {7, 5, {192, 168, 1, 100}, true, locked}},
        {"every reader", D::CrossGateway, every, {0, 0xFFFF, {192, 168, 1, 100}, true, locked}},
        {"the old model's MAC stays automatic",
         D::OldModel,
         batch,
         {7, 5, {192, 168, 1, 100}, false, kAutomaticMac}},
    };
    for (const BatchCase& c : cases) {
        const auto got = ReadTargetHostDialog(c.dialog, c.texts);
        ASSERT_FALSE(got.refused) << c.name;
        EXPECT_EQ(got.value, c.expected) << c.name;
    }
}

TEST(NetDialogValues, ARefusalIsTheCheckOfTheDialog) {
    const ReaderNetTexts reader = With(GoodReader(), [](auto& t) { t.port = "abc"; });
    EXPECT_EQ(ReadReaderNetDialog(reader).refused, CheckReaderNetDialog(reader));
    const OldReaderNetTexts old = With(GoodOld(), [](auto& t) { t.ip[0] = "0"; });
    EXPECT_EQ(ReadOldReaderNetDialog(old).refused, CheckOldReaderNetDialog(old));
    const TargetHostTexts batch = With(GoodBatch(), [](auto& t) { t.last = ""; });
    EXPECT_EQ(ReadTargetHostDialog(TargetHostDialog::OldModel, batch).refused,
              CheckTargetHostDialog(TargetHostDialog::OldModel, batch));
    for (const CheckResult& refused :
         {ReadReaderNetDialog(reader).refused, ReadOldReaderNetDialog(old).refused,
          ReadTargetHostDialog(TargetHostDialog::OldModel, batch).refused}) {
        EXPECT_TRUE(refused.has_value());
    }
}

TEST(ConfirmedRecords, AutomaticMacsBecomeFfAndLockedOnesAreTrimmed) {
    protocol::ReaderNetSettings typed;
    typed.hostMacAuto = true;
    // These texts are dropped on confirming, since an automatic MAC is stored as six times "ff" in
    // lower case.
    typed.hostMac = {"1", "2", "3", "4", "5", "6"};
    typed.gatewayMacAuto = false;
    // Spaces on either side are removed, while the case of the digits is kept.
    typed.gatewayMac = {" 0A", "0B ", "0C", "0D", "0E", "0F"};
    const auto confirmed = protocol::ConfirmedReaderNetSettings(typed);
    EXPECT_EQ(confirmed.hostMac, (protocol::MacTexts{"ff", "ff", "ff", "ff", "ff", "ff"}));
    EXPECT_EQ(confirmed.gatewayMac, (protocol::MacTexts{"0A", "0B", "0C", "0D", "0E", "0F"}));

    protocol::TargetHostBatch batch;
    batch.hostMacAuto = false;
    batch.hostMac = {"1", "2", "3", "4", "5", "6"};
    // The cross-gateway dialog can lock a MAC, so its texts survive confirming.
    EXPECT_EQ(protocol::ConfirmedTargetHostBatch(TargetHostDialog::CrossGateway, batch).hostMac,
              batch.hostMac);
    // The old-model dialog has no MAC, so confirming sets it to automatic even when the batch says
    // otherwise.
    EXPECT_TRUE(protocol::ConfirmedTargetHostBatch(TargetHostDialog::OldModel, batch).hostMacAuto);
}

}  // namespace
}  // namespace t55::core
