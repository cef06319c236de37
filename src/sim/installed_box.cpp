// The box behind the program's "SIM" port: one per process, started on first use and kept
// until exit so that outputs and relays set by one command are still set at the next.
#include <mutex>

#include "device/port_names.h"
#include "sim/simulated_box.h"

namespace sim {

namespace {

// Intentionally leaked: the box must outlive every static object that might still use the
// port at exit, and its serving thread is never joined from a static destructor.
std::mutex& InstallMutex() {
    static auto* m = new std::mutex;
    return *m;
}
SimulatedBox* installedBox = nullptr;  // guarded by InstallMutex()
Options installedOptions;              // guarded by InstallMutex()

std::string ProvideBox() {
    std::lock_guard lock(InstallMutex());
    if (installedBox == nullptr) {
        auto* box = new SimulatedBox(installedOptions);
        if (!box->Start()) {
            delete box;
            return {};
        }
        installedBox = box;
    }
    return installedBox->DevicePath();
}

}  // namespace

void InstallSimulatedPort(bool fast) {
    Options options;
    options.fast = fast;
    InstallSimulatedPort(options);
}

void InstallSimulatedPort(const Options& options) {
    {
        std::lock_guard lock(InstallMutex());
        installedOptions = options;
    }
    ports::RegisterSimulatedPort(ProvideBox);
}

SimulatedBox* InstalledBox() {
    std::lock_guard lock(InstallMutex());
    return installedBox;
}

}  // namespace sim
