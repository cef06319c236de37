// The names a user can type for a port and the device path behind each.
#include "device/port_names.h"

#include <cctype>
#include <mutex>
#include <utility>

namespace ports {

namespace {

std::mutex providerMutex;
std::function<std::string()> simulatedProvider;  // guarded by providerMutex

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// "COMn" with n = 1..255 written without leading zeros, as the user's port list shows it.
std::optional<int> ComNumber(const std::string& name) {
    if (!StartsWithNoCase(name, "COM") || name.size() < 4 || name.size() > 6) return std::nullopt;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    if (name[3] == '0' || n < 1 || n > 255) return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::string> ResolvePortName(const std::string& name) {
    if (auto n = ComNumber(name)) return "/dev/ttyS" + std::to_string(*n - 1);
    if (name.rfind("/dev/", 0) == 0 && name.size() > 5) return name;
    // Any other absolute path may be a link to a line (a udev rule's name, the simulated box's
    // --link); Open checks that what it names is a terminal line before opening it.
    if (name.size() > 1 && name.front() == '/' && name.back() != '/' && name.rfind("/dev/", 0) != 0) return name;
    if (name.size() == 3 && StartsWithNoCase(name, kSimulatedPortName)) {
        std::function<std::string()> provider;
        {
            std::lock_guard lock(providerMutex);
            provider = simulatedProvider;
        }
        // Called outside the lock: the provider may start the box, which takes a while.
        if (!provider) return std::nullopt;
        std::string path = provider();
        if (path.empty()) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

void RegisterSimulatedPort(std::function<std::string()> provider) {
    std::lock_guard lock(providerMutex);
    simulatedProvider = std::move(provider);
}

}  // namespace ports
