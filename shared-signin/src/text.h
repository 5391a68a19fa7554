// Small text rules shared by the store's readers: UTF-8 validity, trimming
// of Unicode white space, and the system's error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo::signin {

// True when the bytes are well-formed UTF-8 (shortest forms, no surrogates).
bool is_utf8(std::string_view bytes);

// The text without the Unicode White_Space code points at both ends, or
// nothing when the bytes are not UTF-8.
std::optional<std::string_view> trim_unicode_white_space(std::string_view bytes);

// The system's display text of an error number: "{message} (os error {n})".
std::string os_error_text(int error_number);

}  // namespace talvo::signin
