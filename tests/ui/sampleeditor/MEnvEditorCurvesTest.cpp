// Curves in the editor frame, through the "Mapping" dialog shown modally on the headless
// backend and driven by injected mouse input: how points fade when crowded and where tension
// handles are hidden, the fill under the line on screen, the hit radius at two display
// scales, points added on the line or dragged off it, tension drags (Ctrl twenty times finer,
// upwards lowering a falling segment), erasing strokes that keep the protected ends, and every
// edit undone by the undo button.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/MMap.h"
#include "core/Stream.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/EnvMapForm.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

constexpr uint32_t kVkControl = 0x11;

struct THints {
  std::vector<std::string> Texts;
  void Show(TObject*, const std::string& s) { Texts.push_back(s); }
};

class CurveEditing : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    Curve.Reset();
    Curve.Recalculate();
  }
  void TearDown() override {
    headless::ClearScript();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    TWinFixture::TearDown();
  }
  static TMEnvEditor* Ed() { return MappingDialog->MEnvEditor; }
  // The screen point of a time and level of the curve view.
  static TPoint At(double t, double v) {
    TMEnvEditor* ed = Ed();
    return ed->EnvVisual->ClientToScreen({int32_t(ed->TimeToX(t)), int32_t(ed->LevelToY(v))});
  }
  static TPoint ViewToScreen(int32_t x, int32_t y) { return Ed()->EnvVisual->ClientToScreen({x, y}); }
  static void Press(TPoint p, int32_t button) {
    headless::MouseMove(p.X, p.Y);
    headless::MouseButton(button, true);
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // Steps run whenever the dialog waits (input injected by one step is handled before the
  // next); whatever is still open is then cancelled, so a failing case does not hang.
  void Run(const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    headless::Script([this] {
      Ed()->OnShowHint = MakeEvent<&THints::Show>(&Hints);
      Ed()->UpdateViewBitmap();
    });
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] {
      if (MappingDialog) MappingDialog->ModalResult = mrCancel;
    });
    ShowMappingDialog("", Curve);
  }
  static std::vector<uint8_t> Bytes(const TCustomMEnvelope& e) {
    TMemoryStream m;
    e.Write(m);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
  }
  static void Repaint() {
    Ed()->InvalidateViews();
    Ed()->UpdateViewBitmap();
  }
  TVelMap Curve;
  THints Hints;
};

TEST_F(CurveEditing, CrowdedPointsFadeAndHandlesNearTheirEndsAreHidden) {
  struct TCase {
    int32_t Points;
    float Visibility;
  };
  for (const TCase c : {TCase{5, 1.0f}, TCase{6, 27.0f / 28}, TCase{40, 0.0f}}) {
    SCOPED_TRACE(c.Points);
    std::vector<float> seen;
    Run({[&] {
      // A run of points well inside three pixels of each other, between the two ends.
      TCustomMEnvelope& e = *Ed()->Envelope();
      const double step = Ed()->TimePerPixel * 2.5 / c.Points;
      for (int32_t i = 0; i < c.Points; ++i) e.InsertPoint(0.5 + i * step, 0.5f, 0);
      Repaint();
      for (int32_t i = 1; i <= c.Points; ++i) seen.push_back(Ed()->VisPoints[size_t(i)].Visibility);
    }});
    ASSERT_EQ(seen.size(), size_t(c.Points));
    for (float v : seen) EXPECT_NEAR(v, c.Visibility, 1e-6);
  }

  // A level segment ten pixels long has its handle five pixels from both ends: not drawn,
  // reported at -65536; forty pixels long it is drawn.
  double shortHandle = 0, longHandle = kHiddenHandle;
  Run({[&] {
    TCustomMEnvelope& e = *Ed()->Envelope();
    const double px = Ed()->TimePerPixel;
    const int32_t a = e.InsertPoint(0.25, 0.5f, 0);
    e.InsertPoint(e.GetPointTime(a) + 10 * px, 0.5f, 0);
    const int32_t c = e.InsertPoint(0.6, 0.5f, 0);
    e.InsertPoint(e.GetPointTime(c) + 40 * px, 0.5f, 0);
    Repaint();
    ASSERT_EQ(Ed()->VisPoints[size_t(a + 1)].X - Ed()->VisPoints[size_t(a)].X, 10.0);
    shortHandle = Ed()->VisPoints[size_t(a + 1)].HandleX;
    longHandle = Ed()->VisPoints[size_t(c + 1)].HandleX;
  }});
  EXPECT_EQ(shortHandle, -65536.0);
  EXPECT_NE(longHandle, -65536.0);
}

