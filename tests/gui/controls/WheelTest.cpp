// The value controls' shared behaviour driven the way a user drives it: a wheel on a shown
// window under the headless backend, moved by injected mouse and keys, timed by the fake
// clock. Also the selector's stepping and reset.
#include "gui/controls/Wheel.h"

#include "gui/base/DIB.h"
#include "gui/controls/VectorWheel.h"
#include "gui/controls/KnobPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickTimer.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "gui/base/TouchInput.h"
#include "gui/base/TouchScreen.h"
#include "support/WinTestFixture.h"
#include "gui/base/DIBTestUtil.h"
#include "gui/base/WhiteRoot.h"
#include "platform/PngCodec.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <iterator>
#include <string>

namespace kw {
namespace {

using TRoot = test::TWhiteRoot;

class TProbeWheel : public TCustomWheel {
 public:
  explicit TProbeWheel(TComponent* owner) : TCustomWheel(owner) {
    OnChange = MakeNotify<&TProbeWheel::Changed>(this);
    OnRelease = MakeNotify<&TProbeWheel::Released>(this);
  }
  using TCustomWheel::Loaded;  // what the form loader calls
  int32_t Changes = 0, Releases = 0;
  std::vector<float> Levels;
  void WheelChanged() override {
    Levels.push_back(HighlightLevel());
    TCustomWheel::WheelChanged();
  }
  // What a descendant's arrow part does.
  void PressArrow(bool up, TShiftState shift) {
    MouseDown(up ? TMouseButton::mbIncrement : TMouseButton::mbDecrement, shift, 5, 5);
  }
  void ReleaseArrow() { MouseUp(TMouseButton::mbLeft, 0, 5, 5); }

 private:
  void Changed(TObject*) { ++Changes; }
  void Released(TObject*) { ++Releases; }
};

class TPlainSelector : public TCustomSelector {
 public:
  using TCustomSelector::TCustomSelector;
  int32_t Changes = 0;
  void SetValue(int32_t value, bool notify) override {
    value = std::clamp(value, Min(), std::max(Min(), Max()));
    if (value == fValue) return;
    fValue = value;
    if (notify) ++Changes;
  }
};

class Wheel : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    Form = new TForm(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 300, 200);
    Root = new TRoot(Form);
    Root->SetBounds(0, 0, 300, 200);
    Root->SetParent(Form);
    SetBufferRoot(Root, true);
    W = new TProbeWheel(Form);
    W->SetBounds(100, 50, 40, 40);  // screen (200, 150) .. (240, 190)
    W->SetParent(Root);
    W->SetRange(0, 0);
    W->SetRange(1, 100);
    Form->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);  // the test ticks it
  }
  void TearDown() override {
    EndMouseLock();
    StopRepeatTimerOf(W);
    delete Form;
    Application->ProcessMessages();
    Metrics.reset();
    SharedAnimTimer()->SetAutoTick(true);
    TWinFixture::TearDown();
  }
  void Settle() { Application->ProcessMessages(); }
  void Press(int32_t button = 0) {
    headless::MouseMove(PressX, PressY);
    Settle();
    headless::MouseButton(button, true);
    Settle();
  }
  void DragUp(int32_t pixels) {
    TPoint p;
    GetCursorPos(p);
    headless::MouseMove(p.X, p.Y - pixels);
    Settle();
  }
  void Release(int32_t button = 0) {
    headless::MouseButton(button, false);
    Settle();
  }
  void Notch(int32_t delta = 120) {
    headless::MouseMove(PressX, PressY);
    Settle();
    headless::Wheel(delta);
    Settle();
  }
  // The repeat timer lets one tick wait at a time, so the clock moves in small steps.
  void Wait(int32_t ms) {
    for (int32_t i = 0; i < ms; ++i) {
      AdvanceFakeClockMs(1);
      Settle();
    }
  }
  void Ticks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      SharedAnimTimer()->Tick();
      Settle();
    }
  }
  int32_t PressX = 220, PressY = 170;
  TForm* Form = nullptr;
  TRoot* Root = nullptr;
  TProbeWheel* W = nullptr;
  std::unique_ptr<TDispMetrics> Metrics;
};

TEST(Selector, WrapsBothWaysKeepsInvertedRangesAndResetsOnlyWithADefault) {
  TPlainSelector s(nullptr);
  s.SetRange(0, -5);
  s.SetRange(1, 10);  // R = 16
  struct TCase {
    int32_t From, Delta;
    bool Wrap;
    int32_t Expected;
  } cases[] = {
      {-5, -1, true, 10}, {10, 1, true, -5}, {-5, -17, true, 10}, {0, 1000, false, 10}, {0, -1000, false, -5},
      {3, 32, true, 3},   {3, -33, true, 2},
  };
  for (const TCase& c : cases) {
    s.SetValueProp(c.From);
    s.StepValue(c.Delta, c.Wrap);
    EXPECT_EQ(s.Value(), c.Expected) << c.From << " by " << c.Delta;
  }
  // An inverted range has nothing to cycle through: no division by zero, the value stays.
  s.SetValueProp(7);
  s.SetRange(0, 20);
  s.SetRange(1, 4);  // R = -15
  EXPECT_EQ(s.ValueScale(), 0.0);
  s.StepValue(3, true);
  EXPECT_EQ(s.Value(), 7);
  s.SetRange(0, 5);  // R = 0
  s.StepValue(-3, true);
  EXPECT_EQ(s.Value(), 7);
  // Near the 32-bit ends the cycle is computed without overflow.
  s.SetRange(0, -2147483647 - 1);
  s.SetRange(1, 2147483647 - 1);
  s.SetValueProp(2147483647 - 1);
  s.StepValue(2, true);
  EXPECT_EQ(s.Value(), -2147483647);
  const int32_t changes = s.Changes;
  s.ResetToDefault();
  EXPECT_EQ(s.Value(), -2147483647) << "no default: nothing happens";
  EXPECT_EQ(s.Changes, changes);
  s.SetRange(0, 0);
  s.SetRange(1, 0);
  EXPECT_EQ(s.NormValue(), 0.0);
  s.SetNormValue(0.7);
  EXPECT_EQ(s.Value(), 0);
}

TEST_F(Wheel, ADragUpMovesTwoValuesAPixelAndCtrlMakesItFourTimesFiner) {
  W->SetValueProp(50);
  Press();
  DragUp(10);
  EXPECT_EQ(W->Value(), 70);
  EXPECT_TRUE(W->Pressed());
  Release();
  EXPECT_EQ(W->Releases, 1);
  TPoint p;
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{PressX, PressY})) << "the cursor is back where the press was";
  EXPECT_EQ(W->TweakState(), 0);

  W->SetValueProp(50);
  headless::Key(VK_CONTROL, true);
  Press();
  DragUp(10);
  Release();
  headless::Key(VK_CONTROL, false);
  Settle();
  EXPECT_EQ(W->Value(), 55);
}

TEST_F(Wheel, APauseHoldsTheDragForTwentyPixelsUnlessShiftWasHeldAtThePress) {
  W->SetPauses({50});
  W->SetValueProp(40);
  Press();
  DragUp(5);
  EXPECT_EQ(W->Value(), 50);
  DragUp(20);
  EXPECT_EQ(W->Value(), 50) << "25 pixels: still on the pause";
  DragUp(1);
  EXPECT_EQ(W->Value(), 52);
  Release();

  W->SetValueProp(50);  // a drag that starts on the pause leaves it at once, down too
  Press();
  DragUp(-1);
  EXPECT_EQ(W->Value(), 48);
  Release();

  W->SetValueProp(40);
  headless::Key(VK_SHIFT, true);
  Press();
  headless::Key(VK_SHIFT, false);
  DragUp(10);
  EXPECT_EQ(W->Value(), 60) << "free of the pause";
  Release();
}

