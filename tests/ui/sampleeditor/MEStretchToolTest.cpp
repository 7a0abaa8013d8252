// The time stretch / pitch shift tool and its paste variant, opened by their keys in the audio
// editor window and driven in their modal loop: lengths and pitches of sox sines measured by
// numpy and compared with sox's own speed change, the factor limits, the absolute length field,
// the clipboard fitted into a selection, regions carried with the result, the tempo of a whole
// sample, and a library that cannot be opened leaving everything as it was. The claw machine
// (Alt+W) on whole samples with a tempo and on a sox click train measured by aubio. The drum
// stretcher from the tools menu and its paste variant (Shift+T).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/ElastiqueTestSupport.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/QuickRegIniFile.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/base/QuickBtn.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "ui/sampleeditor/AudioEditorFixture.h"
#include "ui/sampleeditor/tools/MEClawToolForm.h"
#include "ui/sampleeditor/tools/MEDrumStretchToolForm.h"
#include "ui/sampleeditor/tools/MEStretchToolForm.h"

namespace kw {
namespace {

// Drives four kinds of tool dialog (stretch, paste stretch, claw machine and drum stretcher)
// through their modal loops and checks what they do to frames, selection, regions and tempo.
// StretchTool supplies the shared steps: fill or load the sample, select frames, run a dialog with
// a callback that sets its controls, then measure the result. The claw and drum fixtures derive
// from it and add their own signals and openers. Most expected values are plain arithmetic on
// 44100 frames per second, with tolerances where resampling, slicing or rounding can move a
// length. Exact comparisons are used for audio outside the edited range.
constexpr uint32_t kVkCtrl = 0x11, kVkShift = 0x10, kVkAlt = 0x12;

// Keeps the latest hint text, replacing any earlier one. Show has the signature of the editor's
// hint event, so an instance must live for as long as it is attached.
struct THintLog {
  std::string Last;
  void Show(TObject*, const std::string& text) { Last = text; }
};

class StretchTool : public test::TAudioEditorFixture {
 protected:
  // Clears what the stretch dialog saved under its two names, so that each test meets the default
  // method and factors again.
  void TearDown() override {
    for (const char* f : {"MEStretchToolForm", "MEPasteStretchToolForm"})
      if (SettingsStore) SettingsStore->EraseSection(std::string("Articulator\\Tools\\") + f);
    TAudioEditorFixture::TearDown();
  }
  // A mono 32-bit float sine made by sox, loaded in the window.
  bool LoadSine(double seconds, double hz) {
    const std::string file = SoxFile("sine.wav", {"-b", "32", "-e", "floating-point", "-c", "1"},
                                     {"synth", ToolNumberText(seconds), "sine", ToolNumberText(hz), "vol", "0.5"});
    return !file.empty() && Form->OpenFile(file);
  }
  // Writes straight into the sample's memory without going through an edit. The format has to be
  // set before the length, because the copy relies on one channel of 4-byte floats filling the
  // buffer exactly.
  void SetFrames(const std::vector<float>& values) {
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(int32_t(values.size()), true);
    std::memcpy(s.Data, values.data(), values.size() * sizeof(float));
    // The editor did not see the direct write, so its measurements are refreshed before a
    // selection is made in time units.
    Ed->RefreshMetrics();
  }
  // Both frame numbers are inclusive, while the editor's selection ends at a time just past the
  // last frame, hence the + 1. SelectFrames(44100, 88199) selects exactly one second.
  void SelectFrames(int32_t first, int32_t last) {
    Ed->SetSelection(Ed->FramesToTime(first), Ed->FramesToTime(double(last) + 1));
  }
  // The stretch dialog opened by its key: Alt+T, or Ctrl+Shift+T for the paste variant.
  void Stretch(const std::function<void(TMEStretchToolForm&)>& set, bool paste = false) {
    RunToolDialog<TMEStretchToolForm>(set, [&] {
      if (paste)
        Keys({kVkCtrl, kVkShift}, 'T');
      else
        Keys({kVkAlt}, 'T');
    });
  }
  // The frequency of the strongest peak of channel 0 (numpy, zero-padded Hann window).
  double PeakHz(const TWAVSample& s) {
    // Returns -1 when the file cannot be written or Python fails, which lies far outside the
    // tolerance of any pitch expected here.
    const std::string raw = Dir.File("peak.f32");
    std::vector<float> v(size_t(s.Length));
    for (int32_t i = 0; i < s.Length; ++i) v[size_t(i)] = s.GetValue(i, 0);
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(v.data(), sizeof(float), v.size(), f);
    std::fclose(f);
    // Padding to 16 times the length makes the bins finer than the signal alone would give. For
    // 22050 frames at 44100 Hz they lie 0.125 Hz apart, well inside the 1 Hz tolerance.
    const std::string script =
        "import sys, numpy as np\n"
        "x = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)\n"
        "n = 16 * len(x)\n"
        "m = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))\n"
        "k = int(np.argmax(m))\n"
        "print(k * float(sys.argv[2]) / n)\n";
    int code = -1;
    const std::string out = test::RunPython(script, {raw, ToolNumberText(s.SampleRate)}, &code);
    return code == 0 ? std::atof(out.c_str()) : -1;
  }
  // Copies the raw sample data, so two states can be compared bit for bit whatever the format.
  static std::vector<uint8_t> Bytes(const TWAVSample& s) {
    return std::vector<uint8_t>(s.Data, s.Data + s.GetDataSize());
  }
};

TEST_F(StretchTool, ResampleAnOctaveUpHalvesTheFramesLikeSoxSpeed) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(LoadSine(1, 440));
  const std::string in = Form->Sample().FileName, ref = Dir.File("speed.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", in, "-b", "32", "-e", "floating-point", ref, "speed", "2"}));
  Stretch([](TMEStretchToolForm& t) {
    // Value 0 picks plain resampling, where pitch and length change together. Twelve semitones up
    // double the speed, so 44100 frames become 22050 and 440 Hz becomes 880 Hz.
    t.StretchModeSelect->SetValue(0, true);
    t.PitchCoarseWheel->SetValue(12, true);
  });
  const TWAVSample& s = Form->Sample();
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "time stretch / pitch shift");
  ASSERT_EQ(s.Length, 22050);
  EXPECT_NEAR(PeakHz(s), 880, 1);
  TWAVSample sox;
  ASSERT_EQ(LoadWAVFile(sox, ref), 0);
  // Sox may round the length differently by one frame. The loop below stays 1000 frames short of
  // the end, so it never reads past the shorter of the two.
  ASSERT_NEAR(sox.Length, s.Length, 1);
  // Away from the ends, where both resamplers see the edge differently.
  double diff = 0, level = 0;
  for (int32_t i = 1000; i < s.Length - 1000; ++i) {
    const double d = s.GetValue(i, 0) - sox.GetValue(i, 0);
    diff += d * d;
    level += double(sox.GetValue(i, 0)) * sox.GetValue(i, 0);
  }
  // Energy of the difference against the energy of sox's result. At -60 dB the two resamplers may
  // differ by about a thousandth in amplitude.
  EXPECT_LT(10 * std::log10(diff / level), -60);
}