TEST_F(CurveEditing, TheFillUnderTheLineAddsAScaledLineColourOnScreen) {
  // On one row, left of the rising line the row lies above it (no fill), right of it below
  // (fill added): the difference is the fill colour, the line colour scaled by 19 / 256.
  uint32_t above = 0, below = 0, line = 0;
  Run({[&] {
    const TPoint a = At(0.23, 0.47), b = At(0.77, 0.47);
    above = headless::ScreenPixel(a.X, a.Y);
    below = headless::ScreenPixel(b.X, b.Y);
    line = Ed()->Palette[0];
  }});
  for (int shift : {0, 8, 16}) {
    SCOPED_TRACE(shift);
    const int32_t fill = int32_t((line >> shift) & 0xFF) * 19 / 256;
    EXPECT_NEAR(int32_t((below >> shift) & 0xFF) - int32_t((above >> shift) & 0xFF), fill, 1);
  }
  EXPECT_GT(line & 0xFF, 0u);
}

TEST_F(CurveEditing, TheLoopsColumnsAreTenGreener) {
  // A level line looping over its first half: above the line, the same row is 10 greener
  // inside the loop than outside, red and blue alike.
  Curve.InsertPoint(0.5, 0.2f, 0);
  for (TMEnvPoint& p : Curve.Points) p.Value = 0.2f;
  // A velocity curve itself never loops: the markers are set here only to paint a loop.
  Curve.LoopStartPoint = 0;
  Curve.SustainPoint = 1;
  Curve.Recalculate();
  ASSERT_EQ(Curve.GetLoopEndIndex(), 1);
  uint32_t inside = 0, outside = 0;
  Run({[&] {
    const TPoint a = At(0.23, 0.8), b = At(0.77, 0.8);
    inside = headless::ScreenPixel(a.X, a.Y);
    outside = headless::ScreenPixel(b.X, b.Y);
  }});
  EXPECT_EQ(int32_t((inside >> 8) & 0xFF) - int32_t((outside >> 8) & 0xFF), 10);
  EXPECT_EQ(inside & 0xFF00FF, outside & 0xFF00FF);
}

TEST_F(CurveEditing, TheHitRadiusFollowsTheDisplayScale) {
  for (const auto& scale : {std::pair{96, 8}, std::pair{144, 12}}) {
    const int ppi = scale.first, radius = scale.second;
    SCOPED_TRACE(ppi);
    ApplyDispMetrics(0, ppi, 0, ppi, 0);
    int32_t seen = 0;
    bool inside = false, outside = true;
    Run({[&] {
      seen = Ed()->HitRadius();
      // The end point is hit from radius pixels away along a row, not from one more.
      const TMEnvVisPoint& end = Ed()->VisPoints.back();
      Ed()->HitTestPoints(int32_t(end.X) - radius, int32_t(end.Y));
      inside = Ed()->HotPoint == 1;
      Ed()->HitTestPoints(int32_t(end.X) - radius - 1, int32_t(end.Y));
      outside = Ed()->HotPoint == 1;
    }});
    EXPECT_EQ(seen, radius);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
  }
}

