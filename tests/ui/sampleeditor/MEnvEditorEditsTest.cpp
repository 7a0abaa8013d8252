// The audio editor's edit and processing commands run from its options menu and keys: seams
// stay click-free, edits change the length as the user expects, and the processing of whole
// 32-bit float files matches sox and numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/LargeBlocks.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/ResidentPages.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/AudioEditorFixture.h"

namespace kw {
namespace {

// Drives an open audio editor through key presses, menu paths and direct calls on its view, then
// checks the sample it holds. Expected results come from arithmetic on small made-up samples, from
// sox or numpy output loaded back, or from a snapshot taken before the command. The fixture's
// helpers build the input, select frames and measure differences, while commands act on the
// current selection, so a test loads audio, selects, runs the command and then compares. Hints
// shown by the editor are collected as a second source of results, such as the gain, the tempo or
// a failed undo. Drag tests must repaint first, because they take the handles' positions from the
// view.
constexpr uint32_t kVkCtrl = 0x11, kVkDelete = 0x2E, kVkInsert = 0x2D;

// Receives the editor's hint event and keeps the texts in order, so a test can read the latest one
// with back() once it has checked that the list is not empty.
struct THintLog {
  std::vector<std::string> Texts;
  void Show(TObject*, const std::string& s) { Texts.push_back(s); }
};

class AudioEditorEdits : public test::TAudioEditorFixture {
 protected:
  // The base SetUp has to run first, since the next line already dereferences Ed.
  void SetUp() override {
    TAudioEditorFixture::SetUp();
    Ed->OnShowHint = MakeEvent<&THintLog::Show>(&Hints);
  }
  // A 32-bit float file made by sox.
  std::string Sox(const std::string& name, int channels, const std::vector<std::string>& effects) {
    return SoxFile(name, {"-b", "32", "-e", "floating-point", "-c", std::to_string(channels)}, effects);
  }
  // Converts or processes an existing file into a 32-bit float file in the test's folder. The
  // format options stand after the input because sox applies them to the file name that follows.
  // With no effects it is a plain conversion. A failed run gives an empty string, which callers
  // can test for.
  std::string SoxOf(const std::string& in, const std::string& name, const std::vector<std::string>& effects) {
    const std::string file = Dir.File(name);
    std::vector<std::string> args = {"-q", in, "-b", "32", "-e", "floating-point", file};
    args.insert(args.end(), effects.begin(), effects.end());
    return test::RunTool("sox", args) ? file : std::string();
  }
  // Takes an inclusive last frame, while the editor's selection ends at an exclusive time, hence
  // the added one: 4410 to 8830 selects 4421 frames.
  void SelectFrames(int32_t first, int32_t last) {
    Ed->SetSelection(Ed->FramesToTime(first), Ed->FramesToTime(double(last) + 1));
  }
  // A mono float sample of the given values.
  void SetMono(const std::vector<float>& values) {
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(int32_t(values.size()), true);
    for (size_t i = 0; i < values.size(); ++i) s.SetValue(int32_t(i), 0, values[i]);
    // The sample was filled directly and not by an editor command, so the editor has to be told
    // that its length and format changed.
    Ed->RefreshMetrics();
  }
  // Finds the largest jump between neighbouring frames within a channel. A click at a seam shows
  // up as a jump larger than the waveform makes by itself. Samples of fewer than two frames give
  // 0.
  static double LargestStep(const TWAVSample& s) {
    double step = 0;
    for (int32_t i = 1; i < s.Length; ++i)
      for (int c = 0; c < s.Channels; ++c) step = std::max(step, double(std::fabs(s.GetValue(i, c) - s.GetValue(i - 1, c))));
    return step;
  }
  static double LargestDifference(const TWAVSample& a, const TWAVSample& b) {
    // A different shape counts as a huge difference, so it fails whatever tolerance the caller
    // uses and the loops below cannot read past the shorter sample.
    if (a.Length != b.Length || a.Channels != b.Channels) return 1e9;
    double d = 0;
    for (int32_t i = 0; i < a.Length; ++i)
      for (int c = 0; c < a.Channels; ++c) d = std::max(d, double(std::fabs(a.GetValue(i, c) - b.GetValue(i, c))));
    return d;
  }
  // Two regions and a loop over them, on a second of audio.
  void AddRegionsAndLoop(TWAVSample& s) {
    // The two regions adjoin and the loop reaches over both. An edit of frames 20000 to 40000
    // therefore hits the tail of the first region, the whole second one and the loop's end at
    // once.
    s.AddRegion("a", 10000, 29999);
    s.AddRegion("b", 30000, 39999);
    s.SetLoop(5000, 40000);
    Ed->RefreshMetrics();
  }
  THintLog Hints;
};

TEST_F(AudioEditorEdits, ClickFreeSavesAtMostTheRangeAndDropsOrFadesBoundaryEdges) {
  SetMono(std::vector<float>(44100, 0.5f));
  // The range 100 to 109 has ten frames, fewer than a full zone, so the two saved zones hold ten
  // each and the buffer 20 in total.
  Ed->ClickFreeEdges(0x801 | 0x200 | 0x400, nullptr, 100, 109);
  ASSERT_NE(Ed->EdgeBuffer, nullptr);
  EXPECT_EQ(Ed->EdgeBuffer->Length, 20);  // ten frames per zone, not 24 ms
  // Here the range of 3901 frames is long enough for full zones: 24 ms at 44100 frames a second is
  // 1058.4, cut to 1058 for each of the two.
  Ed->ClickFreeEdges(0x001 | 0x200 | 0x400, nullptr, 100, 4000);
  EXPECT_EQ(Ed->EdgeBuffer->Length, 2 * 1058);

  struct TCase {
    // The cases differ in the 0x080 bit. Without it the edge at frame 0 keeps its level of 0.5.
    // With it the edge fades up from zero, and frame 529, half of the 1058 frame zone, stands at
    // half level: 0.5 * 0.5 = 0.25.
    uint32_t Flags;
    float First, Middle;  // frame 0 and frame 529 after the finish
  } cases[] = {{0x040 | 0x200, 0.5f, 0.5f}, {0x0C0 | 0x200, 0.5f * 0.0, 0.25f}};
  for (const TCase& c : cases) {
    SetMono(std::vector<float>(44100, 0.5f));
    // The first call saves the edges and the second, with 0x100, finishes them, so the order
    // matters and both must name the same range.
    Ed->ClickFreeEdges(0x001 | 0x200, nullptr, 0, 3999);
    Ed->ClickFreeEdges(0x100 | c.Flags, nullptr, 0, 3999);
    const TWAVSample& s = Form->Sample();
    EXPECT_NEAR(s.GetValue(0, 0), c.First, 0.001) << c.Flags;
    EXPECT_NEAR(s.GetValue(529, 0), c.Middle, 0.002) << c.Flags;
    // Finishing must also drop the saved edges, or they would be taken for those of the next edit.
    EXPECT_EQ(Ed->EdgeBuffer, nullptr);
  }
}

TEST_F(AudioEditorEdits, SeamsOfCutClearAndPastesStepNoMoreThanTheSineItself) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string sine = Sox("sine.wav", 1, {"synth", "1", "sine", "1000", "vol", "0.5"});
  // 44.1 frames a period: frames 4410 and 8820 are at phase 0, 4421 and 8831 at about 90 degrees.
  struct TCase {
    const char* Name;
    // The last case switches click-free editing off and expects a large step. It shows that the
    // measurement really catches a bad seam, without which the other limits would prove little.
    bool ClickFree;
    double Limit;
    bool Above;
  } cases[] = {{"cut", true, 0.075, false},   {"clear", true, 0.075, false},       {"paste insert", true, 0.075, false},
               {"paste replace", true, 0.075, false}, {"cut", false, 0.2, true}};
  for (const TCase& c : cases) {
    ASSERT_TRUE(Form->OpenFile(sine));
    // The sine's own steepest step is 0.5 * 2 * pi * 1000 / 44100 = 0.0712. The limit of 0.075
    // leaves the seams hardly more than that.
    const double own = LargestStep(Form->Sample());
    EXPECT_GT(own, 0.07);
    EXPECT_LT(own, 0.0713);
    Ed->SetClickFree(c.ClickFree);
    const std::string name = c.Name;
    if (name == "cut") {
      // Removing these 4421 frames joins frame 4409, just below zero at about -0.07, to frame 8831
      // near the peak of 0.5. A plain join would jump by about 0.57, well over the 0.2 that the
      // case without click-free editing has to exceed.
      SelectFrames(4410, 8830);
      Keys({kVkCtrl}, 'X');
      EXPECT_EQ(Form->Sample().Length, 44100 - 4421);
    } else if (name == "clear") {
      // The selection starts near the sine's peak, where a hard edge would be at its most visible.
      SelectFrames(4421, 8830);
      ClickMenuPath({"&Edit", "Cl&ear"});
    } else {
      // Copies 4410 frames, which are 100 whole periods beginning and ending at phase 0. They are
      // pasted at frame 4421, near the peak, so neither seam matches by itself.
      SelectFrames(0, 4409);
      Keys({kVkCtrl}, 'C');
      SelectFrames(4421, 4421 + 999);
      if (name == "paste insert") Keys({kVkCtrl}, 'V');
      else ClickMenuPath({"&Edit", "&Paste replace"});
      // Paste insert grows the sample by all 4410 copied frames although 1000 are selected, while
      // paste replace leaves the length as it was.
      EXPECT_EQ(Form->Sample().Length, name == "paste insert" ? 44100 + 4410 : 44100) << name;
    }
    const double step = LargestStep(Form->Sample());
    if (c.Above) EXPECT_GT(step, c.Limit) << name;
    else EXPECT_LE(step, c.Limit) << name;
  }
}

TEST_F(AudioEditorEdits, CutAllInsertSilenceAndNoiseChangeTheSampleAsAsked) {
  SetMono(std::vector<float>(1000, 0.25f));
  SelectFrames(0, 999);
  ClickMenuPath({"&Edit", "Cu&t"});
  EXPECT_EQ(Form->Sample().Length, 0);
  // With no frames left there is nothing to select, and -1 is the mark for no selection.
  EXPECT_EQ(Ed->SelStart, -1);
  Keys({}, kVkInsert);
  EXPECT_EQ(Form->Sample().Length, 44100);  // one second into the empty sample
  SetMono(std::vector<float>(3000, 0.25f));
  // The silence adds 3000 frames to the 3000 there, and the silent last frame shows that it went
  // in behind the old audio.
  Keys({}, kVkInsert);
  ASSERT_EQ(Form->Sample().Length, 6000);
  EXPECT_EQ(Form->Sample().GetValue(5999, 0), 0.0f);
  SelectFrames(100, 2099);
  ClickMenuPath({"&Tools", "Generate noise"});
  // The noise must reach full scale inside the selection, while frame 3000, outside it, stays
  // silent.
  EXPECT_NEAR(Form->Sample().GetPeak(100, 2099), 1.0f, 1e-6);
  EXPECT_NEAR(Form->Sample().GetValue(3000, 0), 0.0f, 1e-9);
  // The selection is still 100 to 2099 after the noise command, so Delete removes those 2000
  // frames and leaves 4000.
  Keys({}, kVkDelete);
  EXPECT_EQ(Form->Sample().Length, 4000);
  // Each command is one step back.
  Ed->Undo();
  EXPECT_EQ(Form->Sample().Length, 6000);
}

TEST_F(AudioEditorEdits, ProcessingOfTheWholeSampleMatchesSoxAndNumpy) {
  if (test::FindProgram("sox").empty() || !test::PythonHasModule("numpy")) GTEST_SKIP() << "sox or numpy missing";
  // The channels carry different tones, so swapping them or picking one gives a different result.
  // The offset of 0.05 gives Center something to remove, and the volume of 0.4 leaves Normalize
  // room to raise the level.
  const std::string in = Sox("in.wav", 2, {"synth", "1", "sine", "440", "sine", "660", "vol", "0.4", "dcshift", "0.05"});
  ASSERT_FALSE(in.empty());
  struct TCase {
    std::vector<std::string> Path;
    std::vector<std::string> SoxEffects;  // empty: numpy's result
    // Python code that computes y from x, with one row per frame and one column per channel. In
    // the fade, t is nearly 1, so the gain is close to 2^w - 1, where w runs from just above 0 to
    // just below 1: halfway through it is about 0.414.
    const char* Numpy;
    double Tolerance;
    bool Selection40ms;
  } cases[] = {
      {{"&Tools", "Normalize"}, {"norm"}, "", 1e-6, false},
      {{"&Tools", "Reverse"}, {"reverse"}, "", 1e-6, false},
      {{"&Tools", "Reverse polarity"}, {"vol", "-1"}, "", 1e-6, false},
      {{"&Tools", "Swap channels"}, {"remix", "2", "1"}, "", 1e-6, false},
      {{"&Tools", "Convert left channel to mono"}, {"remix", "1"}, "", 1e-6, false},
      {{"&Tools", "Center"}, {}, "y = x - x.mean(axis=0)", 1e-6, false},
      {{"&Tools", "Fade in"}, {"fade", "h", "0.04"}, "", 0.002, true},
      {{"&Tools", "Fade in"},
       {},
       "n = len(x); w = np.arange(1, n + 1) / (n + 1); t = 0.999999\n"
       "v = (np.exp(np.log(t + 1) * w) - 1) / t\ny = x * v[:, None]",
       1e-6,
       false},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Form->OpenFile(in));
    // Clears the selection so that the command works on the whole sample.
    Ed->SetSelection(-1, -1);
    // These 1764 frames are 40 ms at 44100 a second, the length given to sox's fade. The same menu
    // item without a selection is compared with the exponential curve instead, so the two fade
    // cases cover two different shapes.
    if (c.Selection40ms) SelectFrames(0, 1763);
    ClickMenuPath(c.Path);
    std::string expected;
    if (!c.SoxEffects.empty()) {
      expected = SoxOf(in, "sox.wav", c.SoxEffects);
    } else {
      expected = Dir.File("numpy.wav");
      // sox decodes the input to raw floats for numpy and wraps the result in a WAV file again, so
      // Python needs no WAV reader of its own. The arithmetic runs in double precision and is
      // rounded to float once, at the end.
      const std::string script =
          "import sys, numpy as np, subprocess\n"
          "raw = subprocess.run(['sox', sys.argv[1], '-t', 'f32', '-'], capture_output=True, check=True).stdout\n"
          "x = np.frombuffer(raw, dtype='<f4').astype(np.float64).reshape(-1, 2)\n" +
          std::string(c.Numpy) +
          "\nsubprocess.run(['sox', '-t', 'f32', '-r', '44100', '-c', '2', '-', '-b', '32', '-e', 'floating-point',"
          " sys.argv[2]], input=y.astype('<f4').tobytes(), check=True)\n";
      // Starts as a failure, so the check below passes only when a run reported exit code 0.
      int code = -1;
      test::RunPython(script, {in, expected}, &code);
      ASSERT_EQ(code, 0) << c.Path.back();
    }
    TWAVSample ref;
    ASSERT_EQ(LoadWAVFile(ref, expected), 0);
    // The comparison covers the shape too: a conversion to mono that left two channels would come
    // out as 1e9.
    EXPECT_LE(LargestDifference(Form->Sample(), ref), c.Tolerance) << c.Path.back();
  }
}