struct TLibraryCase {
  // Wheel values on a logarithmic scale where 10000 is one doubling: 0 is a factor of 1, 10000 is
  // 2 and 20000 is 4.
  int32_t TimeMul, PitchMul;
  double Length;  // times the input
  double Hz;
  double HzTolerance;
};

TEST_F(StretchTool, TheLibraryStretchesInTimeAndLimitsThePitchToTenOverTheTime) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  static const TLibraryCase kCases[] = {
      {10000, 0, 2, 440, 2},
      // Time 4 accepted; pitch 4 limited to 10 / 4.
      {20000, 20000, 4, 1100, 3},
  };
  for (const TLibraryCase& c : kCases) {
    // Loads a fresh sine for each case, as the one before has been stretched.
    ASSERT_TRUE(LoadSine(0.5, 440));
    Stretch([&](TMEStretchToolForm& t) {
      EXPECT_EQ(t.StretchModeSelect->Value(), 1) << "e3 generic by default";
      t.TimeMulWheel->SetValue(c.TimeMul, true);
      t.PitchMulWheel->SetValue(c.PitchMul, true);
    });
    const TWAVSample& s = Form->Sample();
    EXPECT_NEAR(s.Length, 22050 * c.Length, 1) << c.TimeMul;
    // In the second case both factors ask for 4, but the pitch is held to 10 / 4 = 2.5, so 440 Hz
    // arrives at 1100 Hz and not at 1760 Hz.
    EXPECT_NEAR(PeakHz(s), c.Hz, c.HzTolerance) << c.TimeMul;
  }
}

