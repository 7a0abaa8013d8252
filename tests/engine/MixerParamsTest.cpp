/*
 * Drives mixer track parameters mostly through ProcessEventValue with packed event IDs, then reads
 * the result back from the FXTracks records, the derived gains and the inspector's controls. An
 * applied event stores the value and updates what depends on it, such as the gain matrix, an
 * equalizer band's tail or a route's level. Where a test writes a field directly, it has to
 * trigger that update itself. The equalizer is also compared with sox on the same noise. The
 * fixture resets the shared mixer state before and after each of its tests, so values changed here
 * do not reach the next one.
 */
#include "engine/MixerParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "MixerFixture.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "engine/FXFormControls.h"
#include "song/EventIDs.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using MixerParams = test::MixerFixture;

// The parts are added, not masked, so a code must stay below 65536 and a slot below 64 or it would
// carry into the next field. Track 2, slot 1 adds 2 * 4194304 + 65536 to the base and the code.
int32_t ID(int32_t track, int32_t code, int32_t slot = 0) { return kMixerIDBase + (track << 22) + (slot << 16) + code; }

// Zero and unity are compared without tolerance because the tests below expect gains and route
// levels of exactly 0 and 1.
TEST(MixerVolume, TheCurveIsExactAtUnityAndZero) {
  EXPECT_EQ(MixerVolumeToGain(0), 0.0f);
  EXPECT_NEAR(MixerVolumeToGain(6400), 0.232, 0.0005);
  EXPECT_EQ(MixerVolumeToGain(12800), 1.0f);
  EXPECT_NEAR(MixerVolumeToGain(16000), 1.903, 0.0005);
}

TEST_F(MixerParams, GainMatrixFromVolumePanSeparationPolarityAndSwap) {
  struct Case {
    int32_t volume, pan, sep;
    bool polarity, swap, triangular;
    float ll, rr, rl, lr;  // in units of g = MixerVolumeToGain(volume), h = g sqrt(2) / 2
    bool inH;
  };
  // In the names the input comes first, so lr is the left input's share of the right output. A
  // full right pan sends both inputs right (rr and lr), and swap then exchanges the outputs,
  // giving ll and rl. Separation 64 makes both outputs half left plus half right. At -64 the
  // outputs are 1.5 L - 0.5 R and its mirror image, which keeps their sum and doubles their
  // difference.
  const Case cases[] = {
      {12000, 0, 0, false, false, false, 1, 1, 0, 0, false},
      {3000, 0, 0, false, false, false, 1, 1, 0, 0, false},
      {12000, 6400, 0, false, false, false, 0, 1, 0, 1, true},
      {12000, 6400, 0, false, true, false, 1, 0, 1, 0, true},
      {12000, -6400, 0, false, false, false, 1, 0, 1, 0, true},
      {12000, 6400, 0, true, false, false, 0, -1, 0, -1, true},
      {12000, 0, 64, false, false, false, 0.5f, 0.5f, 0.5f, 0.5f, false},
      {12000, 0, -64, false, false, false, 1.5f, 1.5f, -0.5f, -0.5f, false},
      {16000, 0, 64, true, true, false, -0.5f, -0.5f, -0.5f, -0.5f, false},
      // The triangular law keeps the gain at the centre and halves a full pan's side.
      {12000, 0, 0, false, false, true, 1, 1, 0, 0, false},
      {12000, 6400, 0, false, false, true, 0, 0.5f, 0, 0.5f, false},
  };
  TFXTrack& t = FXTracks[5];
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan << " " << c.sep << " " << c.polarity << c.swap
                                    << c.triangular);
    SetPanLaw(c.triangular ? 1 : 0);
    // Polarity and swap are plain fields here, so they are set before the three events, whose
    // handling recomputes the matrix from them.
    t.Polarity = c.polarity;
    t.SwapLR = c.swap;
    ProcessEventValue(ID(5, kTrackPanCode), c.pan, REC_Apply);
    ProcessEventValue(ID(5, kTrackSepCode), c.sep, REC_Apply);
    ProcessEventValue(ID(5, kTrackVolumeCode), c.volume, REC_Apply);
    // At a full pan under the default law each input enters the remaining output at about 0.707 g;
    // the triangular case below the others expects 0.5 g instead.
    const float g = MixerVolumeToGain(c.volume), unit = c.inH ? g * std::sqrt(2.0f) / 2 : g;
    const float expected[4] = {c.ll * unit, c.rr * unit, c.rl * unit, c.lr * unit};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(t.Gains[i], expected[i], 1e-6) << "gain " << i;
  }
  SetPanLaw(0);

  // Unity exactly, and the sign of the polarity.
  t.Polarity = t.SwapLR = 0;
  ProcessEventValue(ID(5, kTrackPanCode), 0, REC_Apply);
  ProcessEventValue(ID(5, kTrackSepCode), 0, REC_Apply);
  ProcessEventValue(ID(5, kTrackVolumeCode), 12800, REC_Apply);
  EXPECT_EQ(std::vector<float>(t.Gains, t.Gains + 4), (std::vector<float>{1, 1, 0, 0}));
  t.Polarity = 1;
  // Writing the field alone leaves Gains as they were, so the matrix is recomputed by hand.
  UpdateTrackGainMatrix(5);
  // Negating the zero cross gains may give -0.0, which still compares equal to 0.
  EXPECT_EQ(std::vector<float>(t.Gains, t.Gains + 4), (std::vector<float>{-1, -1, 0, 0}));
  // Volume 0 silences the track whatever pan, separation, polarity and swap say.
  t.SwapLR = 1;
  // Polarity and swap are both still on from the steps above, so the loop covers them together
  // with each pan and separation.
  for (int32_t pan : {-6400, 0, 2000})
    for (int32_t sep : {-64, 0, 30}) {
      t.Pan = pan, t.StereoSep = sep, t.Volume = 0;
      UpdateTrackGainMatrix(5);
      EXPECT_EQ(std::vector<float>(t.Gains, t.Gains + 4), (std::vector<float>{0, 0, 0, 0})) << pan << " " << sep;
    }
}

