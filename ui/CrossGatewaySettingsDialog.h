// CrossGatewaySettingsDialog, the dialog that edits every network setting of one cross-gateway
// reader before the main window broadcasts them (cmdSetNetParams).
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <span>

#include "protocol/NetParams.h"
#include "ui/CheckFeedback.h"
#include "ui/ControlTable.h"
#include "ui/Lookups.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace t55::ui {

class Prompter;

inline constexpr int kCrossGatewaySettingsClientWidth = 640;
inline constexpr int kCrossGatewaySettingsClientHeight = 548;

struct CrossGatewaySettingsControls {
    QLineEdit* machineNumberEdit = nullptr;
    std::array<QLineEdit*, 4> readerIpOctets{};
    std::array<QLineEdit*, 4> subnetMaskOctets{};
    QCheckBox* dhcpCheckBox = nullptr;
    // The computer that receives the reader's card reports.
    QGroupBox* targetHostGroupBox = nullptr;
    std::array<QLineEdit*, 4> targetHostIpOctets{};
    QPushButton* localIpButton = nullptr;    // fills in this computer's IP
    QPushButton* broadcastButton = nullptr;  // every host: 255.255.255.255, FF-FF-FF-FF-FF-FF
    QRadioButton* targetHostMacAutoRadioButton = nullptr;    // searched by the reader
    QRadioButton* targetHostMacLockedRadioButton = nullptr;  // specified and locked
    std::array<QLineEdit*, 6> targetHostMacOctets{};
    QPushButton* localMacButton = nullptr;  // fills in this computer's MAC
    QGroupBox* gatewayGroupBox = nullptr;
    std::array<QLineEdit*, 4> gatewayIpOctets{};
    QPushButton* gatewayMacButton = nullptr;  // asks the gateway's MAC for its IP
    QRadioButton* gatewayMacAutoRadioButton = nullptr;
    QRadioButton* gatewayMacLockedRadioButton = nullptr;
    std::array<QLineEdit*, 6> gatewayMacOctets{};
    QPushButton* localGatewaysButton = nullptr;  // shows this computer's gateways
    QCheckBox* beepOnSwipeCheckBox = nullptr;
    QComboBox* resendComboBox = nullptr;     // resend while a card is present
    QComboBox* cardLeaveComboBox = nullptr;  // report when the card leaves
    QLineEdit* portEdit = nullptr;
    QLineEdit* factorySerialEdit = nullptr;  // read only
    QPushButton* okButton = nullptr;         // "change and download"
    QPushButton* cancelButton = nullptr;
};

class CrossGatewaySettingsDialog final : public QDialog {
    Q_OBJECT

public:
    CrossGatewaySettingsDialog(Prompter& prompter, LookupServices lookups,
                               const protocol::ReaderNetSettings& settings, QWidget* parent);

    using ControlTableEntry =
        ControlEntry<CrossGatewaySettingsDialog, CrossGatewaySettingsControls>;
    // Every named control: its object name, its member, and the handler its click runs.
    static std::span<const ControlTableEntry> controlTable();

    const CrossGatewaySettingsControls& controls() const { return c_; }
    // The record the dialog returned; set once it closed with OK. (Not `result()`: that is
    // QDialog's accepted-or-rejected code.)
    const std::optional<protocol::ReaderNetSettings>& settings() const { return settings_; }
    // What that record's boxes hold, as the checks passed them; set with settings().
    const std::optional<protocol::ReaderNetParams>& params() const { return params_; }
    // The record as the boxes hold it now, before the OK checks.
    protocol::ReaderNetSettings typed() const;

private:
    void confirm();
    void showLocalGateways();
    void fillLocalIp();
    void fillLocalMac();
    void fillGatewayMac();
    void fillBroadcastHost();

    Prompter& prompter_;
    LookupServices lookups_;
    CrossGatewaySettingsControls c_;
    FieldEdits fieldEdits_;
    std::optional<protocol::ReaderNetSettings> settings_;
    std::optional<protocol::ReaderNetParams> params_;
};

}  // namespace t55::ui
