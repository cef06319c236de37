// Each program's --version names the version of project(VERSION ...) and ends with status 0.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"

namespace {

CliResult RunWith(const char* program, std::vector<std::string> args) {
    CliRun run;
    run.args = std::move(args);
    return RunProgram(program, run);
}

struct VersionCase {
    const char* path;
    std::string expected;  // the whole of standard output
};

TEST(ProgramVersion, EveryProgramPrintsTheProjectVersion) {
    // QEL_PROJECT_VERSION is PROJECT_VERSION of the top CMakeLists.txt, handed over by CMake; the
    // window's text is its About box's "QEL Version ...".
    const VersionCase cases[] = {
        {QEL_PATH, std::string("QEL Version ") + QEL_PROJECT_VERSION + "\n"},
        {QEL_CLI_PATH, std::string("qel-cli ") + QEL_PROJECT_VERSION + "\n"},
        {QEL_BOXSIM_PATH, std::string("qel-boxsim ") + QEL_PROJECT_VERSION + "\n"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.path);
        const CliResult result = RunWith(c.path, {"--version"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST(ProgramVersion, QelCliVersionNeedsNoSubcommand) {
    // qel-cli otherwise insists on one subcommand; --version after a subcommand is still the
    // version, and sends nothing to any port.
    const CliResult result = RunWith(QEL_CLI_PATH, {"measure", "--port", "COM200", "--version"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, std::string("qel-cli ") + QEL_PROJECT_VERSION + "\n");
}

}  // namespace