TEST_F(StretchTool, AnAbsoluteLengthStretchesTheSelectionToItAndSelectsTheResult) {
  std::vector<float> v(44100);
  // A step of 0.0627 radians per frame is about 440 Hz at 44100 frames per second.
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.5 * std::sin(i * 0.0627));
  SetFrames(v);
  // Turned off so that frames outside the selection can be compared exactly with the input.
  Ed->SetClickFree(false);
  SelectFrames(11025, 11025 + 22050 - 1);
  Stretch([](TMEStretchToolForm& t) {
    t.StretchModeSelect->SetValue(0, true);
    // The field takes milliseconds. The selection is 22050 frames, or 500 ms, so 1000 doubles it
    // to 44100 frames and the sample grows by 22050.
    t.TimeEdit->SetText("1000");
  });
  const TWAVSample& s = Form->Sample();
  EXPECT_EQ(s.Length, 44100 + 22050);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(Ed->GetSelectionFrames(first, last));
  EXPECT_EQ(first, 11025);
  EXPECT_EQ(last, 11025 + 44100 - 1);
  // Before and after the selection the audio is where it was.
  EXPECT_EQ(s.GetValue(11000, 0), v[11000]);
  // Audio behind the selection moves by the 22050 frames gained but keeps its values: the fifth
  // frame from the end is still the fifth from the end.
  EXPECT_EQ(s.GetValue(44100 + 22050 - 5, 0), v[44100 - 5]);
}

TEST_F(StretchTool, PasteStretchFitsTheClipIntoTheSelectionAndInsertsIt) {
  // A 2 s clip on the clipboard, pasted into a 1 s selection of a 3 s sample.
  TWAVSample clip(1, kSampleFloat32, 88200, true);
  // A constant level stays constant when resampled, so the middle of the pasted second can be
  // checked without knowing the phase.
  for (int32_t i = 0; i < clip.Length; ++i) clip.SetValue(i, 0, 0.25f);
  clip.CopyToClipboard(0, clip.Length - 1);
  std::vector<float> v(3 * 44100);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.5 * std::sin(i * 0.0627));
  SetFrames(v);
  Ed->SetClickFree(false);
  SelectFrames(44100, 88199);
  Stretch([](TMEStretchToolForm& t) {
    EXPECT_EQ(t.Caption(), "Paste stretch");
    EXPECT_EQ(t.Name(), "MEPasteStretchToolForm");
    // Insert is on by default. The selection then sets the length to fit and the place to paste,
    // but none of its audio is removed, and three seconds become four.
    EXPECT_TRUE(t.InsBox->Checked());
    t.StretchModeSelect->SetValue(0, true);
  }, true);
  const TWAVSample& s = Form->Sample();
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "paste stretch");
  ASSERT_EQ(s.Length, 4 * 44100);
  // Nothing replaced: the selection's audio follows the inserted second.
  EXPECT_EQ(s.GetValue(44099, 0), v[44099]);
  EXPECT_NEAR(s.GetValue(44100 + 22050, 0), 0.25f, 1e-3);
  // Frame 88300 of the result is frame 44200 of the input, pushed back by the one inserted second.
  EXPECT_EQ(s.GetValue(88200 + 100, 0), v[44100 + 100]);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(Ed->GetSelectionFrames(first, last));
  EXPECT_EQ(first, 44100);
  EXPECT_EQ(last, 88199);
}

