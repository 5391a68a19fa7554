/*
 * Splits a version string into three numbers, a pre-release and build metadata, and refuses text
 * that breaks the form. parse_semver cuts from the end inwards: build metadata after the first
 * plus, then the pre-release after the first hyphen, then the numbers from what is left. The
 * helpers check characters and leading zeros; the first failed check ends the parse with a message
 * that quotes the whole input.
 */
#include "talvo_config/semver.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace talvo {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// "0" or a number without leading zeros that fits 64 bits.
std::optional<std::uint64_t> numeric_part(std::string_view text) {
  // The test for empty text is needed because all_digits is true for it.
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 18446744073709551616 is one past the 64-bit range and is refused here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; in a pre-release a
// numeric identifier has no leading zeros.
bool valid_identifiers(std::string_view text, bool pre_release) {
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty()) return false;
    for (char c : identifier) {
      if (!is_identifier_char(c)) return false;
    }
    if (pre_release && all_digits(identifier) && identifier.size() > 1 && identifier[0] == '0') {
      return false;
    }
    // Must come before the cut: npos + 1 is 0, so the last identifier would be checked for ever.
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::expected<vessel::SemVer, std::string> parse_semver(std::string_view text) {
  const auto fail = [&](std::string_view why) {
    return std::unexpected("invalid version \"" + std::string(text) + "\": " + std::string(why));
  };
  std::string_view rest = text;
  std::string_view build;
  // Plus goes first because build metadata may hold hyphens: in "1.0.0+a-b" the hyphen does not
  // start a pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    if (!valid_identifiers(build, false)) return fail("bad build metadata");
  }
  std::string_view pre;
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    if (!valid_identifiers(pre, true)) return fail("bad pre-release");
  }
  std::uint64_t numbers[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos) return fail("expected three numbers");
    const auto number = numeric_part(rest.substr(0, dot));
    if (!number) return fail("bad number \"" + std::string(rest.substr(0, dot)) + "\"");
    numbers[i] = *number;
    rest.remove_prefix(i < 2 ? dot + 1 : dot);
  }
  return vessel::SemVer{numbers[0], numbers[1], numbers[2], std::string(pre), std::string(build)};
}

}  // namespace talvo
