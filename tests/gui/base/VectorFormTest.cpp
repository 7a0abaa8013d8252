// Vector forms and their caption bar on the headless backend, driven by injected mouse input,
// gestures and the fake clock: the frame styles at two densities, moving from the inner area
// and the caption bar, square corner sizing, restoring a collapsed form, two-finger taps, the
// glow that only the higher animation levels show, the active and inactive background, and
// the caption bar's sober look, double click and plain-form drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ColorTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/BaseVectorForm.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickControl.h"
#include "gui/base/VectorForm.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Forms made here live in Made until TearDown, so a test may hide or close one but must not delete
// it. Animations advance only through Tick, which moves the fake clock and the timer together.
class VectorForms : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    UpdateVirtualWorkArea();
    FancyAnimationsLevel = 2;
    // The test alone ticks the animations: the timer's own thread, ticking in real time,
    // would add steps the fake clock never saw, or hold the tick message back under load.
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
  }
  void TearDown() override {
    // Forms go in reverse order of creation, while the timer is still under the test's control;
    // automatic ticking returns only after their last messages are handled.
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) delete *it;
    Made.clear();
    Application->ProcessMessages();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    FancyAnimationsLevel = 2;
    // The timer can be missing here when SetUp stopped at its assertion, since TearDown runs even
    // then.
    if (SharedAnimTimer()) SharedAnimTimer()->SetAutoTick(true);
    TWinFixture::TearDown();
  }
  // The density is applied before the style, so that the style's borders come out at the form's
  // scale. The rectangle is the inner area: style 4 at 96 dpi adds 6 pixels on each side, so 400 x
  // 300 at 300, 300 becomes 412 x 312 at 294, 294. At 96 dpi the metrics are left alone, so a test
  // that raised them must reset them before its next form.
  template <class T = TVectorForm>
  T* Form(const TRect& r, int32_t style, int32_t ppi = 96) {
    auto* f = new T(nullptr);
    Made.push_back(f);
    if (ppi != 96) {
      ApplyDispMetrics(ppi, 0, 0, ppi, 0);
      ApplyMainDispMetrics(f);
    }
    f->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    f->ApplyStyle(style);
    return f;
  }
  void Flush() { Application->ProcessMessages(); }
  // Showing a form kicks one tick on the timer's thread even with automatic ticking off;
  // until that tick has posted its message, the test's own ticks only count behind it.
  // Turning automatic ticking off again returns once that tick has ended.
  void AwaitKickedTick() { SharedAnimTimer()->SetAutoTick(false); }
  // Runs the animation timer for a while, one interval a tick.
  void Tick(int32_t ms) {
    // The interval's sign is dropped and a zero becomes 1, so the loop always advances. The time
    // is rounded up to whole intervals: Tick(1) makes exactly one tick.
    const int32_t interval = std::max(1, std::abs(GetAnimTimerInterval()));
    for (int32_t t = 0; t < ms; t += interval) {
      AwaitKickedTick();
      AdvanceFakeClockMs(interval);
      SharedAnimTimer()->Tick();
      Flush();
    }
    // A tick kicked off during the last pass is waited for and handled too, so the checks that
    // follow see a settled state.
    AwaitKickedTick();
    Flush();
  }
  // Presses at the first point, which must exist, and releases at the last. Each move is flushed
  // separately, so the form handles every step of the path. Shift is held from before the press
  // until after the release.
  void Drag(std::vector<TPoint> path, bool shift = false) {
    if (shift) headless::Key(VK_SHIFT, true);
    headless::MouseMove(path[0].X, path[0].Y);
    headless::MouseButton(0, true);
    Flush();
    for (size_t i = 1; i < path.size(); ++i) {
      headless::MouseMove(path[i].X, path[i].Y);
      Flush();
    }
    headless::MouseButton(0, false);
    if (shift) headless::Key(VK_SHIFT, false);
    Flush();
  }
  std::vector<TCustomForm*> Made;
};