TEST_F(StretchTool, RegionsInsideMoveAndScaleThoseOutsideStayOnceAndATempoHalves) {
  std::vector<float> v(2 * 44100, 0.1f);
  SetFrames(v);
  TWAVSample& s = Form->Sample();
  s.AddRegion("before", 1000, 5000);
  s.AddRegion("inside", 30000, 39999);
  s.AddRegion("after", 80000, 85000);
  Ed->SetClickFree(false);
  // Selects the middle second, frames 22050 to 66149. Doubling it adds 44100 frames, so the sample
  // grows from 88200 to 132300.
  SelectFrames(22050, 66149);
  Stretch([](TMEStretchToolForm& t) {
    t.StretchModeSelect->SetValue(0, true);
    t.TimeMulWheel->SetValue(10000, true);
  });
  ASSERT_EQ(s.Length, 2 * 44100 + 44100);
  ASSERT_EQ(s.Regions.size(), 3u);
  EXPECT_EQ(s.Regions[0].RegionName, "before");
  EXPECT_EQ(s.Regions[0].RegionStart, 1000);
  EXPECT_EQ(s.Regions[1].RegionName, "inside");
  // Positions inside scale around the start of the selection: 30000 is 7950 frames in, doubles to
  // 15900 and lands on 37950.
  EXPECT_NEAR(s.Regions[1].RegionStart, 22050 + 2 * (30000 - 22050), 2);
  // A region's end is its last frame, so the exclusive end 40000 is what gets scaled, and 1 is
  // taken off afterwards: 22050 + 2 * 17950 - 1 = 57949.
  EXPECT_NEAR(s.Regions[1].RegionEnd, 22050 + 2 * (40000 - 22050) - 1, 2);
  EXPECT_EQ(s.Regions[2].RegionName, "after");
  // A region behind the selection is shifted by the frames gained and not scaled, so 80000 becomes
  // 124100.
  EXPECT_EQ(s.Regions[2].RegionStart, 80000 + 44100);

  // The whole sample at time 2: the tempo halves.
  s.Tempo = 120;
  // Clears the selection, which makes the tool work on the whole sample. The tempo belongs to the
  // whole sample and is expected to follow the length here.
  Ed->SetSelection(-1, -1);
  Stretch([](TMEStretchToolForm& t) {
    t.StretchModeSelect->SetValue(0, true);
    t.TimeMulWheel->SetValue(10000, true);
  });
  EXPECT_EQ(s.Length, 2 * 3 * 44100);
  EXPECT_DOUBLE_EQ(s.Tempo, 60);
}

TEST_F(StretchTool, WithoutTheLibraryALibraryMethodLeavesEverythingAsItWas) {
  // Held for the length of the test, so the library stays missing while the dialog runs.
  test::TElastiqueScope missing(test::TElastiqueScope::Missing);
  std::vector<float> v(44100);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.5 * std::sin(i * 0.0627));
  SetFrames(v);
  TWAVSample& s = Form->Sample();
  s.Tempo = 120;
  s.AddRegion("r", 10000, 20000);
  s.SetLoop(5000, 30000);
  const std::vector<uint8_t> before = Bytes(s);
  THintLog hints;
  // The window's own handler is kept and put back after the dialog, because hints is a local
  // object and must not be called once the test has returned.
  const TOnMEShowHint shown = Ed->OnShowHint;
  Ed->OnShowHint = MakeEvent<&THintLog::Show>(&hints);
  // No method is chosen here: the default is one that needs the library, which is what makes the
  // stretch fail.
  Stretch([](TMEStretchToolForm& t) { t.TimeMulWheel->SetValue(10000, true); });
  Ed->OnShowHint = shown;
  // A failed stretch must leave the sample data, tempo, regions and loop untouched and tell the
  // user through the hint.
  EXPECT_EQ(Bytes(s), before);
  EXPECT_EQ(s.Tempo, 120);
  ASSERT_EQ(s.Regions.size(), 1u);
  EXPECT_EQ(s.Regions[0].RegionStart, 10000);
  EXPECT_EQ(s.Loop.RegionStart, 5000);
  EXPECT_EQ(hints.Last, kStretchFailedHint);
}

// ---- claw machine ------------------------------------------------------------------------------

class ClawTool : public StretchTool {
 protected:
  // A whole 4 s sample at 120 BPM (eight beats) of a quiet sine.
  void FourSeconds() {
    std::vector<float> v(4 * 44100);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.3 * std::sin(i * 0.0627));
    SetFrames(v);
    Form->Sample().Tempo = 120;
    Ed->SetSelection(-1, -1);
  }
  // The claw machine opened by Alt+W, set and accepted.
  void Claw(const std::function<void(TMEClawToolForm&)>& set) {
    RunToolDialog<TMEClawToolForm>(set, [&] { Keys({kVkAlt}, 'W'); });
  }
};

// Tempo and Length are the expected results. The number of beats stays at eight while the time
// shrinks, so the tempo rises by the inverse of the part kept.
struct TClawCase {
  int32_t Unit, Trash;  // selector values
  double Tempo;
  int32_t Length;
};

