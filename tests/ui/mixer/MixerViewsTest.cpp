// The mixer window's meters and routing on the headless backend, opened with F9 in the main
// window: the meters' rows and what the strips draw from levels the audio thread stored, the
// waveform view, route buttons and their menus, sidechains and submixes, the cables'
// geometry and look, and the volume faders of selected tracks moving together.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "audio/AudioMeter.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouteCommands.h"
#include "engine/MixerRouting.h"
#include "engine/OfflineRender.h"
#include "engine/RenderChoices.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/PaintListBuilds.h"
#include "gui/base/QuickPaintList.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/UserQuestions.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "engine/TransportHooks.h"
#include "song/EventIDs.h"
#include "platform/WinInput.h"
#include "platform/WinPaint.h"
#include "platform/WinRegion.h"
#include "platform/WinWindows.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/EQBandDisplay.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "ui/mixer/MixerMeters.h"
#include "ui/mixer/MixerTestSupport.h"
#include "support/TempDir.h"

namespace kw {
namespace {

TEST(MixerMeters, LevelAndHoldRows) {
  // The hold spreads over the rows it touches: k = {0, 224, 224, 0} weighted by its fraction.
  struct {
    float Hold;
    std::vector<int32_t> Rows, Opacity;
  } const holds[] = {
      {20.5f, {20, 21, 22}, {112, 224, 112}},
      {20.f, {20, 21}, {224, 224}},
      {20.25f, {20, 21, 22}, {168, 224, 56}},
      {-0.5f, {0, 1}, {224, 112}},  // never above row 0
      {98.f, {98}, {224}},          // never at or below the lit row 99
  };
  for (const auto& h : holds) {
    SCOPED_TRACE(h.Hold);
    int32_t rows[3], opacity[3];
    const int32_t n = MeterHoldRows(h.Hold, 99, rows, opacity);
    EXPECT_EQ(std::vector<int32_t>(rows, rows + n), h.Rows);
    EXPECT_EQ(std::vector<int32_t>(opacity, opacity + n), h.Opacity);
  }
  struct {
    float Position;
    int32_t Row, Edge;
  } const levels[] = {{30.25f, 31, 192}, {30.f, 30, 0}, {-3.f, 0, 0}, {140.f, 100, 0}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.Position);
    EXPECT_EQ(MeterLevelRow(l.Position, 100).Row, l.Row);
    EXPECT_EQ(MeterLevelRow(l.Position, 100).EdgeOpacity, l.Edge);
  }
  // A plugin's NaN is silence, +infinity full scale; a position never comes out of either.
  EXPECT_EQ(MeterPositionOf(std::numeric_limits<float>::quiet_NaN(), 100, false), 100.f);
  EXPECT_EQ(MeterPositionOf(std::numeric_limits<float>::infinity(), 100, false), 0.f);
  EXPECT_EQ(MeterPositionOf(0.f, 100, false), 100.f);
  EXPECT_NEAR(MeterPositionOf(1.f, 100, false), 0.f, 1e-4);
  int32_t rows[3], opacity[3];
  EXPECT_EQ(MeterHoldRows(std::numeric_limits<float>::quiet_NaN(), 100, rows, opacity), 0);
}

TEST(MixerCables, GeometryAlphaAndWobble) {
  const float W = 44, s = 1;
  // Ten strips away the first control point lies 2/3 of the way; a neighbour's reach is
  // squared down to W / 2.5.
  const TCablePoints far = MakeCable(100, 50, 100 + 10 * W, 60, 80, 1, W, s, 12);
  EXPECT_FLOAT_EQ(far.X1, 100 + 2.f / 3.f * 10 * W);
  EXPECT_FLOAT_EQ(far.X2, 100 + 10 * W);
  EXPECT_FLOAT_EQ(far.Y1, 50 + (80 - 50 + 0.3f));
  EXPECT_EQ(far.Target, 12);
  const TCablePoints near = MakeCable(100, 50, 100 - W, 60, 80, 1, W, s, 3);
  EXPECT_FLOAT_EQ(near.X1, 100 - 2.f / 3.f * W / 2.5f);
  EXPECT_FLOAT_EQ(near.WobbleY, 20.f);
  EXPECT_EQ(CableAlpha(0), 85) << "a sidechain";
  EXPECT_EQ(CableAlpha(12800), 248) << "unity";
  EXPECT_EQ(CableAlpha(16000), 255);
  EXPECT_EQ(CableWobble(0, 0.3f, 2), 0.f) << "at rest";
}

TEST(MixerLinkedFaders, SelectedFadersKeepTheirGainRatio) {
  const double ratio = LinkedFaderRatio(9564, 12800);
  EXPECT_NEAR(ratio, 0.5, 1e-3);
  EXPECT_EQ(LinkedFaderVolume(12800, ratio), 9564);
  EXPECT_EQ(LinkedFaderVolume(6400, ratio), 4106);
  EXPECT_EQ(LinkedFaderVolume(16000, 100.0), 16000) << "clamped";
  // From silence the ratio stays finite.
  EXPECT_TRUE(std::isfinite(LinkedFaderRatio(12800, 0)));
}

TEST(MixerEQDisplay, AxisMarkersAndLabels) {
  const std::vector<float> t = BuildEQFrequencyTable(64);
  ASSERT_EQ(t.size(), 65u);
  EXPECT_FLOAT_EQ(EQFrequencyAt(t, 0), 10.f);
  EXPECT_FLOAT_EQ(EQFrequencyAt(t, -7), 10.f);
  EXPECT_NEAR(EQFrequencyAt(t, 64), 20000.f, 0.01);
  EXPECT_NEAR(EQFrequencyAt(t, 32), 1514.3f, 0.05);
  EXPECT_NEAR(EQFrequencyX(1514.3, 64), 32.0, 1e-3);
  // Halfway between two markers the lower band is edited.
  const float markers[3] = {10.f, 20.f, 31.f};
  EXPECT_EQ(NearestEQBand(markers, 15), 0);
  EXPECT_EQ(NearestEQBand(markers, 25.5), 1);
  EXPECT_EQ(NearestEQBand(markers, 26), 2);
  EXPECT_EQ(EQBandLabel(999.4f, 6.f), "999\xEE\x96\xA0Hz \xEE\x97\xBF" "6.0");
  EXPECT_EQ(EQBandLabel(999.6f, -1.25f), "1.0\xEE\x96\xA0k \xEE\x97\xBF-1.2");
  // Bands of gain 0 (unity coefficients): a flat curve.
  TEQBandSnapshot flat[3];
  std::vector<float> scratch(6 * t.size()), out(t.size());
  EQResponse(flat, 0, 2, t, 44100, 32, scratch.data(), out.data());
  for (float v : out) EXPECT_NEAR(v, 0.f, 1e-6);
}

// The name dialog confirms with the name "Bus".
class TBusName : public TUserQuestions {
 public:
  bool EditNameColorIcon(int, int, const std::string&, int32_t, const std::string&, uint32_t& colour, int32_t& icon,
                         std::string& name) override {
    colour = 0x304050;
    icon = 3;
    name = "Bus";
    return true;
  }
};

class MixerViews : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    ResetTracks();
    fAnimations = FancyAnimationsLevel;
    FancyAnimationsLevel = 0;
    MainWindowFixture::SetUp();
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    FancyAnimationsLevel = fAnimations;
    ResetTracks();
  }
  static void ResetTracks() {
    CreateMixerTracks();
    for (TFXTrack& t : FXTracks) {
      t.Selected = 0, t.GroupStart = 0, t.Dock = 1;
      for (TFXSend& s : t.Sends) s.On = 0;
    }
    SelectedTrack = EngineSelectedTrack = 0;
    ApplyTrackIORouting();
  }
  // The window's messages until none is left, for at most two seconds: the main window's clock
  // keeps ticking, and on a loaded machine a tick that repaints the mixer can take longer than
  // the next one takes to come, so the queue would never empty.
  static void Pump() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    TMsg msg;
    while (Application->ProcessMessage(msg) && std::chrono::steady_clock::now() < until) {
    }
  }
  static TFXForm* F9() {
    MainForm->SetFocus();
    Pump();
    headless::KeyPress(VK_F1 + 8);
    Pump();
    return FXForm && FXForm->Visible() ? FXForm : nullptr;
  }
  static void ClickAt(TControl* c, TPoint p, int32_t button = 0) {
    const TPoint s = c->ClientToScreen(p);
    headless::MouseMove(s.X, s.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  }
  // The screen colour (0x00RRGGBB) at a point of a strip's meter.
  static uint32_t MeterPixel(TMixerTrackBtn* b, int32_t x, int32_t y) {
    const TPoint p = b->ClientToScreen({b->MeterRect.Left + x, b->MeterRect.Top + y});
    return headless::ScreenPixel(p.X, p.Y);
  }
  static int32_t Green(uint32_t c) { return int32_t((c >> 8) & 0xFF); }
  // The audio thread's part: a block of frames through a track's meter.
  static void Feed(int32_t track, float left, float right, int32_t frames) {
    std::vector<float> buf(size_t(frames) * 2);
    for (int32_t i = 0; i < frames; ++i) buf[size_t(2 * i)] = left, buf[size_t(2 * i + 1)] = right;
    ProcessAudioMeter(FXTracks[track].Meter, buf.data(), frames);
  }
  int32_t fAnimations = 2;
};

