/*
 * Builds the desktop shell around a main frame with an MDI area: command line, start-up,
 * documents, their windows and the commands that act on them. The area's window list is the source
 * for which windows exist, and GetFrames, GetActiveFrame and GetResponseWindows filter it by type,
 * while m_documents holds the measurement documents alone. A command travels from CommandActions
 * through ExecuteCommand to the router with a fresh ActiveContext, and UpdateCommandUI then brings
 * menus and buttons in line. InitInstance must succeed before the event loop starts, since it
 * creates the frame and the actions that most other methods use.
 */
#include "app/qel_app.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <algorithm>

#include "app/about_dlg.h"
#include "app/cascade_layout.h"
#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/command_ids.h"
#include "app/resources.h"
#include "app/shell_commands.h"
#include "display/gui/qel_view.h"
#include "display/gui/view_options.h"
#include "engine/measurement_record.h"
#include "platform/app_printer.h"
#include "platform/app_settings.h"
#include "platform/ui_hooks.h"
#include "qel_version.h"
#include "shell/log_document.h"
#include "shell/log_window.h"
#include "shell/main_frame.h"
#include "shell/spectrum_settings_dlg.h"
#include "shell/start_logging_dlg.h"
#include "shell/qel_doc.h"
#include "shell/response_window.h"
#include "shell/sweep_dialog.h"
#include "display/gui/response_view.h"
#include "storage/response_file.h"
#include "sim/dut_model.h"

// The icons live in the resources of the qel_app library, which a static library must
// register itself.
static void initResources() { Q_INIT_RESOURCE(qel); }

CQELApp::CQELApp(int& argc, char** argv) : QApplication(argc, argv) {
    initResources();
    setApplicationName(QString::fromLatin1(app_settings::kApplication));
    setOrganizationName(QString::fromLatin1(app_settings::kOrganization));
    setApplicationVersion(QString::fromLatin1(qel::kVersion));
    setDesktopFileName(QStringLiteral("qel"));
    theRecord.averagesRequested = 1;
    RegisterShellCommands(m_router);
    // The timer only gets its interval and its slot here. InitInstance starts it as its last step,
    // once the frame and the actions it refreshes exist.
    m_idleTimer.setInterval(kIdleUpdateMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &CQELApp::UpdateCommandUI);
    // However the program ends, the worker is asked to stop and waited for before the
    // record and the windows go away.
    connect(this, &QCoreApplication::aboutToQuit, this, [] { CMainFrame::StopAndJoinRun(); });
}

// The run is stopped here as well as on aboutToQuit, because main can leave without ever entering
// the event loop, for example when InitInstance returns false, and that signal is then not sent.
CQELApp::~CQELApp() {
    CMainFrame::StopAndJoinRun();
    m_idleTimer.stop();
    // Windows that close while the frame goes must not reach back into it.
    CMainFrame* frame = m_mainFrame;
    // The pointer is cleared before the frame is deleted: UpdateCommandUI, updateMainTitle,
    // GetFrames and GetActiveFrame test it, so signals sent by closing windows find null instead
    // of a half-destroyed frame.
    m_mainFrame = nullptr;
    delete frame;
    // The documents go after the frame, because the windows inside it were built on them and may
    // still refer to them while they are destroyed.
    qDeleteAll(m_documents);
}

// Gives null when there is no application object yet, or when it is a plain QApplication.
CQELApp* CQELApp::Instance() { return qobject_cast<CQELApp*>(QCoreApplication::instance()); }

