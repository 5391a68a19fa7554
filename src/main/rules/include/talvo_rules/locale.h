// The product title and the page's boot language, chosen by locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// The locale variables the two rules read; none when unset.
struct LocaleEnv {
  std::optional<std::string> language;     // LANGUAGE
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG

  static LocaleEnv from_process();
};

// Whether a locale value names Persian: its language part (before the first
// '-', '.', '@' or '_'), trimmed and lower-cased, is fa, fas, per, pes or prs.
bool is_persian_locale(std::string_view value);

// "HVAC & Building Automation", or the Persian title under a Persian locale.
std::string product_title(const LocaleEnv& env = LocaleEnv::from_process());

// The lower-cased language part of the first of LC_ALL, LC_MESSAGES and LANG
// whose part is two bytes long, else empty.
std::string boot_language(const LocaleEnv& env = LocaleEnv::from_process());

}  // namespace talvo