TEST_F(MixerParams, BandsTakeTheirHzWidthDecibelsAndTail) {
  const TFXEQBand* bands = FXTracks[2].EQBands;
  EXPECT_NEAR(bands[0].FreqHz(), 90, 1);
  EXPECT_NEAR(bands[1].FreqHz(), 1500, 15);
  EXPECT_NEAR(bands[2].FreqHz(), 8000, 80);
  EXPECT_FLOAT_EQ(bands[1].WidthF(), 17500 / 65536.0f);
  // The equalizer codes lie in groups of eight: gain at kEQCode + band, frequency at + 8 + band
  // and width at + 16 + band. This one is the frequency of band 1, whose range 0 to 65536 runs
  // from 10 to 16000 Hz.
  ProcessEventValue(ID(2, kEQCode + 8 + 1), 0, REC_Apply);
  EXPECT_FLOAT_EQ(bands[1].FreqHz(), 10);
  ProcessEventValue(ID(2, kEQCode + 8 + 1), 65536, REC_Apply);
  EXPECT_FLOAT_EQ(bands[1].FreqHz(), 16000);

  // Gain is stored in hundredths of a decibel, so -450 reads as -4.5 dB.
  ProcessEventValue(ID(2, kEQCode + 1), -450, REC_Apply);
  EXPECT_FLOAT_EQ(bands[1].GainDB(), -4.5f);
  EXPECT_EQ(bands[1].BandTail, -1);  // a band with gain always runs
  ProcessEventValue(ID(2, kEQCode + 1), 0, REC_Apply);
  EXPECT_EQ(bands[1].BandTail, 8820);  // a fifth of a second at 44100 Hz

  // The block counts the tail down; a band that stops forgets its state.
  std::vector<float> block(2 * 1000, 0.25f);
  // With the other tails at 0 and their gains at 0 dB, the return value of ProcessTrackEQ depends
  // on band 1 alone.
  for (TFXEQBand& b : FXTracks[2].EQBands) b.BandTail = 0;
  FXTracks[2].EQBands[1].BandTail = 8820;
  // Eight blocks of 1000 frames leave 8820 - 8000 = 820. The ninth is longer than what remains, so
  // the tail stops at 0 instead of going negative, yet the band still ran and the call returns
  // true. The tenth finds no band to run and returns false.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(ProcessTrackEQ(2, block.data(), 1000));
  EXPECT_EQ(bands[1].BandTail, 820);
  EXPECT_TRUE(ProcessTrackEQ(2, block.data(), 1000));
  EXPECT_EQ(bands[1].BandTail, 0);
  EXPECT_EQ(bands[1].Filter.State.X1L, 0);
  EXPECT_FALSE(ProcessTrackEQ(2, block.data(), 1000));
  MixerRateChanged(48000);
  // This is the width of band 0, which is at 0 dB, so its tail is again a fifth of a second, now
  // 48000 / 5 = 9600 frames.
  ProcessEventValue(ID(2, kEQCode + 2 * 8), 17000, REC_Apply);
  EXPECT_EQ(bands[0].BandTail, 9600);
  MixerRateChanged(44100);
}