TEST_F(MixerViews, MetersDrawTheLevelsTheAudioThreadStored) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  TMixerTrackBtn* one = f->Controls[1].Strip;
  TMixerTrackBtn* two = f->Controls[2].Strip;
  const int32_t h = one->MeterRect.Bottom - one->MeterRect.Top;
  ASSERT_GT(h, 50);
  // Silent: the unlit cell only.
  f->RefreshView();
  Pump();
  const uint32_t unlit = MeterPixel(two, 1, h - 2);
  EXPECT_LT(Green(unlit), 120);
  // Half scale on insert 1, a NaN on insert 3 (a broken plugin), as the audio thread stores
  // them; the GUI tick pulls them.
  Feed(1, 0.5f, 0.5f, 4410);
  Feed(3, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 4410);
  f->RefreshView();
  Pump();
  EXPECT_GT(Green(MeterPixel(one, 1, h - 2)), 180) << "lit at the bottom";
  EXPECT_EQ(MeterPixel(two, 1, h - 2), unlit) << "the silent track stays unlit";
  EXPECT_EQ(MeterPixel(f->Controls[3].Strip, 1, h - 2), unlit) << "a NaN draws as silence";
  EXPECT_LT(one->MeterPos[0], float(h));
  EXPECT_EQ(MeterPixel(one, 1, 1), MeterPixel(two, 1, 1)) << "unlit above the level";
  // A disabled track's meter is covered by the unlit cell at 114 / 255.
  const uint32_t lit = MeterPixel(one, 1, h - 2);
  ClickAt(f->Controls[1].MuteBtn, {3, 3});
  ASSERT_FALSE(FXTracks[1].Enabled);
  one->Invalidate();
  Pump();
  const int32_t dimmed = Green(MeterPixel(one, 1, h - 2));
  EXPECT_NEAR(dimmed, (Green(lit) * (255 - 114) + Green(unlit) * 114) / 255, 3);
}

TEST_F(MixerViews, MeterUpdatesAndPaintsTakeNoEngineLock) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  // The peak meters, then the waveform view, which reads the engine's rings as well.
  for (const bool waves : {false, true}) {
    SCOPED_TRACE(waves ? "waveforms" : "peaks");
    if (waves) f->ViewWaveMenu->Click();
    ASSERT_EQ(f->Controls[1].Strip->WaveformShown(), waves);
    Feed(1, 0.5f, 0.25f, 4410);
    // Another thread holds the mixer lock and every track's lock throughout.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
      TMixerLockScope mixer;
      for (TFXTrack& t : FXTracks) t.Lock.lock();
      held = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (TFXTrack& t : FXTracks) t.Lock.unlock();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f->UpdateMeters();
    for (int32_t t = 0; t < kMixerTrackCount; ++t)
      if (f->Controls[size_t(t)].Strip) f->Controls[size_t(t)].Strip->Repaint();
    // Reached: nothing above waited for the holder.
    release = true;
    holder.join();
    EXPECT_LT(f->Controls[1].Strip->MeterPos[0], float(f->Controls[1].Strip->MeterRect.Bottom));
  }
}

TEST_F(MixerViews, WaveformsScrollSymmetricBarsForAMonoSignal) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->ViewWaveMenu->Click();
  ASSERT_TRUE(f->ShowWaveforms);
  TMixerTrackBtn* one = f->Controls[1].Strip;
  ASSERT_TRUE(one->WaveformShown());
  EXPECT_GT(FXTracks[1].Meter.HistoryLength.load(), 0) << "the engine keeps a history for it";
  Feed(1, 0.3f, 0.3f, 4410 * 3);
  f->RefreshView();
  Pump();
  const int32_t w = one->MeterRect.Right - one->MeterRect.Left;
  ASSERT_GE(w, 6);
  // The newest row at the top: as far out to the left as to the right.
  for (int32_t d = 0; d < w / 2; ++d) EXPECT_EQ(MeterPixel(one, w / 2 - 1 - d, 0), MeterPixel(one, w / 2 + d, 0)) << d;
  EXPECT_NE(MeterPixel(one, w / 2, 0), MeterPixel(f->Controls[2].Strip, w / 2, 0)) << "a bar is drawn";
  f->ViewWaveMenu->Click();
  EXPECT_FALSE(one->WaveformShown());
  EXPECT_EQ(FXTracks[1].Meter.HistoryLength.load(), 0);
}