// What undo must give back exactly: the format, the frames byte for byte, the regions and loop.
struct TAudioState {
  // The type is part of the state because a command may turn 16-bit frames into floats, and undo
  // has to bring the old type back.
  uint8_t Channels = 0, Type = 0;
  std::vector<uint8_t> Bytes;
  std::vector<std::pair<int32_t, int32_t>> Regions;
  int32_t LoopStart = -1, LoopEnd = -1;
  // Copies everything by value, as the editor goes on changing the same sample after the snapshot
  // is taken.
  explicit TAudioState(const TWAVSample& s) : Channels(s.Channels), Type(s.SampleType) {
    // An emptied sample may have no data block at all, and its snapshot then has no bytes.
    if (s.Data) Bytes.assign(s.Data, s.Data + s.GetDataSize());
    // Keeps the region bounds alone, so a change of a region's name or trigger note does not make
    // two states differ.
    for (const TWAVRegion& r : s.Regions) Regions.emplace_back(r.RegionStart, r.RegionEnd);
    LoopStart = s.Loop.RegionStart;
    LoopEnd = s.Loop.RegionEnd;
  }
  // Compares member by member. The byte vectors compare by size as well, so a change of length
  // alone is noticed.
  bool operator==(const TAudioState&) const = default;
};

TEST_F(AudioEditorEdits, EveryAudioCommandIsUndoneAndRedoneExactly) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // 16-bit stereo, so that the processing's change to float must be undone too.
  const std::string in = SoxFile("in16.wav", {"-b", "16", "-c", "2"},
                                 {"synth", "1", "sine", "440", "sine", "660", "vol", "0.4", "dcshift", "0.05"});
  ASSERT_FALSE(in.empty());
  // The ranges cover the middle, the very start, the very end and a stretch of 11 frames, much
  // shorter than a 24 ms click-free zone. Cases without a selection let the command choose what it
  // works on.
  struct TCase {
    std::vector<std::string> Path;
    int32_t First, Last;  // the selection in frames; First < 0: none
    bool Clipboard;       // frames 1000..5999 copied first
  } cases[] = {
      {{"&Edit", "Cu&t"}, 20000, 40000, false},
      {{"&Edit", "&Paste insert"}, 20000, 40000, true},
      {{"&Edit", "&Paste replace"}, 20000, 40000, true},
      {{"&Edit", "&Paste mix"}, 20000, 40000, true},
      {{"&Edit", "&Paste mix (envelope)"}, 20000, 40000, true},
      {{"&Edit", "Cl&ear"}, 20000, 40000, false},
      {{"&Edit", "&Delete"}, 20000, 40000, false},
      {{"&Edit", "&Delete"}, 0, 300, false},
      {{"&Edit", "T&rim"}, 20000, 40000, false},
      {{"&Edit", "Delete part after &loop"}, -1, -1, false},
      {{"&Edit", "&Insert silence"}, 20000, 20500, false},
      {{"&Edit", "&Insert silence"}, 20000, 20010, false},
      {{"&Edit", "&Insert silence"}, -1, -1, false},
      {{"&Tools", "Center"}, 20000, 40000, false},
      {{"&Tools", "Normalize"}, -1, -1, false},
      {{"&Tools", "Normalize"}, 20000, 40000, false},
      {{"&Tools", "Lossy normalize"}, 20000, 40000, false},
      {{"&Tools", "Reverse"}, 20000, 40000, false},
      {{"&Tools", "Reverse polarity"}, 20000, 40000, false},
      {{"&Tools", "Fade in"}, 20000, 40000, false},
      {{"&Tools", "Fade out"}, 30000, 44099, false},
      {{"&Tools", "Declick in"}, 20000, 40000, false},
      {{"&Tools", "Declick out"}, 20000, 40000, false},
      {{"&Tools", "Swap channels"}, 20000, 40000, false},
      {{"&Tools", "Convert left channel to mono"}, 20000, 40000, false},
      {{"&Tools", "Convert right channel to mono"}, -1, -1, false},
      {{"&Tools", "Gate noise"}, 20000, 40000, false},
      {{"&Tools", "Trim all noise && slice up"}, 20000, 40000, false},
      {{"&Tools", "Trim side noise"}, 20000, 40000, false},
      {{"&Tools", "Generate noise"}, 20000, 40000, false},
      {{"&Regions", "Normalize all regions"}, -1, -1, false},
      {{"&Regions", "Declick in all regions"}, -1, -1, false},
      {{"&Regions", "Declick out all regions"}, -1, -1, false},
      {{"&Regions", "Perfect all regions"}, -1, -1, false},
      {{"F&ormat", "32Bit float"}, -1, -1, false},
      {{"F&ormat", "Mono"}, -1, -1, false},
  };
  for (const TCase& c : cases) {
    const std::string name = c.Path.back() + " " + std::to_string(c.First);
    // Reopening the file gives each case the same 16-bit stereo start, whatever the one before it
    // did to the sample.
    ASSERT_TRUE(Form->OpenFile(in));
    TWAVSample& s = Form->Sample();
    AddRegionsAndLoop(s);
    if (c.Clipboard) {
      // Copying uses the selection as well, so it has to come before the target range is selected.
      SelectFrames(1000, 5999);
      Keys({kVkCtrl}, 'C');
    }
    if (c.First >= 0) SelectFrames(c.First, c.Last);
    else Ed->SetSelection(-1, -1);
    // Taken after the regions and the loop are added, since those were not made by the command and
    // must survive its undo.
    const TAudioState before(s);
    ClickMenuPath(c.Path);
    const TAudioState after(s);
    // Without this check a command that did nothing would pass the undo steps below.
    EXPECT_FALSE(after == before) << name << ": the command changed nothing";
    // Undo, redo, undo again: the redo side is written by the first undo.
    for (int k = 0; k < 3; ++k) {
      // Emptied at each step so that the hint read below belongs to this undo and not to an
      // earlier one.
      Hints.Texts.clear();
      Ed->Undo();
      ASSERT_FALSE(Hints.Texts.empty()) << name;
      EXPECT_EQ(Hints.Texts.back().find("Could not"), std::string::npos) << name << ": " << Hints.Texts.back();
      EXPECT_TRUE(TAudioState(s) == (k == 1 ? after : before)) << name << " after step " << k;
    }
  }
}

