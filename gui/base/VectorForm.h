// The window of the program: a form without any system frame whose whole window is client
// area and which draws its own frame into its toolkit bitmap (background, thin frame line, top
// highlight, size grip, a glow following the edge being sized, a colour change between active
// and inactive). It moves and sizes itself from presses on its frame, caption bar and,
// optionally, inner area, under the snapping and limits of FormSnap.h. Its frame thicknesses
// come from six frame styles. TChildVectorForm lives inside another window.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/WPControl.h"

namespace kw {

class TDispMetrics;

enum class TVectorFormStyle : uint8_t { fsSober, fsFlat };

// The sized-zone codes of FrameHitTest: 0 move, 1 to 8 the sizing edges; 0x100 marks the
// bottom-right corner; -2 nothing.
constexpr int32_t kFrameZoneNone = -2, kFrameZoneMoving = -1, kFrameZoneCorner = 0x100;

class TVectorForm : public TUnpaintedWPForm {
 public:
  explicit TVectorForm(TComponent* owner);
  ~TVectorForm() override;

  TVectorFormStyle Style = TVectorFormStyle::fsSober;
  TNotifyEvent OnFocusFX;
  int32_t InactiveBrightening = 4;
  // The form's pixel density (scaled with the form).
  int32_t PPI = 96;

  // Sets caption offsets, frame sizes and the size rule of one of the six frame styles at
  // the form's GUI scale; a style outside 0..5 changes nothing.
  void ApplyStyle(int32_t style);
  // Outer size from the content's right and bottom edge plus one frame side.
  void SetContentExtent(int32_t right, int32_t bottom);
  // Outer size from the inner size plus both frame sides.
  void SetInnerSize(int32_t width, int32_t height);
  void GetInnerBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height);
  void SetActiveState(bool active);
  void SetFullFocusLook();
  void UpdateGlass();
  void UpdateFocusColour();
  void StartFocusAnim();
  void StartAppearanceAnim();
  void CancelAppearanceAnim();
  void EndFrameDrag();

  // The zone under a client point (see the zone codes above).
  virtual int32_t FrameHitTest(int32_t x, int32_t y);
  // One step of a running frame drag; x and y in the sender's client coordinates.
  virtual void FrameMouseMove(TControl* sender, TShiftState shift, int32_t x, int32_t y);

  // ---- state read by tests and the caption bar ----
  int32_t DragZone() const { return fDragZone; }
  int32_t SizedZone() const { return fSizedZone; }
  bool Hover() const { return fHover; }
  uint8_t GlassState() const { return fGlassState; }
  float GlowLevel() const { return fGlowLevel; }
  float FocusLevel() const { return fFocusLevel; }
  float AppearanceLevel() const { return fAppearanceLevel; }
  TPoint CaptionOffset() const { return fCaptionOffset; }
  TPoint MaxCaptionOffset() const { return fMaxCaptionOffset; }
  // The background colour (platform order) and opacity at the focus level now.
  void BackgroundFillParams(TColor& colour, int32_t& opacity) const;
  TColor GlowColor() const { return fGlowColor; }
  TColor AppearanceColor() const { return fAppearanceColor; }
  // The frame's colour at the glow level now (platform order).
  TColor FrameColor() const;
  TDispMetrics* Metrics() const;
  bool SizableWithFrame();

  void FrameChanged() override {}
  void SelectFrameSizes(bool bordered) override;
  void SetWindowBorder(const TRect& r) override;
  void StoreRestoreSize() override;
  void GetFrameRect(TRect& r) override;
  void SetMaximized(bool on) override;
  void ChangeScale(int32_t m, int32_t d) override;
  TRect ClientRect() override { return {0, 0, Width(), Height()}; }
  void Dispatch(TMessage& message) override;

  // Starts a frame drag from a press on the form or on a control of it (the caption bar
  // passes zone 0); x and y in the sender's client coordinates.
  friend void BeginFormFrameDrag(TVectorForm* form, TControl* sender, TShiftState shift, int32_t zone, int32_t x,
                                 int32_t y);

 protected:
  void PaintForm(TDIB& dib) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void DoGesture(const TGestureEventInfo& info, bool& handled) override;

 private:
  bool fHover = false;
  bool fActiveLook = false;
  uint8_t fGlassState = 0;
  int32_t fSizedZone = 0;
  TPoint fCaptionOffset, fMaxCaptionOffset;
  TPoint fGrab;
  int32_t fDragZone = kFrameZoneNone;
  TColor fGlowColor = 0, fAppearanceColor = 0;
  float fGlowLevel = 0, fFocusLevel = 0, fAppearanceLevel = 1;
  bool fStepping = false;

  void FrameAnimStep();
  void StartFrameStep();
  void SetFrameHover(bool on);
  void InvalidateFrameBands();
  void UpdateColours();
  void SetZoneCursor(int32_t zone);
  void HandleShowing(TMessage& m);
  void PaintAppearanceSweep(TDIB& dib);
  void PaintGlowingFrame(TDIB& dib, const std::vector<TRect>& pieces);
};

void BeginFormFrameDrag(TVectorForm* form, TControl* sender, TShiftState shift, int32_t zone, int32_t x, int32_t y);

// A vector form inside another window (the main window's work area) that takes part in its
// focus handling.
class TChildVectorForm : public TVectorForm {
 public:
  explicit TChildVectorForm(TComponent* owner);
  void ShowAndActivate();
  void Dispatch(TMessage& message) override;
};

// One step of an exponential approach towards 1 (rising) or 0 with the per-tick factor f;
// snaps to the end once within 1/4096.
float AnimApproach(float v, bool rising, double f);
// The system cursor of a frame zone (0 default, 1 and 2 west-east, 3 and 6 north-south, 4 and
// 8 north-west to south-east, 5 and 7 north-east to south-west).
uintptr_t ZoneCursorId(int32_t zone);

}  // namespace kw