// The waveform's rows written straight into the bitmap give the pixels of the unlit cell with
// each row's bar filled and its ends blended by the bitmap's own fills: whole, at a moved
// origin, and clipped to parts as the paint list hands a strip its region's rectangles. The bar
// kept per history entry is the one painted while the entry stays (a colour planted in it
// shows), and is worked out again when the entry changes.
TEST_F(MixerViews, WaveformRowsPaintAsTheCellAndItsFillsInEveryPart) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->ViewWaveMenu->Click();
  Pump();
  TMixerTrackBtn* one = f->Controls[1].Strip;
  ASSERT_TRUE(one->WaveformShown());
  const int32_t W = one->MeterRect.Right - one->MeterRect.Left, H = one->MeterRect.Bottom - one->MeterRect.Top;
  ASSERT_GE(W, 6);
  // Unequal sides whose ends fall at many fractions of a pixel.
  for (int32_t i = 0; i < 60; ++i) {
    Feed(1, 0.03f + 0.015f * float(i), 0.95f - 0.014f * float(i), 441);
    f->RefreshView();
  }
  Pump();
  constexpr int32_t kMargin = 3;
  constexpr uint32_t kGround = 0xFF102030u;
  const int32_t n = int32_t(one->Wave.size());
  auto bars = [&]() {
    std::vector<TWaveBar> out(static_cast<size_t>(H));
    for (int32_t row = 0; row < std::min(H, n); ++row) {
      const auto [l, r] = one->Wave[size_t(((one->WaveIndex - row) % n + n) % n)];
      out[size_t(row)] = WaveBarOf(l, r, W);
    }
    return out;
  };
  // The cell copied and every bar filled through the bitmap's fills.
  auto reference = [&](const std::vector<TWaveBar>& b, const TRect& clip) {
    auto dib = std::make_unique<TDIB>(W + 2 * kMargin, H + 2 * kMargin, 32);
    TDIB& d = *dib;
    d.FillRect({0, 0, d.GetWidth(), d.GetHeight()}, kGround, 256);
    d.SetClipRect(clip);
    f->MeterPicture(false, W, H).CopyTo(d, kMargin, kMargin, {0, 0, W, H});
    for (int32_t row = 0; row < H; ++row) {
      const TWaveBar& bar = b[size_t(row)];
      if (!bar.Lit) continue;
      const int32_t y = kMargin + row, x = kMargin;
      if (bar.B > bar.A) d.FillRect({x + bar.A, y, x + bar.B, y + 1}, bar.Colour, 256);
      if (bar.EdgeA > 0) d.FillRect({x + bar.A - 1, y, x + bar.A, y + 1}, bar.Colour, bar.EdgeA);
      if (bar.EdgeB > 0) d.FillRect({x + bar.B, y, x + bar.B + 1, y + 1}, bar.Colour, bar.EdgeB);
    }
    return dib;
  };
  auto painted = [&](const TRect& clip, int32_t ox, int32_t oy) {
    auto dib = std::make_unique<TDIB>(W + 2 * kMargin, H + 2 * kMargin, 32);
    TDIB& d = *dib;
    d.FillRect({0, 0, d.GetWidth(), d.GetHeight()}, kGround, 256);
    d.OffsetOrigin(ox, oy, 0);
    d.SetClipRect({clip.Left - ox, clip.Top - oy, clip.Right - ox, clip.Bottom - oy});
    PaintTrackMeter(*one, 1, d, kMargin - ox, kMargin - oy);
    d.OffsetOrigin(-ox, -oy, 0);
    return dib;
  };
  auto differing = [&](TDIB& a, TDIB& b) {
    int32_t count = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
      for (int32_t x = 0; x < a.GetWidth(); ++x) count += a.GetPixel(x, y) != b.GetPixel(x, y);
    return count;
  };
  std::vector<TWaveBar> b = bars();
  int32_t lit = 0, fractions = 0;
  for (const TWaveBar& bar : b) lit += bar.Lit, fractions += bar.EdgeA > 0 && bar.EdgeA < 256 && bar.EdgeA != bar.EdgeB;
  ASSERT_GT(lit, 20);
  ASSERT_GT(fractions, 10) << "ends blended at unequal fractions";
  const int32_t w = W + 2 * kMargin, h = H + 2 * kMargin;
  const TRect parts[] = {{0, 0, w, h},
                         {kMargin + 1, 0, kMargin + 2, h},
                         {kMargin + W / 2, kMargin + 5, w, kMargin + H / 3},
                         {0, kMargin + H / 2, kMargin + W - 1, h - kMargin - 1},
                         {kMargin + 2, kMargin + 2, kMargin + 3, kMargin + 3},
                         {0, 0, kMargin, h}};
  for (const TRect& part : parts)
    for (const TPoint origin : {TPoint{0, 0}, TPoint{2, -1}}) {
      auto want = reference(b, part), got = painted(part, origin.X, origin.Y);
      EXPECT_EQ(differing(*want, *got), 0) << part.Left << "," << part.Top << " " << part.Right << "," << part.Bottom
                                         << " origin " << origin.X;
    }

  // A colour planted in a kept bar is painted while its entry stays.
  int32_t row = 0;
  while (row < std::min(H, n) && !(b[size_t(row)].Lit && b[size_t(row)].B > b[size_t(row)].A + 1)) ++row;
  ASSERT_LT(row, std::min(H, n));
  const size_t entry = size_t(((one->WaveIndex - row) % n + n) % n);
  ASSERT_EQ(one->WaveBars.size(), one->Wave.size());
  one->WaveBars[entry].Colour = 0xFFFF00FFu;
  {
    auto got = painted({0, 0, w, h}, 0, 0);
    EXPECT_EQ(got->GetPixel(kMargin + b[size_t(row)].A, kMargin + row) & 0xFFFFFFu, 0xFF00FFu) << "the kept bar is painted";
  }
  // A rewritten entry draws its new bar, as a fresh draw does.
  const auto [l, r] = one->Wave[entry];
  one->SetWaveEntry(int32_t(entry), l > 0.5f ? l - 0.17f : l + 0.17f, r);
  b = bars();
  auto want = reference(b, {0, 0, w, h}), got = painted({0, 0, w, h}, 0, 0);
  EXPECT_EQ(differing(*want, *got), 0);
  EXPECT_NE(got->GetPixel(kMargin + b[size_t(row)].A, kMargin + row) & 0xFFFFFFu, 0xFF00FFu);
}

// Channel-wise distance of two 0x..RRGGBB colours.
int32_t ColourDistance(uint32_t a, uint32_t b) {
  int32_t d = 0;
  for (int sh = 0; sh < 24; sh += 8) d = std::max(d, std::abs(int32_t((a >> sh) & 0xFF) - int32_t((b >> sh) & 0xFF)));
  return d;
}
uint32_t Between(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8)
    out |= uint32_t(std::lround(double((a >> sh) & 0xFF) + (double((b >> sh) & 0xFF) - double((a >> sh) & 0xFF)) * t))
           << sh;
  return out;
}

TEST_F(MixerViews, MetersCopyTheirRowsFromThePictureOfTheirScale) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  TMixerTrackBtn* one = f->Controls[1].Strip;
  const int32_t W = one->MeterRect.Right - one->MeterRect.Left, h = one->MeterRect.Bottom - one->MeterRect.Top;
  const int32_t A = W / 2;
  ASSERT_GE(A, 3);
  TDIB& pic = f->MeterPicture(false, W, h);
  ASSERT_EQ(pic.GetWidth(), 2 * W);
  ASSERT_EQ(pic.GetHeight(), h);
  auto at = [&](TDIB& d, int32_t x, int32_t y) { return d.GetPixel(x, y) & 0xFFFFFFu; };
  // Unlit: the dark gradient; lit: blue at 0 dB down to green at the bottom (the outer column,
  // beside the highlight, at rows between the ruler's ticks).
  const int32_t mid = h / 2 + 1;
  EXPECT_LE(ColourDistance(at(pic, 0, mid), Between(0x4D483F, 0x433D36, double(mid) / (h - 1))), 1);
  EXPECT_LE(ColourDistance(at(pic, W + A - 1, mid), Between(0x40BBFD, 0x40DCA0, double(mid) / (h - 1))), 1);
  EXPECT_LE(ColourDistance(at(pic, W + A - 1, h / 2), Between(0x40BBFD, 0x40DCA0, double(h / 2) / (h - 1))), 1);
  // The highlight brightens the lit bar a third of the way in.
  EXPECT_GT(at(pic, W + 1, mid) & 0xFF0000, at(pic, W + A - 1, mid) & 0xFF0000);
  // The ruler: a tick at -6 dB over the unlit cell, inset by a fifth of the width.
  const int32_t tick = MeterRowOf(0.5011872336, h, false);
  ASSERT_GT(tick, 2);
  EXPECT_GT(ColourDistance(at(pic, W / 2, tick), at(pic, W / 2, tick - 1)), 8);
  EXPECT_LE(ColourDistance(at(pic, W / 2, tick - 1), at(pic, W / 2, tick - 2)), 2);

  // The strip's meter at half scale: lit rows are the lit cell's, rows above the unlit cell's.
  Feed(1, 0.5f, 0.5f, 4410);
  f->RefreshView();
  Pump();
  const TMeterLevelRow L = MeterLevelRow(one->MeterPos[0], h);
  ASSERT_GT(L.Row, 3);
  ASSERT_LT(L.Row, h - 3);
  // Rows under the fader's handle show the handle: they are left out.
  TVectorSlider* fader = f->Controls[1].Fader;
  const TRect handle = fader->HandleRect(fader->DisplayPos());
  const int32_t handleTop = fader->Top() + handle.Top - one->MeterRect.Top, handleBottom = handleTop + handle.Height();
  auto shown = [&](int32_t row) { return row < handleTop - 1 || row > handleBottom + 1; };
  int32_t compared = 0;
  for (int32_t row = 0; row < h; ++row) {
    if (!shown(row) || (row >= L.Row - 4 && row < L.Row)) continue;  // the hold and the edge blend
    SCOPED_TRACE(row);
    for (int32_t x = 0; x < W; ++x) {
      EXPECT_EQ(MeterPixel(one, x, row) & 0xFFFFFFu, at(pic, row >= L.Row ? W + x : x, row)) << x;
      ++compared;
    }
  }
  EXPECT_GT(compared, W * (h / 2));

  // Track 104's picture: its lit bar turns from the upper to the lower colours at -6 dB, and
  // its ruler ticks every 3 dB.
  TMixerTrackBtn* master = f->Controls[kCurrentTrack].Strip;
  ASSERT_NE(master, nullptr);
  const int32_t mw = master->MeterRect.Right - master->MeterRect.Left, mh = master->MeterRect.Bottom - master->MeterRect.Top;
  TDIB& big = f->MeterPicture(true, mw, mh);
  ASSERT_EQ(big.GetWidth(), 2 * mw);
  const int32_t m6 = MeterRowOf(0.5011872336, mh, false), m3 = MeterRowOf(0.7079457844, mh, false);
  ASSERT_GT(m6, 6);
  EXPECT_GT(at(big, 2 * mw - 1, m6 - 2) & 0xFF, 0xE0u) << "0xFF4EC5EE above -6 dB";
  EXPECT_LT(at(big, 2 * mw - 1, m6 + 2) & 0xFF, 0xC8u) << "0xFF4EDCB8 below";
  EXPECT_GT(ColourDistance(at(big, mw / 2, m3), at(big, mw / 2, m3 + 1)), 8) << "a tick at -3 dB";

  // With waveforms the ordinary scale has no ruler; the picture is drawn again for it.
  f->ViewWaveMenu->Click();
  TDIB& plain = f->MeterPicture(false, W, h);
  EXPECT_LE(ColourDistance(at(plain, W / 2, tick), at(plain, W / 2, tick - 1)), 2);
  f->ViewWaveMenu->Click();
}

