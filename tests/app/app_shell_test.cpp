// The whole program offscreen: start-up, menus and keys, documents and windows, files, runs on
// the simulated box seen through the view, printing, and the command line.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <algorithm>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/command_ids.h"
#include "app/qel_app.h"
#include "app/reference_dlg.h"
#include "app/trace_from_environment.h"
#include "shell/log_document.h"
#include "shell/log_window.h"
#include "shell/start_logging_dlg.h"
#include "control/gui/averaging_dlg.h"
#include "device/wire_trace.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_record.h"
#include "gui_test_support.h"
#include "platform/app_printer.h"
#include "shell/acquisition_bar.h"
#include "shell/main_frame.h"
#include "platform/ui_hooks.h"
#include "shell/qel_doc.h"
#include "shell/response_window.h"
#include "shell/sweep_dialog.h"

using gui_test::MessageRecorder;
using gui_test::ModalAnswer;
using gui_test::WaitFor;
using gui_test::WaitForRunEnd;
using namespace cmd;

namespace {

class ShellEnvironment : public gui_test::QtEnvironment<CQELApp> {
public:
    void SetUp() override {
        gui_test::QtEnvironment<CQELApp>::SetUp();
        CQELApp::CommandLineInfo info;
        info.simulate = true;
        ASSERT_TRUE(Application()->InitInstance(info));
    }
};
auto* const kEnvironment =
    static_cast<ShellEnvironment*>(::testing::AddGlobalTestEnvironment(new ShellEnvironment));

CQELApp& app() { return *kEnvironment->Application(); }
CMainFrame& frame() { return *app().GetMainFrame(); }
QAction* action(int id) { return app().GetActions()->Action(id); }

QStringList textsOf(const QList<QMenu*>& menus) {
    QStringList texts;
    for (QMenu* menu : menus) {
        texts << menu->title() + ":";
        for (QAction* a : menu->actions()) {
            if (!a->isVisible()) continue;
            texts << (a->isSeparator() ? QStringLiteral("-")
                                       : a->text() + (a->isEnabled() ? "" : " (grayed)"));
        }
    }
    return texts;
}

QStringList menuBarTitles() {
    QStringList titles;
    for (QAction* a : frame().menuBar()->actions()) titles << a->text();
    return titles;
}

// Leaves one fresh document window, as after start-up.
void resetToOneDocument() {
    RequestStop();
    JoinRun();
    // The run an earlier test left unsaved is discarded without a question.
    ui_hooks::SetMessageBoxHook([](const QString&, unsigned) { return IDNO; });
    for (CQELDoc* doc : QList<CQELDoc*>(app().GetDocuments())) app().OnFileClose(doc);
    ui_hooks::SetMessageBoxHook({});
    WaitFor([] { return app().GetDocuments().isEmpty(); }, 2000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app().OnFileNew();
    theRecord.averagesRequested = 1;
}

CQELView* activeView() { return app().GetActiveFrame()->GetActiveView(); }

// Blue pixels of the time series curve, RGB(0, 0, 255).
int bluePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 90 && c.green() < 90) ++count;
        }
    return count;
}

// Pixels that are neither white nor the frame's black.
int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 1; y + 1 < image.height(); ++y)
        for (int x = 1; x + 1 < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++count;
    return count;
}

void runOnce() {
    ASSERT_TRUE(app().ExecuteCommand(ID_START));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(theRecord.status.load(), STATUS_RUNNING);
}

}  // namespace

// Runs first: the state right after start-up.
TEST(Shell, StartsMaximisedWithOneEmptyDocument) {
    EXPECT_TRUE(frame().windowState() & Qt::WindowMaximized);
    ASSERT_EQ(app().GetDocuments().size(), 1);
    CQELDoc* doc = app().GetDocuments().first();
    EXPECT_EQ(doc->GetTitle(), "QEL1");
    EXPECT_EQ(doc->m_portName, "SIM");  // --simulate
    EXPECT_EQ(app().GetFrames().size(), 1);
    EXPECT_EQ(app().GetActiveFrame()->windowTitle(), "QEL1");
    EXPECT_EQ(frame().windowTitle(), "QEL - [QEL1]");  // the window is maximised in the frame
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_EQ(menuBarTitles(),
              (QStringList{"&File", "&Measurement", "&Control", "&Data", "&View", "&Window", "&Help"}));
    EXPECT_EQ(frame().GetMessageText(), "Ready");

    // The view shows the empty state: a white area in a black frame, nothing inside.
    CQELView* view = activeView();
    ASSERT_GT(view->width(), 20);
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(255, 255, 255));
    EXPECT_EQ(inkedPixels(image), 0);

    EXPECT_TRUE(action(ID_START)->isEnabled());
    EXPECT_FALSE(action(ID_STOP)->isEnabled());
}