// Prints nothing and ends nothing itself: whatever should stop the program is put into info, and
// main writes the output and returns the exit code. The list must begin with the program's name,
// as QCommandLineParser skips its first entry.
CQELApp::CommandLineInfo CQELApp::ParseCommandLine(const QStringList& arguments) {
    CommandLineInfo info;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("QEL: measurements with the two-channel acquisition box."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption simulateOption(
        QStringLiteral("simulate"), QStringLiteral("New documents use the simulated box (port SIM)."));
    parser.addOption(simulateOption);
    const QCommandLineOption simDutOption(
        QStringLiteral("sim-dut"),
        QStringLiteral("The simulated box puts a device under test between its generator and input 5: "
                       "lowpass:FC, highpass:FC, lowpass2:F0:Q, bandpass:F0:Q or delay:SECONDS."),
        QStringLiteral("SPEC"));
    parser.addOption(simDutOption);
    const QCommandLineOption simSkewOption(
        QStringLiteral("sim-skew"),
        QStringLiteral("The simulated box samples its second channel SECONDS after the first."),
        QStringLiteral("SECONDS"));
    parser.addOption(simSkewOption);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("QEL documents to open."),
                                 QStringLiteral("[files...]"));
    // parse() is used instead of process(), which would print and exit on its own. An unknown
    // option or a missing value ends up here, with code 2 and the help text after the error.
    if (!parser.parse(arguments)) {
        info.exitNow = true;
        info.exitCode = 2;
        info.output = parser.errorText() + '\n' + parser.helpText();
        return info;
    }
    // Help is answered before version, and both before the simulator values are checked, so
    // "--help --sim-dut=junk" shows the help and does not complain about the value.
    if (parser.isSet(helpOption)) {
        info.exitNow = true;
        info.output = parser.helpText();
        return info;
    }
    if (parser.isSet(versionOption)) {
        info.exitNow = true;
        info.output = QStringLiteral("QEL Version ") + QString::fromLatin1(qel::kVersion) + QLatin1Char('\n');
        return info;
    }
    info.simulate = parser.isSet(simulateOption);
    // Works on info by reference and returns a copy of it, so a check can fill in the refusal and
    // leave the function in one statement.
    const auto refuse = [&](const QString& why) {
        info.exitNow = true;
        info.exitCode = 2;
        info.output = why + '\n' + parser.helpText();
        return info;
    };
    // The text is parsed here only to refuse a bad one early; the resulting spec is dropped. info
    // carries the text, and main parses it again when it sets up the simulated port.
    if (parser.isSet(simDutOption)) {
        info.simDut = parser.value(simDutOption).toStdString();
        sim::DutSpec spec;
        std::string error;
        if (!sim::ParseDut(info.simDut, spec, error))
            return refuse(QStringLiteral("--sim-dut: ") + QString::fromStdString(error));
    }
    // ParseSkew writes straight into info.simSkew. main installs the simulated port a second time
    // only if this is not zero or a device text was given.
    if (parser.isSet(simSkewOption)) {
        if (!sim::ParseSkew(parser.value(simSkewOption).toStdString(), info.simSkew))
            return refuse(QStringLiteral("--sim-skew: the skew must be a number of seconds between -1 and 1"));
    }
    info.files = parser.positionalArguments();
    return info;
}

// The order matters: the actions need the frame, the toolbar needs the actions, and the first
// document needs all of them as well as the connections. A false return makes main end with status
// 1 before the event loop.
bool CQELApp::InitInstance(const CommandLineInfo& info) {
    setWindowIcon(QIcon(QString::fromLatin1(res::kAppIcon)));
    m_recentFiles.Load();
    // Must come before ProcessShellCommand, which may create the first new document.
    if (info.simulate) CQELDoc::SetDefaultPortName(QStringLiteral("SIM"));

    m_mainFrame = new CMainFrame;
    // The area adds " - [QEL1]" to this title while a document window is maximised; while the
    // active one is not, updateMainTitle names it.
    m_mainFrame->setWindowTitle(QString::fromLatin1(res::kMainTitle));
    if (m_mainFrame->OnCreate() != 0) return false;
    m_actions = new CommandActions(m_mainFrame, this);
    if (!m_mainFrame->LoadToolBar(m_actions->ToolbarActions())) return false;
    m_actions->SetRecentFiles(m_recentFiles.Paths());
    connect(m_actions, &CommandActions::commandTriggered, this, [this](int id) { ExecuteCommand(id); });
    // Brings the states and the window list up to date just before they are read, without waiting
    // for the next timer tick.
    connect(m_actions, &CommandActions::menuAboutToShow, this, [this] {
        UpdateCommandUI();
        updateWindowList();
    });
    connect(m_actions, &CommandActions::windowChosen, this, [this](int index) {
        // The index counts in the default order of subWindowList, the same call updateWindowList
        // fills the menu from; the two must keep the same order. The range check covers a list
        // that has become shorter since the menu was filled.
        const QList<QMdiSubWindow*> windows = m_mainFrame->GetMdiArea()->subWindowList();
        if (index >= 0 && index < windows.size())
            m_mainFrame->GetMdiArea()->setActiveSubWindow(windows[index]);
    });
    // Qt also sends this signal with no window when the last one goes. GetActiveFrame then gives
    // null, as it does for a window that is not a CChildFrame, and the marker table is emptied.
    connect(m_mainFrame->GetMdiArea(), &QMdiArea::subWindowActivated, this, [this] {
        UpdateCommandUI();
        updateMainTitle();
        if (!m_mainFrame) return;  // the frame is going
        CChildFrame* active = GetActiveFrame();
        m_mainFrame->SetMarkerRows(active && active->GetActiveView() ? active->GetActiveView()->MarkerRows()
                                                                     : std::vector<MarkerRow>{});
    });
    connect(m_mainFrame, &CMainFrame::filesDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths) OpenAnyFile(path);
    });
    m_actions->ShowMenu(m_mainFrame->menuBar(), false);

    if (!ProcessShellCommand(info)) return false;

    m_mainFrame->showMaximized();
    UpdateCommandUI();
    m_idleTimer.start();
    return true;
}

