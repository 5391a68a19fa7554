// The sign-in code's log lines and the process-wide sign-out stamp.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace talvo::signin {

// "[talvo-signin] " + message, on standard error. Never given a token, a
// ticket or a record.
void signin_log(std::string_view message);

// The marker value that this process has last accounted for.
inline std::atomic<std::int64_t> last_signed_out_seen{0};

}  // namespace talvo::signin