TEST_F(MixerViews, StripMarksShowTheCurrentTrackAndTracksRoutedInto) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  // Pixels of a strip's glyph zone near a colour, on the screen.
  auto marks = [&](int32_t track, uint32_t colour) {
    TMixerTrackBtn* b = f->Controls[size_t(track)].Strip;
    const TRect z = b->GlyphZone();
    int32_t n = 0;
    for (int32_t y = z.Top; y < z.Bottom; ++y)
      for (int32_t x = z.Left; x < z.Right; ++x) {
        const TPoint p = b->ClientToScreen({x, y});
        n += ColourDistance(headless::ScreenPixel(p.X, p.Y), colour) <= 6;
      }
    return n;
  };
  // Insert 5 routes into insert 7 by its route button; insert 3 becomes current by a click on
  // its header.
  f->SelectTrack(5, 0);
  TQuickBtn* seven = f->Controls[7].RouteBtn;
  ClickAt(seven, {seven->Width() / 2, seven->Height() / 2});
  ASSERT_TRUE(FXTracks[5].Sends[7].On);
  ClickAt(f->Controls[3].Strip, {f->Controls[3].Strip->Width() / 2, 6});
  ASSERT_EQ(SelectedTrack, 3);
  Pump();
  constexpr uint32_t kCurrentMark = 0xA8E44A, kRoutedMark = 0xEFAC30;  // the pan colour less 0x101010
  EXPECT_GT(marks(3, kCurrentMark), 4) << "U+F091 on the current strip";
  EXPECT_EQ(marks(4, kCurrentMark), 0);
  // Insert 7 shows the unrouted route button (its own caption U+F090) at the send row: the mark
  // stays clear of it.
  ASSERT_TRUE(f->Controls[7].RouteBtn->Visible());
  EXPECT_GT(marks(7, kRoutedMark), 4) << "U+F08E: insert 5 routes into 7";
  EXPECT_TRUE(f->Controls[7].Strip->RoutedMarkShown);
  EXPECT_EQ(marks(8, kRoutedMark), 0) << "nothing routes into 8";
  // The route buttons' second colour (around their outline): the strip's colour leaning 24/256
  // towards the button's own.
  TQuickBtn* eight = f->Controls[8].RouteBtn;
  const uint32_t panel = uint32_t(f->Controls[8].Strip->Parent()->Color()) & 0xFFFFFF;
  EXPECT_EQ(eight->ExtraColor, ColorBlend(uint32_t(eight->Color()) & 0xFFFFFF, panel, 24) & 0xFFFFFF);
  EXPECT_NE(eight->ExtraColor, panel);
  // While the current track sends to 7 its send knob stands there instead of the mark.
  f->SelectTrack(5, 0);
  Pump();
  ASSERT_NE(f->Controls[7].SendKnob, nullptr);
  EXPECT_EQ(marks(7, kRoutedMark), 0);
  EXPECT_FALSE(f->Controls[7].Strip->RoutedMarkShown);
}

TEST_F(MixerViews, IconsShowInTheIconRowAndHeaderAndExtraLargeDrawsThePanLine) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  // Pixels of a rectangle of a strip that differ from a colour (0x..RRGGBB).
  auto differing = [&](TMixerTrackBtn* b, const TRect& r, uint32_t colour) {
    int32_t n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) {
        const TPoint p = b->ClientToScreen({x, y});
        n += ColourDistance(headless::ScreenPixel(p.X, p.Y), colour) > 12;
      }
    return n;
  };
  EXPECT_EQ(f->Geometry.IconRow, 0) << "no track has an icon";
  FXTracks[2].Icon = 5;  // the kick drum, as the rename dialog sets it
  f->Refresh(TRefresh::MixerNames);
  Pump();
  ASSERT_GT(f->Geometry.IconRow, 0);
  TMixerTrackBtn* two = f->Controls[2].Strip;
  TMixerTrackBtn* three = f->Controls[3].Strip;
  ASSERT_FALSE(RectIsEmpty(two->IconRect));
  EXPECT_EQ(three->IconRect.Top, two->IconRect.Top) << "the row is shared";
  EXPECT_GE(two->MeterRect.Top, two->IconRect.Bottom) << "the row shortens the fader area";
  const uint32_t body2 = two->StripColor & 0xFFFFFFu, body3 = three->StripColor & 0xFFFFFFu;
  // The row's upper part: the fader's box reaches a few pixels into it from below.
  auto upper = [](const TRect& r) { return TRect{r.Left, r.Top, r.Right, r.Bottom - 6}; };
  EXPECT_GT(differing(two, upper(two->IconRect), body2), 6) << "the icon in the row";
  EXPECT_EQ(differing(three, upper(three->IconRect), body3), 0) << "no icon, an empty row";
  ASSERT_FALSE(RectIsEmpty(two->HeaderIconRect));
  EXPECT_TRUE(RectIsEmpty(three->HeaderIconRect));
  EXPECT_GE(two->NameRect.Top, two->HeaderIconRect.Bottom) << "the name moves below the icon";

  // "Extra large": insert 4 panned hard right by its event shows the pan line to the right of
  // the knob, nothing to the left.
  f->SetLayoutMode(mlExtraLarge);
  Pump();
  TMixerTrackBtn* four = f->Controls[4].Strip;
  const TRect line = four->PanLineRect();
  ASSERT_FALSE(RectIsEmpty(line));
  ProcessEventValue(kMixerBase + (4 << 22) + kTrackPanCode, 6400, REC_Apply);
  f->Refresh(TRefresh::MixerView);
  Pump();
  TVectorWheel* knob = f->Controls[4].PanKnob;
  const int32_t knobRight = knob->Left() + knob->Width() - four->Left(), knobLeft = knob->Left() - four->Left();
  const int32_t y = (line.Top + line.Bottom) / 2, unit = std::max(1, int32_t(f->Geometry.Scale));
  ASSERT_LT(knobRight + 2, line.Right - unit - 1);
  auto pixel = [&](int32_t x) {
    const TPoint p = four->ClientToScreen({x, y});
    return headless::ScreenPixel(p.X, p.Y);
  };
  EXPECT_LE(ColourDistance(pixel(line.Right - unit - 2), 0xFFBC40), 2) << "lit to the right";
  EXPECT_LE(ColourDistance(pixel(knobRight + 1), 0xFFBC40), 2);
  EXPECT_GT(ColourDistance(pixel(knobLeft - 2), 0xFFBC40), 40) << "unlit to the left";
  ProcessEventValue(kMixerBase + (4 << 22) + kTrackPanCode, -6400, REC_Apply);
  f->Refresh(TRefresh::MixerView);
  Pump();
  EXPECT_LE(ColourDistance(pixel(line.Left + unit + 1), 0xFFBC40), 2) << "then to the left";
  EXPECT_GT(ColourDistance(pixel(line.Right - unit - 2), 0xFFBC40), 40);
  FXTracks[2].Icon = 0;
  f->SetLayoutMode(mlCompact);
}