TEST_F(Wheel, TheDragFollowsTheTrueDensityOfTheDisplay) {
  W->SetRange(1, 65536);
  for (int32_t ppi : {96, 144}) {
    Metrics = std::make_unique<TDispMetrics>();
    Metrics->SetPPI(ppi, ppi);
    AttachDispMetrics(W, Metrics.get());
    W->SetValueProp(0);
    const int32_t releases = W->Releases;
    Press();
    DragUp(50);
    DragUp(50);
    Release();
    EXPECT_EQ(W->Value(), ppi == 96 ? 200 : 133) << ppi;
    EXPECT_EQ(W->Releases, releases + 1);
    TPoint p;
    GetCursorPos(p);
    EXPECT_EQ(p, (TPoint{PressX, PressY}));
    AttachDispMetrics(W, DefaultDispMetrics);
  }
}

TEST_F(Wheel, ANeedlessDragReleasesOnlyWhenAskedTo) {
  W->SetValueProp(30);
  Press();
  DragUp(3);
  DragUp(-3);
  Release();
  EXPECT_EQ(W->Releases, 0);
  W->SetOptions(W->Options() | wwNeedRelease);
  Press();
  Release();
  EXPECT_EQ(W->Releases, 1);
}

TEST_F(Wheel, NotchesStepSixteenEightWithCtrlThirtyTwoWithShiftAndAltJumpsToPauses) {
  struct TCase {
    uint32_t Key;
    int32_t Delta, From, Expected;
  } cases[] = {
      {0, 120, 40, 56}, {VK_CONTROL, 120, 40, 48}, {VK_SHIFT, 120, 40, 72}, {0, -120, 40, 24}, {0, 120, 95, 100},
  };
  for (const TCase& c : cases) {
    W->SetValueProp(c.From);
    if (c.Key) headless::Key(c.Key, true);
    const int32_t releases = W->Releases;
    Notch(c.Delta);
    if (c.Key) headless::Key(c.Key, false);
    Settle();
    EXPECT_EQ(W->Value(), c.Expected) << c.Key << " " << c.Delta;
    EXPECT_EQ(W->Releases, releases + 1);
  }
  W->SetPauses({30, 60});
  W->SetValueProp(25);
  Notch();
  EXPECT_EQ(W->Value(), 30) << "the crossed pause stops the step";
  Notch();
  EXPECT_EQ(W->Value(), 46) << "and the next one leaves it";
  for (int32_t expected : {60, 100, 100}) {
    headless::Key(VK_MENU, true);
    Notch();
    headless::Key(VK_MENU, false);
    Settle();
    EXPECT_EQ(W->Value(), expected);
  }
}

TEST_F(Wheel, EndlessWheelsWrapAndJumpNowhereWithoutPauses) {
  W->SetOptions(W->Options() | wwEndless);
  W->SetValueProp(100);
  Notch();
  EXPECT_EQ(W->Value(), 15) << "past Max it goes on at Min";
  headless::Key(VK_MENU, true);
  Notch();
  headless::Key(VK_MENU, false);
  Settle();
  EXPECT_EQ(W->Value(), 15) << "no pause to jump to";
  W->SetValueProp(100);
  Press();
  DragUp(1);
  Release();
  EXPECT_EQ(W->Value(), 1);
  // The smoothed display takes the short way from near 1 to near 0.
  W->SetOptions(W->Options() | wwSmoothing);
  W->SetValueProp(99);
  W->FinishSmoothing();
  const double before = W->DisplayPos();
  W->SetValueWrapped(false, true, 102);
  Ticks(1);
  EXPECT_TRUE(W->DisplayPos() > before || W->DisplayPos() < 0.05) << W->DisplayPos();
  Ticks(200);
  EXPECT_NEAR(W->DisplayPos(), 1.0 / 101, 1e-9);
  // Values far outside the range wrap in 64 bits.
  W->SetRange(0, -2147483647 - 1);
  W->SetRange(1, 2147483647 - 1);
  W->SetValueWrapped(false, false, int64_t(2147483647) + 5);
  EXPECT_EQ(W->Value(), -2147483647 - 1 + 5);
}

TEST_F(Wheel, AMiddleClickResetsToTheDefaultAndReleases) {
  W->SetValueProp(10);
  Press(2);
  Release(2);
  EXPECT_EQ(W->Value(), 10) << "no default";
  W->SetDefaultValue(64);
  Press(2);
  Release(2);
  EXPECT_EQ(W->Value(), 64);
  EXPECT_EQ(W->Releases, 1);
  EXPECT_EQ(W->TweakState(), 0);
}

TEST_F(Wheel, IncrementZonesRepeatSlowlyForSmallRangesAndFastForLargeOnes) {
  struct TCase {
    int32_t Max, First, Every;
  } cases[] = {{32, 240, 60}, {33, 30, 30}};
  for (const TCase& c : cases) {
    W->SetRange(1, c.Max);
    W->SetOptions(W->Options() | wwIncMode);
    W->SetValueProp(0);
    PressY = 150 + 4;  // in the top zone, one step above its inner line
    Press();
    EXPECT_EQ(W->TweakState(), 2);
    EXPECT_EQ(W->Cursor(), crIncUp);
    std::vector<int32_t> changedAt;
    int32_t last = W->Value();
    EXPECT_EQ(last, 2) << "the first step at once";
    for (int32_t t = 1; t <= c.First + 2 * c.Every; ++t) {
      Wait(1);
      if (W->Value() != last) changedAt.push_back(t);
      last = W->Value();
    }
    Release();
    EXPECT_EQ(changedAt, (std::vector<int32_t>{c.First, c.First + c.Every, c.First + 2 * c.Every})) << c.Max;
    EXPECT_EQ(W->Cursor(), crDefault);
    EXPECT_EQ(W->Releases, 1);
    W->Releases = 0;
    Wait(500);
    EXPECT_EQ(W->Value(), last) << "the repeat stopped";
    W->SetOptions(W->Options() & ~wwIncMode);
  }
  W->SetRange(1, 33);  // loading switches smoothing on for such a range
  W->SetValueProp(0);
  W->Loaded();
  EXPECT_TRUE(W->Options() & wwSmoothing);
}

TEST_F(Wheel, APseudoButtonRepeatsAndShiftDoublesTheRate) {
  W->SetRange(1, 1000);
  W->SetValueProp(0);
  W->PressArrow(true, 0);
  EXPECT_EQ(W->TweakState(), 3);
  EXPECT_EQ(W->Value(), 2);
  Wait(90);
  EXPECT_EQ(W->Value(), 8);
  W->ReleaseArrow();
  EXPECT_EQ(W->Releases, 1);
  W->SetValueProp(100);
  W->PressArrow(false, ssShift);
  Wait(90);
  W->ReleaseArrow();
  EXPECT_LT(W->Value(), 100 - 8) << "faster than without Shift";
}

TEST_F(Wheel, OnDemandBlinkFlashesOnceAndEndsDark) {
  W->FXWhen = TFXWhen::FX_OnDemand;
  W->FXBlink = TFXBlink::FX_BlinkOnPress;
  W->SetHighlight(true);
  Ticks(400);
  ASSERT_FALSE(W->Levels.empty());
  EXPECT_GE(*std::max_element(W->Levels.begin(), W->Levels.end()), 0.984375f);
  EXPECT_EQ(W->HighlightLevel(), 0.f);
  W->Levels.clear();
  Ticks(20);
  EXPECT_TRUE(W->Levels.empty()) << "the fade ended";
}

