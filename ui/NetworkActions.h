// The network-parameter actions of the main window: one reader's settings through its model's
// dialog, and the target host of a range of readers; each datagram broadcast, then a notice.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "core/ReaderTable.h"
#include "ui/Lookups.h"

class QWidget;

namespace t55::ui {

class Prompter;

// The notices after a network-parameter datagram went out.
inline const QString kNetParamsSentNotice = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "Messages",
    "提示：广播式发送更改信息至读卡器，由于广播式信息在网络中的延迟，读卡器将在0~5秒内响应，请稍候"
    "......"));
inline const QString kTargetHostSentNotice = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "Messages",
    "提示：已发送更改目标电脑IP地址信息至读卡器，请稍候搜寻所有读卡器以刷新最新参数！"));
inline const QString kSelectRowToChangeMessage =
    QString::fromUtf8(QT_TRANSLATE_NOOP("Messages", "请先选择需要更改的行"));

class NetworkActions final : public QObject {
    Q_OBJECT

public:
    // Sends a datagram to 255.255.255.255 at the console's port; a failure throws, as the
    // window's every send does.
    using Broadcast = std::function<void(std::span<const std::uint8_t> bytes)>;

    // `owner` is the dialogs' and boxes' parent; it and `prompter` must outlive this.
    NetworkActions(QWidget& owner, Prompter& prompter, LookupServices lookups,
                   std::array<std::uint8_t, 4> writeGuard, Broadcast broadcast);

    // The selected reader of `readers` through CrossGatewaySettingsDialog (a row with a gateway)
    // or OldModelSettingsDialog; without a selection, only the message.
    void changeReaderSettings(const core::ReaderTable& readers);
    // A range of readers through CrossGatewayTargetHostDialog or OldModelTargetHostDialog.
    void setCrossGatewayTargetHosts();
    void setOldModelTargetHosts();

signals:
    // A datagram went out; `notice` (in the window's language) says what to expect.
    void noticeSent(const QString& notice);

private:
    void send(std::span<const std::uint8_t> bytes, const QString& notice);

    QWidget& owner_;
    Prompter& prompter_;
    LookupServices lookups_;
    std::array<std::uint8_t, 4> writeGuard_;
    Broadcast broadcast_;
};

}  // namespace t55::ui