// The bands of a track filter sox's noise as sox's own shelves and peaking filter do when
// given the band's Hz, gain and slope or Q. The levels stay well below full scale: sox
// clips between the effects of a chain.
TEST_F(MixerParams, BandsFilterNoiseAsSoxDoes) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string input = dir.File("noise.wav");
  // -R makes sox's noise the same on each run and -D turns its dither off. Float files keep the
  // comparison free of integer rounding.
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-R", "-D", "-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b",
                                    "32", input, "synth", "0.5", "whitenoise", "vol", "0.2"}));
  TWAVSample noise;
  ASSERT_EQ(LoadWAVFile(noise, input), kWAVOk);
  ASSERT_EQ(noise.SampleType, kSampleFloat32);
  ASSERT_EQ(noise.Channels, 2);
  auto text = [](double v) {
    char buffer[40];
    // Seventeen significant digits carry a double through text unchanged, so sox computes from the
    // same values as the band.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return std::string(buffer);
  };
  // The band's own derived values, in sox's words.
  auto effect = [&](int32_t b) -> std::vector<std::string> {
    const TFXEQBand& band = FXTracks[7].EQBands[b];
    const double w = band.WidthF();
    const std::string hz = text(band.FreqHz()), gain = text(band.GainDB());
    // Q grows exponentially with the width, from 0.1 at w = 0 to 100 at w = 1; the default 17500
    // gives w = 0.267 and a Q of about 0.63. The shelves' slope is linear from 0.1 to 2, about
    // 0.61 at 17500. The peaking effect takes its gain last, the shelves take it first.
    if (b == 1) return {"equalizer", hz, text(0.0999 * (std::pow(1001.0, w) - 1) + 0.1) + "q", gain};
    return {b == 0 ? "bass" : "treble", gain, hz, text(w * 1.9 + 0.1) + "s"};
  };
  struct Case {
    int32_t gain[3], freq[3], width[3];
  } cases[] = {
      {{600, 0, 0}, {5777, 33145, 55825}, {17500, 17500, 17500}},
      {{0, -450, 0}, {5777, 33145, 55825}, {17500, 30000, 17500}},
      {{0, 0, 300}, {5777, 33145, 50000}, {17500, 17500, 30000}},
      {{-900, 600, -350}, {12000, 40000, 60000}, {8000, 5000, 25000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gain[0] << " " << c.gain[1] << " " << c.gain[2]);
    std::vector<std::string> args = {"-q", "-D", input, "-e", "floating-point", "-b", "32", dir.File("out.wav")};
    for (int32_t b = 0; b < kEQBands; ++b) {
      ProcessEventValue(ID(7, kEQCode + b), c.gain[b], REC_Apply);
      ProcessEventValue(ID(7, kEQCode + 8 + b), c.freq[b], REC_Apply);
      ProcessEventValue(ID(7, kEQCode + 16 + b), c.width[b], REC_Apply);
      // Each sox run starts with an empty filter, so the state left by the previous case must go.
      FXTracks[7].EQBands[b].Filter.State = TBiquadState();
      if (c.gain[b] == 0) continue;  // a band at 0 dB passes the signal on unchanged
      // The effect is built from the band's derived values, so it has to follow the three events
      // that set them.
      const std::vector<std::string> e = effect(b);
      args.insert(args.end(), e.begin(), e.end());
    }
    ASSERT_TRUE(test::RunTool("sox", args));
    TWAVSample theirs;
    ASSERT_EQ(LoadWAVFile(theirs, dir.File("out.wav")), kWAVOk);
    ASSERT_EQ(theirs.Length, noise.Length);
    const auto* in = reinterpret_cast<const float*>(noise.Data);
    std::vector<float> ours(in, in + size_t(noise.Length) * 2);
    // The filter state must carry over from block to block to match sox's single pass; the last
    // block is cut to the frames that remain.
    for (int32_t pos = 0; pos < noise.Length; pos += 512)
      ProcessTrackEQ(7, ours.data() + 2 * pos, std::min(512, noise.Length - pos));
    const auto* expected = reinterpret_cast<const float*>(theirs.Data);
    double worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, double(std::fabs(ours[i] - expected[i])));
    EXPECT_LT(worst, 1e-4);
  }
}

