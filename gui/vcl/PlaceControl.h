// Making a named control at its place: the dialogs built in code lay out their controls this way.
#pragma once

#include <cstdint>

#include "gui/vcl/WinControl.h"

namespace kw {

// A new control of class T owned by and shown on parent, named and at the given bounds.
template <class T>
T* PlaceControl(TWinControl* parent, const char* name, int32_t left, int32_t top, int32_t width, int32_t height) {
  auto* c = new T(parent);
  c->SetName(name);
  c->SetBounds(left, top, width, height);
  c->SetParent(parent);
  return c;
}

}  // namespace kw