TEST(Shell, MenusCarryTheExactTexts) {
    resetToOneDocument();
    app().UpdateCommandUI();
    // With a document active: menu 129. Nothing is in the recent-file list of this test run
    // unless an earlier test saved a file, so only the fixed entries are compared here.
    QStringList texts = textsOf(app().GetActions()->DocumentMenus());
    texts.removeIf([](const QString& t) {
        return t.startsWith("&1 ") || t.startsWith("&2 ") || t.startsWith("&3 ") || t.startsWith("&4 ") ||
               t.startsWith("Recent File");
    });
    const QStringList expected129 = {
        "&File:",
        "&New\tCtrl+N",
        "&Open...\tCtrl+O",
        "&Close",
        "&Save\tCtrl+S",
        "Save &As...",
        "-",
        "&Print...\tCtrl+P",
        "Print Pre&view",
        "P&rint Setup...",
        "-",
        "-",
        "E&xit",
        "&Measurement:",
        // The keys of Start and Stop shown beside their unchanged names; the items added
        // since the first menus have mnemonics.
        "Start\tF5",
        "Start averaging",
        "Start co&ntinuous",
        "Start &logging…",
        "Stop\tShift+F5 (grayed)",
        "-",
        "Spectrum &settings...",
        "&Trigger settings...",
        "&Preferences",
        "-",
        "&Frequency response...",
        "&Control:",
        "&Analog output",
        "&Digital output",
        "-",
        "&Relay A",
        "R&elay B",
        "&Data:",
        "&Copy\tCtrl+C",
        "&Export\tCTRL+E",
        "&View:",
        "&Toolbar",
        "&Status Bar",
        "-",
        "Time series",
        "Spectrum",
        "Statistics",
        "T&ransfer function",
        "C&oherence",
        "&XY",
        "&Equal volts per division (grayed)",  // only in the XY mode
        "-",
        "&V²/Hz",
        "V/√&Hz",
        "d&BV/√Hz",
        "&dBV",
        "-",
        "&Zoom to fit\tHome (grayed)",  // nothing zoomed yet
        "C&ursors",
        "Axis &labels in units",
        "&Input caption",
        "-",
        "Re&ference...",
        "&No reference (grayed)",  // no reference chosen yet
        "&Window:",
        "&New Window",
        "&Cascade",
        "&Tile",
        "&Arrange Icons",
        "&Help:",
        "&About QEL...",
    };
    EXPECT_EQ(texts, expected129);

    // With no document: menu 128.
    // The run an earlier test left unsaved is discarded without a question.
    ui_hooks::SetMessageBoxHook([](const QString&, unsigned) { return IDNO; });
    for (CQELDoc* doc : QList<CQELDoc*>(app().GetDocuments())) app().OnFileClose(doc);
    ui_hooks::SetMessageBoxHook({});
    ASSERT_TRUE(WaitFor([] { return app().GetDocuments().isEmpty(); }, 2000));
    app().UpdateCommandUI();
    EXPECT_EQ(menuBarTitles(), (QStringList{"&File", "&View", "&Help"}));
    const QStringList expected128 = {
        "&File:",
        "&New\tCtrl+N",
        "&Open...\tCtrl+O",
        "-",
        "P&rint Setup...",
        "-",
        "Recent File (grayed)",
        "-",
        "&Close (grayed)",
        "E&xit",
        "&View:",
        "&Toolbar",
        "&Status Bar",
        "&Help:",
        "&About QEL...",
    };
    if (app().GetRecentFiles().Paths().isEmpty()) {
        EXPECT_EQ(textsOf(app().GetActions()->NoDocumentMenus()), expected128);
    }
    EXPECT_FALSE(action(ID_START)->isEnabled());  // no document: nobody to handle it

    ASSERT_NE(app().OnFileNew(), nullptr);
    app().UpdateCommandUI();
    EXPECT_EQ(menuBarTitles().size(), 7);
}

TEST(Shell, ToolbarButtonsInOrderWithCrispIcons) {
    const int expected[] = {ID_FILE_NEW,
                            ID_FILE_OPEN,
                            ID_FILE_SAVE,
                            0,
                            ID_COPY,
                            ID_EXPORT,
                            0,
                            ID_START,
                            ID_START_AVERAGING,
                            ID_START_CONTINUOUS,
                            ID_STOP,
                            0,
                            ID_ANALOG_OUTPUT,
                            ID_RELAY_A,
                            ID_RELAY_B,
                            0,
                            ID_TIME_SERIES,
                            ID_SPECTRUM,
                            ID_STATISTICS,
                            0,
                            ID_FILE_PRINT,
                            ID_APP_ABOUT};
    const QList<QAction*> actions = frame().GetToolBar()->actions();
    ASSERT_EQ(actions.size(), 22);
    for (int i = 0; i < 22; ++i) {
        if (!expected[i]) {
            EXPECT_TRUE(actions[i]->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(actions[i]->data().toInt(), expected[i]) << i;
        const QList<QSize> sizes = actions[i]->icon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(16, 15))) << i;
        EXPECT_TRUE(sizes.contains(QSize(32, 30))) << i;  // for screens at twice the density
    }
    EXPECT_EQ(frame().GetToolBar()->iconSize(), QSize(16, 15));
}

