// A window of the system as the portable code holds it: the handle's value
// as a number, which it passes on to the system side without looking into
// it. 0 is no window.
#pragma once

#include <cstdint>

namespace qym {

using WindowHandle = std::uintptr_t;

}  // namespace qym
