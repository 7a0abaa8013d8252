// Track delays: the automatic compensation over the routing graph, the delay menu's units and
// texts, the pre and post positions, and the master latency with the playback tracking offset.
#include "engine/DelayCompensation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "MixerFixture.h"
#include "core/MsgForm.h"
#include "core/QuickRegIniFile.h"
#include "engine/OutputSettings.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Saves the settings these tests change and puts them back, because ProjectSettings and
// OutputSettings are globals shared with other tests. Each test starts with automatic compensation
// on and a fresh routing map; those that set delays by hand switch it off first.
class DelayCompensation : public test::MixerFixture {
 protected:
  void SetUp() override {
    MixerFixture::SetUp();
    fAuto = ProjectSettings.AutoPDC;
    fOutput = OutputSettings;
    ProjectSettings.AutoPDC = true;
    RebuildInputRoutingMap();
  }
  void TearDown() override {
    ProjectSettings.AutoPDC = fAuto;
    OutputSettings = fOutput;
    // The latency and the tracking fraction are globals too. They are not saved but set to zero,
    // so a test that needs another value must set it itself.
    MasterLatencyMs = 0;
    PlaybackTrackingFraction = 0;
    MixerFixture::TearDown();
  }
  static bool InPreDelayList(int32_t t) {
    return std::find(PreDelayTracks.begin(), PreDelayTracks.end(), t) != PreDelayTracks.end();
  }
  // Stands in for the message boxes: Default is the answer given to each, and Shown collects them
  // as "Warning|text" for the tests to compare.
  test::TScriptedMsgBox Boxes;
  bool fAuto = false;
  TOutputSettings fOutput;
};

TEST_F(DelayCompensation, TheTrackWithoutLatencyWaitsForTheOther) {
  Boxes.Default = IDOK;
  LoadFake(1, 0, 441);  // 10 ms at 44100 Hz
  FXTracks[2].Name = "Dry";
  FXTracks[2].DelayPost = 0;  // compensation puts every delay after the gain
  RebuildInputRoutingMap();
  // Track 1 reports 441 samples, so track 2 must wait 441 / 44.1 = 10 ms for both to arrive
  // together. Track 1 needs no delay, and the master ends up 10 ms late.
  EXPECT_TRUE(SetupDelayCompensation(false, false));
  EXPECT_FLOAT_EQ(FXTracks[2].DelayMs, 10);
  EXPECT_EQ(FXTracks[2].DelaySamples, 441);
  EXPECT_TRUE(FXTracks[2].DelayLine);
  EXPECT_EQ(FXTracks[2].DelayPost, 1);
  EXPECT_FLOAT_EQ(FXTracks[1].DelayMs, 0);
  EXPECT_FLOAT_EQ(FXTracks[0].DelayMs, 0);
  EXPECT_DOUBLE_EQ(MasterLatencyMs, 10);
  EXPECT_TRUE(Boxes.Shown.empty()) << "the automatic run asks nothing";
  // Off, the automatic run keeps the manual delays.
  ProjectSettings.AutoPDC = false;
  FXTracks[2].DelayMs = 3;
  // The 3 ms differs from the 10 ms a run would compute, so an unchanged value shows that nothing
  // was recalculated.
  EXPECT_FALSE(SetupDelayCompensation(false, false));
  EXPECT_FLOAT_EQ(FXTracks[2].DelayMs, 3);
}

// A new project compensates by itself: the switch starts on, so a plugin's latency on one
// track delays the other at the next automatic run.
TEST_F(DelayCompensation, ANewProjectStartsWithAutomaticCompensation) {
  // SetUp has already switched compensation on, so it is switched off here first; otherwise the
  // check after the reset would pass even if the reset left the flag alone.
  ProjectSettings.AutoPDC = false;
  ResetProjectSettings();
  EXPECT_TRUE(ProjectSettings.AutoPDC);
  LoadFake(1, 0, 441);
  FXTracks[2].Name = "Dry";
  RebuildInputRoutingMap();
  EXPECT_TRUE(SetupDelayCompensation(false, false));
  EXPECT_FLOAT_EQ(FXTracks[2].DelayMs, 10);
}

TEST_F(DelayCompensation, TinyDelaysAreLeftOutAndLongOnesCut) {
  // One sample at 200000 Hz is 0.005 ms, too short to keep, so the delay is 0. At 44100 Hz, 66150
  // samples are 1500 ms and are cut to 1000, while 4410 samples are 100 ms and pass unchanged.
  struct {
    int32_t Rate, Latency;
    float Delay;
  } const cases[] = {{200000, 1, 0}, {44100, 66150, 1000}, {44100, 4410, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Latency);
    Restore();
    SetMixingRate(c.Rate);
    LoadFake(1, 0, c.Latency);
    FXTracks[2].Name = "Dry";
    RebuildInputRoutingMap();
    SetupDelayCompensation(false, false);
    EXPECT_FLOAT_EQ(FXTracks[2].DelayMs, c.Delay);
  }
}