// Sends keeps a level for a target even without a route, while Routes lists just the existing
// ones. An index into Routes is therefore no track number; Target tells where the route goes.
TEST_F(MixerParams, SendsMoveOnlyTheRoutesThatExist) {
  const auto before = FXTracks[3].Routes.size();
  ProcessEventValue(ID(3, kSendCode + 5), 6400, REC_Apply);  // no route flag to 5
  EXPECT_EQ(FXTracks[3].Sends[5].Level, 6400);
  ASSERT_EQ(FXTracks[3].Routes.size(), before);
  EXPECT_EQ(FXTracks[3].Routes[0].Level, 1.0f);
  ProcessEventValue(ID(3, kSendCode + 0), 6400, REC_Apply);
  EXPECT_EQ(FXTracks[3].Routes[0].Target, 0);
  EXPECT_EQ(FXTracks[3].Routes[0].Level, MixerVolumeToGain(6400));
  EXPECT_EQ(FXTracks[3].Routes[0].CurLevel, 1.0f);  // the engine ramps it
}

TEST_F(MixerParams, TheSweepRestoresDefaultsWithApplyAndOnlyShowsWithReadBack) {
  // The inspector's controls show the selected track, so track 7 must be selected for the
  // MixerControls checks.
  SelectedTrack = 7;
  TFXTrack& t = FXTracks[7];
  const int32_t changes[][2] = {{ID(7, kTrackVolumeCode), 9000}, {ID(7, kTrackPanCode), -1200},
                                {ID(7, kTrackSepCode), 20},      {ID(7, kEQCode + 2), 700},
                                {ID(7, kEQCode + 8), 20000},     {ID(7, kEQCode + 16 + 1), 3000},
                                {ID(7, kSlotMixCode, 4), 5000},  {ID(7, kSlotOnCode, 9), 0}};
  for (const auto& c : changes) ProcessEventValue(c[0], c[1], REC_Apply);
  const float gains[4] = {t.Gains[0], t.Gains[1], t.Gains[2], t.Gains[3]};

  UpdateTrackControls(7, REC_ReadBack | REC_PassOn | REC_SetControl);
  // With REC_ReadBack the value passed in is ignored and the stored one returned, so the 0 here
  // does not overwrite anything.
  for (const auto& c : changes) EXPECT_EQ(ProcessEventValue(c[0], 0, REC_ReadBack), c[1]) << std::hex << c[0];
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Gains[i], gains[i]);
  EXPECT_EQ(MixerControls().EQGain[2].Value, 700);  // the inspector shows the model
  EXPECT_EQ(MixerControls().EQWidth[1].Value, 3000);

  // The same sweep with REC_Apply in place of REC_ReadBack writes the defaults into the model, and
  // the controls follow.
  UpdateTrackControls(7, REC_Apply | REC_SetControl);
  EXPECT_EQ(t.Volume, 12800);
  EXPECT_EQ(t.Pan, 0);
  EXPECT_EQ(t.StereoSep, 0);
  EXPECT_EQ(std::vector<float>(t.Gains, t.Gains + 4), (std::vector<float>{1, 1, 0, 0}));
  EXPECT_EQ(t.EQBands[2].Gain, 0);
  EXPECT_EQ(t.EQBands[0].Freq, 5777);
  EXPECT_EQ(t.EQBands[1].Width, 17500);
  EXPECT_EQ(t.Slots[4].MixLevel, 12800);
  EXPECT_EQ(t.Slots[9].On, 1);
  EXPECT_EQ(MixerControls().EQGain[2].Value, 0);
}

