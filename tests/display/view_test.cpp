// Pins down the measurement view: the empty frame, one or two charts, curve colours, the spectrum's points,
// the texts, the refresh rule, the mode commands, the record's locks and printing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "platform/app_printer.h"
#include "platform/cdc.h"
#include "platform/cmd_ui.h"
#include "platform/ui_hooks.h"
#include "wait_until.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "view_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the other static objects at exit, the application
    // would run Qt's clean-up routines after parts of Qt are already gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr QRgb kBlackPixel = 0xFF000000;
constexpr QRgb kWhitePixel = 0xFFFFFFFF;
constexpr QRgb kBluePixel = 0xFF0000FF;

// A published block of n samples at `rate`: input 1 a 1 V sine of 4 periods per block, input 2
// half a volt of cosine; spectra falling as 1/k, with bin 0 cleared as the worker leaves it.
void FillRecord(int n, int channel1, int channel2, int averagesDone = 1) {
    const int rate = 10000;
    theRecord.rate = rate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = channel1;
    theRecord.channel2 = channel2;
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / rate;
        theRecord.frequencyAxis[i] = double(i) * rate / n;
    }
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < n; ++i) {
            const double phase = 2 * std::numbers::pi * 4 * i / n;
            theRecord.timeSeries1[i] = std::sin(phase);
            theRecord.timeSeries2[i] = 0.5 * std::cos(phase);
        }
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < n / 2; ++i) {
            theRecord.spectrum1[i] = i == 0 ? 0.0 : 1e-3 / i;
            theRecord.spectrum2[i] = i == 0 ? 0.0 : 1e-5 / i;
        }
        theRecord.averagesDone = averagesDone;
    }
    theRecord.samplesAcquired = n;
}

void ClearRecord() {
    theRecord.samplesAcquired = 0;
    theRecord.running = 0;
    theRecord.channel1 = theRecord.channel2 = 0;
    CSingleLock lock(&spectrumLock, true);
    theRecord.averagesDone = 0;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Records what the view asks of a context that has no surface behind it.
class RecordingDC : public CDC {
public:
    std::vector<CRect> rectangles;
    int texts = 0;
    int blits = 0;
    bool Rectangle(int l, int t, int r, int b) override {
        rectangles.emplace_back(l, t, r, b);
        return true;
    }
    int DrawText(const QString&, RECT*, unsigned) override { return ++texts; }
    bool BitBlt(int, int, int, int, CDC*, int, int, unsigned) override { return ++blits > 0; }
};

class ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        ClearRecord();
        view.resize(kWidth, kHeight);
    }
    void TearDown() override {
        ClearRecord();
        ui_hooks::SetMessageBoxHook({});
        ui_hooks::SetModalHook({});
    }
    QImage Grab() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    FixedMeasurement doc;
    CQELView view{&doc};
};

int CountPixels(const QImage& image, QRgb colour, const QRect& within) {
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (image.pixel(x, y) == colour) ++count;
    return count;
}

// Rows where more than half the width is black: the top and bottom lines of chart frames.
std::vector<int> FrameRows(const QImage& image) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (CountPixels(image, kBlackPixel, QRect(0, y, image.width(), 1)) > image.width() / 2)
            rows.push_back(y);
    return rows;
}

