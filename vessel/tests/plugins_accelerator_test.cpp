// Menu accelerators as pages write them.
#include <gtest/gtest.h>

#include "plugins/accelerator.h"

namespace vessel {
namespace {

// Feeds menu accelerator texts to parse_accelerator and compares the GDK key and modifier mask it
// returns. Names match in either case and modifiers in either order; a letter yields its lowercase
// key even beside Shift.
TEST(MenuAccelerators, ModifiersAndOneKey) {
  struct Case {
    std::string_view text;
    guint key;
    GdkModifierType modifiers;
  };
  const auto both = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const Case cases[] = {
      {"Ctrl+H", GDK_KEY_h, GDK_CONTROL_MASK},
      {"CmdOrCtrl+Shift+K", GDK_KEY_k, both},
      {"shift+control+k", GDK_KEY_k, both},
      {"Alt+F4", GDK_KEY_F4, GDK_MOD1_MASK},
      {"Super+F24", GDK_KEY_F24, GDK_SUPER_MASK},
      {"Ctrl+Enter", GDK_KEY_Return, GDK_CONTROL_MASK},
      {"Ctrl+PageDown", GDK_KEY_Page_Down, GDK_CONTROL_MASK},
      {"Ctrl+Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"Ctrl+1", GDK_KEY_1, GDK_CONTROL_MASK},
      {"Esc", GDK_KEY_Escape, GdkModifierType{}},
      {"q", GDK_KEY_q, GdkModifierType{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto parsed = parse_accelerator(c.text);
    // Stops at the first text that does not parse, since the lines below dereference the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->key, c.key);
    EXPECT_EQ(parsed->modifiers, c.modifiers);
  }
}

TEST(MenuAccelerators, WhatIsNoAccelerator) {
  // F1 to F24 are the bounds, a leading zero is refused, and the long digit run exceeds 64 bits.
  // The plus key must be spelled Plus, as "+" separates.
  for (const std::string_view text :
       {"", "+", "Ctrl+", "+K", "Ctrl++", "Nope+Q", "Ctrl+Nope", "Ctrl+F0", "Ctrl+F25", "F01",
        "Ctrl+F99999999999999999999", "Ctrl+Shift", "K+Ctrl"}) {
    EXPECT_FALSE(parse_accelerator(text)) << text;
  }
}

}  // namespace
}  // namespace vessel