TEST_F(Wheel, JogStepsOnTheRepeatTimerAndMoveSpeedForLengthIgnoresBadLengths) {
  W->SetValueProp(0);
  W->StartJog(64);  // 16 steps a tick: 32 values
  Wait(60);
  EXPECT_EQ(W->Value(), 32);
  W->StopJog(2147483647);
  Wait(120);
  EXPECT_EQ(W->Value(), 32);
  EXPECT_EQ(W->TweakState(), 0);
  W->MoveSpeed = 7;
  for (float length : {0.f, -3.f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    W->SetMoveSpeedForLength(1, length);
    EXPECT_EQ(W->MoveSpeed, 7) << length;
  }
  W->SetMoveSpeedForLength(1, 200);
  EXPECT_EQ(W->MoveSpeed, 8);  // 16 x 100 / 200
}


class TProbeKnob : public TVectorWheel {
 public:
  explicit TProbeKnob(TComponent* owner) : TVectorWheel(owner) {
    OnRelease = MakeNotify<&TProbeKnob::Released>(this);
  }
  using TVectorWheel::Loaded;
  int32_t Releases() const { return fReleases; }

 private:
  int32_t fReleases = 0;
  void Released(TObject*) { ++fReleases; }
};

// A knob of its own on the shown window, beside the plain wheel.
class Knob : public Wheel {
 protected:
  void SetUp() override {
    Wheel::SetUp();
    K = new TProbeKnob(Form);
    K->SetBounds(20, 20, 40, 40);  // screen (120, 120) .. (160, 160)
    K->SetParent(Root);
    K->SetRange(0, 0);
    K->SetRange(1, 100);
    Settle();
  }
  // The knob's own picture, painted the way its parent paints it.
  std::vector<uint32_t> Picture(TDIB& dib) {
    dib.FillRect({0, 0, dib.GetWidth(), dib.GetHeight()}, 0, 256);
    PaintControlInto(K, dib, 10, 10);
    std::vector<uint32_t> px;
    for (int y = 0; y < dib.GetHeight(); ++y)
      for (int x = 0; x < dib.GetWidth(); ++x) px.push_back(dibtest::Pixel32(dib, x, y));
    return px;
  }
  void RightClick(int32_t x, int32_t y) {
    headless::MouseMove(x, y);
    Settle();
    headless::MouseButton(1, true);
    Settle();
    headless::MouseButton(1, false);
    Settle();
  }
  TProbeKnob* K = nullptr;
};

TEST(Ruler, MarksAndThePausesTheyMake) {
  TProbeKnob k(nullptr);
  k.SetRange(0, 0);
  k.SetRange(1, 100);
  struct TCase {
    int32_t Big, Small;
    size_t Marks, BigMarks;
  } cases[] = {{8, 4, 33, 9}, {0, 5, 6, 0}, {3, 0, 4, 4}, {0, 0, 0, 0}};
  for (const TCase& c : cases) {
    k.BuildRuler(c.Big, c.Small, 0);
    EXPECT_EQ(k.Ruler().size(), c.Marks) << c.Big << " " << c.Small;
    EXPECT_EQ(size_t(std::count_if(k.Ruler().begin(), k.Ruler().end(), [](const TRulerStep& s) { return s.StepSize < 0; })),
              c.BigMarks);
  }
  k.SetOptions(k.Options() | wwRulerPauses);
  k.BuildRuler(4, 1, 0);
  EXPECT_EQ(k.Pauses(), (std::vector<int32_t>{25, 50, 75})) << "never the ends";
  k.SetOptions(k.Options() | wwEndless);
  k.BuildRuler(4, 1, 0);
  EXPECT_EQ(k.Pauses(), (std::vector<int32_t>{0, 25, 50, 76})) << "50.5 rounds to even";
  const size_t marks = k.Ruler().size();
  k.AddRulerStep(50, 0.5f);
  EXPECT_EQ(k.Ruler().size(), marks) << "replaced, not added";
}

TEST_F(Knob, AWhiteParentGivesTheAutomaticRailColour) {
  K->VectorOptions |= vwAutoRailColor;
  Root->SetColor(clWhite);
  Settle();
  EXPECT_EQ(K->RailColor(), 0xF8F8F8);
}

TEST_F(Knob, ARightClickSetsTheValueAtItsAngle) {
  float cx, cy, r;
  K->KnobCentre(cx, cy, r);
  EXPECT_EQ(r, 19.5f);
  struct TCase {
    double Angle;  // counter-clockwise from the right
    int32_t Low, High;
  } cases[] = {{K->StartAngle - 0.02, 0, 1}, {3.14159265 / 2, 49, 51}, {3 * 3.14159265 / 2, 100, 100}};
  for (const TCase& c : cases) {
    K->SetValueProp(30);
    const int32_t releases = K->Releases();
    RightClick(120 + int32_t(std::lround(cx + 14 * std::cos(c.Angle))), 120 + int32_t(std::lround(cy - 14 * std::sin(c.Angle))));
    EXPECT_GE(K->Value(), c.Low) << c.Angle;
    EXPECT_LE(K->Value(), c.High) << c.Angle;
    EXPECT_EQ(K->Releases(), releases + 1);
  }
  // The value under a point near the 32-bit ends of a range.
  K->SetRange(0, -2147483647 - 1);
  K->SetRange(1, 2147483647);
  int32_t v = 0;
  EXPECT_EQ(K->ValueAtPoint(19, 39, v), 1);
  EXPECT_EQ(v, 2147483647) << "the dead zone gives Max";
}

TEST_F(Knob, UnlitCogsAndDentsArePlainDiscsAndACacheTakesTheStaticLayers) {
  TDIB dib(60, 60, 32);
  // Gear alone, turned off the vertical: a plain disc is its own mirror image left to right,
  // a gear with its teeth or dents open is not.
  K->RailStyle = TVectorWheelRailStyle::VWR_None;
  K->CapStyle = TVectorWheelCapStyle::VWC_Nothing;
  K->PointerStyle = TVectorWheelPointerStyle::VWP_None;
  K->SetValueProp(30);
  auto asymmetry = [&] {
    const std::vector<uint32_t> px = Picture(dib);
    int worst = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 30; ++x)
        for (int sh = 0; sh < 24; sh += 8)
          worst = std::max(worst, std::abs(int((px[size_t(y * 60 + x)] >> sh) & 0xFF) -
                                           int((px[size_t(y * 60 + 59 - x)] >> sh) & 0xFF)));
    return worst;
  };
  for (TVectorWheelGearStyle style : {TVectorWheelGearStyle::VWG_Cog, TVectorWheelGearStyle::VWG_Dented}) {
    K->SetGearStyle(style);
    EXPECT_LE(asymmetry(), 2) << int(style) << " unlit";
    K->SetHighlight(true);
    Ticks(200);
    EXPECT_GT(asymmetry(), 40) << int(style) << " lit";
    K->SetHighlight(false);
    Ticks(200);
  }
  // An outline cap leaves a hole in the gear, lit or not, whatever its shape.
  K->CapStyle = TVectorWheelCapStyle::VWC_GearOutline;
  for (TVectorWheelGearStyle style :
       {TVectorWheelGearStyle::VWG_Smooth, TVectorWheelGearStyle::VWG_Cog, TVectorWheelGearStyle::VWG_Dented}) {
    K->SetGearStyle(style);
    for (bool on : {false, true}) {
      K->SetHighlight(on);
      Ticks(200);
      Picture(dib);
      EXPECT_EQ(dibtest::Pixel32(dib, 10 + 20, 10 + 20) & 0xFFFFFF, 0u) << int(style) << " " << on;
      EXPECT_NE(dibtest::Pixel32(dib, 10 + 20, 10 + 5) & 0xFFFFFF, 0u) << int(style) << " " << on;
    }
    K->SetHighlight(false);
    Ticks(200);
  }
  K->SetGearStyle(TVectorWheelGearStyle::VWG_None);
  K->RailStyle = TVectorWheelRailStyle::VWR_Gauge;
  K->CapStyle = TVectorWheelCapStyle::VWC_SoftBump;
  K->PointerStyle = TVectorWheelPointerStyle::VWP_Dot;

  // A cache of one flat colour shows where rail, gear and cap would be drawn.
  TDIB flat(40, 40, 32);
  flat.FillRect({0, 0, 40, 40}, 0xFF00FF00u, 256);
  K->ShareBackground(&flat, 1);
  K->PointerStyle = TVectorWheelPointerStyle::VWP_None;
  Picture(dib);
  EXPECT_EQ(dibtest::Pixel32(dib, 10 + 20, 10 + 5), 0xFF00FF00u) << "level 0: the cache";
  K->SetHighlight(true);
  Ticks(3);
  ASSERT_GT(K->HighlightLevel(), 0.f);
  ASSERT_LT(K->HighlightLevel(), 1.f);
  Picture(dib);
  EXPECT_NE(dibtest::Pixel32(dib, 10 + 20, 10 + 5), 0xFF00FF00u) << "in between: drawn in full";
  K->SetHighlight(false);
  Ticks(200);

  // A knob sharing another's cache keeps drawing it when the owner gives it away.
  TProbeKnob* other = new TProbeKnob(Form);
  other->SetBounds(200, 20, 40, 40);
  other->SetParent(Root);
  K->ShareBackground(nullptr, 0);
  K->CacheBackground(1);
  ASSERT_NE(K->CachedBackground(), nullptr);
  other->ShareBackgroundOf(K);
  std::unique_ptr<TDIB> detached = K->DetachBackground();
  ASSERT_TRUE(detached);
  K->CacheBackground(0);
  EXPECT_EQ(other->CachedBackground(), detached.get());
  EXPECT_EQ(K->CachedBackground(), nullptr);
  delete other;
}

