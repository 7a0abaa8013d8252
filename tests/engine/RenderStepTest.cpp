// The render step: sub-blocks and ticks, the precount and its clicks, the offline render's
// returns and end, marker chains.
#include <gtest/gtest.h>

#include "engine/ClipChannel.h"
#include "engine/RenderFixture.h"
#include "engine/TrackRecording.h"
#include "midi/RemoteControlServices.h"
#include "song/ModelSwitches.h"

namespace kw::test {
namespace {

class RenderStep : public RenderFixture {};

// In pattern mode a tick at or past the range end goes back by whole range lengths; an
// empty range keeps its end.
TEST_F(RenderStep, WrapIntoRangeFoldsTicksIntoTheRange) {
  struct Case {
    int32_t start, end, tick, wrapped;
  };
  const Case cases[] = {{0, 384, 500, 116}, {0, 384, 384, 0},   {0, 384, 100, 100},
                        {0, 384, 1200, 48}, {96, 480, 500, 116}, {384, 384, 500, 384}};
  const int32_t mode = SongMode;
  SongMode = 0;
  for (const Case& k : cases) {
    PlayRangeStart = k.start;
    PlayRangeEnd = k.end;
    EXPECT_EQ(WrapIntoRange(k.tick), k.wrapped) << k.start << ".." << k.end << " " << k.tick;
  }
  PlayRangeStart = 0;
  PlayRangeEnd = 2147483647;
  SongMode = mode;
}

TEST_F(RenderStep, AnEndAtOrBeforeTheRenderPositionRendersNothing) {
  Render(1000);
  const int32_t pos = SampleCounter, tick = EngineTick, blocks = RenderedBlocks;
  for (int32_t end : {pos, pos - 1, pos - 500}) {
    TMixerLockScope lock;
    RenderSongBlock(end);
  }
  EXPECT_EQ(SampleCounter, pos);
  EXPECT_EQ(EngineTick, tick);
  EXPECT_EQ(RenderedBlocks, blocks);
}

TEST_F(RenderStep, TicksStartSubBlocksAndASpanOfTwoTicksHasAtLeastThree) {
  TGainSlot& probe = LoadSlot(0, 0, std::make_unique<TGainSlot>(1.0f));
  Render(100);  // the first tick and part of its span
  probe.Blocks.clear();
  Render(400);  // holds the ticks at 197 and 394
  ASSERT_GE(probe.Blocks.size(), 3u);
  int ticks = 0;
  for (const auto& b : probe.Blocks) {
    if (!b.Tick) continue;
    ++ticks;
    // Each tick begins at its frame: k x samples per tick, rounded.
    const double k = std::round(b.Start / SamplesPerTick);
    EXPECT_EQ(b.Start, static_cast<int32_t>(std::nearbyint(k * SamplesPerTick)));
  }
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(probe.Blocks.front().Tick);
  // A span shorter than the distance to the next tick is one sub-block without a tick.
  probe.Blocks.clear();
  Render(10);
  ASSERT_EQ(probe.Blocks.size(), 1u);
  EXPECT_FALSE(probe.Blocks[0].Tick);
}

TEST_F(RenderStep, AlignedTickLengthsStartEveryTickOnAMultipleOfEight) {
  AlignTickLength = true;
  TGainSlot& probe = LoadSlot(0, 0, std::make_unique<TGainSlot>(1.0f));
  for (int i = 0; i < 40; ++i) Render(333);
  int ticks = 0;
  for (const auto& b : probe.Blocks)
    if (b.Tick) {
      ++ticks;
      EXPECT_EQ(b.Start % 8, 0) << b.Start;
    }
  EXPECT_GT(ticks, 60);
}

// While playing, the song position between ticks counts from the frame its tick began; a
// clock started now ticks on the next frame rendered, and the position reads that tick from
// then on, not a tick less.
TEST_F(RenderStep, ThePositionBetweenTicksCountsFromItsTickAndAClockStartedNowTicksAtOnce) {
  BeginSongPlayback(0);
  PlayState = 1;
  for (int32_t frames : {1000, 37, 4096, 150}) {
    Render(frames);
    const double fraction = GetSongPosF() - SongPosition;
    EXPECT_GE(fraction, 0.0) << SampleCounter;
    EXPECT_LT(fraction, 1.0) << SampleCounter;
  }
  TGainSlot& probe = LoadSlot(0, 0, std::make_unique<TGainSlot>(1.0f));
  Render(50);  // into a tick's span
  probe.Blocks.clear();
  const int32_t at = SampleCounter, position = SongPosition;
  {
    TMixerLockScope lock;
    StartTickClockNow();
  }
  EXPECT_NEAR(GetSongPosF(), position + 1, 1e-9);
  Render(10);
  ASSERT_FALSE(probe.Blocks.empty());
  EXPECT_TRUE(probe.Blocks[0].Tick);
  EXPECT_EQ(probe.Blocks[0].Start, at);
  EXPECT_EQ(SongPosition, position + 1);
  EXPECT_NEAR(GetSongPosF(), position + 1 + 10 / SamplesPerTick, 1e-9);
}

TEST_F(RenderStep, APrecountBarClicksOnEachBeatAccentFirstThenPlays) {
  TVoiceLogPlugin* plugin = nullptr;
  MetronomeChannel = AddPluginChannel(plugin);
  PlayState = 2;
  PrecountTicks = TicksPerBar;  // one bar at 4/4, PPQ 96
  SongPosition = 10;
  std::vector<int32_t> clickTicks;
  for (int32_t n = 1; n <= TicksPerBar; ++n) {
    const size_t before = plugin->Triggers.size();
    RenderThroughNextTick();
    if (plugin->Triggers.size() > before) clickTicks.push_back(n);
    EXPECT_EQ(PlayState, 2);
    EXPECT_EQ(SongPosition, 10);
  }
  EXPECT_EQ(clickTicks, (std::vector<int32_t>{1, 97, 193, 289}));
  ASSERT_EQ(plugin->Triggers.size(), 4u);
  EXPECT_EQ(plugin->Triggers[0].Params[npPitch], 6200.0f);
  EXPECT_FLOAT_EQ(plugin->Triggers[0].Params[npGain], 2.4f);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(plugin->Triggers[i].Params[npPitch], 6000.0f);
    EXPECT_FLOAT_EQ(plugin->Triggers[i].Params[npGain], 1.6f);
  }
  for (const auto& t : plugin->Triggers) EXPECT_EQ(t.VoiceID, 0x20040);
  // The tick after the 384th is a playing tick that moves the song on.
  RenderThroughNextTick();
  EXPECT_EQ(PlayState, 1);
  EXPECT_EQ(SongPosition, 11);
  MetronomeChannel = nullptr;
}

TEST_F(RenderStep, OfflineItReturnsAtEveryTickAndEndsAfterTheStopAndTheLastVoice) {
  TPublicChannel* c = AddSampleChannel(44100, false);
  RenderingOffline = true;
  OfflineEndMode = 1;
  BeginSongPlayback(0);
  PlayState = 1;
  PlayRangeEnd = EffectiveEnd = 20;
  const int32_t songEnds = OfflineSongEnds;
  // Each call returns after the first sub-block that began with a tick.
  for (int i = 0; i < 5; ++i) {
    const int32_t tick = EngineTick;
    Render(4096);
    EXPECT_EQ(EngineTick, tick + 1);
    EXPECT_EQ(SampleCounter, NextTickFrame);
  }
  QueueChannelNote(c, 1, 1, 1000, 60, 1.0f);
  while (PlayState != 0) Render(4096);
  EXPECT_EQ(OfflineSongEnds, songEnds + 1);
  EXPECT_GT(ActiveVoiceCount, 0);  // the note still sounds after the stop
  EXPECT_EQ(RenderState, 1);
  int guard = 0;
  while (RenderState != 2 && ++guard < 2000) {
    EXPECT_TRUE(ActiveVoiceCount > 0 || RenderState == 1);
    Render(4096);
  }
  EXPECT_EQ(RenderState, 2);
  EXPECT_EQ(ActiveVoiceCount, 0);
}

TEST_F(RenderStep, ChainedSkipMarkersResolveWithinOneTick) {
  OwnTransport = true;
  AddMarker(SongMarkers, 10, "a", 2);
  AddMarker(SongMarkers, 20, "b", 2);
  AddMarker(SongMarkers, 30, "c", 2);
  AddMarker(SongMarkers, 40, "d", 0);
  BeginSongPlayback(9);
  PlayState = 1;
  RenderThroughNextTick();
  EXPECT_EQ(SongPosition, 9);
  RenderThroughNextTick();
  EXPECT_EQ(SongPosition, 40);
  ASSERT_FALSE(PositionMap.empty());
  EXPECT_EQ(LastJumpPosition, 40);
}

TEST_F(RenderStep, APauseMarkerStopsTheSong) {
  OwnTransport = true;
  AddMarker(SongMarkers, 5, "pause", 3);
  BeginSongPlayback(3);
  PlayState = 1;
  for (int i = 0; i < 4; ++i) RenderThroughNextTick();
  EXPECT_EQ(PlayState, 0);
  EXPECT_EQ(PausePosition, 5);
}

// A plugin that keeps the play states its holder is told.
class TPlayStatePlugin : public TVoiceLogPlugin {
 public:
  intptr_t Dispatch(int32_t message, intptr_t, intptr_t value) override {
    if (message == 12) States.push_back(static_cast<int32_t>(value));
    return 0;
  }
  std::vector<int32_t> States;
};

TEST_F(RenderStep, TheHoldersHearWhenPlayingStartsAndStops) {
  TVoiceLogPlugin* unused = nullptr;
  TPublicChannel* c = AddPluginChannel(unused);
  auto plugin = std::make_unique<TPlayStatePlugin>();
  TPlayStatePlugin& log = *plugin;
  c->Plugin = std::move(plugin);
  LoadedHolders.push_back(c);
  SetPlayState(1);
  {
    TMixerLockScope lock;
    StopPlayback();
  }
  std::erase(LoadedHolders, c);
  EXPECT_EQ(log.States, (std::vector<int32_t>{1, 0}));
}

TEST_F(RenderStep, ALoopJumpClosesTheHeldRecordedNotesAndEndsTheRecordingPass) {
  RecordedNotes->Clear();
  RecordedNotes->AddNoteFields(10, 0x4000, kHeldLength, 60, 0x00400078u, DefaultNoteBytes);
  AutomationRecording = true;
  TrackRecordingState = 2;
  PlayState = 1;
  SongPosition = 95;
  OwnTransport = true;
  PlayRangeEnd = 96;
  ClampRangeEnd();
  RenderThroughNextTick();  // tick 96 wraps to 0
  AutomationRecording = false;
  OwnTransport = false;
  PlayState = 0;
  EXPECT_EQ(SongPosition, 0);
  EXPECT_EQ(TrackRecordingState, 1);
  ASSERT_EQ(RecordedNotes->Count, 1);
  EXPECT_EQ(RecordedNotes->Note(0)->Length, 96 - 10);
  TrackRecordingState = 0;
  RecordedNotes->Clear();
}

TEST_F(RenderStep, AnAutomationClipDrivesARecordingSmoothedLinkThroughAGlide) {
  TPublicChannel* target = AddChannel(-1, 0);
  TPublicChannel* clip = CreateAutomationClip(target->HolderID());
  ASSERT_NE(clip, nullptr);
  InternalLinks.back()->Flags |= 3;  // records automation, smoothed
  {
    TMixerLockScope lock;
    ApplyArticulatorLinks(clip->HolderID(), 32768);
  }
  const TEventValueRecord* glide = FindQueuedEventValue(target->HolderID());
  ASSERT_NE(glide, nullptr);
  // The glide keeps the link's mode word, marked as a value that stays queued.
  EXPECT_EQ(glide->Mode & ~uint32_t(REC_KeepQueued), 0xA61u);
  EXPECT_EQ(glide->Target, 32768);
  EventValueQueue.clear();
  ResetRemoteLinks(1, false);
}

}  // namespace
}  // namespace kw::test