bool CQELApp::ProcessShellCommand(const CommandLineInfo& info) {
    // Without files the program starts with one new document, and failing to make it counts as a
    // failed start.
    if (info.files.isEmpty()) return OnFileNew() != nullptr;
    bool allOpened = true;
    // OpenAnyFile stands to the left of && so that it runs for each path even after a failure.
    // With three files of which the second fails, the third is still opened, but the result is
    // false and InitInstance passes that on.
    for (const QString& path : info.files) allOpened = OpenAnyFile(path) && allOpened;
    return allOpened;
}

// ---- documents and windows -----------------------------------------------------------------

CQELDoc* CQELApp::addDocument() {
    auto* doc = new CQELDoc(this);
    // The document is listed before it has been loaded or given a window. A caller whose next step
    // fails must therefore take it out of m_documents and delete it, as OnFileNew and
    // OpenDocumentFile do.
    m_documents << doc;
    m_mainFrame->AttachDocument(doc);
    // One document can have several windows, so a new title is passed on to each of them.
    connect(doc, &CQELDoc::titleChanged, this, [this, doc] { updateFrameTitles(doc); });
    connect(doc, &CQELDoc::fileUsed, this, &CQELApp::rememberFile);
    return doc;
}

CChildFrame* CQELApp::createFrame(CQELDoc* doc) {
    QMdiArea* area = m_mainFrame->GetMdiArea();
    // The first window fills the area; later ones follow the state of the active one.
    const QMdiSubWindow* active = area->currentSubWindow();
    // Has to be worked out before the new window is added and activated, as the question is about
    // the window that was current until now.
    const bool maximize = !active || active->isMaximized();
    auto* frame = new CChildFrame(doc);
    area->addSubWindow(frame);
    connect(frame, &CChildFrame::frameClosed, this, &CQELApp::onFrameClosed);
    // Closing a document's last window asks about its unsaved measurement first.
    frame->SetCloseGuard([this](CChildFrame* closing) {
        // With two windows on one document, closing the first leaves one in rest, so the guard
        // returns true without asking. Only when rest is empty and there is a document does the
        // evaluation reach SaveModified, whose answer then decides whether the window may close.
        QList<CChildFrame*> rest = GetFrames(closing->GetActiveDocument());
        rest.removeAll(closing);
        return !rest.isEmpty() || !closing->GetActiveDocument() ||
               closing->GetActiveDocument()->SaveModified();
    });
    // What the view reads off its charts goes to the status bar's message pane.
    connect(frame->GetActiveView(), &CQELView::statusTextChanged, m_mainFrame, &CMainFrame::SetMessageText);
    // The marker table follows the active window's cursors.
    connect(frame->GetActiveView(), &CQELView::markersChanged, this, [this, frame](const std::vector<MarkerRow>& rows) {
        // Rows from a window in the background are dropped. Nothing is lost by it, as the
        // subWindowActivated handler fetches MarkerRows from the view when that window comes
        // forward.
        if (m_mainFrame && GetActiveFrame() == frame) m_mainFrame->SetMarkerRows(rows);
    });
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CQELApp::updateMainTitle);
    connect(frame, &QWidget::windowTitleChanged, this, &CQELApp::updateMainTitle);
    // Called after the connections are made, so that signals the view sends during its first
    // update are received.
    frame->GetActiveView()->OnInitialUpdate();
    updateFrameTitles(doc);
    if (maximize)
        frame->showMaximized();
    else
        frame->show();
    area->setActiveSubWindow(frame);
    UpdateCommandUI();
    return frame;
}

