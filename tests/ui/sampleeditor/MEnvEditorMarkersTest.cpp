// Marker flags and the LFO's phase drag in the editor frame, through the "Mapping" dialog
// shown modally on the headless backend with injected mouse input: an envelope's decay and
// sustain points and an arpeggiator break carry filled flags on a staff from the top of the
// view, two on one point stacked; a left drag on an LFO's output moves its phase by the
// cycles dragged (eighths with snapping), one undo step each, and Alt with the right button
// puts the phase back to 0.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/EnvMapForm.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

class CurveMarkers : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  }
  void TearDown() override {
    headless::ClearScript();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    TWinFixture::TearDown();
  }
  static TMEnvEditor* Ed() { return MappingDialog->MEnvEditor; }
  static TPoint ViewToScreen(int32_t x, int32_t y) { return Ed()->EnvVisual->ClientToScreen({x, y}); }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // The steps run while the dialog waits; then it is accepted, so the curve keeps them.
  static void Run(TCustomMEnvelope& curve, const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    headless::Script([] { Ed()->UpdateViewBitmap(); });
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] {
      if (MappingDialog) MappingDialog->ModalResult = mrOk;
    });
    ShowMappingDialog("", curve);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
  }
  static TDIB* Repaint() {
    Ed()->InvalidateViews();
    return Ed()->UpdateViewBitmap();
  }
};

TEST_F(CurveMarkers, MarkerPointsCarryFlagsOnAStaffStackedWhereTheyCrowd) {
  // Points high in the view, so the flags at the bottom stand clear of the line; the curve
  // off, so nothing is filled under it.
  TMEnvelope e;
  e.Points.clear();
  e.AddPoint(0, 0.9f, 0);
  for (int32_t i = 0; i < 3; ++i) e.AddPoint(0.5, 0.9f, 0);
  e.Enabled = 0;
  struct TSeen {
    int32_t X = 0;
    uint32_t Flag = 0, Staff = 0, AboveStaff = 0, Background = 0;
  };
  std::vector<TSeen> seen;
  int32_t h = 0;
  uint32_t expected = 0;
  Run(e, {[&] {
    TCustomMEnvelope& c = *Ed()->Envelope();
    // Point 1 the decay point with an arpeggiator break (two flags, one over the other);
    // point 3 the sustain point; point 2 moved within four pixels of point 3.
    c.DecayPoint = 1;
    c.Points[1].ArpBreak = 2;
    c.SustainPoint = 3;
    const double px = Ed()->TimePerPixel;
    c.Points[1].TimeOffset = float(100 * px);
    c.Points[2].TimeOffset = float(100 * px);
    c.Points[3].TimeOffset = float(4 * px);
    c.Recalculate();
    TDIB* b = Repaint();
    ASSERT_NE(b, nullptr);
    h = b->GetHeight();
    expected = ColorAdd(Ed()->BaseColour, -16) | 0xFF000000u;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t x = int32_t(std::floor(Ed()->VisPoints[size_t(i)].X));
      TSeen s;
      s.X = x;
      // Inside the flag: two pixels right of the staff, three rows above its foot.
      s.Flag = b->GetPixel(x + 2, h - 3) | 0xFF000000u;
      s.Staff = b->GetPixel(x, h / 2) | 0xFF000000u;
      // Above the second flag of a stack (17 rows up).
      s.AboveStaff = b->GetPixel(x + 2, h - 17 - 3) | 0xFF000000u;
      s.Background = b->GetPixel(x + 40, h - 3) | 0xFF000000u;
      seen.push_back(s);
    }
  }});
  ASSERT_EQ(seen.size(), 4u);
  SCOPED_TRACE(testing::Message() << "x " << seen[0].X << " " << seen[1].X << " " << seen[2].X << " " << seen[3].X
                                  << ", height " << h);
  // Point 0 has no marker: neither flag nor staff.
  EXPECT_NE(seen[0].Flag, expected);
  EXPECT_NE(seen[0].Staff, expected);
  // Point 1: the decay flag at the bottom, the arpeggiator's stacked above it, one staff.
  EXPECT_EQ(seen[1].Flag, expected);
  EXPECT_EQ(seen[1].AboveStaff, expected);
  EXPECT_EQ(seen[1].Staff, expected);
  EXPECT_NE(seen[1].Background, expected);
  // Point 2: no marker of its own.
  EXPECT_NE(seen[2].Staff, expected);
  // Point 3, the sustain point, four pixels from point 2 but far from point 1: its flag is
  // at the bottom.
  EXPECT_EQ(seen[3].Flag, expected);
  EXPECT_EQ(seen[3].Staff, expected);
}