// Two 60 x 60 pictures side by side against the kept picture of that name under
// tests/data/knobcaps; KW_UPDATE_GOLDEN=1 writes the picture anew.
void ExpectKeptPicture(const std::string& name, const std::vector<uint32_t>& left, const std::vector<uint32_t>& right) {
  TPngPicture pic;
  pic.Width = 120, pic.Height = 60;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint32_t v = (x < 60 ? left : right)[size_t(y * 60 + x % 60)];
      pic.Pixels.insert(pic.Pixels.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  const std::string path = std::string(KW_TEST_DATA_DIR) + "/knobcaps/" + name + ".png";
  if (std::getenv("KW_UPDATE_GOLDEN") != nullptr) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(PngEncode(pic, 9, png));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  TPngPicture kept;
  ASSERT_TRUE(PngDecode(bytes.data(), bytes.size(), kept, 1 << 20)) << path;
  ASSERT_EQ(kept.Width, 120);
  ASSERT_EQ(kept.Height, 60);
  ASSERT_EQ(kept.Pixels.size(), pic.Pixels.size());
  int off = 0;
  for (size_t i = 0; i < pic.Pixels.size(); ++i)
    if (std::abs(int(pic.Pixels[i]) - int(kept.Pixels[i])) > 6) ++off;
  EXPECT_EQ(off, 0) << name << ": channels more than 6 levels from the kept picture";
}

// Each chrome and ring cap, the cog and dented gears and each gear texture, unlit and fully lit side by side,
// against a picture kept under tests/data/knobcaps; KW_UPDATE_GOLDEN=1 writes the pictures anew.
TEST_F(Knob, ChromeAndRingCapsMatchTheirKeptPictures) {
  using S = TVectorWheelCapStyle;
  using T = TVectorWheelGearTexture;
  struct TCase {
    const char* Name;
    S Style;
    bool Gear;
    TVectorWheelGearTexture Texture = TVectorWheelGearTexture::VWGT_Glossy;
  } cases[] = {{"GearChrome", S::VWC_GearChrome, true}, {"Chrome", S::VWC_Chrome, false},
               {"Chrome2", S::VWC_Chrome2, false},       {"Chrome3", S::VWC_Chrome3, false},
               {"Chrome4", S::VWC_Chrome4, false},       {"Chrome5", S::VWC_Chrome5, false},
               {"Chrome6", S::VWC_Chrome6, false},       {"ColorRing", S::VWC_ColorRing, false},
               {"LEDRing", S::VWC_LEDRing, false},       {"GearGlass", S::VWC_GearGlass, true},
               {"GearGlow", S::VWC_GearGlow, true},      {"Bevelled", S::VWC_Bevelled, false},
               {"CogGear", S::VWC_SoftBump, true},       {"DentedGear", S::VWC_SoftBump, true},
               {"AltGlossy", S::VWC_SoftBump, true, T::VWGT_AltGlossy},
               {"BrightGlossy", S::VWC_SoftBump, true, T::VWGT_BrightGlossy},
               {"HardGlossy", S::VWC_SoftBump, true, T::VWGT_HardGlossy},
               {"SmoothGlossy", S::VWC_SoftBump, true, T::VWGT_SmoothGlossy},
               {"MidGlossy", S::VWC_SoftBump, true, T::VWGT_MidGlossy},
               {"LinearGlossy", S::VWC_SoftBump, true, T::VWGT_LinearGlossy},
               {"UnderColor", S::VWC_SoftBump, true, T::VWGT_UnderColor},
               {"GlassGear", S::VWC_SoftBump, true, T::VWGT_Glass},
               {"GlowGear", S::VWC_SoftBump, true, T::VWGT_Glow},
               {"BevelledGlossy", S::VWC_SoftBump, true, T::VWGT_BevelledGlossy}};
  K->SetColorByIndex(3, TColor(0x906850));  // a blue-grey cap, red low
  K->SetColorByIndex(4, TColor(0xB08870));
  K->SetColorByIndex(0, TColor(0x30A8FF));
  K->SetColorByIndex(1, TColor(0x60D0FF));
  K->SetValueProp(70);
  TDIB dib(60, 60, 32);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    K->CapStyle = c.Style;
    K->GearTexture = c.Texture;
    const std::string name = c.Name;
    K->SetGearStyle(!c.Gear                 ? TVectorWheelGearStyle::VWG_None
                    : name == "CogGear"    ? TVectorWheelGearStyle::VWG_Cog
                    : name == "DentedGear" ? TVectorWheelGearStyle::VWG_Dented
                                           : TVectorWheelGearStyle::VWG_Smooth);
    const std::vector<uint32_t> unlit = Picture(dib);
    K->SetHighlight(true);
    Ticks(200);
    ASSERT_EQ(K->HighlightLevel(), 1.f);
    const std::vector<uint32_t> lit = Picture(dib);
    K->SetHighlight(false);
    Ticks(200);
    EXPECT_NE(unlit, lit) << "the highlight changes the cap";
    ExpectKeptPicture(c.Name, unlit, lit);
  }
}

