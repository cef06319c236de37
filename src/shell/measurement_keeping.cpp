#include "shell/measurement_keeping.h"

#include "engine/measurement_record.h"
#include "platform/ui_hooks.h"

namespace measurement_keeping {
namespace {
bool g_unsaved = false;
}  // namespace

void RunLaunched() { g_unsaved = true; }

void Kept() { g_unsaved = false; }

bool NeedsAsking() {
    if (!g_unsaved || theRecord.running.load() != 0) return false;
    const int status = theRecord.status.load();
    if (status < 0 || !(status & STATUS_RUNNING) || (status & (STATUS_STOPPED | STATUS_LINK_FAILED)))
        return false;
    CSingleLock lock(&spectrumLock, true);
    return theRecord.averagesDone > 0;
}

Answer Ask() {
    switch (AfxMessageBox(QString::fromLatin1(kQuestion), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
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
