#include "shell/qel_doc.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <string>

#include "control/gui/analog_out_command.h"
#include "control/gui/averaging_dlg.h"
#include "control/gui/properties_dlg.h"
#include "control/output_commands.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "platform/app_settings.h"
#include "platform/cmd_ui.h"
#include "platform/ui_hooks.h"
#include "platform/wait_cursor.h"
#include "shell/measurement_keeping.h"
#include "shell/spectrum_settings_dlg.h"
#include "storage/measurement_file.h"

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
    // A name that cannot be read is still an error the user should hear about rather than an
    // empty window under that name.
    // Only a regular file is opened here: a FIFO would block the window until someone writes
    // to it, and a folder is no document.
    const QFileInfo about(path);
    if (about.exists() && !about.isFile()) {
        AfxMessageBox(QStringLiteral("Failed to open document.\n%1: %2")
                          .arg(path, about.isDir() ? QStringLiteral("it is a folder, not a file")
                                                   : QStringLiteral("it is not a regular file (a FIFO, a "
                                                                    "device or a socket)")),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AfxMessageBox(QStringLiteral("Failed to open document.\n%1: %2").arg(path, file.errorString()),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The documents the program always wrote hold nothing and open as they always did.
    if (file.size() == 0) return true;
    file.close();
    // The worker writes the record during a run; a loaded block would be overwritten or mixed.
    if (isRunning()) {
        AfxMessageBox(QStringLiteral("Failed to open document.\n%1: a measurement is running. Stop it "
                                     "first, then open the file.")
                          .arg(path),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    MeasurementData data;
    MeasurementFileInfo info;
    std::string reason;
    OpenOutcome outcome;
    {
        CWaitCursor wait;
        outcome = OpenMeasurementFile(path.toStdString(), data, &info, reason);
        if (outcome == OpenOutcome::Loaded && !PutMeasurement(data, theRecord, reason))
            outcome = OpenOutcome::Failed;
    }
    if (outcome == OpenOutcome::Empty) return true;
    if (outcome == OpenOutcome::Failed) {
        AfxMessageBox(
            QStringLiteral("Failed to open document.\n%1: %2").arg(path, QString::fromStdString(reason)),
            MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    measurement_keeping::Kept();
    emit messageText(LoadedText(data));
    // Views repaint on their own only during a run; the loaded block is shown at once.
    for (QWidget* widget : QApplication::allWidgets()) widget->update();
    return true;
}

QString CQELDoc::LoadedText(const MeasurementData& data) {
    QString text =
        QStringLiteral("Loaded %1 samples at %2 samples/s").arg(data.samplesPerBlock).arg(data.rate);
    const long long when = data.finished != 0 ? data.finished : data.started;
    if (when != 0) {
        // "2026-12-16T07:48:35Z" read as "2026-12-16 07:48:35 UTC".
        QString iso = QString::fromStdString(IsoTimeUtc(when));
        iso.replace(QLatin1Char('T'), QLatin1Char(' ')).chop(1);
        text += QStringLiteral(", measured %1 UTC").arg(iso);
    }
    return text;
}

bool CQELDoc::OnSaveDocument(const QString& path) {
    if (isRunning()) {
        AfxMessageBox(QStringLiteral("Failed to save document.\nA measurement is running. Stop it first, "
                                     "then save."),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    MeasurementData data;
    if (TakeMeasurement(theRecord, data)) {
        std::string reason;
        bool saved;
        {
            CWaitCursor wait;
            saved = SaveMeasurementFile(path.toStdString(), data, reason);
        }
        if (!saved) {
            AfxMessageBox(
                QStringLiteral("Failed to save document.\n%1: %2").arg(path, QString::fromStdString(reason)),
                MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        measurement_keeping::Kept();
        return true;
    }
    // No measurement yet: the empty document file, written through a temporary file so a
    // failed save leaves an existing file untouched.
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
        target = GetSaveFilePath(m_dialogParent, kFileFilter, QStringLiteral("qel"));
        if (target.isEmpty()) return false;
    }
    if (!OnSaveDocument(target)) return false;
    SetPathName(target);
    emit fileUsed(m_pathName);
    return true;
}

bool CQELDoc::OnFileSave() { return doSave(m_pathName); }

bool CQELDoc::OnFileSaveAs() { return doSave(QString()); }

// ---- measurement ---------------------------------------------------------------------------

void CQELDoc::OnStart() { startRun(false); }

void CQELDoc::startRun(bool continuous) {
    if (!m_runRequest) return;
    // The enabling rule keeps Start away while a run is active; a command that still arrives
    // (a key pressed before the menus caught up) must not rewrite the record under the worker.
    if (isRunning()) return;

    const std::optional<RunRequest> fromBar = m_runRequest();
    if (!fromBar) return;
    RunRequest request = *fromBar;
    request.portName = m_portName.toStdString();
    const SpectrumRunSettings spectrum = SpectrumRunSettings::Load();
    request.window = spectrum.window;
    request.averaging = spectrum.averaging;
    request.continuous = continuous;
    if (PrepareRun(request) == PrepareResult::NoChannel) {
        AfxMessageBox(QStringLiteral("No measurement channel has been selected"), MB_OK);
        return;
    }
    const int blocks = continuous ? 0 : theRecord.averagesRequested;
    if (LaunchRun()) {
        measurement_keeping::RunLaunched();
        emit runLaunched(blocks);
    }
}

void CQELDoc::OnStartContinuous() {
    if (isRunning()) return;
    // The number "Averaging setup" stored is the exponential mode's time constant; a stored
    // value the dialog would refuse is brought into its range.
    const int stored =
        app_settings::GetProfileInt(QStringLiteral("Averaging"), QStringLiteral("Number of averages"), 1);
    theRecord.averagesRequested =
        std::clamp(stored, CAveragingDlg::kMinAverages, CAveragingDlg::kMaxAverages);
    startRun(true);
}

void CQELDoc::OnSpectrumSettings() {
    CSpectrumSettingsDlg dialog(m_dialogParent);
    DoModal(dialog);
}

void CQELDoc::OnStartAveraging() {
    if (isRunning()) return;
    CAveragingDlg dialog(m_dialogParent);
    if (DoModal(dialog) != IDOK) return;
    theRecord.averagesRequested = dialog.m_averages;
    OnStart();
}

void CQELDoc::OnStop() { RequestStop(); }

void CQELDoc::OnPreferences() {
    CPropertiesDlg dialog(m_dialogParent);
    // Opening on the document's own port, so that OK without a change keeps it.
    dialog.m_portName = m_portName;
    if (DoModal(dialog) == IDOK) m_portName = dialog.m_portName;
}

void CQELDoc::OnUpdateStart(CCmdUI* cmdUI) { cmdUI->Enable(!isRunning()); }

void CQELDoc::OnUpdateStartAveraging(CCmdUI* cmdUI) { cmdUI->Enable(!isRunning()); }

void CQELDoc::OnUpdateStartContinuous(CCmdUI* cmdUI) { cmdUI->Enable(!isRunning()); }

void CQELDoc::OnUpdateStop(CCmdUI* cmdUI) { cmdUI->Enable(isRunning()); }

// ---- outputs -------------------------------------------------------------------------------

void CQELDoc::OnAnalogOutput() {
    if (isRunning()) return;
    // The dialog and the bytes live in control/gui.
    const QString failure = RunAnalogOutputCommand(m_portName);
    emit failureDetail(failure);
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
    emit failureDetail(why);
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
