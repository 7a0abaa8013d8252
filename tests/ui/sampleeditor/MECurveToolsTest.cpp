// The curve tools' dialogs, opened from the curve options menu of the "Mapping" dialog on the
// headless backend and driven by scripted steps in their modal loops: level scaling, point
// decimation, smoothing with linked controls and the step sequence generator. Live tools
// change the curve while open, put it back on cancel and leave one undo step when accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/MEnvelope.h"
#include "audio/MMap.h"
#include "core/QmLibrary.h"
#include "core/Stream.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickTabSelector.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Graphics.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/EnvMapForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEArpToolForm.h"
#include "ui/sampleeditor/tools/MEDecimateToolForm.h"
#include "ui/sampleeditor/tools/MEEnvFilterToolForm.h"
#include "ui/sampleeditor/tools/MEScaleToolForm.h"
#include "ui/sampleeditor/tools/MESmoothToolForm.h"

namespace kw {
namespace {

class CurveTools : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    ResetArpPattern();
  }
  void TearDown() override {
    headless::ClearScript();
    ResetArpPattern();
    TWinFixture::TearDown();
  }
  static TMEnvEditor* Ed() { return MappingDialog->MEnvEditor; }
  // The steps run in the mapping dialog's loop (and in the tool dialog's once it is open);
  // whatever is still open afterwards is cancelled, and the mapping dialog is accepted.
  static void Run(TCustomMEnvelope& curve, const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] {
      if (ActiveToolForm) ActiveToolForm->ModalResult = mrCancel;
    });
    headless::Script([] {
      CloseOpenQuickPopup();
      if (MappingDialog) MappingDialog->ModalResult = mrOk;
    });
    ShowMappingDialog("", curve);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    EXPECT_EQ(ActiveToolForm, nullptr);
  }
  // Steps opening the options menu by its button and clicking an item of it.
  static std::vector<std::function<void()>> Open(const std::string& caption) {
    return {[] {
              TQuickBtn* b = Ed()->MenuBtn;
              const TPoint p = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
              headless::Click(p.X, p.Y);
            },
            [caption] {
              TQuickPopupMenu* m = GetOpenQuickPopup();
              TQuickPopupMenuWindow* w = m ? m->TopWindow() : nullptr;
              for (int32_t k = 0; w && k < w->ShownItem()->Count(); ++k) {
                TMenuItem* item = w->ShownItem()->Items(k);
                if (item->Caption() != caption || !item->Visible()) continue;
                const TRect r = w->ItemScreenRect(item);
                headless::Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
                return;
              }
              ADD_FAILURE() << "no open menu item " << caption;
              CloseOpenQuickPopup();
            }};
  }
  template <class T>
  static T* Tool() {
    return dynamic_cast<T*>(ActiveToolForm);
  }
  static std::vector<float> Values(const TCustomMEnvelope& e) {
    std::vector<float> v;
    for (const TMEnvPoint& p : e.Points) v.push_back(p.Value);
    return v;
  }
  static std::vector<uint8_t> Bytes(const TCustomMEnvelope& e) {
    TMemoryStream m;
    e.Write(m);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
  }
  // A map with points at the given values, evenly spread over its length.
  static void SetValues(TMMap& map, const std::vector<float>& values) {
    map.ClearPoints();
    map.ClearMarkers();
    for (size_t i = 0; i < values.size(); ++i)
      map.AddPoint(i == 0 ? 0.0 : 1.0 / double(values.size() - 1), values[i], 0);
    map.Recalculate();
  }
};

