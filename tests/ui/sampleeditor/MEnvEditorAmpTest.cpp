// The amp envelopes of the audio editor: chosen with the selector under the view, edited with
// the mouse over the audio, mixed into it by the tools menu (or before another audio command),
// cancelled, given points at the selection, and drawn in their own colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/GainRamps.h"
#include "audio/MMap.h"
#include "audio/WAVSample.h"
#include "gui/base/DIB.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "ui/sampleeditor/AudioEditorFixture.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

constexpr uint32_t kVkCtrl = 0x11, kVkAlt = 0x12, kVkShift = 0x10;

class AudioEditorAmp : public test::TAudioEditorFixture {
 protected:
  // A mono float ramp of n frames from 0.1 up to 0.9.
  void SetMonoRamp(int32_t n) {
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(1, kSampleFloat32);
    s.SetLength(n, true);
    for (int32_t i = 0; i < n; ++i) s.SetValue(i, 0, 0.1f + 0.8f * float(i) / float(n - 1));
    Ed->RefreshMetrics();
    Ed->ZoomAll();
  }
  void ClickSelectorCell(int32_t cell) {
    ASSERT_TRUE(Ed->EditVolSel->Visible());
    const TRect r = Ed->EditVolSel->CellRect(cell);
    const TPoint p = Ed->EditVolSel->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    headless::Click(p.X, p.Y);
    Pump();
  }
  // Drags curve point i of the attached envelope to a level with the view's mouse handlers.
  void DragPointTo(int32_t i, double level) {
    Ed->UpdateViewBitmap();
    ASSERT_LT(size_t(i), Ed->VisPoints.size());
    const TMEnvVisPoint v = Ed->VisPoints[size_t(i)];
    const int32_t x = int32_t(std::lround(v.X)), y = int32_t(std::lround(v.Y));
    Ed->ViewMouseMove(0, x, y);
    Ed->ViewMouseDown(TMouseButton::mbLeft, 0, x, y);
    const int32_t to = int32_t(Ed->LevelToY(level));
    Ed->ViewMouseMove(0, x, (y + to) / 2);
    Ed->ViewMouseMove(0, x, to);
    Ed->ViewMouseUp(TMouseButton::mbLeft, 0, x, to);
  }
  std::vector<float> Channel(int c) const {
    const TWAVSample& s = Form->Sample();
    std::vector<float> v(size_t(s.Length));
    for (int32_t i = 0; i < s.Length; ++i) v[size_t(i)] = s.GetValue(i, c);
    return v;
  }
};

