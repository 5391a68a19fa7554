// UTF-8 text helpers shared by the rules, on ICU's C API.
#pragma once

#include <string>
#include <string_view>

namespace talvo::unicode_text {

bool is_valid_utf8(std::string_view text);

// `text` without the characters of the White_Space property at both ends.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing under the root locale.
std::string to_lower(std::string_view text);

}  // namespace talvo::unicode_text
