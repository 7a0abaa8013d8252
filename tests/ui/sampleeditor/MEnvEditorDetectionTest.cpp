// The audio editor's detection commands run from its "&Regions" and "&Tools" menus and keys:
// onset slicing agrees with aubio's onset tool and never doubles its markers, grid slicing,
// beat and pitch detection through the scripted library, zero-crossing checks and the noise
// threshold with its mark over the waveform.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVSample.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinHeadless.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "ui/sampleeditor/AudioEditorFixture.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

constexpr uint32_t kVkCtrl = 0x11, kVkAlt = 0x12;

struct TDetectionHints {
  std::vector<std::string> Texts;
  void Show(TObject*, const std::string& s) { Texts.push_back(s); }
};

class AudioEditorDetection : public test::TAudioEditorFixture {
 protected:
  void SetUp() override {
    TAudioEditorFixture::SetUp();
    Ed->OnShowHint = MakeEvent<&TDetectionHints::Show>(&Hints);
  }
  // A mono float sample of the given values.
  void SetMono(const std::vector<float>& values) {
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(int32_t(values.size()), true);
    for (size_t i = 0; i < values.size(); ++i) s.SetValue(int32_t(i), 0, values[i]);
    s.ClearRegions(0xFF);
    Ed->RefreshMetrics();
  }
  void SelectFrames(int32_t first, int32_t last) {
    Ed->SetSelection(Ed->FramesToTime(first), Ed->FramesToTime(double(last) + 1));
  }
  std::vector<int32_t> MarkerStarts() const {
    std::vector<int32_t> starts;
    for (const TWAVRegion& r : Form->Sample().Regions) starts.push_back(r.RegionStart);
    return starts;
  }
  TDetectionHints Hints;
};

std::vector<double> AubioOnsetTimes(const std::string& file) {
  std::string out;
  if (!test::RunToolOutput("aubioonset", {"-i", file}, out)) return {};
  std::vector<double> times;
  std::istringstream in(out);
  for (double t; in >> t;) times.push_back(t);
  return times;
}

TEST_F(AudioEditorDetection, MediumAutoSlicingOfAClickTrainMeetsAubioonsetAndASecondRunDoublesNothing) {
  if (test::FindProgram("sox").empty() || test::FindProgram("aubioonset").empty())
    GTEST_SKIP() << "sox or aubio-tools is not installed";
  // Eight 20 ms clicks 0.5 s apart, the first at 0.25 s (shorter ones are below the onset
  // tool's analysis window).
  const std::string file = SoxFile("clicks.wav", {"-b", "32", "-e", "floating-point", "-c", "1"},
                                   {"synth", "0.02", "sine", "3000", "vol", "0.8", "pad", "0.25", "0.23",
                                    "repeat", "7"});
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(Form->OpenFile(file));
  const std::vector<double> theirs = AubioOnsetTimes(file);
  ASSERT_EQ(theirs.size(), 8u);

  ClickMenuPath({"&Regions", "&Medium auto-slicing"});
  const TWAVSample& s = Form->Sample();
  ASSERT_EQ(s.Regions.size(), theirs.size());
  for (size_t i = 0; i < theirs.size(); ++i) {
    EXPECT_NEAR(s.Regions[i].RegionStart / s.SampleRate, theirs[i], 0.010) << "onset " << i;
    EXPECT_EQ(s.Regions[i].RegionEnd, kRegionNoEnd);
    EXPECT_EQ(s.Regions[i].RegionType, kRegionBeat);
  }
  ASSERT_FALSE(Hints.Texts.empty());
  EXPECT_EQ(Hints.Texts.back(), "Found 8 slices");
  EXPECT_TRUE(Ed->ViewPointsBtn->Down());

  // Alt+S again over the same range: the first run's markers give way.
  const std::vector<int32_t> first = MarkerStarts();
  Keys({kVkAlt}, 'S');
  EXPECT_EQ(MarkerStarts(), first);
  // Each run is one undo step: two steps back leave the file's regions (none).
  Keys({kVkCtrl}, 'Z');
  EXPECT_EQ(MarkerStarts(), first);
  Ed->UndoBack();
  EXPECT_TRUE(Form->Sample().Regions.empty());
}

