// qel-cli plot/measure --reference: the picture is, pixel for pixel, the one the window's view
// draws with SetReference on the same two files; measure's and plot's pictures of the same run
// agree; and a reference that cannot be used is refused with nothing written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"
#include "platform/cdc.h"
#include "shell/qel_doc.h"
#include "storage/measurement_file.h"

namespace {

namespace fs = std::filesystem;

// Widgets need a QApplication before the first one is built, and it keeps references to argc and
// argv, so these are static. Later calls return the same object, which is never deleted and so
// outlives the views.
QApplication& App() {
    static int argc = 1;
    static char name[] = "cli_reference_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

CliResult Cli(std::vector<std::string> args) {
    CliRun run;
    run.args = std::move(args);
    return RunProgram(QEL_CLI_PATH, run);
}

// EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function with a
// result. A failed load is recorded and the caller still gets a non-null object.
std::shared_ptr<MeasurementData> Open(const std::string& path) {
    auto data = std::make_shared<MeasurementData>();
    std::string reason;
    EXPECT_EQ(OpenMeasurementFile(path, *data, nullptr, reason), OpenOutcome::Loaded) << reason;
    return data;
}

// Gives each test a fresh folder with run.qel and before.qel, both made by qel-cli itself. SetUp
// uses ASSERT, so a test body does not start when either measurement fails.
class CliReference : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        char name[] = "/tmp/qel-cli-reference-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
        // The measurement and its reference: the same wiring, the reference with a low-pass
        // between the generator and input 5, so its second channel is smaller and later.
        const CliResult own = Cli({"--sim-fast", "measure", "--samples", "1024", "--averages", "4", "--ch1", "1",
                                   "--ch2", "5", "--quiet", "--save", Path("run.qel"), "--output", Path("a.txt")});
        ASSERT_EQ(own.exitStatus, 0) << own.err;
        const CliResult other = Cli({"--sim-fast", "--sim-dut", "lowpass:700", "measure", "--samples", "1024",
                                     "--averages", "4", "--ch1", "1", "--ch2", "5", "--quiet", "--save",
                                     Path("before.qel"), "--output", Path("b.txt")});
        ASSERT_EQ(other.exitStatus, 0) << other.err;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(CliReference, PlotDrawsWhatTheViewDrawsWithTheReferenceSet) {
    // Each case says the same thing twice: as words for the command line and as values for the
    // view's fields. Spectrum in dBV/rtHz, for one, stands beside kSpectrum and kDecibelDensity; a
    // mismatched pair would compare two different pictures.
    const struct {
        const char* mode;
        const char* units;
        int viewMode;
        SpectrumUnit unit;
    } cases[] = {
        {"time", "V2/Hz", CQELView::kTimeSeries, SpectrumUnit::kPowerDensity},
        {"spectrum", "dBV/rtHz", CQELView::kSpectrum, SpectrumUnit::kDecibelDensity},
        {"statistics", "V2/Hz", CQELView::kStatistics, SpectrumUnit::kPowerDensity},
    };
    const auto own = Open(Path("run.qel"));
    const auto reference = Open(Path("before.qel"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string png = Path(std::string(c.mode) + ".png");
        const CliResult drawn = Cli({"plot", Path("run.qel"), "--reference", Path("before.qel"), "--mode", c.mode,
                                     "--units", c.units, "--png", png, "--size", "640x480"});
        ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
        EXPECT_TRUE(drawn.out.empty() && drawn.err.empty()) << drawn.out << drawn.err;

        // The window's view on the same two files, drawn as a window of that size.
        std::string reason;
        // The run reaches the view through theRecord, not as an argument, so it is put there
        // before the view draws; the reference is handed to the view directly. theRecord outlives
        // each round of the loop and is filled again in the next.
        ASSERT_TRUE(PutMeasurement(*own, theRecord, reason)) << reason;
        CQELDoc document;
        CQELView view(&document);
        view.resize(640, 480);
        view.displayMode = c.viewMode;
        view.spectrumUnit = c.unit;
        // Bare file names, although the command was given full paths: the comparison is pixel for
        // pixel, so any text drawn from the names has to match too.
        view.SetName(QStringLiteral("run.qel"));
        view.SetReference(reference, QStringLiteral("before.qel"));
        // A new QImage holds uninitialised pixels, so it is filled before drawing. The written
        // picture is converted to this same RGB32 below, as QImages of different formats do not
        // compare equal.
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            CDC dc(&image);
            view.OnDraw(&dc);
        }
        const QImage written(QString::fromStdString(png));
        ASSERT_EQ(written.size(), QSize(640, 480));
        EXPECT_TRUE(written.convertToFormat(QImage::Format_RGB32) == image)
            << "plot --reference differs from the view with the reference set";
        // ... and the reference is in it: without it the picture is another.
        const CliResult plain = Cli({"plot", Path("run.qel"), "--mode", c.mode, "--units", c.units, "--png",
                                     Path("plain.png"), "--size", "640x480"});
        ASSERT_EQ(plain.exitStatus, 0) << plain.err;
        EXPECT_FALSE(QImage(QString::fromStdString(Path("plain.png"))) == written);
    }
}

// Measures once and draws that run twice: straight from measure, and by plot from the file measure
// saved. A second measurement would not do, as the simulated inputs carry noise.
TEST_F(CliReference, MeasureDrawsTheReferenceAsPlotDoesForTheSavedRun) {
    const CliResult measured =
        Cli({"--sim-fast", "measure", "--samples", "1024", "--ch1", "1", "--ch2", "5", "--mode", "spectrum",
             "--quiet", "--save", Path("new.qel"), "--png", Path("m.png"), "--size", "480x360", "--reference",
             Path("before.qel"), "--output", Path("rows.txt")});
    ASSERT_EQ(measured.exitStatus, 0) << measured.err;
    const CliResult plotted = Cli({"plot", Path("new.qel"), "--mode", "spectrum", "--reference", Path("before.qel"),
                                   "--png", Path("p.png"), "--size", "480x360"});
    ASSERT_EQ(plotted.exitStatus, 0) << plotted.err;
    EXPECT_TRUE(QImage(QString::fromStdString(Path("m.png"))) == QImage(QString::fromStdString(Path("p.png"))));
    // The rows are the run's own.
    const CliResult rows = Cli({"export", Path("new.qel"), "--mode", "spectrum", "--output", Path("again.txt")});
    ASSERT_EQ(rows.exitStatus, 0) << rows.err;
    // The export of new.qel has to give the very bytes of rows.txt, so a reference that leaked
    // into the rows would show. Binary mode keeps the line ends in the comparison.
    std::ifstream a(Path("rows.txt"), std::ios::binary), b(Path("again.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST_F(CliReference, AReferenceThatCannotBeUsedIsRefusedWithNothingWritten) {
    {
        // The braces close the stream, which flushes the text before qel-cli opens the file.
        std::ofstream junk(Path("junk.qel"));
        junk << "not a measurement\n";
    }
    const std::string png = Path("p.png");
    const std::string rows = Path("rows.txt");
    // Status 1 goes with a reference that cannot be opened, 2 with options that do not fit
    // together. The cases with 2 name before.qel, which loads, so the mode or the absent picture
    // option has to be the cause.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"plot", Path("run.qel"), "--reference", Path("missing.qel"), "--png", png}, 1,
         "can't open the reference"},
        {{"plot", Path("run.qel"), "--reference", Path("junk.qel"), "--pdf", Path("p.pdf")}, 1,
         "can't open the reference"},
        {{"plot", Path("run.qel"), "--reference", Path("before.qel"), "--mode", "xy", "--png", png}, 2,
         "beneath the time, spectrum and statistics pictures"},
        {{"--sim-fast", "measure", "--quiet", "--reference", Path("missing.qel"), "--png", png, "--output", rows}, 1,
         "can't open the reference"},
        {{"--sim-fast", "measure", "--quiet", "--reference", Path("before.qel"), "--output", rows}, 2,
         "give --png or --pdf"},
        {{"--sim-fast", "measure", "--quiet", "--ch1", "1", "--ch2", "5", "--mode", "transfer", "--averages", "2",
          "--reference", Path("before.qel"), "--png", png, "--output", rows},
         2, "beneath the time, spectrum and statistics pictures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Looked at once after the loop, as the cases share these paths. SetUp's own outputs have
    // other names, so a file found here would come from a refused run.
    EXPECT_FALSE(fs::exists(png));
    EXPECT_FALSE(fs::exists(Path("p.pdf")));
    EXPECT_FALSE(fs::exists(rows));
}

}  // namespace