TEST_F(AudioEditorAmp, TheSelectorAttachesTheVolumeEnvelopeAndCtrlEMixesItDownAsOneUndoStep) {
  SetMonoRamp(4000);
  const std::vector<float> before = Channel(0);
  Ed->WAVOptionsMenuPopup(nullptr);
  // At rest there is nothing to mix down or cancel, and no curve for the curve tools.
  EXPECT_FALSE(Ed->MixVolMapMenu->Enabled());
  EXPECT_FALSE(Ed->CancelVolMapMenu->Enabled());
  for (TMenuItem* m : Ed->VolMapToolMenus) EXPECT_FALSE(m->Enabled()) << m->Caption();

  ClickSelectorCell(2);
  EXPECT_EQ(Ed->SelectedAmp, 1);
  EXPECT_EQ(Ed->Envelope(), Ed->VolMaps.Map(1));
  EXPECT_EQ(Ed->EditKind, 2);
  // The level reads as decibels of twice the value: the neutral level is unity gain.
  EXPECT_EQ(Ed->FormatValue(1, false, 0.5), "0.00dB  1.00");

  // The first point pulled down to a quarter: the gain rises from 0.5 to 1 over the sample.
  DragPointTo(0, 0.25);
  const TVolMap& map = *Ed->VolMaps.Map(1);
  ASSERT_EQ(map.Points.size(), 2u);
  const float startValue = map.Points[0].Value;
  EXPECT_NEAR(startValue, 0.25, 0.01);
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_TRUE(Ed->MixVolMapMenu->Enabled());
  for (TMenuItem* m : Ed->VolMapToolMenus) EXPECT_TRUE(m->Enabled()) << m->Caption();

  // The gains the envelope gives, read from the curve itself (its segment has the curve's shape).
  const double step = Ed->ContentLength / 4000;
  std::vector<double> gains;
  for (int32_t i : {0, 1000, 2000, 3999}) gains.push_back(2 * map.GetValueAt(i * step));
  EXPECT_NEAR(gains.front(), 2 * startValue, 1e-6);
  EXPECT_NEAR(gains.back(), 1.0, 0.01);
  const int32_t steps = Ed->UndoCount();
  Keys({kVkCtrl}, 'E');
  EXPECT_EQ(Ed->UndoCount(), steps + 1);
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "mixdown amp envelopes");
  EXPECT_EQ(Ed->SelectedAmp, -1);
  EXPECT_EQ(Ed->Envelope(), nullptr);
  EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpMixdownMaps), 2);
  const std::vector<float> after = Channel(0);
  ASSERT_EQ(after.size(), before.size());
  size_t k = 0;
  for (int32_t i : {0, 1000, 2000, 3999}) EXPECT_NEAR(after[size_t(i)], before[size_t(i)] * gains[k++], 1e-5) << i;

  // Ctrl+Z brings the audio back bit for bit and the envelope with it.
  Keys({kVkCtrl}, 'Z');
  EXPECT_EQ(Channel(0), before);
  EXPECT_EQ(Ed->VolMaps.Map(1)->Points[0].Value, startValue);
}

TEST_F(AudioEditorAmp, APannedEnvelopeTurnsMonoToStereoAndAnotherAudioCommandMixesItFirst) {
  struct TCase {
    const char* Name;
    bool ByReverse;
  } cases[] = {{"mixdown", false}, {"reverse", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetMonoRamp(3000);
    const std::vector<float> before = Channel(0);
    ClickSelectorCell(1);
    ASSERT_EQ(Ed->SelectedAmp, 0);
    // Both ends to the top: hard right all along.
    DragPointTo(0, 1.0);
    DragPointTo(1, 1.0);
    const int32_t steps = Ed->UndoCount();
    if (c.ByReverse) ClickMenuPath({"&Tools", "Reverse"});
    else ClickMenuPath({"&Tools", "Mixdown amp envelopes"});
    EXPECT_EQ(Ed->UndoCount(), steps + 1);
    const TWAVSample& s = Form->Sample();
    ASSERT_EQ(s.Channels, 2);
    float g[4];
    PanMatrixSeparation(g, false, 1.0f, 1.0f, 0.0f);
    EXPECT_NEAR(g[0] + g[2], 0.0f, 1e-6);
    for (int32_t i : {0, 1500, 2999}) {
      const int32_t from = c.ByReverse ? 2999 - i : i;
      EXPECT_NEAR(s.GetValue(i, 0), 0.0f, 1e-6) << i;
      EXPECT_NEAR(s.GetValue(i, 1), before[size_t(from)] * (g[1] + g[3]), 1e-6) << i;
    }
    EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpAllMaps), 2);
    // One step back: mono again, as it was, with the panning envelope to edit once more.
    Keys({kVkCtrl}, 'Z');
    EXPECT_EQ(Form->Sample().Channels, 1);
    EXPECT_EQ(Channel(0), before);
    EXPECT_NEAR(Ed->VolMaps.Map(0)->Points[1].Value, 1.0, 0.01);
    Ed->VolMaps.Reset(kAmpAllMaps, Ed->ContentLength);
    Ed->SelectAmpEnvelope(-1);
  }
}