// A null document means the windows of all documents. Other kinds of window in the area fall out
// through the cast. Creation order keeps the numbering in the titles steady, whichever window is
// in front.
QList<CChildFrame*> CQELApp::GetFrames(const CQELDoc* doc) const {
    QList<CChildFrame*> frames;
    if (!m_mainFrame) return frames;
    for (QMdiSubWindow* window : m_mainFrame->GetMdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        if (frame && (!doc || frame->GetActiveDocument() == doc)) frames << frame;
    }
    return frames;
}

void CQELApp::updateFrameTitles(const CQELDoc* doc) {
    const QList<CChildFrame*> frames = GetFrames(doc);
    // Each window gets its place, counted from 1, and the total: two windows are told (1, 2) and
    // (2, 2).
    for (int i = 0; i < frames.size(); ++i) frames[i]->OnUpdateFrameTitle(i + 1, frames.size());
}

void CQELApp::updateMainTitle() {
    if (!m_mainFrame) return;
    const QString base = QString::fromLatin1(res::kMainTitle);
    const QMdiSubWindow* active = m_mainFrame->GetMdiArea()->currentSubWindow();
    if (active && active->isMaximized()) {
        // The area shows a maximised window's title itself, as "QEL - [QEL1]", built on the
        // plain title: give it that one back if it took a named one as its base.
        const QString shown = base + QStringLiteral(" - [") + active->windowTitle() + QLatin1Char(']');
        // The comparison leaves the title alone when the area has already composed the right one,
        // so repeated signals don't set it again.
        if (m_mainFrame->windowTitle() != shown) m_mainFrame->setWindowTitle(base);
        return;
    }
    // A window that is not maximised shows its own title bar; the main frame names it too, so
    // the task bar and the window list say which document is being worked on.
    m_mainFrame->setWindowTitle(active && !active->windowTitle().isEmpty()
                                    ? base + QStringLiteral(" - ") + active->windowTitle()
                                    : base);
}

void CQELApp::onFrameClosed(CChildFrame* frame) {
    CQELDoc* doc = frame->GetActiveDocument();
    // The closing frame is still in the area's list until it is deleted.
    QList<CChildFrame*> rest = GetFrames(doc);
    // Taken out by hand so that the count means the windows that remain. Closing one of three
    // leaves two, which are renumbered below as (1, 2) and (2, 2).
    rest.removeAll(frame);
    // removeAll also guards the deletion: it returns 0 for a document that is no longer listed, so
    // a second call for the same document does not queue it for deletion twice.
    if (rest.isEmpty() && m_documents.removeAll(doc) > 0) {
        // Its view goes with the frame; the document after it, in the order they were queued.
        doc->deleteLater();
    } else {
        for (int i = 0; i < rest.size(); ++i) rest[i]->OnUpdateFrameTitle(i + 1, rest.size());
    }
    // Put off until control is back in the event loop, because the window is still closing at this
    // point and the command states should reflect the situation afterwards.
    QTimer::singleShot(0, this, &CQELApp::UpdateCommandUI);
}

CQELDoc* CQELApp::OnFileNew() {
    CQELDoc* doc = addDocument();
    // The counter only goes up, so a number is not used again in the same session: after the first
    // two new documents the next is number 3, even if both have been closed.
    doc->SetTitle(res::GetDocString(res::kDocName) + QString::number(++m_untitledCount));
    if (!doc->OnNewDocument()) {
        m_documents.removeAll(doc);
        // Deleted directly rather than with deleteLater, since no window has been built on the
        // document yet.
        delete doc;
        return nullptr;
    }
    createFrame(doc);
    return doc;
}