TEST(Shell, AcceleratorTable) {
    const QList<QShortcut*>& shortcuts = app().GetActions()->Shortcuts();
    QStringList keys;
    for (QShortcut* s : shortcuts) keys << s->key().toString();
    EXPECT_EQ(keys,
              (QStringList{"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+P", "Ctrl+Z", "Alt+Backspace", "Ctrl+X",
                           "Shift+Del", "Ctrl+C", "Ctrl+Ins", "Ctrl+V", "Shift+Ins", "F6", "Shift+F6", "Ctrl+E",
                           "F5", "Shift+F5"}));

    resetToOneDocument();
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    // Ctrl+N acts: a second document.
    QTest::keyClick(&frame(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(app().GetDocuments().size(), 2);
    // The other edit keys have no handler in this program; Ctrl+C is the Data menu's Copy
    // (shell_window_test presses every key a menu shows).
    for (int id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_NEXT_PANE, ID_PREV_PANE})
        EXPECT_FALSE(app().ExecuteCommand(id)) << id;
}

TEST(Shell, AboutBox) {
    bool shown = false;
    ModalAnswer answer([&](QDialog& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), "About QEL");
        QStringList texts;
        for (QLabel* label : d.findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains("QEL Version 1.0"));
        QLabel* icon = d.findChild<QLabel*>("appIcon");
        EXPECT_TRUE(icon && !icon->pixmap().isNull());
        const QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
        EXPECT_EQ(buttons.size(), 1);
        if (!buttons.isEmpty()) {
            EXPECT_EQ(buttons[0]->text(), "OK");
            buttons[0]->click();
        }
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    EXPECT_TRUE(app().ExecuteCommand(ID_APP_ABOUT));
    EXPECT_TRUE(shown);
}

TEST(Shell, StartDrawsTheTimeSeriesAndTheCommandsFollowTheRun) {
    resetToOneDocument();
    MessageRecorder messages;
    ModalAnswer answer([](QDialog& d) {
        static_cast<CAveragingDlg&>(d).AveragesEdit()->setText("1000");
        return gui_test::PressOk(d);
    });
    ASSERT_TRUE(app().ExecuteCommand(ID_START_AVERAGING));
    // Right after the command, before any idle time: only Stop (and Preferences) are enabled.
    EXPECT_FALSE(action(ID_START)->isEnabled());
    EXPECT_FALSE(action(ID_START_AVERAGING)->isEnabled());
    EXPECT_FALSE(action(ID_ANALOG_OUTPUT)->isEnabled());
    EXPECT_FALSE(action(ID_RELAY_A)->isEnabled());
    EXPECT_TRUE(action(ID_STOP)->isEnabled());
    EXPECT_TRUE(action(ID_PREFERENCES)->isEnabled());
    EXPECT_TRUE(action(ID_SPECTRUM)->isEnabled());  // the modes stay available

    ASSERT_TRUE(WaitFor([] {
        CSingleLock lock(&spectrumLock, true);
        return theRecord.averagesDone >= 1;
    }));
    EXPECT_TRUE(app().ExecuteCommand(ID_STOP));
    ASSERT_TRUE(WaitForRunEnd());
    // The idle-time update brings Start back without anyone asking.
    EXPECT_TRUE(WaitFor([] { return action(ID_START)->isEnabled() && !action(ID_STOP)->isEnabled(); }, 2000));
    EXPECT_EQ(frame().GetMessageText(), "Stopped");
    EXPECT_TRUE(messages.Texts().isEmpty());

    // A run to its end: the view shows the blue curve of input 1.
    // (After a stop the view may show the empty frame: a stop in a block's wait leaves
    // samplesAcquired at 0.)
    runOnce();
    ASSERT_TRUE(WaitFor([] { return bluePixels(activeView()->grab().toImage()) > 100; }, 2000));
}

TEST(Shell, SecondWindowShowsTheSameDataInAnotherMode) {
    resetToOneDocument();
    runOnce();
    CChildFrame* first = app().GetActiveFrame();
    ASSERT_TRUE(app().ExecuteCommand(ID_WINDOW_NEW));
    CChildFrame* second = app().GetActiveFrame();
    ASSERT_NE(first, second);
    EXPECT_EQ(second->GetActiveDocument(), first->GetActiveDocument());
    const QString title = first->GetActiveDocument()->GetTitle();
    EXPECT_TRUE(title.startsWith("QEL"));
    // The run is unsaved: both windows carry the modified mark.
    EXPECT_EQ(first->windowTitle(), title + "*:1");
    EXPECT_EQ(second->windowTitle(), title + "*:2");

    ASSERT_TRUE(app().ExecuteCommand(ID_SPECTRUM));
    EXPECT_EQ(second->GetActiveView()->displayMode, CQELView::kSpectrum);
    EXPECT_EQ(first->GetActiveView()->displayMode, CQELView::kTimeSeries);
    EXPECT_TRUE(action(ID_SPECTRUM)->isChecked());
    EXPECT_FALSE(action(ID_TIME_SERIES)->isChecked());

    app().OnWindowTile();
    const QImage spectrum = second->GetActiveView()->grab().toImage();
    const QImage series = first->GetActiveView()->grab().toImage();
    EXPECT_GT(inkedPixels(spectrum), 100);
    EXPECT_EQ(bluePixels(spectrum), 0);  // spectra are drawn in black
    EXPECT_GT(bluePixels(series), 100);

    // The marks follow the active window.
    frame().GetMdiArea()->setActiveSubWindow(first);
    app().UpdateCommandUI();
    EXPECT_TRUE(action(ID_TIME_SERIES)->isChecked());
    EXPECT_FALSE(action(ID_SPECTRUM)->isChecked());

    // Closing one window keeps the document; the other takes the plain title.
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app().GetDocuments().size(), 1);
    EXPECT_EQ(first->windowTitle(), title + "*");
}

