// The two painting bases: TGraphicControl, a windowless control painted into its parent's
// window, and TCustomControl, a control with a window of its own. Both draw in Paint through
// Canvas, which is bound to the window's context while painting.
#pragma once

#include "gui/vcl/Canvas.h"
#include "gui/vcl/WinControl.h"

namespace kw {

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas& Canvas() { return *fCanvas; }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}

 private:
  TControlCanvas* fCanvas;
};

class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas& Canvas() { return *fCanvas; }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

 private:
  TControlCanvas* fCanvas;
};

}  // namespace kw