// A knob painted with the same inputs over the same pixels is copied back: each look, lit or
// not, paints as one drawn afresh (on a bitmap one pixel wider, which the kept paint never
// matches), the first paint and the copied one alike; a mark planted in the kept pixels shows
// that the copy happened, and a change to any input the knob reads draws it afresh.
TEST_F(Knob, AKeptKnobPaintsAsADrawnOneAndAChangedKnobIsDrawnAfresh) {
  using S = TVectorWheelCapStyle;
  using G = TVectorWheelGearStyle;
  using R = TVectorWheelRailStyle;
  using P = TVectorWheelPointerStyle;
  struct TCase {
    R Rail;
    G Gear;
    S Cap;
    P Pointer;
    bool Lit;
  } cases[] = {{R::VWR_Gauge, G::VWG_None, S::VWC_SoftBump, P::VWP_Dot, false},
               {R::VWR_FlatGauge, G::VWG_Cog, S::VWC_GearChrome, P::VWP_LongLine, true},
               {R::VWR_Line, G::VWG_None, S::VWC_Chrome3, P::VWP_Hole, false},
               {R::VWR_RulerOut, G::VWG_Smooth, S::VWC_GearGlass, P::VWP_GlowDot, true},
               {R::VWR_InterFill, G::VWG_Dented, S::VWC_Bevelled, P::VWP_BevelledLine, false}};
  struct TChange {
    const char* Name;
    void (*Apply)(TVectorWheel&);
  } changes[] = {{"value", [](TVectorWheel& k) { k.SetValueProp(k.Value() == 64 ? 20 : 64); }},
                 {"range", [](TVectorWheel& k) { k.SetRange(1, 80); }},
                 {"dents", [](TVectorWheel& k) { k.DentCount = 11; }},
                 {"cap colour", [](TVectorWheel& k) { k.SetColorByIndex(3, TColor(0x4060C0)); }},
                 {"value colour", [](TVectorWheel& k) { k.SetColorByIndex(0, TColor(0x20E020)); }},
                 {"cap size", [](TVectorWheel& k) { k.CapSize = 0.7f; }},
                 {"angles", [](TVectorWheel& k) { k.StartAngle += 0.3f; }},
                 {"pauses", [](TVectorWheel& k) { k.SetPauses({25, 50}); }}};
  struct TAnimations {
    int32_t Saved = FancyAnimationsLevel;
    TAnimations() { FancyAnimationsLevel = 0; }  // the highlight at once
    ~TAnimations() { FancyAnimationsLevel = Saved; }
  } animations;
  TDIB wide(61, 60, 32), dib(60, 60, 32);
  auto region = [](const std::vector<uint32_t>& px, int32_t w) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 60; ++x) out.push_back(px[size_t(y * w + x)]);
    return out;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rail " << int(c.Rail) << " gear " << int(c.Gear) << " cap " << int(c.Cap)
                                    << " pointer " << int(c.Pointer) << " lit " << c.Lit);
    K->SetRange(1, 100);
    K->SetPauses({});
    K->StartAngle = float(-3.14159265 / 4 * 5) + float(2 * 3.14159265);
    K->EndAngle = float(-3.14159265 / 4);
    K->RailStyle = c.Rail;
    K->SetGearStyle(c.Gear);
    K->CapStyle = c.Cap;
    K->PointerStyle = c.Pointer;
    K->DentCount = 7;
    K->CapSize = 1;
    K->SetColorByIndex(0, TColor(0x30A8FF));
    K->SetColorByIndex(3, TColor(0x906850));
    K->BuildRuler(8, 4, 0);
    K->SetValueProp(37);
    K->SetHighlight(c.Lit);
    ASSERT_EQ(K->HighlightLevel(), c.Lit ? 1.f : 0.f);
    const std::vector<uint32_t> drawn = region(Picture(wide), 61);
    EXPECT_EQ(Picture(dib), drawn) << "the first paint, kept";
    ASSERT_TRUE(K->KeptKnob().Valid);
    EXPECT_EQ(Picture(dib), drawn) << "copied back";
    TKeptPaint& kept = K->KeptKnob();
    const size_t at = kept.After.size() / 2;
    const int32_t mx = kept.Box.Left + int32_t(at % size_t(kept.Box.Width())) + 10;
    const int32_t my = kept.Box.Top + int32_t(at / size_t(kept.Box.Width())) + 10;
    kept.After[at] = 0xFF123456u;
    EXPECT_EQ(Picture(dib)[size_t(my * 60 + mx)], 0xFF123456u) << "the kept pixels were copied";
    for (const TChange& change : changes) {
      SCOPED_TRACE(change.Name);
      Picture(dib);  // kept with the inputs before the change
      ASSERT_TRUE(K->KeptKnob().Valid);
      change.Apply(*K);
      const std::vector<uint32_t> changed = Picture(dib);
      EXPECT_EQ(changed, region(Picture(wide), 61)) << "drawn afresh";
    }
  }
}

// Knobs of one look share their picture: a knob painted like one painted elsewhere over the
// same pixels is copied from it, and the copy is the knob drawn there afresh, at any whole-pixel
// place, in the mixer's look and in each rail, gear, cap and pointer style, lit or not; over
// other pixels the knob is drawn.
TEST_F(Knob, AKnobPaintedLikeAnotherTakesItsPictureWhichIsTheDrawnOne) {
  using S = TVectorWheelCapStyle;
  using G = TVectorWheelGearStyle;
  using R = TVectorWheelRailStyle;
  using P = TVectorWheelPointerStyle;
  struct TCase {
    R Rail;
    G Gear;
    S Cap;
    P Pointer;
    bool Lit;
    int32_t Value;
  } cases[] = {{R::VWR_Gauge, G::VWG_None, S::VWC_SoftBump, P::VWP_Dot, false, 50},
               {R::VWR_Gauge, G::VWG_None, S::VWC_SoftBump, P::VWP_Dot, true, 73},
               {R::VWR_FlatGauge, G::VWG_Cog, S::VWC_GearChrome, P::VWP_LongLine, true, 12},
               {R::VWR_Line, G::VWG_None, S::VWC_Chrome3, P::VWP_Hole, false, 99},
               {R::VWR_RulerOut, G::VWG_Smooth, S::VWC_GearGlass, P::VWP_GlowDot, true, 37},
               {R::VWR_InterFill, G::VWG_Dented, S::VWC_Bevelled, P::VWP_BevelledLine, false, 64}};
  struct TAnimations {
    int32_t Saved = FancyAnimationsLevel;
    TAnimations() { FancyAnimationsLevel = 0; }  // the highlight at once
    ~TAnimations() {
      FancyAnimationsLevel = Saved;
      knobpictures::Forget();
    }
  } animations;
  // The mixer strips' look.
  K->SetOptions((K->Options() & ~wwAutoSize) | wwCentered | wwSmoothing);
  K->SetColorByIndex(0, TColor(0x40BCFF));
  K->SetKnobColor(TColor(0x4F4A41));
  TDIB dib(1300, 110, 32);
  // Rows shaded from the knob's top, so that every place has the same pixels under the knob.
  auto paintAt = [&](int32_t x, int32_t y, uint32_t tint) {
    for (int32_t r = 0; r < dib.GetHeight(); ++r)
      dib.FillRect({0, r, dib.GetWidth(), r + 1}, 0xFF000000u | (tint + uint32_t((r - y + 64) & 0x7F) * 0x010101u), 256);
    PaintControlInto(K, dib, x, y);
    std::vector<uint32_t> px;
    for (int32_t j = -10; j < 50; ++j)
      for (int32_t i = -10; i < 50; ++i) px.push_back(dibtest::Pixel32(dib, x + i, y + j));
    return px;
  };
  const int32_t places[][2] = {{37, 12}, {518, 23}, {1203, 41}, {11, 50}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rail " << int(c.Rail) << " gear " << int(c.Gear) << " cap " << int(c.Cap)
                                    << " pointer " << int(c.Pointer) << " lit " << c.Lit);
    K->RailStyle = c.Rail;
    K->SetGearStyle(c.Gear);
    K->CapStyle = c.Cap;
    K->PointerStyle = c.Pointer;
    K->SetValueProp(c.Value);
    K->SetHighlight(c.Lit);
    ASSERT_EQ(K->HighlightLevel(), c.Lit ? 1.f : 0.f);
    for (const auto& place : places) {
      SCOPED_TRACE(testing::Message() << "at " << place[0] << ", " << place[1]);
      knobpictures::Forget();
      const std::vector<uint32_t> drawn = paintAt(place[0], place[1], 0);
      knobpictures::Forget();
      paintAt(10, 10, 0);
      ASSERT_EQ(knobpictures::Stats().Pictures, 1u);
      const uint64_t copies = knobpictures::Stats().Copies;
      EXPECT_EQ(paintAt(place[0], place[1], 0), drawn) << "the copied picture is the drawn one";
      EXPECT_EQ(knobpictures::Stats().Copies, copies + 1) << "copied";
      paintAt(place[0], place[1] + 1, 0x400000);
      EXPECT_EQ(knobpictures::Stats().Copies, copies + 1) << "other pixels under it: drawn";
    }
  }
}

