// The fader on a shown window: its layout, the value under a point, increment zones, the
// travel snapped to steps, handle-only repaints, pause marks during a free drag, the pointers
// each handle family draws, the shared handle picture and the cursor put back on the handle.
#include "gui/controls/VectorSlider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "platform/WinPaint.h"
#include "ShownControlFixture.h"

namespace kw {
namespace {

class Slider : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    S = Make(50, 50, 30, 200);
  }
  TVectorSlider* Make(int32_t left, int32_t top, int32_t width, int32_t height, bool horizontal = false) {
    auto* s = new TVectorSlider(Form);
    if (horizontal) s->SetOrientation(TTrackBarOrientation::trHorizontal);
    s->SetOptions(s->Options() & ~wwAutoSize);
    s->SetBounds(left, top, width, height);
    s->SetParent(Root);
    s->SetRange(0, 0);
    s->SetRange(1, 100);
    s->SetHandleSize(31);
    Settle();
    return s;
  }
  TVectorSlider* S = nullptr;
};

TEST_F(Slider, LayoutHandleRectanglesAndTheValueUnderAPoint) {
  EXPECT_EQ(S->TravelStart, 15);
  EXPECT_EQ(S->TravelOrigin, 184);
  EXPECT_EQ(S->TravelLength, -169);
  EXPECT_EQ(S->TravelPixels(), 169);
  struct TCase {
    double Pos;
    TRectF Rect;
  } cases[] = {{0, {6, 169, 24, 200}}, {1, {6, 0, 24, 31}}};
  for (const TCase& c : cases) {
    const TRectF r = S->HandleRectF(c.Pos, true);
    EXPECT_EQ(r.Left, c.Rect.Left) << c.Pos;
    EXPECT_EQ(r.Top, c.Rect.Top) << c.Pos;
    EXPECT_EQ(r.Right, c.Rect.Right) << c.Pos;
    EXPECT_EQ(r.Bottom, c.Rect.Bottom) << c.Pos;
  }
  int32_t v = -1;
  EXPECT_EQ(S->ValueAtPoint(15, 100, v), 3) << "a value, and the drag goes on";
  EXPECT_EQ(v, 50);
  S->ValueAtPoint(15, 0, v);
  EXPECT_EQ(v, 100);
  S->ValueAtPoint(15, 199, v);
  EXPECT_EQ(v, 0);

  // A horizontal slider's 0 is at its left end.
  TVectorSlider* h = Make(100, 20, 200, 30, true);
  h->ValueAtPoint(0, 15, v);
  EXPECT_EQ(v, 0);
  h->ValueAtPoint(199, 15, v);
  EXPECT_EQ(v, 100);
  const TRectF r = h->HandleRectF(0, true);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Right, 31);
  EXPECT_EQ(r.Top, 6);
  EXPECT_EQ(r.Bottom, 24);
}

TEST_F(Slider, RulerPanPutsTheMarksOnOneSideOrBoth) {
  S->RailStyle = TVectorSliderRailStyle::VSR_None;
  S->SetHandleStyle(TVectorSliderHandleStyle::VSH_None);
  S->BuildRuler(4, 2, 0);
  TDIB dib(60, 220, 32);
  struct TCase {
    float Pan;
    bool Left, Right;
  } cases[] = {{1, true, false}, {-1, false, true}, {0, true, true}};
  for (const TCase& c : cases) {
    S->RulerPan = c.Pan;
    S->UpdateLayout();
    PaintInto(S, dib, 10, 10);
    const float centre = 10 + (S->RailLeft + S->RailRight) / 2;
    int left = 0, right = 0;
    for (int y = 0; y < 220; ++y)
      for (int x = 0; x < 60; ++x)
        if (Pixel(dib, x, y) >> 24) (x < centre ? left : right)++;
    EXPECT_EQ(left > 0, c.Left) << c.Pan << " left " << left;
    EXPECT_EQ(right > 0, c.Right) << c.Pan << " right " << right;
  }
}

