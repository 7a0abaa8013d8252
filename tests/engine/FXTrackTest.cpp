/*
 * Checks the mixer tracks through their stored state: what creation and the new-project reset
 * leave behind, and how derived data such as active slots, delay lines, ramps, meters and route
 * lists follows a changed setting. The tests mostly write fields of the shared FXTracks array
 * directly, then call the update function that derives the rest, and read the result from the same
 * array. Where a test needs the main-thread queue or an audio device, it creates that first and
 * frees it at its end.
 */
#include "engine/FXTrack.h"

#include <gtest/gtest.h>

#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "engine/AudioOutput.h"
#include "engine/DSPPlugin.h"
#include "engine/MixThread.h"
#include "platform/WinMessages.h"
#include "MixerFixture.h"

namespace kw {
namespace {

using FXTrack = test::MixerFixture;

TEST_F(FXTrack, CreationGivesKindsDocksTargetsFiltersAndTheMastersEffects) {
  // Makes the tracks anew, so the creation values show instead of those the new-project test finds
  // without any call of its own.
  CreateMixerTracks();
  struct {
    // The rows sit on the edges of the ranges: the master, the first and last track with dock 1,
    // the first with dock 2, and the "Current" track with a kind of its own.
    int32_t track, kind, dock, output, hasEffects;
  } cases[] = {{0, 0, 0, 0, 1}, {1, 1, 1, -1, 0}, {99, 1, 1, -1, 0}, {100, 1, 2, -1, 0}, {104, 3, 2, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    const TFXTrack& t = FXTracks[c.track];
    EXPECT_EQ(t.Kind, c.kind);
    EXPECT_EQ(t.Dock, c.dock);
    EXPECT_EQ(t.OutputTarget, c.output);
    EXPECT_EQ(t.AppliedOutputTarget, c.output);
    EXPECT_EQ(t.InputSource, -1);
    EXPECT_EQ(t.AppliedInputSource, -1);
    EXPECT_EQ(t.EQBands[0].FilterType(), 6);
    EXPECT_EQ(t.EQBands[1].FilterType(), 7);
    EXPECT_EQ(t.EQBands[2].FilterType(), 8);
    EXPECT_EQ(t.HasEffects, c.hasEffects);  // the master's even with no slot loaded
    EXPECT_TRUE(t.Enabled);
    EXPECT_EQ(t.Renderer, &MainRenderer());
    // The track number starts at bit 22 and the slot at bit 16: track 1, slot 7 gives 0x20000000 +
    // 0x400000 + 0x70000 = 0x20470000.
    EXPECT_EQ(t.Slots[7].HolderID(), 0x20000000 + (c.track << 22) + (7 << 16));
    EXPECT_EQ(t.Slots[7].MixLevel, 128);  // until the new-project reset
  }
  EXPECT_EQ(GetMixerTrackName(0), "Master");
  EXPECT_EQ(GetMixerTrackName(42), "Insert 42");
  EXPECT_EQ(GetMixerTrackName(104), "Current");
  // Creation gives both tracks dock 2, but a reset moves 104 to dock 0 and leaves 100 where it
  // was.
  FXTracks[104].Dock = 2;
  ResetMixerTrack(104);
  EXPECT_EQ(FXTracks[104].Dock, 0);
  ResetMixerTrack(100);
  EXPECT_EQ(FXTracks[100].Dock, 2);
  // The reset slots take the Settings' default holder flags ("Detach all plugins" is 4).
  DefaultHolderFlags = 4;
  ResetMixerTrack(42);
  DefaultHolderFlags = 0;
  // The 4 comes from the default flags and is joined with 0x100, so the default adds to the slot's
  // flags and does not replace them.
  for (const TPluginRack& slot : FXTracks[42].Slots) EXPECT_EQ(slot.EditorFlags, 0x104);
}

TEST_F(FXTrack, NewProjectRoutesEveryInsertToTheMasterWithUnitySendsAndDefaultBands) {
  for (int32_t i = 0; i < kMixerTrackCount; ++i) {
    const TFXTrack& t = FXTracks[i];
    for (int32_t j = 0; j < kMixerTrackCount; ++j) {
      EXPECT_EQ(t.Sends[j].On != 0, j == 0 && i >= 1 && i <= 103) << i << " to " << j;
      // Sends that are off hold a level too, so the level alone does not tell whether a route
      // exists; On decides that.
      EXPECT_EQ(t.Sends[j].Level, j == 104 ? 0 : 12800) << i << " to " << j;
    }
    // Routes holds only the sends that are on, hence one entry for tracks 1 to 103 and none for 0
    // and 104. The assert also guards the index below.
    ASSERT_EQ(t.Routes.size(), i >= 1 && i <= 103 ? 1u : 0u) << i;
    if (!t.Routes.empty()) {
      EXPECT_EQ(t.Routes[0].Target, 0);
    }
    for (int32_t b = 0; b < kEQBands; ++b) {
      EXPECT_EQ(t.EQBands[b].Freq, kDefaultBandFreq[b]);
      EXPECT_EQ(t.EQBands[b].Width, 17500);
      EXPECT_EQ(t.EQBands[b].Gain, 0);
    }
    EXPECT_EQ(t.OutputTarget, i == 0 ? 0 : -1);
    EXPECT_EQ(t.InputSource, -1);
    EXPECT_EQ(t.Slots[3].MixLevel, 12800);
    EXPECT_EQ(t.Slots[3].On, 1);
    EXPECT_EQ(t.Dock, i == 0 || i == 104 ? 0 : i >= 100 ? 2 : 1);
  }
  // Sources and destinations follow the routes.
  EXPECT_EQ(FXTracks[0].Sources.size(), 104u);
  // A track leads its own destination list. By the same rule the master's 104 sources are the 103
  // routed tracks and itself.
  EXPECT_EQ(FXTracks[7].Destinations, (std::vector<int32_t>{7, 0}));
  EXPECT_EQ(FXTracks[104].Destinations, (std::vector<int32_t>{104}));
}

TEST_F(FXTrack, NewProjectOnTheHostsDeviceSendsTrackIToOutputI) {
  const bool hosted = Hosted;
  Hosted = true;
  CreateMixingEngine();
  OpenAudioOutput();
  ASSERT_EQ(OutputKind(), okHostDevice);
  // The reset must follow the opening of the device, because it picks the targets by output kind:
  // on the host's device track 57 gets output 57, elsewhere it gets -1.
  ResetMixerForNewProject();
  for (int32_t i : {0, 1, 57, 104}) EXPECT_EQ(FXTracks[i].OutputTarget, i);
  CloseAudioOutput();
  FreeMixingEngine();
  Hosted = hosted;
  EXPECT_EQ(OutputKind(), okClosed);
}

TEST_F(FXTrack, TheEffectListAsksForItsRefreshOnlyWhenHasEffectsChanges) {
  SetGUIThread();
  CreateMainThreadQueue();
  // Running the queued updates is also what clears their pending flag, so each drain gives the
  // next check a fresh start.
  auto drain = [] { DrainMainThreadQueue([](const TLFFIFOMsg& m) { RunDeferredUpdate(m.Param1); }); };
  drain();
  UpdateTrackEffectList(9);  // empty slots: nothing changes
  EXPECT_EQ(FXTracks[9].HasEffects, 0);
  EXPECT_FALSE(GUIUpdatePending(TRefresh::MixerRouting));
  UpdateTrackEffectList(0);
  EXPECT_EQ(FXTracks[0].HasEffects, 1);
  EXPECT_FALSE(GUIUpdatePending(TRefresh::MixerRouting));

  LoadFake(9, 3);
  EXPECT_EQ(FXTracks[9].HasEffects, 1);
  EXPECT_EQ(FXTracks[9].ActiveSlots, (std::vector<TPluginRack*>{MixerSlot(9, 3)}));
  EXPECT_EQ(FXTracks[9].ActivityBase, 1);
  EXPECT_TRUE(GUIUpdatePending(TRefresh::MixerRouting));
  drain();
  LoadFake(9, 1);  // a second slot: still effects, no refresh
  // The list is in slot order, not load order: slot 3 was loaded first, yet slot 1 comes before
  // it.
  EXPECT_EQ(FXTracks[9].ActiveSlots, (std::vector<TPluginRack*>{MixerSlot(9, 1), MixerSlot(9, 3)}));
  EXPECT_FALSE(GUIUpdatePending(TRefresh::MixerRouting));

  // A plugin that makes no audio never processes; the effects switch and the slot's on flag
  // take slots out.
  LoadFake(12, 0, 0, 0x40);
  EXPECT_TRUE(FXTracks[12].ActiveSlots.empty());
  EXPECT_EQ(FXTracks[12].HasEffects, 0);
  MixerSlot(9, 1)->On = 0;
  // SetActive rebuilds the list, and the slot stays out although it is asked to be active, since
  // its On flag is 0.
  MixerSlot(9, 1)->SetActive(true);
  EXPECT_EQ(FXTracks[9].ActiveSlots, (std::vector<TPluginRack*>{MixerSlot(9, 3)}));
  // Slot 3 is still loaded and on, so HasEffects can fall to 0 only through the track's switch.
  FXTracks[9].EffectsEnabled = 0;
  UpdateTrackEffectList(9);
  EXPECT_EQ(FXTracks[9].HasEffects, 0);
  drain();
  FreeMainThreadQueue();
}

TEST_F(FXTrack, DelaysFollowTheRateAndTheInputDelayedTracksAreListed) {
  FXTracks[3].DelayMs = 10;
  FXTracks[4].DelayMs = 20;
  FXTracks[4].DelayPost = 0;
  // At 44100 Hz, 10 ms is 441 samples and 20 ms is 882. Only track 4 has DelayPost at 0, which
  // puts it in PreDelayTracks.
  UpdateTrackDelays();
  EXPECT_EQ(FXTracks[3].DelaySamples, 441);
  ASSERT_TRUE(FXTracks[3].DelayLine);
  EXPECT_EQ(FXTracks[3].DelayLine->GetLength(), 441);
  EXPECT_EQ(FXTracks[4].DelaySamples, 882);
  EXPECT_EQ(PreDelayTracks, (std::vector<int32_t>{4}));
  FXTracks[3].DelayMs = 0;
  UpdateTrackDelays();
  EXPECT_EQ(FXTracks[3].DelaySamples, 0);
  EXPECT_FALSE(FXTracks[3].DelayLine);
}

TEST_F(FXTrack, RampsAndAudioStateStartAtTheTargets) {
  TFXTrack& t = FXTracks[6];
  // The reset copies the target gains and route levels into the ramps' current values, so the next
  // block does not slide from an old level.
  t.Gains[0] = 0.5f;
  t.Routes[0].Level = 0.25f;
  // Band 1 is left in the middle of its tail with sound in its filter memory; the reset must clear
  // both, or the old signal would ring on.
  t.EQBands[1].BandTail = 300;
  t.EQBands[1].Filter.State.Y1L = 0.5;
  t.EQBands[2].BandTail = -1;
  ResetTrackAudioState(6);
  EXPECT_EQ(t.PrevGains[0], 0.5f);
  EXPECT_EQ(t.Routes[0].CurLevel, 0.25f);
  EXPECT_EQ(t.EQBands[1].BandTail, 0);
  EXPECT_EQ(t.EQBands[1].Filter.State.Y1L, 0);
  EXPECT_EQ(t.EQBands[2].BandTail, -1);  // a band with gain keeps running
}

TEST_F(FXTrack, ARateChangeSetsTheTailTheSilenceLimitAndTheMeters) {
  MixerRateChanged(48000);
  // The tail is 0.2 s and the silence limit 4 s at the new rate. The meter step is rounded to
  // nearest: 48000 / 110 = 436.4 gives 436, while 44100 / 110 = 400.9 gives 401.
  EXPECT_EQ(EQTailLength, 9600);
  EXPECT_EQ(SlotSilenceLimit, 192000);
  EXPECT_EQ(FXTracks[5].Meter.StepFrames, 436);  // 1/110 s
  MixerRateChanged(44100);
  EXPECT_EQ(EQTailLength, 8820);
  EXPECT_EQ(FXTracks[5].Meter.StepFrames, 401);
}

TEST_F(FXTrack, ApplyingDeviceTargetsRemembersThemAndRebuildsTheRoutes) {
  FXTracks[8].OutputTarget = 3;
  // Emptying the list shows that the call rebuilds it from the sends: the one to the master is
  // still on, so one route returns beside the device target.
  FXTracks[8].Routes.clear();
  ApplyTrackIORouting();
  EXPECT_EQ(FXTracks[8].AppliedOutputTarget, 3);
  ASSERT_EQ(FXTracks[8].Routes.size(), 1u);
  EXPECT_EQ(FXTracks[0].PostProcess, &MasterPostProcess);
  EXPECT_EQ(FXTracks[8].PostTarget, -1);
}

}  // namespace
}  // namespace kw
