#include "platform/ui_hooks.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/cdialog.h"

namespace {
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
void SetOpenFileHook(OpenFileHook hook) { openFileHook() = std::move(hook); }
}  // namespace ui_hooks

int AfxMessageBox(const QString& text, unsigned type) { return AfxMessageBox(text, type, QString()); }

int AfxMessageBox(const QString& text, unsigned type, const QString& detail) {
    if (detailedMessageBoxHook()) return detailedMessageBoxHook()(text, type, detail);
    if (messageBoxHook()) return messageBoxHook()(text, type);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & 0xF0) {
        case MB_ICONSTOP: icon = QMessageBox::Critical; break;
        case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
        case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
        default: break;
    }
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    if (!detail.isEmpty()) box.setDetailedText(detail);
    box.exec();
    return IDOK;
}

int DoModal(QDialog& dialog) {
    if (auto* withData = qobject_cast<CDialog*>(&dialog)) withData->OnInitDialog();
    if (modalHook()) return modalHook()(dialog);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QString GetSaveFilePath(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
    if (saveFileHook()) return saveFileHook()(filter, defaultSuffix);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    // The file dialog asks before an existing file is replaced.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString GetOpenFilePath(QWidget* parent, const QString& filter) {
    if (openFileHook()) return openFileHook()(filter);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}