void CQELApp::OnFileOpen() {
    // An empty path means that no file was chosen.
    const QString path = GetOpenFilePath(m_mainFrame, res::FileDialogFilter());
    if (!path.isEmpty()) OpenAnyFile(path);
}

namespace {

// Shows a log document in a window of its own in the documents' area.
CLogWindow* ShowLogWindow(CMainFrame* frame, CLogDocument* document) {
    auto* window = new CLogWindow(document);
    frame->GetMdiArea()->addSubWindow(window);
    QObject::connect(window, &CLogWindow::messageText, frame, &CMainFrame::SetMessageText);
    window->resize(900, 600);
    window->show();
    frame->GetMdiArea()->setActiveSubWindow(window);
    return window;
}

}  // namespace

// Tries the path as a log first, then leaves it to OpenFile to choose between a response file and
// a measurement document. Start-up, dropped files, the Open command and the recent list all come
// through here.
bool CQELApp::OpenAnyFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto* log = new CLogDocument;
    QString reason;
    if (log->OpenLog(absolute, reason)) {
        ShowLogWindow(m_mainFrame, log);
        rememberFile(absolute);
        return true;
    }
    delete log;
    // The ending of the message tells two failures apart: with this wording the file is some other
    // kind and goes on to OpenFile; with any other reason it is reported here and nothing else is
    // tried. The wording must stay the same as the one CLogDocument::OpenLog gives, or files of
    // the other kinds would stop here with an error.
    if (!reason.endsWith(QStringLiteral(" is not a log file"))) {
        AfxMessageBox(QStringLiteral("Failed to open document."), MB_OK, reason);
        return false;
    }
    return OpenFile(path);
}

void CQELApp::OnStartLogging() {
    // The record is shared by all runs, so logging does not start while one is in progress, and
    // the dialog is not even shown.
    if (theRecord.running.load() != 0) return;
    CStartLoggingDlg dialog(m_mainFrame);
    if (DoModal(dialog) != IDOK) return;
    // The main frame supplies the base of the request; the port and the window are then replaced,
    // the port by that of the active document or else the default, the window by the stored
    // spectrum settings.
    RunRequest request = m_mainFrame->TakeRunRequest();
    const CommandContext context = ActiveContext();
    request.portName = (context.doc ? context.doc->m_portName : CQELDoc::DefaultPortName()).toStdString();
    request.window = SpectrumRunSettings::Load().window;
    auto* log = new CLogDocument;
    QString reason;
    // The window is made only after logging has started, so a failure has just the log document to
    // clear away.
    if (!log->StartLogging(request, dialog.Plan(), dialog.m_file, reason)) {
        delete log;
        AfxMessageBox(QStringLiteral("Logging could not start."), MB_OK, reason);
        return;
    }
    ShowLogWindow(m_mainFrame, log);
    rememberFile(QFileInfo(dialog.m_file).absoluteFilePath());
}

CQELDoc* CQELApp::OpenDocumentFile(const QString& path) {
    // The absolute path is what identifies an open document, so a relative and an absolute name
    // for one file find the same window. The comparison is by text: a symbolic link and its target
    // count as two files.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (CQELDoc* doc : m_documents) {
        if (doc->GetPathName() != absolute) continue;
        const QList<CChildFrame*> frames = GetFrames(doc);
        if (!frames.isEmpty()) m_mainFrame->GetMdiArea()->setActiveSubWindow(frames.first());
        // The window is there already, showing the file's measurement (or a run of its own
        // since, which opening the file again must not throw away).
        return doc;
    }
    CQELDoc* doc = addDocument();
    if (!doc->OnOpenDocument(absolute)) {
        m_documents.removeAll(doc);
        delete doc;
        return nullptr;
    }
    // The path and the entry in the recent list are set only after loading has worked, so a file
    // that failed is not found as open later.
    doc->SetPathName(absolute);
    createFrame(doc);
    rememberFile(absolute);
    return doc;
}

