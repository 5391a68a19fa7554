// The platform's hand-off address, which carries a one-time ticket and a
// return path into the panel, and the two text rules it is built from.
#pragma once

#include <string>
#include <string_view>

#include <talvo_settings/build_settings.h>

namespace talvo::signin {

// The sign-in server: the panel's origin, without a path or trailing slash.
// Every request address is this followed directly by the request's path.
inline constexpr std::string_view signin_base = settings::kPanelOrigin;

// Copies ASCII letters, digits and "-._~"; every other byte of the UTF-8
// form becomes '%' and two upper-case hex digits.
std::string percent_encode_component(std::string_view text);

// Turns an address or a path into a path on the server's own origin: drops
// the scheme and host, keeps what follows from the first '/', '?' or '#'.
// The result always begins with exactly one '/'.
std::string normalize_next_path(std::string_view address_or_path);

// signin_base + "/api/sso/session?ticket=" + the encoded ticket + "&next=" +
// the encoded return path (made with normalize_next_path).
std::string session_handoff_url(std::string_view ticket, std::string_view return_path);

}  // namespace talvo::signin
