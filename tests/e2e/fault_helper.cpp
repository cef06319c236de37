// A separate program for the fault tests that need a second process: one that holds a port
// open, and one that ends (returns from main) while its run is still going.
//
//   fault_helper hold PORT MARKER          opens PORT, creates the file MARKER, then waits
//                                          until it is killed; 1 when PORT cannot be opened
//   fault_helper exit-mid-run PORT SAMPLES starts a run of 1,000 blocks and returns from
//                                          main as soon as the first block is being read
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/serial_port.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "wait_until.h"

namespace {

int Hold(const std::string& port, const std::string& marker) {
    CSerialPort held;
    if (held.Open(port, 115200, 8) != 0) return 1;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 1;
    ::close(fd);
    for (;;) ::pause();
}

int ExitMidRun(const std::string& port, int samples) {
    theRecord.averagesRequested = 1000;
    RunRequest request;
    request.samplesPerBlock = samples;
    request.portName = port;
    if (PrepareRun(request) != PrepareResult::Ready || !LaunchRun()) return 1;
    WaitUntil([] { return theRecord.samplesAcquired.load() != 0 || theRecord.running.load() == 0; },
              std::chrono::seconds(30));
    if (theRecord.running.load() == 0) return 1;
    std::puts("exiting");
    std::fflush(stdout);
    // Returning from main with the worker still reading: what happens now is the subject
    // of the test.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "hold") return Hold(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "exit-mid-run") return ExitMidRun(argv[2], std::atoi(argv[3]));
    std::fputs("usage: fault_helper hold PORT MARKER | exit-mid-run PORT SAMPLES\n", stderr);
    return 2;
}
