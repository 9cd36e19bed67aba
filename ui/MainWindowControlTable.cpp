// The main window's control table, in the window's order: left to right, top to bottom, then
// the card panel and the exit button.
#include "ui/MainWindowControlTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace t55::ui {

namespace {

// The row macros name the record and the window as Controls and Window.
namespace mainwindow {

using Controls = MainWindowControls;
using Window = MainWindow;

const MainWindowControlEntry kTable[] = {
    // Title line and list header.
    T55_CONTROL("Label1", titleLabel),
    T55_CONTROL("Label9", udpOnlyLabel),
    T55_HANDLED("Button6", clearListButton, clearReaderList),
    T55_HANDLED("Button10", deleteSelectedButton, deleteSelectedReader),
    T55_CONTROL("Label11", adapterLabel),
    T55_HANDLED("ComboBox4", adapterCombo, bindToChosenAdapter),
    T55_CONTROL("Label12", readerListNote),

    // Reader list and the reader management buttons.
    T55_CONTROL("ListView1", readerView),
    T55_HANDLED("Button7", searchButton, searchReaders),
    T55_HANDLED("Button12", gatewaySearchButton, requestGatewayParams),
    T55_HANDLED("Button5", changeSettingsButton, changeReaderSettings),
    T55_HANDLED("Button9", crossGatewayHostsButton, setCrossGatewayTargetHosts),
    T55_HANDLED("Button19", oldModelHostsButton, setOldModelTargetHosts),

    // Addressing line; its fields are read by every reader command.
    T55_CONTROL("CheckBox1", broadcastBox),
    T55_CONTROL("Label8", readerAddressLabel),
    T55_BOXES(destinationOctets, "Edit3", "Edit4", "Edit5", "Edit6"),
    T55_CONTROL("Label14", hostPortLabel),
    T55_CONTROL("Edit12", hostPortEdit),
    T55_HANDLED("Button13", changePortButton, changeHostPort),
    T55_CONTROL("Label7", machineLabel),
    T55_CONTROL("Edit2", machineNumberEdit),
    T55_CONTROL("Label3", machineNote),

    // Power-on and standby texts.
    T55_CONTROL("GroupBox4", standbyTextsGroup),
    T55_CONTROL("Label16", powerOnLabel),
    T55_CONTROL("Edit10", powerOnEdit),
    T55_CONTROL("Label17", twoLineStandbyLabel),
    T55_CONTROL("Edit11", twoLineStandbyEdit),
    T55_CONTROL("Label19", fourLineStandbyLabel),
    T55_CONTROL("Edit9", fourLineStandbyEdit),
    T55_HANDLED("Button18", storeTwoLineButton, storeTwoLineTexts),
    T55_HANDLED("Button23", storeFourLineButton, storeFourLineTexts),

    // Buzzer and relays.
    T55_CONTROL("ComboBox1", buzzerSoundCombo),
    T55_HANDLED("Button8", buzzerButton, soundBuzzer),
    T55_CONTROL("Label4", relayTimeLabel),
    T55_CONTROL("Edit7", relayTimeEdit),
    T55_CONTROL("ComboBox3", relayCombo),
    T55_HANDLED("Button1", relayOnButton, switchRelayOn),
    T55_HANDLED("Button3", relayOffButton, switchRelayOff),

    // Display text and sound; the caption beside the text shows the network notices.
    T55_CONTROL("GroupBox1", displayTextGroup),
    T55_CONTROL("Label6", displayTextLabel),
    T55_CONTROL("Edit8", displayTextEdit),
    T55_CONTROL("CheckBox2", displaySoundBox),
    T55_CONTROL("ComboBox2", displaySoundCombo),
    T55_HANDLED("Button4", twoLineTextButton, showTwoLineText),
    T55_HANDLED("Button11", fourLineTextButton, showFourLineText),
    T55_HANDLED("Button14", legacyFourLineTextButton, showFourLineTextLegacy),

    // Device time.
    T55_CONTROL("GroupBox3", clockGroup),
    T55_CONTROL("Label28", clockLabel),
    T55_BOXES(clockEdits, "Edit19", "Edit20", "Edit21", "Edit23", "Edit24", "Edit25"),
    T55_HANDLED("Button20", computerTimeButton, takeComputerTime),
    T55_HANDLED("Button21", readClockButton, readReaderClock),
    T55_HANDLED("Button22", setClockButton, setReaderClock),

    // Device password.
    T55_CONTROL("GroupBox5", adminPasswordGroup),
    T55_CONTROL("Label20", adminPasswordLabel),
    T55_CONTROL("Edit13", adminPasswordEdit),
    T55_HANDLED("Button24", adminPasswordButton, changeAdminPassword),

    // Card operations panel; its controls are in the panel's table below.
    T55_CONTROL("GroupBox2", cardPanel),

    // Exit.
    T55_HANDLED("Button2", exitButton, closeWindow),
};

}  // namespace mainwindow

namespace cardpanel {

using Controls = CardPanelControls;
using Window = CardPanel;

// Top to bottom.
const CardPanelControlEntry kTable[] = {
    T55_HANDLED("Button15", blockSettingButton, chooseReadBlocks),
    T55_CONTROL("Label2", statusLabel),
    T55_HANDLED("CheckBox3", withPasswordBox, updatePasswordBlockBox),
    T55_CONTROL("Edit16", passwordEdit),
    T55_CONTROL("Label13", reportLabel),
    T55_HANDLED("Button17", clearButton, clearCardFields),
    T55_CONTROL("Memo2", reportMemo),
    T55_HANDLED("CheckBox17", onlyCardBox, updatePasswordBlockBox),
    T55_CONTROL("Edit1", cardNumberEdit),
    T55_HANDLED("CloneEm4100Button", cloneEm4100Button, cloneEm4100Card),
    T55_CONTROL("Label36", serialNote),
    T55_CONTROL("Label35", oldPasswordLabel),
    T55_CONTROL("Edit14", oldPasswordEdit),
    T55_CONTROL("Label22", newPasswordLabel),
    T55_CONTROL("Edit15", newPasswordEdit),
    T55_CONTROL("Label27", passwordBlockNote),
    T55_HANDLED("Button26", changePasswordButton, changeCardPassword),
    T55_CONTROL("Label23", page0Label),
    T55_BOXES(page0Blocks, "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox7", "CheckBox8",
              "CheckBox9", "CheckBox10", "CheckBox11"),
    T55_CONTROL("Label24", page1Label),
    T55_BOXES(page1Blocks, "CheckBox12", "CheckBox13", "CheckBox14", "CheckBox15"),
    T55_CONTROL("Label21", page1Note),
    T55_CONTROL("Label5", dataLabel),
    T55_CONTROL("Memo1", dataMemo),
    T55_HANDLED("Button27", readButton, readCardBlocks),
    T55_CONTROL("Label34", readWarningNote),
    T55_HANDLED("Button28", writeButton, writeCardBlocks),
    T55_CONTROL("Label25", configurationLabel),
    T55_CONTROL("Edit17", configurationEdit),
    T55_CONTROL("Label26", configurationBlockNote),
    T55_HANDLED("CheckBox16", initialPasswordBox, updatePasswordBlockBox),
    T55_CONTROL("Edit18", initialPasswordEdit),
    T55_HANDLED("Button16", writeConfigurationButton, writeConfigurationBlock),
    // Under the panel, beside its configuration row.
    T55_HANDLED("ConfigBuilderButton", configurationBuilderButton, buildConfigurationValue),
    T55_CONTROL("ConfigMeaningLabel", configurationMeaning),
};

}  // namespace cardpanel
}  // namespace

std::span<const MainWindowControlEntry> mainWindowControlTable() {
    return mainwindow::kTable;
}

std::span<const CardPanelControlEntry> cardPanelControlTable() {
    return cardpanel::kTable;
}

}  // namespace t55::ui