TEST_F(AudioEditorDetection, TheSliceCountHintAndTheRangeOfAutoSlicing) {
  struct TCase {
    const char* Item;
    bool Selected;    // a selection over the second half
    int32_t Regions;  // regions before: one unnamed marker at frame 100 (purpose beat)
    const char* Hint;
    size_t After;
  } cases[] = {
      {"&Dull auto-slicing", false, 0, "Found 0 slice", 0},
      {"&Sharp auto-slicing", false, 1, "Found 0 slice", 0},  // the old beat marker is in range
      {"&Medium auto-slicing", true, 1, "Found 1 slice", 1},   // outside the selection: it stays
  };
  for (const TCase& c : cases) {
    SetMono(std::vector<float>(44100, 0.0f));
    if (c.Regions) Form->Sample().AddRegion("", 100, kRegionNoEnd);
    Ed->SetSelection(-1, -1);
    if (c.Selected) SelectFrames(22050, 44099);
    Hints.Texts.clear();
    ClickMenuPath({"&Regions", c.Item});
    ASSERT_FALSE(Hints.Texts.empty()) << c.Item;
    EXPECT_EQ(Hints.Texts.back(), c.Hint) << c.Item;
    EXPECT_EQ(Form->Sample().Regions.size(), c.After) << c.Item;
  }
  // An empty sample: nothing, not even an undo step.
  Form->Sample().SetLength(0, true);
  Ed->RefreshMetrics();
  const int32_t steps = Ed->UndoCount();
  Ed->AutoSlice(1);
  Ed->GridSlice(1);
  Ed->ZeroCrossRegions();
  EXPECT_EQ(Ed->UndoCount(), steps);
}

TEST_F(AudioEditorDetection, GridSlicingMarksTheGridFromTheRangeStartAndAShortRangeOnce) {
  SetMono(std::vector<float>(4 * 44100, 0.25f));
  Ed->ZoomAll();
  struct TCase {
    const char* Item;
    double Step;  // seconds, read from the time axis
  } cases[] = {{"Small grid-slicing", Ed->TimeAxis.DisplayStep},
               {"Medium grid-slicing", Ed->TimeAxis.BeatSpan},
               {"Large grid-slicing", Ed->TimeAxis.BarSpan > 0 ? Ed->TimeAxis.BarSpan : Ed->TimeAxis.BeatSpan}};
  for (const TCase& c : cases) {
    ASSERT_GT(c.Step, 0) << c.Item;
    Form->Sample().ClearRegions(0xFF);
    SelectFrames(1000, 4 * 44100 - 1);
    ClickMenuPath({"&Regions", c.Item});
    const double frames = Ed->TimeToFrames(c.Step);
    const std::vector<int32_t> starts = MarkerStarts();
    ASSERT_EQ(starts.size(), size_t(std::floor((4 * 44100 - 1 - 1000) / frames)) + 1) << c.Item;
    for (size_t i = 0; i < starts.size(); ++i)
      EXPECT_EQ(starts[i], int32_t(std::lround(1000 + double(i) * frames))) << c.Item << i;
  }
  // Twice over the same range: the same markers.
  const std::vector<int32_t> before = MarkerStarts();
  ClickMenuPath({"&Regions", "Large grid-slicing"});
  EXPECT_EQ(MarkerStarts(), before);
  // A selection shorter than one step: one marker, at its first frame.
  Form->Sample().ClearRegions(0xFF);
  SelectFrames(5000, 5009);
  ClickMenuPath({"&Regions", "Medium grid-slicing"});
  EXPECT_EQ(MarkerStarts(), std::vector<int32_t>{5000});
}

