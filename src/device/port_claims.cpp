// Process-wide list of the ports open here.
#include "device/port_claims.h"

#include <mutex>
#include <set>

namespace port_claims {

namespace {

// Both intentionally never destroyed, so that a port closed by a static object's destructor
// at exit still finds them.
std::mutex& ClaimsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Guarded by ClaimsMutex().
std::set<dev_t>& Claims() {
    static auto* claims = new std::set<dev_t>;
    return *claims;
}

}  // namespace

bool Claim(dev_t device) {
    std::lock_guard lock(ClaimsMutex());
    return Claims().insert(device).second;
}

void Release(dev_t device) {
    std::lock_guard lock(ClaimsMutex());
    Claims().erase(device);
}

bool IsClaimed(dev_t device) {
    std::lock_guard lock(ClaimsMutex());
    return Claims().count(device) != 0;
}

}  // namespace port_claims