TEST(Shell, PrintToAPdfFileGivesAPageWithTheChart) {
    resetToOneDocument();
    QTemporaryDir dir;
    QPrinter& printer = AfxGetAppPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const auto printTo = [&](const QString& name) {
        printer.setOutputFileName(dir.filePath(name));
        ModalAnswer answer([](QDialog&) { return IDOK; });  // the print dialog, confirmed
        EXPECT_TRUE(app().ExecuteCommand(ID_FILE_PRINT));
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    theRecord.samplesAcquired.store(0);
    const QByteArray empty = printTo("empty.pdf");
    runOnce();
    const QByteArray chart = printTo("chart.pdf");
    ASSERT_TRUE(chart.startsWith("%PDF"));
    EXPECT_EQ(chart.count("/Type /Page\n") + chart.count("/Type /Page\r") + chart.count("/Type /Page "), 1);
    // The curve of 1024 points and the axes make a page far richer than the empty frame.
    EXPECT_GT(chart.size(), empty.size() + 2000);
}

// Light grey, the reference's colour (and nothing else in a picture of the view).
int greyPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() == c.green() && c.green() == c.blue() && c.red() > 160 && c.red() < 210) ++count;
        }
    return count;
}

// View > Reference... takes another document's measurement or a file's, as it is when chosen;
// No reference gives the window's own picture back, pixel for pixel.
TEST(Shell, ReferenceFromAnotherDocumentOrAFileAndNoneAgain) {
    resetToOneDocument();
    runOnce();
    QTemporaryDir dir;
    const QString path = dir.filePath("first.qel");
    ui_hooks::SetSaveFileHook([&](const QString&, const QString&) { return path; });
    ASSERT_TRUE(app().ExecuteCommand(ID_FILE_SAVE));
    ui_hooks::SetSaveFileHook({});
    CQELDoc* first = app().GetActiveFrame()->GetActiveDocument();
    ASSERT_FALSE(first->IsLive());

    app().OnFileNew();
    runOnce();
    CChildFrame* second = app().GetActiveFrame();
    ASSERT_NE(second->GetActiveDocument(), first);
    CQELView* view = second->GetActiveView();
    second->resize(640, 480);
    app().UpdateCommandUI();
    EXPECT_FALSE(action(ID_VIEW_NO_REFERENCE)->isEnabled());
    const QImage own = view->grab().toImage();
    EXPECT_EQ(greyPixels(own), 0);

    // The dialog lists the other document, then the file entry.
    QStringList offered;
    int row = 0;
    ui_hooks::SetModalHook([&](QDialog& dialog) {
        auto* choice = dynamic_cast<CReferenceDlg*>(&dialog);
        if (!choice) return IDCANCEL;
        for (int i = 0; i < choice->List()->count(); ++i) offered << choice->List()->item(i)->text();
        choice->Choose(row);
        return IDOK;
    });
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_REFERENCE));
    EXPECT_EQ(offered, (QStringList{"first.qel", CReferenceDlg::FileEntry()}));
    EXPECT_TRUE(view->HasReference());
    const QImage withDocument = view->grab().toImage();
    EXPECT_GT(greyPixels(withDocument), 100);
    app().UpdateCommandUI();
    EXPECT_TRUE(action(ID_VIEW_NO_REFERENCE)->isEnabled());
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_NO_REFERENCE));
    EXPECT_FALSE(view->HasReference());
    EXPECT_EQ(view->grab().toImage(), own);

    // The file entry: the same measurement from its file gives the same picture.
    row = 1;
    ui_hooks::SetOpenFileHook([&](const QString&) { return path; });
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_REFERENCE));
    EXPECT_EQ(view->grab().toImage(), withDocument);

    // A file that is no measurement is refused with its reason; the reference stays.
    const QString junk = dir.filePath("junk.qel");
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a measurement file at all");
    }
    ui_hooks::SetOpenFileHook([&](const QString&) { return junk; });
    MessageRecorder messages;
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_REFERENCE));
    ui_hooks::SetOpenFileHook({});
    ui_hooks::SetModalHook({});
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts().last().startsWith("Can't show " + junk + " as the reference.\n"));
    EXPECT_EQ(view->grab().toImage(), withDocument);
}