TEST_F(CurveTools, APressOnTheFiltersImpulseHeadingOpensAShapeFileIntoItsEditor) {
  test::TTempDir dir;
  TMMap file;
  SetValues(file, {0.25f, 0.75f, 0.25f});
  SaveLoadEnvelopeFile(file, dir.File("peak.ziv"), true);
  TMMap map;
  SetValues(map, {0.0f, 1.0f});
  std::vector<float> before, opened;
  std::vector<std::function<void()>> s = Open("Filte&r...");
  s.push_back([&] {
    auto* t = Tool<TMEEnvFilterToolForm>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->ImpulseBox, nullptr);
    EXPECT_EQ(t->ImpulseBox->Caption(), "Impulse");
    before = Values(t->Shape());
    const TPoint p = t->ImpulseBox->ClientToScreen({4, t->ImpulseBox->Height() / 2});
    headless::Click(p.X, p.Y);
  });
  s.push_back([&] {
    auto* f = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
    ASSERT_NE(f, nullptr);
    f->FileNameEdit->SetText(dir.File("peak.ziv"));
  });
  s.push_back([] { headless::KeyPress(VK_RETURN); });
  s.push_back([&] { opened = Values(Tool<TMEEnvFilterToolForm>()->Shape()); });
  s.push_back([] { headless::KeyPress(VK_ESCAPE); });
  Run(map, s);
  EXPECT_NE(before, opened);
  EXPECT_EQ(opened, (std::vector<float>{0.25f, 0.75f, 0.25f}));
  // Cancelled: the curve the filter worked on is as it was.
  EXPECT_EQ(Values(map), (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(CurveTools, TheScaleDialogsSlidersTravelWholeNumbersOfTheirSteps) {
  TMMap map;
  SetValues(map, {0.0f, 1.0f});
  std::vector<int32_t> travels;
  std::vector<std::function<void()>> s = Open("Scale &levels...");
  s.push_back([&] {
    auto* t = Tool<TMEScaleToolForm>();
    ASSERT_NE(t, nullptr);
    for (TVectorSlider* w : {t->MulWheel, t->OfsWheel, t->CenterWheel}) travels.push_back(w->TravelPixels());
  });
  s.push_back([] { headless::KeyPress(VK_ESCAPE); });
  Run(map, s);
  ASSERT_EQ(travels.size(), 3u);
  EXPECT_GT(travels[0], 0);
  EXPECT_EQ(travels[0] % 16, 0) << travels[0];
  EXPECT_EQ(travels[1] % 16, 0) << travels[1];
  EXPECT_EQ(travels[2] % 8, 0) << travels[2];
}

// ---- level scaling ----------------------------------------------------------------------

TEST_F(CurveTools, ScalingMapsEveryPointThroughCentreMultiplierAndOffset) {
  const std::vector<float> in = {0.0f, 0.25f, 0.5f, 0.8f, 1.0f};
  struct TCase {
    const char* Name;
    int32_t Center, Mul, Offset;
    std::vector<float> Out;
  } cases[] = {
      // The defaults on a curve centred at 0 leave every point.
      {"defaults", 0, 8192, 0, in},
      {"defaults, centre 0.5", 4096, 8192, 0, in},
      // Multiplier 0: every point on the centre plus the offset.
      {"mul 0", 4096, 0, 1024, {0.625f, 0.625f, 0.625f, 0.625f, 0.625f}},
      // Multiplier -1 mirrors around the centre.
      {"mirror", 4096, -8192, 0, {1.0f, 0.75f, 0.5f, 0.2f, 0.0f}},
      // Results are held to 0..1.
      {"clamped", 4096, 16384, 0, {0.0f, 0.0f, 0.5f, 1.0f, 1.0f}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMMap map;
    SetValues(map, in);
    ScaleCurveLevels(map, c.Center, c.Mul, c.Offset, 0);
    const std::vector<float> out = Values(map);
    ASSERT_EQ(out.size(), c.Out.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.Out[i], 1e-6) << i;
  }
}

TEST_F(CurveTools, ScaleLevelsFromTheMenuIsLiveRestoresOnEscapeAndKeepsOneStepWhenAccepted) {
  TMMap map;
  SetValues(map, {0.2f, 0.9f, 0.4f});
  const std::vector<uint8_t> before = Bytes(map);
  std::vector<float> live, afterEscape;
  int32_t steps = -1, stepsAfter = -1, centre = -1;
  std::vector<std::function<void()>> s = Open("Scale &levels...");
  s.push_back([&] {
    steps = Ed()->UndoCount();
    auto* t = Tool<TMEScaleToolForm>();
    ASSERT_NE(t, nullptr);
    centre = t->CenterWheel->Value();
    // Mirrored around the middle while the dialog is open.
    t->CenterWheel->SetValue(4096, true);
    t->MulWheel->SetValue(-8192, true);
    live = Values(*Ed()->Envelope());
  });
  s.push_back([] { headless::KeyPress(VK_ESCAPE); });
  s.push_back([&] {
    afterEscape = Values(*Ed()->Envelope());
    stepsAfter = Ed()->UndoCount();
  });
  Run(map, s);
  EXPECT_EQ(centre, 0);
  ASSERT_EQ(live.size(), 3u);
  EXPECT_NEAR(live[0], 0.8f, 1e-6);
  EXPECT_NEAR(live[1], 0.1f, 1e-6);
  EXPECT_EQ(afterEscape, (std::vector<float>{0.2f, 0.9f, 0.4f}));
  EXPECT_EQ(stepsAfter, steps);
  EXPECT_EQ(Bytes(map), before);

  // Accepted by Enter: the result stays with one step named after the tool.
  std::string undo;
  std::vector<float> undone;
  s = Open("Scale &levels...");
  s.push_back([] { Tool<TMEScaleToolForm>()->OfsWheel->SetValue(2048, true); });
  s.push_back([] { headless::KeyPress(VK_RETURN); });
  s.push_back([&] {
    bool enabled = false;
    undo = Ed()->UndoMenuCaption(enabled);
    stepsAfter = Ed()->UndoCount();
  });
  Run(map, s);
  EXPECT_EQ(undo, "&Undo scale levels");
  EXPECT_EQ(stepsAfter, steps + 1);
  EXPECT_NEAR(map.Points[0].Value, 0.45f, 1e-6);
  EXPECT_NEAR(map.Points[1].Value, 1.0f, 1e-6);
}

// ---- decimation and smoothing ---------------------------------------------------------------

TEST_F(CurveTools, TheDecimationThresholdRunsFromZeroThroughAboutFourThousandthsToOneAndAQuarter) {
  EXPECT_EQ(DecimationThreshold(0, 0, 1000), 0.0);
  EXPECT_NEAR(DecimationThreshold(500, 0, 1000), 0.0039, 0.0001);
  EXPECT_NEAR(DecimationThreshold(1000, 0, 1000), 1.25, 0.001);
  EXPECT_NEAR(DecimationThreshold(0, -1000, 1000), DecimationThreshold(500, 0, 1000), 1e-12);
}

TEST_F(CurveTools, DecimateAtZeroDropsOnlyRedundantPointsAndHigherThinsTheCurve) {
  // Two flat runs hold a redundant point each; the bends stay at 0.
  const std::vector<float> in = {0.2f, 0.2f, 0.2f, 0.7f, 0.5f, 0.5f, 0.5f, 0.52f, 0.1f};
  TMMap map;
  SetValues(map, in);
  std::vector<float> atZero, atTop;
  std::vector<std::function<void()>> s = Open("&Decimate points...");
  s.push_back([&] {
    auto* t = Tool<TMEDecimateToolForm>();
    ASSERT_NE(t, nullptr);
    t->AmtWheel->SetValue(0, true);
    atZero = Values(*Ed()->Envelope());
    t->AmtWheel->SetValue(1000, true);
    atTop = Values(*Ed()->Envelope());
  });
  Run(map, s);
  EXPECT_EQ(atZero, (std::vector<float>{0.2f, 0.2f, 0.7f, 0.5f, 0.5f, 0.52f, 0.1f}));
  EXPECT_LT(atTop.size(), atZero.size());
  // Cancelled: every point is back.
  EXPECT_EQ(Values(map), in);
}

TEST_F(CurveTools, SmoothUpWithTheLinkMovesTheReleaseWithTheAttack) {
  TMEnvelope e;
  e.ClearPoints();
  e.AddPoint(0, 0.0f, 0);
  e.AddPoint(0.5, 0.0f, 0);
  e.AddPoint(0, 1.0f, 0);
  e.AddPoint(0.5, 1.0f, 0);
  e.Recalculate();
  int32_t linked = -1, unlinked = -1, slope = -1;
  bool changed = false;
  std::vector<std::function<void()>> s = Open("S&mooth up...");
  s.push_back([&] {
    auto* t = Tool<TMESmoothToolForm>();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->LinkBox->Down());
    t->AttWheel->SetValue(250, true);
    linked = t->DecWheel->Value();
    t->AttSlopeWheel->SetValue(800, true);
    slope = t->DecSlopeWheel->Value();
    t->LinkBox->SetDown(false);
    t->AttWheel->SetValue(700, true);
    unlinked = t->DecWheel->Value();
    // A high threshold runs at once: the step into 1 is no longer a jump.
    changed = Ed()->Envelope()->Points.size() != 4 || Ed()->Envelope()->GetValueAt(0.5) > 0.01f;
  });
  Run(e, s);
  EXPECT_EQ(linked, 250);
  EXPECT_EQ(slope, 800);
  EXPECT_EQ(unlinked, 250);
  EXPECT_TRUE(changed);
}

// ---- the curve filter ------------------------------------------------------------------------

TEST_F(CurveTools, TheFilterKernelIsAnOddNumberOfPointsAndAtLeastThree) {
  struct TCase {
    int32_t Width, Points;
  } cases[] = {{0, 3}, {54, 3}, {60, 5}, {300, 91}, {500, 251}, {1000, 1001}};
  for (const TCase& c : cases) EXPECT_EQ(EnvFilterKernelLength(c.Width), c.Points) << c.Width;
}

TEST_F(CurveTools, TheBuildWritesTheFilterAndBlurShapes) {
  const std::string folder = ProgramFolder() + "Data/System/Articulator/Maps/";
  TMMap filter, blur;
  filter.ClearPoints();
  blur.ClearPoints();
  SaveLoadEnvelopeFile(filter, folder + "Env filter - Default.ziv", false);
  SaveLoadEnvelopeFile(blur, folder + "Blur - Default.ziv", false);
  filter.Recalculate();
  blur.Recalculate();
  EXPECT_EQ(Values(filter), (std::vector<float>{0.0f, 1.0f, 0.0f}));
  EXPECT_NEAR(filter.GetPointTime(1), 0.5, 1e-9);
  EXPECT_EQ(Values(blur), (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(CurveTools, FilterFromTheMenuSmoothsAStepAndItsShapeCarriesOver) {
  TMMap map;
  SetValues(map, {0.0f, 0.0f, 1.0f});
  // A step at the middle: 0 up to 0.5, then 1.
  map.Points[2].TimeOffset = 0;
  map.AddPoint(0.5, 1.0f, 0);
  map.Recalculate();
  float before = -1, middle = -1, early = -1, late = -1;
  std::vector<std::function<void()>> s = Open("Filte&r...");
  s.push_back([&] {
    auto* t = Tool<TMEEnvFilterToolForm>();
    ASSERT_NE(t, nullptr);
    before = Ed()->Envelope()->GetValueAt(0.45);
    // A wide kernel waits for the timer; its tick runs the filter.
    t->WidthWheel->SetValue(300, true);
    t->UpdateTimerTimer(nullptr);
    const TCustomMEnvelope& e = *Ed()->Envelope();
    middle = e.GetValueAt(0.5);
    early = e.GetValueAt(0.2);
    late = e.GetValueAt(0.8);
    // The shape is edited in the dialog: a flat line at half level.
    TMMap& shape = t->Shape();
    for (TMEnvPoint& p : shape.Points) p.Value = 0.5f;
    shape.Recalculate();
  });
  s.push_back([] { headless::KeyPress(VK_ESCAPE); });
  std::vector<float> carried;
  const std::vector<std::function<void()>> again = Open("Filte&r...");
  s.insert(s.end(), again.begin(), again.end());
  s.push_back([&] { carried = Values(Tool<TMEEnvFilterToolForm>()->Shape()); });
  Run(map, s);
  EXPECT_NE(before, middle);
  EXPECT_NEAR(middle, 0.5f, 0.1f);
  EXPECT_NEAR(early, 0.0f, 0.02f);
  EXPECT_NEAR(late, 1.0f, 0.02f);
  ASSERT_FALSE(carried.empty());
  for (float v : carried) EXPECT_EQ(v, 0.5f);
  // Both dialogs were cancelled: the step is as it was.
  EXPECT_EQ(Values(map), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
}

// ---- the sequence generator ---------------------------------------------------------------

struct TStepPoint {
  double Time;
  float Value;
  uint8_t Marker;
};

std::vector<TStepPoint> PointsOf(const TCustomMEnvelope& e) {
  std::vector<TStepPoint> v;
  for (int32_t i = 0; i <= e.LastIndex(); ++i)
    v.push_back({e.GetPointTime(i), e.Points[size_t(i)].Value, e.Points[size_t(i)].ArpBreak});
  return v;
}

TEST_F(CurveTools, SequencesFollowTheStepPattern) {
  TMEArpSettings p;

  // All steps off: the curve's reset shape.
  {
    TArpPattern pattern = ArpPattern();
    for (TArpStep& s : pattern) s.Columns[0] = 0;
    TMEnvelope e, reset;
    e.InsertPoint(0.3, 0.2f, 0);
    reset.Reset();
    CreateSequence(e, pattern, p);
    EXPECT_EQ(Values(e), Values(reset));
  }
  // Steps 1-8 on with the defaults at 0.5 per step: the closing point at 4.0, value 0; every
  // step starts at 0 and peaks at full level.
  {
    TMEnvelope e;
    CreateSequence(e, ArpPattern(), p);
    const std::vector<TStepPoint> v = PointsOf(e);
    ASSERT_FALSE(v.empty());
    EXPECT_NEAR(v.back().Time, 4.0, 1e-5);
    EXPECT_EQ(v.back().Value, 0.0f);
    int32_t peaks = 0;
    for (const TStepPoint& x : v) peaks += x.Value == 1.0f;
    EXPECT_EQ(peaks, 8);
    // The decay reaches the sustain: 0.8 x 32768 / 32768.
    EXPECT_NEAR(e.Points[2].Value, 0.8f, 1e-6);
  }
  // Ping-pong over three steps plays 1, 2, 3, 3, 2, 1: the peaks carry the steps' levels.
  {
    TArpPattern pattern = ArpPattern();
    for (int32_t i = 0; i < 32; ++i) pattern[size_t(i)].Columns[0] = i < 3 ? 1 : 0;
    for (int32_t i = 0; i < 3; ++i) pattern[size_t(i)].Columns[2] = 16384 * (i + 1);
    TMEArpSettings pp = p;
    pp.Mode = 1;
    TMEnvelope e;
    CreateSequence(e, pattern, pp);
    std::vector<float> peaks;
    for (size_t i = 1; i < e.Points.size(); ++i)
      if (e.Points[i - 1].Value == 0 && e.Points[i].Value > 0) peaks.push_back(e.Points[i].Value);
    EXPECT_EQ(peaks, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.75f, 0.5f, 0.25f}));
    EXPECT_NEAR(e.GetLength(), 3.0, 1e-5);
  }
  // A stick step and then an on step: no return to 0 between the first peak and the second
  // step's sustain.
  {
    TArpPattern pattern = ArpPattern();
    for (int32_t i = 0; i < 32; ++i) pattern[size_t(i)].Columns[0] = i == 0 ? 3 : i == 1 ? 1 : 0;
    TMEnvelope e;
    CreateSequence(e, pattern, p);
    const std::vector<TStepPoint> v = PointsOf(e);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0].Value, 0.0f);
    EXPECT_EQ(v[1].Value, 1.0f);
    // Next: the second step's sustain, at 0.5 + 0.25.
    EXPECT_NEAR(v[2].Time, 0.75, 1e-6);
    EXPECT_NEAR(v[2].Value, 0.8f, 1e-6);
  }
  // Swing 1000 at 0.5: even steps 0.875 long, odd ones 0.125.
  {
    TArpPattern pattern = ArpPattern();
    for (int32_t i = 0; i < 32; ++i) pattern[size_t(i)].Columns[0] = i < 4 ? 1 : 0;
    TMEArpSettings sp = p;
    sp.Swing = 1000;
    TMEnvelope e;
    CreateSequence(e, pattern, sp);
    std::vector<double> starts;
    for (size_t i = 1; i < e.Points.size(); ++i)
      if (e.Points[i].Value > 0 && e.Points[i - 1].Value == 0) starts.push_back(e.GetPointTime(int32_t(i) - 1));
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_NEAR(starts[1] - starts[0], 0.875, 1e-6);
    EXPECT_NEAR(starts[2] - starts[1], 0.125, 1e-6);
    EXPECT_NEAR(starts[3] - starts[2], 0.875, 1e-6);
  }
  // Increment 5 on a curve with increments: two points at the step's start, both marked 3.
  {
    TArpPattern pattern = ArpPattern();
    for (int32_t i = 0; i < 32; ++i) pattern[size_t(i)].Columns[0] = i == 0 ? 1 : 0;
    pattern[0].Columns[1] = 5;
    TMEnvelope e;
    e.Flags |= kEnvKeepArpBreaks;
    CreateSequence(e, pattern, p);
    ASSERT_GE(e.Points.size(), 3u);
    EXPECT_EQ(e.GetPointTime(1), 0.0);
    EXPECT_EQ(e.Points[0].ArpBreak, 3);
    EXPECT_EQ(e.Points[1].ArpBreak, 3);
    EXPECT_EQ(e.Points[2].ArpBreak, 0);
  }
}

TEST_F(CurveTools, CreateSequenceFromTheMenuFollowsAStepClickAndRestoresOnCancel) {
  TMEnvelope e;
  e.InsertPoint(0.3, 0.2f, 0);
  e.Recalculate();
  const std::vector<uint8_t> before = Bytes(e);
  double length = 0, longer = 0;
  int32_t state = -1;
  std::vector<std::function<void()>> s = Open("Create se&quence...");
  s.push_back([&] {
    ASSERT_NE(Tool<TMEArpToolForm>(), nullptr);
    length = Ed()->Envelope()->GetLength();
    // A left click on the ninth step turns it on: the sequence grows by a step.
    TQuickPaintBox* v = Tool<TMEArpToolForm>()->StepVisual;
    const TPoint p = v->ClientToScreen({int32_t(v->Width() * 8.5 / 32), v->Height() / 2});
    headless::Click(p.X, p.Y);
  });
  s.push_back([&] {
    state = ArpPattern()[8].Columns[0];
    longer = Ed()->Envelope()->GetLength();
  });
  Run(e, s);
  EXPECT_NEAR(length, 4.0, 1e-5);
  EXPECT_EQ(state, 1);
  EXPECT_NEAR(longer, 4.5, 1e-5);
  // Cancelled: the curve is as it was; the pattern stays as edited.
  EXPECT_EQ(Bytes(e), before);
  EXPECT_EQ(ArpPattern()[8].Columns[0], 1);
}

TEST_F(CurveTools, TheLevelViewPaintsTheSelectedColumnAndTheWheelChoosesIt) {
  TMEnvelope e;
  e.Recalculate();
  int32_t pressed = -1, neighbour = -1, column = -1, painted = -1;
  float peak = -1;
  // The tabs' colour (BGR) and an idle tab's, for the attack levels and then the decay slopes.
  TColor attackColour = -1, attackTab = -1, decayColour = -1, decayTab = -1;
  std::vector<std::function<void()>> s = Open("Create se&quence...");
  s.push_back([&] {
    auto* t = Tool<TMEArpToolForm>();
    ASSERT_NE(t, nullptr);
    attackColour = t->TargetSelect->Color();
    attackTab = t->TargetSelect->GetBtn(2)->Color();
    // Shift and a left press at the bottom of the second step: its attack level only.
    TQuickPaintBox* v = t->LevelVisual;
    const TPoint p = v->ClientToScreen({int32_t(v->Width() * 1.5 / 32), v->Height() - 1});
    headless::MouseMove(p.X, p.Y);
    headless::Key(VK_SHIFT, true);
    headless::MouseButton(0, true);
    headless::MouseButton(0, false);
    headless::Key(VK_SHIFT, false);
  });
  s.push_back([&] {
    pressed = ArpPattern()[1].Columns[2];
    neighbour = ArpPattern()[2].Columns[2];
    // The second step's peak follows at once.
    peak = 0;
    for (int32_t k = 0; k < 50; ++k) peak = std::max(peak, Ed()->Envelope()->GetValueAt(0.5 + k * 0.01));
    // The wheel turned down over the dialog: the level view edits the decay slopes.
    auto* t = Tool<TMEArpToolForm>();
    const TPoint c = t->StepVisual->ClientToScreen({4, 4});
    headless::MouseMove(c.X, c.Y);
    headless::Wheel(-120);
  });
  s.push_back([&] {
    auto* t = Tool<TMEArpToolForm>();
    column = t->TargetColumn();
    decayColour = t->TargetSelect->Color();
    decayTab = t->TargetSelect->GetBtn(0)->Color();
    // A left drag at the top over steps 4 to 6 paints their decay slopes to the full value.
    TQuickPaintBox* v = t->LevelVisual;
    const TPoint a = v->ClientToScreen({int32_t(v->Width() * 3.5 / 32), 0});
    const TPoint b = v->ClientToScreen({int32_t(v->Width() * 5.5 / 32), 0});
    headless::MouseMove(a.X, a.Y);
    headless::MouseButton(0, true);
    headless::MouseMove(b.X, b.Y);
    headless::MouseButton(0, false);
  });
  s.push_back([&] { painted = ArpPattern()[4].Columns[3]; });
  Run(e, s);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(neighbour, 65536);
  EXPECT_EQ(peak, 0.0f);
  EXPECT_EQ(column, 3);
  // The column colours 0xFF9555 and 0xAAFF55 scaled by 300/256 (channels held at 255).
  EXPECT_EQ(attackColour, TColor(0x63AEFF));
  EXPECT_EQ(attackTab, attackColour);
  EXPECT_EQ(decayColour, TColor(0x63FFC7));
  EXPECT_EQ(decayTab, decayColour) << "the tabs follow the new colour at once";
  EXPECT_EQ(painted, 65536);
  EXPECT_EQ(ArpPattern()[3].Columns[3], 65536);
  EXPECT_EQ(ArpPattern()[6].Columns[3], 32768);
}

}  // namespace
}  // namespace kw