TEST_F(AudioEditorDetection, GridSlicingRefusesAGridOfTenThousandMarkers) {
  // Over 1000 s (at a low rate, to stay small) the finest grid zoomed in deep gives tens of
  // thousands of markers: refused with a hint, the markers and the undo list as they were.
  SetMono(std::vector<float>(1000 * 1000 + 500, 0.25f));
  TWAVSample& s = Form->Sample();
  s.SetSampleRate(0, 1000);
  s.AddRegion("", 5000, kRegionNoEnd);
  Ed->RefreshMetrics();
  Ed->ZoomTime(0, Ed->FramesToTime(200));
  Ed->InvalidateViews();
  Pump();
  ASSERT_GT(Ed->TimeAxis.DisplayStep, 0);
  ASSERT_GE(s.Length / Ed->TimeToFrames(Ed->TimeAxis.DisplayStep), 10000.0);
  const int32_t steps = Ed->UndoCount();
  Hints.Texts.clear();
  ClickMenuPath({"&Regions", "Small grid-slicing"});
  EXPECT_EQ(MarkerStarts(), std::vector<int32_t>{5000});
  EXPECT_EQ(Ed->UndoCount(), steps);
  ASSERT_FALSE(Hints.Texts.empty());
  EXPECT_EQ(Hints.Texts.back(), "Too many slices: zoom out or choose a larger grid");
}

TEST_F(AudioEditorDetection, ZeroCrossCheckMovesBoundsToCrossingsAndNeverAnEndBeforeItsStart) {
  // 100 frames a period: crossings at multiples of 50.
  std::vector<float> sine(44100);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = float(0.5 * std::sin(2 * M_PI * double(i) / 100));
  SetMono(sine);
  TWAVSample& s = Form->Sample();
  s.AddRegion("a", 0, 1013);
  s.AddRegion("b", 2012, 2013);  // both ends snap to the crossing 2000
  s.AddRegion("c", 2520, 4037);
  s.AddRegion("m", 3037, kRegionNoEnd);
  ClickMenuPath({"&Regions", "Zero-cross check all regions"});
  // "b" keeps two frames, and so its place and its name.
  ASSERT_EQ(s.Regions.size(), 4u);
  EXPECT_EQ(s.Regions[0].RegionName, "a");
  EXPECT_EQ(s.Regions[0].RegionStart, 0);  // a start of 0 stays
  EXPECT_EQ(s.Regions[0].RegionEnd, 999);  // the frame after it is the crossing 1000
  EXPECT_EQ(s.Regions[1].RegionName, "b");
  EXPECT_EQ(s.Regions[1].RegionStart, 2000);
  EXPECT_EQ(s.Regions[1].RegionEnd, 2001);
  EXPECT_EQ(s.Regions[2].RegionName, "c");
  EXPECT_EQ(s.Regions[2].RegionStart, 2500);
  EXPECT_EQ(s.Regions[2].RegionEnd, 4049);
  EXPECT_EQ(s.Regions[3].RegionStart, 3050);
  EXPECT_EQ(s.Regions[3].RegionEnd, kRegionNoEnd);
  Keys({kVkCtrl}, 'Z');
  EXPECT_EQ(s.Regions[0].RegionEnd, 1013);
}

TEST_F(AudioEditorDetection, TheNoiseThresholdComesFromTheSelectionAndItsMarkShowsOverTheWaveform) {
  struct TCase {
    float Level;
    float Threshold;
  } cases[] = {{0.0f, 5.9604645e-08f}, {0.1f, 0.11f}};
  for (const TCase& c : cases) {
    std::vector<float> values(44100, 0.9f);
    for (int32_t i = 0; i < 22050; ++i) values[size_t(i)] = i % 2 ? c.Level : -c.Level;
    SetMono(values);
    Ed->ShowNoiseMark(false);
    const int32_t steps = Ed->UndoCount();
    // Without a selection the command does nothing.
    Ed->SetSelection(-1, -1);
    Keys({kVkAlt}, 'N');
    EXPECT_FALSE(Ed->NoiseMarkShown);
    SelectFrames(0, 22049);
    Keys({kVkAlt}, 'N');
    EXPECT_FLOAT_EQ(Ed->NoiseThreshold, c.Threshold);
    EXPECT_TRUE(Ed->NoiseMarkShown);
    EXPECT_TRUE(Ed->ViewNoiseBtn->Down());
    EXPECT_EQ(Ed->UndoCount(), steps);
  }
  // The mark tints the rows within the threshold around the centre, outside the selection too.
  Ed->SetSelection(-1, -1);
  Ed->ZoomAll();
  const int32_t x = Ed->EnvVisual->Width() - 4;
  const int32_t inside = int32_t(Ed->LevelToY(0.5 + 0.11 / 4));
  const int32_t outside = int32_t(Ed->LevelToY(0.5 + 0.11));
  TDIB* shown = Ed->UpdateViewBitmap();
  ASSERT_NE(shown, nullptr);
  const uint32_t inShown = shown->GetPixelColor(x, inside), outShown = shown->GetPixelColor(x, outside);
  // The button hides it again.
  const TPoint p = Ed->ViewNoiseBtn->ClientToScreen({Ed->ViewNoiseBtn->Width() / 2, Ed->ViewNoiseBtn->Height() / 2});
  headless::Click(p.X, p.Y);
  Pump();
  EXPECT_FALSE(Ed->NoiseMarkShown);
  TDIB* hidden = Ed->UpdateViewBitmap();
  EXPECT_NE(hidden->GetPixelColor(x, inside), inShown);
  EXPECT_EQ(hidden->GetPixelColor(x, outside), outShown);
}

