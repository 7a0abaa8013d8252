// An owner-drawn area: its owner paints it in OnPaint; it can reserve a border band of a
// border style around itself, which counts as painted area.
#pragma once

#include <cstdint>

#include "gui/base/QuickControl.h"
#include "gui/controls/BtnFrame.h"

namespace kw {

class TQuickPaintBox : public TQuickGraphicControl {
 public:
  explicit TQuickPaintBox(TComponent* owner);

  TNotifyEvent OnPaint;
  TQuickBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TQuickBorderStyle style);
  int32_t BorderWidth() const { return fBorderWidth; }

  void UpdatePaintBounds() override;
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void Paint() override;

 private:
  int32_t fBorderWidth = 0;
  TQuickBorderStyle fBorderStyle = bsNone;
  void UpdateBorderWidth();
};

}  // namespace kw
