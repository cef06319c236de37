// qel-boxsim as a separate program: the path on its first line carries the whole
// acquisition dialogue for a plain open/read/write host, every echo seen; options and
// signals behave as its help says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "raw_line.h"

extern char** environ;

namespace {

struct Child {
    pid_t pid = -1;
    std::FILE* out = nullptr;  // its stdout
};

Child Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), QEL_BOXSIM_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    Child child;
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    child.out = fdopen(pipeFds[0], "r");
    return child;
}

std::string ReadLine(std::FILE* f) {
    char buffer[512];
    if (f == nullptr || std::fgets(buffer, sizeof buffer, f) == nullptr) return {};
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

int Finish(Child& child) {
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (child.out != nullptr) std::fclose(child.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Writes a byte and expects its echo.
void Send(RawLine& line, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) {
        ASSERT_TRUE(line.Write(b));
        ASSERT_EQ(line.Read(), b) << "echo of " << int(b);
    }
}

TEST(BoxsimProgram, IndependentHostHoldsTheWholeDialogue) {
    const std::string trace = testing::TempDir() + "boxsim_trace.txt";
    Child child = Spawn({"--fast", "--trace", trace, "--seed", "9"});
    ASSERT_GT(child.pid, 0);
    const std::string path = ReadLine(child.out);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    {
        RawLine line(path);
        ASSERT_TRUE(line.ok());
        // The worked example: 20,000 samples/s, input 1 only, N = 1,024, two blocks.
        Send(line, {0x24, 0x46, 0x01, 0x5D, 0x86, 0x7C, 0x01});
        Send(line, {0x24, 0x63, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x04, 0x00});
        for (int block = 0; block < 2; ++block) {
            Send(line, {0x24, 0x61, 0, 0, 0, 0, 0x24, 0x73});
            ASSERT_TRUE(line.Read().has_value());  // end of sampling
            Send(line, {0x24, 0x61, 0, 0, 0, 0, 0x24, 0x6D});
            // Input 1 carries the sine generator as the box powers up: amplitude code 2824
            // (0.9997 V), DAC4 0 V, word 35791 (999.99 Hz): (A / 2) (1 + sin(2 pi f t)) V,
            // read by the first group as 68 + V * 3,114.4, with t = i / 20,000 in each block.
            const double amplitude = 2824 * 1.16 * 10.0 / 32768.0;
            const double hertz = 35791 * 120e6 / 4294967296.0;
            int words = 0;
            for (int r = 0; r < 256; ++r) {
                auto four = line.Request();
                ASSERT_TRUE(four.has_value());
                for (int w : *four) {
                    const double t = words / 20000.0;
                    const double volts = amplitude / 2 * (1 + std::sin(2 * std::numbers::pi * hertz * t));
                    EXPECT_NEAR(w, 68 + volts * 3114.4, 4) << words;  // 0.2 mV of noise is 0.6 of a word
                    ++words;
                }
            }
            ASSERT_TRUE(line.Write(0x1B));
            EXPECT_EQ(words, 1024);
        }
        EXPECT_FALSE(line.Read(100));  // nothing left over: ESC was not echoed
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(Finish(child), 0);

    // Host bytes: 7 + 9 + 2 * (16 + 256 + 1); box bytes: 7 + 9 + 2 * (16 + 1 + 2048).
    std::ifstream file(trace);
    int fromHost = 0, toHost = 0;
    for (std::string l; std::getline(file, l);) {
        // "> 24 0.000123": direction, byte, seconds since the box started.
        ASSERT_GE(l.size(), 6u) << l;
        ASSERT_EQ(l[4], ' ') << l;
        (l[0] == '>' ? fromHost : toHost)++;
    }
    EXPECT_EQ(fromHost, 7 + 9 + 2 * (16 + 256 + 1));
    EXPECT_EQ(toHost, 7 + 9 + 2 * (16 + 1 + 2048));
    std::remove(trace.c_str());
}

TEST(BoxsimProgram, DeviceUnderTestShapesInputFiveOnly) {
    // A first-order low-pass at 1 kHz with the power-up generator (999.99 Hz): input 5 carries
    // the sine at |H| = 1/sqrt(1 + (f/fc)^2) = 0.70711 on the DC part (A/2) unchanged; input 1
    // the generator itself. 1,000 pairs at 20,000 samples/s are 50 whole periods, over which
    // the standard deviation of a sine of peak P is exactly P/sqrt(2).
    Child child = Spawn({"--fast", "--dut", "lowpass:1000", "--skew", "1e-6"});
    ASSERT_GT(child.pid, 0);
    const std::string path = ReadLine(child.out);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    {
        RawLine line(path);
        ASSERT_TRUE(line.ok());
        Send(line, {0x24, 0x46, 0x01, 0x5D, 0x86, 0x7C, 0x01});              // 20,000 samples/s
        Send(line, {0x24, 0x63, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0xE8});  // inputs 1 and 5, N = 1,000
        Send(line, {0x24, 0x61, 0, 0, 0, 0, 0x24, 0x73});
        ASSERT_TRUE(line.Read().has_value());
        Send(line, {0x24, 0x61, 0, 0, 0, 0, 0x24, 0x6D});
        double sum[2] = {0, 0}, squares[2] = {0, 0};
        for (int r = 0; r < 500; ++r) {
            auto four = line.Request();
            ASSERT_TRUE(four.has_value());
            for (int i = 0; i < 4; ++i) {
                const int channel = i % 2;
                const int w = (*four)[i];
                const double volts = channel == 0 ? (w - 68) * 10.0 / 31144.0 : (w + 37) * 10.0 / 30759.0;
                sum[channel] += volts;
                squares[channel] += volts * volts;
            }
        }
        ASSERT_TRUE(line.Write(0x1B));
        const double peak = 2824 * 1.16 * 10.0 / 32768.0 / 2;  // half the amplitude setting
        const auto deviation = [&](int c) { return std::sqrt(squares[c] / 1000 - (sum[c] / 1000) * (sum[c] / 1000)); };
        EXPECT_NEAR(deviation(0), peak / std::sqrt(2.0), 1e-3);
        EXPECT_NEAR(deviation(1), peak * 0.70711 / std::sqrt(2.0), 1e-3);
        EXPECT_NEAR(sum[1] / 1000, peak, 1e-3);
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(Finish(child), 0);
}

TEST(BoxsimProgram, PrintsTheNewPathAfterAHangUpAndStopsOnSigint) {
    Child child = Spawn({"--fast", "--fault", "hangup-after=1"});
    ASSERT_GT(child.pid, 0);
    const std::string first = ReadLine(child.out);
    {
        RawLine line(first);
        Send(line, {'a'});
        line.Write('b');
        EXPECT_TRUE(line.HungUp(1000));
    }
    const std::string second = ReadLine(child.out);
    EXPECT_EQ(second.rfind("/dev/", 0), 0u);
    EXPECT_NE(second, first);
    RawLine line(second);
    Send(line, {'c'});
    kill(child.pid, SIGINT);
    EXPECT_EQ(Finish(child), 0);
}

TEST(BoxsimProgram, RejectsUnknownFaultsAndExplainsItsOptions) {
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"--fault", "sometimes"}, {"--dut", "notch:50"}, {"--dut", "lowpass:0"},
          {"--dut", "bandpass:2000"}, {"--skew", "2"}, {"--skew", "nan"}}) {
        Child bad = Spawn(refused);
        ASSERT_GT(bad.pid, 0);
        EXPECT_EQ(ReadLine(bad.out), "") << refused[1];  // no device path: it never started serving
        EXPECT_NE(Finish(bad), 0) << refused[1];
    }

    Child help = Spawn({"--help"});
    std::string text;
    for (std::string l = ReadLine(help.out); !l.empty() || !std::feof(help.out); l = ReadLine(help.out))
        text += l + "\n";
    EXPECT_EQ(Finish(help), 0);
    for (const char* option : {"--fast", "--no-pace", "--trace", "--seed", "--fault", "no-echo-after=K",
                               "stall-after=K", "hangup-after=K", "garbage-echo", "overrange", "--dut", "lowpass:FC",
                               "highpass:FC", "lowpass2:F0:Q", "bandpass:F0:Q", "delay:SECONDS", "--skew"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