TEST_F(AudioEditorEdits, CutDeleteAndNormalizeOf16BitFramesGiveWhatTheyGiveOnTheFloatCopy) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string in16 = SoxFile("in16.wav", {"-b", "16", "-c", "2"},
                                   {"synth", "1", "sine", "440", "sine", "660", "vol", "0.4", "dcshift", "0.05"});
  // sox's float copy holds each 16-bit value exactly (x / 32768).
  const std::string inFloat = SoxOf(in16, "in32.wav", {});
  ASSERT_FALSE(in16.empty());
  ASSERT_FALSE(inFloat.empty());
  enum TWay { kCutKeys, kDeleteKey, kMenu };
  struct TCase {
    TWay Way;
    // Used by the menu cases; the key cases leave it empty.
    std::vector<std::string> Path;
    int32_t First, Last;  // First < 0: no selection
    bool ClickFree;
    bool Float;  // the 16-bit frames end as floats: the crossfaded edges made them so
  } cases[] = {
      {kCutKeys, {}, 20000, 40000, true, true},
      {kCutKeys, {}, 0, 300, true, true},
      {kCutKeys, {}, 43000, 44099, true, true},
      {kCutKeys, {}, 20000, 20010, true, true},
      {kDeleteKey, {}, 20000, 40000, true, true},
      {kDeleteKey, {}, 0, 300, true, true},
      {kDeleteKey, {}, 43000, 44099, true, true},
      {kMenu, {"&Tools", "Normalize"}, -1, -1, true, true},
      {kMenu, {"&Tools", "Normalize"}, 20000, 40000, true, true},
      // Edges at both ends of the sample are not faded: the frames stay 16-bit.
      {kCutKeys, {}, 0, 44099, true, false},
      {kCutKeys, {}, 20000, 40000, false, false},
      {kDeleteKey, {}, 20000, 40000, false, false},
  };
  struct TResult {
    TAudioState Audio;
    std::vector<uint8_t> Clipboard;
    // Kept beside the raw bytes because 16-bit and float frames can be compared by value but not
    // byte by byte.
    TWAVSample Sample, Clip;
  };
  // Fills a result passed by reference instead of returning one, because GoogleTest's ASSERT
  // macros need a function that returns void. A failed ASSERT leaves this lambda and not the whole
  // test.
  auto run = [&](const std::string& file, const TCase& c, TResult& r) {
    ASSERT_TRUE(Form->OpenFile(file));
    TWAVSample& s = Form->Sample();
    AddRegionsAndLoop(s);
    Ed->SetClickFree(c.ClickFree);
    // Data left by an earlier cut would otherwise look as if the delete or normalize under test
    // had put it there.
    EmptyClipboard();
    if (c.First >= 0) SelectFrames(c.First, c.Last);
    else Ed->SetSelection(-1, -1);
    if (c.Way == kCutKeys) Keys({kVkCtrl}, 'X');
    else if (c.Way == kDeleteKey) Keys({}, kVkDelete);
    else ClickMenuPath(c.Path);
    r.Audio = TAudioState(s);
    r.Clipboard = GetLocalClipboardData(CF_WAVE).value_or(std::vector<uint8_t>());
    // The form has one sample that the next run replaces, so its frames are copied out here.
    r.Sample.CopyFrom(s, kCopyEverything);
    if (!r.Clipboard.empty()) {
      // The clipboard has to be read back now, as the next run empties it.
      EXPECT_EQ(r.Clip.PasteFromClipboard(), 0);
    }
  };
  for (const TCase& c : cases) {
    const std::string name = (c.Way == kCutKeys ? "cut" : c.Way == kDeleteKey ? "delete" : c.Path.back()) + " " +
                             std::to_string(c.First) + ".." + std::to_string(c.Last) +
                             (c.ClickFree ? "" : " without click-free editing");
    // TAudioState has no default constructor, so both results start from whatever the sample holds
    // now. The two runs then overwrite it.
    TResult fromShort{TAudioState(Form->Sample()), {}, {}, {}}, fromFloat{TAudioState(Form->Sample()), {}, {}, {}};
    run(in16, c, fromShort);
    run(inFloat, c, fromFloat);
    // Cutting must fill the clipboard, while deleting and normalizing must leave it empty.
    EXPECT_EQ(fromShort.Clipboard.empty(), c.Way != kCutKeys) << name;
    EXPECT_EQ(fromShort.Audio.Type, c.Float ? kSampleFloat32 : kSampleInt16) << name;
    if (c.Float) {
      // Byte for byte what the float file gives, on the clipboard too.
      EXPECT_TRUE(fromShort.Audio == fromFloat.Audio) << name;
      EXPECT_TRUE(fromShort.Clipboard == fromFloat.Clipboard) << name;
    } else {
      // The bytes differ in type here, so the values are compared instead. The difference must be
      // exactly zero, because x / 32768 has an exact float for each 16-bit x.
      EXPECT_EQ(LargestDifference(fromShort.Sample, fromFloat.Sample), 0.0) << name;
      EXPECT_TRUE(fromShort.Audio.Regions == fromFloat.Audio.Regions) << name;
      if (!fromShort.Clipboard.empty()) {
        // With no faded edges the cut piece keeps the sample's own 16-bit type on the clipboard.
        EXPECT_EQ(fromShort.Clip.SampleType, kSampleInt16) << name;
        EXPECT_EQ(LargestDifference(fromShort.Clip, fromFloat.Clip), 0.0) << name;
      }
    }
  }
}