TEST_F(CurveEditing, ARightPressNearTheLineAddsAPointOnItAndFartherAwayDragsIt) {
  int32_t count1 = 0, count2 = 0, count3 = 0;
  bool held1 = true, held2 = false, heldAfter = true;
  double value1 = 0, onLine1 = -1, value2 = 0, atMouse = -1, moved = 0, time2 = 0, time3 = 0;
  std::vector<uint8_t> beforeSecond, afterUndo;
  Run({[] { ClickOn(Ed()->SnapBtn); },  // the dialog opens with snapping on
       [&] {
         const TPoint p = At(0.3, 0.3);
         Press({p.X, p.Y + 5}, 1);
       },
       [&] {
         TCustomMEnvelope& e = *Ed()->Envelope();
         count1 = int32_t(e.Points.size());
         held1 = Ed()->MouseHeld;
         value1 = e.Points[1].Value;
         onLine1 = e.GetPointTime(1);  // the identity line's value at the point's time
         headless::MouseButton(1, false);
       },
       [&] {
         beforeSecond = Bytes(*Ed()->Envelope());
         const TPoint p = At(0.7, 0.7);
         atMouse = Ed()->YToLevel(Ed()->EnvVisual->ScreenToClient({p.X, p.Y + 20}).Y);
         Press({p.X, p.Y + 20}, 1);
       },
       [&] {
         TCustomMEnvelope& e = *Ed()->Envelope();
         count2 = int32_t(e.Points.size());
         held2 = Ed()->MouseHeld;
         value2 = e.Points[2].Value;
         time2 = e.GetPointTime(2);
         const TPoint p = At(0.7, 0.7);
         headless::MouseMove(p.X + 10, p.Y - 10);
       },
       [&] {
         moved = Ed()->Envelope()->Points[2].Value;
         time3 = Ed()->Envelope()->GetPointTime(2);
         headless::MouseButton(1, false);
       },
       [&] {
         heldAfter = Ed()->MouseHeld;
         count3 = int32_t(Ed()->Envelope()->Points.size());
         ClickOn(Ed()->UndoBtn);
       },
       [&] { afterUndo = Bytes(*Ed()->Envelope()); }});
  EXPECT_EQ(count1, 3);
  EXPECT_FALSE(held1);
  EXPECT_NEAR(value1, onLine1, 1e-6);
  EXPECT_EQ(count2, 4);
  EXPECT_TRUE(held2);
  EXPECT_NEAR(value2, atMouse, 1e-6);
  EXPECT_LT(value2, 0.69);
  EXPECT_GT(moved, value2);
  EXPECT_GT(time3, time2);
  EXPECT_FALSE(heldAfter);
  EXPECT_EQ(count3, 4);
  EXPECT_EQ(afterUndo, beforeSecond);
  ASSERT_FALSE(Hints.Texts.empty());
  EXPECT_EQ(Hints.Texts.back(), "^^Level 2/3^Undone add point");
}

TEST_F(CurveEditing, TensionDragsRunTwentyTimesSlowerWithCtrlAndUpwardsLowerAFallingSegment) {
  // A falling line: dragging its handle up bends it the other way, by 40 px / 200 px.
  Curve.Points[0].Value = 1;
  Curve.Points[1].Value = 0;
  Curve.Recalculate();
  for (const auto& row : {std::pair{false, -0.2}, std::pair{true, -0.01}}) {
    const bool ctrl = row.first;
    const double expected = row.second;
    SCOPED_TRACE(ctrl);
    double tension = 1, restored = 1;
    bool hidden = false;
    TPoint start{};
    Run({[&] {
           const TMEnvVisPoint& v = Ed()->VisPoints[1];
           ASSERT_NE(v.HandleX, kHiddenHandle);
           start = ViewToScreen(int32_t(v.HandleX), int32_t(v.HandleY));
           if (ctrl) headless::Key(kVkControl, true);
           Press(start, 0);
         },
         [&] {
           hidden = MouseLockOrigin.X != kMouseLockInactive;
           headless::MouseMove(start.X, start.Y - 20);
         },
         [&] { headless::MouseMove(start.X, start.Y - 40); },
         [&] {
           headless::MouseButton(0, false);
           if (ctrl) headless::Key(kVkControl, false);
         },
         [&] {
           tension = Ed()->Envelope()->Points[1].Tension;
           ClickOn(Ed()->UndoBtn);
         },
         [&] { restored = Ed()->Envelope()->Points[1].Tension; }});
    EXPECT_TRUE(hidden);
    EXPECT_NEAR(tension, expected, 1e-5);
    EXPECT_EQ(restored, 0.0);
    EXPECT_EQ(MouseLockOrigin.X, kMouseLockInactive);
  }
}

