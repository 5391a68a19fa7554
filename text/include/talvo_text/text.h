// Text rules that every layer of the shell shares: UTF-8 validity, the
// Unicode White_Space trim, lower-casing, lossy conversion of bytes, quoted
// literals, and the operating system's error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo::text {

// Well-formed UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
// Input of 2 GiB or more is never taken as text.
bool is_utf8(std::string_view bytes);

// The text without the characters of the White_Space property at both ends;
// nothing when the bytes are not UTF-8.
std::optional<std::string_view> trim_white_space(std::string_view bytes);

// Full Unicode lower-casing under the root locale; input of 2 GiB or more
// stays as it is.
std::string to_lower(std::string_view text);
// Lower-casing of the ASCII letters only; every other byte stays.
std::string ascii_lower(std::string_view text);

// The bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// What a quoted literal is written for. JavaScript source: bytes that are not
// UTF-8 become U+FFFD, and a NUL before a digit is written as \u{0} (there
// "\0" would read as a legacy octal escape). An error text: such bytes stay
// as they are, and every NUL is "\0".
enum class LiteralFor { JavaScript, ErrorText };

// `text` between double quotes: backslash, quote, tab, line feed, carriage
// return and NUL escaped by name, combining and non-printable characters as
// \u{hex}. Written for JavaScript, it evaluates back to the text.
std::string quoted_literal(std::string_view text, LiteralFor use);

// The system's display text of an error number: "{message} (os error {n})".
std::string os_error_text(int error_number);

}  // namespace talvo::text