TEST_F(AudioEditorAmp, CancelAllEnvelopesResetsEveryMapWithAnUndoStepAndPAddsPointsAtTheSelection) {
  SetMonoRamp(8000);
  ClickSelectorCell(4);
  ASSERT_EQ(Ed->SelectedAmp, 3);
  Ed->SetSelection(Ed->FramesToTime(2000), Ed->FramesToTime(6000));
  Keys({}, 'P');
  const TVolMap& mix = *Ed->VolMaps.Map(3);
  ASSERT_EQ(mix.Points.size(), 5u);
  for (int32_t i : {1, 2, 3}) EXPECT_FLOAT_EQ(mix.Points[size_t(i)].Value, 0.5f);
  // Point times are single floats.
  EXPECT_NEAR(mix.GetPointTime(1), Ed->FramesToTime(2000), 1e-7);
  EXPECT_NEAR(mix.GetPointTime(2), Ed->FramesToTime(4000), 1e-7);
  EXPECT_NEAR(mix.GetPointTime(3), Ed->FramesToTime(6000), 1e-7);

  // "Flip vertically" of the envelope group works on the chosen envelope.
  DragPointTo(2, 0.8);
  const float moved = mix.Points[2].Value;
  ClickMenuPath({"&Tools", "Flip vertically"});
  EXPECT_NEAR(mix.Points[2].Value, 1 - moved, 1e-6);
  EXPECT_EQ(Ed->SelectedAmp, 3);

  const int32_t steps = Ed->UndoCount();
  Keys({kVkAlt}, 'E');
  EXPECT_EQ(Ed->UndoCount(), steps + 1);
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "cancel envelope");
  EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpAllMaps), 2);
  EXPECT_EQ(Ed->SelectedAmp, -1);
  Keys({kVkCtrl}, 'Z');
  EXPECT_EQ(Ed->VolMaps.Map(3)->Points.size(), 5u);
  EXPECT_EQ(Ed->SelectedAmp, 3);
}

TEST_F(AudioEditorAmp, TheChosenEnvelopeIsDrawnInItsColourOverTheDimmedAudioAndOthersAsGhosts) {
  SetMonoRamp(4000);
  const int32_t mid = Ed->EnvVisual->Width() / 2;
  // The brightest pixel of the column within three rows of a level: the curve's line there.
  const auto brightest = [&](double level) {
    TDIB* dib = Ed->UpdateViewBitmap();
    uint32_t best = 0;
    int32_t bestSum = -1;
    const int32_t y0 = int32_t(Ed->LevelToY(level));
    for (int32_t y = std::max(y0 - 3, 0); y <= std::min(y0 + 3, dib->GetHeight() - 1); ++y) {
      const uint32_t p = dib->GetPixel(mid, y);
      const int32_t sum = int32_t((p >> 16) & 255) + int32_t((p >> 8) & 255) + int32_t(p & 255);
      if (sum > bestSum) bestSum = sum, best = p;
    }
    return best;
  };
  const auto r = [](uint32_t p) { return int32_t((p >> 16) & 255); };
  const auto g = [](uint32_t p) { return int32_t((p >> 8) & 255); };
  const auto b = [](uint32_t p) { return int32_t(p & 255); };
  // Volume (orange 0xFFB870): red over green over blue.
  ClickSelectorCell(2);
  Ed->InvalidateViews();
  const uint32_t volume = brightest(0.5);
  EXPECT_GT(r(volume), g(volume) + 20) << std::hex << volume;
  EXPECT_GT(g(volume), b(volume) + 20) << std::hex << volume;
  // Moved and left for plain audio editing, the volume envelope stays as a ghost line in its
  // colour, undimmed.
  DragPointTo(0, 0.2);
  ClickSelectorCell(0);
  EXPECT_EQ(Ed->SelectedAmp, -1);
  Ed->InvalidateViews();
  const double at = Ed->VolMaps.Map(1)->GetValueAt(Ed->XToTime(mid));
  EXPECT_EQ(brightest(at) & 0xFFFFFF, TEditVol::MapColour(1) & 0xFFFFFF);
  // Panning (pink 0xFF70C5): red over blue over green.
  ClickSelectorCell(1);
  Ed->InvalidateViews();
  const uint32_t pan = brightest(0.5);
  EXPECT_GT(r(pan), b(pan) + 20) << std::hex << pan;
  EXPECT_GT(b(pan), g(pan) + 20) << std::hex << pan;
}

