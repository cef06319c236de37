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
#include "shell/live_run.h"
#include "shell/measurement_keeping.h"
#include "shell/spectrum_settings_dlg.h"
#include "shell/trigger_settings_dlg.h"
#include "storage/measurement_file.h"

namespace {
QString& defaultPortName() {
    static QString name = QStringLiteral("COM1");
    return name;
}

bool isRunning() { return theRecord.running.load() != 0; }

const QString kFileFilter = QStringLiteral("QEL Files (*.qel);;All Files (*)");

QList<CQELDoc*>& documents() {
    static QList<CQELDoc*> all;
    return all;
}

// The live document that holds the record's run, unsaved; at most one.
QPointer<CQELDoc>& recordHolder() {
    static QPointer<CQELDoc> holder;
    return holder;
}

// The document whose window launched the run not yet settled; whether there is one.
QPointer<CQELDoc>& runDocument() {
    static QPointer<CQELDoc> doc;
    return doc;
}
bool& runPending() {
    static bool pending = false;
    return pending;
}

// The document that held the record's run when the pending run started, and kept that run as
// its value; it goes back to the record if the new run publishes nothing.
QPointer<CQELDoc>& setAside() {
    static QPointer<CQELDoc> doc;
    return doc;
}
}  // namespace

CQELDoc::CQELDoc(QObject* parent) : QObject(parent), m_portName(DefaultPortName()) { documents() << this; }

CQELDoc::~CQELDoc() { documents().removeAll(this); }

QList<CQELDoc*> CQELDoc::Documents() { return documents(); }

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

QString CQELDoc::GetMarkedTitle() const { return m_modified ? m_title + QLatin1Char('*') : m_title; }

void CQELDoc::setModified(bool modified) {
    if (modified == m_modified) return;
    m_modified = modified;
    emit titleChanged(m_title);
}

void CQELDoc::show(std::shared_ptr<const MeasurementData> value) {
    m_value = std::move(value);
    emit shownChanged();
}

std::shared_ptr<const MeasurementData> CQELDoc::Measurement() const {
    return m_value ? m_value : live_run::Last();
}

// ---- the end of a run ----------------------------------------------------------------------

void CQELDoc::SettleRun() {
    if (!runPending() || isRunning()) return;
    runPending() = false;
    const bool kept = live_run::Ended();
    CQELDoc* doc = runDocument();
    runDocument() = nullptr;
    if (doc && kept) {
        recordHolder() = doc;
        doc->setModified(true);
    } else if (doc) {
        // Nothing was published: the document shows, and would save, what it did before.
        doc->m_value = doc->m_valueBeforeRun;
        doc->setModified(doc->m_modifiedBeforeRun);
        if (doc->m_value && recordHolder() == doc) recordHolder() = nullptr;
    }
    if (doc) doc->m_valueBeforeRun.reset();
    CQELDoc* aside = setAside();
    setAside() = nullptr;
    if (!kept && aside && aside->m_modified && aside->m_value && aside->m_value == live_run::Last() &&
        !recordHolder()) {
        // The record has that run back: the document shows it live again, as before.
        aside->m_value.reset();
        recordHolder() = aside;
    }
    // The record holds the new run, or the last one again: every live document repaints.
    for (CQELDoc* each : documents())
        if (each->IsLive() || each == doc) emit each->shownChanged();
}

bool CQELDoc::NeedsAsking() const {
    if (!m_modified) return false;
    // A run still going from this document has nothing to keep yet.
    if (runPending() && runDocument() == this) return false;
    const std::shared_ptr<const MeasurementData> measurement = Measurement();
    return measurement && measurement->averagesDone > 0;
}

bool CQELDoc::SaveModified() {
    if (!NeedsAsking()) return true;
    switch (measurement_keeping::Ask(GetTitle())) {
        case measurement_keeping::Answer::Cancel:
            return false;
        case measurement_keeping::Answer::Save:
            // A save that fails, or whose dialog is cancelled, keeps the document.
            return OnFileSave();
        case measurement_keeping::Answer::Discard:
            break;
    }
    return true;
}

// ---- files ---------------------------------------------------------------------------------

bool CQELDoc::OnNewDocument() { return true; }

