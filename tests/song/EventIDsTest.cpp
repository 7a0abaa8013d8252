/*
 * Checks the dispatch that turns an event ID and a mode word into an action on a channel, its
 * envelopes, synthesizer, articulator or plugin, a mixer track, or the song. ProcessEventValue is
 * the centre: its mode bits decide whether a value is scaled, stored, read back, shown in a
 * control or as text, and recorded. Names, flags, ranges and normalised values are looked up by
 * the same IDs, and controller input is stepped or queued before it reaches the target. Queue,
 * hold lists, range cache and last touched IDs are global, so SetUp clears them before a test
 * runs.
 */
#include "song/EventIDs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/GUIUpdate.h"
#include "core/QuickList.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "midi/RemoteControlServices.h"
#include "song/SongFixture.h"
#include "song/Undo.h"
#include "core/HintBar.h"
#include "song/ModelSwitches.h"
#include "engine/FXFormControls.h"
#include "engine/PluginFormControls.h"
#include "song/SongControls.h"

namespace kw {
namespace {

// A channel that counts the recalculations run on it.
class TProbeChannel : public TPublicChannel {
 public:
  // Counts by the name of the recalculation. Reading a missing name through [] adds it with 0, so
  // a check for an empty map has to come before such a read or after a clear.
  std::map<std::string, int> Calls;
  // This and the overrides below count without calling the base method, so values that the real
  // recalculation would derive are not updated on these channels.
  void RecalcVolume() override { ++Calls["volume"]; }
  void RecalcPanning() override { ++Calls["panning"]; }
  void RecalcSoundSettings() override { ++Calls["sound"]; }
  void UpdatePitch() override { ++Calls["pitch"]; }
  void RecalcTimings() override { ++Calls["timing"]; }
  void RecalcTracking() override { ++Calls["tracking"]; }
  void RecalcLayerWeights() override { ++Calls["layer"]; }
  bool RecalcAll() override {
    ++Calls["all"];
    return false;
  }
  void ArpStatesChanged() override { ++Calls["arp"]; }
  void ReleaseVoices() override { ++Calls["release"]; }
};

// Four parameters; parameter 1 is bipolar. Names and texts carry the parameter index.
class TFakePlugin : public TNativePluginObject {
 public:
  int32_t Values[4] = {};
  uint32_t LastMode = 0;
  int32_t ParamCount() const override { return 4; }
  // Without REC_Apply the current value is the answer, whatever value was passed in. The index is
  // used as it comes and has to lie in 0..3; the dispatch sees to that by comparing it with
  // ParamCount, as the test with 0x8004 shows.
  int32_t ProcessParam(int32_t index, int32_t value, uint32_t mode) override {
    LastMode = mode;
    if (mode & REC_Apply) Values[index] = value;
    return mode & REC_Apply ? value : Values[index];
  }
  // Parameter 1 alone answers the flags message with something other than 0, which GetEventFlags
  // reports as EVF_Bipolar for 0x8001.
  intptr_t Dispatch(int32_t message, intptr_t index, intptr_t) override {
    return message == kPluginMsgParamFlags && index == 1 ? 0x304 : 0;
  }
  // The ^b in front of the parameter name shows where codes are stripped: a channel's plugin loses
  // it in GetEventName, a mixer slot's plugin keeps it.
  std::string GetName(int32_t kind, int32_t index, int32_t value) override {
    return kind == pnParamName ? "^bParam " + std::to_string(index) : std::to_string(value) + " units";
  }
};

// Gives a test two channels: Kick at index 0, a plain one, and Bass at index 1 with a synthesizer
// block. Channel IDs are the index shifted left by 16 plus a parameter number, so plain small
// numbers such as 0 or 770 address Kick, and (1 << 16) + 770 addresses Bass.
class EventIDsTest : public SongFixture {
 protected:
  // The order of the two Add calls fixes the channel indexes that the IDs are built from, so Kick
  // has to come first, into an emptied list. The globals are set afterwards, which also wipes
  // whatever adding the channels left in them.
  void SetUp() override {
    SongFixture::SetUp();
    ChanList().Clear();
    Kick = Add("Kick");
    Bass = Add("Bass");
    Bass->Kind = ckVorn7;
    Bass->Vorn7 = std::make_unique<TVorn7>();
    LastTouchedEvent = {};
    EventValueQueue.clear();
    ClearHoldLists();
    ClearEventRangeCache();
    ClearMultilinkList();
    GUIUpdatesSuspended = false;
    AutomationRecording = false;
    UndoKnobTweaks = true;
    DontInitControls = false;
    MultilinkToControllers = false;
    KnobTweakRequests = 0;
    SelectedTrack = 0;
    ShowHintBarText("");
  }
  // The mixer tracks are global and outlive the fixture, so levels changed by a test are put back
  // here for tracks 0, 3 and 104. A test that changes another track, or a field not listed, has to
  // restore it itself, as MixerTargets does with the EQ frequency.
  void TearDown() override {
    StoredSongPos = 0;
    ChanList().Clear();
    for (int t : {0, 3, 104}) {
      TFXTrack& r = FXTracks[t];
      r.Volume = 12800, r.Pan = 0, r.StereoSep = 0, r.EQBands[1].Gain = 0, r.Sends[5].Level = 12800;
      for (auto& s : r.Slots) s.On = 1, s.MixLevel = 12800, s.Plugin.reset();
    }
    ChannelTemplateEditor().Visible = false;
    AutomationRecording = false;
    GUIUpdatesSuspended = false;
    SongFixture::TearDown();
  }

  // The list takes ownership; the returned pointer is valid until the list is cleared or the
  // channel is removed.
  TProbeChannel* Add(const char* name) {
    auto ch = std::make_unique<TProbeChannel>();
    ch->DefaultName = name;
    return static_cast<TProbeChannel*>(ChanList().Add(std::move(ch)));
  }

  // Packs a mixer ID: the track from bit 22 up, the slot from bit 16, and the code L in the low 16
  // bits. Track(3, 0, 0x1FD3) adds 0xC00000 and 0x1FD3 to the base and gives 0x20C01FD3, the
  // number seen in the unknown event name further down.
  static int32_t Track(int32_t t, int32_t slot, int32_t L) { return kMixerIDBase + (t << 22) + (slot << 16) + L; }

