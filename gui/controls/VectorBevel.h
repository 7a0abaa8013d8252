// A separator between groups: a frame, a plain block or a soft split line with a shadow on
// one side.
#pragma once

#include <cstdint>

#include "gui/base/QuickControl.h"

namespace kw {

enum class TVectorBevelStyle : uint8_t { VB_Single, VB_OpaqueSingle, VB_Plain, VB_ShadowSplit_Up, VB_ShadowSplit_Down };

class TVectorBevel : public TQuickGraphicControl {
 public:
  explicit TVectorBevel(TComponent* owner);
  TVectorBevelStyle Style() const { return fStyle; }
  void SetStyle(TVectorBevelStyle style);

 protected:
  void Paint() override;

 private:
  TVectorBevelStyle fStyle = TVectorBevelStyle::VB_OpaqueSingle;
};

}  // namespace kw
