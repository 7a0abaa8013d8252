// The floating picture of what the user drags: it follows the pointer on smoothed springs,
// tilts with the horizontal lag of its motion and fades in and out; when the drag ends it
// slides away and vanishes. Each frame warps the picture onto a rotated quadrilateral; large
// windows are drawn in horizontal strips on the shared GUI thread bank.
#pragma once

#include <cstdint>

#include "audio/DSP_Smoothing.h"
#include "gui/base/LayeredFormEx.h"
#include "platform/shared/VorirArevUdaru/ThreadBankApi.h"

namespace kw {

class TDragThumbForm;

// 0: a large picture is fitted into 280 x 140 scaled pixels; 2: it keeps its size (a file
// drag from a popup menu item or the browser list sets it while the drag runs).
extern int32_t DragThumbFitMode;
// Set while a file drag from a popup menu item or the main window runs: an image started meanwhile
// stays hidden (the drag source shows its own picture).
extern bool DragThumbNoShow;

using TMoveThumbEvent = TEvent<TDragThumbForm*>;

class TDragThumbForm : public TThreadedLayeredControlEx {
 public:
  explicit TDragThumbForm(TComponent* owner);
  ~TDragThumbForm() override;

  void BeginDrag(const TDIB& bitmap, int32_t x, int32_t y);
  // Outcome 0 drops (the image sinks 48 scaled pixels), 1 cancels (it rises 36).
  void EndDrag(int32_t outcome);
  void SlideAway();
  bool CloseAndRelease() override;
  void PaintThreaded() override;
  void Render() override;

 protected:
  // A threaded image's end is handed to its paint thread, which owns its state.
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 public:
  TMoveThumbEvent OnMoveThumb;  // called every step instead of following the pointer
  TDragThumbForm** OwnerRef = nullptr;
  bool Dimmed = false;
  float Scale = 0.5f, TargetScale = 0.5f;  // 0.5: natural size
  float AlphaValue = 204, TargetAlpha = 204;
  float Tilt = 0, TargetTilt = 0, BaseTilt = 0;
  double TargetX = 0, TargetY = 0, OffsetX = 0, OffsetY = 0;
  double RunningTime = 0;
  // Per-frame callers (the title picture) set both scales and the alpha themselves.
  double SmoothedX() const { return fCenterX; }
  double SmoothedY() const { return fCenterY; }
  TDIB& Thumbnail() { return fThumb; }
  const TQuad& WindowCorners() const { return fWindowCorners; }
  bool Ending() const { return fEnding; }
  // Linear at a scale of 0.45 or more, else cubic.
  int32_t WarpInterpolation() const;
  // Whether the last picture was drawn in strips on the thread bank.
  bool LastDrawnInStrips() const { return fLastStrips; }
  // Starts following from (x, y), the picture's top-left.
  void StartAt(int32_t x, int32_t y);

 private:
  float fScaleFactor = 0, fAlphaFactor = 0, fTiltFactor = 0;
  TQuad fSourceCorners{}, fCorners{}, fWindowCorners{};
  double fHalfW = 0, fHalfH = 0, fCenterX = 0, fCenterY = 0;
  TSmootherCoefs fCoefsX, fCoefsY;
  TSmootherState fStateX, fStateY;
  TDIB fThumb;
  bool fEnding = false, fSliding = false, fLastStrips = false;
  TThreadJobList* fJobs = nullptr;
  IThreadBank* fBank = nullptr;

  void DrawStrip(int32_t index, int32_t count);
  static void StripJob(void* owner, TThreadJob* job);
};

}  // namespace kw