// The ruler rails: marks reach by their size, inward or outward, light inside the value arc or
// at the pause the value rests on; the inter-fill and solid styles fill between the marks.
TEST_F(Knob, RulerMarksReachByTheirSizeAndLightWithTheValue) {
  using RS = TVectorWheelRailStyle;
  TDIB dib(60, 60, 32);
  K->GearSize = 0.6f;  // room for the ruler between the cap and the rim
  K->PointerStyle = TVectorWheelPointerStyle::VWP_None;
  K->CapStyle = TVectorWheelCapStyle::VWC_Nothing;
  const double start = K->StartAngle, sweep = K->StartAngle + 2 * 3.14159265358979 - K->EndAngle;
  // The pixel at a radius on the ray of a travel position (the knob drawn at (10, 10)).
  auto probe = [&](const std::vector<uint32_t>& px, double pos, double r) {
    const double a = start - sweep * pos;
    const int x = 10 + int(std::floor(20 + r * std::cos(a))), y = 10 + int(std::floor(20 - r * std::sin(a)));
    return px[size_t(y * 60 + x)];
  };
  auto orange = [](uint32_t c) { return int((c >> 16) & 0xFF) > int(c & 0xFF) + 120; };
  auto dark = [](uint32_t c) { return (c & 0xFFFFFF) == 0; };
  // Radii at 96 dpi: w = 1.25, O = 19.25, I = 13.25, L = 6.
  K->RailStyle = RS::VWR_RulerOut;
  K->BuildRuler(4, 1, 0);
  K->VectorOptions |= vwFillRuler;
  K->SetValueProp(60);
  std::vector<uint32_t> px = Picture(dib);
  EXPECT_TRUE(orange(probe(px, 0.25, 16))) << std::hex << probe(px, 0.25, 16) << ": inside the value arc";
  EXPECT_TRUE(orange(probe(px, 0.5, 16)));
  EXPECT_FALSE(orange(probe(px, 0.75, 16))) << "beyond the value";
  EXPECT_FALSE(dark(probe(px, 0.75, 16))) << "in the rail shade";
  EXPECT_TRUE(dark(probe(px, 0.375, 16))) << "nothing between the marks";
  // A ramp: the first big mark reaches a tenth of the room, the last the whole of it.
  K->VectorOptions &= ~vwFillRuler;
  K->BuildRuler(4, 1, 1);
  px = Picture(dib);
  EXPECT_TRUE(dark(probe(px, 0.0, 18))) << "a short mark at the start";
  EXPECT_FALSE(dark(probe(px, 1.0, 18))) << "a long one at the end";
  EXPECT_FALSE(dark(probe(px, 0.0, 13.5))) << "both start at the inner radius";
  // Inward marks start at the rim.
  K->RailStyle = RS::VWR_RulerIn;
  px = Picture(dib);
  EXPECT_FALSE(dark(probe(px, 0.0, 19))) << "the short mark at the rim";
  EXPECT_TRUE(dark(probe(px, 0.0, 16)));
  // In-ruler pause marks light only the mark of the pause the value rests on.
  K->BuildRuler(4, 1, 0);
  K->PauseStepStyle = TVectorWheelPauseStepStyle::VWPS_InRuler;
  K->SetOptions(K->Options() | wwRulerPauses);
  K->BuildRuler(4, 1, 0);
  ASSERT_EQ(K->Pauses(), (std::vector<int32_t>{25, 50, 75}));
  K->SetValueProp(50);
  px = Picture(dib);
  EXPECT_TRUE(orange(probe(px, 0.5, 18))) << "on the pause";
  EXPECT_FALSE(orange(probe(px, 0.25, 18)));
  K->SetValueProp(51);
  px = Picture(dib);
  EXPECT_FALSE(orange(probe(px, 0.5, 18))) << "off the pause";
  // Inter-fill: faint sectors between the marks; solid rulers: sectors lit inside the value arc.
  K->PauseStepStyle = TVectorWheelPauseStepStyle::VWPS_None;
  K->RailStyle = RS::VWR_InterFill;
  px = Picture(dib);
  const uint32_t faint = probe(px, 0.375, 14);
  EXPECT_FALSE(dark(faint)) << "a sector between the marks";
  EXPECT_LT(faint & 0xFF, 0x30u) << std::hex << faint << ": faint";
  K->RailStyle = RS::VWR_SolidRulerOut;
  K->VectorOptions |= vwFillRuler;
  K->SetValueProp(60);
  px = Picture(dib);
  EXPECT_TRUE(orange(probe(px, 0.375, 15))) << std::hex << probe(px, 0.375, 15);
  EXPECT_FALSE(orange(probe(px, 0.625, 15))) << "the sector the value is in stays in the rail shade";
  EXPECT_FALSE(dark(probe(px, 0.625, 15)));
}

// Every ruler rail with a ramp ruler and the value arc lit, beside the same with a smooth gear
// whose dents the rail starts below, against the kept pictures.
TEST_F(Knob, RulerRailsMatchTheirKeptPictures) {
  using RS = TVectorWheelRailStyle;
  const struct {
    const char* Name;
    RS Style;
  } cases[] = {{"RulerIn", RS::VWR_RulerIn},         {"RulerOut", RS::VWR_RulerOut},
               {"InterFillIn", RS::VWR_InterFillIn}, {"InterFill", RS::VWR_InterFill},
               {"SolidRulerIn", RS::VWR_SolidRulerIn}, {"SolidRulerOut", RS::VWR_SolidRulerOut}};
  TDIB dib(60, 60, 32);
  K->GearSize = 0.6f;
  K->DentSize = 0.25f;
  K->VectorOptions |= vwFillRuler;
  K->BuildRuler(4, 3, 1);
  K->SetValueProp(60);
  for (const auto& c : cases) {
    K->RailStyle = c.Style;
    K->SetGearStyle(TVectorWheelGearStyle::VWG_None);
    const std::vector<uint32_t> plain = Picture(dib);
    K->SetGearStyle(TVectorWheelGearStyle::VWG_Smooth);
    const std::vector<uint32_t> geared = Picture(dib);
    ExpectKeptPicture(c.Name, plain, geared);
  }
}