void CQELApp::OnOpenRecentFile(int index) {
    const QStringList& paths = m_recentFiles.Paths();
    if (index < 0 || index >= paths.size()) return;
    // A copy, because a successful open calls rememberFile, which changes the list this entry
    // comes from.
    const QString path = paths[index];
    if (!OpenAnyFile(path)) {
        // A file that is gone leaves the list, as it can no longer be opened from there.
        m_recentFiles.Remove(index);
        m_recentFiles.Save();
        m_actions->SetRecentFiles(m_recentFiles.Paths());
    }
}

void CQELApp::rememberFile(const QString& path) {
    // Saved on each use rather than at exit, so the list survives a program that ends abruptly.
    m_recentFiles.Add(path);
    m_recentFiles.Save();
    if (m_actions) m_actions->SetRecentFiles(m_recentFiles.Paths());
}

void CQELApp::OnFileClose(CQELDoc* doc) {
    // GetFrames returns a list of its own, so windows leaving the area during the loop don't
    // disturb it. Each close passes through the guard set in createFrame. A null document would
    // close the windows of all documents.
    for (CChildFrame* frame : GetFrames(doc)) frame->close();
}

CChildFrame* CQELApp::OnWindowNew(CQELDoc* doc) { return doc ? createFrame(doc) : nullptr; }

void CQELApp::OnWindowCascade() {
    // Our own cascade: QMdiArea's makes each window its minimum size (160 x 110 here), where the
    // charts' tick labels pile up. The active window ends in front; minimised ones stay.
    QMdiArea* area = m_mainFrame->GetMdiArea();
    QMdiSubWindow* active = area->activeSubWindow();
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder))
        if (!window->isMinimized() && !window->isHidden() && window != active) windows << window;
    // Added last, the active window gets the highest index and is raised last, which puts it in
    // front.
    if (active && !active->isMinimized() && !active->isHidden()) windows << active;
    if (windows.isEmpty()) return;
    const QSize space = area->viewport()->size();
    // One step is a title bar plus a frame border, for instance 24 + 4 = 28 pixels, so that the
    // title of each window stays visible above the next one.
    const int step = windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()) +
                     windows.first()->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, windows.first());
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized()) window->showNormal();
        window->setGeometry(cascade::WindowRect(space, i, step));
        window->raise();
    }
    if (active) area->setActiveSubWindow(active);
}

void CQELApp::OnWindowTile() {
    // One above the other, each the full width of the area, the active window on top; minimised
    // windows stay where they are. (QMdiArea::tileSubWindows would make a grid.)
    QMdiArea* area = m_mainFrame->GetMdiArea();
    QList<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    // StackingOrder runs from the bottom window to the top one; walking it backwards puts the
    // topmost first and so in the upper row.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (!(*it)->isMinimized() && (*it)->isVisible()) windows << *it;
    if (windows.isEmpty()) return;
    QMdiSubWindow* active = area->activeSubWindow();
    for (QMdiSubWindow* window : windows)
        if (window->isMaximized()) window->showNormal();
    const QRect space = area->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    // With 610 pixels and three windows a row is 203 high, the tops are 0, 203 and 406, and the
    // last window gets 204. With 600 pixels, ten windows and a minimum of 110, the row is 110
    // instead of 60 and the lower windows reach past the edge of the area. count can't be 0 here,
    // as an empty list has returned already.
    const int rowHeight = std::max(space.height() / count, windows.first()->minimumHeight());
    for (int i = 0; i < count; ++i) {
        const int top = space.top() + i * rowHeight;
        // The last window takes what the division left over.
        const int height = i == count - 1 ? std::max(space.bottom() + 1 - top, rowHeight) : rowHeight;
        windows[i]->setGeometry(space.left(), top, space.width(), height);
    }
    if (active) area->setActiveSubWindow(active);
}

void CQELApp::OnWindowArrange() {
    // Minimised windows in a row along the bottom edge of the area.
    QMdiArea* area = m_mainFrame->GetMdiArea();
    const int bottom = area->viewport()->height();
    int x = 0;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized()) continue;
        // y is measured up from the bottom with each window's own height, and x moves on by its
        // width: with windows 160 wide the positions are 0, 160 and 320.
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