TEST_F(ClawTool, ThePartCutFromEveryPeriodRaisesTheTempoOfAWholeSample) {
  // Keeping three quarters of each beat turns 4 s into 3 s and 120 into 120 / 0.75 = 160 BPM.
  // Keeping half gives 2 s and 240 BPM.
  static const TClawCase kCases[] = {
      {2, 3, 160, 3 * 44100},   // "Beat", "4/4": the last quarter of every beat
      {3, 8, 240, 2 * 44100},   // "2 beats", "2/2": every second beat
      {2, 7, 240, 2 * 44100},   // "Beat", "1/2"
  };
  for (const TClawCase& c : kCases) {
    FourSeconds();
    Claw([&](TMEClawToolForm& t) {
      t.UnitSelect->SetValue(c.Unit, true);
      t.TrashSelect->SetValue(c.Trash, true);
      // Zero turns off the compensation, so the sample keeps the shorter length the cuts leave.
      t.TimeMulWheel->SetValue(0, true);
    });
    EXPECT_EQ(Ed->UndoItemAt(0)->Description, "claw machine");
    EXPECT_DOUBLE_EQ(Form->Sample().Tempo, c.Tempo) << c.Unit << " " << c.Trash;
    // Cut points fall on whole frames, so a few frames of rounding over the periods are allowed
    // for.
    EXPECT_NEAR(Form->Sample().Length, c.Length, 10) << c.Unit << " " << c.Trash;
  }
}

TEST_F(ClawTool, SnappingWithoutRegionsCutsAsWithoutAndCompensationResamplesBack) {
  std::vector<std::vector<uint8_t>> results;
  // Runs the same cut with and without snapping on fresh samples that have no regions. With
  // nothing to snap to, both runs must give the same bytes.
  for (bool snap : {true, false}) {
    FourSeconds();
    Claw([&](TMEClawToolForm& t) {
      t.UnitSelect->SetValue(2, true);
      t.TrashSelect->SetValue(1, true);
      t.SnapBox->SetChecked(snap);
      t.TimeMulWheel->SetValue(0, true);
    });
    results.push_back(Bytes(Form->Sample()));
  }
  EXPECT_EQ(results[0], results[1]);

  FourSeconds();
  Claw([](TMEClawToolForm& t) {
    t.UnitSelect->SetValue(2, true);
    t.TrashSelect->SetValue(3, true);
    t.StretchModeSelect->SetValue(0, true);
    // This wheel has another scale than the stretch dialog's. At 1000 the cut is fully made up
    // for: a quarter of each beat goes, leaving 132300 frames, and these are resampled by about 4
    // / 3 towards 176400.
    t.TimeMulWheel->SetValue(1000, true);
  });
  // Back to about the length before the cuts (within a beat), and so to the tempo it had.
  EXPECT_NEAR(Form->Sample().Length, 4 * 44100, 22050);
  EXPECT_NEAR(Form->Sample().Tempo, 120, 1e-6);
}

// The clicks are short bursts of noise, which the onset detector finds one by one.
TEST_F(ClawTool, AClickTrainAt120BPMClicksEvery375MsAfterTheLastQuarterOfEachBeatIsCut) {
  if (test::FindProgram("sox").empty() || test::FindProgram("aubioonset").empty())
    GTEST_SKIP() << "sox or aubio-tools is not installed";
  // A burst of 0.05 s and a pause of 0.45 s make half a second, one beat at 120 BPM. Repeating it
  // 7 times gives eight beats, each starting with its click.
  const std::string clicks = SoxFile("clicks.wav", {"-b", "32", "-e", "floating-point", "-c", "1"},
                                     {"synth", "0.05", "whitenoise", "fade", "0", "0.05", "0.045", "pad", "0", "0.45",
                                      "repeat", "7"});
  ASSERT_TRUE(Form->OpenFile(clicks));
  // The cuts are laid out by beats, so the tempo is set to match the spacing of the clicks.
  Form->Sample().Tempo = 120;
  Claw([](TMEClawToolForm& t) {
    t.UnitSelect->SetValue(2, true);
    // Takes the last 0.125 s out of each half-second beat. The click sits in the first 0.05 s and
    // survives, and the gap between clicks drops to 0.375 s.
    t.TrashSelect->SetValue(3, true);
    t.TimeMulWheel->SetValue(0, true);
  });
  const std::string out = Dir.File("clawed.wav");
  ASSERT_TRUE(SaveWAVToFile(Form->Sample(), out));
  int code = -1;
  // A hop of 64 frames is about 1.5 ms at 44100 Hz, fine enough for the 5 ms tolerance on the
  // spacing.
  const std::string onsets = test::ToolOutput({"aubioonset", "-i", out, "-B", "512", "-H", "64"}, &code, false);
  ASSERT_EQ(code, 0);
  std::vector<double> times;
  // Reads one time after another until strtod finds no further number, as at the last line break,
  // where it would otherwise not advance.
  for (const char* p = onsets.c_str(); *p;) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) break;
    times.push_back(v);
    p = end;
  }
  // Seven of the eight clicks are enough, so one at either end may go undetected. One missed in
  // the middle would leave a gap of 0.75 s and fail the spacing check.
  ASSERT_GE(times.size(), 7u) << onsets;
  for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 0.375, 0.005) << onsets;
}