TEST_F(MixerViews, RouteButtonsRouteAndShowSendKnobs) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(1, 0);
  TQuickBtn* two = f->Controls[2].RouteBtn;
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(f->Controls[2].SendKnob, nullptr);
  ClickAt(two, {two->Width() / 2, two->Height() / 2});
  EXPECT_TRUE(FXTracks[1].Sends[2].On) << "the click routes insert 1 to insert 2";
  EXPECT_TRUE(two->Down()) << "the routed button stays down after the release";
  ASSERT_NE(f->Controls[2].SendKnob, nullptr) << "the send knob shows on strip 2";
  EXPECT_EQ(f->Controls[2].SendKnob->Tag, kMixerBase + (1 << 22) + kSendCode + 2);
  EXPECT_EQ(f->Controls[2].SendKnob->Hint(), "|^b^aTo Insert 2");
  EXPECT_EQ(two->Hint(), "|^d^^Ctrl/Shift^Disable send from Insert 1 to Insert 2");
  ASSERT_EQ(f->CablesBoxes[1]->Cables.size(), 1u) << "one cable to the target";
  EXPECT_EQ(f->CablesBoxes[1]->Cables[0].Target, 2);
  // A second click and a third (on the routed button's top edge, clear of the knob it frames):
  // each release leaves the button as the route it made.
  for (const bool routed : {false, true}) {
    ClickAt(two, {two->Width() / 2, routed ? two->Height() / 2 : 0});
    EXPECT_EQ(bool(FXTracks[1].Sends[2].On), routed);
    EXPECT_EQ(two->Down(), routed);
  }

  // From insert 2 the route back to insert 1 is refused: disabled, and the hint says why.
  f->SelectTrack(2, 0);
  TQuickBtn* back = f->Controls[1].RouteBtn;
  EXPECT_FALSE(back->Enabled());
  EXPECT_EQ(back->Hint(), "|Cannot send from Insert 2 to Insert 1");
  ClickAt(back, {back->Width() / 2, back->Height() / 2});
  EXPECT_FALSE(FXTracks[2].Sends[1].On);
  EXPECT_EQ(SetTrackRoute(2, 1, 1), -1);

  // The controllers' toggle goes the same way: the strips follow.
  f->SelectTrack(1, 0);
  EXPECT_EQ(TransportHooks().ToggleRoute(1, 2), 0);
  EXPECT_FALSE(FXTracks[1].Sends[2].On);
  EXPECT_EQ(SelectedTrack, 1);
  EXPECT_NE(MixerRoutingChangedHook, nullptr);
  EXPECT_EQ(f->Controls[2].SendKnob, nullptr);
  EXPECT_TRUE(f->CablesBoxes[1]->Cables.empty());
}

// The route buttons' highlight colour (their outline styles' second colour): the strip's
// colour moved 24/256 of the way towards the button's own, and it follows the strip's colour.
TEST_F(MixerViews, TheRouteButtonsHighlightLeansFromTheStripTowardsTheButton) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(1, 0);
  TQuickBtn* two = f->Controls[2].RouteBtn;
  ASSERT_NE(two, nullptr);
  // 0x00BBGGRR colours, channel by channel.
  auto lean = [&] {
    const uint32_t own = uint32_t(two->Color()) & 0xFFFFFF, strip = uint32_t(f->Controls[2].Strip->Color()) & 0xFFFFFF;
    uint32_t h = 0;
    for (int sh = 0; sh < 24; sh += 8) {
      const int32_t w = int32_t((strip >> sh) & 0xFF), o = int32_t((own >> sh) & 0xFF);
      h |= uint32_t(w + (o - w) * 24 / 256) << sh;
    }
    return h;
  };
  EXPECT_LE(ColourDistance(two->ExtraColor, lean()), 1) << std::hex << two->ExtraColor << " " << lean();
  // Routed by a click: the button turns to the outline-fill look that takes the colour.
  ClickAt(two, {two->Width() / 2, two->Height() / 2});
  ASSERT_TRUE(FXTracks[1].Sends[2].On);
  EXPECT_EQ(two->Style(), FS_SoberOutlineFill);
  EXPECT_LE(ColourDistance(two->ExtraColor, lean()), 1);
  // Armed, the strip's colour changes and the highlight with it.
  const uint32_t before = two->ExtraColor;
  FXTracks[2].Armed = 1;
  f->Refresh(TRefresh::MixerView);
  Pump();
  EXPECT_NE(two->ExtraColor, before);
  EXPECT_LE(ColourDistance(two->ExtraColor, lean()), 1) << std::hex << two->ExtraColor << " " << lean();
  FXTracks[2].Armed = 0;
}