void CQELApp::OnViewToolbar() {
    QToolBar* bar = m_mainFrame->GetToolBar();
    // isHidden asks whether the bar itself was switched off. isVisible would also be false while
    // the main window is not on screen, and the toggle would then go the wrong way.
    bar->setVisible(bar->isHidden());
}

void CQELApp::OnViewStatusBar() {
    QStatusBar* bar = m_mainFrame->GetStatusBar();
    bar->setVisible(bar->isHidden());
}

void CQELApp::OnAppAbout() {
    CAboutDlg dialog(m_mainFrame);
    DoModal(dialog);
}

void CQELApp::OnFilePrintSetup() {
    QPageSetupDialog dialog(&AfxGetAppPrinter(), m_mainFrame);
    // Our one page setting beside the paper's: the header line above the chart.
    auto* header = new QCheckBox(QStringLiteral("Print a &header line (document, time, run settings)"), &dialog);
    header->setObjectName(QStringLiteral("printHeader"));
    header->setChecked(view_options::PrintHeader());
    // Inserted before the layout's last item: with three items the index is 2. The lower limit of
    // 0 covers an empty layout, where count() - 1 would be -1.
    if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout()))
        box->insertWidget(std::max(0, box->count() - 1), header);
    // The check box belongs to the dialog and is read while that still exists. Any result other
    // than OK leaves the stored setting as it was.
    if (DoModal(dialog) == IDOK) view_options::SetPrintHeader(header->isChecked());
}

// Closes the main window instead of quitting outright, so that its close handling runs first.
void CQELApp::OnAppExit() { m_mainFrame->close(); }

// ---- commands ------------------------------------------------------------------------------

CChildFrame* CQELApp::GetActiveFrame() const {
    if (!m_mainFrame) return nullptr;
    // currentSubWindow, unlike activeSubWindow, still names the window when the program is not the
    // active application. The result is null for a window that is not a CChildFrame.
    return qobject_cast<CChildFrame*>(m_mainFrame->GetMdiArea()->currentSubWindow());
}

// Built anew for each use and not kept, since the pointers are good only as long as the windows
// stay open. child, doc and view are set together from the active frame; response is looked up
// separately.
CommandContext CQELApp::ActiveContext() const {
    CommandContext context;
    context.app = const_cast<CQELApp*>(this);
    context.frame = m_mainFrame;
    context.child = GetActiveFrame();
    if (context.child) {
        context.doc = context.child->GetActiveDocument();
        context.view = context.child->GetActiveView();
    }
    if (m_mainFrame) context.response = qobject_cast<CResponseWindow*>(m_mainFrame->GetMdiArea()->currentSubWindow());
    return context;
}

bool CQELApp::ExecuteCommand(int id) {
    if (!m_actions) return false;
    const bool ran = m_router.Route(id, m_actions->Action(id), ActiveContext());
    // The command may have started a run or opened a window: the buttons follow at once.
    if (ran && m_actions) UpdateCommandUI();
    return ran;
}

// Runs on the timer as well as after commands, window changes and menu openings, so update
// handlers must be quick and free of side effects. One context serves the whole pass, so all the
// actions are judged by the same state.
void CQELApp::UpdateCommandUI() {
    if (!m_mainFrame || !m_actions) return;
    const CommandContext context = ActiveContext();
    m_actions->ShowMenu(m_mainFrame->menuBar(), context.child != nullptr);
    for (int id : m_actions->Ids()) m_router.UpdateAction(id, m_actions->Action(id), context);
}

void CQELApp::updateWindowList() {
    const QList<QMdiSubWindow*> windows = m_mainFrame->GetMdiArea()->subWindowList();
    QStringList titles;
    for (QMdiSubWindow* window : windows) titles << window->windowTitle();
    // indexOf gives -1 when there is no current window, so no entry is marked as the current one.
    m_actions->SetWindowList(titles, windows.indexOf(m_mainFrame->GetMdiArea()->currentSubWindow()));
}

// ---- frequency-response windows ------------------------------------------------------------

