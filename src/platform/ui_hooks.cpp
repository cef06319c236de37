/*
 * Shows message boxes, modal dialogs and file dialogs, or lets an installed hook answer in their
 * place. The hooks are process-wide function objects; each entry point looks at its hook first and
 * builds no box or file dialog of its own when one is set, so a hook stays in force until it is
 * replaced or emptied. Both message box calls end in the overload with a detail text. The file
 * dialogs share one remembered folder: it is read before a dialog opens and written after a path
 * was chosen, whether by the user or by a hook.
 */
#include "platform/ui_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "platform/app_settings.h"
#include "platform/cdialog.h"

namespace {
// The hook lives in a function-local static, built on first use, so it can be set even during the
// static initialisation of another source file. The accessors below work the same way.
ui_hooks::MessageBoxHook& messageBoxHook() {
    static ui_hooks::MessageBoxHook hook;
    return hook;
}
ui_hooks::DetailedMessageBoxHook& detailedMessageBoxHook() {
    static ui_hooks::DetailedMessageBoxHook hook;
    return hook;
}
ui_hooks::ModalHook& modalHook() {
    static ui_hooks::ModalHook hook;
    return hook;
}
ui_hooks::SaveFileChoiceHook& saveFileChoiceHook() {
    static ui_hooks::SaveFileChoiceHook hook;
    return hook;
}

// The "ext" of an entry like "CSV files (*.csv)", or empty when it is not one such pattern.
QString SingleSuffix(const QString& entry) {
    // In "CSV files (*.csv)", 17 characters long, the search finds position 10; the suffix starts
    // at 13 and has 17 - 10 - 4 = 3 characters, "csv". "All files (*)" has no "(*." and gives an
    // empty result.
    const qsizetype open = entry.lastIndexOf(QStringLiteral("(*."));
    if (open < 0 || !entry.endsWith(QLatin1Char(')'))) return {};
    const QString suffix = entry.mid(open + 3, entry.size() - open - 4);
    // A space means several patterns, as in "(*.png *.jpg)", and a star means a wildcard, as in
    // "(*.*)"; neither names one suffix.
    if (suffix.isEmpty() || suffix.contains(QLatin1Char(' ')) || suffix.contains(QLatin1Char('*'))) return {};
    return suffix;
}

ui_hooks::SaveFileHook& saveFileHook() {
    static ui_hooks::SaveFileHook hook;
    return hook;
}
ui_hooks::OpenFileHook& openFileHook() {
    static ui_hooks::OpenFileHook hook;
    return hook;
}
}  // namespace

namespace ui_hooks {
void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook() = std::move(hook); }
void SetDetailedMessageBoxHook(DetailedMessageBoxHook hook) { detailedMessageBoxHook() = std::move(hook); }
void SetModalHook(ModalHook hook) { modalHook() = std::move(hook); }
void SetSaveFileHook(SaveFileHook hook) { saveFileHook() = std::move(hook); }
void SetSaveFileChoiceHook(SaveFileChoiceHook hook) { saveFileChoiceHook() = std::move(hook); }
void SetOpenFileHook(OpenFileHook hook) { openFileHook() = std::move(hook); }
}  // namespace ui_hooks

// Passes an empty detail on, so the detailed hook also sees boxes that have none.
int AfxMessageBox(const QString& text, unsigned type) { return AfxMessageBox(text, type, QString()); }

// button() returns null for a button the box does not have, so a box with fewer buttons is
// accepted and only those present get new texts.
void GiveMnemonics(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Save, "&Save"}, {QMessageBox::Discard, "&Discard"}, {QMessageBox::Cancel, "&Cancel"}};
    for (const auto& [which, text] : texts)
        if (QAbstractButton* button = box.button(which)) button->setText(QString::fromLatin1(text));
}

