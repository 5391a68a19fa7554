// Menu accelerators as pages write them: modifiers and one key joined by
// "+", as in "Ctrl+Shift+K", "CmdOrCtrl+Q" or "Alt+F4".
#pragma once

#include <optional>
#include <string_view>

#include <gdk/gdk.h>

namespace vessel {

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers{};
};

// Modifiers (any case): Ctrl, Control, CmdOrCtrl and CommandOrControl for
// Control; Shift; Alt and Option; Super, Meta, Cmd and Command. The key: one
// character, F1 to F24, or a named key (Enter, Esc, Space, Tab, Backspace,
// Delete, Insert, Home, End, PageUp, PageDown, the arrows, Plus). Anything
// else is no accelerator.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace vessel
