#pragma once

#include <shared_mutex>

namespace hub {

// Child processes are created with handle inheritance on (the managed program gets
// its standard handles that way), so every handle the service owns must be
// non-inheritable. Where a handle is born inheritable and only made
// non-inheritable a moment later (an accepted socket), that moment is spent under a
// shared lock of this gate, and process creation holds it exclusively: a child can
// never inherit a handle in between.
std::shared_mutex& inheritance_gate();

}  // namespace hub
