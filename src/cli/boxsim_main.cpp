// qel-boxsim: the simulated box on a pseudo-terminal, for trying the program and for tests
// without hardware. Prints the device path to open, then serves until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "qel_version.h"
#include "sim/link_path.h"
#include "sim/simulated_box.h"

// Checks the options while parsing them, starts the box, then polls for a stop signal, a due
// unplug and a changed device path. Returns 1 when the pseudo-terminal or the first link cannot be
// made, 0 after a stop signal.
int main(int argc, char** argv) {
    CLI::App app{
        "qel-boxsim: a simulated QEL acquisition box on a pseudo-terminal.\n"
        "Prints the device path to open (e.g. /dev/pts/3) as the first line on stdout,\n"
        "then answers the box's command protocol until SIGINT or SIGTERM."};
    app.set_version_flag("--version", std::string("qel-boxsim ") + qel::kVersion);
    sim::Options options;
    // Kept as text because it may name either a FaultSpec or an UnplugSpec, which are sorted out
    // after parsing.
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
                   "  overrange        every sample word is +32767 or -32768, alternately\n"
                   "  unplug:AFTER:FOR after AFTER s drop the line and remove the --link; after FOR s\n"
                   "                   more the link names the box's new line (seconds)")
        ->option_text("SPEC")
        ->check([](const std::string& text) {
            // Both specs are thrown away; only whether one of them parses counts. An empty string
            // tells CLI11 that the value is good, any other text is its error message.
            sim::FaultSpec spec;
            sim::UnplugSpec unplug;
            return sim::ParseFault(text, spec) || sim::ParseUnplug(text, unplug) ? std::string()
                                                                                : "unknown fault '" + text + "'";
        });
    std::string dut;
    app.add_option("--dut", dut,
                   "Put a device under test between the sine generator and input 5 (input 1 stays the\n"
                   "generator); input 5 then carries its exact steady-state response:\n"
                   "  lowpass:FC       first-order low-pass, corner FC Hz\n"
                   "  highpass:FC      first-order high-pass, corner FC Hz\n"
                   "  lowpass2:F0:Q    second-order low-pass, F0 Hz, quality Q\n"
                   "  bandpass:F0:Q    second-order band-pass, 0 dB at F0 Hz, quality Q\n"
                   "  delay:SECONDS    a pure delay (0 to 1 s)")
        ->option_text("SPEC")
        ->check([](const std::string& text) {
            sim::DutSpec spec;
            std::string error;
            return sim::ParseDut(text, spec, error) ? std::string() : error;
        });
    app.add_option("--skew", options.skewSeconds,
                   "The second channel (inputs 5..8) samples SECONDS after the first (default 0, at most 1 s "
                   "either way)")
        ->option_text("SECONDS")
        ->check([](const std::string& text) {
            double seconds = 0.0;
            return sim::ParseSkew(text, seconds)
                       ? std::string()
                       : "the skew must be a number of seconds between -1 and 1";
        });
    std::string link;
    app.add_option("--link", link,
                   "Keep a symbolic link at PATH to the box's line, following it to each new line (a stable "
                   "name, as /dev/serial/by-id/ gives a USB adapter); removed at exit")
        ->option_text("PATH");
    // Returns from main on a parse error and after --help or --version, so the code below sees
    // only values that passed their checks.
    CLI11_PARSE(app, argc, argv);
    sim::UnplugSpec unplug;
    // The loop below carries out an unplug itself; options.fault is filled only for the other
    // kinds. The results of these second parses can be ignored because the checks above accepted
    // the same text.
    const bool unplugs = sim::ParseUnplug(fault, unplug);
    if (!fault.empty() && !unplugs) sim::ParseFault(fault, options.fault);
    if (std::string error; !dut.empty()) sim::ParseDut(dut, options.dut, error);

    // Block the stop signals before the serving thread starts, so that they reach only
    // the sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits its creator's mask. While blocked, a stop signal stays pending until
    // sigtimedwait takes it; otherwise its default action would end the process without removing
    // the link.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::SimulatedBox box(options);
    if (!box.Start()) {
        std::cerr << "qel-boxsim: cannot create a pseudo-terminal\n";
        return 1;
    }
    // The path last announced; the loop compares the box's current one with it.
    std::string path = box.DevicePath();
    std::string error;
    // The link is made before the path is printed, so whoever waits for the first line of output
    // finds it in place.
    if (!link.empty() && !sim::PointLink(link, path, error)) {
        std::cerr << "qel-boxsim: cannot make the link " << error << "\n";
        box.Stop();
        return 1;
    }
    // std::endl also flushes, without which a reader on a pipe would wait for a full buffer.
    std::cout << path << std::endl;

    // After a simulated hang-up the box serves on a new line; tell whoever is watching, and
    // move the link there (after the unplug's time away).
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto seconds = [](double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    // In waits for the unplug, Out is the time away, Back is final and also the start when no
    // unplug was asked for. With unplug:5:3 the line drops 5 s after `started`, and the new one is
    // announced and linked from 8 s on.
    enum class Plug { In, Out, Back } plug = unplugs ? Plug::In : Plug::Back;
    for (;;) {
        timespec poll{0, 20'000'000};
        // Doubles as the loop's sleep: it returns the signal's number, or -1 after 20 ms without
        // one.
        const int signal = sigtimedwait(&stopSignals, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM) break;
        const auto now = Clock::now();
        if (plug == Plug::In && now >= started + seconds(unplug.after)) {
            // The link goes first, so a program that reopens it by name on losing the line finds
            // nothing instead of the old line.
            if (!link.empty()) sim::RemoveLink(link);
            box.HangUpNow();
            plug = Plug::Out;
        }
        // Skips the path check while unplugged, so a new line is neither printed nor linked before
        // its time.
        if (plug == Plug::Out && now < started + seconds(unplug.after + unplug.duration)) continue;
        if (plug == Plug::Out) plug = Plug::Back;
        const std::string current = box.DevicePath();
        // An empty path is passed over and asked for again in the next round.
        if (current != path && !current.empty()) {
            path = current;
            // Unlike at the start, a link that cannot be made is only reported here, and the box
            // goes on serving.
            if (!link.empty() && !sim::PointLink(link, path, error)) std::cerr << "qel-boxsim: " << error << "\n";
            std::cout << path << std::endl;
        }
    }
    box.Stop();
    if (!link.empty()) sim::RemoveLink(link);
    return 0;
}