// Two sines of 441- and 294-frame periods (half scale), left and right, at a frame position.
double SineAt(int32_t channel, double x) { return 0.5 * std::sin(2 * M_PI * x / (channel == 0 ? 441.0 : 294.0)); }

TEST_F(AudioEditorAmp, ScratchReadsEachFrameAtTheScratchEnvelopesPositionInOneUndoStep) {
  constexpr int32_t n = 8000;
  struct TCase {
    const char* Name;
    double Start, End;  // the scratch envelope's ends, dragged with the mouse (-1: left at rest)
  } cases[] = {{"rising from 0 to 1 plays the sample as it is", 0.0, 1.0},
               {"falling from 1 to 0 plays it backwards", 1.0, 0.0},
               {"from 0 to a half plays its first half at half speed", 0.0, 0.5},
               {"at rest holds the middle frame", -1, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(2, kSampleFloat32);
    s.SetLength(n, true);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t ch = 0; ch < 2; ++ch) s.SetValue(i, ch, float(SineAt(ch, i)));
    Ed->RefreshMetrics();
    Ed->ZoomAll();
    const std::vector<float> left = Channel(0), right = Channel(1);
    ClickSelectorCell(4);
    ASSERT_EQ(Ed->SelectedAmp, 3);
    if (c.Start >= 0) {
      DragPointTo(0, c.Start);
      DragPointTo(1, c.End);
    }
    const TVolMap& map = *Ed->VolMaps.Map(3);
    ASSERT_EQ(map.Points.size(), 2u);
    // Where each frame reads, from the curve as drawn.
    const double step = Ed->ContentLength / n;
    std::vector<double> at(n);
    for (int32_t i = 0; i < n; ++i) at[size_t(i)] = double(map.GetValueAt(i * step)) * n;
    if (c.Start >= 0) {
      EXPECT_NEAR(at.front(), c.Start * n, n * 0.01);
      EXPECT_NEAR(at.back(), c.End * n, n * 0.01);
    }
    ClickMenuPath({"&Tools", "Scratch (envelope)"});
    EXPECT_EQ(Ed->UndoItemAt(0)->Description, "scratch (envelope)");
    EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpScratchMap), 2) << "the scratch envelope is back at rest";
    EXPECT_EQ(Ed->SelectedAmp, -1);
    ASSERT_EQ(s.Length, n);
    ASSERT_EQ(s.Channels, 2);
    // Away from the ends (where the kernel's window leaves the sample) each frame is the
    // sines at its position.
    int32_t checked = 0;
    for (int32_t i = 0; i < n; i += 37) {
      if (at[size_t(i)] < 300 || at[size_t(i)] > n - 300) continue;
      ++checked;
      EXPECT_NEAR(s.GetValue(i, 0), SineAt(0, at[size_t(i)]), 2e-3) << i;
      EXPECT_NEAR(s.GetValue(i, 1), SineAt(1, at[size_t(i)]), 2e-3) << i;
    }
    EXPECT_GT(checked, 50);
    if (c.Start < 0) {
      for (int32_t i : {0, 1, n / 2, n - 1}) {
        EXPECT_NEAR(s.GetValue(i, 0), left[n / 2], 1e-5) << i;
        EXPECT_NEAR(s.GetValue(i, 1), right[n / 2], 1e-5) << i;
      }
    }
    // Ctrl+Z: the audio as it was, bit for bit.
    Keys({kVkCtrl}, 'Z');
    EXPECT_EQ(Channel(0), left);
    EXPECT_EQ(Channel(1), right);
    Ed->VolMaps.Reset(kAmpAllMaps, Ed->ContentLength);
    Ed->SelectAmpEnvelope(-1);
  }
}

