// The sign-in code's log lines.
#pragma once

#include <string_view>

namespace talvo::signin {

// "[talvo-signin] " + message, on standard error. Never given a token, a
// ticket or a record.
void signin_log(std::string_view message);

}  // namespace talvo::signin