TEST_F(MixerViews, RoutingMenusSidechainAndBuildSubmixes) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  // The send menu of insert 9's route button with 3 and 4 selected and 8 current.
  f->SelectTrack(8, 0);
  f->SetTrackSelected(3, true);
  f->SetTrackSelected(4, true);
  FXTracks[3].Sends[20].On = 1;
  TMenuItem* items = f->TrackRoutingMenu;
  TMenuItem* sideOnly = items->Find("Sidechain selected to this track only");
  ASSERT_NE(sideOnly, nullptr);
  sideOnly->Click();
  for (int32_t i : {3, 4}) {
    SCOPED_TRACE(i);
    int32_t routes = 0;
    for (int32_t t = 0; t < kMixerTrackCount; ++t) routes += FXTracks[i].Sends[t].On;
    EXPECT_EQ(routes, 1) << "one route";
    EXPECT_TRUE(FXTracks[i].Sends[8].On);
    EXPECT_EQ(FXTracks[i].Sends[8].Level, 0) << "a sidechain";
  }

  // Ctrl on a route button: "Route to this track only" for the selection.
  f->SelectTrack(4, 0);
  f->SetTrackSelected(3, true);
  TQuickBtn* nine = f->Controls[9].RouteBtn;
  const TPoint p = nine->ClientToScreen({nine->Width() / 2, nine->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  headless::Key(VK_CONTROL, true);
  headless::MouseButton(0, true);
  headless::MouseButton(0, false);
  headless::Key(VK_CONTROL, false);
  Pump();
  for (int32_t i : {3, 4}) {
    EXPECT_TRUE(FXTracks[i].Sends[9].On) << i;
    EXPECT_FALSE(FXTracks[i].Sends[8].On) << i;
    EXPECT_EQ(FXTracks[i].Sends[9].Level, 12800) << i;
  }

  // "Create submix..." of 5, 6, 7 into 8, named "Bus" in the dialog.
  TBusName answer;
  TUserQuestions* previous = SetUserQuestions(&answer);
  f->SelectTrack(8, 0);
  for (int32_t i : {5, 6, 7}) f->SetTrackSelected(i, true);
  items->Find("Create submix...")->Click();
  SetUserQuestions(previous);
  EXPECT_EQ(FXTracks[8].Name, "Bus master");
  EXPECT_EQ(FXTracks[5].Name, "Bus");
  EXPECT_EQ(FXTracks[6].Color, FXTracks[8].Color);
  EXPECT_TRUE(FXTracks[5].GroupStart) << "the group starts with the first source";
  EXPECT_TRUE(FXTracks[9].GroupStart) << "and ends after the submix";
  EXPECT_FALSE(FXTracks[8].GroupStart);
  for (int32_t i : {5, 6, 7}) EXPECT_TRUE(FXTracks[i].Sends[8].On && !FXTracks[i].Sends[0].On) << i;
  EXPECT_GT(f->Controls[9].Strip->GroupGap, 0) << "the strips were rebuilt";
}

// Insert 8 routes into insert 3, so 3 may not route to 8: every routing command leaves 3 with
// its routes (the master's among them) and routes the others; the main window's Undo takes
// each command back in one step.
TEST_F(MixerViews, RoutingCommandsSkipATrackThatWouldCloseALoopAndUndoInOneStep) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  for (int32_t t : {3, 4, 8}) ASSERT_EQ(SetTrackRoute(t, 0, 1), 1);
  ASSERT_EQ(SetTrackRoute(8, 3, 1), 1);
  ASSERT_EQ(CanRouteTo(3, 8), false);
  using TRoutes = std::vector<std::pair<int32_t, int32_t>>;
  auto routesOf = [](int32_t t) {
    TRoutes out;
    for (int32_t i = 0; i < kMixerTrackCount; ++i)
      if (FXTracks[t].Sends[i].On) out.emplace_back(i, FXTracks[t].Sends[i].Level);
    return out;
  };
  const TRoutes three = routesOf(3), four = routesOf(4), eight = routesOf(8);
  ASSERT_EQ(three, (TRoutes{{0, 12800}}));
  TBusName answer;
  TUserQuestions* previous = SetUserQuestions(&answer);
  struct TCase {
    const char* Item;
    int32_t Current;
    std::vector<int32_t> Selected;
  } const cases[] = {
      {"Route selected to this track only", 8, {3, 4}},
      {"Sidechain selected to this track only", 8, {3, 4}},
      {"Create submix...", 8, {3, 4}},
      {"Route this track to selected only", 3, {8}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    f->SelectTrack(c.Current, 0);
    for (int32_t i : c.Selected) f->SetTrackSelected(i, true);
    TMenuItem* item = f->TrackRoutingMenu->Find(c.Item);
    ASSERT_NE(item, nullptr);
    item->Click();
    Pump();
    EXPECT_EQ(routesOf(3), three) << "the track that cannot route there keeps its routes";
    if (c.Current == 8) EXPECT_TRUE(FXTracks[4].Sends[8].On && !FXTracks[4].Sends[0].On);
    MainForm->UndoMenuClick();
    EXPECT_EQ(routesOf(3), three);
    EXPECT_EQ(routesOf(4), four) << "one undo step restores the command";
    EXPECT_EQ(routesOf(8), eight);
  }
  // The route button with Ctrl: "Route to this track only".
  f->SelectTrack(4, 0);
  f->SetTrackSelected(3, true);
  TQuickBtn* target = f->Controls[8].RouteBtn;
  const TPoint p = target->ClientToScreen({target->Width() / 2, target->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  headless::Key(VK_CONTROL, true);
  headless::MouseButton(0, true);
  headless::MouseButton(0, false);
  headless::Key(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(routesOf(3), three);
  EXPECT_EQ(routesOf(4), (TRoutes{{8, 12800}}));
  MainForm->UndoMenuClick();
  EXPECT_EQ(routesOf(4), four);
  SetUserQuestions(previous);
  EXPECT_NE(FXTracks[3].Name, "Bus") << "no part of the submix";
  ResetTracks();
}

TEST_F(MixerViews, TheBandDisplayDrawsTheResponseAndEditsBands) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(1, 0);
  TBandVisual* v = f->BandVisual;
  ASSERT_NE(v, nullptr);
  ASSERT_GT(v->Width(), 20);
  EXPECT_EQ(v->Table.size(), size_t(v->Width()) + 1) << "the axis follows the width";
  // Band 2 at 1 kHz, +6 dB through its controls.
  f->EQFreqKnobs[1]->SetValue(28017, true);
  f->EQLevelSliders[1]->SetValue(600, true);
  v->Repaint();
  Pump();
  EXPECT_NEAR(v->Bands[1].FreqHz, 1000.f, 0.5f);
  EXPECT_NEAR(v->Bands[1].GainDB, 6.f, 1e-3);
  // Alt+click near band 2's marker: its level, frequency and width back to their defaults.
  f->EQWidthKnobs[1]->SetValue(30000, true);
  Pump();
  const TPoint p = v->ClientToScreen({int32_t(std::lround(v->Markers[1])), v->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  headless::Key(VK_MENU, true);
  headless::MouseButton(0, true);
  headless::MouseButton(0, false);
  headless::Key(VK_MENU, false);
  Pump();
  EXPECT_EQ(FXTracks[1].EQBands[1].Gain, 0);
  EXPECT_EQ(FXTracks[1].EQBands[1].Freq, kDefaultBandFreq[1]);
  EXPECT_EQ(FXTracks[1].EQBands[1].Width, 17500);
  // A drag up from band 2's marker raises its level.
  headless::MouseMove(p.X, p.Y);
  headless::MouseButton(0, true);
  Pump();
  headless::MouseMove(p.X, p.Y - 30);
  Pump();
  EXPECT_EQ(v->EditedBand, 1);
  headless::MouseButton(0, false);
  Pump();
  EXPECT_GT(FXTracks[1].EQBands[1].Gain, 0);
  EXPECT_EQ(v->EditedBand, -1);
  // The corner square toggles the large EQ.
  const bool large = f->LargeEQ;
  const float s = MainDispMetrics->Scale;
  ClickAt(v, {v->Width() - int32_t(5 * s), v->Height() - int32_t(5 * s)});
  EXPECT_NE(f->LargeEQ, large);
}

// A 1.5 kHz sine rendered through insert 1 with band 2 at 1 kHz, +6 dB is louder than without
// it by what the drawn curve shows at 1.5 kHz, as sox's stats measures the two files.
TEST_F(MixerViews, ARenderedSineIsRaisedByTheGainTheCurveDraws) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  ResetMixerForNewProject();
  const int32_t rate = int32_t(MainRenderer().SampleRate);
  std::vector<float> frames = test::SoxSineFrames(dir.File("sine.f32"), 1500, rate);
  ASSERT_GT(frames.size(), size_t(rate) * 4);
  TPluginRack& slot = *MixerSlot(1, 0);
  slot.Plugin = std::make_unique<test::TSamplePlayer>(std::move(frames));
  slot.PluginKind = pkNative;
  slot.SetActive(true);
  UpdateTrackEffectList(1);
  f->SelectTrack(1, 0);

  TRenderChoices choices = DefaultRenderChoices(dir.File("flat.wav"), 1);
  choices.TailMode = 0;
  ASSERT_TRUE(RunRender(choices));
  // Band 2 at 1 kHz, +6 dB through the inspector's controls.
  f->EQFreqKnobs[1]->SetValue(28017, true);
  f->EQLevelSliders[1]->SetValue(600, true);
  Pump();
  TBandVisual* v = f->BandVisual;
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->Bands[1].FreqHz, 1000.f, 0.5f);
  EXPECT_NEAR(v->Bands[1].GainDB, 6.f, 1e-3);
  choices.FileName = dir.File("band.wav");
  ASSERT_TRUE(RunRender(choices));

  std::vector<float> at{1500.f}, scratch(6), value(1);
  EQResponse(v->Bands, 0, 2, at, rate, -1, scratch.data(), value.data());
  const double flat = test::SoxRmsDb(dir.File("flat.wav")), band = test::SoxRmsDb(dir.File("band.wav"));
  ASSERT_TRUE(std::isfinite(flat) && std::isfinite(band)) << flat << " " << band;
  EXPECT_GT(flat, -20) << "the sine is heard";
  EXPECT_GT(value[0] * 18, 2) << "1.5 kHz lies within the band's boost";
  EXPECT_NEAR(band - flat, value[0] * 18, 0.1) << flat << " " << band;
}

TEST_F(MixerViews, TheInspectorStacksItsRowsAndItsEQFollowsTheRoom) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  const float s = MainDispMetrics->Scale;
  const int32_t gap = int32_t(std::lround(3 * s));
  auto bottom = [](TControl* c) { return c->Top() + c->Height(); };
  auto right = [](TControl* c) { return c->Left() + c->Width(); };
  TVectorPanel* p = f->SharedPanel;
  const int32_t A = p->ClientHeight(), W = p->ClientWidth();
  const int32_t t = f->MixInSelect->Top(), d = 2 * t + f->MixInSelect->Height(), v = f->EQSeparator->Height();
  ASSERT_GT(v, 0);
  EXPECT_EQ(f->DelaySeparator->Height(), v);
  EXPECT_EQ(f->PluginsPanel->Top(), v + d) << "the slot panel a line below the input selector's band";
  // From the bottom: the output selector's band, a line, the delay row's band, a line.
  EXPECT_EQ(bottom(f->MixOutSelect) + t, A);
  EXPECT_EQ(bottom(f->DelaySeparator) + d, A);
  EXPECT_EQ(bottom(f->EQSeparator) + d, f->DelaySeparator->Top());
  const int32_t row = A + t - 2 * d - v;
  EXPECT_EQ(f->DelayIconLabel->Top(), row);
  EXPECT_EQ(f->DelayPostBtn->Top(), row);
  EXPECT_EQ(f->DelayLabel->Top(), row - 1) << "the latency button a pixel higher";
  EXPECT_LE(right(f->DelayIconLabel), f->DelayLabel->Left());
  EXPECT_LE(right(f->DelayLabel), f->DelayPostBtn->Left());
  EXPECT_LE(right(f->DelayPostBtn), W);

  // The EQ fills the room between the slot panel and the separators' margins.
  const int32_t y0 = bottom(f->PluginsPanel) + gap, room = A - 2 * d - y0 - gap;
  ASSERT_GE(room, 160 * s) << "a window tall enough for the full EQ";
  const int32_t H = std::min(int32_t(std::lround(234 * s)), room);
  const int32_t knob = f->EQFreqKnobs[0]->Height();
  for (int32_t b = 0; b < kEQBands; ++b) {
    SCOPED_TRACE(b);
    TVectorSlider* l = f->EQLevelSliders[b];
    EXPECT_EQ(l->Top(), y0);
    EXPECT_EQ(f->EQWidthKnobs[b]->Top(), y0 + H - knob - gap) << "the width knobs at the EQ's bottom";
    EXPECT_EQ(f->EQFreqKnobs[b]->Top(), f->EQWidthKnobs[b]->Top() - knob - gap);
    // Above the frequency row by the gap at most, and by an even number and the odd line less.
    const int32_t room = f->EQFreqKnobs[b]->Top() - gap - y0;
    EXPECT_GE(l->Height(), room - 2);
    EXPECT_LE(l->Height(), room);
    EXPECT_EQ(l->RulerSmallSteps(), 2);
    EXPECT_EQ(f->EQFreqKnobs[b]->Left(), l->Left() + int32_t(std::floor((l->Width() - knob) / 2.0)));
    EXPECT_TRUE(l->Visible() && f->EQFreqKnobs[b]->Visible() && f->EQWidthKnobs[b]->Visible());
  }
  EXPECT_EQ(f->EQLabel->Caption(), "Equalizer");
  EXPECT_EQ(f->EQLabel->Top(), f->EQFreqKnobs[0]->Top());
  EXPECT_EQ(f->EQFreqLabel->Top(), f->EQFreqKnobs[0]->Top());
  EXPECT_EQ(f->EQWidthLabel->Top(), f->EQWidthKnobs[0]->Top());
  for (TQuickLabel* l : {f->EQLabel, f->EQFreqLabel, f->EQWidthLabel}) {
    EXPECT_TRUE(l->Visible()) << l->Caption();
    EXPECT_LE(right(l), f->EQFreqKnobs[0]->Left()) << l->Caption() << " left of the knobs";
  }
  EXPECT_EQ(f->EQLabel->Alignment(), TAlignment::taLeftJustify);
  EXPECT_EQ(f->EQFreqLabel->Alignment(), TAlignment::taRightJustify) << "its text beside the knobs";
  // The band display along the first slider's rail, left of the sliders.
  TBandVisual* band = f->BandVisual;
  TRect rail;
  f->EQLevelSliders[0]->RailRect(rail);
  EXPECT_EQ(band->Top(), y0 + rail.Top);
  EXPECT_EQ(band->Height(), rail.Bottom - rail.Top);
  EXPECT_EQ(band->Left(), gap);
  EXPECT_EQ(right(band), f->EQLevelSliders[0]->Left() - gap);
  EXPECT_EQ(band->Table.size(), size_t(band->Width()) + 1);
  EXPECT_EQ(f->EQLabel->QuickFont().Height(), float(InspectorFontSize(band->Height(), s)));

  // The large EQ (the display's corner square): the display takes the panel's width and the
  // whole EQ height; the sliders, knobs and labels go, and come back with a second click.
  const int32_t smallHeight = band->Height();
  ClickAt(band, {band->Width() - int32_t(5 * s), band->Height() - int32_t(5 * s)});
  ASSERT_TRUE(f->LargeEQ);
  EXPECT_EQ(right(band), W - gap);
  EXPECT_GT(band->Height(), smallHeight);
  for (TControl* c : {static_cast<TControl*>(f->EQLabel), static_cast<TControl*>(f->EQWidthLabel),
                      static_cast<TControl*>(f->EQLevelSliders[1]), static_cast<TControl*>(f->EQFreqKnobs[2]),
                      static_cast<TControl*>(f->EQWidthKnobs[0])})
    EXPECT_FALSE(c->Visible()) << c->Name();
  ClickAt(band, {band->Width() - int32_t(5 * s), band->Height() - int32_t(5 * s)});
  ASSERT_FALSE(f->LargeEQ);
  EXPECT_TRUE(f->EQLabel->Visible() && f->EQLevelSliders[1]->Visible() && f->EQWidthKnobs[0]->Visible());
  EXPECT_EQ(band->Height(), smallHeight);

  // A shorter window: below 160 scaled pixels of room the knob rows keep their places at the
  // EQ's bottom and the sliders end above them, never running into the knobs.
  int32_t h = f->Height(), shortRoom = room;
  while (shortRoom >= 160 * s && h > 200) {
    h -= 20;
    f->SetBounds(f->Left(), f->Top(), f->Width(), h);
    Pump();
    shortRoom = p->ClientHeight() - 2 * d - bottom(f->PluginsPanel) - 2 * gap;
  }
  ASSERT_LT(shortRoom, 160 * s);
  ASSERT_GT(shortRoom, 4 * knob) << "still room for both knob rows";
  const int32_t top = bottom(f->PluginsPanel) + gap;
  EXPECT_EQ(f->EQLevelSliders[0]->Top(), top);
  const int32_t freqRow = top + shortRoom - 2 * (knob + gap);
  EXPECT_EQ(f->EQWidthKnobs[0]->Top(), top + shortRoom - knob - gap);
  EXPECT_EQ(f->EQFreqKnobs[0]->Top(), freqRow);
  EXPECT_GE(f->EQLevelSliders[0]->Height(), freqRow - gap - top - 2);
  EXPECT_LE(bottom(f->EQLevelSliders[0]), freqRow - gap) << "the sliders end above the knobs";
  EXPECT_EQ(bottom(f->DelaySeparator) + d, p->ClientHeight()) << "the rows follow the panel's bottom";
}

TEST_F(MixerViews, CablesStayStillWithoutAnimations) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  FancyAnimationsLevel = 1;
  f->SelectTrack(1, 0);
  SetTrackRoute(1, 12, 1);
  EXPECT_EQ(f->CableAmplitude, 0.f) << "no wobble";
  ASSERT_EQ(f->CablesBoxes[1]->Cables.size(), 1u);
  const TCablePoints& c = f->CablesBoxes[1]->Cables[0];
  const float W = float(f->Geometry.Width);
  EXPECT_NEAR(c.X1 - c.X0, 2.f / 3.f * (c.X3 - c.X0), 1e-3) << "eleven strips away";
  EXPECT_NEAR(c.X3 - c.X0, 11 * W - 1.f / 2, 1.01f);
  // Hidden cables are neither computed nor drawn.
  f->ViewCablesMenu->Click();
  EXPECT_TRUE(f->CablesBoxes[1]->Cables.empty());
}

TEST_F(MixerViews, SelectedFadersMoveTogether) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(1, 0);
  f->SetTrackSelected(2, true);
  f->SetTrackSelected(3, true);
  ProcessEventValue(kMixerBase + (3 << 22) + kTrackVolumeCode, 6400, REC_Apply);
  test::DragFaderDown(f->Controls[1].Fader, 12);
  const int32_t v = FXTracks[1].Volume;
  ASSERT_LT(v, 12800);
  const double g = (std::pow(11.0, v / 12800.0) - 1) / 10;
  auto expected = [&](int32_t start) {
    const double gs = (std::pow(11.0, start / 12800.0) - 1) / 10;
    return int32_t(std::lround(12800 * std::log(10 * gs * g + 1) / std::log(11.0)));
  };
  EXPECT_NEAR(FXTracks[2].Volume, expected(12800), 1);
  EXPECT_NEAR(FXTracks[3].Volume, expected(6400), 1);
  EXPECT_EQ(f->LinkedFader, nullptr) << "released";
  // A track outside the selection drags alone.
  const int32_t before = FXTracks[2].Volume;
  f->SelectTrack(5, 0);
  ProcessEventValue(kMixerBase + (5 << 22) + kTrackVolumeCode, 3000, REC_Apply);
  EXPECT_EQ(FXTracks[2].Volume, before);
}

}  // namespace

