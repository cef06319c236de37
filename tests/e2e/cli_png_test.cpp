// qel-cli measure --png and --pdf: the view's picture of the run in the chosen mode, drawn or printed without
// a display, and the refusals of --png, --pdf and --size before anything is sent.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "control/output_commands.h"
#include "sim/simulated_box.h"

namespace {

namespace fs = std::filesystem;

constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;

// Runs qel-cli through env(1), so that the display variables can be taken away or set wrong.
CliResult Cli(const std::vector<std::string>& envArgs, const std::vector<std::string>& args) {
    CliRun run;
    run.args = envArgs;
    run.args.push_back(QEL_CLI_PATH);
    run.args.insert(run.args.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", run);
}

int Count(const QImage& image, QRgb colour, const QRect& within) {
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (image.pixel(x, y) == colour) ++count;
    return count;
}

// The rows that are black over more than half the width: the top and bottom of chart frames.
std::vector<int> FrameRows(const QImage& image) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (Count(image, kBlack, QRect(0, y, image.width(), 1)) > image.width() / 2) rows.push_back(y);
    return rows;
}

class CliPngTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qel-png-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        sim::Options options;
        options.fast = true;
        m_box = std::make_unique<sim::SimulatedBox>(options);
        ASSERT_TRUE(m_box->Start());
        // Something to see on inputs 1 and 5: a 1 kHz sine of 4 V peak to peak.
        AnalogOutputValues outputs;
        outputs.ddsAmplitude = 4.0;
        ASSERT_EQ(SendAnalogOutputs(m_box->DevicePath(), outputs), OutputResult::Ok);
        m_box->ClearTrace();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::vector<std::string> Measure(std::vector<std::string> more) {
        std::vector<std::string> args{"measure", "--port", m_box->DevicePath(), "--quiet", "--ch1", "1",
                                      "--ch2",   "5"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    fs::path m_dir;
    std::unique_ptr<sim::SimulatedBox> m_box;
};

}  // namespace

TEST_F(CliPngTest, TimeSeriesPictureWithoutADisplay) {
    // No display at all, and a display that is not there: neither is looked at.
    const std::vector<std::vector<std::string>> environments{
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"},
        {"DISPLAY=:97", "QT_QPA_PLATFORM=xcb"},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment[1]);
        const fs::path png = m_dir / "time.png";
        const fs::path rows = m_dir / "rows.txt";
        fs::remove(png);
        const CliResult r = Cli(environment, Measure({"--png", png, "--size", "640x480", "--output", rows}));
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::exists(rows));  // the rows are written as well

        QImage image(QString::fromStdString(png.string()));
        ASSERT_FALSE(image.isNull());
        image = image.convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(image.size(), QSize(640, 480));
        // Two charts stacked, split at 240: channel 1's curve blue above, channel 2's black
        // below, so no blue at all in the lower half.
        const std::vector<int> frames = FrameRows(image);
        ASSERT_GE(frames.size(), 4u);
        EXPECT_LT(frames.front(), 240);
        EXPECT_GT(frames.back(), 240);
        // A 4 V sine sampled 1024 times fills much of its chart with blue.
        EXPECT_GT(Count(image, kBlue, QRect(0, 0, 640, 240)), 5000);
        EXPECT_EQ(Count(image, kBlue, QRect(0, 240, 640, 240)), 0);
    }
}

TEST_F(CliPngTest, SpectrumPictureHasBlackCurvesOnly) {
    const fs::path png = m_dir / "spectrum.png";
    const CliResult r = Cli({"-u", "DISPLAY"}, Measure({"--mode", "spectrum", "--png", png}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const QImage image = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(800, 600));  // the default size
    EXPECT_EQ(Count(image, kBlue, image.rect()), 0);
    // Two charts split at 300. The upper one's curve makes black pixels well inside its frame,
    // away from the frame lines and their ticks.
    std::vector<int> upper;
    for (int y : FrameRows(image))
        if (y < 300) upper.push_back(y);
    ASSERT_GE(upper.size(), 2u);
    const int top = upper.front() + 12;
    const int bottom = upper.back() - 12;
    ASSERT_GT(bottom, top + 50);
    EXPECT_GT(Count(image, kBlack, QRect(image.width() / 4, top, image.width() / 2, bottom - top)), 300);
}

TEST_F(CliPngTest, PdfIsOnePrintedPageWithoutADisplay) {
    const fs::path pdf = m_dir / "page.pdf";
    const CliResult r = Cli({"-u", "DISPLAY", "-u", "QT_QPA_PLATFORM"}, Measure({"--pdf", pdf}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::ifstream in(pdf, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
    // One page, A4 turned to the 800 x 600 window: 842 x 595 points.
    EXPECT_NE(text.find("/MediaBox [0 0 842.000000 595.000000]"), std::string::npos);
    std::size_t pages = 0;
    for (std::size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        pages += text.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1u);
    // Only the page itself is left: the printer's own file went to a private folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(CliPngTest, UnusablePictureOptionsAreRefusedBeforeAnythingIsSent) {
    fs::create_directory(m_dir / "folder");
    const std::vector<std::vector<std::string>> refused{
        {"--png", m_dir / "missing" / "a.png"},
        {"--png", m_dir / "folder"},
        {"--pdf", m_dir / "missing" / "a.pdf"},
        {"--pdf", m_dir / "folder"},
        {"--png", m_dir / "a.png", "--size", "640"},
        {"--png", m_dir / "a.png", "--size", "10x480"},
        {"--png", m_dir / "a.png", "--size", "640x100000"},
        {"--png", m_dir / "a.png", "--size", "640x480px"},
    };
    for (const auto& options : refused) {
        SCOPED_TRACE(options.back());
        const CliResult r = Cli({"-u", "DISPLAY"}, Measure(options));
        EXPECT_EQ(r.exitStatus, 2) << r.err;
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(m_box->HostBytes().empty());
        EXPECT_FALSE(fs::exists(m_dir / "a.png"));
    }
}
