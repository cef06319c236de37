// qel-cli plot: a saved measurement drawn as the window draws it, pixel for pixel the picture
// measure drew of the same run, in each display mode; and its refusals.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

namespace fs = std::filesystem;

CliResult Cli(std::vector<std::string> args) {
    CliRun run;
    run.args = std::move(args);
    return RunProgram(QEL_CLI_PATH, run);
}

class CliPlot : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qel-cli-plot-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(CliPlot, ASavedRunIsDrawnAsMeasureDrewIt) {
    const struct {
        const char* name;
        std::vector<std::string> measure;  // how the run is measured and drawn
        std::vector<std::string> plot;     // how the saved file is drawn
    } cases[] = {
        {"time", {"--mode", "time"}, {"--mode", "time"}},
        {"spectrum in dBV, zoomed",
         {"--mode", "spectrum", "--units", "dBV", "--xrange", "100:5000"},
         {"--mode", "spectrum", "--units", "dBV", "--xrange", "100:5000"}},
        {"statistics", {"--mode", "time", "--stats"}, {"--mode", "statistics"}},
        {"transfer", {"--mode", "transfer"}, {"--mode", "transfer"}},
        {"xy", {"--mode", "xy"}, {"--mode", "xy"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = Path(std::to_string(n) + ".qel");
        const std::string measured = Path(std::to_string(n) + "-measure.png");
        const std::string plotted = Path(std::to_string(n) + "-plot.png");
        ++n;
        std::vector<std::string> measure{"--sim-fast", "measure", "--samples", "1024", "--averages", "4", "--ch1", "1",
                                         "--ch2", "5", "--quiet", "--save", saved, "--png", measured,
                                         "--size", "640x480", "--output", Path("rows.txt")};
        measure.insert(measure.end(), c.measure.begin(), c.measure.end());
        const CliResult run = Cli(measure);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> plot{"plot", saved, "--png", plotted, "--size", "640x480"};
        plot.insert(plot.end(), c.plot.begin(), c.plot.end());
        const CliResult drawn = Cli(plot);
        ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
        EXPECT_TRUE(drawn.out.empty() && drawn.err.empty()) << drawn.out << drawn.err;
        const QImage a(QString::fromStdString(measured));
        const QImage b(QString::fromStdString(plotted));
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(a.size(), QSize(640, 480));
        EXPECT_TRUE(a == b) << "the plotted picture differs from measure's";
    }
    // A printed page too.
    const CliResult page = Cli({"plot", Path("0.qel"), "--pdf", Path("page.pdf")});
    ASSERT_EQ(page.exitStatus, 0) << page.err;
    EXPECT_GT(fs::file_size(Path("page.pdf")), 1000u);
}

TEST_F(CliPlot, RefusalsSayWhy) {
    const std::string one = Path("one.qel");
    ASSERT_EQ(Cli({"--sim-fast", "measure", "--samples", "256", "--quiet", "--save", one, "--output", Path("r.txt")})
                  .exitStatus,
              0);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"plot", one}, 2, "give --png FILE or --pdf FILE"},
        {{"plot", one, "--mode", "waterfall", "--png", Path("p.png")}, 2, "--mode must be time, spectrum, statistics"},
        {{"plot", one, "--mode", "xy", "--png", Path("p.png")}, 2, "--mode xy needs both channels"},
        {{"plot", one, "--mode", "spectrum", "--xrange", "0:100", "--png", Path("p.png")}, 2, "above 0 Hz"},
        {{"plot", one, "--units", "furlongs", "--png", Path("p.png")}, 2, "--units must be"},
        {{"plot", Path("missing.qel"), "--png", Path("p.png")}, 1, "can't open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(Path("p.png")));
}

}  // namespace