TEST_F(CurveEditing, AnErasingStrokeKeepsTheProtectedEndsAndUndoesInOneStep) {
  for (int32_t i = 1; i <= 8; ++i) Curve.InsertPoint(i / 9.0, float(i % 2), 0);
  // Read back once, as the history reads it: reading fits the times to the map's length.
  TMemoryStream m;
  Curve.Write(m);
  m.SetPosition(0);
  Curve.Serialize(m, false);
  const std::vector<uint8_t> before = Bytes(Curve);
  size_t during = 0, after = 0;
  std::vector<uint8_t> undone;
  Run({[] { ClickOn(Ed()->StepBtn); },
       [&] { Press(ViewToScreen(0, 2), 1); },
       [&] { headless::MouseMove(ViewToScreen(Ed()->EnvVisual->Width() / 2, 2).X, ViewToScreen(0, 2).Y); },
       [&] {
         during = Ed()->Envelope()->Points.size();
         headless::MouseMove(ViewToScreen(Ed()->EnvVisual->Width() - 1, 2).X, ViewToScreen(0, 2).Y);
       },
       [&] { headless::MouseButton(1, false); },
       [&] {
         after = Ed()->Envelope()->Points.size();
         ClickOn(Ed()->UndoBtn);
       },
       [&] { undone = Bytes(*Ed()->Envelope()); }});
  EXPECT_GT(during, 2u);
  EXPECT_LT(during, 10u);
  EXPECT_EQ(after, 2u);
  EXPECT_EQ(undone, before);
  ASSERT_FALSE(Hints.Texts.empty());
  EXPECT_EQ(Hints.Texts.back(), "^^Level 2/2^Undone step editing");
}

TEST_F(CurveEditing, SnappedStepDrawingWithShiftDrawsHoldPointsAndAFrozenCurveOnlyReadsOut) {
  std::vector<TMEnvPoint> drawn;
  std::string frozenHint;
  float lastTension = 0;
  Run({[] { ClickOn(Ed()->StepBtn); },
       [&] {
         lastTension = Ed()->LastTension = 0.5f;
         headless::Key(0x10, true);  // Shift: pulse mode
         Press(At(0.3, 0.8), 0);
       },
       [] {
         const TPoint p = At(0.6, 0.8);
         headless::MouseMove(p.X, p.Y);
       },
       [] {
         headless::MouseButton(0, false);
         headless::Key(0x10, false);
       },
       [&] {
         const TCustomMEnvelope& e = *Ed()->Envelope();
         for (int32_t i = 1; i < e.LastIndex(); ++i) drawn.push_back(e.Points[size_t(i)]);
         ClickOn(Ed()->FreezeBtn);
       },
       [&] {
         const TPoint p = At(0.25, 0.5);
         headless::MouseMove(p.X, p.Y);
       },
       [&] { frozenHint = Hints.Texts.empty() ? std::string() : Hints.Texts.back(); }});
  ASSERT_FALSE(drawn.empty());
  for (const TMEnvPoint& p : drawn) {
    EXPECT_EQ(p.CurveType, kCurveHold);
    EXPECT_EQ(p.Tension, 0.0f);
  }
  EXPECT_EQ(lastTension, 0.5f);
  EXPECT_EQ(frozenHint.rfind("^^In: ", 0), 0u) << frozenHint;
  EXPECT_NE(frozenHint.find(" out: "), std::string::npos);
}

TEST_F(CurveEditing, WithAltTheLeftKeyMovesAPointAndTheRightKeyDeletesIt) {
  Curve.InsertPoint(0.5, 0.3f, 0);
  Curve.Recalculate();
  for (const auto& row : {std::pair{0xA4u, 3u}, std::pair{0xA5u, 2u}}) {
    const unsigned key = row.first, points = row.second;
    SCOPED_TRACE(key);
    size_t count = 0;
    double value = 0;
    Run({[&] {
           headless::Key(key, true);
           Press(At(0.5, 0.3), 0);
         },
         [] {
           const TPoint p = At(0.5, 0.3);
           headless::MouseMove(p.X, p.Y - 20);
         },
         [&] {
           headless::MouseButton(0, false);
           headless::Key(key, false);
         },
         [&] {
           count = Ed()->Envelope()->Points.size();
           value = Ed()->Envelope()->Points[1].Value;
         }});
    EXPECT_EQ(count, points);
    if (points == 3) {
      EXPECT_GT(value, 0.31);
    }
  }
}

}  // namespace
}  // namespace kw