TEST_F(AudioEditorEdits, OpeningALong16BitFileReadiesTheBlockItsFirstCutFillsWithFloats) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  constexpr int32_t kFrames = 40 * 44100;
  const std::string in16 =
      SoxFile("long16.wav", {"-b", "16", "-c", "2"}, {"synth", "40", "sine", "440", "sine", "660", "vol", "0.4"});
  const std::string inFloat = SoxOf(in16, "long32.wav", {});
  ASSERT_FALSE(in16.empty());
  ASSERT_FALSE(inFloat.empty());
  struct TResult {
    TAudioState Audio;
    std::vector<uint8_t> Clipboard;
  };
  // Opened as the window opens a file, then Ctrl+X of five seconds in the middle. With nothing
  // kept before, the float block's pages are there at once only when the editor readied it.
  auto openAndCut = [&](const std::string& file, bool sixteenBits) {
    // Drops blocks kept from earlier work, whose pages might be resident already and make the
    // check below pass for the wrong reason.
    FreeKeptLargeBlocks();
    EXPECT_TRUE(Form->OpenFile(file));
    if (sixteenBits) {
      // The size of the whole sample as floats: 1,764,000 frames * 2 channels * 4 bytes =
      // 14,112,000 bytes.
      const size_t floatBytes = size_t(kFrames) * 2 * sizeof(float);
      void* block = AllocateLargeBlock(floatBytes);
      EXPECT_NE(block, nullptr);
      // Memory fresh from the system is usually not resident until it is touched, so a share this
      // high shows that the pages were prepared while the file was being opened.
      EXPECT_GT(test::ResidentShare(block, floatBytes), 0.99);
      // Given back before the cut, so that the test does not hold on to the block the cut is meant
      // to fill.
      ReleaseLargeBlock(block);
    }
    EmptyClipboard();
    // Five seconds, or 220,500 frames, with audio left on both sides, so the cut makes a real
    // seam.
    SelectFrames(20 * 44100, 25 * 44100 - 1);
    Keys({kVkCtrl}, 'X');
    return TResult{TAudioState(Form->Sample()), GetLocalClipboardData(CF_WAVE).value_or(std::vector<uint8_t>())};
  };
  // The 16-bit file first: the editor's sample before it holds no block that could serve.
  const TResult fromShort = openAndCut(in16, true), fromFloat = openAndCut(inFloat, false);
  EXPECT_EQ(Form->Sample().Length, kFrames - 5 * 44100);
  EXPECT_EQ(fromShort.Audio.Type, kSampleFloat32);
  // Byte for byte what the float file gives, on the clipboard too.
  EXPECT_TRUE(fromShort.Audio == fromFloat.Audio);
  EXPECT_FALSE(fromShort.Clipboard.empty());
  EXPECT_TRUE(fromShort.Clipboard == fromFloat.Clipboard);
  // Leaves no large blocks behind for the tests that follow.
  FreeKeptLargeBlocks();
}

