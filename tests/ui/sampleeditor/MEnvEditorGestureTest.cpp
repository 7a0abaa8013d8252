// Touch gestures on the audio editor window's view, sent through the headless backend as the
// system's gesture messages: two fingers spreading zoom in around the time under them, a
// pan moves the view with the fingers, a two-finger tap shows the whole sample, and a
// press-and-tap selects from the second finger (right of the first) or zooms to the
// rectangle between them (left of it).
#include <gtest/gtest.h>

#include <cmath>

#include "audio/WAVSample.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "AudioEditorFixture.h"

namespace kw {
namespace {

class AudioEditorGestures : public test::TAudioEditorFixture {
 protected:
  void SetUp() override {
    TAudioEditorFixture::SetUp();
    // Four seconds of a mono float ramp.
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(4 * 44100, true);
    s.SampleRate = 44100;
    for (int32_t i = 0; i < s.Length; ++i) s.SetValue(i, 0, float(i % 441) / 441.0f - 0.5f);
    Ed->RefreshMetrics();
    Ed->ZoomAll();
    // Times exactly where the fingers are.
    Ed->SnapBtn->SetDown(false);
    Ed->Snap = false;
    Pump();
  }
  // A gesture at a point of the view.
  void Gesture(uint32_t id, int32_t x, int32_t y, uint64_t arguments, uint32_t flags) {
    const TPoint p = Ed->EnvVisual->ClientToScreen({x, y});
    headless::Gesture(id, p.X, p.Y, arguments, flags);
    Pump();
  }
  double Page() const { return Ed->TimeScroller->SelLength(); }
  double Position() const { return Ed->TimeScroller->Position(); }
};

TEST_F(AudioEditorGestures, TwoFingersZoomAroundTheirTimeAndPanTheView) {
  const double whole = Page();
  const int32_t x = Ed->EnvVisual->Width() / 2, y = Ed->EnvVisual->Height() / 2;
  const double under = Ed->XToTime(x);
  // The fingers 100 pixels apart, then 400: a quarter of the span, the same time under them.
  Gesture(GID_ZOOM, x, y, 100, GF_BEGIN);
  EXPECT_EQ(Ed->DragState, 31);
  EXPECT_TRUE(Ed->FastDrawing);
  Gesture(GID_ZOOM, x, y, 400, 0);
  EXPECT_NEAR(Page(), whole / 4, whole * 1e-9);
  EXPECT_NEAR(Ed->XToTime(x), under, Ed->TimePerPixel);
  Gesture(GID_ZOOM, x, y, 400, GF_END);
  EXPECT_EQ(Ed->DragState, -1);
  EXPECT_FALSE(Ed->FastDrawing);
  EXPECT_TRUE(Ed->ShowPoints);

  // A pan 100 pixels to the left shows 100 pixels' time later.
  const double start = Position(), tpp = Ed->TimePerPixel;
  Gesture(GID_PAN, x, y, 0, GF_BEGIN);
  EXPECT_EQ(Ed->DragState, 30);
  Gesture(GID_PAN, x - 100, y, 0, 0);
  EXPECT_NEAR(Position(), start + 100 * tpp, tpp * 1e-6);
  Gesture(GID_PAN, x - 100, y, 0, GF_END);
  EXPECT_EQ(Ed->DragState, -1);

  // A two-finger tap shows everything again.
  Gesture(GID_TWOFINGERTAP, x, y, 50, GF_BEGIN | GF_END);
  EXPECT_NEAR(Page(), whole, whole * 1e-9);
}

TEST_F(AudioEditorGestures, PressAndTapSelectsFromTheRightFingerOrZoomsBetweenThem) {
  const int32_t w = Ed->EnvVisual->Width(), y = Ed->EnvVisual->Height() / 2;
  // The second finger 100 pixels right of the first: a Ctrl press there, released at the
  // first finger's place when it moved on: a fresh selection between the two.
  const auto offset = [](int32_t dx, int32_t dy) { return uint64_t(uint16_t(int16_t(dx))) | uint64_t(uint16_t(int16_t(dy))) << 16; };
  Ed->SetSelection(Ed->FramesToTime(100), Ed->FramesToTime(200));
  const int32_t a = w / 4;
  Gesture(GID_PRESSANDTAP, a, y, offset(100, 0), GF_BEGIN);
  Gesture(GID_PRESSANDTAP, a + 300, y, offset(100, 0), GF_END);
  EXPECT_EQ(Ed->DragState, -1);
  EXPECT_NEAR(Ed->SelStart, Ed->XToTime(a + 100), Ed->TimePerPixel);
  EXPECT_NEAR(Ed->SelEnd, Ed->XToTime(a + 300), Ed->TimePerPixel);

  // The second finger left of the first: the view zooms to the span between them.
  const double from = Ed->XToTime(a), to = Ed->XToTime(a + 200);
  Gesture(GID_PRESSANDTAP, a + 200, y, offset(-200, 0), GF_BEGIN);
  EXPECT_EQ(Ed->DragState, 32);
  Gesture(GID_PRESSANDTAP, a + 200, y, offset(-200, 0), GF_END);
  EXPECT_EQ(Ed->DragState, -1);
  EXPECT_NEAR(Page(), to - from, (to - from) * 1e-6);
  EXPECT_NEAR(Ed->XToTime(Ed->Margins[0]), from, Ed->TimePerPixel);
}

}  // namespace
}  // namespace kw
