// The frequency-response window: sweeps, files and the commands on them.
#include "shell/response_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include "display/export_rows.h"
#include "display/gui/response_view.h"
#include "engine/run_control.h"
#include "platform/ui_hooks.h"
#include "platform/user_file.h"
#include "shell/ui_thread_launch.h"
#include "storage/response_file.h"

namespace {

// Turns the points into parallel arrays for the view: index i in each vector belongs to the same
// point, so a new field must be pushed once per point too. An empty list gives empty vectors,
// which is how a missing reference reaches the view.
BodeSeries Series(const std::vector<response::ResponsePoint>& points) {
    BodeSeries s;
    for (const response::ResponsePoint& p : points) {
        s.hertz.push_back(p.hertz);
        s.gainDb.push_back(p.gainDb);
        s.phaseDeg.push_back(p.phaseDeg);
        s.groupDelay.push_back(p.groupDelay);
        s.flags.push_back(p.flags);
    }
    return s;
}

// From 60 s up the fraction is dropped and the seconds are padded to two digits: 125.9 gives int
// 125, so 125 / 60 = 2 and 125 % 60 = 5, shown as "2 min 05 s".
QString Seconds(double s) {
    return s < 60 ? QStringLiteral("%1 s").arg(s, 0, 'f', 0)
                  : QStringLiteral("%1 min %2 s").arg(int(s) / 60).arg(int(s) % 60, 2, 10, QLatin1Char('0'));
}

const QString kFilter = QStringLiteral("QEL Files (*.qel)");

}  // namespace

// Raised by each constructor and never lowered, so a closed window's number isn't given out again.
// A window that opens a file uses up a number too.
int CResponseWindow::s_untitled = 0;

CResponseWindow::CResponseWindow(QWidget* parent) : QMdiSubWindow(parent) {
    // Closing deletes the object, so a window that can be closed must be made with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tools = new QToolBar(body);
    m_stop = m_tools->addAction(QStringLiteral("Stop"), this, &CResponseWindow::Stop);
    m_tools->addSeparator();
    m_tools->addAction(QStringLiteral("Save"), this, &CResponseWindow::OnFileSave);
    m_tools->addAction(QStringLiteral("Save As..."), this, &CResponseWindow::OnFileSaveAs);
    m_tools->addAction(QStringLiteral("Export..."), this, &CResponseWindow::OnExport);
    m_tools->addAction(QStringLiteral("Copy"), this, &CResponseWindow::OnCopy);
    m_tools->addAction(QStringLiteral("Print..."), this, &CResponseWindow::OnPrint);
    m_tools->addAction(QStringLiteral("Reference..."), this, &CResponseWindow::OnReference);
    m_stop->setEnabled(false);
    m_launch = new CUiThreadLaunch(this);
    m_view = new CResponseView(body);
    layout->addWidget(m_tools);
    layout->addWidget(m_view, 1);
    setWidget(body);
    m_number = ++s_untitled;
    updateTitle();
    connect(&m_timer, &QTimer::timeout, this, &CResponseWindow::poll);
    showRecord();
}

// A std::thread destroyed while joinable ends the program, so the sweep is joined here as well.
// After a normal close both calls find nothing left to do.
CResponseWindow::~CResponseWindow() {
    Stop();
    Join();
}

void CResponseWindow::updateTitle() {
    const QString name = m_path.isEmpty() ? QStringLiteral("Response%1").arg(m_number) : QFileInfo(m_path).fileName();
    setWindowTitle(name);
}

bool CResponseWindow::StartSweep(const response::SweepPlan& plan, const QString& port, const QString& calibrationPath,
                                 QString& error) {
    if (IsRunning()) {
        error = QStringLiteral("A sweep is running in this window: stop it first.");
        return false;
    }
    // The calibration is loaded before any member changes, so a bad file leaves the sweep on show
    // as it was. An empty path skips the load and runs with a default Calibration.
    response::Calibration calibration;
    std::string reason;
    if (!calibrationPath.isEmpty() && !response::LoadCalibration(calibrationPath.toStdString(), calibration, reason)) {
        error = QStringLiteral("Can't use the calibration %1: %2").arg(calibrationPath, QString::fromStdString(reason));
        return false;
    }
    m_record = {};
    m_record.settings = plan.settings;
    m_record.calibration = calibrationPath.toStdString();
    m_record.port = port.toStdString();
    m_record.started = UtcSecondsNow();
    m_record.outcome = "running";
    m_shown = 0;
    m_runner = std::make_unique<response::SweepRunner>(plan, port.toStdString(), std::move(calibration));
    // The launcher has to be in place before the thread starts, because Run needs it to get its
    // acquisition runs launched.
    m_runner->SetLauncher(m_launch->For(*m_runner));
    // Cleared before the thread exists. Left true from the previous sweep, it would make the first
    // poll take the new one for finished and block in join.
    m_finished.store(false);
    m_thread = std::thread([this] {
        // m_outcome has no lock. It is written before the flag is set and read in poll after the
        // flag is seen, and this order is what makes the plain struct readable from the other
        // thread.
        m_outcome = m_runner->Run();
        m_finished.store(true);
    });
    m_stop->setEnabled(true);
    m_timer.start(100);
    showRecord();
    emit statusText(QStringLiteral("Point 1 of %1, %2 left").arg(plan.points.size()).arg(Seconds(plan.seconds)));
    return true;
}

