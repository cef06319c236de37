#pragma once
// Port names the user can type, and the device path each stands for.
#include <functional>
#include <optional>
#include <string>

namespace ports {

inline constexpr const char* kSimulatedPortName = "SIM";

// "COM3" -> "/dev/ttyS2"; "/dev/..." unchanged; "SIM" -> the simulated box's device path
// (starting it on first use through the registered starter); anything else -> nullopt.
std::optional<std::string> ResolvePortName(const std::string& name);

// The program registers how the simulated box is started; the device layer itself knows
// nothing of it. The starter returns the device path, or an empty string on failure, and is
// called at most until it succeeds.
void RegisterSimulatedPort(std::function<std::string()> starter);

}  // namespace ports