// "&Paste mix (envelope)" (Ctrl+Shift+V): the clipboard placed at the selection's start and
// mixed over the whole sample with the scratch / mix envelope as its weight; the rest of the
// sample is scaled by one minus the weight, and the sample grows to hold the clip.
TEST_F(AudioEditorAmp, PasteMixByEnvelopeWeighsTheClipboardByTheMixEnvelope) {
  constexpr int32_t n = 4000, clipFrames = 1000;
  struct TCase {
    const char* Name;
    double Start, End;  // the mix envelope's ends, dragged with the mouse (-1: left at rest)
    int32_t At;         // the selection's first frame
  } cases[] = {{"at rest mixes the clip at half and halves the rest", -1, -1, 1500},
               {"rising from 0 to 1 fades the clip in over the sample", 0.0, 1.0, 1500},
               {"a clip running past the end lengthens the sample", -1, -1, 3500}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The clipboard: a constant 0.8 of 1000 frames.
    TWAVSample clip(1, kSampleFloat32, 0, true);
    clip.SetLength(clipFrames, true);
    for (int32_t i = 0; i < clipFrames; ++i) clip.SetValue(i, 0, 0.8f);
    clip.CopyToClipboard(0, clipFrames - 1);
    SetMonoRamp(n);
    const std::vector<float> before = Channel(0);
    ClickSelectorCell(4);
    ASSERT_EQ(Ed->SelectedAmp, 3);
    if (c.Start >= 0) {
      DragPointTo(0, c.Start);
      DragPointTo(1, c.End);
    }
    const TVolMap& map = *Ed->VolMaps.Map(3);
    const double step = Ed->ContentLength / n;
    std::vector<double> weight(size_t(std::max(n, c.At + clipFrames)));
    for (size_t j = 0; j < weight.size(); ++j) weight[j] = std::clamp<double>(map.GetValueAt(double(j) * step), 0, 1);
    Ed->SetSelection(Ed->FramesToTime(c.At), Ed->FramesToTime(c.At + 10));
    Keys({kVkCtrl, kVkShift}, 'V');
    ASSERT_EQ(Ed->UndoItemAt(0)->Description, "paste mix (envelope)");
    EXPECT_NE(Ed->UndoItemAt(1)->Description, "paste mix (envelope)") << "one step";
    EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpScratchMap), 2) << "the mix envelope is back at rest";
    EXPECT_EQ(Ed->SelectedAmp, -1);
    TWAVSample& s = Form->Sample();
    ASSERT_EQ(s.Length, std::max(n, c.At + clipFrames));
    for (int32_t j = 0; j < s.Length; j += 7) {
      const double e = weight[size_t(j)];
      const double src = j >= c.At && j < c.At + clipFrames ? 0.8 : 0.0;
      const double old = j < n ? before[size_t(j)] : 0.0;
      ASSERT_NEAR(s.GetValue(j, 0), src * e + old * (1 - e), 1e-5) << j;
    }
    if (c.Start < 0) {
      EXPECT_NEAR(s.GetValue(100, 0), before[100] * 0.5, 1e-6);
      EXPECT_NEAR(s.GetValue(c.At, 0), 0.4 + before[size_t(c.At)] * 0.5, 1e-6);
    }
    int32_t first = 0, last = 0;
    EXPECT_TRUE(Ed->GetSelectionFrames(first, last));
    EXPECT_EQ(first, c.At);
    EXPECT_EQ(last, c.At + clipFrames - 1);
    // Ctrl+Z: the sample as it was.
    Keys({kVkCtrl}, 'Z');
    EXPECT_EQ(Channel(0), before);
    Ed->VolMaps.Reset(kAmpAllMaps, Ed->ContentLength);
    Ed->SelectAmpEnvelope(-1);
  }
}

}  // namespace
}  // namespace kw
