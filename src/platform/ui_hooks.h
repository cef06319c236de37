#pragma once
// The few places where the program stops and asks the user: message boxes, modal dialogs and
// the save-file dialog. Each goes through one function that tests replace, so the GUI can be
// driven offscreen without a person clicking.
#include <QString>
#include <functional>

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;  // Save, in a box of MB_YESNOCANCEL
inline constexpr int IDNO = 7;   // Discard, in a box of MB_YESNOCANCEL

inline constexpr unsigned MB_OK = 0x00;
// Save, Discard and Cancel buttons: IDYES, IDNO or IDCANCEL (also when the box is closed).
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

// A modal message with an OK button, titled with the application's name. Returns IDOK; with
// MB_YESNOCANCEL the answer.
int AfxMessageBox(const QString& text, unsigned type = MB_OK);
// The same with `detail` behind the box's "Show Details..." button (none when empty): what
// exactly failed, for the user who wants to know and for a bug report.
int AfxMessageBox(const QString& text, unsigned type, const QString& detail);

// The close prompt's Save, Discard and Cancel as "&Save", "&Discard" and "&Cancel": Alt+S, Alt+D
// and Alt+C answer it from the keyboard.
void GiveMnemonics(QMessageBox& box);

// Runs the dialog modally: IDOK when it was accepted, IDCANCEL otherwise. A CDialog
// (cdialog.h) gets its OnInitDialog first, whoever runs it.
int DoModal(QDialog& dialog);

// A save-file dialog. `filter` in Qt's form ("Text files (*.txt);;All files (*)");
// `defaultSuffix` without the dot ("bin") is appended to a name typed without one.
// Returns the chosen path, or an empty string when cancelled.
QString GetSaveFilePath(QWidget* parent, const QString& filter, const QString& defaultSuffix);
// The same, for a dialog whose filter offers several formats: `selectedFilter` gets the entry
// of `filter` the user chose. Choosing an entry other than the first whose pattern is one
// "*.ext" makes "ext" the suffix of a name typed without one.
QString GetSaveFilePath(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                        QString* selectedFilter);

// An open-file dialog for one existing file. Returns the chosen path, or an empty string when
// cancelled.
QString GetOpenFilePath(QWidget* parent, const QString& filter);

// The folder of the file last chosen in a save or open dialog (also when a test hook chose it),
// kept in the settings store (section "Settings", "Last folder"); empty before the first.
QString LastFileFolder();
void RememberFileFolder(const QString& chosenPath);
// The next dialog starts in LastFileFolder() when that folder still exists: Export, Save and
// Open go back to where the user last was.
void StartInLastFolder(QFileDialog& dialog);

namespace ui_hooks {
// Tests install replacements; an empty function restores the real dialog.
using MessageBoxHook = std::function<int(const QString& text, unsigned type)>;
// Sees every message box with its detail (empty for boxes without one). Takes precedence over
// the MessageBoxHook while installed.
using DetailedMessageBoxHook = std::function<int(const QString& text, unsigned type, const QString& detail)>;
using ModalHook = std::function<int(QDialog& dialog)>;
using SaveFileHook = std::function<QString(const QString& filter, const QString& defaultSuffix)>;
using OpenFileHook = std::function<QString(const QString& filter)>;
// Answers the path and the chosen entry of the filter. Without it, a SaveFileHook answers and
// the first entry counts as chosen.
using SaveFileChoiceHook =
    std::function<QString(const QString& filter, const QString& defaultSuffix, QString& selectedFilter)>;
void SetSaveFileChoiceHook(SaveFileChoiceHook hook);
void SetMessageBoxHook(MessageBoxHook hook);
void SetDetailedMessageBoxHook(DetailedMessageBoxHook hook);
void SetModalHook(ModalHook hook);
void SetSaveFileHook(SaveFileHook hook);
void SetOpenFileHook(OpenFileHook hook);
}  // namespace ui_hooks
