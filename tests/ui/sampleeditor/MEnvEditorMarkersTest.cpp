// Marker flags and the LFO's phase drag in the editor frame, through the "Mapping" dialog
// shown modally on the headless backend with injected mouse input: an envelope's decay and
// sustain points and an arpeggiator break carry filled flags on a staff from the top of the
// view, two on one point stacked; a left drag on an LFO's output moves its phase by the
// cycles dragged (eighths with snapping), one undo step each, and Alt with the right button
// puts the phase back to 0; the LFO's output is drawn under its depth curve at its phase.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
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
  // A speed knob's period in curve time: 625 / (10001^(speed / 65536) - 1).
  static double KnobPeriod(int32_t speed) { return 625 / (std::pow(10001.0, speed / 65536.0) - 1); }
  static int32_t SpeedForPeriod(double period) {
    return int32_t(std::lround(65536 * std::log(625 / period + 1) / std::log(10001.0)));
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
                // Snapping as the case asks: the dialog remembers it where a settings store is.
                if (Ed()->SnapBtn->Down() != d.Snap) ClickOn(Ed()->SnapBtn);
                // A period of about 40 pixels: drags of a few cycles and a fraction.
                auto& l = static_cast<TMLFO&>(*Ed()->Envelope());
                l.SpeedKnob = SpeedForPeriod(40 * Ed()->TimePerPixel);
                l.Recalculate();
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
                // The cycles dragged: the travel's time over the speed knob's period.
                double cycles = d.Pixels * Ed()->TimePerPixel / KnobPeriod(l.SpeedKnob);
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

TEST_F(CurveMarkers, AnLFOsOutputIsDrawnAtItsPhaseScaledByItsDepth) {
  // Full depth over the whole view, the default shape (a triangle rising from 0 at phase 0).
  TMLFO lfo;
  lfo.Points.clear();
  lfo.AddPoint(0, 1.0f, 0);
  lfo.AddPoint(1000, 1.0f, 0);
  struct TProbe {
    double Cycle, Phase, Value;  // where in the first cycle, the phase offset, the shape's value
  };
  const TProbe probes[] = {{0.125, 0, 0.5}, {0.375, 0, 0.5}, {0.625, 0, -0.5}, {0.875, 0, -0.5},
                           {0.125, 0.25, 0.5}, {0.375, 0.25, -0.5}, {0.625, 0.5, 0.5}};
  struct TSeen {
    int32_t X = 0, Expected = 0, Mirror = 0, Tolerance = 0;
    bool Found = false, MirrorFound = false;
  };
  std::vector<TSeen> seen;
  uint32_t rendered = 0;
  Run(lfo, {[&] {
    auto& l = static_cast<TMLFO&>(*Ed()->Envelope());
    l.Points[1].TimeOffset = float(4000 * Ed()->TimePerPixel);
    // A period of about 120 pixels: steep slopes that cover whole pixels.
    const double period = 120 * Ed()->TimePerPixel;
    l.SpeedKnob = SpeedForPeriod(period);
    const double p = KnobPeriod(l.SpeedKnob) / Ed()->TimePerPixel;
    rendered = SwapRB(ColorAdd(Ed()->BaseColour, -16)) | 0xFF000000u;
    for (const TProbe& pr : probes) {
      l.SetPhaseOffset(pr.Phase);
      l.Recalculate();
      TDIB* b = Repaint();
      ASSERT_NE(b, nullptr);
      const double x0 = std::floor(Ed()->VisPoints[0].X);
      const double c = Ed()->LevelToY(0.5);
      // The depth's row moved two pixels towards the centre.
      const double a = c - (Ed()->LevelToY(1.0) + 2);
      TSeen s;
      s.X = int32_t(std::lround(x0 + pr.Cycle * p));
      s.Expected = int32_t(std::lround(c - pr.Value * a));
      s.Mirror = int32_t(std::lround(c + pr.Value * a));
      // One pixel's travel of the slope, and a row of anti-aliasing.
      s.Tolerance = int32_t(std::ceil(4 * a / p)) + 1;
      for (int32_t y = s.Expected - s.Tolerance; y <= s.Expected + s.Tolerance; ++y)
        s.Found = s.Found || (b->GetPixel(s.X, y) | 0xFF000000u) == rendered;
      for (int32_t y = s.Mirror - s.Tolerance; y <= s.Mirror + s.Tolerance; ++y)
        s.MirrorFound = s.MirrorFound || (b->GetPixel(s.X, y) | 0xFF000000u) == rendered;
      seen.push_back(s);
    }
  }});
  ASSERT_EQ(seen.size(), std::size(probes));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "probe " << i << " at x " << seen[i].X << ", row " << seen[i].Expected
                                    << " +-" << seen[i].Tolerance);
    EXPECT_TRUE(seen[i].Found);
    EXPECT_FALSE(seen[i].MirrorFound);
  }
}

}  // namespace
}  // namespace kw