// A scale change keeps the knob's centre on a pixel centre: a width whose parity the scaling
// changed gets it back, and the height follows the width's parity. The knob's colour is its
// cap's, and writing it colours rail, gear and cap.
TEST_F(Knob, ScalingKeepsTheCentreOnAPixelAndTheColourIsTheCaps) {
  struct TCase {
    int32_t Left, W, H, M, D, NewW, NewH;
  } cases[] = {{0, 40, 40, 3, 2, 60, 60},  // parity kept: as scaled
               {0, 41, 41, 4, 3, 55, 55},  // 54.67 truncated to 54, given back odd
               {0, 41, 30, 4, 3, 55, 39},  // the height takes the width's parity
               {1, 40, 40, 4, 3, 54, 54}}; // 54 - 1 = 53 is odd: back to even, above 53.33
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " at " << c.M << "/" << c.D);
    K->SetBounds(c.Left, 20, c.W, c.H);
    K->ScaleBy(c.M, c.D);
    EXPECT_EQ(K->Width(), c.NewW);
    EXPECT_EQ(K->Height(), c.NewH);
  }
  K->SetColor(TColor(0x123456));
  EXPECT_EQ(K->Color(), TColor(0x123456));
  EXPECT_EQ(K->RailColor(), TColor(0x123456));
  EXPECT_EQ(uint32_t(K->ColorByIndex(2)) & 0xFFFFFF, 0x123456u);
  K->SetColorByIndex(3, TColor(0x654321));
  EXPECT_EQ(K->Color(), TColor(0x654321)) << "read from the cap";
  EXPECT_EQ(K->RailColor(), TColor(0x123456));
}

// The glowing dot lights the knob around it, on the gear and on the cap; the plain dot leaves
// that ring as it was.
TEST_F(Knob, TheGlowingDotLightsTheKnobAroundIt) {
  TDIB dib(60, 60, 32);
  K->SetValueProp(50);  // the pointer straight up
  for (const bool onGear : {true, false}) {
    SCOPED_TRACE(onGear);
    K->SetGearStyle(onGear ? TVectorWheelGearStyle::VWG_Smooth : TVectorWheelGearStyle::VWG_None);
    K->PointerStyle = TVectorWheelPointerStyle::VWP_Dot;
    const std::vector<uint32_t> dot = Picture(dib);
    K->PointerStyle = TVectorWheelPointerStyle::VWP_GlowDot;
    const std::vector<uint32_t> glow = Picture(dib);
    int brighter = 0;
    for (size_t i = 0; i < dot.size(); ++i) {
      const auto sum = [](uint32_t c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
      if (sum(glow[i]) > sum(dot[i]) + 6) ++brighter;
      EXPECT_GE(sum(glow[i]) + 3, sum(dot[i])) << i << ": the glow only adds light";
    }
    EXPECT_GT(brighter, 12) << "pixels lit around the dot";
  }
}

// On the gear the short and long lines show and the longest and bevelled lines draw nothing; on
// the cap every line style shows. On this small gear the short line's span is shorter than its
// round ends: it shows as one round end in the middle of the span.
TEST_F(Knob, LinePointersOnTheGearAndOnTheCap) {
  using P = TVectorWheelPointerStyle;
  TDIB dib(60, 60, 32);
  K->SetValueProp(50);
  for (const bool onGear : {true, false}) {
    K->SetGearStyle(onGear ? TVectorWheelGearStyle::VWG_Smooth : TVectorWheelGearStyle::VWG_None);
    K->PointerStyle = P::VWP_None;
    const std::vector<uint32_t> none = Picture(dib);
    for (const P style : {P::VWP_ShortLine, P::VWP_LongLine, P::VWP_LongestLine, P::VWP_BevelledLine}) {
      SCOPED_TRACE(testing::Message() << onGear << " " << int(style));
      K->PointerStyle = style;
      const bool shows = !onGear || style == P::VWP_LongLine || style == P::VWP_ShortLine;
      EXPECT_EQ(Picture(dib) != none, shows);
    }
  }
}

// The hole pointer is a shaded pit, drawn apart from the dot, on the gear and on the cap; the
// bevelled line on the cap is shaded across its width.
TEST_F(Knob, HoleAndBevelledPointersAreShaded) {
  using P = TVectorWheelPointerStyle;
  K->SetBounds(20, 20, 100, 100);  // big enough for a pit of several pixels on the gear
  TDIB dib(120, 120, 32);
  K->SetValueProp(50);
  for (const bool onGear : {true, false}) {
    SCOPED_TRACE(onGear);
    K->SetGearStyle(onGear ? TVectorWheelGearStyle::VWG_Smooth : TVectorWheelGearStyle::VWG_None);
    K->PointerStyle = P::VWP_None;
    const std::vector<uint32_t> none = Picture(dib);
    K->PointerStyle = P::VWP_Dot;
    const std::vector<uint32_t> dot = Picture(dib);
    K->PointerStyle = P::VWP_Hole;
    const std::vector<uint32_t> hole = Picture(dib);
    EXPECT_NE(hole, none);
    EXPECT_NE(hole, dot);
    std::set<uint32_t> shades;
    for (size_t i = 0; i < hole.size(); ++i)
      if (hole[i] != none[i]) shades.insert(hole[i]);
    EXPECT_GT(shades.size(), 3u) << "shaded, not one flat colour";
  }
  // The bevelled line on the cap is shaded across its width, unlike the flat long line.
  K->PointerStyle = P::VWP_LongLine;
  const std::vector<uint32_t> line = Picture(dib);
  K->PointerStyle = P::VWP_None;
  const std::vector<uint32_t> none = Picture(dib);
  K->PointerStyle = P::VWP_BevelledLine;
  const std::vector<uint32_t> bevelled = Picture(dib);
  EXPECT_NE(bevelled, line);
  std::set<uint32_t> shades;
  for (size_t i = 0; i < bevelled.size(); ++i)
    if (bevelled[i] != none[i]) shades.insert(bevelled[i]);
  EXPECT_GT(shades.size(), 6u) << "shaded across its width";
}

// Every mark style shows above the knob for a pause at the middle, in the value colour while
// the value sits on it, and the knob's paint bounds grow by the mark's reach.
TEST_F(Knob, EachPauseMarkStyleShowsAboveTheKnobAndWidensItsBounds) {
  using P = TVectorWheelPauseStepStyle;
  struct TCase {
    P Style;
    int32_t Grow;
  } cases[] = {{P::VWPS_Dot, 5}, {P::VWPS_Arc, 4}, {P::VWPS_Arrow, 5}, {P::VWPS_Ruler, 6}, {P::VWPS_None, 0}};
  K->SetPauses({50});
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Style));
    K->PauseStepStyle = c.Style;
    K->UpdateGeometry();
    EXPECT_EQ(K->PaintBounds().Top, -c.Grow);
    K->SetValueProp(20);
    Settle();
    const uint32_t off = headless::ScreenPixel(140, 117);
    K->SetValueProp(50);
    Settle();
    const uint32_t on = headless::ScreenPixel(140, 117);
    if (c.Grow == 0) {
      EXPECT_EQ(on, 0xFFFFFFFFu) << "no mark";
      continue;
    }
    EXPECT_NE(off, 0xFFFFFFFFu) << "a mark in the rail shade";
    EXPECT_NE(on, off) << "lit while the value sits on it";
    EXPECT_GT((on >> 16) & 0xFF, on & 0xFF) << std::hex << on << ": the orange value colour";
  }
}

