// The transport as the play, stop and record commands drive it: start, pause and stop with
// the start button's look, start on input (also from another thread), the precount and the
// pre-roll of a jump before the song, the seek marker a second stop forgets, a pattern change
// that keeps the place in the bar, the effective end at markers, and the tempo: a host's,
// and a change inside a tick that keeps the song's place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "engine/GlobalTransport.h"
#include "engine/RenderFixture.h"
#include "engine/SongTransport.h"
#include "engine/ChanWAVSample.h"
#include "engine/TransportHooks.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/PositionTexts.h"
#include "song/TimeMarkerChan.h"

namespace kw::test {
namespace {

// The main window's side of the start button: what it was told to show.
class TStartButtonHooks : public TTransportHooks {
 public:
  void ShowStartButton(bool down, char glyph, uint32_t colour) override {
    Down = down;
    Glyph = glyph;
    Colour = colour;
  }
  bool Down = false;
  char Glyph = 0;
  uint32_t Colour = 0;
};

class SongTransportTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    SetGUIThread();
    CreateMixingEngine();
    BeginOfflineOutput();
    SetTransportHooks(&Button);
    OwnTransport = SelfControlled = true;
    PlayRangeStart = 0;
    PlayRangeEnd = EffectiveEnd = kNoEnd;
    SampleCounter = 0;
    ResetRenderClock();
    SetTempo(120.0, false);
    StoredSongPos = 0;
    ShowHintBarText("");
  }
  void TearDown() override {
    SetTransportState(0, 0);
    SetDeferredUpdateHandler(nullptr);
    SetTransportHooks(nullptr);
    StartOnInput = StartOnInputOnlyRecording = PrecountOn = RecordArmed = RememberSeekTime = false;
    WaitingForInput = false;
    SeekMarker = -1;
    PrerollTicks = -1.0;
    TempoFollowsHost = false;
    PluginVersion = false;
    SetSelfControlled(true);
    RenderFixture::TearDown();
  }
  static int32_t Command(uint32_t command, int32_t value = 1) {
    return ProcessGlobalTransport(command, value, gtAccept | gtFree, gtAllTargets);
  }
  static void RenderTicks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) RenderThroughNextTick();
  }
  TStartButtonHooks Button;
};

// The play command starts the song with the start button down in the play mode's colour; a
// second press pauses where it was, with the position in the hint bar; stop goes back to 0.
TEST_F(SongTransportTest, PlayPauseAndStopFromTheTransportCommands) {
  struct Case {
    int32_t Mode;
    uint32_t Colour;
  };
  for (const Case& c : {Case{0, 0x4AA0FF}, Case{1, 0x58E7B1}}) {
    SetPlayMode(c.Mode, 0);
    EXPECT_EQ(Command(10), gtGlobal);
    EXPECT_EQ(PlayState, 1) << c.Mode;
    EXPECT_TRUE(Button.Down);
    EXPECT_EQ(Button.Glyph, 't');
    EXPECT_EQ(Button.Colour, c.Colour) << c.Mode;
    RenderTicks(50);
    EXPECT_EQ(GetSongPos(), 49) << c.Mode;
    Command(10);  // the play button again: pause
    EXPECT_EQ(PlayState, 0);
    EXPECT_EQ(Button.Glyph, 's');
    EXPECT_EQ(Button.Colour, 0xC3BFB9u);
    const int32_t paused = GetSongPos();
    EXPECT_GE(paused, 49);
    EXPECT_EQ(HintBarText(), "Paused at " + FormatSongPosition(paused, TicksPerBar, false));
    Command(10);  // plays on from there (a one-bar pattern from its bar's start)
    EXPECT_EQ(PlayState, 1);
    EXPECT_EQ(GetSongPos(), c.Mode == 0 ? 0 : paused);
    Command(11);
    EXPECT_EQ(PlayState, 0);
    EXPECT_EQ(GetSongPos(), 0);
    EXPECT_FALSE(Button.Down);
  }
}

// With start on input the play command waits ("u"); a note played on another thread starts
// the song through the delayed-start refresh on the GUI thread.
TEST_F(SongTransportTest, StartOnInputWaitsForTheNextInputFromAnyThread) {
  CreateMainThreadQueue();
  // What the main window's deferred update does with the delayed start.
  SetDeferredUpdateHandler([](TRefresh kind) {
    if (kind == TRefresh::DelayedStart) StartOnInputTriggered();
  });
  StartOnInput = true;
  Command(10);
  EXPECT_EQ(PlayState, 0);
  EXPECT_TRUE(WaitingForInput);
  EXPECT_EQ(Button.Glyph, 'u');
  EXPECT_EQ(HintBarText().rfind("^`Waiting for input...\rPress Ctrl+I to switch off.", 0), 0u);
  std::thread midi([] { StartOnInputTriggered(); });
  midi.join();
  EXPECT_EQ(PlayState, 0);  // not on the MIDI thread
  DrainMainThreadQueue([](const TLFFIFOMsg& m) {
    if (m.Msg == MainThreadMsg::GUIUpdate) RunDeferredUpdate(m.Param1);
  });
  EXPECT_EQ(PlayState, 1);
  EXPECT_FALSE(WaitingForInput);
  EXPECT_EQ(Button.Glyph, 't');
  // "Only when recording": without the record button the start does not wait.
  Command(11);
  StartOnInputOnlyRecording = true;
  Command(10);
  EXPECT_EQ(PlayState, 1);
  Command(11);
  // A stop cancels a wait.
  StartOnInputOnlyRecording = false;
  Command(10);
  ASSERT_TRUE(WaitingForInput);
  Command(11);
  EXPECT_FALSE(WaitingForInput);
  StartOnInputTriggered();
  EXPECT_EQ(PlayState, 0);
  FreeMainThreadQueue();
}

