// qel-boxsim: the simulated box on a pseudo-terminal, for trying the program and for tests
// without hardware. Prints the device path to open, then serves until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "qel_version.h"
#include "sim/simulated_box.h"

int main(int argc, char** argv) {
    CLI::App app{
        "qel-boxsim: a simulated QEL acquisition box on a pseudo-terminal.\n"
        "Prints the device path to open (e.g. /dev/pts/3) as the first line on stdout,\n"
        "then answers the box's command protocol until SIGINT or SIGTERM."};
    app.set_version_flag("--version", std::string("qel-boxsim ") + qel::kVersion);
    sim::Options options;
    std::string fault;
    app.add_flag("--fast", options.fast,
                 "Answer at once: sampling a block takes no time and bytes are not paced to the line");
    app.add_flag("--no-pace", options.noPace,
                 "Do not pace bytes to 115,200 baud, but still take N / rate seconds to sample a block");
    app.add_option("--trace", options.traceFile,
                   "Write every byte to FILE, one line each: '> XX T' host to box, '< XX T' box to host, T the "
                   "seconds since the box started")
        ->option_text("FILE");
    app.add_option("--seed", options.seed, "Seed of the noise generator (default 1)")->option_text("N");
    app.add_option("--fault", fault,
                   "Inject a fault. K counts bytes from the host; the first K are answered normally:\n"
                   "  no-echo-after=K  never answer again from byte K+1 on\n"
                   "  stall-after=K    answer nothing for 5 s from byte K+1 on, then go on\n"
                   "  hangup-after=K   at byte K+1 drop the line, then serve on a new device path\n"
                   "                   (printed on stdout)\n"
                   "  garbage-echo     every echo and answer is a different byte\n"
                   "  overrange        every sample word is +32767 or -32768, alternately")
        ->option_text("SPEC")
        ->check([](const std::string& text) {
            sim::FaultSpec spec;
            return sim::ParseFault(text, spec) ? std::string() : "unknown fault '" + text + "'";
        });
    CLI11_PARSE(app, argc, argv);
    if (!fault.empty()) sim::ParseFault(fault, options.fault);

    // Block the stop signals before the serving thread starts, so that they reach only
    // the sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::SimulatedBox box(options);
    if (!box.Start()) {
        std::cerr << "qel-boxsim: cannot create a pseudo-terminal\n";
        return 1;
    }
    std::string path = box.DevicePath();
    std::cout << path << std::endl;

    // After a simulated hang-up the box serves on a new line; tell whoever is watching.
    for (;;) {
        timespec poll{0, 100'000'000};
        const int signal = sigtimedwait(&stopSignals, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM) break;
        const std::string now = box.DevicePath();
        if (now != path && !now.empty()) {
            path = now;
            std::cout << path << std::endl;
        }
    }
    box.Stop();
    return 0;
}