TEST_F(Slider, SnapTravelToStepsMakesTheTravelAWholeNumberOfSteps) {
  struct TCase {
    int32_t Count;
    float Step;
    int32_t Returned, Travel;
  } cases[] = {
      {0, 1.f / 16, 11, 176},  // round(169 / 16) pixels a step
      {0, 1.f / 8, 21, 168},
      {5, 1.f / 16, 5, 80},
      {0, 0, 0, 169},  // no step: nothing but the layout
  };
  for (const TCase& c : cases) {
    S->SetBounds(50, 50, 30, 200);
    int32_t count = c.Count;
    S->SnapTravelToSteps(count, 0, c.Step);
    EXPECT_EQ(count, c.Returned) << c.Step;
    EXPECT_EQ(S->TravelPixels(), c.Travel) << c.Step;
    EXPECT_EQ(S->Top(), 50) << "ratio 0 keeps the top";
  }
}

TEST_F(Slider, IncrementZonesBesideTheHandleStepTowardsThePress) {
  S->SetOptions(S->Options() | wwSliderIncMode);
  S->SetValueProp(50);  // handle at 99.5; zone 78.3 .. 121.7
  struct TCase {
    int32_t At, Answer;
  } cases[] = {{50, 1}, {10, 6}, {0, 16}, {150, -1}, {185, -1}, {199, -15}, {100, 0}};
  for (const TCase& c : cases) EXPECT_EQ(S->IncZoneAt(c.At), c.Answer) << c.At;

  // A held press above the handle raises the value, one below lowers it.
  Hover(65, 50 + 20);
  Button(true);
  Wait(200);
  Button(false);
  const int32_t raised = S->Value();
  EXPECT_GT(raised, 50);
  Hover(65, 50 + 195);
  Button(true);
  Wait(200);
  Button(false);
  EXPECT_LT(S->Value(), raised);
}

TEST_F(Slider, AValueChangeWithInvalidateHandleRepaintsOnlyTheOldAndNewHandle) {
  TVectorSlider* h = Make(100, 20, 200, 30, true);
  for (TVectorSlider* s : {S, h}) {
    s->SetOptions(s->Options() | wwInvalidateHandle);
    Settle();
    TRect dirty;
    ASSERT_FALSE(GetUpdateRect(Root->Handle(), &dirty, false));
    const TRect before = s->HandleRect(s->DisplayPos());
    s->SetValueProp(30);
    const TRect after = s->HandleRect(s->DisplayPos());
    ASSERT_NE(before, after);
    ASSERT_TRUE(GetUpdateRect(Root->Handle(), &dirty, false));
    const TRect expected{s->Left() + std::min(before.Left, after.Left), s->Top() + std::min(before.Top, after.Top),
                         s->Left() + std::max(before.Right, after.Right),
                         s->Top() + std::max(before.Bottom, after.Bottom)};
    EXPECT_EQ(dirty, expected);
    Settle();
    s->SetValueProp(30);
    EXPECT_FALSE(GetUpdateRect(Root->Handle(), &dirty, false)) << "no change, no repaint";
    // Without the option the whole slider repaints.
    s->SetOptions(s->Options() & ~wwInvalidateHandle);
    Settle();
    s->SetValueProp(60);
    ASSERT_TRUE(GetUpdateRect(Root->Handle(), &dirty, false));
    EXPECT_EQ(dirty.Width(), s->PaintBounds().Width());
    Settle();
  }
}

TEST_F(Slider, PauseMarksVanishDuringAShiftStartedDragAndReturnAtRelease) {
  S->SetPauses({50});
  S->SetValueProp(20);
  S->UpdateLayout();
  ASSERT_LT(S->PaintBounds().Left, 0) << "the marks reach left of the slider";
  TDIB dib(60, 230, 32);
  auto marks = [&] {
    PaintInto(S, dib, 10, 10);
    int n = 0;
    for (int y = 0; y < 230; ++y)
      for (int x = 0; x < 10; ++x)
        if (Pixel(dib, x, y) >> 24) ++n;
    return n;
  };
  EXPECT_GT(marks(), 0);
  EXPECT_EQ(S->GetPauseMarkState(), 2);
  Hover(65, 50 + 150);
  headless::Key(VK_SHIFT, true);
  Settle();
  Button(true);
  headless::Key(VK_SHIFT, false);
  Hover(65, 50 + 140);
  EXPECT_EQ(S->GetPauseMarkState(), 1);
  EXPECT_EQ(marks(), 0);
  Button(false);
  EXPECT_GT(marks(), 0);
}

