#include "gui/base/QuickPopupMenu.h"

#include "core/VistaUtil.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickMenuProp.h"

namespace kw {

int32_t LayeredAnimMode = 0;
TQuickMenuProp* DefaultQuickMenuProp = nullptr;

void UpdateLayeredAnimMode() {
  if (FancyAnimationsLevel <= 0) LayeredAnimMode = 0;
  else if (HasDwmCompositionQuery()) LayeredAnimMode = IsDwmCompositionEnabled() ? 2 : 0;
  else LayeredAnimMode = 1;
}

}  // namespace kw