bool CQELDoc::OnOpenDocument(const QString& path) {
    QString reason;
    std::shared_ptr<const MeasurementData> data = ReadMeasurement(path, reason);
    if (!data && !reason.isEmpty()) {
        AfxMessageBox(QStringLiteral("Failed to open document.\n%1: %2").arg(path, reason),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The documents the program always wrote hold nothing: such a document shows the live
    // measurement, as every document once did.
    if (!data) return true;
    const QString loaded = LoadedText(*data);
    show(std::move(data));
    setModified(false);
    emit messageText(loaded);
    return true;
}

std::shared_ptr<const MeasurementData> CQELDoc::ReadMeasurement(const QString& path, QString& reason) {
    reason.clear();
    // A name that cannot be read is still an error the user should hear about rather than an
    // empty window under that name.
    // Only a regular file is opened here: a FIFO would block the window until someone writes
    // to it, and a folder is no document.
    const QFileInfo about(path);
    if (about.exists() && !about.isFile()) {
        reason = about.isDir() ? QStringLiteral("it is a folder, not a file")
                               : QStringLiteral("it is not a regular file (a FIFO, a device or a socket)");
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return nullptr;
    }
    if (file.size() == 0) return nullptr;
    file.close();
    auto data = std::make_shared<MeasurementData>();
    MeasurementFileInfo info;
    std::string why;
    OpenOutcome outcome;
    {
        CWaitCursor wait;
        outcome = OpenMeasurementFile(path.toStdString(), *data, &info, why);
        if (outcome == OpenOutcome::Loaded && !CheckMeasurement(*data, why)) outcome = OpenOutcome::Failed;
    }
    if (outcome == OpenOutcome::Empty) return nullptr;
    if (outcome == OpenOutcome::Failed) {
        reason = QString::fromStdString(why);
        return nullptr;
    }
    // The data may come from a file written elsewhere: its vectors are no bigger than they
    // need be, so a loaded measurement costs its arrays and little more.
    return data;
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
    if (IsLive() && isRunning()) {
        AfxMessageBox(QStringLiteral("Failed to save document.\nA measurement is running. Stop it first, "
                                     "then save."),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (IsLive()) SettleRun();
    const std::shared_ptr<const MeasurementData> data = Measurement();
    if (data) {
        std::string reason;
        bool saved;
        {
            CWaitCursor wait;
            saved = SaveMeasurementFile(path.toStdString(), *data, reason);
        }
        if (!saved) {
            AfxMessageBox(
                QStringLiteral("Failed to save document.\n%1: %2").arg(path, QString::fromStdString(reason)),
                MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // The document now shows what its file holds, whatever runs next.
        if (recordHolder() == this) recordHolder() = nullptr;
        if (data != m_value) show(data);
        setModified(false);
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

void CQELDoc::OnStart() { startRun(false, theRecord.averagesRequested); }

void CQELDoc::startRun(bool continuous, int blocks) {
    if (!m_runRequest) return;
    // The enabling rule keeps Start away while a run is active; a command that still arrives
    // (a key pressed before the menus caught up) must not rewrite the record under the worker.
    if (isRunning()) return;
    // A run that ended a moment ago and has not been taken over yet is, before this one
    // rewrites the record.
    SettleRun();

    const std::optional<RunRequest> fromBar = m_runRequest();
    if (!fromBar) return;
    RunRequest request = *fromBar;
    request.portName = m_portName.toStdString();
    const SpectrumRunSettings spectrum = SpectrumRunSettings::Load();
    request.window = spectrum.window;
    request.averaging = spectrum.averaging;
    request.continuous = continuous;
    // A stored trigger on a channel this run does not measure is left out rather than
    // refusing the run.
    request.trigger = TriggerRunSettings::Load();
    if (!TriggerRunValid(request.trigger, request.channelCode & 7, (request.channelCode >> 8) & 7))
        request.trigger.enabled = 0;
    // Refused before anything is written: no document changes, and no number of blocks is
    // left for the next Start.
    if (PrepareRun(request) == PrepareResult::NoChannel) {
        AfxMessageBox(QStringLiteral("No measurement channel has been selected"), MB_OK);
        return;
    }
    // The document that holds the record's unsaved run keeps it as its value: this run is
    // going to replace it in the record.
    if (CQELDoc* holder = recordHolder(); holder && holder != this) {
        recordHolder() = nullptr;
        setAside() = holder;
        holder->show(live_run::Last());
    }
    const int blocksBefore = theRecord.averagesRequested;
    theRecord.averagesRequested = blocks;
    m_valueBeforeRun = m_value;
    m_modifiedBeforeRun = m_modified;
    runDocument() = this;
    runPending() = true;
    show(nullptr);
    if (!LaunchRun()) {
        // Nothing ran: the record gets its last run back, and this document what it showed.
        theRecord.averagesRequested = blocksBefore;
        SettleRun();
        return;
    }
    setModified(true);
    emit runLaunched(continuous ? 0 : blocks);
}

void CQELDoc::OnStartContinuous() {
    if (isRunning()) return;
    // The number "Averaging setup" stored is the exponential mode's time constant; a stored
    // value the dialog would refuse is brought into its range.
    const int stored =
        app_settings::GetProfileInt(QStringLiteral("Averaging"), QStringLiteral("Number of averages"), 1);
    startRun(true, std::clamp(stored, CAveragingDlg::kMinAverages, CAveragingDlg::kMaxAverages));
}

void CQELDoc::OnTriggerSettings() {
    CTriggerSettingsDlg dialog(m_dialogParent);
    DoModal(dialog);
}

void CQELDoc::OnSpectrumSettings() {
    CSpectrumSettingsDlg dialog(m_dialogParent);
    DoModal(dialog);
}

void CQELDoc::OnStartAveraging() {
    if (isRunning()) return;
    CAveragingDlg dialog(m_dialogParent);
    if (DoModal(dialog) != IDOK) return;
    startRun(false, dialog.m_averages);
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