bool CQELApp::OpenFile(const QString& path) {
    if (IsResponseFile(QFileInfo(path).absoluteFilePath().toStdString())) return OpenResponseDocument(path) != nullptr;
    return OpenDocumentFile(path) != nullptr;
}

CResponseWindow* CQELApp::addResponseWindow() {
    QMdiArea* area = m_mainFrame->GetMdiArea();
    const QMdiSubWindow* active = area->currentSubWindow();
    // Decided before the window is added, as in createFrame. The window is not entered in
    // m_documents: GetResponseWindows finds it through the area.
    const bool maximize = !active || active->isMaximized();
    auto* window = new CResponseWindow;
    area->addSubWindow(window);
    connect(window, &CResponseWindow::statusText, m_mainFrame, &CMainFrame::SetMessageText);
    connect(window->View(), &CResponseView::readoutChanged, m_mainFrame, &CMainFrame::SetMessageText);
    connect(window, &QWidget::windowTitleChanged, this, &CQELApp::updateMainTitle);
    // Refreshes the commands as soon as a sweep ends, not at the next timer tick.
    connect(window, &CResponseWindow::sweepEnded, this, &CQELApp::UpdateCommandUI);
    if (maximize)
        window->showMaximized();
    else
        window->show();
    area->setActiveSubWindow(window);
    return window;
}

CResponseWindow* CQELApp::OpenResponseDocument(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (CResponseWindow* window : GetResponseWindows()) {
        if (window->PathName() != absolute) continue;
        m_mainFrame->GetMdiArea()->setActiveSubWindow(window);
        return window;
    }
    // A window outside the area tries the file first, so one that can't be read neither puts up an
    // empty window nor takes the focus from the active one. Once it has loaded, this window is
    // deleted and the file is opened again in one that addResponseWindow has connected and shown.
    auto* window = new CResponseWindow;
    QString error;
    if (!window->Open(absolute, error)) {
        delete window;
        AfxMessageBox(QStringLiteral("Failed to open document.\n%1\n%2").arg(absolute, error), MB_OK);
        return nullptr;
    }
    delete window;
    window = addResponseWindow();
    window->Open(absolute, error);
    rememberFile(absolute);
    return window;
}

QList<CResponseWindow*> CQELApp::GetResponseWindows() const {
    QList<CResponseWindow*> windows;
    if (!m_mainFrame) return windows;
    for (QMdiSubWindow* w : m_mainFrame->GetMdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (auto* window = qobject_cast<CResponseWindow*>(w)) windows << window;
    return windows;
}

CResponseWindow* CQELApp::OnFrequencyResponse() {
    CSweepDialog dialog(m_mainFrame);
    dialog.SetSettings(CSweepDialog::Stored());
    if (DoModal(dialog) != QDialog::Accepted) return nullptr;
    const response::SweepSettings settings = dialog.Settings();
    response::SweepPlan plan;
    std::string reason;
    // Turns the settings into a plan before anything is stored or opened, so settings that can't
    // be carried out end here with the reason.
    if (!response::PlanSweep(settings, plan, reason)) {
        AfxMessageBox(QString::fromStdString(reason), MB_OK);
        return nullptr;
    }
    // Stored before the check for a running measurement, so the entries are offered again next
    // time even if the sweep can't start now.
    CSweepDialog::Store(settings);
    if (theRecord.running.load() != 0) {
        AfxMessageBox(QStringLiteral("A measurement is running. Stop it first."), MB_OK);
        return nullptr;
    }
    // The port of the active measurement document (Preferences), else the program's default.
    CChildFrame* active = GetActiveFrame();
    const QString port = active && active->GetActiveDocument() ? active->GetActiveDocument()->m_portName
                                                               : CQELDoc::DefaultPortName();
    // The sweep is started by the window itself, so the window has to exist first; if the start
    // fails it is closed again before the message appears.
    CResponseWindow* window = addResponseWindow();
    QString error;
    if (!window->StartSweep(plan, port, dialog.CalibrationPath(), error)) {
        window->close();
        AfxMessageBox(error, MB_OK);
        return nullptr;
    }
    UpdateCommandUI();
    return window;
}