  TProbeChannel* Kick = nullptr;
  TProbeChannel* Bass = nullptr;
};

TEST_F(EventIDsTest, MissingTargetsAnswerNoEventAndChangeNothing) {
  const int32_t ids[] = {
      2 << 16,                     // channel index at the count
      (kOmniChannel << 16) + 0,    // "Omni" is no channel
      519, 774, 1283, 1299,        // parameter numbers without a setting
      1536,                        // articulator LFO of a channel without an articulator
      260,                         // a synthesizer parameter of a channel without the synthesizer
      kEnvLFOBase + 5 * 256,       // sixth envelope set
      kEnvLFOBase + 17,            // parameter 17 of a set
      0x8000,                      // plugin parameter of a channel without a plugin
      Track(105, 0, 0x1FC0),       // track 105
      Track(3, 10, 0x1F00),        // slot 10
      Track(3, 0, 0x1FD3),         // EQ band 3
      Track(3, 0, 0x1F40 + 105),   // send to track 105
      Track(3, 0, 0x1F02),
      0x40000003, 0x10000000, -5, kNoEvent,
  };
  // Each ID is tried with single mode bits and with the combined word 0x3D5, which does store a
  // value when the target exists. The checks after the loop make sure that a refused ID leaves no
  // undo request, last touched ID, hold entry or changed volume behind.
  for (int32_t id : ids) {
    for (uint32_t mode : {0x01u, 0x02u, 0x20u, 0x3D5u}) {
      EXPECT_EQ(ProcessEventValue(id, 1, mode), kNoEvent) << std::hex << id << " " << mode;
    }
  }
  EXPECT_EQ(KnobTweakRequests, 0);
  EXPECT_EQ(LastTouchedEvent.Last, kNoEvent);
  EXPECT_EQ(Kick->Volume, 10000);
  EXPECT_TRUE(AutomationHoldList.empty());
}

TEST_F(EventIDsTest, NormalisedValuesScaleIntoTheTargetsRange) {
  // The full scale is 65536 and maps onto the target's own range: 32768 gives 6400 for a volume of
  // 0..12800, and 0 for a pan of -6400..6400. Parameters without a control have no range to scale
  // into, so 1234 passes through unchanged.
  const struct {
    int32_t ID;
    int32_t Value, Scaled;
  } cases[] = {
      {0, 32768, 6400},      {0, 65536, 12800},       {0, 0, 0},               // channel volume
      {4, 0, -4800},         {4, 65536, 4800},                                 // pitch: fixed +-48 semitones
      {5, 65536, 7},         {770, 65536, 3},          {8, 65536, 103},        // selectors and routing
      {9, 0, 450},           {2, 32768, 128},
      {Track(3, 0, 0x1FC0), 65536, 16000}, {Track(3, 0, 0x1FC0), 0, 0},        // track volume
      {Track(3, 0, 0x1FC1), 32768, 0},     {Track(3, 0, 0x1FC2), 0, -64},      // pan centre, separation
      {Track(3, 0, 0x1F01), 65536, 12800}, {Track(3, 0, 0x1F40 + 5), 65536, 16000},
      {Track(3, 0, 0x1FD1), 0, -1800},     {Track(3, 0, 0x1FD9), 65536, 65536},
      {kEnvLFOBase + 4 * 256 + 8, 0, -2400}, {kEnvLFOBase + 4 * 256 + 8, 65536, 2400},  // pitch envelope amount
      {kEnvLFOBase + 8, 0, -64},             {kEnvLFOBase + 11, 65536, 64},          // panning amounts
      {kEnvLFOBase + 256 + 11, 65536, 128},  {kEnvLFOBase + 3, 65536, 65536},
      {kEnvLFOBase + 0, 1234, 1234},         {18, 1234, 1234},                       // no control: not scaled
      {kTempoID, 65536, 522000},  {kMainSwingID, 65536, 128}, {kMainPitchID, 32768, 0},
      {kMainVolumeID, 65536, 12800},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessEventValue(c.ID, c.Value, REC_Normalized), c.Scaled) << std::hex << c.ID;
  }
  // Scaling alone changes nothing; with read back the current value comes back.
  EXPECT_EQ(Kick->Volume, 10000);
  // Reading back wins over the passed value: neither the scaled 6400 here nor the 12345 below is
  // returned, but the stored volume.
  EXPECT_EQ(ProcessEventValue(0, 32768, REC_Normalized | REC_ReadBack), 10000);
  EXPECT_EQ(ProcessEventValue(0, 12345, REC_ReadBack), 10000);
}

TEST_F(EventIDsTest, ApplyStoresAndRecalculates) {
  const struct {
    int32_t L;
    int32_t Value;
    const int32_t* Field;
    const char* Recalc;  // null: none
  } cases[] = {
      {0, 8000, &Kick->Volume, "volume"},
      {1, 100, &Kick->Panning, "panning"},
      {2, 40, &Kick->ModX, "sound"},
      {3, 50, &Kick->ModY, "sound"},
      {4, -300, &Kick->Pitch, "pitch"},
      {5, 6, &Kick->FilterType, nullptr},
      {6, 900, &Kick->SlideTime, "timing"},
      {8, 12, &Kick->MixerTrack, nullptr},
      {9, 1000, &Kick->Block.GateTime, "timing"},
      {10, 77, &Kick->Block.LayerCrossfade, "layer"},
      {11, 512, &Kick->TimeShift, "timing"},
      {12, 64, &Kick->SwingMix, nullptr},
      {16, -200, &Kick->LevelOffsets[0], "panning"},
      {17, 20000, &Kick->LevelOffsets[1], "volume"},
      {18, 300, &Kick->LevelOffsets[2], "sound"},
      {19, -12, &Kick->LevelOffsets[3], "sound"},
      {20, 12, &Kick->LevelOffsets[4], "sound"},
      {512, 100, &Kick->DelayFeedback, nullptr},
      {515, 7, &Kick->DelayEchoes, nullptr},
      {518, 9, &Kick->DelayModX, nullptr},
      {768, 3, &Kick->Block.ArpDirection, "arp"},
      {769, 4, &Kick->Block.ArpRange, "arp"},
      {771, 1200, &Kick->Block.ArpTime, "timing"},
      {772, 24, &Kick->Block.ArpGate, nullptr},
      {773, 5, &Kick->Block.ArpRepeat, "arp"},
      {1281, -100, &Kick->Tracking[0].Amount[1], "tracking"},
      {1296, 60, &Kick->Tracking[1].Amount[0], "tracking"},
  };
  for (const auto& c : cases) {
    // The counts start afresh for each case, and they are checked after both the store and the
    // read back. A count of 1 therefore also shows that reading back triggers no recalculation.
    Kick->Calls.clear();
    EXPECT_EQ(ProcessEventValue(c.L, c.Value, REC_Apply), c.Value) << c.L;
    EXPECT_EQ(*c.Field, c.Value) << c.L;
    EXPECT_EQ(ProcessEventValue(c.L, 0, REC_ReadBack), c.Value) << c.L;
    if (c.Recalc) {
      EXPECT_EQ(Kick->Calls[c.Recalc], 1) << c.L;
    } else {
      EXPECT_TRUE(Kick->Calls.empty()) << c.L;
    }
  }
}

TEST_F(EventIDsTest, ArpeggioChordIsStoredWithoutTheSelectorsFirstTwoRows) {
  // The selector's position 3 is stored as chord 1, two less, and reading back adds the two again.
  // Code that writes ArpChord directly has to use the stored numbering.
  EXPECT_EQ(ProcessEventValue(770, 3, REC_Apply), 3);
  EXPECT_EQ(Kick->Block.ArpChord, 1);
  EXPECT_EQ(ProcessEventValue(770, 0, REC_ReadBack), 3);
  EXPECT_EQ(Kick->Calls["arp"], 1);
}

TEST_F(EventIDsTest, EnabledSwitchesAtTheMiddleOfTheNormalisedRange) {
  // 0x7FFF is just below half of 65536 and switches off; 0x8000 is exactly half and switches on.
  // The button on screen follows when REC_SetControl is given, which this first call leaves out.
  EXPECT_EQ(ProcessEventValue(7, 0x7FFF, REC_Apply | REC_Normalized), 0);
  EXPECT_EQ(Kick->Enabled, 0);
  EXPECT_EQ(Kick->Calls["release"], 1);  // a disabled channel releases its voices
  EXPECT_EQ(ProcessEventValue(7, 0x8000, REC_Apply | REC_Normalized | REC_SetControl), 1);
  EXPECT_EQ(Kick->Enabled, 1);
  EXPECT_TRUE(Kick->EnableButtonDown);
  EXPECT_EQ(Kick->Calls["all"], 0);
  ProcessEventValue((1 << 16) + 7, 1, REC_Apply);  // the synthesizer channel recalculates
  EXPECT_EQ(Bass->Calls["all"], 1);
  ProcessEventValue(7, 0, REC_Apply | REC_SetControl);
  EXPECT_FALSE(Kick->EnableButtonDown);
}

TEST_F(EventIDsTest, ParametersWithoutAControlOnlyApplyAndReadBack) {
  TPluginFormControls editor;
  editor.Visible = true;
  // The editor lives on the test's stack, so the channel's pointer to it has to be cleared before
  // the test returns; otherwise TearDown would work on a channel that points to a destroyed
  // object.
  Kick->Editor = &editor;
  EXPECT_EQ(ProcessEventValue(18, 250, REC_Apply | REC_SetControl), 250);
  EXPECT_EQ(Kick->LevelOffsets[2], 250);
  EXPECT_EQ(ProcessEventValue(kEnvLFOBase + 256 + 1, 1, 0x11), 1);  // EnvOn of the volume set
  EXPECT_EQ(Kick->Sample->EnvLFO[1].EnvOn, 1);
  // Control 18 does not exist, and these are the numbers around it. Their zero counts show that
  // the value was not sent to a neighbouring control instead.
  for (int L : {16, 17, 19, 20}) EXPECT_EQ(editor.Control(L)->SetCount, 0);
  EXPECT_EQ(editor.Control(18), nullptr);
  Kick->Editor = nullptr;
}

TEST_F(EventIDsTest, TheChannelsOwnVisibleEditorShowsAndRangesItsControls) {
  // Parameter 2 scales to 256 with the template's control and to 512 with this editor's own, so
  // the returned value tells which of the two supplied the range. The own control is used when the
  // editor is visible and the mode also asks for a control or text.
  TPluginFormControls editor;
  editor.Control(2)->Max = 512;  // a wider own control than the template's
  Kick->Editor = &editor;
  // Hidden editor: the template's range, no control set.
  EXPECT_EQ(ProcessEventValue(2, 65536, REC_Normalized | REC_Apply | REC_SetControl), 256);
  EXPECT_EQ(editor.Control(2)->SetCount, 0);
  editor.Visible = true;
  // Visible, but the caller asks for neither control nor text: still the template.
  EXPECT_EQ(ProcessEventValue(2, 65536, REC_Normalized), 256);
  EXPECT_EQ(ProcessEventValue(2, 65536, REC_Normalized | REC_Apply | REC_SetControl), 512);
  EXPECT_EQ(editor.Control(2)->Value, 512);
  EXPECT_EQ(editor.Control(2)->SetCount, 1);
  // Read back and set the control (reload of the editor).
  Kick->ModX = 99;
  EXPECT_EQ(ProcessEventValue(2, 0, 0x1A), 99);
  EXPECT_EQ(editor.Control(2)->Value, 99);
  Kick->Editor = nullptr;
}

TEST_F(EventIDsTest, EnvelopeParametersUpdateTheirSet) {
  TEnvLFOParams& pitch = Kick->Sample->EnvLFO[elPitch];
  const int32_t base = kEnvLFOBase + elPitch * 256;
  // AttackStep is derived from EnvAttack, so checking it shows that the whole set was updated and
  // not just the stored field. The same holds for LFODepth below: the full scale gives an amount
  // of 2400, and 2400 / 128 = 18.75.
  ProcessEventValue(base + 3, 100, REC_Apply);  // attack
  EXPECT_EQ(pitch.EnvAttack, 100);
  EXPECT_FLOAT_EQ(pitch.AttackStep, 1.0f);
  ProcessEventValue(base + 11, 65536, REC_Apply | REC_Normalized);
  EXPECT_EQ(pitch.LFOAmount, 2400);
  EXPECT_FLOAT_EQ(pitch.LFODepth, 2400 / 128.0f);
  // The flags put the set on the global LFO list and take it off again.
  ProcessEventValue(base + 0, efGlobalLFO, REC_Apply);
  // The list holds the address of the set itself, and IndexOf answers -1 when the set is not on
  // it.
  EXPECT_NE(TempoSyncLFOs->IndexOf(&pitch), -1);
  ProcessEventValue(base + 0, 0, REC_Apply);
  EXPECT_EQ(TempoSyncLFOs->IndexOf(&pitch), -1);
}

TEST_F(EventIDsTest, SynthesizerAndArticulatorParametersNeedTheirBlocks) {
  // Synthesizer parameters start at 259, so 263 lands in Values[4]. Without a control on the page
  // they are refused, as 274 shows, unlike channel parameter 18, which is stored without one.
  EXPECT_EQ(ProcessEventValue((1 << 16) + 263, 200, REC_Apply), 200);
  EXPECT_EQ(Bass->Vorn7->Values[263 - 259], 200);
  EXPECT_EQ(ProcessEventValue((1 << 16) + 274, 1, REC_Apply), kNoEvent);  // no control on the page
  // Until this block exists, the articulator's IDs answer kNoEvent; from here on 1536 to 1540
  // reach it.
  Kick->Articulator = std::make_unique<TACArticulator>();
  EXPECT_EQ(ProcessEventValue(1540, 65536, REC_Apply | REC_Normalized), 128);
  EXPECT_EQ(Kick->Articulator->LFOLevel, 128);
  EXPECT_EQ(ProcessEventValue(1536, 0, REC_ReadBack), 45819);  // a period of one beat
  // The knobs are the articulator LFO's own; a change recalculates its shape.
  TMLFO& lfo = *Kick->Articulator->LFO;
  EXPECT_EQ(ProcessEventValue(1537, 64, REC_Apply), 64);
  EXPECT_EQ(lfo.TensionKnob, 64);
  // The tension of the shape is computed from the knob and is not the knob value itself: 64 gives
  // about 1675, hence the tolerance.
  EXPECT_NEAR(lfo.Shape.ShapeTension.Tension, 1675, 5);
  ProcessEventValue(1538, -32, REC_Apply);
  ProcessEventValue(1539, 100, REC_Apply);
  EXPECT_EQ(lfo.SkewKnob, -32);
  EXPECT_EQ(lfo.PulseWidthKnob, 100);
  ProcessEventValue(1536, 40898, REC_ShowText);
  EXPECT_EQ(HintBarText(), "Phase: 0:2:00");
}

TEST_F(EventIDsTest, MixerTargets) {
  TFXTrack& r = FXTracks[3];
  EXPECT_EQ(ProcessEventValue(Track(3, 0, 0x1FC0), 65536, REC_Apply | REC_Normalized), 16000);
  EXPECT_EQ(r.Volume, 16000);
  EXPECT_EQ(ProcessEventValue(Track(3, 7, 0x1FC1), -6400, REC_Apply), -6400);  // track codes ignore the slot
  EXPECT_EQ(r.Pan, -6400);
  EXPECT_EQ(ProcessEventValue(Track(3, 0, 0x1F40 + 5), 100, REC_Apply), 100);
  EXPECT_EQ(r.Sends[5].Level, 100);
  EXPECT_EQ(ProcessEventValue(Track(3, 0, 0x1FD9), 1000, REC_Apply), 1000);
  EXPECT_EQ(r.EQBands[1].Freq, 1000);
  EXPECT_EQ(ProcessEventValue(Track(3, 2, 0x1F01), 3200, REC_Apply), 3200);
  EXPECT_EQ(r.Slots[2].MixLevel, 3200);
  // The dry part is what the mix leaves over: 3200 of 12800 is 0.25, and 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(r.Slots[2].DryLevel, 0.75f);
  // The call returns the 5 it was given, although the switch stores 1. The normalised 40000
  // further down is above half scale and does come back as 1.
  EXPECT_EQ(ProcessEventValue(Track(3, 2, 0x1F00), 5, REC_Apply), 5);
  EXPECT_EQ(r.Slots[2].On, 1);  // any value above 0 is on
  EXPECT_EQ(ProcessEventValue(Track(3, 2, 0x1F00), 0, REC_Apply), 0);
  EXPECT_EQ(ProcessEventValue(Track(3, 2, 0x1F00), 0, REC_ReadBack), 0);
  EXPECT_EQ(ProcessEventValue(Track(3, 2, 0x1F00), 40000, REC_Apply | REC_Normalized), 1);
  // The inspector's controls follow the selected track only.
  TFXFormControls& controls = MixerControls();
  // The mixer's controls are shared between tests, so the count is compared with its value before
  // the call and not with 0. Track 0 is selected at this point, and the change to track 3 must
  // leave the control alone while still reaching the track.
  const int32_t before = controls.EQFreq[1].SetCount;
  ProcessEventValue(Track(3, 0, 0x1FD9), 2000, REC_Apply | REC_SetControl);
  EXPECT_EQ(controls.EQFreq[1].SetCount, before);
  SelectedTrack = 3;
  ProcessEventValue(Track(3, 0, 0x1FD9), 2000, REC_Apply | REC_SetControl);
  EXPECT_EQ(controls.EQFreq[1].Value, 2000);
  EXPECT_EQ(r.EQBands[1].Freq, 2000);
  // TearDown puts back the gain of this band but not its frequency.
  r.EQBands[1].Freq = 33145;
}

TEST_F(EventIDsTest, SongTargets) {
  // The tempo travels in thousandths of a beat per minute, so 150000 is 150.0.
  EXPECT_EQ(ProcessEventValue(kTempoID, 150000, REC_Apply | REC_SetControl), 150000);
  EXPECT_DOUBLE_EQ(SongTempo, 150.0);
  EXPECT_EQ(TempoSelect().Value, 150000);
  EXPECT_EQ(ProcessEventValue(kTempoID, 0, REC_ReadBack), 150000);
  ProcessEventValue(kTempoID, 900000, REC_Apply);  // the clock holds the tempo to 10..522
  EXPECT_EQ(ProcessEventValue(kTempoID, 0, REC_ReadBack), 522000);

  EXPECT_EQ(ProcessEventValue(kMainSwingID, 64, REC_Apply), 64);
  EXPECT_EQ(MainSwing, 64);
  // A swing of 64 shifts by 64 / 256, a quarter of a step.
  EXPECT_EQ(MainSwingTicks, (TicksPerStep * 64) >> 8);

  Kick->Calls.clear();  // the tempo change recomputed every channel's settings
  Bass->Calls.clear();
  // The main pitch affects the whole song, so both channels have to recompute their pitch once. It
  // is set back to 0 afterwards, as it is global.
  ProcessEventValue(kMainPitchID, -100, REC_Apply);
  EXPECT_EQ(MainPitch, -100);
  EXPECT_EQ(Kick->Calls["pitch"], 1);
  EXPECT_EQ(Bass->Calls["pitch"], 1);
  ProcessEventValue(kMainPitchID, 0, REC_Apply);

  ProcessEventValue(kMainVolumeID, 12800, REC_Apply);
  // 12800 is unity gain for the main volume; the call after this leaves the global at 10000 again.
  EXPECT_EQ(MainVolumeGain, 1.0f);
  ProcessEventValue(kMainVolumeID, 10000, REC_Apply);
}

TEST_F(EventIDsTest, PluginParametersGoToThePluginWithTheWholeModeWord) {
  auto plugin = std::make_unique<TFakePlugin>();
  // The channel takes ownership in the next line, so the plain pointer is kept to look into the
  // plugin afterwards.
  TFakePlugin* p = plugin.get();
  Kick->Plugin = std::move(plugin);
  Kick->PluginKind = pkNative;
  // Any value other than 0 would do; it lets the check below see that a parameter change resets
  // the timer.
  Kick->LastTweakTimer = 99;
  EXPECT_EQ(ProcessEventValue(0x8002, 777, 0x3D5), 777);
  EXPECT_EQ(p->Values[2], 777);
  EXPECT_EQ(p->LastMode, 0x3D5u);
  EXPECT_EQ(Kick->LastTweakTimer, 0);
  // The plugin has parameters 0 to 3, so index 4 is refused before the plugin is asked.
  EXPECT_EQ(ProcessEventValue(0x8004, 1, REC_Apply), kNoEvent);  // parameter 4 of 4
  EXPECT_EQ(GetEventFlags(0x8001), EVF_Bipolar);
  EXPECT_EQ(GetEventFlags(0x8000), 0);
  EXPECT_EQ(GetEventName(0x8003), "Kick - Param 3");
  EXPECT_EQ(GetEventValueText(0x8003, 12), "12 units");
  TDSPPlugin* holder = nullptr;
  int32_t index = -1;
  // For a channel's plugin the holder is the channel itself and the index is the ID's part above
  // 0x8000. Without a plugin the function returns false, as for Bass below.
  ASSERT_TRUE(GetPluginParamHolder(0x8001, holder, index));
  EXPECT_EQ(holder, Kick);
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(GetPluginParamHolder(0x10000 + 0x8001, holder, index));  // the synth has no plugin

  FXTracks[3].Slots[4].Plugin = std::make_unique<TFakePlugin>();
  FXTracks[3].Slots[4].UserName = "Delay";
  EXPECT_EQ(ProcessEventValue(Track(3, 4, 0x8000), 5, REC_Apply), 5);
  EXPECT_EQ(GetEventName(Track(3, 4, 0x8000)), "Delay - ^bParam 0");  // slot names keep their codes
}

TEST_F(EventIDsTest, ValueTextsInTheHintBar) {
  // An articulator changes how the panning reads: the same 6400 shows as "Centered" without one
  // and as "50%" with one, which the end of this test checks.
  Kick->Articulator.reset();
  // The text depends on the parameter and not just on the value: 1447 reads "Off" for 9 and "Hold"
  // for 771. Panning is measured from its centre, so 0 on a channel and -6400 on a track are both
  // "100% left".
  const struct {
    int32_t ID, Value;
    const char* Text;
  } cases[] = {
      {0, 6400, "50%"},
      {1, 6400, "Centered"},
      {1, 0, "100% left"},
      {4, 250, "+250 cents"},
      {6, 1024, "1:00"},
      {8, 0, "Master"},
      {8, 12, "Insert 12"},
      {9, 1447, "Off"},
      {9, 1024, "1:00"},
      {11, 512, "0:04"},  // (27^0.5 - 1) x 48 / 26 = 7.7 -> 8/48 of a step, 4 ticks
      {12, 32, "25%"},
      {16, 3200, "50% right"},
      {17, 6400, "50%"},
      {512, 12800, "100%"},
      {513, 25600, "100% right"},
      {514, -1200, "-1200 cents"},
      {516, 144, "3:00"},
      {517, 192, "50%"},
      {771, 1447, "Hold"},
      {772, 24, "50%"},
      {Track(3, 0, 0x1FC0), 6400, "50%"},
      {Track(3, 0, 0x1FC1), -6400, "100% left"},
      {Track(3, 0, 0x1FC2), 64, "100% merged"},
      {Track(3, 0, 0x1F01), 3200, "25%"},
      {Track(3, 0, 0x1F40 + 1), 12800, "100%"},
      {kTempoID, 140000, "140.000 BPM"},
      {kMainPitchID, 0, "0 cent"},
      {kMainSwingID, 64, "50%"},
  };
  for (const auto& c : cases) {
    // The bar is emptied first so that a text left from the previous case can't pass for a new
    // one.
    ShowHintBarText("");
    ProcessEventValue(c.ID, c.Value, REC_ShowText);
    EXPECT_EQ(HintBarText(), c.Text) << std::hex << c.ID;
  }
  // EQ texts only for the track shown in the mixer.
  ShowHintBarText("");
  ProcessEventValue(Track(3, 0, 0x1FD1), -250, REC_ShowText);
  EXPECT_EQ(HintBarText(), "");
  SelectedTrack = 3;
  ProcessEventValue(Track(3, 0, 0x1FD1), -250, REC_ShowText);
  // Gains are in hundredths of a decibel, so -250 is -2.5. Widths are parts of 65536, which makes
  // 32768 read as 0.50.
  EXPECT_EQ(HintBarText(), "-2.5dB");
  ProcessEventValue(Track(3, 0, 0x1FE1), 32768, REC_ShowText);
  EXPECT_EQ(HintBarText(), "0.50");
  ProcessEventValue(Track(3, 0, 0x1FD8), 65536, REC_ShowText);
  EXPECT_EQ(HintBarText(), "16000Hz");
  // A channel with an articulator shows its panning as a percentage.
  Kick->Articulator = std::make_unique<TACArticulator>();
  ProcessEventValue(1, 6400, REC_ShowText);
  EXPECT_EQ(HintBarText(), "50%");
}

TEST_F(EventIDsTest, GetEventValueTextOfEditorsAndControllers) {
  // These texts differ from the hint bar's in places: a track pan of 0 reads "50%" here, its place
  // within -6400..6400, and the channel volume has no text at all, though the bar shows a
  // percentage for it. 1234 hundredths of a decibel become "12.3dB".
  const struct {
    int32_t ID, Value;
    const char* Text;
  } cases[] = {
      {kMainPitchID, 5, "+5 cents"},     {4, -1, "-1 cents"},          {514, 0, "0 cent"},
      {kTempoID, 123456, "123.456 BPM"}, {kMainVolumeID, 6400, "50%"}, {Track(0, 0, 0x1F01), 12800, "100%"},
      {Track(0, 0, 0x1F40 + 3), 3200, "25%"}, {Track(0, 0, 0x1FC0), 0, "0%"}, {Track(0, 0, 0x1FC1), 0, "50%"},
      {Track(0, 0, 0x1FC2), -32, "50% separated"}, {Track(0, 0, 0x1FD2), 1234, "12.3dB"},
      {Track(0, 0, 0x1FDA), 0, "10Hz"},  {Track(0, 0, 0x1FE0), 65536, "1.00"},
      {7, 1, "On"},                       {7, 0, "Off"},                {0, 6400, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetEventValueText(c.ID, c.Value), c.Text) << std::hex << c.ID;
}

TEST_F(EventIDsTest, EventNames) {
  // A user name takes the place of the default one. Bass keeps its default, so the table covers
  // both kinds.
  Kick->UserName = "Kick drum";
  // The parts of a name follow the parts of the ID. For 1298, the tracking sources are 16 apart
  // from 1280, which gives source 1, the keyboard, and target 2, modulation Y. The "Omni" channel
  // has a name here although ProcessEventValue refuses its IDs.
  const struct {
    int32_t ID;
    const char* Name;
  } cases[] = {
      {kNoEvent, "Invalid event ID"},
      {0, "Kick drum - Channel volume"},
      {7, "Kick drum - Mute / solo"},
      {8, "Kick drum - Target mixer track"},
      {(1 << 16) + 770, "Bass - Arpeggio chord"},
      {kEnvLFOBase + 256 + 3, "Kick drum - Volume envelope - Attack time"},
      {kEnvLFOBase + 4 * 256 + 12, "Kick drum - Pitch LFO - Speed"},
      {1281, "Kick drum - Velocity tracking - To modulation X"},
      {1298, "Kick drum - Keyboard tracking - To modulation Y"},
      {(kOmniChannel << 16) + 0, "Omni - Channel volume"},
      {Track(0, 0, 0x1FC0), "Master - Volume"},
      {Track(3, 0, 0x1FC2), "Insert 3 - Stereo separation"},
      {Track(104, 0, 0x1FC1), "Current - Panning"},
      {Track(3, 0, 0x1F40 + 0), "Insert 3 - To Master"},
      {Track(3, 0, 0x1FD8), "Insert 3 - EQ band 1 (low shelf) freq"},
      {Track(3, 0, 0x1FE2), "Insert 3 - EQ band 3 (high shelf) width"},
      {Track(3, 2, 0x1F00), " - Mute / solo"},  // an empty slot has no caption
      {kMainSwingID, "Main swing"},
      {kTempoID, "Tempo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetEventName(c.ID), c.Name) << std::hex << c.ID;
    EXPECT_FALSE(EventNameUnknown) << std::hex << c.ID;
  }
  FXTracks[3].Slots[2].UserName = "Reverb";
  EXPECT_EQ(GetEventName(Track(3, 2, 0x1F01)), "Reverb - Mix level");
  FXTracks[3].Slots[2].UserName.clear();

  // The parts that are still known stay in front, and the full ID follows as eight hex digits: 519
  // is 00000207. Parameter 18 stores and reads back, yet it has no name. For channel 5, which does
  // not exist, even the first part is missing.
  const struct {
    int32_t ID;
    const char* Name;
  } unknown[] = {
      {519, "Kick drum - Unknown event (#00000207)"},
      {774, "Kick drum - Unknown event (#00000306)"},
      {18, "Kick drum - Unknown event (#00000012)"},
      {kEnvLFOBase + 13, "Kick drum - Panning LFO - Unknown event (#0000100D)"},
      {5 << 16, "Unknown event (#00050000)"},
      {0x40000003, "Unknown event (#40000003)"},
      {-1, "Unknown event (#FFFFFFFF)"},
      {Track(3, 0, 0x1FD3), "Insert 3 - Unknown event (#20C01FD3)"},
  };
  for (const auto& c : unknown) {
    EXPECT_EQ(GetEventName(c.ID), c.Name) << std::hex << c.ID;
    EXPECT_TRUE(EventNameUnknown) << std::hex << c.ID;
  }
}

TEST_F(EventIDsTest, HintNamesLoseTheirLeadingCodes) {
  // When the hint has a "|", the name comes from the text behind it; otherwise the whole text is
  // used. The codes at its start and the spaces at both ends are removed, while a "^" with nothing
  // after it is kept as it is.
  const struct {
    const char* Hint;
    const char* Name;
  } cases[] = {
      {"^b^a^^(double-click) ^Target mixer track", "Target mixer track"},
      {"|^b^a^^(double-click) ^Target mixer track", "Target mixer track"},
      {"|^?49^^b^aMain swing", "Main swing"},
      {"short|^.xPredelay  ", "Predelay"},
      {"|^_no closing", "no closing"},
      {"|^`a^ b", "b"},
      {"| Plain name ", "Plain name"},
      {"|^", "^"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetControlHintName(c.Hint), c.Name) << c.Hint;
}

TEST_F(EventIDsTest, FlagsAndRanges) {
  const struct {
    int32_t ID;
    uint8_t Flags;
  } cases[] = {{1, EVF_Bipolar},   {4, EVF_Bipolar}, {513, EVF_Bipolar}, {518, EVF_Bipolar},
               {0, 0},             {515, 0},         {kMainPitchID, EVF_Bipolar},
               {Track(3, 0, 0x1FC1), EVF_Bipolar},   {Track(3, 0, 0x1FC2), EVF_Bipolar},
               {Track(3, 0, 0x1FC0), 0}, {kTempoID, 0}};
  for (const auto& c : cases) EXPECT_EQ(GetEventFlags(c.ID), c.Flags) << std::hex << c.ID;
  // The same parameter 1 was bipolar a moment ago; on an automation channel it is not.
  Kick->Kind = ckAutomation;
  EXPECT_EQ(GetEventFlags(1), 0);

  int32_t min, max;
  uint8_t flags;
  GetEventRange(Track(3, 0, 0x1FC1), min, max, flags);
  EXPECT_EQ(min, -6400);
  EXPECT_EQ(max, 6400);
  EXPECT_EQ(flags, EVF_Bipolar);
  // A range whose ends meet is widened by one.
  TValueControl& swing = ShuffleSlider();
  // The control belongs to the program and not to this test, so its maximum is put back right
  // after the range is taken. That also leaves the cached 0..1 out of step with the control, which
  // the next checks depend on.
  swing.Max = 0;
  GetEventRange(kMainSwingID, min, max, flags);
  swing.Max = 128;
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 1);
  // Cached: the control's change is not seen until the cache is cleared.
  GetEventRange(kMainSwingID, min, max, flags);
  EXPECT_EQ(max, 1);
  ClearEventRangeCache();
  GetEventRange(kMainSwingID, min, max, flags);
  EXPECT_EQ(max, 128);
  // No target: no range, nothing cached.
  GetEventRange(519, min, max, flags);
  EXPECT_EQ(min, kNoEvent);
  EXPECT_EQ(max, kNoEvent);

  // Pan 0 is the middle of -6400..6400. With kNoEvent as the value, the current one is read
  // instead: for 3200 that is (3200 + 6400) / 12800 = 0.75, or 49152 of 65536.
  EXPECT_DOUBLE_EQ(GetEventValueNorm(Track(3, 0, 0x1FC1), 0, false), 0.5);
  FXTracks[3].Pan = 3200;
  EXPECT_DOUBLE_EQ(GetEventValueNorm(Track(3, 0, 0x1FC1), kNoEvent, false), 0.75);
  EXPECT_EQ(GetEventValueNorm16(Track(3, 0, 0x1FC1), kNoEvent, false), 49152);
  // A pending target of 16384 is 0.25 of the full scale. The last argument chooses whether such a
  // target counts or the value the track has now.
  EventValueQueue.push_back({Track(3, 0, 0x1FC1), 16384, 0, 0, 0, {}, {}});
  EXPECT_DOUBLE_EQ(GetEventValueNorm(Track(3, 0, 0x1FC1), kNoEvent, true), 0.25);
  EXPECT_DOUBLE_EQ(GetEventValueNorm(Track(3, 0, 0x1FC1), kNoEvent, false), 0.75);
}

TEST_F(EventIDsTest, UserChangesTouchUndoLastTouchedQueueAndLinks) {
  EventValueQueue.push_back({0, 100, 0, 0, 0, {}, {}});
  EventValueQueue.push_back({1, 100, 0, 0, 0, {}, {}});
  // A user change overrides smoothing still under way: the queued value for ID 0 would otherwise
  // pull the volume away from 5000 again. The entry for ID 1 is not affected.
  ProcessEventValue(0, 5000, REC_Apply | REC_UserChange);
  EXPECT_EQ(KnobTweakRequests, 1);
  EXPECT_EQ(LastKnobTweakID, 0);
  EXPECT_EQ(LastTouchedEvent.Last, 0);
  ASSERT_EQ(EventValueQueue.size(), 1u);  // the ID's queued values are dropped
  EXPECT_EQ(EventValueQueue[0].ID, 1);

  ProcessEventValue(1, 5000, REC_Apply | REC_UserChange | REC_KeepQueued);
  EXPECT_EQ(LastTouchedEvent.Last, 1);
  EXPECT_EQ(LastTouchedEvent.Previous, 0);
  EXPECT_EQ(EventValueQueue.size(), 1u);
  ProcessEventValue(1, 5000, REC_Apply | REC_UserChange);  // the same ID again: no shift
  EXPECT_EQ(LastTouchedEvent.Previous, 0);
  // REC_KeepLastTouched still counts as a change for undo, which brings the requests to 4; the
  // later checks for 4 build on that.
  ProcessEventValue(4, 0, REC_Apply | REC_UserChange | REC_KeepLastTouched);
  EXPECT_EQ(LastTouchedEvent.Last, 1);

  UndoKnobTweaks = false;
  MultilinkToControllers = true;
  // With UndoKnobTweaks off, these two calls add nothing to the request count. They name the same
  // ID, which enters the multilink list once.
  ProcessEventValue(4, 0, REC_Apply | REC_UserChange);
  ProcessEventValue(4, 0, REC_Apply | REC_UserChange);
  EXPECT_EQ(KnobTweakRequests, 4);
  EXPECT_EQ(MultilinkListCount(), 1);

  // While loading, user changes are neither undone nor touched.
  GUIUpdatesSuspended = true;
  // The two calls differ in UndoKnobTweaks, so suspension blocks the undo request whatever that
  // switch says. The values themselves are still stored.
  ProcessEventValue(2, 10, REC_Apply | REC_UserChange);
  UndoKnobTweaks = true;
  ProcessEventValue(3, 10, REC_Apply | REC_UserChange | REC_RecordStart);
  EXPECT_EQ(KnobTweakRequests, 4);
  EXPECT_EQ(LastTouchedEvent.Last, 4);
  EXPECT_EQ(Kick->ModY, 10);
}

TEST_F(EventIDsTest, AutomationRecordingKeepsTheInitialValueAndRecordsChanges) {
  AutomationRecording = true;
  GUIUpdatesSuspended = true;  // recording still happens
  StoredSongPos = 96;
  const int32_t pos = CurrentRecordPosition();
  EXPECT_EQ(pos, 96);
  // The dispatch has to read the old volume before it stores the new one, or the initial value
  // would be 7000 instead of 10000.
  ProcessEventValue(0, 7000, REC_Apply | REC_UserChange | REC_RecordStart);
  ASSERT_EQ(InitialEventValues->Count, 1);
  EXPECT_EQ(InitialEventValues->GetEventAtPos(0)->Value, 10000);  // before the change
  ASSERT_EQ(RecordedCtrlEvents->Count, 1);
  const TRecEvent* e = RecordedCtrlEvents->GetEventAtPos(0);
  EXPECT_EQ(e->Pos, pos);
  EXPECT_EQ(e->Id, 0);
  EXPECT_EQ(e->Value, 7000);
  // The initial value is kept once; a caller's own position is used with 0x0800.
  GivenRecordPosition = 480;
  ProcessEventValue(0, 6000, REC_Apply | REC_UserChange | REC_RecordStart | REC_LinksKeepActing);
  EXPECT_EQ(InitialEventValues->Count, 1);
  EXPECT_EQ(InitialEventValues->GetEventAtPos(0)->Value, 10000);
  ASSERT_EQ(RecordedCtrlEvents->Count, 2);
  EXPECT_EQ(RecordedCtrlEvents->GetEventAtPos(1)->Pos, 480);
  // "Don't initialize controls automatically".
  DontInitControls = true;
  ProcessEventValue(1, 100, REC_Apply | REC_RecordStart);
  EXPECT_EQ(InitialEventValues->Count, 1);
  EXPECT_EQ(RecordedCtrlEvents->Count, 2);  // 0x0200 alone records nothing
}

TEST_F(EventIDsTest, HoldListsAndModifiedMark) {
  // Repeating ID 0 must not add it twice. REC_LinksKeepActing keeps ID 1 out of the link list but
  // not out of the automation list.
  ProcessEventValue(0, 1, REC_Apply | REC_Hold);
  ProcessEventValue(0, 1, REC_Apply | REC_Hold);
  ProcessEventValue(1, 1, REC_Apply | REC_Hold | REC_LinksKeepActing);
  EXPECT_EQ(AutomationHoldList, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(LinkHoldList, (std::vector<int32_t>{0}));
  ClearHoldLists();
  EXPECT_TRUE(AutomationHoldList.empty() && LinkHoldList.empty());
}

TEST_F(EventIDsTest, InitialValuesForAPatternOrTheSong) {
  Kick->Volume = 4321;
  // A pattern number of -1 stands for the song's own initial values; another number writes to that
  // pattern's controller events at tick 0.
  SetEventInitValue(0, -1);
  ASSERT_EQ(InitialEventValues->Count, 1);
  EXPECT_EQ(InitialEventValues->GetEventAtPos(0)->Value, 4321);
  SetEventInitValue(0, 5);
  TCtrlRecChannel* c = PatternCtrlChannel(5, false);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Count, 1);
  EXPECT_EQ(c->GetEventAtPos(0)->Pos, 0);
  EXPECT_EQ(c->GetEventAtPos(0)->Value, 4321);
  SetEventInitValue(519, -1);  // no target: nothing
  EXPECT_EQ(InitialEventValues->Count, 1);
}

TEST_F(EventIDsTest, RelativeControllersStepClampAndWrap) {
  // Step gives direction and count, and Speed the size. For the volume, 0.01 x 12800 = 128 per
  // step, so 50 - 128 is held at 0, and a speed of 0 still moves by 1. A step of 0 toggles to the
  // far end of the range: 10 of 128 goes to 128, and 100 goes to 0.
  const struct {
    const char* Name;
    int32_t ID, Current, Step;
    double Speed;
    int32_t Result;
  } cases[] = {
      // Large spans: m = round(speed x span) steps, held to the range.
      {"volume up", 0, 6400, 1, 0.01, 6400 + 128},
      {"volume down past 0", 0, 50, -1, 0.01, 0},
      {"tiny speed still moves", 0, 6400, 1, 0.0, 6401},
      // Small spans (filter type 0..7): one position per step, wrapping.
      {"filter type up", 5, 3, 1, 0.5, 4},
      {"filter type wraps up", 5, 7, 1, 0.5, 0},
      {"filter type wraps down", 5, 0, -1, 0.5, 7},
      // The chord selector moves one chord per step.
      {"chord", 770, 2, 1, 0.5, 3},
      // Toggles without a step.
      {"toggle from low", 12, 10, 0, 0.5, 128},
      {"toggle from high", 12, 100, 0, 0.5, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StepEventValue(c.ID, c.Step, nullptr, c.Current, c.Speed), c.Result) << c.Name;
  // The tempo steps by 100 thousandths per unit of speed and step.
  EXPECT_EQ(StepEventValue(kTempoID, 1, nullptr, 140000, 0.3), 140100);
  // With kNoEvent as the current value, the step starts from the stored 1000 and adds 0.5 x 12800.
  Kick->Volume = 1000;
  EXPECT_EQ(StepEventValue(0, 1, nullptr, kNoEvent, 0.5), 1000 + 6400);
  EXPECT_EQ(StepEventValue(519, 1, nullptr, 0, 0.5), kNoEvent);
}

TEST_F(EventIDsTest, ASmallSpanStepShrunkToNothingKeepsItsDirection) {
  // A formula that makes every step an eighth: one filter-type position rounds to none.
  TRemoteControl link;
  // An eighth of -1 or of -2 rounds to 0, and then the step before the formula is used. From 1,
  // the -2 leads to -1, which wraps to 7 in the range 0..7.
  link.Formula = AcquireFormula("Input/8");
  EXPECT_EQ(StepEventValue(5, -1, &link, 3, 0.5), 2);
  EXPECT_EQ(StepEventValue(5, 1, &link, 3, 0.5), 4);
  EXPECT_EQ(StepEventValue(5, -2, &link, 1, 0.5), 7);  // wraps below the range
}

TEST_F(EventIDsTest, ControllerValuesApplyDirectlyOrSmoothed) {
  // Absolute, unsmoothed: normalised through the dispatch.
  ApplyControllerValue(0, 32768, REC_Apply | REC_Normalized, nullptr, 0, 0, 0);
  EXPECT_EQ(Kick->Volume, 6400);
  // The pitch knob's range: +-2 semitones of the +-48 normalised ones.
  ApplyControllerValue(4, 65536, REC_Apply | REC_Normalized, nullptr, 0, 0, 0);
  EXPECT_EQ(Kick->Pitch, 200);
  // Relative: one step from the value read back.
  ApplyControllerValue(5, 1, REC_Apply | REC_Normalized, nullptr, 0.5, 1, 0);
  EXPECT_EQ(Kick->FilterType, 1);
  // -32: the last touched ID, which then stays last touched.
  ProcessEventValue(3, 0, REC_Apply | REC_UserChange);
  ProcessEventValue(2, 0, REC_Apply | REC_UserChange);
  // -31 stands for the ID touched before the last one. The two calls above leave 2 as the last and
  // 3 as the previous, so parameter 3 receives the full 256, and 2 remains the last touched ID
  // although this is a user change.
  ApplyControllerValue(-31, 65536, REC_Apply | REC_Normalized | REC_UserChange, nullptr, 0, 0, 0);
  EXPECT_EQ(Kick->ModY, 256);
  EXPECT_EQ(LastTouchedEvent.Last, 2);
  LastTouchedEvent = {};
  ApplyControllerValue(-32, 65536, REC_Apply, nullptr, 0, 0, 0);  // none: nothing
  // Smoothed: the target is queued.
  ApplyControllerValue(0, 16384, REC_Apply | REC_Normalized, nullptr, 0.25, 0, 469);
  ASSERT_EQ(EventValueQueue.size(), 1u);
  EXPECT_EQ(EventValueQueue[0].Target, 16384);
  // The entry starts at the present volume on the 65536 scale, so smoothing can run from there
  // towards 16384 while the stored volume stays at 6400 for now.
  EXPECT_EQ(EventValueQueue[0].Current, 32768);  // the volume 6400 of 12800
  EXPECT_EQ(Kick->Volume, 6400);
  // A smoothed relative step starts from the pending target.
  ApplyControllerValue(0, 1, REC_Apply, nullptr, 0.25, 1, 469);
  EXPECT_EQ(EventValueQueue.size(), 1u);
  // The pending 16384 is a volume of 3200, and one step at speed 0.25 is 0.25 x 12800 = 3200 more.
  // Starting from the stored 6400 would give 9600 instead.
  EXPECT_EQ(EventValueQueue[0].Target, GetEventValueNorm16(0, 3200 + 3200, false));
}

TEST_F(EventIDsTest, TheSongWalkRenamesAndRemovesKeptIDs) {
  int32_t min, max;
  uint8_t flags;
  // Both ranges have to enter the cache before the walk, since the walk renames what is cached and
  // channel 5 offers no control to take a range from later.
  GetEventRange(0, min, max, flags);
  GetEventRange(1, min, max, flags);
  // These, the queue and the cache keep IDs outside the song's events. The walk has to pass them
  // to the callback too, and an ID set to -1 there removes the entry or, for the last touched one,
  // leaves kNoEvent.
  LastTouchedEvent = {0, 1};
  EventValueQueue.push_back({0, 1, 0, 0, 0, {}, {}});
  EventValueQueue.push_back({1, 1, 0, 0, 0, {}, {}});
  // Channel 0 goes away, channel 1's IDs move to 0x50000.
  ForEachSongEvent([](TEventHead* item) {
    if (item->Id == 0) item->Id = -1;
    else if (item->Id == 1) item->Id = 0x50001;
  });
  EXPECT_EQ(LastTouchedEvent.Last, kNoEvent);
  EXPECT_EQ(LastTouchedEvent.Previous, 0x50001);
  ASSERT_EQ(EventValueQueue.size(), 1u);
  EXPECT_EQ(EventValueQueue[0].ID, 0x50001);
  // The cached range moved with its ID: channel 5 does not exist, yet its range is known.
  GetEventRange(0x50001, min, max, flags);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 12800);
  EXPECT_EQ(flags, EVF_Bipolar);
}

}  // namespace
}  // namespace kw
