/*
 * Picks a window title and a two-byte language code from a snapshot of four environment variables.
 * product_title takes the first locale variable that is not blank and lets LANGUAGE override it,
 * except under C or POSIX; boot_language ignores LANGUAGE, does not trim, and goes on until a
 * language part has two bytes. The helpers pass views into the LocaleEnv, so it must outlive them.
 */
#include <talvo_rules/locale.h>

#include <array>
#include <cstdlib>

#include <talvo_text/text.h>

namespace talvo {
namespace {

constexpr std::string_view kEnglishTitle = "HVAC & Building Automation";
constexpr std::string_view kPersianTitle = "تهویه و هوشمندسازیِ ساختمان";

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A variable that is not valid UTF-8 counts as unset.
std::optional<std::string_view> usable(const std::optional<std::string>& value) {
  if (!value || !text::is_utf8(*value)) return std::nullopt;
  return std::string_view(*value);
}

// The text before the first of `separators`, all of it when none occurs.
std::string_view language_part(std::string_view value, std::string_view separators) {
  return value.substr(0, value.find_first_of(separators));
}

std::array<std::optional<std::string_view>, 3> locale_variables(const LocaleEnv& env) {
  return {usable(env.lc_all), usable(env.lc_messages), usable(env.lang)};
}

// The first of LC_ALL, LC_MESSAGES and LANG that is not empty once trimmed, trimmed.
std::optional<std::string_view> current_locale(const LocaleEnv& env) {
  for (const auto& value : locale_variables(env)) {
    if (!value) continue;
    // The dereference relies on trimming giving a result for text that usable has accepted as
    // UTF-8.
    const std::string_view trimmed = *text::trim_white_space(*value);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

// The first entry of LANGUAGE that is not empty once trimmed, trimmed.
std::optional<std::string_view> first_language_entry(const LocaleEnv& env) {
  const auto language = usable(env.language);
  if (!language) return std::nullopt;
  std::string_view rest = *text::trim_white_space(*language);
  while (!rest.empty()) {
    // For ": :fa" the first two entries are empty once trimmed and are dropped with their colons;
    // the third has no colon, so substr takes the rest and gives "fa".
    const std::size_t colon = rest.find(':');
    const std::string_view entry = *text::trim_white_space(rest.substr(0, colon));
    if (!entry.empty()) return entry;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

LocaleEnv LocaleEnv::from_process() {
  return {
      .language = environment_value("LANGUAGE"),
      .lc_all = environment_value("LC_ALL"),
      .lc_messages = environment_value("LC_MESSAGES"),
      .lang = environment_value("LANG"),
  };
}

bool is_persian_locale(std::string_view value) {
  const std::string_view trimmed = text::trim_white_space(value).value_or(value);
  if (trimmed.empty()) return false;
  const std::string part = text::ascii_lower(language_part(trimmed, "-.@_"));
  return part == "fa" || part == "fas" || part == "per" || part == "pes" || part == "prs";
}

std::string product_title(const LocaleEnv& env) {
  const auto locale = current_locale(env);
  if (!locale) return std::string(kEnglishTitle);
  // The C locale switches LANGUAGE off: LANG=C with LANGUAGE=fa stays English. "C_X" does not
  // match here, so LANGUAGE still decides there.
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) {
    return std::string(kEnglishTitle);
  }
  const std::string_view deciding = first_language_entry(env).value_or(*locale);
  return std::string(is_persian_locale(deciding) ? kPersianTitle : kEnglishTitle);
}

std::string boot_language(const LocaleEnv& env) {
  for (const auto& value : locale_variables(env)) {
    if (!value) continue;
    std::string part = text::to_lower(language_part(*value, "_.-@"));
    // The size is counted in bytes after lower-casing, so "pes" fails and a single two-byte letter
    // passes. A failing variable does not end the search; the next one is tried.
    if (part.size() == 2) return part;
  }
  return {};
}

}  // namespace talvo