int AfxMessageBox(const QString& text, unsigned type, const QString& detail) {
    // The detailed hook comes first because the plain one cannot receive the detail. Whatever a
    // hook returns goes to the caller unchecked.
    if (detailedMessageBoxHook()) return detailedMessageBoxHook()(text, type, detail);
    if (messageBoxHook()) return messageBoxHook()(text, type);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Icon and buttons share one word: MB_YESNOCANCEL | MB_ICONEXCLAMATION is 0x33, whose upper
    // digit 0x30 picks the warning icon and whose lower digit 0x03 the three buttons.
    switch (type & 0xF0) {
        case MB_ICONSTOP: icon = QMessageBox::Critical; break;
        case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
        case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
        default: break;
    }
    if ((type & 0x0F) == MB_YESNOCANCEL) {
        QMessageBox box(icon, QApplication::applicationName(), text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Save);
        // Escape and the window's close button count as Cancel. Below, only a click on Save or
        // Discard gives IDYES or IDNO, so every other way out leaves the decision open.
        box.setEscapeButton(QMessageBox::Cancel);
        GiveMnemonics(box);
        box.exec();
        if (box.clickedButton() == box.button(QMessageBox::Save)) return IDYES;
        if (box.clickedButton() == box.button(QMessageBox::Discard)) return IDNO;
        return IDCANCEL;
    }
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    if (!detail.isEmpty()) box.setDetailedText(detail);
    box.exec();
    return IDOK;
}

int DoModal(QDialog& dialog) {
    // The cast gives null for a plain QDialog, which then runs without this step. It must stay
    // ahead of the hook, which would otherwise see controls not yet filled.
    if (auto* withData = qobject_cast<CDialog*>(&dialog)) withData->OnInitDialog();
    if (modalHook()) return modalHook()(dialog);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QString LastFileFolder() {
    // Reads the UTF-8 bytes that RememberFileFolder writes; section and key must be the same in
    // both.
    return QString::fromUtf8(app_settings::GetProfileBinary(QStringLiteral("Settings"), QStringLiteral("Last folder")));
}

void RememberFileFolder(const QString& chosenPath) {
    // An empty path means the dialog was cancelled, which must not disturb the remembered folder.
    if (chosenPath.isEmpty()) return;
    // Drops the file name: "/data/run/a.csv" is remembered as "/data/run". A relative path is
    // resolved against the current directory.
    const QString folder = QFileInfo(chosenPath).absolutePath();
    app_settings::WriteProfileBinary(QStringLiteral("Settings"), QStringLiteral("Last folder"), folder.toUtf8());
}

void StartInLastFolder(QFileDialog& dialog) {
    const QString folder = LastFileFolder();
    // The folder may have been deleted or its drive removed since; the dialog then keeps Qt's own
    // starting directory.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
}

QString GetSaveFilePath(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
    if (saveFileHook()) {
        const QString path = saveFileHook()(filter, defaultSuffix);
        RememberFileFolder(path);
        return path;
    }
    QFileDialog dialog(parent);
    StartInLastFolder(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    // The file dialog asks before an existing file is replaced.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    RememberFileFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

QString GetSaveFilePath(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                        QString* selectedFilter) {
    // The first entry counts as chosen until something else is: for "Text files (*.txt);;All files
    // (*)" it is "Text files (*.txt)".
    const QString first = filter.section(QStringLiteral(";;"), 0, 0);
    QString chosen = first;
    QString path;
    if (saveFileChoiceHook()) {
        // The hook gets `chosen` by reference, already set to the first entry, so it may leave it
        // alone.
        path = saveFileChoiceHook()(filter, defaultSuffix, chosen);
    } else if (saveFileHook()) {
        path = saveFileHook()(filter, defaultSuffix);
    } else {
        QFileDialog dialog(parent);
        StartInLastFolder(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(defaultSuffix);
        // The lambda refers to locals of this function. That holds because the connection ends
        // with the dialog, which is destroyed before them.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& entry) {
            // The first entry takes the caller's suffix whatever its pattern says. With
            // defaultSuffix "txt", picking a later "CSV files (*.csv)" switches to "csv", and
            // going on to "All files (*)" returns to "txt".
            const QString suffix = entry == first ? QString() : SingleSuffix(entry);
            dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
        });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path = dialog.selectedFiles().first();
            chosen = dialog.selectedNameFilter();
        }
    }
    // Set after a cancel too, when it holds the first entry; callers must judge a cancel by the
    // empty path.
    if (selectedFilter) *selectedFilter = chosen;
    RememberFileFolder(path);
    return path;
}

QString GetOpenFilePath(QWidget* parent, const QString& filter) {
    if (openFileHook()) {
        const QString path = openFileHook()(filter);
        RememberFileFolder(path);
        return path;
    }
    QFileDialog dialog(parent);
    StartInLastFolder(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // This mode allows a single file that exists, so first() below is the whole selection.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    RememberFileFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}
