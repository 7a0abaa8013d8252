// Layered windows that appear and disappear with a transition: Visible_Anim runs a progress
// from 0 (shown) to 1 (hidden), and each frame redraws the picture from its content with a
// fade, a blurred zoom or a perspective squeeze. A form whose hide completes is closed; a
// control is released.
#pragma once

#include <cstdint>

#include "gui/base/LayeredControl.h"
#include "gui/base/LayeredForm.h"

namespace kw {

// Progress per ms: hiding takes 400 ms, showing 200.
constexpr float kLayeredHideSpeed = 0.0025f;
constexpr float kLayeredShowSpeed = -0.005f;

// Transition styles: 0 fade, 1 zoom with blur and fade, 2 the same with a late fade, 3 and 4
// perspective squeezes with the top or the bottom edge receding faster.
// The fade factor of a style at progress p (at or above 1: no fade).
double LayeredTransitionFade(int32_t style, double p);
// The zoom of styles 1 and 2 at progress p.
double LayeredTransitionScale(double p);
// Redraws a 32-bit picture in place as the transition shows it at progress p; the zoom centre
// is offset from the picture's centre by (zoomX, zoomY).
void DrawLayeredTransition(TDIB& picture, double p, int32_t style, double zoomX, double zoomY);

class TLayeredFormEx : public TLayeredForm {
 public:
  explicit TLayeredFormEx(TComponent* owner);
  ~TLayeredFormEx() override;

  float Progress() const { return fProgress; }
  float SpeedFactor = 1.0f;
  uint8_t Style = 1;
  float ZoomOffsetX = 0, ZoomOffsetY = 0;
  // The animation is not registered with the animation timer: the owner calls Step.
  bool ExternallyStepped = false;
  bool Animating() const { return fAnimating; }

  bool VisibleAnim() const { return !(fProgress != 0 && fSpeed >= 0); }
  void SetVisibleAnim(bool on);
  void Step(double ms);
  bool TakesMouse() override;
  void Dispatch(TMessage& message) override;

 private:
  float fProgress = 0, fSpeed = 0;
  bool fAnimating = false;
  void TimerStep();
};

class TThreadedLayeredControlEx : public TThreadedLayeredControl {
 public:
  explicit TThreadedLayeredControlEx(TComponent* owner);

  bool VisibleAnim() const { return fTarget; }
  void SetVisibleAnim(bool on);
  float Progress() const { return fProgress; }
  void SetProgress(float p) { fProgress = p; }
  float SpeedFactor = 1.0f;
  uint8_t Style = 1;
  float ZoomOffsetX = 0, ZoomOffsetY = 0;
  bool Animating() const { return fAnimating; }

  // Releases the control; true.
  virtual bool CloseAndRelease();
  void PaintThreaded() override;
  void Step(double ms);
  // Render, the transition, then push.
  void Refresh() override;

 protected:
  bool fTarget = true, fCurrent = true;
  float fProgress = 0, fSpeed = 0;
  bool fAnimating = false;
};

}  // namespace kw