TEST_F(CurveMarkers, DraggingAnLFOsOutputMovesItsPhaseByTheCyclesDragged) {
  TMLFO lfo;
  lfo.SpeedKnob = 40898;  // the speed wheel's default: a period of about two time units
  lfo.Recalculate();
  struct TDrag {
    bool Snap;
    int32_t Pixels;
  };
  for (const TDrag d : {TDrag{false, 60}, TDrag{true, 60}, TDrag{false, -25}}) {
    SCOPED_TRACE(d.Pixels);
    lfo.SetPhaseOffset(0);
    double expected = 0, afterDrag = -1, afterUndo = -1;
    bool held = false, pointsHidden = false;
    int32_t x0 = 0, y0 = 0;
    Run(lfo, {[&] {
                // The dialog opens with snapping on.
                if (!d.Snap) ClickOn(Ed()->SnapBtn);
              },
              [&] {
                // Far from the one point (at time 0) and its level.
                x0 = Ed()->EnvVisual->Width() / 2;
                y0 = int32_t(Ed()->LevelToY(0.1));
                const TPoint p = ViewToScreen(x0, y0);
                headless::MouseMove(p.X, p.Y);
                headless::MouseButton(0, true);
              },
              [&] {
                held = Ed()->MouseHeld && Ed()->HotPart == TMEnvEditor::kHotLFOOutput;
                pointsHidden = !Ed()->ShowPoints;
                const TPoint p = ViewToScreen(x0 + d.Pixels, y0 + 3);
                headless::MouseMove(p.X, p.Y);
              },
              [&] {
                const TMLFO& l = static_cast<const TMLFO&>(*Ed()->Envelope());
                double cycles = (Ed()->XToTime(x0 + d.Pixels) - Ed()->XToTime(x0)) * l.PhaseInc / l.TimeBase /
                                4294967296.0;
                if (d.Snap) cycles = std::nearbyint(cycles * 8) / 8;
                expected = -cycles - std::floor(-cycles);
                afterDrag = l.GetPhaseOffset();
                headless::MouseButton(0, false);
              },
              [&] {
                ClickOn(Ed()->UndoBtn);
              },
              [&] { afterUndo = static_cast<const TMLFO&>(*Ed()->Envelope()).GetPhaseOffset(); }});
    EXPECT_TRUE(held);
    EXPECT_TRUE(pointsHidden);
    EXPECT_NE(expected, 0.0);
    EXPECT_NEAR(afterDrag, expected, 1e-6);
    if (d.Snap) EXPECT_NEAR(afterDrag * 8, std::nearbyint(afterDrag * 8), 1e-6);
    EXPECT_EQ(afterUndo, 0.0);
  }

  // Alt with the right button on the output: the phase back to 0, one undo step.
  lfo.SetPhaseOffset(0.375);
  double afterReset = -1, afterUndo = -1;
  Run(lfo, {[&] {
              const TPoint p = ViewToScreen(Ed()->EnvVisual->Width() / 2, int32_t(Ed()->LevelToY(0.1)));
              headless::MouseMove(p.X, p.Y);
              headless::Key(VK_MENU, true);
              headless::MouseButton(1, true);
            },
            [&] {
              headless::MouseButton(1, false);
              headless::Key(VK_MENU, false);
            },
            [&] {
              afterReset = static_cast<const TMLFO&>(*Ed()->Envelope()).GetPhaseOffset();
              ClickOn(Ed()->UndoBtn);
            },
            [&] { afterUndo = static_cast<const TMLFO&>(*Ed()->Envelope()).GetPhaseOffset(); }});
  EXPECT_EQ(afterReset, 0.0);
  EXPECT_EQ(afterUndo, 0.375);
}

}  // namespace
}  // namespace kw