TEST_F(Slider, EachHandleFamilyDrawsOnlyItsOwnPointersOnAHorizontalSlider) {
  using HS = TVectorSliderHandleStyle;
  using PS = TVectorSliderPointerStyle;
  TVectorSlider* h = Make(100, 20, 200, 40, true);
  h->SetValueProp(50);
  h->FillColor = 0x2080FF;
  TDIB dib(220, 80, 32);
  struct TCase {
    HS Handle;
    std::vector<PS> Drawing;  // the pointers that draw anything; the others draw nothing
  } cases[] = {
      {HS::VSH_SoftBumpKnob, {PS::VSP_ColorLine}},
      {HS::VSH_ChromeKnob, {PS::VSP_ColorLine}},
      {HS::VSH_Mixer, {PS::VSP_FullCarvedLine}},
      {HS::VSH_Flat, {PS::VSP_FullCarvedLine}},
  };
  for (const TCase& c : cases) {
    h->SetHandleStyle(c.Handle);
    h->SetPointerStyle(PS::VSP_None);
    PaintInto(h, dib, 10, 10);
    const std::vector<uint32_t> plain = Pixels(dib);
    for (int p = 1; p <= int(PS::VSP_ColorDots); ++p) {
      h->SetPointerStyle(PS(p));
      PaintInto(h, dib, 10, 10);
      const bool drew = Difference(plain, Pixels(dib), 220).Width() > 0;
      const bool expected = std::find(c.Drawing.begin(), c.Drawing.end(), PS(p)) != c.Drawing.end();
      EXPECT_EQ(drew, expected) << "handle " << int(c.Handle) << " pointer " << p;
    }
  }
  // A classic handle draws no colour dots, but its carved line.
  h->SetHandleStyle(HS::VSH_Classic);
  h->SetPointerStyle(PS::VSP_None);
  PaintInto(h, dib, 10, 10);
  const std::vector<uint32_t> plain = Pixels(dib);
  h->SetPointerStyle(PS::VSP_ColorDots);
  PaintInto(h, dib, 10, 10);
  EXPECT_EQ(Difference(plain, Pixels(dib), 220).Width(), 0);
  h->SetPointerStyle(PS::VSP_CarvedLine);
  PaintInto(h, dib, 10, 10);
  EXPECT_GT(Difference(plain, Pixels(dib), 220).Width(), 0);
  // Min = Max: no handle at all.
  h->SetHandleStyle(HS::VSH_None);
  PaintInto(h, dib, 10, 10);
  const std::vector<uint32_t> none = Pixels(dib);
  h->SetHandleStyle(HS::VSH_Classic);
  h->SetRange(1, 0);
  PaintInto(h, dib, 10, 10);
  EXPECT_EQ(Difference(none, Pixels(dib), 220).Width(), 0);
}

TEST_F(Slider, TheRailFillsBelowTheValueAndAMixerHandleReflectsIt) {
  S->FillColor = 0xFF0000;  // blue
  S->SetRailColor(0x404040);
  S->SetValueProp(50);  // handle over rows 85 .. 116, the fill from 100 down to the travel's end
  S->SetHandleStyle(TVectorSliderHandleStyle::VSH_Mixer);
  S->SetPointerStyle(TVectorSliderPointerStyle::VSP_None);
  S->HandleSizeAspect = 1;
  S->UpdateLayout();
  TDIB dib(30, 240, 32);
  PaintInto(S, dib);
  EXPECT_EQ(Pixel(dib, 14, 150), 0xFF0000FFu) << "the fill below the handle";
  const uint32_t rail = Pixel(dib, 14, 40);
  EXPECT_EQ(rail & 0xFF, (rail >> 16) & 0xFF) << "the grey rail above";
  auto blueness = [](uint32_t p) { return int(p & 0xFF) - int((p >> 16) & 0xFF); };
  const uint32_t plain = Pixel(dib, 15, 114);
  S->VectorOptions |= vwReflection;
  PaintInto(S, dib);
  const uint32_t lit = Pixel(dib, 15, 114), middle = Pixel(dib, 15, 100);
  EXPECT_GT(blueness(lit), blueness(plain) + 8) << std::hex << lit << " " << plain;
  EXPECT_LE(blueness(middle), blueness(lit)) << "fading towards the middle";
}

