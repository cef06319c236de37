#pragma once
// The ports this process holds open, by device number. A terminal's exclusive mode does
// not stop a privileged process from opening it again, so the process keeps its own list.
// Thread-safe: the worker and the user-interface thread may open ports at the same time.
#include <sys/types.h>

namespace port_claims {

// true when the device was free here and is now claimed.
bool Claim(dev_t device);
void Release(dev_t device);
bool IsClaimed(dev_t device);

}  // namespace port_claims