// Asks the runner to stop and returns without waiting. IsRunning stays true until poll or Join has
// joined the thread, so a new sweep is still refused just after this call.
void CResponseWindow::Stop() {
    if (m_runner && IsRunning()) m_runner->Stop();
}

void CResponseWindow::Join() {
    if (m_thread.joinable()) m_thread.join();
    // The timer may not fire again once the caller is closing, so the end is handled here: poll
    // records the outcome, releases the runner and emits the last signals.
    if (m_runner && m_finished.load()) poll();
}

void CResponseWindow::poll() {
    if (!m_runner) return;
    const bool finished = m_finished.load();
    // The flag is the thread's last act, so this join hardly waits. It also turns IsRunning false,
    // which lets the window take another sweep.
    if (finished && m_thread.joinable()) m_thread.join();
    // The count is read before the points are copied. A point that arrives in between may already
    // be in the copy, and the next poll then sees a higher count and copies again. The last poll
    // copies whatever the count, so the record ends with the runner's final list.
    const std::size_t done = m_runner->PointsDone();
    if (done != m_shown || finished) {
        m_record.points = m_runner->Points();
        m_shown = done;
        showRecord();
    }
    const std::size_t total = m_runner->Plan().points.size();
    if (!finished) {
        // Names the point under way: 6 done of 31 shows "Point 7 of 31". With all 31 done and the
        // thread not yet over, min keeps it at 31 instead of 32.
        emit statusText(QStringLiteral("Point %1 of %2, %3 left")
                            .arg(std::min(done + 1, total))
                            .arg(total)
                            .arg(Seconds(m_runner->SecondsLeft())));
        return;
    }
    m_timer.stop();
    m_stop->setEnabled(false);
    m_record.finished = UtcSecondsNow();
    QString text;
    // A status added to SweepStatus needs a case here; without one the record would keep the
    // outcome "running" and the status text would be empty.
    switch (m_outcome.status) {
        case response::SweepStatus::Complete:
            m_record.outcome = "complete";
            text = QStringLiteral("Sweep complete");
            break;
        case response::SweepStatus::Stopped:
            m_record.outcome = "stopped";
            text = QStringLiteral("Stopped");
            break;
        case response::SweepStatus::PortFailed:
            m_record.outcome = "port failed";
            text = QString::fromStdString(m_outcome.message);
            break;
        case response::SweepStatus::LinkFailed:
            m_record.outcome = "link failed";
            text = QString::fromStdString(m_outcome.message);
            break;
        case response::SweepStatus::Failed:
            m_record.outcome = "failed";
            text = QString::fromStdString(m_outcome.message);
            break;
    }
    if (m_outcome.status != response::SweepStatus::Complete && m_outcome.status != response::SweepStatus::Stopped)
        text += QStringLiteral("; %1 points kept").arg(m_record.points.size());
    emit statusText(text);
    emit failureDetail(QString::fromStdString(m_outcome.detail));
    // The runner goes before sweepEnded is emitted, so a slot on that signal finds the window idle
    // and may call StartSweep at once.
    m_runner.reset();
    emit sweepEnded();
}

void CResponseWindow::showRecord() {
    BodeData d;
    d.sweep = Series(m_record.points);
    d.reference = Series(m_reference.points);
    d.fromHz = m_record.settings.start;
    // The axis needs an end above its start. When stop isn't above start, one decade is shown: a
    // start and stop of 100 Hz give 100 to 1000 Hz.
    d.toHz = m_record.settings.stop > m_record.settings.start ? m_record.settings.stop : m_record.settings.start * 10;
    const response::SweepFeatures f = response::FindFeatures(m_record.points);
    d.hasPeak = f.hasPeak;
    d.peakHz = f.peakHz;
    d.peakDb = f.peakDb;
    d.hasLower = f.hasLower;
    d.lowerHz = f.lowerHz;
    d.hasUpper = f.hasUpper;
    d.upperHz = f.upperHz;
    m_view->SetData(std::move(d));
}