TEST_F(Slider, TheClassicAltUpperCapTakesItsRadialGradientByMagnitude) {
  // Its second pass hands the gradient a radius and a stretch that would be negative: the cap
  // still shows its light top, drawn as with their magnitudes.
  S->SetHandleStyle(TVectorSliderHandleStyle::VSH_ClassicAlt);
  S->SetPointerStyle(TVectorSliderPointerStyle::VSP_None);
  S->RailStyle = TVectorSliderRailStyle::VSR_None;
  S->RulerStyle = TVectorSliderRulerStyle::VSRU_None;
  S->SetValueProp(100);
  TDIB dib(30, 240, 32);
  PaintInto(S, dib);
  // The gradient runs from H + 16 at the top edge's middle to H + 80k at its radius, where the
  // cap's middle shows it (H = 0x978E8B, k = 1.8 x its luma / 256).
  const int32_t red = 0x8B;
  const float k = 1.8f * (19595 * 0x8B + 38470 * 0x8E + 7471 * 0x97) / 65536.f / 256.f;
  const int32_t lit = red + int32_t(std::nearbyint(80 * k));
  EXPECT_NEAR(int32_t((Pixel(dib, 15, 7) >> 16) & 0xFF), lit, 2);
  EXPECT_LT(int32_t((Pixel(dib, 15, 2) >> 16) & 0xFF), red + 40) << "darker at the centre";
  EXPECT_EQ(Pixel(dib, 15, 2) >> 24, 255u);
}

TEST_F(Slider, ASharedHandlePictureIsDrawnInPlaceAndNeverFreedByABorrower) {
  S->SetValueProp(40);
  TDIB dib(60, 240, 32);
  PaintInto(S, dib, 10, 10);
  const std::vector<uint32_t> drawn = Pixels(dib);
  S->CacheHandle(1);
  ASSERT_NE(S->HandleCache(), nullptr);
  PaintInto(S, dib, 10, 10);
  const std::vector<uint32_t> cached = Pixels(dib);
  int worst = 0;
  for (size_t i = 0; i < drawn.size(); ++i)
    for (int sh = 0; sh < 32; sh += 8)
      worst = std::max(worst, std::abs(int((drawn[i] >> sh) & 0xFF) - int((cached[i] >> sh) & 0xFF)));
  EXPECT_LE(worst, 3) << "the picture lands where the handle is drawn";

  // Borrowers go away, the owner keeps painting from its picture (the sanitizers watch).
  TVectorSlider* borrower = Make(120, 50, 30, 200);
  borrower->ShareHandleCache(S);
  EXPECT_EQ(borrower->HandleCache(), S->HandleCache());
  PaintInto(borrower, dib, 10, 10);
  delete borrower;
  TVectorSlider* handed = Make(160, 50, 30, 200);
  handed->SetHandleCache(S->HandleCache(), 1);
  handed->CacheHandle(0);
  delete handed;
  PaintInto(S, dib, 10, 10);
  EXPECT_EQ(Pixels(dib), cached);
  // Detached, the picture belongs to the caller; the slider still draws it until dropped.
  std::unique_ptr<TDIBmp> mine = S->DetachHandleCache();
  ASSERT_TRUE(mine);
  S->CacheHandle(0);
  EXPECT_GT(mine->GetWidth(), 0);
}

