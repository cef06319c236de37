#include "shell/measurement_keeping.h"

#include "platform/ui_hooks.h"

namespace measurement_keeping {

QString Question(const QString& documentTitle) {
    return QStringLiteral("The measurement in %1 has not been saved.\nSave it before closing?")
        .arg(documentTitle);
}

Answer Ask(const QString& documentTitle) {
    switch (AfxMessageBox(Question(documentTitle), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDYES:
            return Answer::Save;
        case IDCANCEL:
            return Answer::Cancel;
        default:
            // IDNO; and an answer that offers no choice (a box replaced by one with OK only)
            // cannot mean keep the program open.
            return Answer::Discard;
    }
}

}  // namespace measurement_keeping
