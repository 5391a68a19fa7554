/*
 * Follows one GObject through adopting, retaining, moving and resetting, with a weak-reference
 * callback to show the moment it dies.
 */
#include "talvo_text/gobject_ptr.h"

#include <gtest/gtest.h>

namespace talvo::text {
namespace {

void mark_finalized(gpointer finalized, GObject*) {
  *static_cast<bool*>(finalized) = true;
}

TEST(GObjectPtr, AdoptTakesTheReferenceAndRetainAddsOne) {
  bool finalized = false;
  auto* object = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  // A weak reference adds no count, so the callback sets the flag just when the last strong
  // reference goes.
  g_object_weak_ref(object, mark_finalized, &finalized);
  GObjectPtr<GObject> owner = adopt(object);
  {
    const GObjectPtr<GObject> second = retain(object);
    EXPECT_EQ(second.get(), object);
  }
  EXPECT_FALSE(finalized) << "the retained reference was its own";
  GObjectPtr<GObject> moved = std::move(owner);
  EXPECT_FALSE(finalized);
  moved.reset();
  EXPECT_TRUE(finalized);
  EXPECT_EQ(adopt<GObject>(nullptr), nullptr);
}

}  // namespace
}  // namespace talvo::text