// A handle painted with the same inputs over the same pixels is copied back: each family and
// pointer, lit or not, upright or lying, paints as one drawn afresh (on a bitmap one pixel wider,
// which the kept paint never matches), the first paint and the copied one alike; a mark planted
// in the kept pixels shows that the copy happened, and a moved handle draws afresh.
TEST_F(Slider, AKeptHandlePaintsAsADrawnOneAndAMovedHandleIsDrawnAfresh) {
  using HS = TVectorSliderHandleStyle;
  using PS = TVectorSliderPointerStyle;
  TVectorSlider* h = Make(100, 20, 200, 40, true);
  struct TCase {
    HS Handle;
    PS Pointer;
    bool Lit, Lying;
  } cases[] = {
      {HS::VSH_Classic, PS::VSP_CarvedLine, false, false},      {HS::VSH_ClassicAlt, PS::VSP_Opening2, true, false},
      {HS::VSH_ClassicChromed, PS::VSP_Grid, false, false},     {HS::VSH_Classic, PS::VSP_Holes, true, false},
      {HS::VSH_Mixer, PS::VSP_FullCarvedLine, false, false},    {HS::VSH_Mixer, PS::VSP_ColorLine, true, false},
      {HS::VSH_Flat, PS::VSP_SideDots, false, false},           {HS::VSH_SoftBumpKnob, PS::VSP_CarvedLine, true, false},
      {HS::VSH_ChromeKnob2, PS::VSP_ColorLine, true, false},    {HS::VSH_ChromeKnob, PS::VSP_ColorLine, false, true},
      {HS::VSH_Mixer, PS::VSP_FullCarvedLine, true, true},      {HS::VSH_ClassicChromed, PS::VSP_Band, false, true},
  };
  struct TAnimations {
    int32_t Saved = FancyAnimationsLevel;
    TAnimations() { FancyAnimationsLevel = 0; }  // the highlight at once
    ~TAnimations() { FancyAnimationsLevel = Saved; }
  } animations;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "handle " << int(c.Handle) << " pointer " << int(c.Pointer) << " lit "
                                    << c.Lit << " lying " << c.Lying);
    TVectorSlider* s = c.Lying ? h : S;
    s->SetHandleStyle(c.Handle);
    s->SetPointerStyle(c.Pointer);
    s->FillColor = 0x2080FF;
    s->HandlePressedColor = 0x30C0E0;
    s->VectorOptions |= vwReflection | vwFillRail;
    s->SetValueProp(37);
    s->SetHighlight(c.Lit);
    ASSERT_EQ(s->HighlightLevel(), c.Lit ? 1.f : 0.f);
    const int32_t w = c.Lying ? 220 : 50, ht = c.Lying ? 80 : 240;
    TDIB wide(w + 1, ht, 32), dib(w, ht, 32);
    auto region = [&](TDIB& d) {
      std::vector<uint32_t> px;
      for (int32_t y = 0; y < ht; ++y)
        for (int32_t x = 0; x < w; ++x) px.push_back(Pixel(d, x, y));
      return px;
    };
    PaintInto(s, wide, 10, 10);
    const std::vector<uint32_t> drawn = region(wide);
    PaintInto(s, dib, 10, 10);
    EXPECT_EQ(region(dib), drawn) << "the first paint, kept";
    ASSERT_TRUE(s->KeptHandle().Valid);
    PaintInto(s, dib, 10, 10);
    EXPECT_EQ(region(dib), drawn) << "copied back";
    // A mark in the kept pixels shows on the next paint, and goes with a moved handle.
    TKeptPaint& kept = s->KeptHandle();
    const size_t at = kept.After.size() / 2;
    const int32_t mx = kept.Box.Left + int32_t(at % size_t(kept.Box.Width())) + 10;
    const int32_t my = kept.Box.Top + int32_t(at / size_t(kept.Box.Width())) + 10;
    kept.After[at] = 0xFF123456u;
    PaintInto(s, dib, 10, 10);
    EXPECT_EQ(Pixel(dib, mx, my), 0xFF123456u) << "the kept pixels were copied";
    s->SetValueProp(60);
    PaintInto(s, wide, 10, 10);
    const std::vector<uint32_t> moved = region(wide);
    EXPECT_NE(moved, drawn);
    PaintInto(s, dib, 10, 10);
    EXPECT_EQ(region(dib), moved) << "moved: drawn afresh";
    s->SetHighlight(false);
  }
}

TEST_F(Slider, ADragMovesTheValueAndTheCursorComesBackOnTheHandle) {
  S->SetValueProp(50);
  Settle();
  Hover(65, 50 + 100);
  Button(true);
  TPoint p;
  for (int i = 1; i <= 4; ++i) {
    GetCursorPos(p);
    headless::MouseMove(p.X, p.Y - 10);
    Settle();
  }
  Button(false);
  EXPECT_GT(S->Value(), 50);
  ASSERT_TRUE(GetCursorPos(p));
  const int32_t handleY = 150 + int32_t(std::nearbyint(S->TravelOrigin + S->NormValue() * S->TravelLength));
  EXPECT_EQ(p.Y, handleY);
  EXPECT_EQ(p.X, 165);
}

}  // namespace
}  // namespace kw