TEST_F(AudioEditorEdits, AFadeInKeepsOnlyItsRangeInTheUndoFile) {
  if (test::FindProgram("sox").empty() || test::FindProgram("soxi").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string in = SoxFile("in16.wav", {"-b", "16", "-c", "2"}, {"synth", "2", "sine", "440", "vol", "0.4"});
  ASSERT_TRUE(Form->OpenFile(in));
  SelectFrames(20000, 40000);
  ClickMenuPath({"&Tools", "Fade in"});
  // Index 0 is the step just made, which its description confirms.
  const TMEUndoItem* step = Ed->UndoItemAt(0);
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(step->Description, "fade in");
  // This is the audio the step wrote to disk. It is read with outside tools below, so the test
  // does not depend on the editor's own WAV reader.
  const std::string file = step->AudioFile(0);
  // The range and a seam's width on either side, in the sample's 16 bits, as sox reads it.
  const int32_t seam = Ed->SeamFrames();
  std::string frames, bits, channels;
  ASSERT_TRUE(test::RunToolOutput("soxi", {"-s", file}, frames));
  ASSERT_TRUE(test::RunToolOutput("soxi", {"-b", file}, bits));
  ASSERT_TRUE(test::RunToolOutput("soxi", {"-c", file}, channels));
  // The selection is inclusive and has 20001 frames, to which one seam on the left and one on the
  // right are added, since the crossfades may change frames there too.
  EXPECT_EQ(std::stol(frames), 40000 - 20000 + 1 + 2 * seam);
  EXPECT_EQ(std::stol(bits), 16);
  EXPECT_EQ(std::stol(channels), 2);
  // Its frames are the file's own frames there, byte for byte.
  std::string kept, original;
  ASSERT_TRUE(test::RunToolOutput("sox", {file, "-t", "s16", "-"}, kept));
  // The trailing s makes sox count in samples instead of seconds. The first value is where the
  // kept stretch begins and the second is its length.
  ASSERT_TRUE(test::RunToolOutput("sox", {in, "-t", "s16", "-", "trim", std::to_string(20000 - seam) + "s",
                                          std::to_string(40000 - 20000 + 1 + 2 * seam) + "s"},
                                  original));
  // A frame is two channels of two bytes. Checking the size as well keeps two equally empty
  // outputs from passing as equal.
  EXPECT_EQ(kept.size(), size_t(40000 - 20000 + 1 + 2 * seam) * 4);
  EXPECT_TRUE(kept == original);
}

TEST_F(AudioEditorEdits, LossyNormalizeOfALongSampleReportsThePlainGain) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(Form->OpenFile(Sox("long.wav", 1, {"synth", "31", "sine", "300", "vol", "0.5"})));
  ClickMenuPath({"&Tools", "Lossy normalize"});
  ASSERT_FALSE(Hints.Texts.empty());
  // A peak of 0.5 needs a gain of 1 / 0.5 = 2.00, and 20 * log10(2) is 6.02 dB, shown as 6.0.
  EXPECT_EQ(Hints.Texts.back(), "Gain: 6.0dB  2.00");
  EXPECT_NEAR(Form->Sample().GetPeak(0, Form->Sample().Length - 1), 1.0f, 1e-6);
}

