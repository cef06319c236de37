#include "shell/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QDockWidget>
#include <QLabel>
#include <QProgressBar>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include "display/gui/marker_table.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "engine/run_failure.h"
#include "platform/ui_hooks.h"
#include "platform/wait_cursor.h"
#include "shell/acquisition_bar.h"
#include "shell/acquisition_values.h"
#include "shell/lock_indicators.h"
#include "shell/qel_doc.h"
#include "shell/run_monitor.h"

namespace {
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) paths << url.toLocalFile();
    return paths;
}
}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("QEL"));
    setAcceptDrops(true);
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    m_runMonitor = new RunMonitor(this);
    connect(m_runMonitor, &RunMonitor::progress, this, &CMainFrame::SetMessageText);
    connect(m_runMonitor, &RunMonitor::fraction, this, [this](double done) {
        if (!m_progressBar) return;
        m_progressBar->setValue(static_cast<int>(done * 1000));
        m_progressBar->show();
    });
    connect(m_runMonitor, &RunMonitor::finished, this, [this](const QString& text, bool failed, int) {
        if (m_progressBar) m_progressBar->hide();
        onRunFinished(text, failed);
    });
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate() {
    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_statusBar = new QStatusBar(this);
    setStatusBar(m_statusBar);
    m_messagePane = new QLabel(QStringLiteral("Ready"), m_statusBar);
    m_messagePane->setObjectName(QStringLiteral("messagePane"));
    // A long readout or failure text must never make the window wider than the screen: the
    // panes take the room the bar has and cut what does not fit (the tooltip has all of it).
    m_messagePane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusBar->addWidget(m_messagePane, 1);
    m_detailPane = new QLabel(m_statusBar);
    m_detailPane->setObjectName(QStringLiteral("detailPane"));
    m_detailPane->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detailPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusBar->addWidget(m_detailPane, 2);
    m_detailPane->hide();
    // The whole run at a glance while one goes; hidden otherwise.
    m_progressBar = new QProgressBar(m_statusBar);
    m_progressBar->setObjectName(QStringLiteral("runProgress"));
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMaximumWidth(160);
    m_statusBar->addPermanentWidget(m_progressBar);
    m_progressBar->hide();
    m_lockIndicators = new LockIndicators(m_statusBar);

    m_markerDock = new QDockWidget(QStringLiteral("Markers"), this);
    m_markerDock->setObjectName(QStringLiteral("markerDock"));
    m_markerTable = new CMarkerTable(m_markerDock);
    m_markerDock->setWidget(m_markerTable);
    addDockWidget(Qt::BottomDockWidgetArea, m_markerDock);
    m_markerDock->hide();

    // Under the toolbar, in a row of its own.
    addToolBarBreak(Qt::TopToolBarArea);
    m_acquisitionBar = new CAcquisitionBar(this);
    addToolBar(Qt::TopToolBarArea, m_acquisitionBar);

    m_acquisitionBar->SetCurSel(4);
    m_acquisitionBar->SetRateText(QStringLiteral("20000"));
    m_acquisitionBar->CheckRadioButton(CAcquisitionBar::kFirstGroupFirst, CAcquisitionBar::kFirstGroupLast,
                                       1006);
    m_acquisitionBar->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst, CAcquisitionBar::kSecondGroupLast,
                                       1010);
    return 0;
}

bool CMainFrame::LoadToolBar(const QList<QAction*>& buttons) {
    if (!m_toolBar) return false;
    m_toolBar->clear();
    for (QAction* action : buttons) {
        if (action)
            m_toolBar->addAction(action);
        else
            m_toolBar->addSeparator();
    }
    return true;
}

int CMainFrame::GetSamplesPerBlock() {
    const acquisition::SamplesChoice choice = acquisition::SamplesFromIndex(m_acquisitionBar->GetCurSel());
    if (choice.index != m_acquisitionBar->GetCurSel()) m_acquisitionBar->SetCurSel(choice.index);
    return choice.samples;
}