TEST(Shell, SaveNamesTheDocumentAndOpenActivatesAFileOpenAlready) {
    resetToOneDocument();
    // A new document shows the live measurement: Save writes the last run an earlier test
    // made (the empty document file of a program that never measured, and the measurement's
    // contents, are pinned down in gui_document_file_test).
    runOnce();
    QTemporaryDir dir;
    MessageRecorder messages;
    const QString path = dir.filePath("run.qel");
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old contents");
    }
    ui_hooks::SetSaveFileHook([&](const QString& filter, const QString& suffix) {
        EXPECT_TRUE(filter.startsWith("QEL Files (*.qel)"));
        EXPECT_EQ(suffix, "qel");
        return path;
    });
    EXPECT_TRUE(app().ExecuteCommand(ID_FILE_SAVE));  // untitled: asks for a name
    ui_hooks::SetSaveFileHook({});
    {
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(8).startsWith("\x89HDF")) << "the run was saved as a measurement file";
    }
    CQELDoc* saved = app().GetActiveFrame()->GetActiveDocument();
    EXPECT_EQ(saved->GetTitle(), "run.qel");
    EXPECT_EQ(app().GetActiveFrame()->windowTitle(), "run.qel");
    EXPECT_EQ(app().GetRecentFiles().Paths().value(0), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(action(ID_FILE_MRU_FILE1)->text().endsWith("run.qel"));

    // Open of the file that is open already activates its window.
    const int documents = app().GetDocuments().size();
    ui_hooks::SetOpenFileHook([&](const QString&) { return path; });
    EXPECT_TRUE(app().ExecuteCommand(ID_FILE_OPEN));
    EXPECT_EQ(app().GetDocuments().size(), documents);

    // Another file opens as a new document with its name as the title and default settings.
    const QString other = dir.filePath("other.qel");
    QFile(other).open(QIODevice::WriteOnly);
    ui_hooks::SetOpenFileHook([&](const QString&) { return other; });
    EXPECT_TRUE(app().ExecuteCommand(ID_FILE_OPEN));
    ui_hooks::SetOpenFileHook({});
    EXPECT_EQ(app().GetDocuments().size(), documents + 1);
    EXPECT_EQ(app().GetActiveFrame()->windowTitle(), "other.qel");
    EXPECT_EQ(app().GetActiveFrame()->GetActiveDocument()->m_portName, "SIM");

    // A name that cannot be read is refused with a message, and no window appears.
    EXPECT_EQ(app().OpenDocumentFile(dir.filePath("missing.qel")), nullptr);
    EXPECT_EQ(app().GetDocuments().size(), documents + 1);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith("Failed to open document."));

    // A save that cannot be written says so and leaves the document as it was.
    messages.Clear();
    ui_hooks::SetSaveFileHook(
        [&](const QString&, const QString&) { return dir.filePath("no/such/dir/x.qel"); });
    EXPECT_TRUE(app().ExecuteCommand(ID_FILE_SAVE_AS));
    ui_hooks::SetSaveFileHook({});
    EXPECT_EQ(messages.Texts().size(), 1);
    EXPECT_EQ(app().GetActiveFrame()->windowTitle(), "other.qel");
}

TEST(Shell, CommandLineAndDroppedFilesOpenDocuments) {
    resetToOneDocument();
    QTemporaryDir dir;
    const QString a = dir.filePath("a.qel"), b = dir.filePath("b.qel");
    QFile(a).open(QIODevice::WriteOnly);
    QFile(b).open(QIODevice::WriteOnly);

    const CQELApp::CommandLineInfo info = CQELApp::ParseCommandLine({"qel", "--simulate", a});
    EXPECT_FALSE(info.exitNow);
    EXPECT_TRUE(info.simulate);
    EXPECT_EQ(info.files, QStringList{a});
    ASSERT_TRUE(app().ProcessShellCommand(info));
    EXPECT_EQ(app().GetActiveFrame()->windowTitle(), "a.qel");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame(), &drop);
    EXPECT_EQ(app().GetActiveFrame()->windowTitle(), "b.qel");

    const CQELApp::CommandLineInfo plain = CQELApp::ParseCommandLine({"qel"});
    EXPECT_FALSE(plain.simulate);
    EXPECT_TRUE(plain.files.isEmpty());
    const CQELApp::CommandLineInfo bad = CQELApp::ParseCommandLine({"qel", "--no-such-option"});
    EXPECT_TRUE(bad.exitNow);
    EXPECT_EQ(bad.exitCode, 2);
    const CQELApp::CommandLineInfo help = CQELApp::ParseCommandLine({"qel", "--help"});
    EXPECT_TRUE(help.exitNow);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains("--simulate"));
    // The simulated box's device under test and skew are checked before anything opens.
    const CQELApp::CommandLineInfo dut =
        CQELApp::ParseCommandLine({"qel", "--simulate", "--sim-dut", "bandpass:2000:5", "--sim-skew", "2.5e-6"});
    EXPECT_FALSE(dut.exitNow);
    EXPECT_EQ(dut.simDut, "bandpass:2000:5");
    EXPECT_EQ(dut.simSkew, 2.5e-6);
    for (const QStringList& refused : {QStringList{"qel", "--sim-dut", "bandpass:2000"},
                                       QStringList{"qel", "--sim-skew", "soon"}}) {
        const CQELApp::CommandLineInfo no = CQELApp::ParseCommandLine(refused);
        EXPECT_TRUE(no.exitNow) << refused.join(' ').toStdString();
        EXPECT_EQ(no.exitCode, 2);
    }
}

