// The man pages name exactly the long options that each program's --help names (qel-cli with
// every subcommand's), so neither can gain or lose an option without the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"

namespace {

using Options = std::set<std::string>;

std::string HelpOf(const char* program, std::vector<std::string> args) {
    args.push_back("--help");
    CliRun run;
    run.args = std::move(args);
    const CliResult result = RunProgram(program, run);
    EXPECT_EQ(result.exitStatus, 0) << program << ' ' << result.err;
    return result.out;
}

Options OptionsInHelp(const std::string& text) {
    Options options;
    static const std::regex option(R"((?:^|[^\w-])(--[a-z][a-z0-9-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        options.insert((*it)[1]);
    return options;
}

std::string ManSource(const std::string& page) {
    std::ifstream in(std::string(QEL_MAN_DIR) + "/" + page);
    EXPECT_TRUE(in) << page;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Roff writes a hyphen as "\-": "\-\-sim\-fast" is --sim-fast.
Options OptionsInManPage(const std::string& page) {
    const std::string source = ManSource(page);
    Options options;
    static const std::regex option(R"(\\-\\-([a-z](?:[a-z0-9]|\\-)*))");
    for (std::sregex_iterator it(source.begin(), source.end(), option), end; it != end; ++it)
        options.insert("--" + std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
    return options;
}

// The names under "Subcommands:" in CLI11's help (upper case in some versions), one per line.
std::vector<std::string> Subcommands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool inList = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Subcommands:", 0) == 0 || line.rfind("SUBCOMMANDS:", 0) == 0) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.empty() || line[0] != ' ') break;
        // A name is indented by two spaces; its description's further lines by more.
        if (line.size() < 3 || line[1] != ' ' || line[2] == ' ') continue;
        std::istringstream words(line);
        std::string name;
        if (words >> name) names.push_back(name);
    }
    return names;
}

std::string Listed(const Options& options) {
    std::string text;
    for (const std::string& o : options) text += o + ' ';
    return text;
}

void ExpectSameOptions(const Options& help, const Options& manPage) {
    Options onlyHelp, onlyPage;
    for (const std::string& o : help)
        if (!manPage.count(o)) onlyHelp.insert(o);
    for (const std::string& o : manPage)
        if (!help.count(o)) onlyPage.insert(o);
    EXPECT_TRUE(onlyHelp.empty()) << "in --help but not in the man page: " << Listed(onlyHelp);
    EXPECT_TRUE(onlyPage.empty()) << "in the man page but not in --help: " << Listed(onlyPage);
}

TEST(ManPages, QelNamesTheOptionsOfItsHelp) {
    ExpectSameOptions(OptionsInHelp(HelpOf(QEL_PATH, {})), OptionsInManPage("qel.1.in"));
}

TEST(ManPages, QelCliNamesTheOptionsOfEverySubcommand) {
    const std::string top = HelpOf(QEL_CLI_PATH, {});
    const std::vector<std::string> subcommands = Subcommands(top);
    // The groups of today; more are welcome, and then this list and the page grow.
    for (const char* known : {"measure", "outputs", "relays", "ports"})
        EXPECT_NE(std::find(subcommands.begin(), subcommands.end(), known), subcommands.end()) << known;
    Options help = OptionsInHelp(top);
    const std::string source = ManSource("qel-cli.1.in");
    for (const std::string& sub : subcommands) {
        const Options ofSub = OptionsInHelp(HelpOf(QEL_CLI_PATH, {sub}));
        help.insert(ofSub.begin(), ofSub.end());
        // Each subcommand has its line in the synopsis.
        EXPECT_NE(source.find(".B " + sub + "\n"), std::string::npos) << "subcommand " << sub;
    }
    ExpectSameOptions(help, OptionsInManPage("qel-cli.1.in"));
}

TEST(ManPages, QelBoxsimNamesTheOptionsOfItsHelp) {
    ExpectSameOptions(OptionsInHelp(HelpOf(QEL_BOXSIM_PATH, {})), OptionsInManPage("qel-boxsim.1.in"));
}

}  // namespace
