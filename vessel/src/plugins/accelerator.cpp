/*
 * Turns a text such as "Ctrl+Shift+K" into a GDK key value and a modifier mask. The parser cuts
 * the text at the plus signs from left to right: each part before the last must name a modifier,
 * and the last must name a key. Names are compared without regard to ASCII case, and one unknown
 * part refuses the whole text.
 */
#include "accelerator.h"

#include <algorithm>
#include <string>

namespace vessel {
namespace {

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

std::optional<GdkModifierType> modifier_named(std::string_view name) {
  static const std::pair<std::string_view, GdkModifierType> kModifiers[] = {
      {"ctrl", GDK_CONTROL_MASK},      {"control", GDK_CONTROL_MASK},
      {"cmdorctrl", GDK_CONTROL_MASK}, {"commandorcontrol", GDK_CONTROL_MASK},
      {"shift", GDK_SHIFT_MASK},       {"alt", GDK_MOD1_MASK},
      {"option", GDK_MOD1_MASK},       {"super", GDK_SUPER_MASK},
      {"meta", GDK_SUPER_MASK},        {"cmd", GDK_SUPER_MASK},
      {"command", GDK_SUPER_MASK},
  };
  for (const auto& [word, modifier] : kModifiers) {
    if (same_word(name, word)) return modifier;
  }
  return std::nullopt;
}

// F1 to F24.
bool is_function_key(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || g_ascii_tolower(name[0]) != 'f') return false;
  // A leading zero is refused, so F05 names no key; at most two digits are left, so the conversion
  // below cannot fail.
  if (!std::ranges::all_of(name.substr(1), [](char c) { return g_ascii_isdigit(c); }) ||
      name[1] == '0')
    return false;
  const int number = std::stoi(std::string(name.substr(1)));
  return number >= 1 && number <= 24;
}

guint key_named(std::string_view name) {
  if (name.size() == 1) {
    // Lowered first, so K and k give the same key; Shift counts only when named as a modifier.
    return gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(name[0])));
  }
  if (is_function_key(name))
    return gdk_keyval_from_name(("F" + std::string(name.substr(1))).c_str());
  static const std::pair<std::string_view, const char*> kNamed[] = {
      {"enter", "Return"},   {"return", "Return"},       {"esc", "Escape"},
      {"escape", "Escape"},  {"space", "space"},         {"plus", "plus"},
      {"tab", "Tab"},        {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"insert", "Insert"},  {"home", "Home"},           {"end", "End"},
      {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},  {"up", "Up"},
      {"down", "Down"},      {"left", "Left"},           {"right", "Right"},
  };
  for (const auto& [word, key] : kNamed) {
    if (same_word(name, word)) return gdk_keyval_from_name(key);
  }
  // Stands for no key; the parser turns it into a refusal.
  return GDK_KEY_VoidSymbol;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  for (;;) {
    const std::size_t plus = text.find('+');
    const std::string_view part = text.substr(0, plus);
    // "Ctrl+" and "Ctrl++" both end up here; the plus key itself is written Plus.
    if (part.empty()) return std::nullopt;
    if (plus == std::string_view::npos) {
      accelerator.key = key_named(part);
      if (accelerator.key == GDK_KEY_VoidSymbol || accelerator.key == 0) return std::nullopt;
      return accelerator;
    }
    const auto modifier = modifier_named(part);
    if (!modifier) return std::nullopt;
    // A modifier named twice sets the same bit again and changes nothing.
    accelerator.modifiers = static_cast<GdkModifierType>(accelerator.modifiers | *modifier);
    text.remove_prefix(plus + 1);
  }
}

}  // namespace vessel