TEST(Shell, ViewCommandsToggleTheBars) {
    resetToOneDocument();
    app().UpdateCommandUI();
    EXPECT_TRUE(action(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_TRUE(action(ID_VIEW_STATUS_BAR)->isChecked());
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_TOOLBAR));
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(frame().GetToolBar()->isHidden());
    EXPECT_TRUE(frame().GetStatusBar()->isHidden());
    EXPECT_FALSE(action(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_FALSE(action(ID_VIEW_STATUS_BAR)->isChecked());
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_TOOLBAR));
    ASSERT_TRUE(app().ExecuteCommand(ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(frame().GetToolBar()->isHidden());
    EXPECT_TRUE(action(ID_VIEW_STATUS_BAR)->isChecked());
}

TEST(Shell, WindowArrangementAndClose) {
    resetToOneDocument();
    ASSERT_TRUE(app().ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_TRUE(app().ExecuteCommand(ID_FILE_NEW));
    ASSERT_EQ(app().GetFrames().size(), 3);
    EXPECT_TRUE(app().ExecuteCommand(ID_WINDOW_CASCADE));
    EXPECT_TRUE(app().ExecuteCommand(ID_WINDOW_TILE_HORZ));
    for (CChildFrame* f : app().GetFrames()) EXPECT_FALSE(f->isMaximized());
    app().GetFrames().first()->showMinimized();
    EXPECT_TRUE(app().ExecuteCommand(ID_WINDOW_ARRANGE));

    // Close ends the active document with all its windows.
    const QString closing = app().GetActiveFrame()->GetActiveDocument()->GetTitle();
    ASSERT_TRUE(app().ExecuteCommand(ID_FILE_CLOSE));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (CQELDoc* doc : app().GetDocuments()) EXPECT_NE(doc->GetTitle(), closing);
    EXPECT_EQ(app().GetDocuments().size(), 1);
}

TEST(Shell, PrintSetupAndPreviewUseTheSharedPrinter) {
    resetToOneDocument();
    QStringList dialogs;
    ModalAnswer answer([&](QDialog& d) {
        if (auto* setup = qobject_cast<QPageSetupDialog*>(&d)) {
            dialogs << "setup";
            EXPECT_EQ(setup->printer(), &AfxGetAppPrinter());
        } else if (qobject_cast<QPrintPreviewDialog*>(&d)) {
            dialogs << "preview";
        }
        return IDCANCEL;
    });
    EXPECT_TRUE(app().ExecuteCommand(ID_FILE_PRINT_SETUP));
    EXPECT_TRUE(app().ExecuteCommand(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(dialogs, (QStringList{"setup", "preview"}));

    // Print Setup is there without a document as well; print and preview are not.
    // The run an earlier test left unsaved is discarded without a question.
    ui_hooks::SetMessageBoxHook([](const QString&, unsigned) { return IDNO; });
    for (CQELDoc* doc : QList<CQELDoc*>(app().GetDocuments())) app().OnFileClose(doc);
    ui_hooks::SetMessageBoxHook({});
    ASSERT_TRUE(WaitFor([] { return app().GetDocuments().isEmpty(); }, 2000));
    app().UpdateCommandUI();
    EXPECT_TRUE(action(ID_FILE_PRINT_SETUP)->isEnabled());
    EXPECT_FALSE(action(ID_FILE_PRINT)->isEnabled());
    EXPECT_FALSE(app().ExecuteCommand(ID_FILE_PRINT_PREVIEW));
    app().OnFileNew();
}

// Window > Tile: the windows one above the other, each the full width of the area, the active
// one on top, together filling the area's height.
TEST(Shell, TileStacksTheWindowsFullWidth) {
    resetToOneDocument();
    ASSERT_TRUE(app().ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_TRUE(app().ExecuteCommand(ID_FILE_NEW));
    ASSERT_EQ(app().GetFrames().size(), 3);
    CChildFrame* active = app().GetActiveFrame();
    ASSERT_TRUE(app().ExecuteCommand(ID_WINDOW_TILE_HORZ));

    const QRect area = frame().GetMdiArea()->viewport()->rect();
    QList<CChildFrame*> rows = app().GetFrames();
    std::sort(rows.begin(), rows.end(), [](CChildFrame* a, CChildFrame* b) { return a->y() < b->y(); });
    EXPECT_EQ(rows.first(), active);
    EXPECT_EQ(app().GetActiveFrame(), active);
    int top = area.top();
    for (CChildFrame* f : rows) {
        EXPECT_FALSE(f->isMaximized());
        EXPECT_EQ(f->geometry().left(), area.left());
        EXPECT_EQ(f->geometry().width(), area.width());
        EXPECT_EQ(f->geometry().top(), top);
        // A third of the height each (the division's remainder goes to the last).
        EXPECT_GE(f->geometry().height(), area.height() / 3);
        top = f->geometry().bottom() + 1;
    }
    EXPECT_EQ(top, area.bottom() + 1);
}

// The main frame names the active document window while it is not maximised; a maximised one
// is named by the area itself, as "QEL - [QEL1]".
TEST(Shell, MainTitleNamesTheActiveWindow) {
    resetToOneDocument();
    CChildFrame* first = app().GetActiveFrame();
    ASSERT_TRUE(first->isMaximized());
    const QString title = first->windowTitle();
    EXPECT_EQ(frame().windowTitle(), "QEL - [" + title + "]");

    first->showNormal();
    EXPECT_EQ(frame().windowTitle(), "QEL - " + title);
    // A second window of the same document: both are renamed ":1", ":2", and the new one is active.
    ASSERT_TRUE(app().ExecuteCommand(ID_WINDOW_NEW));
    EXPECT_EQ(frame().windowTitle(), "QEL - " + title + ":2");
    frame().GetMdiArea()->setActiveSubWindow(first);
    EXPECT_EQ(frame().windowTitle(), "QEL - " + title + ":1");

    first->showMaximized();
    EXPECT_EQ(frame().windowTitle(), "QEL - [" + title + ":1]");
    first->showNormal();
    EXPECT_EQ(frame().windowTitle(), "QEL - " + title + ":1");

    // The run an earlier test left unsaved is discarded without a question.
    ui_hooks::SetMessageBoxHook([](const QString&, unsigned) { return IDNO; });
    for (CQELDoc* doc : QList<CQELDoc*>(app().GetDocuments())) app().OnFileClose(doc);
    ui_hooks::SetMessageBoxHook({});
    WaitFor([] { return app().GetDocuments().isEmpty(); }, 2000);
    EXPECT_EQ(frame().windowTitle(), "QEL");
    resetToOneDocument();
}

// QEL_TRACE=FILE: the window's wire trace, in the form of qel-cli --trace.
TEST(Shell, TraceFromTheEnvironmentRecordsTheRelayCommand) {
    resetToOneDocument();
    QTemporaryDir dir;
    const QString path = dir.filePath("wire.txt");
    qputenv("QEL_TRACE", path.toLocal8Bit());
    QString error;
    ASSERT_TRUE(StartTraceFromEnvironment(error)) << error.toStdString();
    CQELDoc* doc = app().GetDocuments().first();
    const unsigned char before = doc->m_relayA;
    doc->OnRelayA();
    wire_trace::Stop();
    qunsetenv("QEL_TRACE");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList bytes;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty()) bytes << QString::fromLatin1(line.left(4));
    // '$' 'V' and the state byte, each followed by its echo.
    const QString state = before ? "00" : "01";
    EXPECT_EQ(bytes, (QStringList{"> 24", "< 24", "> 56", "< 56", "> " + state, "< " + state}));
    doc->OnRelayA();  // back as it was, untraced

    // A file that cannot be written is refused with its reason.
    qputenv("QEL_TRACE", dir.filePath("no-such-folder/wire.txt").toLocal8Bit());
    EXPECT_FALSE(StartTraceFromEnvironment(error));
    EXPECT_TRUE(error.contains("No such file or directory")) << error.toStdString();
    qunsetenv("QEL_TRACE");
    EXPECT_FALSE(wire_trace::Active());
}

TEST(Shell, FrequencyResponseCommandSweepsInAWindowOfItsOwnAndItsFileOpensThere) {
    resetToOneDocument();
    MessageRecorder messages;
    // The dialog is answered with a short sweep: 100 Hz .. 10 kHz, 5 points, no settling.
    QString prediction;
    ModalAnswer answer([&](QDialog& dialog) {
        auto* sweep = qobject_cast<CSweepDialog*>(&dialog);
        if (!sweep) return int(QDialog::Rejected);
        response::SweepSettings s;
        s.start = 100;
        s.stop = 10000;
        s.points = 5;
        s.settle = 0.3;  // long enough to look at the commands while it runs
        sweep->SetSettings(s);
        prediction = sweep->PredictionText();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(action(ID_FREQUENCY_RESPONSE)->isEnabled());
    ASSERT_TRUE(app().ExecuteCommand(ID_FREQUENCY_RESPONSE));
    EXPECT_TRUE(prediction.startsWith(QStringLiteral("Predicted time: "))) << prediction.toStdString();
    ASSERT_EQ(app().GetResponseWindows().size(), 1);
    CResponseWindow* window = app().GetResponseWindows().first();
    // While it runs, the measurement document cannot start a run of its own, nor a second sweep
    // start: both would need the one acquisition thread and the port.
    frame().GetMdiArea()->setActiveSubWindow(app().GetFrames().first());
    app().UpdateCommandUI();
    EXPECT_TRUE(window->IsRunning());
    EXPECT_FALSE(action(ID_START)->isEnabled());
    EXPECT_FALSE(action(ID_START_AVERAGING)->isEnabled());
    EXPECT_FALSE(action(ID_FREQUENCY_RESPONSE)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !window->IsRunning() && window->Record().outcome != "running"; }));
    app().UpdateCommandUI();
    EXPECT_TRUE(action(ID_START)->isEnabled());
    frame().GetMdiArea()->setActiveSubWindow(window);
    EXPECT_EQ(window->Record().outcome, "complete");
    EXPECT_EQ(window->Record().points.size(), 5u);
    EXPECT_EQ(frame().GetMessageText(), "Sweep complete");
    // The measurement documents are untouched: still one, File > New as before.
    EXPECT_EQ(app().GetDocuments().size(), 1);

    // The file and data commands of the menus and keys act on the active sweep window as its
    // own toolbar does; the measurement views' commands are greyed.
    app().UpdateCommandUI();
    for (const int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT, ID_EXPORT, ID_COPY, ID_FILE_CLOSE})
        EXPECT_TRUE(action(id)->isEnabled()) << id;
    for (const int id : {ID_TIME_SERIES, ID_SPECTRUM, ID_FILE_PRINT_PREVIEW}) EXPECT_FALSE(action(id)->isEnabled()) << id;
    QApplication::clipboard()->clear();
    ASSERT_TRUE(app().ExecuteCommand(ID_COPY));
    EXPECT_EQ(QApplication::clipboard()->text(), window->Rows());

    // Saved (File > Save As, to the path the dialog gives), closed and opened again through
    // File > Open's path: a response window again.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sweep.qel"));
    ui_hooks::SetSaveFileHook([&](const QString&, const QString&) { return path; });
    ASSERT_TRUE(app().ExecuteCommand(ID_FILE_SAVE_AS));
    ui_hooks::SetSaveFileHook({});
    EXPECT_EQ(window->PathName(), path);
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    const QString rows = window->Rows();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(app().GetResponseWindows().isEmpty());
    ASSERT_TRUE(app().OpenFile(path));
    ASSERT_EQ(app().GetResponseWindows().size(), 1);
    EXPECT_EQ(app().GetResponseWindows().first()->Rows(), rows);
    EXPECT_EQ(app().GetDocuments().size(), 1);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(' ').toStdString();
    app().GetResponseWindows().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// Measurement > Start logging… through its dialog: a log window with a live trend; the file it
// wrote opens again (File > Open's route) as a log window with the same rows.
TEST(Shell, StartLoggingShowsALiveTrendAndTheLogFileOpensAsATrend) {
    resetToOneDocument();
    QTemporaryDir dir;
    const QString path = dir.filePath("menu.qel");
    {
        gui_test::ModalAnswer answer([&](QDialog& dialog) {
            auto* logging = dynamic_cast<CStartLoggingDlg*>(&dialog);
            if (logging == nullptr) return static_cast<int>(IDCANCEL);
            logging->FileEdit()->setText(path);
            return gui_test::PressOk(dialog);
        });
        ASSERT_TRUE(app().ExecuteCommand(ID_START_LOGGING));
    }
    auto logWindows = [] {
        QList<CLogWindow*> windows;
        for (QMdiSubWindow* w : frame().GetMdiArea()->subWindowList())
            if (auto* log = qobject_cast<CLogWindow*>(w)) windows << log;
        return windows;
    };
    ASSERT_EQ(logWindows().size(), 1);
    CLogWindow* live = logWindows().first();
    ASSERT_TRUE(WaitFor([&] { return live->Document()->Rows() >= 3; }));
    live->Document()->StopLogging();
    ASSERT_TRUE(WaitFor([&] { return !live->Document()->Logging(); }));
    const long long rows = live->Document()->Rows();
    live->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(logWindows().isEmpty());

    ASSERT_TRUE(app().OpenAnyFile(path));
    ASSERT_EQ(logWindows().size(), 1);
    EXPECT_EQ(logWindows().first()->Document()->Rows(), rows);
    logWindows().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