TEST_F(MixerParams, SoloKeepsWhatTheTrackFeedsAndAltSoloWhatFeedsIt) {
  // The default routes are cleared first, so the chain 1 to 2 to 0 is the only path through track
  // 2, and the other tracks go straight to 0.
  ClearRouteFlags();
  Route(1, 2);
  Route(2, 0);
  for (int32_t i = 3; i <= 103; ++i) Route(i, 0);
  auto onTracks = [] {
    std::vector<int32_t> on;
    for (int32_t i = 0; i < kMixerTrackCount; ++i)
      if (FXTracks[i].Enabled) on.push_back(i);
    return on;
  };
  FXTracks[104].Enabled = 0;  // never touched
  std::vector<int32_t> all;
  for (int32_t i = 0; i <= 103; ++i) all.push_back(i);

  // Passing -1 as the second argument toggles: the first call solos track 2, and the same call
  // again turns tracks 0 to 103 back on.
  SoloTrack(2, -1, 0);
  EXPECT_EQ(onTracks(), (std::vector<int32_t>{0, 2}));
  EXPECT_TRUE(IsSoloState(2, 0));
  SoloTrack(2, -1, 0);
  EXPECT_EQ(onTracks(), all);
  SoloTrack(2, -1, 1);
  EXPECT_EQ(onTracks(), (std::vector<int32_t>{0, 1, 2}));
  SoloTrack(2, -1, 1);
  EXPECT_EQ(onTracks(), all);

  // The selected tracks solo together.
  SelectedTrack = 1;
  FXTracks[40].Selected = 1;
  // Track -1 stands for the selection, here the current track 1 and the marked track 40. Track 1
  // brings in 2 and 0 along its route, and 40 feeds 0 directly.
  SoloTrack(-1, 1, 0);
  EXPECT_EQ(onTracks(), (std::vector<int32_t>{0, 1, 2, 40}));
  FXTracks[40].Selected = 0;
  EXPECT_FALSE(FXTracks[104].Enabled);

  SetTrackEnabled(5, 0);
  EXPECT_FALSE(FXTracks[5].Enabled);
  // -1 flips the current state, which the line above left off.
  SetTrackEnabled(5, -1);
  EXPECT_TRUE(FXTracks[5].Enabled);
}

TEST_F(MixerParams, TheEffectsSwitchTakesTheSlotsOutAndBack) {
  // ActiveSlots follows two switches, the track's and the slot's own, and either one empties it.
  // The plugin stays loaded meanwhile, so turning the track's effects on again brings the slot
  // back without reloading.
  LoadFake(11, 2);
  ASSERT_EQ(FXTracks[11].ActiveSlots.size(), 1u);
  SetTrackEffectsEnabled(11, false);
  EXPECT_TRUE(FXTracks[11].ActiveSlots.empty());
  SetTrackEffectsEnabled(11, true);
  EXPECT_EQ(FXTracks[11].ActiveSlots.size(), 1u);
  ProcessEventValue(ID(11, kSlotOnCode, 2), 0, REC_Apply);  // the slot's own switch
  EXPECT_TRUE(FXTracks[11].ActiveSlots.empty());
}

}  // namespace
}  // namespace kw