TEST_F(AudioEditorEdits, NormalizeAllRegionsRaisesTheQuietOneAndRampsIntoTheNext) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string a = Sox("a.wav", 1, {"synth", "0.5", "sine", "300", "vol", "0.25"});
  const std::string b = Sox("b.wav", 1, {"synth", "0.5", "sine", "300", "vol", "0.5"});
  const std::string both = Dir.File("both.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", a, b, both}));
  ASSERT_TRUE(Form->OpenFile(both));
  TWAVSample& s = Form->Sample();
  // The two regions added next must be the only ones, because the command works on all of them.
  s.ClearRegions(0xFF);
  s.AddRegion("quiet", 0, 22049);
  s.AddRegion("loud", 22050, 44099);
  // The ratios below need the frames as they were, so they are copied before the command changes
  // them.
  TWAVSample before(s, true);
  ClickMenuPath({"&Regions", "Normalize all regions"});
  // Gives the gain applied at one frame. The searches below first move to a frame well away from
  // zero, as dividing near a zero crossing would make the ratio meaningless.
  const auto ratio = [&](int32_t f) { return s.GetValue(f, 0) / before.GetValue(f, 0); };
  int32_t f = 1000;
  while (std::fabs(before.GetValue(f, 0)) < 0.1f) ++f;
  // The quiet region rises from a peak of 0.25 to 0.5, the level of the loud one, which itself
  // keeps a gain of 1.
  EXPECT_NEAR(ratio(f), 2.0, 1e-5);
  // Starts 30 frames ahead of the region's last 441, which are 10 ms, and searches backwards, so
  // the frame found lies before the ramp and still has the full gain.
  f = 22049 - 441 - 30;
  while (std::fabs(before.GetValue(f, 0)) < 0.1f) --f;
  EXPECT_NEAR(ratio(f), 2.0, 1e-5);
  // This close to the end the sine nears a zero crossing, so a lower threshold is used: frame
  // 22039 is at about -0.11 and serves at once.
  f = 22049 - 10;
  while (std::fabs(before.GetValue(f, 0)) < 0.05f) ++f;
  EXPECT_LT(ratio(f), 1.1);  // the first region ends at the second's gain
  f = 30000;
  while (std::fabs(before.GetValue(f, 0)) < 0.1f) ++f;
  EXPECT_NEAR(ratio(f), 1.0, 1e-5);
}

// ---- regions ---------------------------------------------------------------------------------

TEST_F(AudioEditorEdits, AMarkerAddedTwiceIsTakenBackAndTheNameDialogNamesIt) {
  SetMono(std::vector<float>(44100, 0.1f));
  Ed->ZoomAll();
  // The name dialog opens while the key press is being handled, so its answers are queued
  // beforehand: the first script types the name and the second presses Enter.
  headless::Script([] { headless::TypeText("Kick"); });
  headless::Script([] { headless::KeyPress(0x0D); });
  Keys({}, 'M');
  ASSERT_EQ(Form->Sample().Regions.size(), 1u);
  EXPECT_EQ(Form->Sample().Regions[0].RegionName, "Kick");
  EXPECT_EQ(Form->Sample().Regions[0].RegionEnd, kRegionNoEnd);
  // No script is queued for this press, as taking the marker back must not open the dialog again.
  Keys({}, 'M');
  EXPECT_TRUE(Form->Sample().Regions.empty());
  // Shows that both scripts were used, so the dialog did appear for the first press.
  EXPECT_EQ(headless::ScriptLeft(), 0u);
}

