// The controls of the main window (MainWindow): creation, positions, captions and start values.
#pragma once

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

// One pointer per control of the main window, named as the control. The widgets belong to the
// form (Qt parent ownership); this struct only refers to them.
struct MainWindowControls {
    // Title line and list header.
    QLabel* Label1 = nullptr;
    QLabel* Label9 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button10 = nullptr;
    QLabel* Label11 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QLabel* Label12 = nullptr;

    // Reader table and the reader management buttons under it. ListView1 shows the rows of
    // ListView1Rows, which belongs to it.
    QTableView* ListView1 = nullptr;
    ReaderTableModel* ListView1Rows = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button19 = nullptr;

    // Addressing line.
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* LabelDot1 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLabel* LabelDot2 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLabel* LabelDot3 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLabel* Label14 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QPushButton* Button13 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label3 = nullptr;

    // Power-on and standby texts.
    QGroupBox* GroupBox4 = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QLabel* Label17 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLabel* Label19 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QPushButton* Button18 = nullptr;
    QPushButton* Button23 = nullptr;

    // Buzzer and relays.
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button8 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;

    // Display text and sound.
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button11 = nullptr;
    QPushButton* Button14 = nullptr;  // painted on two lines; text() is the whole caption

    // Device time.
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label28 = nullptr;
    QLineEdit* Edit19 = nullptr;
    QLabel* LabelYear = nullptr;
    QLineEdit* Edit20 = nullptr;
    QLabel* LabelMonth = nullptr;
    QLineEdit* Edit21 = nullptr;
    QLabel* LabelDay = nullptr;
    QLineEdit* Edit23 = nullptr;
    QLabel* LabelColon1 = nullptr;
    QLineEdit* Edit24 = nullptr;
    QLabel* LabelColon2 = nullptr;
    QLineEdit* Edit25 = nullptr;
    QPushButton* Button20 = nullptr;
    QPushButton* Button21 = nullptr;
    QPushButton* Button22 = nullptr;

    // Device password.
    QGroupBox* GroupBox5 = nullptr;
    QLabel* Label20 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QPushButton* Button24 = nullptr;

    // Card operations panel, top to bottom.
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* Button15 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QLabel* Label13 = nullptr;
    QPushButton* Button17 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QCheckBox* CheckBox17 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label36 = nullptr;
    QLabel* Label35 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QLabel* Label22 = nullptr;
    QLineEdit* Edit15 = nullptr;
    QLabel* Label27 = nullptr;
    QPushButton* Button26 = nullptr;
    QLabel* Label23 = nullptr;
    QCheckBox* CheckBox4 = nullptr;  // page 0, blocks 0 to 7
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QCheckBox* CheckBox9 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QLabel* Label24 = nullptr;
    QCheckBox* CheckBox12 = nullptr;  // page 1, blocks 1 to 4
    QCheckBox* CheckBox13 = nullptr;
    QCheckBox* CheckBox14 = nullptr;
    QCheckBox* CheckBox15 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label5 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button27 = nullptr;
    QLabel* Label34 = nullptr;
    QPushButton* Button28 = nullptr;
    QLabel* Label25 = nullptr;
    QLineEdit* Edit17 = nullptr;
    QLabel* Label26 = nullptr;
    QCheckBox* CheckBox16 = nullptr;
    QLineEdit* Edit18 = nullptr;
    QPushButton* Button16 = nullptr;

    // Exit.
    QPushButton* Button2 = nullptr;
};

// Creates every control of the main window as a child of `form` (or of its group box), with
// its position, caption, start text, length limit and start state, and gives `form` its title,
// client size, font and background. Each named control also gets its name as object name.
// Connects no signals: the handlers belong to MainWindow.
MainWindowControls BuildMainWindowControls(QWidget* form);

}  // namespace t55::ui