// ---- drum(loop) stretcher ------------------------------------------------------------------------

class DrumTool : public StretchTool {
 protected:
  // The drum stretcher from its tools menu item, or its paste variant by Shift+T.
  void Drum(const std::function<void(TMEDrumStretchToolForm&)>& set, bool paste = false) {
    RunToolDialog<TMEDrumStretchToolForm>(set, [&] {
      if (paste)
        Keys({kVkShift}, 'T');
      else
        Ed->DrumStretchMenu->Click();
    });
  }
  // Decaying noise hits every 0.25 s.
  static std::vector<float> Hits(int32_t frames, float level) {
    // The generator starts from a fixed seed, so each run gets the same noise. Two calls with
    // different levels differ by that factor alone, which the level checks below depend on.
    std::vector<float> v(size_t(frames), 0.f);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < frames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Counts frames since the last hit, 11025 being a quarter of a second. The envelope falls to
      // about a third after 800 frames and to nearly nothing before the next hit.
      const int32_t k = i % 11025;
      // The top 24 bits of the seed fit a float exactly. Dividing by 2^24 gives 0 up to just under
      // 1, which is then spread over -1 to 1.
      v[size_t(i)] = level * float(std::exp(-k / 800.0)) * (float(seed >> 8) / float(1 << 24) * 2 - 1);
    }
    return v;
  }
  // The clip can be a local object, since the paste reads from the clipboard. The vector must not
  // be empty, as the last frame is passed as an inclusive index.
  static void ToClipboard(const std::vector<float>& v) {
    TWAVSample clip(1, kSampleFloat32, int32_t(v.size()), true);
    for (int32_t i = 0; i < clip.Length; ++i) clip.SetValue(i, 0, v[size_t(i)]);
    clip.CopyToClipboard(0, clip.Length - 1);
  }
};

TEST_F(DrumTool, AShorterClipReplacesTheSelectionAndIsStretchedBackToItsLength) {
  // Half a second at level 0.8 goes into a selected second at level 0.4, so the clip has to be
  // doubled in length and halved in level.
  ToClipboard(Hits(22050, 0.8f));
  SetFrames(Hits(3 * 44100, 0.4f));
  Ed->SetClickFree(false);
  SelectFrames(44100, 88199);
  Drum([&](TMEDrumStretchToolForm& t) {
    EXPECT_EQ(t.Caption(), "Paste replace drum");
    EXPECT_FALSE(t.AutoSliceBox->Checked()) << "a clip of 500 ms";
  }, true);
  auto* undo = Ed->UndoItemAt(0);
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->Description, "paste replace drum");
  TWAVSample& s = Form->Sample();
  // The selection's length is kept, so the sample stays at three seconds. 441 frames, or 10 ms,
  // are allowed for the stretcher's rounding.
  EXPECT_NEAR(s.Length, 3 * 44100, 441);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(Ed->GetSelectionFrames(first, last));
  EXPECT_EQ(first, 44100);
  EXPECT_NEAR(last - first + 1, 44100, 441);
  // Level-matched: the clip's hits as loud as the replaced audio's, not twice as loud.
  EXPECT_NEAR(s.GetPeak(44100, 44100 + 2204), 0.4f, 0.05f);
}

