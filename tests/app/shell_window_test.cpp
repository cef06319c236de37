// The window as people use it: Window > Cascade at a usable size, and the About box's lines.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "app/cascade_layout.h"
#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/qel_app.h"
#include "engine/gui/main_frame.h"
#include "engine/gui/qel_doc.h"
#include "engine/measurement_record.h"
#include "gui_test_support.h"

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
    for (CQELDoc* doc : QList<CQELDoc*>(app().GetDocuments())) app().OnFileClose(doc);
    WaitFor([] { return app().GetDocuments().isEmpty(); }, 2000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app().OnFileNew();
}

}  // namespace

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
        << "two title bars at one height: " << tops[0] << " " << tops[1] << " " << tops[2] << " in " << area.width()
        << "x" << area.height();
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
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains("licence"); }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.contains("README.md") && t.contains("man qel"); }));
    EXPECT_GT(size.width(), 300);
}
