#pragma once
// Port names the user can type, and the device path each stands for.
#include <functional>
#include <optional>
#include <string>

namespace ports {

inline constexpr const char* kSimulatedPortName = "SIM";

// "COM3" -> "/dev/ttyS2"; "/dev/..." and other absolute paths (links to a line) unchanged; "SIM" -> the simulated box's device path
// (starting it on first use through the registered starter); anything else -> nullopt.
std::optional<std::string> ResolvePortName(const std::string& name);

// The program registers how the simulated box is reached; the device layer itself knows
// nothing of it. The provider is called at every resolve of "SIM": it starts the box on first
// use and returns the box's current device path (a box that simulated a hang-up serves on a
// new pseudo-terminal afterwards), or an empty string on failure.
void RegisterSimulatedPort(std::function<std::string()> provider);

}  // namespace ports