// With the precount on and the record button down, play counts a bar in first; a jump to
// -384 while playing counts in 384 ticks too and then plays from 0.
TEST_F(SongTransportTest, PrecountAndPreRoll) {
  SetPlayMode(0, 0);
  PrecountOn = true;
  Command(12);  // record
  ASSERT_TRUE(RecordArmed);
  Command(10);
  EXPECT_EQ(PlayState, 2);
  EXPECT_EQ(PrecountPosition, TicksPerBar);
  EXPECT_EQ(RecordingPass, 2);
  RenderTicks(TicksPerBar);
  EXPECT_EQ(PlayState, 2);
  RenderThroughNextTick();
  EXPECT_EQ(PlayState, 1);
  EXPECT_EQ(SongPosition, 0);
  Command(11);
  Command(12);  // record off: no precount
  EXPECT_EQ(RecordingPass, 0);
  Command(10);
  EXPECT_EQ(PlayState, 1);
  RenderTicks(100);
  SetSongPosition(0, -384);
  EXPECT_EQ(PlayState, 2);
  RenderTicks(384);
  EXPECT_EQ(PlayState, 2);
  RenderThroughNextTick();
  EXPECT_EQ(PlayState, 1);
  EXPECT_EQ(SongPosition, 0);
  // Set while stopped, the pre-roll plays before the next start.
  Command(11);
  SetSongPosition(0, -96);
  EXPECT_EQ(PrerollTicks, 96.0);
  Command(10);
  EXPECT_EQ(PlayState, 2);
  RenderTicks(96);
  RenderThroughNextTick();
  EXPECT_EQ(PlayState, 1);
  EXPECT_EQ(SongPosition, 0);
}

// A stop returns to the remembered seek position; a second stop while standing on it
// forgets it.
TEST_F(SongTransportTest, ASecondStopForgetsTheSeekPositionItStandsOn) {
  RememberSeekTime = true;
  SetSongPosition(0, 200);
  EXPECT_EQ(SeekMarker, 200);
  Command(10);
  RenderTicks(30);
  EXPECT_EQ(SeekMarker, 200);  // the start keeps it
  Command(11);
  EXPECT_EQ(GetSongPos(), 200);
  EXPECT_EQ(SeekMarker, 200);
  Command(11);
  EXPECT_EQ(SeekMarker, -1);
  Command(11);
  EXPECT_EQ(GetSongPos(), 0);
}

// Selecting another pattern while a one-bar pattern plays at tick 500 goes on at 116.
TEST_F(SongTransportTest, APatternChangeKeepsThePlaceInTheBar) {
  for (int32_t p : {1, 2}) {
    PatternTable[p].Length = TicksPerBar;
  }
  SetPlayMode(0, 0);
  ModelHooks().SelectPattern(1);
  Command(10);
  RenderTicks(10);
  SongPosition = 500;
  LastJumpPosition = 0;
  ModelHooks().SelectPattern(2);
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(GetSongPos(), 116);
  RenderThroughNextTick();
  EXPECT_EQ(SongPosition, 117);
  EXPECT_EQ(PlayState, 1);
}

// In song mode the effective end stops at the next skip marker, at a pause marker (not while
// rendering) and at the marker after a marker-loop marker.
TEST_F(SongTransportTest, TheEffectiveEndStopsAtActingMarkers) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> Markers;  // position, kind
    bool Rendering;
    int32_t End;
  };
  const Case cases[] = {
      {{{300, 0}, {500, 2}}, false, 500}, {{{300, 3}}, false, 300}, {{{300, 3}}, true, kNoEnd},
      {{{200, 1}, {300, 0}}, false, 300}, {{{200, 0}, {300, 0}}, false, kNoEnd},
  };
  SetPlayMode(1, 0);
  for (const Case& c : cases) {
    SongMarkers.clear();
    for (auto [pos, kind] : c.Markers) AddMarker(SongMarkers, pos, "", kind);
    RenderingOffline = c.Rendering;
    PlayRangeEnd = kNoEnd;
    SetSongPosition(0, 100);
    EXPECT_EQ(EffectiveEnd, c.End) << c.Markers.size() << " " << c.Rendering;
  }
  RenderingOffline = false;
}

