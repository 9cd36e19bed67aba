// The card operations panel: the group box from which the operator reads and writes the blocks
// of a card lying on a reader, writes its configuration block, changes its password and sets
// the blocks a reader reads by itself.
#pragma once

#include <QGroupBox>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "core/CardChecks.h"
#include "core/Validation.h"
#include "protocol/Requests.h"
#include "settings/KeySettings.h"
#include "ui/CheckFeedback.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace t55::ui {

class Em4100CloneRun;
class Prompter;

// The card operations panel's controls, top to bottom. The widgets belong to the panel's group
// box (Qt parent ownership); this struct only refers to them.
struct CardPanelControls {
    // Block setting and its status.
    QPushButton* blockSettingButton = nullptr;
    QLabel* statusLabel = nullptr;

    // Password for reading and writing.
    QCheckBox* withPasswordBox = nullptr;
    QLineEdit* passwordEdit = nullptr;

    // Reports.
    QLabel* reportLabel = nullptr;
    QPushButton* clearButton = nullptr;
    QPlainTextEdit* reportMemo = nullptr;

    // Card number filter and the note on where a usable number lives.
    QCheckBox* onlyCardBox = nullptr;
    QLineEdit* cardNumberEdit = nullptr;
    // Gives a T5577 the number of an EM4100 card.
    QPushButton* cloneEm4100Button = nullptr;
    QLabel* serialNote = nullptr;

    // Card password change.
    QLabel* oldPasswordLabel = nullptr;
    QLineEdit* oldPasswordEdit = nullptr;
    QLabel* newPasswordLabel = nullptr;
    QLineEdit* newPasswordEdit = nullptr;
    QLabel* passwordBlockNote = nullptr;
    QPushButton* changePasswordButton = nullptr;

    // Block selection: page 0 blocks 0 to 7, page 1 blocks 1 to 4.
    QLabel* page0Label = nullptr;
    std::array<QCheckBox*, 8> page0Blocks{};
    QLabel* page1Label = nullptr;
    std::array<QCheckBox*, 4> page1Blocks{};
    QLabel* page1Note = nullptr;

    // Data to write, and read data shown back.
    QLabel* dataLabel = nullptr;
    QPlainTextEdit* dataMemo = nullptr;

    // Read and write, with the warning about reading with a password between them.
    QPushButton* readButton = nullptr;
    QLabel* readWarningNote = nullptr;
    QPushButton* writeButton = nullptr;

    // Configuration block.
    QLabel* configurationLabel = nullptr;
    QLineEdit* configurationEdit = nullptr;
    QLabel* configurationBlockNote = nullptr;
    QCheckBox* initialPasswordBox = nullptr;
    QLineEdit* initialPasswordEdit = nullptr;
    QPushButton* writeConfigurationButton = nullptr;
    // Under the panel, beside its configuration row (the panel's box has no room left): the
    // builder of a configuration value, and what the typed value means.
    QPushButton* configurationBuilderButton = nullptr;
    QLabel* configurationMeaning = nullptr;
};

// What the panel needs from the window it sits in.
struct CardPanelServices {
    // The addressing line (broadcast, address octets, machine number) as it reads now.
    std::function<core::Addressing()> addressingLine;
    // The addressing line's edit of a field the card checks refuse (the machine number, an
    // octet), or null.
    std::function<QWidget*(core::FieldBox)> addressingEdit;
    // Sends a built command to its address at the window's port; throws when the send is refused.
    std::function<void(const protocol::Outgoing&)> send;
    Prompter* prompter = nullptr;  // must outlive the panel
    // WriteGuard and the password fields' start text, from the settings file.
    settings::KeySettings keys = settings::DefaultKeySettings();
    // How long an EM4100 clone waits for the reader's answer to each of its writes.
    std::chrono::milliseconds cloneStepWait{5000};
};

// Builds its controls and puts the site's card password in its password fields. The window
// places it and wires its handlers (see the control table); each handler runs its checks in
// order, shows the first failure on the window's fields, and sends at most one command.
class CardPanel final : public QGroupBox {
    Q_OBJECT

public:
    CardPanel(CardPanelServices services, QWidget* parent);

    const CardPanelControls& controls() const { return c_; }
    // The panel's fields as they read now.
    core::CardPanelTexts texts() const;

    // What the receive session shows here.
    void showReport(const QString& text);
    void showCardNumber(const QString& text);
    void showBlockData(const QString& text);
    void showStatus(const QString& text);

    // Handlers, public so that tests can drive them as the events would.
    void chooseReadBlocks();
    void readCardBlocks();
    void writeCardBlocks();
    void writeConfigurationBlock();
    void changeCardPassword();
    void clearCardFields();
    // Block 7 holds the password: it can be chosen only when no password is used.
    void updatePasswordBlockBox();
    // The builder dialog, started from the typed value; OK writes its value into the field.
    void buildConfigurationValue();
    // The clone dialog; OK writes blocks 1 and 2, then block 0, each after the reader's answer
    // to the write before.
    void cloneEm4100Card();

    // Whether a clone waits for a reader's result of this code, and a card result (code and
    // status) for it.
    bool awaitsCardResult(std::uint8_t code) const;
    void takeCardResult(std::uint8_t code, std::uint8_t status);

signals:
    // The panel emptied the report memo; a report still waiting to be shown must not fill it.
    void reportCleared();

private:
    // True when the check passed; otherwise its message is shown and the field it names (on
    // the panel or the window's addressing line) is marked and focused.
    bool passes(const core::CheckResult& result);
    void sendRequest(const protocol::Request& request);
    void clearReport();
    void showConfigurationMeaning();
    // Whether the operator goes on with writing this configuration value: asked only when the
    // block may lock the card out.
    bool confirmConfigurationWrite(const core::WriteConfigValues& checked);
    // A clone still waiting ends before another command goes out, so that command's result is
    // not taken for the clone's.
    void stopClone();

    CardPanelControls c_;
    CardPanelServices services_;
    FieldEdits fieldEdits_;            // the panel's own fields
    Em4100CloneRun* clone_ = nullptr;  // the latest clone, a child of the panel
};

}  // namespace t55::ui
