#pragma once
// A stable name for the simulated box's line: a symbolic link that follows the box to each new
// pseudo-terminal, as a USB adapter's /dev/serial/by-id/ name follows the adapter; and the
// unplug fault, which takes the line and the link away for a while.
#include <string>

namespace sim {

// "unplug:AFTER:FOR": the box hangs up AFTER s after it started and its link is gone for FOR s;
// then the link names the box's new line. Seconds may have a fraction.
struct UnplugSpec {
    double after = 0.0;
    double duration = 0.0;
};
// false (and `out` untouched) for anything else.
bool ParseUnplug(const std::string& text, UnplugSpec& out);

// Makes `link` a symbolic link to `target`, replacing what was there in one step (a new link
// under a temporary name, renamed over the old one), so that a reader never finds no link.
// false with the system's reason.
bool PointLink(const std::string& link, const std::string& target, std::string& error);
// Removes `link` when it is a symbolic link (anything else there is left alone).
void RemoveLink(const std::string& link);

}  // namespace sim
