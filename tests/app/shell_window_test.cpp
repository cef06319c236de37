// The window as people use it: every key a menu shows acts, a long readout never widens the
// window, the Rate box says what Start does with it, the marker table follows the cursors, Tab
// reaches the acquisition bar, Window > Cascade at a usable size, and the About box's lines.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <map>

#include "app/cascade_layout.h"
#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/command_ids.h"
#include "app/qel_app.h"
#include "display/gui/marker_table.h"
#include "display/gui/qel_view.h"
#include "display/gui/view_options.h"
#include "engine/measurement_record.h"
#include "gui_test_support.h"
#include "shell/acquisition_bar.h"
#include "shell/acquisition_values.h"
#include "shell/main_frame.h"
#include "platform/ui_hooks.h"
#include "shell/qel_doc.h"

using gui_test::MessageRecorder;
using gui_test::ModalAnswer;
using gui_test::WaitFor;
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
}

CQELView* activeView() { return app().GetActiveFrame()->GetActiveView(); }

// The keys the document menus show after '\t', e.g. "Ctrl+N", "CTRL+E", "Home".
QStringList shownKeys() {
    QStringList keys;
    for (QMenu* menu : app().GetActions()->DocumentMenus())
        for (QAction* a : menu->actions())
            if (a->text().contains('\t')) keys << a->text().section('\t', 1);
    return keys;
}

// Presses `key` (as a menu shows it) where the focus is, as a person would.
void press(const QString& key) {
    const QKeySequence sequence = QKeySequence::fromString(key);
    const QKeyCombination combination = sequence[0];
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &frame();
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    QCoreApplication::processEvents();
}

void activateWithViewFocus() {
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    activeView()->setFocus();
    QCoreApplication::processEvents();
}

}  // namespace

// Every key shown in a menu, pressed with the focus in the chart, does what its item does.
TEST(Shell, EveryKeyShownInAMenuActs) {
    resetToOneDocument();
    frame().GetAcquisitionBar()->SetCurSel(4);  // 1024
    frame().GetAcquisitionBar()->SetRateText("20000");
    activateWithViewFocus();
    MessageRecorder messages;
    int opened = 0, saved = 0, modal = 0;
    QString saveFilter;
    ui_hooks::SetOpenFileHook([&](const QString&) {
        ++opened;
        return QString();
    });
    ui_hooks::SetSaveFileHook([&](const QString& filter, const QString&) {
        ++saved;
        saveFilter = filter;
        return QString();
    });
    ModalAnswer answer([&](QDialog& d) {
        modal += dynamic_cast<QPrintDialog*>(&d) != nullptr;
        return IDCANCEL;
    });
    // What each key must do, checked right after it is pressed.
    const std::map<QString, std::function<void()>> acts = {
        {"Ctrl+N",
         [&] {
             const qsizetype before = app().GetDocuments().size();
             press("Ctrl+N");
             EXPECT_EQ(app().GetDocuments().size(), before + 1);
         }},
        {"Ctrl+O",
         [&] {
             press("Ctrl+O");
             EXPECT_EQ(opened, 1);
         }},
        {"Ctrl+S",
         [&] {
             press("Ctrl+S");  // a new document has no file: the save dialog
             EXPECT_EQ(saved, 1);
         }},
        {"Ctrl+P",
         [&] {
             press("Ctrl+P");
             EXPECT_EQ(modal, 1);
         }},
        {"F5",
         [&] {
             press("F5");
             EXPECT_TRUE(gui_test::WaitForRunEnd());
             EXPECT_EQ(theRecord.samplesAcquired.load(), 1024);
         }},
        {"Ctrl+C",
         [&] {
             QApplication::clipboard()->setText("nothing");
             press("Ctrl+C");
             EXPECT_TRUE(QApplication::clipboard()->text().startsWith("0\t")) << "the rows from t = 0";
         }},
        {"CTRL+E",
         [&] {
             saved = 0;
             press("CTRL+E");
             EXPECT_EQ(saved, 1);
             EXPECT_TRUE(saveFilter.contains("*.txt")) << saveFilter.toStdString();
         }},
        {"Shift+F5",
         [&] {
             // A block of 1,048,576 samples at 1,000/s samples for 17 minutes: only Stop ends it.
             frame().GetAcquisitionBar()->SetCurSel(14);
             frame().GetAcquisitionBar()->SetRateText("1000");
             press("F5");
             ASSERT_TRUE(WaitFor([] { return theRecord.running.load() != 0; }, 5000));
             press("Shift+F5");
             EXPECT_TRUE(gui_test::WaitForRunEnd(10000));
             EXPECT_NE(theRecord.status.load() & STATUS_STOPPED, 0);
             frame().GetAcquisitionBar()->SetCurSel(4);
             frame().GetAcquisitionBar()->SetRateText("20000");
         }},
        {"Home",
         [&] {
             ASSERT_TRUE(activeView()->ZoomToX(0.001, 0.002));
             app().UpdateCommandUI();
             press("Home");
             EXPECT_FALSE(activeView()->Navigator().Zoomed());
         }},
    };
    const QStringList keys = shownKeys();
    EXPECT_EQ(keys.size(), static_cast<qsizetype>(acts.size())) << keys.join(' ').toStdString();
    // In the order of the table above: Export needs the measurement Start made.
    for (const char* key :
         {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+P", "F5", "Ctrl+C", "CTRL+E", "Shift+F5", "Home"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(keys.contains(key)) << "no menu shows " << key;
        activateWithViewFocus();
        acts.at(key)();
    }
    for (const QString& key : keys) EXPECT_TRUE(acts.count(key)) << "untested key " << key.toStdString();
    ui_hooks::SetOpenFileHook({});
    ui_hooks::SetSaveFileHook({});
}

// A long readout or message stays in the status bar: the window's minimum width is what it
// was, and the window can still be made narrow.
TEST(Shell, LongReadoutNeverWidensTheWindow) {
    resetToOneDocument();
    frame().showNormal();
    frame().resize(900, 600);
    QCoreApplication::processEvents();
    const int before = frame().minimumSizeHint().width();
    const QString longText =
        QString("A: f = 1.000 kHz  3.21e-06 V\u00B2/Hz   B: f = 2.000 kHz  1.05e-07 V\u00B2/Hz   ")
            .repeated(8);
    frame().SetMessageText(longText);
    frame().SetFailureDetail(longText);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame().minimumSizeHint().width(), before);
    EXPECT_LT(before, 900);
    frame().resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame().width(), 800);
    EXPECT_EQ(frame().GetMessageText(), longText);  // all of it kept (and in the tooltip)
    frame().SetFailureDetail(QString());
    frame().SetMessageText("Ready");
}