TEST_F(VectorForms, FrameStylesSetBordersMaximizedFramesAndSizeRulesAtTheFormsScale) {
  struct TCase {
    int32_t Style, PPI, Border, MaxFrame;
    bool Sizable;
  };
  // The sizes at 144 dpi are those at 96 times 1.5: a border of 6 becomes 9 and a maximized frame
  // of 4 becomes 6.
  const TCase cases[] = {{4, 96, 6, 0, true}, {4, 144, 9, 0, true}, {5, 96, 6, 4, true},
                         {5, 144, 9, 6, true}, {0, 96, 0, 0, false}, {2, 96, 4, 0, false}};
  for (const TCase& c : cases) {
    auto* f = Form({100, 100, 500, 400}, c.Style, c.PPI);
    EXPECT_EQ(f->WindowBorder(), (TRect{c.Border, c.Border, c.Border, c.Border})) << "style " << c.Style << " at " << c.PPI;
    EXPECT_EQ(f->UnborderedBorder, (TRect{c.MaxFrame, c.MaxFrame, c.MaxFrame, c.MaxFrame})) << "style " << c.Style;
    EXPECT_EQ(!(f->FixedWidth() && f->FixedHeight()), c.Sizable) << "style " << c.Style;
    if (c.Style == 5) {
      f->Show();
      f->SetMaximized(true);
      EXPECT_EQ(f->NCBorder(), (TRect{c.MaxFrame, c.MaxFrame, c.MaxFrame, c.MaxFrame})) << "maximized at " << c.PPI;
      f->SetMaximized(false);
    }
    // Back to the default density, since Form does not set it for the 96 dpi cases.
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  auto* f = Form({100, 100, 500, 400}, 4);
  f->ApplyStyle(6);
  f->ApplyStyle(-1);
  EXPECT_EQ(f->WindowBorder(), (TRect{6, 6, 6, 6})) << "a style outside the table changes nothing";
}

TEST_F(VectorForms, AnInnerPressMovesOnlyAMovableFormAndOnlyPastTheDragThreshold) {
  struct TCase {
    int32_t PPI;
    bool Movable;
    int32_t Step;
    int32_t Moved;
  };
  // The threshold is 2 pixels at 96 dpi and 3 at 144. Once it is passed the form moves by the
  // whole step, with nothing lost to the threshold.
  const TCase cases[] = {{96, true, 1, 0}, {96, true, 2, 2}, {144, true, 2, 0}, {144, true, 3, 3}, {96, false, 5, 0}};
  for (const TCase& c : cases) {
    auto* f = Form({300, 300, 700, 600}, 4, c.PPI);
    if (!c.Movable) f->Options &= ~wpMovable;
    f->Show();
    Flush();
    const int32_t left = f->Left();
    Drag({{500, 450}, {500 + c.Step, 450}});
    EXPECT_EQ(f->Left(), left + c.Moved) << c.PPI << " dpi, step " << c.Step << (c.Movable ? "" : ", not movable");
    EXPECT_EQ(f->DragZone(), kFrameZoneNone);
    // The form lives on until TearDown, in the same place as the next case's form, so it is taken
    // off the screen.
    f->Hide();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
}

TEST_F(VectorForms, APanMovesTheFormAtOnce) {
  auto* f = Form({300, 300, 700, 600}, 4);
  f->Show();
  Flush();
  const int32_t left = f->Left();
  // The pan covers one pixel, a step with which the mouse leaves the form where it is at 96 dpi.
  headless::Gesture(GID_PAN, 500, 450, 0, GF_BEGIN);
  headless::Gesture(GID_PAN, 501, 450, 0, 0);
  headless::Gesture(GID_PAN, 501, 450, 0, GF_END);
  Flush();
  EXPECT_EQ(f->Left(), left + 1) << "a touch drag needs no threshold";
}

TEST_F(VectorForms, ShiftKeepsCornerSizingSquareAndACollapsedFormsCornerRestoresIt) {
  auto* f = Form({300, 300, 700, 600}, 4);
  f->Show();
  Flush();
  // The bottom-right corner of the 6-pixel frame (the form is 412 x 312 from 294, 294).
  Drag({{704, 604}, {720, 640}, {730, 650}}, true);
  EXPECT_EQ(f->Width(), f->Height());
  // The pointer travels 26 across and 46 down, which would give 438 x 358; the larger side sets
  // both.
  EXPECT_EQ(f->Width(), 438);

  auto* c = Form({300, 300, 700, 600}, 4);
  c->SetMinMax({100, 100, 8192, 8192});
  c->CaptionSize = {100, 20};
  c->Show();
  c->SetCaptionized(true);
  ASSERT_TRUE(c->Captionized());
  const TRect collapsed = c->BoundsRect();
  // The press lands 2 pixels inside the collapsed form's corner, within its frame. The 42 pixels
  // of travel do not count towards the size: the height returns to 300 plus two borders of 6.
  Drag({{collapsed.Right - 2, collapsed.Bottom - 2}, {collapsed.Right + 40, collapsed.Bottom + 40}});
  EXPECT_FALSE(c->Captionized()) << "restored instead of sized";
  EXPECT_EQ(c->Height(), 312) << "inner 300 again";
}

TEST_F(VectorForms, ATwoFingerTapClosesWhenWideAndOtherwiseMaximizesOnlyAnUnlimitedForm) {
  auto* f = Form({300, 300, 700, 600}, 4);
  f->Show();
  Flush();
  // The fourth argument is the distance between the fingers. A tap is a single message, so it
  // carries both the begin and the end flag.
  headless::Gesture(GID_TWOFINGERTAP, 500, 450, 100, GF_BEGIN | GF_END);
  Flush();
  EXPECT_TRUE(f->Maximized());
  headless::Gesture(GID_TWOFINGERTAP, 500, 450, 100, GF_BEGIN | GF_END);
  Flush();
  EXPECT_FALSE(f->Maximized());
  // Only the width is limited; one limited side is enough to refuse maximizing.
  f->SetMinMax({0, 0, 4000, 8192});
  headless::Gesture(GID_TWOFINGERTAP, 500, 450, 100, GF_BEGIN | GF_END);
  Flush();
  EXPECT_FALSE(f->Maximized()) << "its maximum is below 8192";
  headless::Gesture(GID_TWOFINGERTAP, 500, 450, 200, GF_BEGIN | GF_END);
  Flush();
  // Closing only hides the form here; the object stays valid for this check and for TearDown.
  EXPECT_FALSE(f->Visible()) << "200 pixels apart close the form";
}

TEST_F(VectorForms, OnlyTheHigherAnimationLevelsGlowWhileSizing) {
  for (int32_t level : {1, 2}) {
    FancyAnimationsLevel = level;
    auto* f = Form({300, 300, 700, 600}, 4);
    f->Show();
    Flush();
    // Lets the animations of showing run out, so that the frame has its resting colour when it is
    // compared.
    Tick(1000);
    // The form's colour has red and blue the other way round from a screen pixel, and the top byte
    // is masked off on both sides.
    const uint32_t plainFrame = SwapRB(uint32_t(f->FrameColor())) & 0xFFFFFF;
    // The form spans x 294 to 705 and its inner area ends at 699, so 704 is on the right border,
    // and half way down it is clear of the corners. The button is held without moving, which is
    // enough for the glow.
    headless::MouseMove(704, 450);
    headless::MouseButton(0, true);
    Flush();
    Tick(400);
    EXPECT_EQ(f->GlowLevel(), level > 1 ? 1.0f : 0.0f) << "animation level " << level;
    EXPECT_EQ(f->SizedZone(), 2);
    // The right edge glows; the far left edge keeps the plain frame colour.
    const TRect b = f->BoundsRect();
    const uint32_t right = headless::ScreenPixel(b.Right - 1, (b.Top + b.Bottom) / 2) & 0xFFFFFF;
    const uint32_t left = headless::ScreenPixel(b.Left, (b.Top + b.Bottom) / 2) & 0xFFFFFF;
    EXPECT_EQ(left, plainFrame) << "animation level " << level;
    // Compares the lowest byte alone, the blue channel.
    if (level > 1) EXPECT_GT(right & 0xFF, plainFrame & 0xFF) << "lighter where it is sized";
    else EXPECT_EQ(right, plainFrame);
    headless::MouseButton(0, false);
    Flush();
    Tick(600);
    EXPECT_EQ(f->GlowLevel(), 0.0f);
    f->Hide();
  }
}

TEST_F(VectorForms, TheBackgroundIsLighterWhileInactive) {
  auto* f = Form<TKwBaseVectorForm>({300, 300, 622, 553}, 2);
  f->Show();
  Flush();
  Tick(1000);
  EXPECT_EQ(f->FocusLevel(), 1.0f);
  EXPECT_EQ(headless::ScreenPixel(461, 500) & 0xFFFFFF, 0x31373Bu) << "(49, 55, 59)";
  // Showing a second form takes the focus from the first. It stands far to the right, so the same
  // pixel of the first form can be read again; each of its channels rises by 4.
  auto* other = Form({1000, 100, 1200, 300}, 2);
  other->Show();
  Flush();
  Tick(1500);
  EXPECT_EQ(f->FocusLevel(), 0.0f);
  EXPECT_EQ(headless::ScreenPixel(461, 500) & 0xFFFFFF, 0x353B3Fu) << "(53, 59, 63)";
}

TEST_F(VectorForms, AtLevelThreeAShownFormSweepsALightAcrossItself) {
  FancyAnimationsLevel = 3;
  auto* f = Form<TKwBaseVectorForm>({300, 300, 622, 553}, 2);
  f->Show();
  Flush();
  const int32_t cx = f->Left() + f->Width() / 2, cy = f->Top() + f->Height() / 2;
  // One tick a pass, to stop at the first one that reaches 0.45, while the light is near the
  // middle. The limit of 200 keeps the test from hanging if the level never rises.
  for (int32_t i = 0; i < 200 && f->AppearanceLevel() < 0.45f; ++i) Tick(1);
  ASSERT_GE(f->AppearanceLevel(), 0.45f);
  Flush();
  const uint32_t during = headless::ScreenPixel(cx, cy) & 0xFFFFFF;
  EXPECT_NE(during, 0x31373Bu) << "the light crosses the middle half way";
  EXPECT_GT(during & 0xFF, 0x3Bu) << "lighter";
  Tick(1000);
  EXPECT_EQ(f->AppearanceLevel(), 1.0f);
  EXPECT_EQ(headless::ScreenPixel(cx, cy) & 0xFFFFFF, 0x31373Bu) << "gone once it ends";
  auto* quiet = Form<TKwBaseVectorForm>({700, 300, 1022, 553}, 2);
  // Set before Show, because showing is what starts the sweep. The level then reads 1, its end
  // value, without a single tick.
  quiet->Options |= wpNoBorderAnimOnShow;
  quiet->Show();
  Flush();
  EXPECT_EQ(quiet->AppearanceLevel(), 1.0f) << "no sweep with wpNoBorderAnimOnShow";
}

TEST_F(VectorForms, ASoberCaptionIsHalfOpaqueAndShiftedLeftWhileInactive) {
  auto* f = Form<TKwBaseVectorForm>({300, 300, 622, 553}, 2);
  TNewCaption* bar = f->NewCaption;
  // The focus level is set directly on the bar, so the form need not be shown or any animation
  // run.
  bar->SetFocusLevel(0);
  EXPECT_EQ(bar->Opacity, 128);
  // The shift is 3/22 of the font's height, cut to whole pixels: a height of 22 gives 3, and 16
  // gives 2.
  const int32_t shift = int32_t(bar->QuickFont().Height() * 3 / 22);
  EXPECT_EQ(bar->TextRect().Left, bar->TextLeft() - shift);
  bar->SetFocusLevel(1);
  EXPECT_EQ(bar->Opacity, 256);
  EXPECT_EQ(bar->TextRect().Left, bar->TextLeft());
}

TEST_F(VectorForms, ADoubleClickOnTheCaptionMaximizesOnlyAnUnlimitedForm) {
  auto* f = Form({300, 300, 700, 600}, 4);
  auto* bar = new TNewCaption(f);
  bar->SetParent(f);
  f->Show();
  Flush();
  const TPoint p = bar->ClientToScreen({50, 10});
  f->SetMinMax({0, 0, 4000, 4000});
  // Two clicks at one point without a flush between them make the double click. This first pair
  // must leave the form in place, as the second pair uses the same screen point.
  headless::Click(p.X, p.Y);
  headless::Click(p.X, p.Y);
  Flush();
  EXPECT_FALSE(f->Maximized());
  f->ResetSizeLimits();
  headless::Click(p.X, p.Y);
  headless::Click(p.X, p.Y);
  Flush();
  EXPECT_TRUE(f->Maximized());
}

TEST_F(VectorForms, APlainFormsCaptionDragStartsAfterTheThresholdWithoutMoving) {
  // Built by hand rather than through Form, with no style applied, so its bounds are exactly those
  // set. It is added to Made so that TearDown frees it.
  auto* f = new TUnpaintedWPForm(nullptr);
  Made.push_back(f);
  f->SetBounds(300, 300, 400, 300);
  auto* bar = new TNewCaption(f);
  bar->SetParent(f);
  f->Show();
  Flush();
  headless::MouseMove(400, 310);
  headless::MouseButton(0, true);
  Flush();
  headless::MouseMove(401, 310);
  Flush();
  EXPECT_EQ(f->Left(), 300) << "one pixel changes nothing";
  headless::MouseMove(402, 310);
  Flush();
  EXPECT_EQ(f->Left(), 300) << "two pixels start the drag without moving";
  headless::MouseMove(410, 330);
  Flush();
  // The offset counts from the press at 400, 310 and not from where the drag began: 10 across and
  // 20 down put the 400 x 300 form at 310, 320.
  EXPECT_EQ(f->BoundsRect(), (TRect{310, 320, 710, 620})) << "the next moves move it";
  headless::MouseButton(0, false);
  Flush();
}

}  // namespace
}  // namespace kw
