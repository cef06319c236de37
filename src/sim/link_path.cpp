/*
 * Reads the timing of an unplug fault from text and keeps a symbolic link on disk pointing at a
 * chosen target, with no state held between calls.
 */
#include "sim/link_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

bool Seconds(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    return first != last && error == std::errc() && end == last && std::isfinite(value) && value >= 0;
}

}  // namespace

bool ParseUnplug(const std::string& text, UnplugSpec& out) {
    const std::string prefix = "unplug:";
    if (text.rfind(prefix, 0) != 0) return false;
    const std::string rest = text.substr(prefix.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    UnplugSpec spec;
    // "unplug:5:2.5" gives 5 and 2.5; a further colon stays in the second piece, where Seconds
    // refuses it.
    if (!Seconds(rest.substr(0, colon), spec.after) || !Seconds(rest.substr(colon + 1), spec.duration)) return false;
    out = spec;
    return true;
}

bool PointLink(const std::string& link, const std::string& target, std::string& error) {
    const std::string temporary = link + ".new-" + std::to_string(getpid());
    // A leftover of the same name would make symlink fail with EEXIST.
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), link.c_str()) != 0) {
        // The reason is read before the unlink below, which may overwrite errno.
        error = link + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void RemoveLink(const std::string& link) {
    struct stat node {};
    // lstat looks at the link itself, so one whose target has gone is still removed.
    if (lstat(link.c_str(), &node) == 0 && S_ISLNK(node.st_mode)) unlink(link.c_str());
}

}  // namespace sim