// While a host drives the transport, the song's own tempo changes are ignored unless they
// are the host's; a stop takes the transport back.
TEST_F(SongTransportTest, FollowingTheHostIgnoresOtherTempos) {
  PluginVersion = true;
  TempoFollowsHost = true;
  HostTempo = 120.0;
  ApplyPendingTransportState(1);
  EXPECT_EQ(PlayState, 1);
  EXPECT_FALSE(OwnTransport);
  ProcessEventValue(kTempoID, 150000, REC_Apply);
  EXPECT_DOUBLE_EQ(SongTempo, 120.0);
  HostTempo = 133.0;
  SetTempo(133.0, false);
  EXPECT_DOUBLE_EQ(SongTempo, 133.0);
  ApplyPendingTransportState(0);
  EXPECT_TRUE(OwnTransport);
  ProcessEventValue(kTempoID, 150000, REC_Apply);
  EXPECT_DOUBLE_EQ(SongTempo, 150.0);
  EXPECT_EQ(GetTempoBPM(), 150.0);
}

// A tempo change inside a tick keeps the song's place; the rest of the tick takes the new
// length.
TEST_F(SongTransportTest, ATempoChangeInsideATickKeepsThePosition) {
  Command(10);
  RenderTicks(20);
  const double spt = SamplesPerTick;
  Render(static_cast<int32_t>(spt / 4));
  const double before = GetSongPosF();
  ASSERT_GT(before - std::floor(before), 0.1);
  SetTempo(60.0, false);
  EXPECT_NEAR(GetSongPosF(), before, 1e-6);
  const int32_t tick = SongPosition;
  const int32_t start = SampleCounter;
  RenderThroughNextTick();
  EXPECT_EQ(SongPosition, tick + 1);
  // What was left of the tick (about 3/4 of the old one) now lasts twice as long.
  const double took = static_cast<double>(static_cast<uint32_t>(SampleCounter) - static_cast<uint32_t>(start));
  EXPECT_NEAR(took, (1 - (before - std::floor(before))) * SamplesPerTick, 2.0);
}

// A jump chases what the song set before it: the tempo event at 100 applies at a jump to 200
// and its controls are told once; a render's jumps tell no controls.
TEST_F(SongTransportTest, AJumpChasesTheValuesSetBeforeIt) {
  SetPlayMode(0, 0);
  ModelHooks().SelectPattern(1);
  PatternCtrlChannel(1, false)->AddValue(100, kTempoID, 150000);
  PatternTable[1].Length = 2 * TicksPerBar;
  CreateMainThreadQueue();
  for (bool rendering : {false, true}) {
    SetTempo(120.0, false);
    RenderingOffline = rendering;
    SetSongPosition(0, 200);
    EXPECT_DOUBLE_EQ(SongTempo, 150.0) << rendering;
    int32_t told = 0;
    DrainMainThreadQueue([&](const TLFFIFOMsg& m) { told += m.Msg == MainThreadMsg::EventValue && m.Param1 == kTempoID; });
    EXPECT_EQ(told, rendering ? 0 : 1);
    SetTempo(120.0, false);
    SetSongPosition(0, 50);  // before the event: nothing to chase
    EXPECT_DOUBLE_EQ(SongTempo, 120.0) << rendering;
  }
  RenderingOffline = false;
  FreeMainThreadQueue();
  PatternTable[1].Ctrl.reset();
}

// A tempo-synced LFO in its global mode keeps the song's phase: a jump, a pattern's loop and a
// pattern change inside the bar give it the phase of the tick the song goes on from.
TEST_F(SongTransportTest, GlobalLFOsTakeThePhaseOfTheTickTheSongGoesOnFrom) {
  TEnvLFOParams lfo{};
  lfo.LFOSpeed = 32950;
  lfo.EnvFlags = efGlobalLFO;
  UpdateEnvLFOParams(lfo);
  UpdateTempoSyncList(lfo);
  ASSERT_NE(lfo.LFOPhaseStep, 0u);
  auto phaseAt = [&](int64_t tick) { return static_cast<uint32_t>(static_cast<uint64_t>(tick) * lfo.LFOPhaseStep); };
  PatternTable[1].Length = TicksPerBar;
  SetPlayMode(0, 0);
  ModelHooks().SelectPattern(1);
  Command(10);
  RenderTicks(10);
  SetSongPosition(0, 200.0);
  EXPECT_EQ(lfo.LFOSyncPhase, phaseAt(200));
  RenderThroughNextTick();
  EXPECT_EQ(SongPosition, 200);
  EXPECT_EQ(lfo.LFOSyncPhase, phaseAt(201));
  // Round the loop: back at the pattern's start the phase starts again with it.
  while (SongPosition != 0) RenderThroughNextTick();
  EXPECT_EQ(lfo.LFOSyncPhase, phaseAt(1));
  lfo.EnvFlags = 0;
  UpdateTempoSyncList(lfo);
}

}  // namespace
}  // namespace kw::test
