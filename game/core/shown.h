#pragma once

#include "engine/core/object.h"

// Showing and hiding the objects a scene wired in. A field the scene left
// empty (or whose object is gone) is skipped, so a scene without some piece
// of the interface still plays.
inline void show(const engine::ObjectRef& object) {
  if (object) object->set_active(true);
}
inline void hide(const engine::ObjectRef& object) {
  if (object) object->set_active(false);
}
inline bool shown_self(const engine::ObjectRef& object) {
  return object && object->active_self();
}