// The bounding box of the pixels in which two pictures differ; empty when they are equal.
QRect DifferenceBox(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(ViewTest, WithoutUsableDataShowsTheFramedWhiteRectangle) {
    FillRecord(64, 1, 5);
    for (int acquired : {0, 1, MAX_SAMPLES + 1}) {
        SCOPED_TRACE(acquired);
        theRecord.samplesAcquired = acquired;
        const QImage image = Grab();
        const QRect inside(1, 1, kWidth - 2, kHeight - 2);
        EXPECT_EQ(CountPixels(image, kWhitePixel, inside), inside.width() * inside.height());
        // The frame: every pixel of the outermost rows and columns.
        EXPECT_EQ(CountPixels(image, kBlackPixel, QRect(0, 0, kWidth, 1)), kWidth);
        EXPECT_EQ(CountPixels(image, kBlackPixel, QRect(0, kHeight - 1, kWidth, 1)), kWidth);
        EXPECT_EQ(CountPixels(image, kBlackPixel, QRect(0, 0, 1, kHeight)), kHeight);
        EXPECT_EQ(CountPixels(image, kBlackPixel, QRect(kWidth - 1, 0, 1, kHeight)), kHeight);

        // Drawn straight onto the context in its own pen and brush, over the client area.
        RecordingDC dc;
        view.OnDraw(&dc);
        ASSERT_EQ(dc.rectangles.size(), 1u);
        EXPECT_EQ(dc.rectangles[0], CRect(0, 0, kWidth, kHeight));
        EXPECT_EQ(dc.texts + dc.blits, 0);
    }
}

TEST_F(ViewTest, WithoutDocumentDrawsNothing) {
    CQELView orphan(nullptr);
    orphan.resize(kWidth, kHeight);
    for (int acquired : {0, 64}) {
        FillRecord(64, 1, 0);
        theRecord.samplesAcquired = acquired;
        RecordingDC dc;
        orphan.OnDraw(&dc);
        EXPECT_TRUE(dc.rectangles.empty());
        EXPECT_EQ(dc.texts + dc.blits, 0);
    }
}

TEST_F(ViewTest, OneChartOrTwoStackedWithTheSplitRoundedDown) {
    struct Case {
        int channel1, channel2, height;
    };
    for (Case c : {Case{1, 0, 300}, Case{0, 3, 300}, Case{2, 7, 300}, Case{2, 7, 301}}) {
        SCOPED_TRACE(testing::Message() << c.channel1 << "/" << c.channel2 << " height " << c.height);
        FillRecord(256, c.channel1, c.channel2);
        view.resize(kWidth, c.height);
        const QImage image = Grab();
        const bool two = c.channel1 > 0 && c.channel2 > 0;
        const int mid = c.height / 2;  // 150 for both heights: the odd one rounds down
        const std::vector<int> rows = FrameRows(image);
        // Each chart's frame starts 9 pixels (9 marker units) below the top of its rectangle.
        if (two) {
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_EQ(rows[0], 9);
            EXPECT_LT(rows[1], mid);
            EXPECT_EQ(rows[2], mid + 9);
        } else {
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0], 9);
            EXPECT_GT(rows[1], mid + 9);
        }
        // The first channel's curve is blue; with two charts it stays in the upper half.
        EXPECT_GT(CountPixels(image, kBluePixel, QRect(0, 0, kWidth, mid)), 100);
        const int blueBelow = CountPixels(image, kBluePixel, QRect(0, mid, kWidth, c.height - mid));
        if (two)
            EXPECT_EQ(blueBelow, 0);
        else
            EXPECT_GT(blueBelow, 100);
    }
}

TEST_F(ViewTest, TimeCurvesAreBlueAndSpectraBlack) {
    FillRecord(1024, 1, 0);
    const QRect all(0, 0, kWidth, kHeight);
    EXPECT_GT(CountPixels(Grab(), kBluePixel, all), 200);
    view.OnStatistics();
    EXPECT_GT(CountPixels(Grab(), kBluePixel, all), 200);
    view.OnSpectrum();
    const QImage spectrum = Grab();
    EXPECT_EQ(CountPixels(spectrum, kBluePixel, all), 0);
    EXPECT_EQ(FrameRows(spectrum).front(), 9);  // a chart, not the empty frame
}

TEST(ViewSpectrum, PointsAreTheLogarithmsOfBinsOneToHalfNLessOne) {
    std::vector<double> frequency(64), power(64, 0.0);
    for (int i = 0; i < 64; ++i) frequency[i] = i * 10000.0 / 64;  // 156.25 Hz per bin
    power[1] = 1e-6;
    power[31] = 2.5e-3;
    power[32] = 1.0;  // beyond the last plotted bin
    std::vector<double> x, y;
    // N = 64: bins 1 .. 31.
    ASSERT_EQ(SpectrumPoints(64, frequency.data(), power.data(), x, y), 31);
    ASSERT_EQ(x.size(), 31u);
    EXPECT_DOUBLE_EQ(x[0], std::log10(156.25));
    EXPECT_DOUBLE_EQ(y[0], -6.0);
    EXPECT_DOUBLE_EQ(x[30], std::log10(31 * 156.25));
    EXPECT_DOUBLE_EQ(y[30], std::log10(2.5e-3));
    EXPECT_DOUBLE_EQ(y[1], -100.0);  // a power of exactly zero: log10(1e-100)

    // Block lengths too small to have bins, and one beyond the record's arrays.
    EXPECT_EQ(SpectrumPoints(2, frequency.data(), power.data(), x, y), 0);
    EXPECT_EQ(SpectrumPoints(-8, frequency.data(), power.data(), x, y), 0);
    EXPECT_EQ(SpectrumPoints(2 * MAX_SAMPLES, theRecord.frequencyAxis, theRecord.spectrum1, x, y),
              MAX_SAMPLES / 2 - 1);
}

