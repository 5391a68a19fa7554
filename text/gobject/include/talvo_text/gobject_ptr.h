// Owning holders for GObject references: one unref when the holder goes.
#pragma once

#include <memory>

#include <glib-object.h>

namespace talvo::text {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Holds a reference that the caller received with ownership (transfer full).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a reference of its own on an object that the caller does not own.
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace talvo::text