// The Rate box: red with the range as its tooltip while its text is not a rate in range;
// Start converts as always and says so in the status bar.
TEST(Shell, RateBoxShowsAndSaysWhatStartDoes) {
    QLineEdit* field = frame().GetAcquisitionBar()->RateField();
    EXPECT_EQ(field->toolTip(), QStringLiteral("Range 1000 \u2026 400000 samples/s"));
    const struct {
        const char* text;
        int rate;          // what Start measures at
        const char* note;  // what the status bar says ("" nothing)
    } cases[] = {
        {"20000", 20000, ""},
        {"500", 1000, "Rate 500 is below 1,000: measuring at 1,000 samples/s"},
        {"99999999", 400000, "Rate 99999999 is above 400,000: measuring at 400,000 samples/s"},
        {"-5", 1000, "Rate -5 is below 1,000: measuring at 1,000 samples/s"},
        {"1e4", 1000, "Rate \"1e4\" is not a whole number: measuring at 1,000 samples/s"},
        {"abc", 1000, "Rate \"abc\" is not a whole number: measuring at 1,000 samples/s"},
        {"25000.7", 25000, "Rate \"25000.7\" is not a whole number: measuring at 25,000 samples/s"},
        {"", 1000, "Rate is empty: measuring at 1,000 samples/s"},
    };
    const QColor normal = QLineEdit().palette().color(QPalette::Text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        frame().GetStatusBar()->clearMessage();
        field->setText(c.text);
        EXPECT_EQ(field->palette().color(QPalette::Text), *c.note ? QColor(Qt::red) : normal);
        EXPECT_EQ(frame().GetRate(), c.rate);
        EXPECT_EQ(frame().GetStatusBar()->currentMessage(), QString::fromUtf8(c.note));
        EXPECT_EQ(field->text(), QString::number(c.rate));  // written back, as always
    }
}