TEST_F(DrumTool, ALongerClipGrowsTheSampleAndTheMatchGainStaysAboveATenthOverSilence) {
  ToClipboard(Hits(44100, 0.5f));
  // Silence has no level to match, so the gain would fall to zero if nothing held it up.
  SetFrames(std::vector<float>(3 * 44100, 0.f));
  Ed->SetClickFree(false);
  SelectFrames(44100, 44100 + 22049);
  // Changes nothing in the dialog and accepts the defaults.
  Drum([](TMEDrumStretchToolForm&) {}, true);
  TWAVSample& s = Form->Sample();
  // A clip of 44100 frames replaces 22050 selected ones and keeps its own length, so the sample
  // gains the difference.
  EXPECT_NEAR(s.Length, 3 * 44100 + 22050, 441);
  // The gain stops at a tenth, so a clip peaking at about 0.5 is pasted at about 0.05 and remains
  // audible.
  EXPECT_NEAR(s.GetPeak(44100, 44100 + 44099), 0.05f, 0.01f);
}

TEST_F(DrumTool, ATargetTempoOfAWholeLoopSetsTheFactorAndTheTempo) {
  SetFrames(Hits(2 * 44100, 0.5f));
  Form->Sample().Tempo = 120;
  Ed->SetSelection(-1, -1);
  Drum([&](TMEDrumStretchToolForm& t) {
    EXPECT_TRUE(t.TempoEdit->Visible());
    EXPECT_TRUE(t.AutoSliceBox->Checked()) << "2 s without regions";
    // A faster target shortens the loop: the time factor is 120 / 140, or about 0.857, and 88200
    // frames become 75600.
    t.TempoEdit->SetText("140");
  });
  EXPECT_NEAR(Form->Sample().Tempo, 140, 1e-6);
  EXPECT_NEAR(Form->Sample().Length, 2 * 44100 * 120 / 140.0, 441);
}

TEST_F(DrumTool, TheDialogsControlsFollowEachOther) {
  // The three values agree with the square of 2 - x / 1000: 4 at 0, 1 at 1000 and 0 at 2000.
  EXPECT_DOUBLE_EQ(TMEDrumStretchToolForm::TailSlopeOf(1000), 1);
  EXPECT_DOUBLE_EQ(TMEDrumStretchToolForm::TailSlopeOf(0), 4);
  EXPECT_DOUBLE_EQ(TMEDrumStretchToolForm::TailSlopeOf(2000), 0);
  // Automatic slicing is expected for a two-second loop with fewer than four regions. One second
  // is too short, and four regions already provide the slices.
  static const struct {
    int32_t Frames, Regions;
    bool AutoSlice;
  } kCases[] = {{2 * 44100, 0, true}, {44100, 0, false}, {2 * 44100, 4, false}, {2 * 44100, 3, true}};
  for (const auto& c : kCases) {
    SetFrames(Hits(c.Frames, 0.5f));
    Form->Sample().Regions.clear();
    for (int32_t k = 0; k < c.Regions; ++k) Form->Sample().AddRegion("", k * 10000, kRegionNoEnd);
    Ed->SetSelection(-1, -1);
    // Each variable starts at a value the checks below reject, so a script that never ran cannot
    // pass for a dialog that behaved.
    bool autoSlice = !c.AutoSlice, blur = true, rand = true;
    int32_t fill = -1;
    headless::ClearScript();
    headless::Script([&] {
      auto* t = dynamic_cast<TMEDrumStretchToolForm*>(ActiveToolForm);
      ASSERT_NE(t, nullptr);
      autoSlice = t->AutoSliceBox->Checked();
      // Changing the envelope mode makes the dialog set the fill mode, untick the blur box and
      // disable the random box. These are read afterwards, while the form still exists.
      t->EnvModeSelect->SetValue(0, true);
      fill = t->FillModeSelect->Value();
      blur = t->BlurBox->Checked();
      rand = t->RandBox->Enabled();
      // Escape leaves without stretching, since the controls are the subject here and not the
      // audio.
      headless::KeyPress(VK_ESCAPE);
    });
    Ed->DrumStretchMenu->Click();
    headless::ClearScript();
    EXPECT_EQ(autoSlice, c.AutoSlice) << c.Frames << " " << c.Regions;
    EXPECT_EQ(fill, 2);
    EXPECT_FALSE(blur);
    EXPECT_FALSE(rand);
  }
}

}  // namespace
}  // namespace kw