TEST_F(DelayCompensation, SetForAllTracksWithoutLatencyClearsAndSays) {
  ProjectSettings.AutoPDC = false;
  FXTracks[3].DelayMs = 40;
  FXTracks[3].DelayPost = 0;
  // Writing the fields directly does not by itself rebuild the delay line or the pre-delay list;
  // this call brings them in step, and the next check makes sure the track really starts in the
  // list.
  UpdateTrackDelays();
  ASSERT_TRUE(InPreDelayList(3));
  Boxes.Default = IDOK;
  EXPECT_TRUE(SetupDelayCompensation(true, true));
  EXPECT_FLOAT_EQ(FXTracks[3].DelayMs, 0);
  EXPECT_FALSE(FXTracks[3].DelayLine);
  EXPECT_FALSE(InPreDelayList(3));
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message free to change.
  EXPECT_EQ(Boxes.Shown[0].rfind("Warning|This will attempt to automatically set up", 0), 0u) << Boxes.Shown[0];
  EXPECT_EQ(Boxes.Shown[1].rfind("Warning|Could not find any latency", 0), 0u) << Boxes.Shown[1];
  // Closing the explanation without OK changes nothing.
  Boxes.Shown.clear();
  Boxes.Default = IDCANCEL;
  FXTracks[3].DelayMs = 40;
  EXPECT_FALSE(SetupDelayCompensation(true, true));
  EXPECT_FLOAT_EQ(FXTracks[3].DelayMs, 40);
  EXPECT_EQ(Boxes.Shown.size(), 1u);
}

// Boxes answered with "Don't ask this in the future" ticked.
class TTickingMsgBox : public test::TScriptedMsgBox {
 public:
  // The tick has to be set before the base class answers, so that the caller finds it when the box
  // returns.
  int32_t ShowModal(TMsgForm& form) override {
    form.CheckBoxChecked = true;
    return TScriptedMsgBox::ShowModal(form);
  }
};

TEST_F(DelayCompensation, TheExplanationTickedOnceIsRememberedAndSkipped) {
  test::TScopedSettingsFile settings;
  const std::string key = DontShowKey;
  DontShowKey = "Software\\Test\\DontShow";
  CreateSettingsStore();
  ProjectSettings.AutoPDC = false;
  {
    // While this box exists it receives the questions in place of Boxes. The inner scope ends it,
    // so the second run is recorded by Boxes again.
    TTickingMsgBox ticking;
    ticking.Default = IDOK;
    ASSERT_FALSE(ReadDontShowAnswer("Assisted PDC"));
    EXPECT_TRUE(SetupDelayCompensation(true, true));
    ASSERT_EQ(ticking.Shown.size(), 2u);
    EXPECT_EQ(ticking.Shown[0].rfind("Warning|This will attempt", 0), 0u) << ticking.Shown[0];
  }
  EXPECT_TRUE(ReadDontShowAnswer("Assisted PDC"));
  EXPECT_TRUE(DontShowIdent.empty()) << "the name is set only around the box";
  // Remembered: the explanation is skipped, the setup goes on (a Cancel would have ended it).
  Boxes.Shown.clear();
  Boxes.Default = IDCANCEL;
  FXTracks[3].DelayMs = 40;
  // Success with Cancel as the default answer proves that the explanation was never asked; only
  // the closing warning is shown.
  EXPECT_TRUE(SetupDelayCompensation(true, true));
  EXPECT_FLOAT_EQ(FXTracks[3].DelayMs, 0);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Warning|Could not find any latency", 0), 0u) << Boxes.Shown[0];
  // The name is this question's own: another question is still asked.
  EXPECT_FALSE(ReadDontShowAnswer("NoobRec"));
  FreeSettingsStore();
  DontShowKey = key;
}

TEST_F(DelayCompensation, GeneratorsOfDifferentLatencyOnOneTrackAreReported) {
  Boxes.Default = IDOK;
  // Both channels feed mixer track 4, one with no latency and one with 441 samples. A single track
  // delay cannot line them up, hence the warning, but the larger latency still counts: track 5
  // gets 10 ms.
  for (int32_t latency : {0, 441}) {
    TPublicChannel* c = ChanList().Add(std::make_unique<TPublicChannel>());
    c->MixerTrack = 4;
    c->Plugin = std::make_unique<test::TFakeEffect>();
    c->PluginKind = pkNative;
    c->Latency = latency;
  }
  FXTracks[5].Name = "Other";
  RebuildInputRoutingMap();
  EXPECT_TRUE(SetupDelayCompensation(true, true));
  EXPECT_FLOAT_EQ(FXTracks[5].DelayMs, 10);
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1], "Warning|Generators of different latencies appear to be routed to the same mixer track.");
}