// Tab goes from the samples list to the Rate box and on to the input buttons.
TEST(Shell, TabReachesTheAcquisitionBar) {
    activateWithViewFocus();
    CAcquisitionBar* bar = frame().GetAcquisitionBar();
    bar->SamplesList()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), bar->SamplesList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bar->RateField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(
        bar->FirstGroup()->buttons().contains(qobject_cast<QAbstractButton*>(QApplication::focusWidget())));
}

// Cursors on: the marker table shows one row per cursor of each chart, under the charts; off:
// it goes, and so does the readout.
TEST(Shell, MarkerTableFollowsTheCursors) {
    resetToOneDocument();
    frame().showNormal();
    frame().resize(1000, 700);
    frame().GetAcquisitionBar()->SetCurSel(4);
    frame().GetAcquisitionBar()->SetRateText("20000");
    frame().GetAcquisitionBar()->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst,
                                                  CAcquisitionBar::kSecondGroupLast, 1011);  // input 5
    ASSERT_TRUE(app().ExecuteCommand(ID_START));
    ASSERT_TRUE(gui_test::WaitForRunEnd());
    // The cursors start at a third and two thirds of the span last drawn: draw the block first.
    activeView()->repaint();
    ASSERT_TRUE(app().ExecuteCommand(ID_CURSORS));
    activeView()->repaint();
    CMarkerTable* table = frame().GetMarkerTable();
    ASSERT_TRUE(WaitFor([&] { return frame().GetMarkerDock()->isVisible(); }, 3000));
    // Two charts, cursors A and B on each.
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(0, 1)->text(), "A");
    EXPECT_EQ(table->item(1, 1)->text(), "B");
    EXPECT_EQ(table->item(2, 0)->text(), "2");
    EXPECT_TRUE(table->item(0, 2)->text().endsWith("s"));  // s, ms, µs
    EXPECT_TRUE(table->item(1, 4)->text().endsWith("s"));  // Δx
    EXPECT_TRUE(table->item(1, 5)->text().endsWith("Hz")) << table->item(1, 5)->text().toStdString();  // 1/Δx
    EXPECT_TRUE(table->item(1, 6)->text().endsWith("V"));                                              // Δy
    EXPECT_TRUE(table->item(0, 4)->text().isEmpty());  // A has no difference
    if (const QByteArray dir = qgetenv("QEL_GUI_PNG_DIR"); !dir.isEmpty()) {
        frame().GetStatusBar()->clearMessage();
        frame().SetMessageText("Measurement complete");
        frame().grab().save(QString::fromLocal8Bit(dir) + "/marker_table.png");
    }
    // Ctrl+C in the table copies its rows.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("chart\tmarker\tx\ty"));
    EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 5);

    // The printed page starts with its header line, the cursors' values in it; the chart
    // below. An A4 page at 100 dpi.
    const QString header = activeView()->PageHeader();
    for (const char* part : {"20,000 samples/s", "1,024 samples", "inputs 1, 5", "Rectangular window",
                             "1 average", "A: ", "B: "})
        EXPECT_TRUE(header.contains(QString::fromUtf8(part))) << part << " in " << header.toStdString();
    EXPECT_TRUE(header.startsWith(app().GetActiveFrame()->windowTitle() + QStringLiteral(" \u00B7 ")));
    QImage page(827, 1169, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        activeView()->DrawPage(painter, page.rect(), 100, true);
    }
    if (const QByteArray dir = qgetenv("QEL_GUI_PNG_DIR"); !dir.isEmpty())
        page.save(QString::fromLocal8Bit(dir) + "/printed_page.png");
    auto inkRows = [&](int from, int to) {
        int rows = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++rows;
                    break;
                }
        return rows;
    };
    EXPECT_GT(inkRows(0, 14), 5);  // the header's text (9 points at 100 dpi: 12 dots)
    // The chart's frame, a black line across most of the width, lies below the header.
    int frameTop = -1;
    for (int y = 0; y < page.height() && frameTop < 0; ++y) {
        int black = 0;
        for (int x = 0; x < page.width(); ++x) black += page.pixel(x, y) == qRgb(0, 0, 0);
        if (black > page.width() / 2) frameTop = y;
    }
    EXPECT_GT(frameTop, 14);

    ASSERT_TRUE(app().ExecuteCommand(ID_CURSORS));
    EXPECT_FALSE(frame().GetMarkerDock()->isVisible());
    EXPECT_TRUE(activeView()->Readout().isEmpty());
    frame().GetAcquisitionBar()->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst,
                                                  CAcquisitionBar::kSecondGroupLast, 1010);
}