TEST_F(AudioEditorDetection, BeatAndPitchDetectionReplaceTheRegionsButNotTheLoop) {
  test::TElastiqueScope library(test::TElastiqueScope::Fake);
  ASSERT_NE(library.State, nullptr);
  for (int i = 0; i < 8; ++i) library.State->Beats.push_back({5000 * i, 120.0f, {}});
  library.State->DownbeatIndex = 0;
  library.State->EstimateAfterFrames = 0;
  SetMono(std::vector<float>(44100, 0.25f));
  TWAVSample& s = Form->Sample();
  s.AddRegion("old", 100, kRegionNoEnd);
  s.SetLoop(0, 999);
  // Nothing found: nothing changes, no undo step, no modified mark.
  {
    const std::vector<elastique::TTrackerBeat> beats = library.State->Beats;
    library.State->Beats.clear();
    library.State->AnalyseResult = 1;
    Ed->AudioModified = false;
    const int32_t steps = Ed->UndoCount();
    ClickMenuPath({"&Regions", "Detect beats"});
    ClickMenuPath({"&Regions", "Detect pitch regions"});
    EXPECT_EQ(Ed->UndoCount(), steps);
    EXPECT_FALSE(Ed->AudioModified);
    ASSERT_EQ(s.Regions.size(), 1u);
    EXPECT_EQ(s.Regions[0].RegionName, "old");
    library.State->Beats = beats;
    library.State->AnalyseResult = 0;
  }
  ClickMenuPath({"&Regions", "Detect beats"});
  ASSERT_EQ(s.Regions.size(), 8u);
  EXPECT_EQ(s.Regions[0].RegionName, "001:01");
  EXPECT_EQ(s.Regions[0].RegionType, kRegionDownbeat);
  EXPECT_EQ(s.Regions[1].RegionStart, 5000);
  EXPECT_EQ(s.Loop.RegionStart, 0);
  EXPECT_DOUBLE_EQ(s.Tempo, 120);

  const auto segment = [](float pitch, int32_t weight, int32_t first, int32_t last) {
    elastique::TPitchSegment p;
    p.Pitch = pitch;
    p.Weight = weight;
    p.FirstFrame = first;
    p.LastFrame = last;
    return p;
  };
  library.State->Segments = {segment(60.0f, 5, 0, 999), segment(64.0f, 9, 1000, 1999)};
  ClickMenuPath({"&Regions", "Detect pitch regions"});
  ASSERT_EQ(s.Regions.size(), 2u);
  // Named as the middle notes they give, 12 below the analyser's notes.
  EXPECT_EQ(s.Regions[0].RegionName, "C4");
  EXPECT_EQ(s.Regions[1].RegionName, "E4");
  EXPECT_EQ(s.Loop.RegionStart, 0);
  Keys({kVkCtrl}, 'Z');
  EXPECT_EQ(s.Regions.size(), 8u);
}

}  // namespace
}  // namespace kw
