// The wall clock as the shared store stamps it.
#pragma once

#include <cstdint>

namespace talvo::signin {

// Milliseconds since the UNIX epoch; 0 when the clock is before the epoch.
std::int64_t now_ms();

}  // namespace talvo::signin
