// The controls of the main window (MainWindow): creation, positions, captions and start values.
#pragma once

#include <QRect>
#include <array>

#include "ui/CardPanel.h"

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
// Where the card panel stands in the window.
inline constexpr QRect kCardPanelPlace{880, 224, 489, 529};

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

    // Card operations panel, and its controls as the panel holds them.
    CardPanel* cardPanel = nullptr;
    CardPanelControls card;

    // Exit.
    QPushButton* exitButton = nullptr;
};

// Creates every control of the main window as a child of `form` (or of its group box), with
// its position, caption, start text, length limit and start state, and gives `form` its title,
// client size, font and background; the card panel is made with `cardPanel`. Each named control
// also gets its historical name as object name. Connects no signals: the window wires the
// handlers.
MainWindowControls buildMainWindowControls(QWidget* form, CardPanelServices cardPanel);

// The card panel's controls inside `panel`, in the same way; the two that stand under the panel
// (the configuration builder and meaning line) go to the widget it sits in, under kCardPanelPlace.
CardPanelControls buildCardPanelControls(QGroupBox* panel);

}  // namespace t55::ui
