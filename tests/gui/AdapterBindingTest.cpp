// The adapter choice and the endpoint without the main window: the list shows the adapters with
// the last one chosen, only the operator's pick binds, and the opening at start tells a taken
// port apart from other failures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "ui/AdapterBinding.h"

namespace t55::ui {
namespace {

using t55::testing::Str;

class NoView final : public session::ReceiveView {
public:
    std::string machineText() const override { return "0"; }
    void showReport(const std::string&) override {}
    void showCardNumber(const std::string&) override {}
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow&) override {}
    void openMessage(const std::string&, std::function<void()> closed) override { closed(); }
};

std::vector<net::AdapterInfo> Adapters(std::vector<std::string> addresses) {
    std::vector<net::AdapterInfo> adapters;
    for (std::string& address : addresses) {
        net::AdapterInfo adapter;
        adapter.IpAddress = std::move(address);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

class AdapterBindingTest : public t55::testing::RecordedSessionTest<NoView> {
protected:
    QComboBox list;
};

TEST_F(AdapterBindingTest, TheListShowsTheLastAdapterAndOnlyThePickBinds) {
    AdapterBinding binding(
        list,
        [] {
            return Adapters({"10.55.0.1", "192.168.1.5", "127.0.0.1"});
        },
        *session);
    ASSERT_TRUE(binding.listAdapters());
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(Str(list.itemText(0)), "10.55.0.1");
    EXPECT_EQ(Str(list.currentText()), "127.0.0.1");
    EXPECT_TRUE(log.adapterBinds.empty()) << "listing binds nothing";

    list.setCurrentIndex(1);
    binding.bindToChosen();
    EXPECT_EQ(log.adapterBinds, std::vector<std::string>{"192.168.1.5"});
}

TEST_F(AdapterBindingTest, AListThatCannotBeHadLeavesTheChoiceAsItWas) {
    list.addItem(QStringLiteral("before"));
    for (const bool throws : {true, false}) {
        SCOPED_TRACE(throws ? "the list fails" : "no adapter");
        AdapterBinding binding(
            list,
            [throws]() -> std::vector<net::AdapterInfo> {
                if (throws) {
                    throw std::runtime_error("no adapters today");
                }
                return {};
            },
            *session);
        EXPECT_FALSE(binding.listAdapters());
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(Str(list.itemText(0)), "before");
    }
}

TEST_F(AdapterBindingTest, OpeningAtStartTellsATakenPortFromOtherFailures) {
    AdapterBinding binding(
        list, [] { return Adapters({"127.0.0.1"}); }, *session);
    EXPECT_TRUE(binding.openAtStart());
    EXPECT_EQ(log.opens, std::vector<std::uint16_t>{39169});

    endpoint->openResult = net::OpenResult::AddressInUse;
    EXPECT_FALSE(binding.openAtStart());

    endpoint->openResult = net::OpenResult::Failed;
    endpoint->openMessage = "Permission denied";
    try {
        binding.openAtStart();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Permission denied");
    }
}

}  // namespace
}  // namespace t55::ui
