// Two small window controls: TQuickBorderedControl carries a pixel border of a border style in
// its non-client band (the scroll bars and the tab selectors stand on it), TQuickContainer is
// a plain parent for other controls that paints nothing of its own.
#pragma once

#include <cstdint>

#include "core/ColorTools.h"
#include "gui/base/QuickControl.h"
#include "gui/controls/BtnFrame.h"

namespace kw {

// The non-client border width of a style in device pixels (it does not follow the scale).
int32_t QuickBorderWidth(TQuickBorderStyle style);

class TQuickBorderedControl : public TExtraQuickCustomControl {
 public:
  explicit TQuickBorderedControl(TComponent* owner);

  TQuickBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TQuickBorderStyle style);
  int32_t BevelDepth() const { return fBevelDepth; }
  void SetBevelDepth(int32_t depth);
  const TColorShade& BorderShade() const { return fBorderShade; }
  // The area descendants lay their content out in: the client rectangle here.
  virtual TRect GetContentRect();
  void Dispatch(TMessage& message) override;

 private:
  TQuickBorderStyle fBorderStyle = bsNone;
  int32_t fBevelDepth = 86;
  TColorShade fBorderShade;

  void RebuildBorderShade();
  void PaintNonClient(HRGN update);
};

class TQuickContainer : public TQuickCustomControl {
 public:
  explicit TQuickContainer(TComponent* owner);
};

}  // namespace kw
