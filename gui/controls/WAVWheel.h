// Wheels that do not draw themselves with vectors: TPaintWheel leaves all drawing to its
// window, TWAVWheel shows a knob from a strip of pre-rendered frames, cross-fading between
// neighbouring frames for smooth motion.
#pragma once

#include "gui/base/DIBmpList.h"
#include "gui/controls/Wheel.h"

namespace kw {

class TPaintWheel : public TCustomWheel {
 public:
  explicit TPaintWheel(TComponent* owner);
  // Draws from Value, DisplayPos and HighlightLevel.
  TNotifyEvent OnPaint;
  void SetPressed(bool pressed) override;

 protected:
  void Paint() override;
};

class TWAVWheel : public TCustomWheel {
 public:
  explicit TWAVWheel(TComponent* owner);
  // Not owned: its strip holds the frames, the first for position 0, the last for 1.
  TDIBmpList* BmpList() const { return fBmpList; }
  void SetBmpList(TDIBmpList* list);
  // Draws the frame at pos (0 .. cell count - 1) at (x, y), blending the two nearest.
  void DrawWheelFrame(TDIB& target, int32_t x, int32_t y, double pos);
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void Paint() override;

 private:
  TDIBmpList* fBmpList = nullptr;
};

}  // namespace kw