int CMainFrame::GetRate() {
    const QString typed = m_acquisitionBar->GetRateText();
    const int rate = acquisition::RateFromText(typed);
    // Said, not only done: the field alone changing is easily missed. A temporary message
    // stands over the message pane for a while and leaves the run's progress beneath it.
    const QString note = acquisition::RateNote(typed, rate);
    if (!note.isEmpty()) m_statusBar->showMessage(note, kNoteMilliseconds);
    // The user sees the rate the run actually uses.
    m_acquisitionBar->SetRateText(QString::number(rate));
    return rate;
}

int CMainFrame::GetChannelCode() {
    const int first = m_acquisitionBar->GetCheckedRadioButton(CAcquisitionBar::kFirstGroupFirst,
                                                              CAcquisitionBar::kFirstGroupLast);
    const int second = m_acquisitionBar->GetCheckedRadioButton(CAcquisitionBar::kSecondGroupFirst,
                                                               CAcquisitionBar::kSecondGroupLast);
    return acquisition::ChannelCode(first - CAcquisitionBar::kFirstGroupFirst,
                                    second - CAcquisitionBar::kSecondGroupFirst);
}

RunRequest CMainFrame::TakeRunRequest() {
    RunRequest request;
    request.samplesPerBlock = GetSamplesPerBlock();
    request.rate = GetRate();
    request.channelCode = GetChannelCode();
    return request;
}

void CMainFrame::AttachDocument(CQELDoc* doc) {
    doc->SetRunRequestSource([frame = QPointer<CMainFrame>(this)]() -> std::optional<RunRequest> {
        if (!frame) return std::nullopt;
        return frame->TakeRunRequest();
    });
    doc->SetDialogParent(this);
    connect(doc, &CQELDoc::messageText, this, &CMainFrame::SetMessageText);
    connect(doc, &CQELDoc::failureDetail, this, &CMainFrame::SetFailureDetail);
    connect(doc, &CQELDoc::runLaunched, this, &CMainFrame::RunStarted);
    m_documents << doc;
}

void CMainFrame::SetMessageText(const QString& text) {
    if (!m_messagePane) return;
    m_messagePane->setText(text);
    m_messagePane->setToolTip(text);
}

void CMainFrame::SetMarkerRows(const std::vector<MarkerRow>& rows) {
    if (!m_markerTable) return;
    m_markerTable->SetRows(rows);
    m_markerDock->setVisible(!rows.empty());
}

QString CMainFrame::GetMessageText() const { return m_messagePane ? m_messagePane->text() : QString(); }

void CMainFrame::SetFailureDetail(const QString& detail) {
    if (!m_detailPane) return;
    m_detailPane->setText(detail);
    m_detailPane->setToolTip(detail);
    m_detailPane->setVisible(!detail.isEmpty());
}

QString CMainFrame::GetFailureDetail() const { return m_detailPane ? m_detailPane->text() : QString(); }

void CMainFrame::RunStarted(int blocks) {
    SetFailureDetail(QString());
    m_runMonitor->RunStarted(blocks);
}

void CMainFrame::onRunFinished(const QString& text, bool failed) {
    // The documents take the run over (or get back what they showed) before anything is said.
    CQELDoc::SettleRun();
    SetMessageText(text);
    if (!failed) return;
    // A failed run must not pass for a finished one: the message pane is easily missed. What
    // exactly failed goes beside it and behind the box's details.
    const QString detail = QString::fromStdString(RunFailure());
    SetFailureDetail(detail);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION, detail);
}

void CMainFrame::StopAndJoinRun() {
    if (theRecord.running.load() != 0) {
        CWaitCursor wait;
        RequestStop();
        JoinRun();
    }
    // A worker that has just cleared `running` may still be on its way out.
    JoinRun();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The worker writes the record and owns the port until it ends; the program may not go
    // away under it. The wait is bounded by the port's time-outs.
    StopAndJoinRun();
    CQELDoc::SettleRun();
    // A measurement that exists nowhere else is not thrown away without a word: each document
    // that holds one is asked about once. Cancel, or a save that does not happen, keeps the
    // program open with every measurement.
    for (const QPointer<CQELDoc>& doc : m_documents) {
        if (doc && !doc->SaveModified()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}
