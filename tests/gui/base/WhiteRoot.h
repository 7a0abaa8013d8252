// A buffer root that paints itself white: the background control tests put their controls on.
#pragma once

#include "gui/base/QuickControl.h"

namespace kw::test {

class TWhiteRoot : public TQuickCustomControl {
 public:
  using TQuickCustomControl::TQuickCustomControl;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(clWhite);
    Canvas().FillRect({0, 0, Width(), Height()});
  }
};

}  // namespace kw::test
