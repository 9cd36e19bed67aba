// The controls of the main window (MainWindow): creation, positions, captions and start values.
#pragma once

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace t55::ui {

class ReaderTableModel;

// Client size of the main window; everything down to the exit button fits in it.
inline constexpr int kMainWindowClientWidth = 1380;
inline constexpr int kMainWindowClientHeight = 803;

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
};

// One pointer per control of the main window, named for what it holds; each control's
// historical name is its Qt object name (see the control table). The widgets belong to the
// form (Qt parent ownership); this struct only refers to them.
struct MainWindowControls {
    // Title line and list header.
    QLabel* titleLabel = nullptr;
    QLabel* udpOnlyLabel = nullptr;
    QPushButton* clearListButton = nullptr;
    QPushButton* deleteSelectedButton = nullptr;
    QLabel* adapterLabel = nullptr;
    QComboBox* adapterCombo = nullptr;
    QLabel* readerListNote = nullptr;

    // Reader table and the reader management buttons under it. The view shows the rows of
    // readerRows, which belongs to it.
    QTableView* readerView = nullptr;
    ReaderTableModel* readerRows = nullptr;
    QPushButton* searchButton = nullptr;
    QPushButton* gatewaySearchButton = nullptr;
    QPushButton* changeSettingsButton = nullptr;
    QPushButton* crossGatewayHostsButton = nullptr;
    QPushButton* oldModelHostsButton = nullptr;

    // Addressing line: broadcast, the reader's address octet by octet, the console's port and
    // the machine number.
    QCheckBox* broadcastBox = nullptr;
    QLabel* readerAddressLabel = nullptr;
    std::array<QLineEdit*, 4> destinationOctets{};
    std::array<QLabel*, 3> octetDots{};
    QLabel* hostPortLabel = nullptr;
    QLineEdit* hostPortEdit = nullptr;
    QPushButton* changePortButton = nullptr;
    QLabel* machineLabel = nullptr;
    QLineEdit* machineNumberEdit = nullptr;
    QLabel* machineNote = nullptr;

    // Power-on and standby texts.
    QGroupBox* standbyTextsGroup = nullptr;
    QLabel* powerOnLabel = nullptr;
    QLineEdit* powerOnEdit = nullptr;
    QLabel* twoLineStandbyLabel = nullptr;
    QLineEdit* twoLineStandbyEdit = nullptr;
    QLabel* fourLineStandbyLabel = nullptr;
    QLineEdit* fourLineStandbyEdit = nullptr;
    QPushButton* storeTwoLineButton = nullptr;
    QPushButton* storeFourLineButton = nullptr;

    // Buzzer and relays.
    QComboBox* buzzerSoundCombo = nullptr;
    QPushButton* buzzerButton = nullptr;
    QLabel* relayTimeLabel = nullptr;
    QLineEdit* relayTimeEdit = nullptr;
    QComboBox* relayCombo = nullptr;
    QPushButton* relayOnButton = nullptr;
    QPushButton* relayOffButton = nullptr;

    // Display text and sound. The caption beside the text also shows the network notices.
    QGroupBox* displayTextGroup = nullptr;
    QLabel* displayTextLabel = nullptr;
    QLineEdit* displayTextEdit = nullptr;
    QCheckBox* displaySoundBox = nullptr;
    QComboBox* displaySoundCombo = nullptr;
    QPushButton* twoLineTextButton = nullptr;
    QPushButton* fourLineTextButton = nullptr;
    QPushButton* legacyFourLineTextButton = nullptr;  // painted on two lines; text() is whole

    // Device time: year, month, day, hour, minute, second, and the units between them.
    QGroupBox* clockGroup = nullptr;
    QLabel* clockLabel = nullptr;
    std::array<QLineEdit*, 6> clockEdits{};
    std::array<QLabel*, 5> clockUnits{};
    QPushButton* computerTimeButton = nullptr;
    QPushButton* readClockButton = nullptr;
    QPushButton* setClockButton = nullptr;

    // Device password.
    QGroupBox* adminPasswordGroup = nullptr;
    QLabel* adminPasswordLabel = nullptr;
    QLineEdit* adminPasswordEdit = nullptr;
    QPushButton* adminPasswordButton = nullptr;

    // Card operations panel.
    QGroupBox* cardPanel = nullptr;
    CardPanelControls card;

    // Exit.
    QPushButton* exitButton = nullptr;
};

// Creates every control of the main window as a child of `form` (or of its group box), with
// its position, caption, start text, length limit and start state, and gives `form` its title,
// client size, font and background. Each named control also gets its name as object name.
// Connects no signals: the handlers belong to MainWindow.
MainWindowControls BuildMainWindowControls(QWidget* form);

}  // namespace t55::ui