bool CResponseWindow::Open(const QString& path, QString& error) {
    if (IsRunning()) {
        error = QStringLiteral("A sweep is running in this window: stop it first.");
        return false;
    }
    // Read into a local first, so a file that can't be read leaves the record, path and title
    // alone. The reference sweep stays as it is in either case.
    ResponseFileData data;
    std::string reason;
    if (!::OpenResponseFile(path.toStdString(), data, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    m_record = response::FromFileData(data);
    m_path = QFileInfo(path).absoluteFilePath();
    updateTitle();
    showRecord();
    return true;
}

bool CResponseWindow::SaveTo(const QString& path, QString& error) {
    std::string reason;
    if (!SaveResponseFile(path.toStdString(), response::ToFileData(m_record), reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    // The path is taken over after a successful write, so a failed Save As leaves Save pointing at
    // the earlier file. It is made absolute so that a later change of working directory can't
    // redirect Save.
    m_path = QFileInfo(path).absoluteFilePath();
    updateTitle();
    return true;
}

void CResponseWindow::OnFileSave() {
    if (m_path.isEmpty()) return OnFileSaveAs();
    QString error;
    // Both values go into one arg call, which fills the places in a single pass. With chained
    // calls a "%2" inside the path would be replaced by the error text.
    if (!SaveTo(m_path, error)) AfxMessageBox(QStringLiteral("Failed to save document.\n%1\n%2").arg(m_path, error), MB_OK);
}

void CResponseWindow::OnFileSaveAs() {
    const QString path = GetSaveFilePath(this, kFilter, QStringLiteral("qel"));
    if (path.isEmpty()) return;
    QString error;
    if (!SaveTo(path, error)) AfxMessageBox(QStringLiteral("Failed to save document.\n%1\n%2").arg(path, error), MB_OK);
}

QString CResponseWindow::Rows() const {
    return QString::fromStdString(
        response::ResponseRows(m_record.points, response::ResponseRowFormat::Text, LocaleDecimalSeparator()));
}

void CResponseWindow::OnExport() {
    const QString path = GetSaveFilePath(this, QStringLiteral("Text Files (*.txt);;CSV Files (*.csv)"), QStringLiteral("txt"));
    if (path.isEmpty()) return;
    // The name's ending decides the format, not the filter picked in the dialog: "a.CSV" is
    // written as CSV, and a name with another ending gets the same text as Copy.
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    const std::string text = csv ? response::ResponseRows(m_record.points, response::ResponseRowFormat::Csv)
                                 : Rows().toStdString();
    const UserFileResult written =
        WriteUserFile(path.toStdString(), [&](int fd) { return WriteAllBytes(fd, text.data(), text.size()); });
    if (!written.ok) AfxMessageBox(QString::fromStdString(written.message), MB_OK);
}

void CResponseWindow::OnCopy() { QApplication::clipboard()->setText(Rows()); }

void CResponseWindow::OnPrint() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (DoModal(dialog) != QDialog::Accepted) return;
    if (!m_view->PrintPage(printer)) AfxMessageBox(QStringLiteral("Failed to print."), MB_OK);
}

void CResponseWindow::OnReference() {
    const QString path = GetOpenFilePath(this, kFilter);
    // Cancelling the file dialog is how the reference is removed. A file that fails to load,
    // below, keeps the earlier one.
    if (path.isEmpty()) {
        m_reference = {};
        showRecord();
        return;
    }
    ResponseFileData data;
    std::string reason;
    if (!::OpenResponseFile(path.toStdString(), data, reason)) {
        AfxMessageBox(QStringLiteral("Failed to open document.\n%1\n%2").arg(path, QString::fromStdString(reason)), MB_OK);
        return;
    }
    m_reference = response::FromFileData(data);
    showRecord();
}

void CResponseWindow::closeEvent(QCloseEvent* event) {
    // The sweep's runs use the one acquisition thread; it must be over before the window goes.
    Stop();
    // Stop comes first because this blocks the event loop, without which the sweep can't get
    // another run launched and might never end.
    Join();
    QMdiSubWindow::closeEvent(event);
}