TEST(CascadeLayout, WindowsAreTwoThirdsOfTheAreaAndAtLeastUsable) {
    const struct {
        QSize area;
        int index, step;
        QRect rect;
    } cases[] = {
        // 2/3 of 1500 x 900; steps of 24 while a window stays within 1500 - 1000 and
        // 900 - 600 = 300: 300 / 24 = 12 steps, 13 places, the 14th window starts again at the
        // top left.
        {{1500, 900}, 0, 24, {0, 0, 1000, 600}},
        {{1500, 900}, 2, 24, {48, 48, 1000, 600}},
        {{1500, 900}, 12, 24, {288, 288, 1000, 600}},
        {{1500, 900}, 13, 24, {0, 0, 1000, 600}},
        // 2/3 of 600 x 420 is 400 x 280: held at 480 x 320, room for 100 / 24 = 4 steps.
        {{600, 420}, 4, 24, {96, 96, 480, 320}},
        {{600, 420}, 5, 24, {0, 0, 480, 320}},
        // An area smaller than the minimum: the whole area, every window at its corner.
        {{400, 300}, 3, 24, {0, 0, 400, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cascade::WindowRect(c.area, c.index, c.step), c.rect)
            << c.area.width() << "x" << c.area.height() << " #" << c.index;
}

// Window > Cascade with three windows: each at least 480 x 320 (or the area), staggered so
// every title shows, the active one in front.
TEST(Shell, CascadeGivesUsableWindows) {
    // A main window of a common laptop screen's size, room for several steps of the cascade.
    frame().showNormal();
    frame().resize(1280, 800);
    QCoreApplication::processEvents();
    resetToOneDocument();
    ASSERT_TRUE(app().ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_TRUE(app().ExecuteCommand(ID_FILE_NEW));
    CChildFrame* active = app().GetActiveFrame();
    ASSERT_TRUE(app().ExecuteCommand(ID_WINDOW_CASCADE));
    const QSize area = frame().GetMdiArea()->viewport()->size();
    const QSize expected = cascade::WindowSize(area);
    EXPECT_GE(expected.width(), std::min(480, area.width()));
    EXPECT_GE(expected.height(), std::min(320, area.height()));
    QList<int> tops;
    for (CChildFrame* f : app().GetFrames()) {
        EXPECT_FALSE(f->isMaximized());
        EXPECT_EQ(f->size(), expected);
        tops << f->y();
    }
    std::sort(tops.begin(), tops.end());
    EXPECT_TRUE(std::adjacent_find(tops.begin(), tops.end()) == tops.end())
        << "two title bars at one height: " << tops[0] << " " << tops[1] << " " << tops[2] << " in "
        << area.width() << "x" << area.height();
    EXPECT_EQ(app().GetActiveFrame(), active);
    EXPECT_EQ(frame().GetMdiArea()->subWindowList(QMdiArea::StackingOrder).last()->windowTitle(),
              active->windowTitle());
}

TEST(Shell, AboutBoxSaysVersionQtBuildLicenceAndDocumentation) {
    QStringList texts;
    QSize size;
    ModalAnswer answer([&](QDialog& d) {
        for (QLabel* label : d.findChildren<QLabel*>()) texts << label->text().split('\n');
        size = d.size();
        if (const QByteArray dir = qgetenv("QEL_GUI_PNG_DIR"); !dir.isEmpty())
            d.grab().save(QString::fromLocal8Bit(dir) + "/about.png");
        return IDOK;
    });
    ASSERT_TRUE(app().ExecuteCommand(ID_APP_ABOUT));
    EXPECT_TRUE(texts.contains("QEL Version 1.0"));
    const QString qt = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(qt); }));
    EXPECT_TRUE(texts.contains(QStringLiteral("Built ") + QStringLiteral(__DATE__)));
    EXPECT_TRUE(
        std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains("licence"); }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.contains("README.md") && t.contains("man qel");
    }));
    EXPECT_GT(size.width(), 300);
}