namespace {

// Every paint list under a buffer root, record by record, in the lists' own coordinates.
struct TRecordCopy {
  const TControl* Owner;
  const TControl* Control;
  int32_t OffsetX, OffsetY;
  TRect Box;
  std::vector<TRect> Region;
  uint32_t Flags;
  bool operator==(const TRecordCopy&) const = default;
};

void CopyPaintLists(TWinControl* owner, std::vector<TRecordCopy>& out) {
  const TQuickPaintList* list = QuickCanvasOf(owner) ? QuickCanvasOf(owner)->PaintListIfAny() : nullptr;
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    const TPaintRecord& r = list->Record(i);
    TRecordCopy c{owner, r.Control, r.OffsetX, r.OffsetY, r.Box, {}, r.Flags};
    if (r.Region) GetRegionRects(r.Region, c.Region);
    out.push_back(c);
  }
  for (int32_t i = owner->WindowlessCount(); i < owner->ControlCount(); ++i) {
    auto* child = static_cast<TWinControl*>(owner->Controls(i));
    if (IsPaintListChild(child)) CopyPaintLists(child, out);
  }
}

// The window's pixels in the band of the strips' route buttons and send knobs.
std::vector<uint32_t> SendRowPixels(TFXForm* f) {
  TRect band{0, 1 << 30, 0, -(1 << 30)};
  for (const TFXTrackControls& c : f->Controls)
    for (TControl* b : {static_cast<TControl*>(c.RouteBtn), static_cast<TControl*>(c.SendKnob)})
      if (b && b->Parent()) {
        const TPoint p = b->ClientToScreen({0, 0});
        band.Top = std::min(band.Top, p.Y - 4);
        band.Bottom = std::max(band.Bottom, p.Y + b->Height() + 4);
      }
  TRect r;
  GetWindowRect(f->Handle(), r);
  return headless::ComposeScreen({r.Left, band.Top, r.Right, band.Bottom});
}

