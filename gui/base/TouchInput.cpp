#include "gui/base/TouchInput.h"

#include "gui/base/GlyphCursors.h"
#include "gui/base/QuickMenuProp.h"

namespace kw {

int32_t InputDeviceType = 0;

void SetInputDeviceType(int32_t type, uint32_t flags) {
  if (type == InputDeviceType) return;
  InputDeviceType = type;
  if (!(flags & 1)) CreateToolkitCursors();
  if (DefaultQuickMenuProp) DefaultQuickMenuProp->SetDefaults();
}

}  // namespace kw