// File > Print Setup carries the header switch, on until the user turns it off.
TEST(Shell, PageSetupSwitchesThePrintedHeader) {
    ASSERT_TRUE(view_options::PrintHeader());
    ModalAnswer answer([](QDialog& d) {
        auto* box = d.findChild<QCheckBox*>("printHeader");
        EXPECT_TRUE(box && box->isChecked());
        if (box) box->setChecked(false);
        return IDOK;
    });
    ASSERT_TRUE(app().ExecuteCommand(ID_FILE_PRINT_SETUP));
    EXPECT_FALSE(view_options::PrintHeader());
    view_options::SetPrintHeader(true);
}

// Save, Export and Open dialogs start in the folder of the file last chosen, also after a
// restart (the settings store keeps it).
TEST(FileDialogs, StartInTheFolderLastUsed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ui_hooks::SetSaveFileHook([&](const QString&, const QString&) { return dir.filePath("rows.txt"); });
    EXPECT_EQ(GetSaveFilePath(nullptr, "Text files (*.txt)", "txt"), dir.filePath("rows.txt"));
    ui_hooks::SetSaveFileHook({});
    EXPECT_EQ(LastFileFolder(), QFileInfo(dir.path()).absoluteFilePath());
    QFileDialog dialog;
    StartInLastFolder(dialog);
    EXPECT_EQ(dialog.directory().absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    // A cancelled dialog leaves the folder as it was.
    ui_hooks::SetOpenFileHook([](const QString&) { return QString(); });
    GetOpenFilePath(nullptr, "QEL Files (*.qel)");
    ui_hooks::SetOpenFileHook({});
    EXPECT_EQ(LastFileFolder(), QFileInfo(dir.path()).absoluteFilePath());
}

// The exit prompt's buttons answer to Alt+S, Alt+D and Alt+C.
TEST(Shell, ClosePromptButtonsHaveMnemonics) {
    QMessageBox box(QMessageBox::Warning, "QEL", "Save the measurement?",
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    GiveMnemonics(box);
    EXPECT_EQ(box.button(QMessageBox::Save)->text(), "&Save");
    EXPECT_EQ(box.button(QMessageBox::Discard)->text(), "&Discard");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "&Cancel");
}

// View > Axis labels in units and Input caption on a two-channel spectrum: the pictures differ
// from the default only by the labels and the captions.
TEST(Shell, ViewOptionsLabelTheSpectrumAndNameTheInputs) {
    resetToOneDocument();
    frame().GetAcquisitionBar()->SetCurSel(4);
    frame().GetAcquisitionBar()->SetRateText("20000");
    frame().GetAcquisitionBar()->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst,
                                                  CAcquisitionBar::kSecondGroupLast, 1011);  // input 5
    ASSERT_TRUE(app().ExecuteCommand(ID_START));
    ASSERT_TRUE(gui_test::WaitForRunEnd());
    ASSERT_TRUE(app().ExecuteCommand(ID_SPECTRUM));
    CQELView* view = activeView();
    view->resize(640, 480);
    const QImage plain = view->grab().toImage();
    ASSERT_FALSE(view_options::AxisLabelsInUnits());
    ASSERT_FALSE(view_options::InputCaption());
    ASSERT_TRUE(app().ExecuteCommand(ID_AXIS_LABELS_IN_UNITS));
    ASSERT_TRUE(app().ExecuteCommand(ID_INPUT_CAPTION));
    EXPECT_TRUE(view_options::AxisLabelsInUnits());
    const QImage labelled = view->grab().toImage();
    EXPECT_NE(plain, labelled);
    if (const QByteArray dir = qgetenv("QEL_GUI_PNG_DIR"); !dir.isEmpty()) {
        plain.save(QString::fromLocal8Bit(dir) + "/spectrum_default.png");
        labelled.save(QString::fromLocal8Bit(dir) + "/spectrum_units_caption.png");
    }
    ASSERT_TRUE(app().ExecuteCommand(ID_AXIS_LABELS_IN_UNITS));
    ASSERT_TRUE(app().ExecuteCommand(ID_INPUT_CAPTION));
    EXPECT_EQ(view->grab().toImage(), plain);  // off again: the default picture, pixel for pixel
    frame().GetAcquisitionBar()->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst,
                                                  CAcquisitionBar::kSecondGroupLast, 1010);
}