TEST(ViewStatistics, TextIsMeanOfTheBlockAndDeviationOfTheAcquiredSamples) {
    const double ramp[] = {1, 2, 3, 4};
    // mean 2.5; sd of all four sqrt(5/3) = 1.2909944; of the first two sqrt(0.5) = 0.70710678.
    EXPECT_EQ(StatisticsText(4, 4, ramp), "mean=2.5, sd=1.29099");
    EXPECT_EQ(StatisticsText(4, 2, ramp), "mean=2.5, sd=0.707107");
    const double tiny[] = {-2e-5, -2e-5};
    EXPECT_EQ(StatisticsText(2, 2, tiny), "mean=-2e-05, sd=0");
    const double big[] = {1234567.0, 1234567.0};
    EXPECT_EQ(StatisticsText(2, 2, big), "mean=1.23457e+06, sd=0");
}

TEST_F(ViewTest, TextsStandAtTheirCorners) {
    struct Case {
        int channel2;
        int mode;
        int averages;
        bool drawn;
    };
    const int mid = kHeight / 2;
    for (Case c : {Case{0, CQELView::kStatistics, 1, true}, Case{5, CQELView::kStatistics, 1, true},
                   Case{0, CQELView::kSpectrum, 0, false}, Case{0, CQELView::kSpectrum, 1, false},
                   Case{0, CQELView::kSpectrum, 2, true}, Case{6, CQELView::kSpectrum, 10, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "channel2 " << c.channel2 << " mode " << c.mode << " averages " << c.averages);
        // The same picture without the text: averages 1 in spectrum mode, time series otherwise.
        FillRecord(256, 1, c.channel2, 1);
        view.displayMode = c.mode == CQELView::kSpectrum ? CQELView::kSpectrum : CQELView::kTimeSeries;
        const QImage without = Grab();
        FillRecord(256, 1, c.channel2, c.averages);
        view.displayMode = c.mode;
        const QImage with = Grab();
        const QRect changed = DifferenceBox(without, with);
        if (!c.drawn) {
            EXPECT_TRUE(changed.isEmpty());
            continue;
        }
        ASSERT_FALSE(changed.isEmpty());
        // Right-aligned at the bottom of the window (the statistics' measurement line, above
        // their first line, is wider than this small window and may reach its left edge)...
        const QImage withoutBottom = without.copy(0, kHeight - 14, kWidth, 14);
        const QRect bottomLine = DifferenceBox(withoutBottom, with.copy(0, kHeight - 14, kWidth, 14));
        EXPECT_GE(bottomLine.left(), kWidth / 4);
        EXPECT_GT(changed.right(), kWidth - 6);
        EXPECT_GT(changed.bottom(), kHeight - 20);
        // ...and, for the second series' statistics, at the top of the lower chart.
        const bool topText = c.channel2 > 0 && c.mode == CQELView::kStatistics;
        if (topText)
            EXPECT_LT(changed.top(), mid + 20);
        else
            EXPECT_GT(changed.top(), kHeight - 40);
        EXPECT_GE(changed.top(), c.channel2 > 0 ? mid : 0);
    }
}

TEST_F(ViewTest, RepaintsWhileRunningAndOnceAfterUnlessTheViewHoldsTheMouse) {
    FillRecord(64, 1, 0);
    view.show();
    PaintCounter counter;
    view.installEventFilter(&counter);
    struct Case {
        int running, wasRunning;
        bool grabbed, repaints;
    };
    for (Case c : {Case{0, 0, false, false}, Case{1, 0, false, true}, Case{1, 1, false, true},
                   Case{0, 1, false, true}, Case{1, 1, true, false}, Case{0, 1, true, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "running " << c.running << " was " << c.wasRunning << " grabbed " << c.grabbed);
        QApplication::processEvents();
        counter.paints = 0;
        theRecord.running = c.running;
        view.wasRunning = c.wasRunning;
        if (c.grabbed) {
            view.grabMouse();
            ASSERT_EQ(QWidget::mouseGrabber(), &view);
        }
        view.OnTimer();
        QApplication::processEvents();
        if (c.grabbed) view.releaseMouse();
        EXPECT_EQ(counter.paints > 0, c.repaints);
        EXPECT_EQ(view.wasRunning, c.running);  // recorded whether or not it repainted
    }
    view.removeEventFilter(&counter);
}

TEST_F(ViewTest, InitialUpdateStartsTheRefreshTimer) {
    int messages = 0;
    ui_hooks::SetMessageBoxHook([&](const QString&, unsigned) { return ++messages, IDOK; });
    FillRecord(64, 1, 0);
    view.show();
    QApplication::processEvents();
    PaintCounter counter;
    view.installEventFilter(&counter);
    theRecord.running = 1;
    view.OnInitialUpdate();
    // The initial paint plus at least two ticks of the running measurement.
    WaitUntil([&counter] { return counter.paints >= 3; }, std::chrono::seconds(10),
              [] { QApplication::processEvents(QEventLoop::AllEvents, 50); });
    EXPECT_GE(counter.paints, 3);
    EXPECT_EQ(view.wasRunning, 1);
    EXPECT_EQ(messages, 0);
    view.removeEventFilter(&counter);
}

TEST_F(ViewTest, TimerThatCannotStartIsReportedOnce) {
    class NoTimerView : public CQELView {
    public:
        using CQELView::CQELView;

    protected:
        bool SetTimer(int) override { return false; }
    };
    QStringList messages;
    ui_hooks::SetMessageBoxHook([&](const QString& text, unsigned) { return messages << text, IDOK; });
    NoTimerView noTimer(&doc);
    noTimer.OnInitialUpdate();
    EXPECT_EQ(messages, QStringList{"Can't start update timer"});
}

TEST_F(ViewTest, ModeCommandsSwitchRepaintAndMarkTheirItem) {
    FillRecord(64, 1, 0);
    view.show();
    PaintCounter counter;
    view.installEventFilter(&counter);
    QAction timeSeries, spectrum, statistics;
    struct Case {
        void (CQELView::*command)();
        int mode;
    };
    for (Case c : {Case{&CQELView::OnSpectrum, 1}, Case{&CQELView::OnStatistics, 2},
                   Case{&CQELView::OnTimeSeries, 0}, Case{&CQELView::OnSpectrum, 1}}) {
        SCOPED_TRACE(c.mode);
        QApplication::processEvents();
        counter.paints = 0;
        (view.*c.command)();
        EXPECT_EQ(view.displayMode, c.mode);
        QApplication::processEvents();
        EXPECT_GT(counter.paints, 0);  // while idle, too
        CCmdUI a(&timeSeries), b(&spectrum), s(&statistics);
        view.OnUpdateTimeSeries(&a);
        view.OnUpdateSpectrum(&b);
        view.OnUpdateStatistics(&s);
        EXPECT_EQ(timeSeries.isChecked(), c.mode == 0);
        EXPECT_EQ(spectrum.isChecked(), c.mode == 1);
        EXPECT_EQ(statistics.isChecked(), c.mode == 2);
    }
    view.removeEventFilter(&counter);
}

// Another thread holds one of the record's locks while the view paints. The holder lets go
// when the paint is over, or after a second; a paint that needs the lock therefore finishes
// only after the holder has let go.
TEST_F(ViewTest, PaintsWaitForTheLockOfWhatTheyRead) {
    struct Case {
        int mode;
        CCriticalSection* held;
        bool waits;
    };
    for (Case c :
         {Case{CQELView::kTimeSeries, &seriesLock, true}, Case{CQELView::kTimeSeries, &spectrumLock, false},
          Case{CQELView::kStatistics, &seriesLock, true}, Case{CQELView::kSpectrum, &spectrumLock, true},
          Case{CQELView::kSpectrum, &seriesLock, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " seriesLock held " << (c.held == &seriesLock));
        FillRecord(256, 1, 5, 2);
        view.displayMode = c.mode;
        std::mutex m;
        std::condition_variable cv;
        bool locked = false, paintDone = false;
        std::atomic<bool> released{false};
        std::thread holder([&] {
            CSingleLock lock(c.held, true);
            std::unique_lock<std::mutex> guard(m);
            locked = true;
            cv.notify_all();
            cv.wait_for(guard, std::chrono::seconds(1), [&] { return paintDone; });
            released = true;
        });
        {
            std::unique_lock<std::mutex> guard(m);
            cv.wait(guard, [&] { return locked; });
        }
        Grab();
        const bool releasedBeforePaintEnded = released;
        {
            std::lock_guard<std::mutex> guard(m);
            paintDone = true;
        }
        cv.notify_all();
        holder.join();
        EXPECT_EQ(releasedBeforePaintEnded, c.waits);
    }
}

qint64 PrintedSize(CQELView& view, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    EXPECT_TRUE(view.PrintPage(printer));
    return QFileInfo(path).size();
}

TEST_F(ViewTest, PrintsOnePageWithTheCharts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 empty = PrintedSize(view, dir.filePath("empty.pdf"));
    FillRecord(1024, 1, 5);
    const qint64 charts = PrintedSize(view, dir.filePath("charts.pdf"));
    EXPECT_GT(empty, 0);
    // Two charts with their curves, ticks and labels take far more than one rectangle.
    EXPECT_GT(charts, empty + 1000);
    QFile file(dir.filePath("charts.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_F(ViewTest, PrinterThatCannotStartIsReported) {
    QTemporaryDir dir;
    FillRecord(256, 1, 0);
    QStringList messages;
    ui_hooks::SetMessageBoxHook([&](const QString& text, unsigned) { return messages << text, IDOK; });
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("missing/folder/page.pdf"));
    EXPECT_FALSE(view.PrintPage(printer));
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ViewTest, PrintDirectUsesTheApplicationsPrinterWithoutADialog) {
    QTemporaryDir dir;
    FillRecord(256, 1, 0);
    int dialogs = 0;
    ui_hooks::SetModalHook([&](QDialog&) { return ++dialogs, IDCANCEL; });
    QPrinter& printer = AfxGetAppPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("direct.pdf"));
    view.OnFilePrintDirect();
    EXPECT_EQ(dialogs, 0);
    EXPECT_GT(QFileInfo(dir.filePath("direct.pdf")).size(), 0);
}

TEST_F(ViewTest, PrintCommandPrintsAfterTheDialogAndNotAfterCancel) {
    QTemporaryDir dir;
    FillRecord(256, 1, 0);
    for (int answer : {IDCANCEL, IDOK}) {
        const QString path = dir.filePath(answer == IDOK ? "ok.pdf" : "cancel.pdf");
        int dialogs = 0;
        ui_hooks::SetModalHook([&](QDialog& dialog) {
            ++dialogs;
            auto* print = qobject_cast<QPrintDialog*>(&dialog);
            EXPECT_NE(print, nullptr);
            if (print) {
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(path);
            }
            return answer;
        });
        view.OnFilePrint();
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(QFileInfo::exists(path), answer == IDOK);
    }
}

TEST_F(ViewTest, PreviewDrawsThePage) {
    FillRecord(256, 1, 0);
    int pages = -1;
    ui_hooks::SetModalHook([&](QDialog& dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
        EXPECT_NE(preview, nullptr);
        if (!preview) return IDCANCEL;
        auto* widget = preview->findChild<QPrintPreviewWidget*>();
        if (!widget) return IDCANCEL;
        widget->updatePreview();
        pages = widget->pageCount();
        return IDCANCEL;
    });
    view.OnFilePrintPreview();
    EXPECT_EQ(pages, 1);
}

}  // namespace