TEST_F(AudioEditorEdits, TheRegionMenuClonesWithNumbersAndAssignAllFollowsThePadTables) {
  SetMono(std::vector<float>(44100, 0.1f));
  TWAVSample& s = Form->Sample();
  s.AddRegion("", 4410, 8819);
  Ed->ZoomAll();
  // The view's list of visible regions is read below for the handle's position, so it has to be
  // painted with the new region first.
  Ed->InvalidateViews();
  Pump();
  ASSERT_FALSE(Ed->VisRegions.empty());
  const TRect h = Ed->VisRegions.back().Start;
  const TPoint at = Ed->EnvVisual->ClientToScreen({(h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2});
  for (int i = 0; i < 2; ++i) {
    // Queued before the click because it has to run while the popup menu is open. It finds the
    // item by its caption, so the test does not depend on the menu's order.
    headless::Script([] {
      TQuickPopupMenu* m = GetOpenQuickPopup();
      TQuickPopupMenuWindow* w = m ? m->TopWindow() : nullptr;
      // A null window skips the loop, so a popup that did not open ends in the failure below and
      // not in a crash.
      for (int32_t k = 0; w && k < w->ShownItem()->Count(); ++k)
        if (w->ShownItem()->Items(k)->Caption() == "Clone as region") {
          const TRect r = w->ItemScreenRect(w->ShownItem()->Items(k));
          headless::Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
          return;
        }
      ADD_FAILURE() << "no clone item";
      // Closes the menu in the failing case too, so that the click that opened it can finish.
      CloseOpenQuickPopup();
    });
    headless::Click(at.X, at.Y, 1);
    Pump();
  }
  std::vector<std::string> names;
  for (const TWAVRegion& r : s.Regions) names.push_back(r.RegionName);
  // Two clones give three names, because the nameless original is named as well. Sorting keeps the
  // check independent of the order of the regions.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Clone", "Clone #2", "Clone #3"}));

  struct TCase {
    int32_t Regions;
    std::string Item;
    // The keyboard layout counts semitones from 48, so region 69 gets 48 + 69 = 117. The white
    // notes skip the black keys, so region 1 gets 50. The pad layout has gaps: region 15 has 53
    // and region 16 has 59.
    std::vector<std::pair<int32_t, int32_t>> Notes;  // region index, trigger note
  } cases[] = {{18, "&Trigger Finger pads", {{0, 36}, {15, 53}, {16, 59}, {17, 60}}},
               {70, "Whole &keyboard", {{0, 48}, {69, 117}}},
               {70, "&White notes", {{0, 48}, {1, 50}, {69, 124}}}};
  for (const TCase& c : cases) {
    s.ClearRegions(0xFF);
    for (int32_t i = 0; i < c.Regions; ++i) s.AddRegion("", i * 100, i * 100 + 99);
    ClickMenuPath({"&Regions", "Assign all to", c.Item});
    for (const auto& [index, note] : c.Notes) EXPECT_EQ(s.Regions[size_t(index)].TriggerNote, note) << c.Item << index;
  }
  // Assigning notes must leave the empty names alone.
  EXPECT_EQ(s.Regions[0].RegionName, "");
}

TEST_F(AudioEditorEdits, NextRegionWrapsAndARegionEndDragSlidesTheLaterOnes) {
  // The three regions take up frames 0 to 2999, so 100 frames stay free at the end. That is as far
  // as the drag below can push them.
  SetMono(std::vector<float>(3100, 0.1f));
  TWAVSample& s = Form->Sample();
  for (int32_t i = 0; i < 3; ++i) s.AddRegion("", i * 1000, i * 1000 + 999);
  constexpr uint32_t kVkRight = 0x27;
  Keys({}, kVkRight);
  EXPECT_NEAR(Ed->TimeToFrames(Ed->SelStart), 0, 1e-6);
  Keys({}, kVkRight);
  Keys({}, kVkRight);
  EXPECT_NEAR(Ed->TimeToFrames(Ed->SelStart), 2000, 1e-6);
  // Past the last region the key returns to the first, whose selection ends at 1000, one past its
  // last frame.
  Keys({}, kVkRight);
  EXPECT_NEAR(Ed->TimeToFrames(Ed->SelStart), 0, 1e-6);
  EXPECT_NEAR(Ed->TimeToFrames(Ed->SelEnd), 1000, 1e-6);

  Ed->SetSelection(-1, -1);
  // With snapping off the dragged edge follows the mouse alone. The mode buttons are then applied
  // by calling their click handler directly.
  Ed->SnapBtn->SetDown(false);
  Ed->ModeBtnClick(nullptr);
  ASSERT_TRUE(Ed->Slide);
  Ed->ZoomTime(0, Ed->FramesToTime(3100));
  Ed->InvalidateViews();
  Pump();
  // Gives the middle of a region's end handle in view coordinates, or -1, -1 when that region is
  // not visible, which the check on p.X catches.
  const auto endHandle = [&](int32_t region) {
    for (const auto& v : Ed->VisRegions)
      if (v.Index == region) return TPoint{(v.End.Left + v.End.Right) / 2, (v.End.Top + v.End.Bottom) / 2};
    return TPoint{-1, -1};
  };
  const TPoint p = endHandle(0);
  ASSERT_GE(p.X, 0);
  const double framesPerPixel = Ed->TimeToFrames(Ed->TimePerPixel);
  // Turns 100 frames into whole pixels, so the real distance may be off by up to about a pixel's
  // worth of frames.
  const int32_t dx = int32_t(std::lround(100 / framesPerPixel));
  Ed->ViewMouseDown(TMouseButton::mbLeft, 0, p.X, p.Y);
  EXPECT_EQ(Ed->DragState, 4);
  Ed->ViewMouseMove(0, p.X + dx, p.Y);
  // The distance is measured on the first region and then expected of the later ones, since
  // rounding to pixels means it need not be exactly 100.
  const int32_t moved = s.Regions[0].RegionEnd - 999;
  EXPECT_NEAR(moved, 100, framesPerPixel + 1);
  EXPECT_EQ(s.Regions[1].RegionStart, 1000 + moved);
  EXPECT_EQ(s.Regions[2].RegionEnd, 2999 + moved);
  // Further on, the last region reaches the sample's end and the drag stops there.
  Ed->ViewMouseMove(0, p.X + 3 * dx, p.Y);
  Ed->ViewMouseUp(TMouseButton::mbLeft, 0, p.X + 3 * dx, p.Y);
  EXPECT_EQ(s.Regions[0].RegionEnd, 1099);
  EXPECT_EQ(s.Regions[1].RegionStart, 1100);
  EXPECT_EQ(s.Regions[2].RegionEnd, 3099);
  EXPECT_EQ(Ed->DragState, -1);
  // The whole drag, with its two moves, is one undo step.
  Ed->Undo();
  EXPECT_EQ(s.Regions[0].RegionEnd, 999);
}

TEST_F(AudioEditorEdits, ARightShiftEdgeDragZoomsToOneFramePerPixelAndGivesTheViewBack) {
  SetMono(std::vector<float>(3100, 0.1f));
  TWAVSample& s = Form->Sample();
  // Gaps of 100 frames keep one region's end handle apart from the next one's start handle. A
  // region's end lies at the time after its last frame, so the first edge is at 900 and not at
  // 899.
  for (int32_t i = 0; i < 3; ++i) s.AddRegion("", i * 1000, i * 1000 + 899);
  Ed->SnapBtn->SetDown(false);
  Ed->ModeBtnClick(nullptr);
  struct TCase {
    const char* Name;
    int32_t Region, Edge;  // the handle grabbed: 0 start, 1 end
    int32_t Frame;         // the grabbed edge's time in frames
  } cases[] = {{"end handle", 0, 1, 900}, {"start handle", 1, 0, 1000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ed->ZoomTime(0, Ed->FramesToTime(3100));
    Ed->InvalidateViews();
    Pump();
    TPoint p{-1, -1};
    for (const auto& v : Ed->VisRegions)
      if (v.Index == c.Region) {
        const TRect& h = c.Edge == 1 ? v.End : v.Start;
        p = {(h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2};
      }
    ASSERT_GE(p.X, 0);
    // The view as it was before the drag, to be compared once the mouse button is released.
    const double page = Ed->TimeScroller->SelLength(), position = Ed->TimeScroller->Position();
    const int64_t edgeX = Ed->TimeToX(Ed->FramesToTime(c.Frame));
    const TWAVRegion before = s.Regions[size_t(c.Region)], next = s.Regions[size_t(c.Region) + 1];
    // The shift state sent with the mouse events does not tell left from right, so the right key
    // itself is held down as well.
    headless::Key(VK_RSHIFT, true);
    Pump();
    Ed->ViewMouseDown(TMouseButton::mbLeft, ssShift, p.X, p.Y);
    // State 5 is the zoomed edge drag, as against 4 for the plain one in the test before.
    EXPECT_EQ(Ed->DragState, 5);
    EXPECT_EQ(Ed->HotRegionEdge, c.Edge);
    EXPECT_NEAR(Ed->TimeToFrames(Ed->TimePerPixel), 1.0, 0.01);
    EXPECT_NEAR(double(Ed->TimeToX(Ed->FramesToTime(c.Frame))), double(edgeX), 2.0);  // the edge stays put
    // Only the grabbed edge moves, frame by frame, though Shift is held; slide takes the later
    // regions along.
    Ed->ViewMouseMove(ssShift, p.X + 50, p.Y);
    Ed->ViewMouseUp(TMouseButton::mbLeft, ssShift, p.X + 50, p.Y);
    headless::Key(VK_RSHIFT, false);
    Pump();
    const TWAVRegion& r = s.Regions[size_t(c.Region)];
    const int32_t moved = c.Edge == 1 ? r.RegionEnd - before.RegionEnd : r.RegionStart - before.RegionStart;
    // At one frame per pixel, moving 50 pixels moves the edge by 50 frames.
    EXPECT_NEAR(moved, 50, 1);
    EXPECT_EQ(c.Edge == 1 ? r.RegionStart : r.RegionEnd, c.Edge == 1 ? before.RegionStart : before.RegionEnd);
    EXPECT_EQ(s.Regions[size_t(c.Region) + 1].RegionStart, next.RegionStart + moved);
    EXPECT_EQ(Ed->DragState, -1);
    EXPECT_NEAR(Ed->TimeScroller->SelLength(), page, page * 1e-6);
    EXPECT_NEAR(Ed->TimeScroller->Position(), position, page * 1e-6);
    // Also puts the regions back for the next case, which expects the second region to start at
    // frame 1000.
    Ed->Undo();
    EXPECT_EQ(s.Regions[size_t(c.Region)].RegionStart, before.RegionStart);
    EXPECT_EQ(s.Regions[size_t(c.Region)].RegionEnd, before.RegionEnd);
  }
}

TEST_F(AudioEditorEdits, TheTriggerNoteMenuNamesTheDrumsFromTheDataFolder) {
  SetMono(std::vector<float>(3100, 0.1f));
  Form->Sample().AddRegion("", 0, 999);
  // Set by hand in place of hovering with the mouse, so that the menu is built for the first
  // region.
  Ed->HotRegion = 0;
  Ed->RegionMenuPopup(nullptr);
  std::vector<std::string> captions;
  for (int32_t i = 0; i < Ed->RgnSetNoteMenu->Count(); ++i) captions.push_back(Ed->RgnSetNoteMenu->Items(i)->Caption());
  // Default, last hit, and the walk's separator and "Cancel all" come before the notes.
  ASSERT_EQ(captions.size(), 132u);
  // The first four items are not notes, so note n is item 4 + n, and 4 + 128 gives the 132 items.
  // The octave is n / 12: note 36 is C3, and 100 = 8 * 12 + 4 is E8. Notes without a drum name
  // show the note alone.
  EXPECT_EQ(captions[4 + 36], "C3 (Bass Drum 1)");
  EXPECT_EQ(captions[4 + 87], "D#7 (Open Surdo)");
  EXPECT_EQ(captions[4 + 88], "E7");
  EXPECT_EQ(captions[4 + 60], "C5 (Hi Bongo)");
  EXPECT_EQ(captions[4 + 100], "E8");
  // A frame whose data folder lacks the file lists the notes plain.
  auto* other = new TMEnvEditor(Form);
  other->DataFolder = Dir.File("nowhere/");
  other->SetSample(&Form->Sample());
  other->HotRegion = 0;
  other->RegionMenuPopup(nullptr);
  ASSERT_EQ(other->RgnSetNoteMenu->Count(), 132);
  EXPECT_EQ(other->RgnSetNoteMenu->Items(4 + 36)->Caption(), "C3");
  // The sample belongs to the form and is still in use there, so it is taken away from the second
  // editor before that one is deleted.
  other->SetSample(nullptr);
  delete other;
}

TEST_F(AudioEditorEdits, ARightShiftTempoDragTowards320BeatsAMinuteStopsAt300) {
  SetMono(std::vector<float>(4 * 44100, 0.1f));
  TWAVSample& s = Form->Sample();
  s.Tempo = 120;
  s.TempoSync = true;
  s.SetDownbeat(0);
  Ed->RefreshMetrics();
  Ed->ZoomAll();
  Pump();
  headless::Key(VK_RSHIFT, true);
  Pump();
  const int32_t x0 = Ed->EnvVisual->Width() * 3 / 4;
  Ed->ViewMouseDown(TMouseButton::mbLeft, ssShift, x0, 50);
  EXPECT_EQ(Ed->DragState, 6);
  // The beat under the mouse stays under it, so its distance from the grid's origin shrinks as the
  // tempo rises. For 320 beats a minute it has to move to anchor * 120 / 320: from 3 s to 1.125 s,
  // for example.
  const double anchor = Ed->XToTime(x0) - Ed->TimeAxis.GridOrigin;
  const int32_t x1 = int32_t(Ed->TimeToX(Ed->TimeAxis.GridOrigin + anchor * 120 / 320));
  Ed->ViewMouseMove(ssShift, x1, 50);
  Ed->ViewMouseUp(TMouseButton::mbLeft, ssShift, x1, 50);
  headless::Key(VK_RSHIFT, false);
  Pump();
  // The mouse asks for 320, so an exact 300 shows the limit and not a rounded mouse position.
  EXPECT_DOUBLE_EQ(s.Tempo, 300.0);
  ASSERT_FALSE(Hints.Texts.empty());
  EXPECT_EQ(Hints.Texts.back(), "Tempo: 300.000");
  Ed->Undo();
  EXPECT_DOUBLE_EQ(s.Tempo, 120.0);
}

TEST_F(AudioEditorEdits, ViewAndEditingSettingsComeBackInTheNextWindow) {
  Ed->SetClickFree(false);
  Ed->NoAudioUndo = true;
  Ed->SetTimeFormat(2);
  Ed->SetSnapMode(3);
  Ed->SlideBtn->SetDown(false);
  Ed->SetViewSetting("ViewScrollerAbove", true);
  // Closing the window is what has to store the settings, as the next line reads them from the
  // store while no editor is open.
  delete AudioEditor;
  // The default passed is true, so a missing entry would fail this check just as a wrong one
  // would.
  EXPECT_FALSE(SettingsStore->ReadBool("Articulator\\Environment", "CFEditing", true));
  // The old form and its editor are gone, so both fixture pointers must be set again before
  // anything uses them.
  Form = ShowAudioEditor(nullptr, false);
  ASSERT_NE(Form, nullptr);
  Ed = Form->Editor;
  EXPECT_FALSE(Ed->ClickFree);
  // The button has to show the restored setting too, not just the flag behind it.
  EXPECT_FALSE(Ed->CFEditingBtn->Down());
  EXPECT_TRUE(Ed->NoAudioUndo);
  EXPECT_EQ(Ed->TimeFormat, 2);
  EXPECT_EQ(Ed->SnapMode, 3);
  EXPECT_FALSE(Ed->Slide);
  EXPECT_TRUE(Ed->ScrollerAbove);
}

}  // namespace
}  // namespace kw
