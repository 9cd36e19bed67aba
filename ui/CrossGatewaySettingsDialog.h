// CrossGatewaySettingsDialog, the dialog that edits every network setting of one cross-gateway reader before
// the main window broadcasts them (cmdSetNetParams).
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "protocol/NetParams.h"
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
    QLineEdit* Edit1 = nullptr;  // machine number
    // EditIp1 to EditIp16: reader address, subnet mask, target host, gateway.
    std::array<QLineEdit*, 16> EditIp{};
    QCheckBox* CheckBox2 = nullptr;  // DHCP
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* Button4 = nullptr;        // this computer's IP
    QPushButton* Button7 = nullptr;        // broadcast
    QRadioButton* RadioButton5 = nullptr;  // host MAC searched automatically
    QRadioButton* RadioButton6 = nullptr;  // host MAC specified and locked
    // EditMac1 to EditMac12: target host MAC, gateway MAC.
    std::array<QLineEdit*, 12> EditMac{};
    QPushButton* Button5 = nullptr;  // this computer's MAC
    QGroupBox* GroupBox3 = nullptr;
    QRadioButton* RadioButton3 = nullptr;  // gateway MAC searched automatically
    QRadioButton* RadioButton4 = nullptr;  // gateway MAC specified and locked
    QPushButton* Button6 = nullptr;        // the gateway's MAC from its IP
    QPushButton* Button3 = nullptr;        // this computer's gateways
    QCheckBox* CheckBox1 = nullptr;        // beep on swipe
    QComboBox* ComboBox2 = nullptr;        // resend while a card is present
    QComboBox* ComboBox1 = nullptr;        // card-leave report
    QLineEdit* Edit2 = nullptr;            // port
    QLineEdit* Edit3 = nullptr;            // factory serial, read only
    QPushButton* Button1 = nullptr;        // change and download: OK
    QPushButton* Button2 = nullptr;        // exit: cancel
};

class CrossGatewaySettingsDialog final : public QDialog {
    Q_OBJECT

public:
    CrossGatewaySettingsDialog(Prompter& prompter, LookupServices lookups, const protocol::ReaderNetSettings& settings,
           QWidget* parent);

    const CrossGatewaySettingsControls& Controls() const { return c_; }
    // The record the dialog returned; set once it closed with OK.
    const std::optional<protocol::ReaderNetSettings>& Result() const { return result_; }
    // The record as the boxes hold it now, before the OK checks.
    protocol::ReaderNetSettings Typed() const;

    void Button1Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

private:
    Prompter& prompter_;
    LookupServices lookups_;
    CrossGatewaySettingsControls c_;
    std::optional<protocol::ReaderNetSettings> result_;
};

}  // namespace t55::ui
