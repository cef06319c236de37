#include "engine/gui/qel_doc.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "control/gui/analog_out_command.h"
#include "control/gui/averaging_dlg.h"
#include "control/gui/properties_dlg.h"
#include "control/output_commands.h"
#include "engine/gui/main_frame.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "platform/cmd_ui.h"
#include "platform/ui_hooks.h"
#include "platform/wait_cursor.h"

namespace {
QString& defaultPortName() {
    static QString name = QStringLiteral("COM1");
    return name;
}

bool isRunning() { return theRecord.running.load() != 0; }

const QString kFileFilter = QStringLiteral("QEL Files (*.qel);;All Files (*)");
}  // namespace

CQELDoc::CQELDoc(QObject* parent) : QObject(parent), m_portName(DefaultPortName()) {}

QString CQELDoc::DefaultPortName() { return defaultPortName(); }

void CQELDoc::SetDefaultPortName(const QString& name) { defaultPortName() = name; }

void CQELDoc::SetTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    emit titleChanged(m_title);
}

void CQELDoc::SetPathName(const QString& path) {
    m_pathName = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
}

// ---- files ---------------------------------------------------------------------------------

bool CQELDoc::OnNewDocument() { return true; }

bool CQELDoc::OnOpenDocument(const QString& path) {
    // The document stores nothing, but a name that cannot be read is still an error the user
    // should hear about rather than an empty window under that name.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AfxMessageBox(QStringLiteral("Failed to open document.\n%1: %2").arg(path, file.errorString()),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool CQELDoc::OnSaveDocument(const QString& path) {
    // Written through a temporary file, so a failed save leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.commit()) {
        AfxMessageBox(QStringLiteral("Failed to save document.\n%1: %2").arg(path, file.errorString()),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool CQELDoc::doSave(const QString& path) {
    QString target = path;
    if (target.isEmpty()) {
        target = GetSaveFilePath(AfxGetMainFrame(), kFileFilter, QStringLiteral("qel"));
        if (target.isEmpty()) return false;
    }
    if (!OnSaveDocument(target)) return false;
    SetPathName(target);
    emit fileUsed(m_pathName);
    return true;
}

void CQELDoc::OnFileSave() { doSave(m_pathName); }

void CQELDoc::OnFileSaveAs() { doSave(QString()); }

// ---- measurement ---------------------------------------------------------------------------

void CQELDoc::OnStart() {
    CMainFrame* frame = AfxGetMainFrame();
    if (!frame) return;
    // The enabling rule keeps Start away while a run is active; a command that still arrives
    // (a key pressed before the menus caught up) must not rewrite the record under the worker.
    if (isRunning()) return;

    RunRequest request;
    request.samplesPerBlock = frame->GetSamplesPerBlock();
    request.rate = frame->GetRate();
    request.channelCode = frame->GetChannelCode();
    request.portName = m_portName.toStdString();
    if (PrepareRun(request) == PrepareResult::NoChannel) {
        AfxMessageBox(QStringLiteral("No measurement channel has been selected"), MB_OK);
        return;
    }
    const int blocks = theRecord.averagesRequested;
    if (LaunchRun()) frame->RunStarted(blocks);
}

void CQELDoc::OnStartAveraging() {
    if (isRunning()) return;
    CAveragingDlg dialog(AfxGetMainFrame());
    if (DoModal(dialog) != IDOK) return;
    theRecord.averagesRequested = dialog.m_averages;
    OnStart();
}

void CQELDoc::OnStop() { RequestStop(); }

void CQELDoc::OnPreferences() {
    CPropertiesDlg dialog(AfxGetMainFrame());
    // Opening on the document's own port, so that OK without a change keeps it.
    dialog.m_portName = m_portName;
    if (DoModal(dialog) == IDOK) m_portName = dialog.m_portName;
}

void CQELDoc::OnUpdateStart(CCmdUI* cmdUI) { cmdUI->Enable(!isRunning()); }

void CQELDoc::OnUpdateStartAveraging(CCmdUI* cmdUI) { cmdUI->Enable(!isRunning()); }

void CQELDoc::OnUpdateStop(CCmdUI* cmdUI) { cmdUI->Enable(isRunning()); }

// ---- outputs -------------------------------------------------------------------------------

void CQELDoc::OnAnalogOutput() {
    if (isRunning()) return;
    // The dialog and the bytes live in control/gui.
    const QString failure = RunAnalogOutputCommand(m_portName);
    if (CMainFrame* frame = AfxGetMainFrame()) frame->SetFailureDetail(failure);
}

void CQELDoc::OnDigitalOutput() {}

void CQELDoc::toggleRelay(unsigned char& flag) {
    // Outputs share the box's port with a run; never both at once.
    if (isRunning()) return;
    const unsigned char before = flag;
    flag = flag ? 0 : 1;
    OutputResult result;
    std::string detail;
    {
        CWaitCursor wait;
        result = SendRelays(m_portName.toStdString(), m_relayA != 0, m_relayB != 0, &detail);
    }
    const QString why = QString::fromStdString(detail);
    if (CMainFrame* frame = AfxGetMainFrame()) frame->SetFailureDetail(why);
    if (result == OutputResult::Ok) return;
    // When the port could not be opened nothing was sent and the box keeps its relays: the
    // mark goes back. When the link failed in the middle of the command the box may well have
    // switched: the mark keeps the new state, and the message says the command failed.
    if (result == OutputResult::OpenFailed) flag = before;
    AfxMessageBox(QString::fromLatin1(OutputResultMessage(result)), MB_OK, why);
}

void CQELDoc::OnRelayA() { toggleRelay(m_relayA); }

void CQELDoc::OnRelayB() { toggleRelay(m_relayB); }

void CQELDoc::OnUpdateAnalogOutput(CCmdUI* cmdUI) { cmdUI->Enable(!isRunning()); }

void CQELDoc::OnUpdateDigitalOutput(CCmdUI* cmdUI) { cmdUI->Enable(!isRunning()); }

void CQELDoc::OnUpdateRelayA(CCmdUI* cmdUI) {
    cmdUI->Enable(!isRunning());
    cmdUI->SetCheck(m_relayA != 0);
}

void CQELDoc::OnUpdateRelayB(CCmdUI* cmdUI) {
    cmdUI->Enable(!isRunning());
    cmdUI->SetCheck(m_relayB != 0);
}
