// A draggable bar whose own position between Min and Max divides two panes; the owner lays
// the panes out on OnChange. It keeps its position also as a ratio of the range, so the split
// survives range changes, and it collapses to a ratio and comes back.
#pragma once

#include <cstdint>

#include "gui/base/QuickControl.h"
#include "gui/controls/BtnFrame.h"
#include "gui/controls/Wheel.h"

namespace kw {

using TOnChangingEvent = TEvent<TObject*, int32_t&>;

class TQuickSplitter : public TQuickGraphicControl {
 public:
  explicit TQuickSplitter(TComponent* owner);

  TNotifyEvent OnPaint, OnChange;
  TOnChangingEvent OnChanging;
  float DefaultRatio = -1;  // -1: none
  float SavedRatio = -1;    // -1: none

  // Horizontal splitters move up and down (their position is Top), vertical ones sideways.
  TTrackBarOrientation Orientation = TTrackBarOrientation::trHorizontal;
  TBtnFrameStyle Style() const { return fStyle; }
  void SetStyle(TBtnFrameStyle style);
  int32_t Min() const { return fMin; }
  int32_t Max() const { return fMax; }
  float Ratio() const { return fRatio; }
  int32_t GetPosition() const;
  void SetPosition(int32_t value);
  void SetRatio(float x);
  void SetRange(int32_t min, int32_t max);
  void UpdateRatio();
  void RestoreRatio();
  void CollapseTo(bool collapse, float x);
  bool Dragging() const { return fPressOffset != kNotDragging; }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  static constexpr int32_t kNotDragging = 2147483647;
  TBtnFrameStyle fStyle = FS_FlatBorder;
  int32_t fMin = 0, fMax = 0;
  float fRatio = 0;
  bool fMoved = false;
  int32_t fPressOffset = kNotDragging;
  bool Vertical() const { return Orientation == TTrackBarOrientation::trVertical; }
  float RatioOfPosition() const;
};

}  // namespace kw