// The measured bounds hold the cap's and the gear's shadows below the knob, and what the
// gear's shadow paints there reaches the screen.
TEST_F(Knob, ShadowsBelowTheKnobWidenItsBoundsDownwards) {
  struct TCase {
    TVectorWheelGearStyle Gear;
    float GearShadow, CapShadow;
    int32_t Bottom;
  } cases[] = {{TVectorWheelGearStyle::VWG_None, 0.1f, 0.2f, 40},
               {TVectorWheelGearStyle::VWG_None, 0.1f, 0.5f, 44},
               {TVectorWheelGearStyle::VWG_Cog, 0.5f, 0.2f, 48}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bottom);
    K->GearShadowSize = c.GearShadow;
    K->CapShadowSize = c.CapShadow;
    K->SetGearStyle(c.Gear);
    K->UpdateGeometry();
    EXPECT_EQ(K->PaintBounds().Bottom, c.Bottom);
    EXPECT_EQ(K->PaintBounds().Top, 0);
  }
  Settle();
  EXPECT_NE(headless::ScreenPixel(140, 120 + 42), 0xFFFFFFFFu) << "the gear's shadow below the control";
}

TEST_F(Knob, PauseMarksVanishWhileShiftIsHeldInADrag) {
  K->SetPauses({50});
  Settle();
  K->SetValueProp(20);
  const TRect b = K->PaintBounds();
  EXPECT_LT(b.Top, 0) << "the marks reach past the control";
  // The mark of the pause at 50 sits straight above the knob.
  const int32_t markX = 120 + 20, markY = 120 - 2;
  Settle();
  const uint32_t withMark = headless::ScreenPixel(markX, markY);
  EXPECT_NE(withMark, 0xFFFFFFFFu);
  headless::Key(VK_SHIFT, true);
  PressX = 140, PressY = 140;
  headless::MouseMove(PressX, PressY);
  Settle();
  headless::MouseButton(0, true);
  Settle();
  DragUp(2);
  EXPECT_EQ(headless::ScreenPixel(markX, markY), 0xFFFFFFFFu) << "gone during the free drag";
  Release();
  headless::Key(VK_SHIFT, false);
  Settle();
  EXPECT_NE(headless::ScreenPixel(markX, markY), 0xFFFFFFFFu) << "back after it";
}

// The same wheel on a screen with a touch digitizer.
class WheelTouch : public Wheel {
 protected:
  void SetUp() override {
    Saved = test::ScriptTouchScreen();
    Wheel::SetUp();
    EnableControlTouch(W, etOn);
  }
  void TearDown() override {
    Wheel::TearDown();
    SetScreenConfig(Saved);
    InitTouch();
  }
  void Touch(int32_t x, int32_t y, uint32_t flags) {
    headless::Touch({{x, y}}, flags);
    Settle();
  }
  TScreenConfig Saved;
};

TEST_F(WheelTouch, AFingerDragsTwiceAsFarAndReleasesOnce) {
  W->SetValueProp(50);
  Touch(220, 170, TOUCHEVENTF_DOWN);
  EXPECT_TRUE(W->Pressed());
  EXPECT_EQ(W->TweakState(), -1);
  Touch(220, 165, TOUCHEVENTF_MOVE);
  EXPECT_EQ(W->Value(), 70) << "5 pixels of finger count as 10 of mouse";
  Touch(220, 165, TOUCHEVENTF_UP);
  EXPECT_FALSE(W->Pressed());
  EXPECT_EQ(W->TweakState(), 0);
  EXPECT_EQ(W->Releases, 1);
  // Sideways travel makes the drag finer.
  W->SetValueProp(0);
  Touch(220, 170, TOUCHEVENTF_DOWN);
  Touch(370, 170, TOUCHEVENTF_MOVE);
  Touch(370, 165, TOUCHEVENTF_MOVE);
  Touch(370, 165, TOUCHEVENTF_UP);
  EXPECT_GT(W->Value(), 0);
  EXPECT_LT(W->Value(), 20);
}

TEST_F(Wheel, ZoomTurnsTheWheelAndATwoFingerTapResets) {
  W->SetValueProp(50);
  W->SetDefaultValue(10);
  headless::Gesture(GID_ZOOM, 220, 170, 100, GF_BEGIN);
  Settle();
  EXPECT_TRUE(W->Pressed());
  headless::Gesture(GID_ZOOM, 220, 170, 120, 0);
  Settle();
  EXPECT_EQ(W->Value(), 70) << "20 units apart: 10 pixels of drag";
  headless::Gesture(GID_ZOOM, 220, 170, 120, GF_END);
  Settle();
  EXPECT_FALSE(W->Pressed());
  EXPECT_EQ(W->Releases, 1);
  headless::Gesture(GID_TWOFINGERTAP, 220, 170, 0, 0);
  Settle();
  EXPECT_EQ(W->Value(), 10);
  EXPECT_EQ(W->Releases, 2);
}

// The wheel takes zoom, rotation and the two-finger tap; a gesture it is not set to take goes
// on to the window it sits in, and tablet options asking for no interactive gestures stop both.
TEST_F(Wheel, GesturesTheWheelIsNotSetToTakeGoOnToItsWindow) {
  EXPECT_EQ(W->Touch.InteractiveGestures, igZoom | igRotate | igTwoFingerTap);
  EXPECT_EQ(W->Touch.InteractiveGestureOptions, igoParentPassthrough);
  std::vector<uint32_t> seen;
  struct TSink {
    std::vector<uint32_t>* Seen;
    void Gesture(TObject*, const TGestureEventInfo& info, bool& handled) {
      Seen->push_back(info.GestureID);
      handled = true;
    }
  } sink{&seen};
  Root->OnGesture = MakeEvent<&TSink::Gesture>(&sink);
  W->SetValueProp(50);
  W->SetDefaultValue(10);
  W->Touch.InteractiveGestures = igZoom | igRotate;
  headless::Gesture(GID_TWOFINGERTAP, 220, 170, 0, 0);
  Settle();
  EXPECT_EQ(W->Value(), 50) << "the tap is not the wheel's";
  EXPECT_EQ(seen, (std::vector<uint32_t>{GID_TWOFINGERTAP})) << "it reached the window";
  headless::Gesture(GID_ZOOM, 220, 170, 100, GF_BEGIN);
  Settle();
  headless::Gesture(GID_ZOOM, 220, 170, 120, GF_END);
  Settle();
  EXPECT_EQ(W->Value(), 70) << "the zoom is";
  EXPECT_EQ(seen.size(), 1u);
  // Tablet options asking for no interactive gestures: the wheel drops them and passes none on.
  W->Touch.TabletOptions |= toNoInteractiveGestures;
  W->Perform(CM_PARENTTABLETOPTIONSCHANGED, 0, 0);
  EXPECT_EQ(W->Touch.InteractiveGestures, 0u);
  EXPECT_EQ(W->Touch.InteractiveGestureOptions, 0u);
  headless::Gesture(GID_ZOOM, 220, 170, 100, GF_BEGIN);
  Settle();
  headless::Gesture(GID_ZOOM, 220, 170, 140, GF_END);
  Settle();
  EXPECT_EQ(W->Value(), 70);
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace kw