// Whether two pictures agree but for anti-aliasing: an edge cut at another clip can round one
// step another way, while a part left unpainted differs by far more.
bool AgreeButForRounding(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF)) > 1) return false;
  return true;
}

}  // namespace

// A selection change by key shows one route button and hides another, and moving onto or off a
// track that sends elsewhere adds or drops a send knob: the window's paint list takes these in
// place (it is not rebuilt), holds what a rebuild would, and the send row shows what a whole
// repaint does.
TEST_F(MixerViews, ASelectionChangeByKeyTakesTheRouteButtonsIntoThePaintListInPlace) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  SetTrackRoute(3, 6, 1);
  f->SelectTrack(1, 0);
  Pump();
  TPoint off;
  TWinControl* root = FindBufferRoot(f, off);
  ASSERT_TRUE(IsBufferRoot(root));
  ASSERT_TRUE(PaintListUsable(root));
  // The window's opening fades and the new route's cable swing run on the real clock; on a
  // busy machine they may still run: the steps start when the send row and the list keep
  // still for a while.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < end;) {
    const uint64_t builds = PaintListBuilds();
    const std::vector<uint32_t> before = SendRowPixels(f);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Pump();
    if (PaintListBuilds() == builds && SendRowPixels(f) == before) break;
  }
  // Onto and off the master and the current-track strip the inspector changes too, which may
  // rebuild the list.
  struct TStep {
    uint16_t Key;
    int32_t Current;
    bool KnobOnSix, InPlace;
  } const steps[] = {{VK_RIGHT, 2, false, true}, {VK_RIGHT, 3, true, true}, {VK_RIGHT, 4, false, true},
                     {VK_LEFT, 3, true, true},   {VK_HOME, 0, false, false}, {VK_LEFT, 104, false, false},
                     {VK_RIGHT, 0, false, false}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Current);
    const uint64_t builds = PaintListBuilds();
    headless::KeyPress(step.Key);
    TMsg msg;
    for (int i = 0; i < 100 && SelectedTrack != step.Current && Application->ProcessMessage(msg); ++i) {
    }
    ASSERT_EQ(SelectedTrack, step.Current);
    EXPECT_EQ(f->Controls[6].SendKnob != nullptr, step.KnobOnSix);
    Pump();
    if (step.InPlace) EXPECT_EQ(PaintListBuilds(), builds) << "the list was not rebuilt";
    std::vector<TRecordCopy> kept, rebuilt;
    CopyPaintLists(root, kept);
    const std::vector<uint32_t> shown = SendRowPixels(f);
    InvalidatePaintList(root);
    ASSERT_TRUE(PaintListUsable(root));
    CopyPaintLists(root, rebuilt);
    EXPECT_TRUE(kept == rebuilt) << kept.size() << " records kept, " << rebuilt.size() << " rebuilt";
    RedrawWindow(root->Handle(), nullptr, 0, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(AgreeButForRounding(shown, SendRowPixels(f))) << "the send row as a whole repaint shows it";
  }
}

TEST_F(MixerViews, ASelectionChangeByKeyRepaintsOnlyWhatItChanged) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(1, 0);
  Pump();
  // The window paints through its own buffer: its update region gathers its controls' parts.
  TWinControl* root = f;
  ASSERT_TRUE(root->HandleAllocated());
  // The key moves the current track to insert 2; what it invalidated is read before the paint.
  headless::KeyPress(VK_RIGHT);
  TMsg msg;
  for (int i = 0; i < 100 && SelectedTrack == 1 && Application->ProcessMessage(msg); ++i) {
  }
  ASSERT_EQ(SelectedTrack, 2);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(root->Handle(), rgn, false);
  const TRegion update = RegionOf(rgn);
  DeleteRgn(rgn);
  const auto inRoot = [&](TControl* c) {
    const TPoint p = root->ScreenToClient(c->ClientToScreen({0, 0}));
    return TRect{p.X, p.Y, p.X + c->Width(), p.Y + c->Height()};
  };
  const auto touches = [&](const TRect& r) {
    for (const TRect& u : update.Rectangles())
      if (std::max(u.Left, r.Left) < std::min(u.Right, r.Right) && std::max(u.Top, r.Top) < std::min(u.Bottom, r.Bottom))
        return true;
    return false;
  };
  EXPECT_TRUE(touches(inRoot(f->Controls[1].Strip))) << "the old current strip";
  EXPECT_TRUE(touches(inRoot(f->Controls[2].Strip))) << "the new current strip";
  // An untouched strip, its route button and fader stay as they are; so does the window body.
  for (int32_t t : {5, 10, 20}) {
    const TFXTrackControls& c = f->Controls[size_t(t)];
    EXPECT_FALSE(touches(inRoot(c.Strip))) << t;
    if (c.RouteBtn) EXPECT_FALSE(touches(inRoot(c.RouteBtn))) << t;
    EXPECT_FALSE(touches(inRoot(c.Fader))) << t;
  }
  int64_t area = 0;
  for (const TRect& u : update.Rectangles()) area += int64_t(u.Width()) * u.Height();
  EXPECT_LT(area * 4, int64_t(root->ClientWidth()) * root->ClientHeight()) << "a quarter of the window at most";
  Pump();
}

}  // namespace kw