TEST_F(DelayCompensation, TheMenuUnitsConvertBothWays) {
  const double tempo = SongTempo;
  // At 120 beats a minute a beat lasts 500 ms, so half a beat is 250 ms and, further down, 10 ms
  // reads as 0.02 beats. Text that is empty, not a number or "nan" gives 0.
  SongTempo = 120;
  struct {
    int32_t Unit;
    const char* Text;
    double Ms;
  } const cases[] = {
      {duSamples, "441", 10}, {duMs, "12.5", 12.5}, {duBeats, "0.5", 250}, {duBeats, "abc", 0}, {duMs, "", 0},
      {duSamples, "nan", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_DOUBLE_EQ(DelayTextToMs(c.Text, c.Unit), c.Ms);
  }
  SetTrackDelay(7, DelayTextToMs("441", duSamples));
  EXPECT_FLOAT_EQ(FXTracks[7].DelayMs, 10);
  EXPECT_EQ(DelayToText(7, duMs), "10");
  EXPECT_EQ(DelayToText(7, duSamples), "441");
  EXPECT_EQ(DelayToText(7, duBeats), "0.02");
  // The literal is cut into pieces because a hex escape takes in every hex digit after it: without
  // the break, the 441 would be read as part of the escape before it.
  EXPECT_EQ(DelayLabelCaption(7), "10\xEE\x96\xA0" "ms / \xEE\x97\xBF" "441\xEE\x96\xA0" "smp");
  EXPECT_EQ(DelayLabelCaption(8), "(none)");
  EXPECT_EQ(DelayDialogTitle(duSamples), "Delay (samples)");
  SetTrackDelay(7, 1.0 / 3);
  EXPECT_EQ(DelayToText(7, duMs), "0.33");
  // The setter keeps delays within 0 to 1000 ms, so 5000 becomes 1000 and -3 becomes 0.
  SetTrackDelay(7, 5000);
  EXPECT_FLOAT_EQ(FXTracks[7].DelayMs, 1000);
  SetTrackDelay(7, -3);
  EXPECT_FLOAT_EQ(FXTracks[7].DelayMs, 0);
  SongTempo = tempo;
}

TEST_F(DelayCompensation, SetFromASlowerTrackOnlyMakesUp) {
  ProjectSettings.AutoPDC = false;
  LoadFake(1, 0, 882);  // 20 ms
  LoadFake(2, 0, 441);  // 10 ms
  RebuildInputRoutingMap();
  // Track 2 is given the difference, 20 - 10 = 10 ms, not the full 20 ms of track 1.
  EXPECT_TRUE(SetDelayFromTrack(2, 1));
  EXPECT_FLOAT_EQ(FXTracks[2].DelayMs, 10);
  EXPECT_TRUE(Boxes.Shown.empty());
  // From the faster track: a warning, nothing changed.
  FXTracks[2].DelayMs = 0;
  UpdateTrackDelays();
  Boxes.Shown.clear();
  // Here the difference would be 10 - 20 = -10 ms, and a delay cannot be negative, so the call
  // refuses.
  EXPECT_FALSE(SetDelayFromTrack(1, 2));
  EXPECT_FLOAT_EQ(FXTracks[1].DelayMs, 0);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Warning|The delay introduced by the current mixer track is", 0), 0u);
}

TEST_F(DelayCompensation, PostKeepsTheDelayAndLeavesThePreDelayList) {
  SetTrackDelay(6, 10);
  // With a delay already set, false puts the track in the pre-delay list; moving it back must
  // change only the position, not the delay or its line.
  SetTrackDelayPost(6, false);
  EXPECT_TRUE(InPreDelayList(6));
  SetTrackDelayPost(6, true);
  EXPECT_FLOAT_EQ(FXTracks[6].DelayMs, 10);
  EXPECT_EQ(FXTracks[6].DelaySamples, 441);
  EXPECT_TRUE(FXTracks[6].DelayLine);
  EXPECT_FALSE(InPreDelayList(6));
}

TEST_F(DelayCompensation, TrackingOffsetFollowsTheMasterLatency) {
  LoadFake(0, 0, 441);
  RebuildInputRoutingMap();
  OutputSettings.BufferFrames = 512;
  PlaybackTrackingFraction = 0.5f;
  // Both modes add the 441 samples of latency and half the buffer, 0.5 * 512 = 256, which gives
  // 697 for mode 3. Mode 0 adds a whole buffer more: 697 + 512 = 1209.
  struct {
    int32_t Mode, Offset;
  } const modes[] = {{0, 1209}, {3, 697}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.Mode);
    OutputSettings.PBTrackingMode = m.Mode;
    UpdateMasterLatency();
    EXPECT_DOUBLE_EQ(MasterLatencyMs, 10);
    EXPECT_EQ(PlaybackTrackingOffset, m.Offset);
  }
}

}  // namespace
}  // namespace kw
