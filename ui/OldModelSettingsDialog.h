// OldModelSettingsDialog, the dialog that edits the network settings of one old-model reader (a model
// without gateway support) before the main window broadcasts them (cmdSetNetParamsOld).
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "protocol/NetParams.h"
#include "ui/Lookups.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace t55::ui {

class Prompter;

inline constexpr int kOldModelSettingsClientWidth = 560;
inline constexpr int kOldModelSettingsClientHeight = 300;

struct OldModelSettingsControls {
    QLineEdit* Edit1 = nullptr;  // machine number
    // Edit2 to Edit13: reader address, subnet mask, the computer that receives card reports.
    std::array<QLineEdit*, 12> EditIp{};
    QPushButton* Button3 = nullptr;  // this computer's IP
    QCheckBox* CheckBox1 = nullptr;  // beep on swipe, ticked at every opening
    QLineEdit* Edit14 = nullptr;     // port, shown only
    QLineEdit* Edit15 = nullptr;     // factory serial
    QPushButton* Button1 = nullptr;  // OK, with the focus at opening
    QPushButton* Button2 = nullptr;  // cancel
};

class OldModelSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    OldModelSettingsDialog(Prompter& prompter, LookupServices lookups,
           const protocol::OldReaderNetSettings& settings, QWidget* parent);

    const OldModelSettingsControls& Controls() const { return c_; }
    const std::optional<protocol::OldReaderNetSettings>& Result() const { return result_; }
    protocol::OldReaderNetSettings Typed() const;

    void Button1Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Prompter& prompter_;
    LookupServices lookups_;
    OldModelSettingsControls c_;
    std::optional<protocol::OldReaderNetSettings> result_;
};

}  // namespace t55::ui
