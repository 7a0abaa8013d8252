// The song position slider on the real main window under the headless pointer and the fake
// clock: a drag shows the position in the hint bar and its release jumps there; the slider
// takes the play mode's colour and lights only a loop inside the song; while the song plays it
// follows the position, unless the user holds it; the remembered seek position is marked on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "midi/StepEditing.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/NoteRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

class SongPosSliderWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    UseFakeClock(true);
    SetFakeClockNanos(int64_t(200000) * 1000000);
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    // The window's ticks come when the test ticks the shared timer.
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
    MainWindowFixture::SetUp();
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
    Slider = MainForm->SongPosSlider;
    ASSERT_NE(Slider, nullptr);
    SavedBPM = SongTempoMilli / 1000.0;
    SetTempo(120.0, false);
  }
  void TearDown() override {
    // Not quiet: the play button's state is the transport's and outlives the window.
    SetTransportState(0, 0);
    RememberSeekTime = false;
    SeekMarker = -1;
    SetPlaylistTimeSelection(-1, -1);
    SongMarkers.clear();
    SetTempo(SavedBPM, false);
    PatternTable[2].Notes.reset();
    if (SongPlaylist) SongPlaylist->Clear();
    MainWindowFixture::TearDown();
    SharedAnimTimer()->SetAutoTick(true);
    UseFakeClock(false);
  }
  // Pattern 2, the given bars long, current in pattern mode; the window's tick takes it over.
  void UsePattern(int32_t bars) {
    SetPlayMode(0, 0);
    TPatInfo& p = PatternTable[2];
    if (!p.Notes) p.Notes = std::make_unique<TNoteRecChannel>();
    TNoteEvent n{};
    n.Pos = (bars - 1) * TicksPerBar;
    n.Length = TicksPerBeat;
    n.Key = 60;
    n.Velocity = 100;
    p.Notes->AddEvent(&n);
    ModelHooks().SelectPattern(2);
    Settle();
  }
  // A playlist of one pattern clip the given bars long, in song mode.
  void UseSong(int32_t bars) {
    UsePattern(1);
    TPLEvent item{};
    SongPlaylist->InitEvent(&item);
    item.SetId(0x5000 + 2);
    item.Key = 199;
    item.Length = bars * TicksPerBar;
    InitPLEventOffsets(&item);
    SongPlaylist->AddEvent(&item);
    SetPlayMode(1, 0);
    Settle();
  }
  // The output driver's part: the song renders for the time the fake clock moves on; then the
  // window's tick.
  static void PlayFor(int32_t ms) {
    AdvanceFakeClockMs(ms);
    for (int32_t left = MixingRate * ms / 1000; left > 0; left -= EngineBlockFrames) {
      TMixerLockScope lock;
      RenderSongBlock(SampleCounter + std::min(left, EngineBlockFrames));
    }
    Settle();
  }
  static void ClickOn(TQuickBtn* btn) {
    const TPoint at = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
    headless::MouseMove(at.X, at.Y);
    Application->ProcessMessages();
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    headless::MouseButton(0, false);
    Application->ProcessMessages();
  }
  // One tick of the shared timer as the GUI thread's loop handles it: the window's tick.
  static void Settle() {
    Application->ProcessMessages();
    SharedAnimTimer()->Tick();
    Application->ProcessMessages();
  }
  // The screen point over the slider's travel at a value.
  TPoint PointOf(int32_t value) const {
    Slider->UpdateLayout();
    const double norm = double(value - Slider->Min()) / double(Slider->Max() - Slider->Min());
    const double along = Slider->TravelOrigin + norm * Slider->TravelLength;
    return Slider->ClientToScreen({Slider->Width() - 1 - int32_t(std::nearbyint(along)), Slider->Height() / 2});
  }
  TPoint HandlePoint() const { return PointOf(Slider->Value()); }
  // Presses the handle and drags it right by steps of 10 pixels; the button stays down.
  void PressAndDrag(int32_t steps) {
    const TPoint at = HandlePoint();
    headless::MouseMove(at.X, at.Y);
    Application->ProcessMessages();
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    DragOn(steps);
  }
  static void DragOn(int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
      TPoint p;
      GetCursorPos(p);
      headless::MouseMove(p.X + 10, p.Y);
      Application->ProcessMessages();
    }
  }
  static void Release() {
    headless::MouseButton(0, false);
    Application->ProcessMessages();
  }
  // The slider's screen pixels (0xRRGGBB) as columns, left to right.
  std::vector<std::vector<uint32_t>> Columns() const {
    Application->ProcessMessages();
    const TPoint at = Slider->ClientToScreen({0, 0});
    const int32_t w = Slider->Width(), h = Slider->Height();
    const std::vector<uint32_t> px = headless::ComposeScreen({at.X, at.Y, at.X + w, at.Y + h});
    std::vector<std::vector<uint32_t>> columns(size_t(w), std::vector<uint32_t>(size_t(h), 0));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) columns[size_t(x)][size_t(y)] = px[size_t(y * w + x)] & 0xFFFFFF;
    return columns;
  }
  // The columns holding a pixel of the colour (0xRRGGBB).
  std::vector<int32_t> ColumnsWith(uint32_t rgb) const {
    std::vector<int32_t> out;
    const auto columns = Columns();
    for (size_t x = 0; x < columns.size(); ++x)
      if (std::find(columns[x].begin(), columns[x].end(), rgb) != columns[x].end()) out.push_back(int32_t(x));
    return out;
  }
  // The rail's middle row at a value.
  uint32_t RailPixel(int32_t value) const {
    const int32_t row = int32_t((Slider->RailLeft + Slider->RailRight) / 2);
    return Columns()[size_t(ClientX(value))][size_t(row)];
  }
  static int32_t Distance(uint32_t a, uint32_t b) {
    int32_t d = 0;
    for (int shift = 0; shift < 24; shift += 8) d += std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF));
    return d;
  }
  int32_t ClientX(int32_t value) const { return Slider->ScreenToClient(PointOf(value)).X; }

  TVectorSlider* Slider = nullptr;
  double SavedBPM = 120;
};

// The position text a user reads: bar, step (two digits) and tick (two digits), from 1.
std::string BarStepTick(int32_t ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", ticks / TicksPerBar + 1, ticks % TicksPerBar / TicksPerStep + 1,
                ticks % TicksPerStep);
  return text;
}

TEST_F(SongPosSliderWindow, ADragShowsThePositionAndItsReleaseJumpsThere) {
  UsePattern(4);
  ASSERT_EQ(Slider->Max(), 4 * TicksPerBar);
  ASSERT_EQ(GetSongPos(), 0);
  PressAndDrag(4);
  const int32_t v = Slider->Value();
  ASSERT_GT(v, 0);
  EXPECT_EQ(MainForm->HintText(), "^^0'00''^" + BarStepTick(v)) << "under a second from the start";
  EXPECT_EQ(GetSongPos(), 0) << "no jump while the slider is held";
  Release();
  EXPECT_EQ(GetSongPos(), v);
  EXPECT_EQ(PlayState, 0);

  // In song mode the time marker the position lies after is named; the seconds count too.
  UseSong(8);
  AddMarker(SongMarkers, 2 * TicksPerBar, "Chorus", 0);
  AddMarker(SongMarkers, 6 * TicksPerBar, "Outro", 0);
  SetSongPosition(0, 4 * TicksPerBar);
  Settle();
  ASSERT_EQ(Slider->Value(), 4 * TicksPerBar);
  PressAndDrag(2);
  const int32_t w = Slider->Value();
  ASSERT_GT(w, 4 * TicksPerBar);
  ASSERT_LT(w, 6 * TicksPerBar);
  // At 120 BPM a bar lasts 2 seconds.
  const int32_t seconds = int32_t(std::nearbyint(w * 2.0 / TicksPerBar));
  EXPECT_EQ(MainForm->HintText(), "^^0'" + std::string(seconds < 10 ? "0" : "") + std::to_string(seconds) + "''^" +
                                      BarStepTick(w) + " - Chorus");
  Release();
  EXPECT_EQ(GetSongPos(), w);

  // The song moved from elsewhere sets the slider without reading as a drag.
  ShowHintBarText("");
  MainForm->ShowHintText("");
  SetSongPosition(0, TicksPerBar);
  Settle();
  EXPECT_EQ(Slider->Value(), TicksPerBar);
  EXPECT_EQ(MainForm->HintText(), "");

  // A jump by bars from the keys shows the same text with the slider already there, and the
  // control surfaces read the slider.
  NudgeSongPosition(2);
  EXPECT_EQ(Slider->Value(), 3 * TicksPerBar);
  EXPECT_EQ(MainForm->HintText(), "^^0'06''^4:01:00 - Chorus");
  int32_t position = -1, start = -1, end = -1;
  ASSERT_TRUE(TransportHooks().SongPositionSlider(position, start, end));
  EXPECT_EQ(position, 3 * TicksPerBar);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 8 * TicksPerBar);
}

TEST_F(SongPosSliderWindow, TheColourFollowsTheModeAndOnlyALoopInsideTheSongIsLit) {
  struct TCase {
    const char* Name;
    bool Song;
    int32_t LoopFrom, LoopTo;  // bars of the playlist's loop, -1 none
    uint32_t Rgb;
    bool Dim;
  } cases[] = {
      {"pattern mode", false, -1, -1, 0xFFA04A, false},
      {"song mode", true, -1, -1, 0xB1E758, true},
      {"a loop inside the song", true, 2, 5, 0xFD8888, true},
  };
  std::vector<uint32_t> railOutside;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Song) UseSong(8);
    else UsePattern(8);
    SetPlaylistTimeSelection(c.LoopFrom * TicksPerBar, c.LoopTo * TicksPerBar);
    UpdatePlaybackRange();
    // The handle in the middle of the range, the rail past it plain.
    const int32_t middle = c.LoopFrom >= 0 ? (c.LoopFrom + c.LoopTo) * TicksPerBar / 2 : 2 * TicksPerBar;
    SetSongPosition(0, middle);
    Settle();
    Slider->FinishSmoothing();
    ASSERT_EQ(Slider->Value(), middle);
    const std::vector<int32_t> lit = ColumnsWith(c.Rgb);
    ASSERT_FALSE(lit.empty()) << std::hex << c.Rgb;
    for (uint32_t other : {0xFFA04Au, 0xB1E758u, 0xFD8888u})
      if (other != c.Rgb) EXPECT_TRUE(ColumnsWith(other).empty()) << std::hex << other;
    if (c.LoopFrom >= 0) {
      // From the loop's start to its end, not before nor after.
      EXPECT_LE(std::abs(lit.front() - ClientX(c.LoopFrom * TicksPerBar)), 1) << lit.front();
      EXPECT_LE(std::abs(lit.back() - ClientX(c.LoopTo * TicksPerBar)), 1) << lit.back();
      EXPECT_GT(lit.back(), ClientX(middle) + Slider->HandleSize() / 2) << "the whole loop, past the handle";
    } else {
      // The played part, from the start up to the handle.
      EXPECT_LE(std::abs(lit.front() - ClientX(0)), 1) << lit.front();
      EXPECT_LE(lit.back(), ClientX(middle) + Slider->HandleSize() / 2);
    }
    railOutside.push_back(RailPixel(7 * TicksPerBar));
    SetPlaylistTimeSelection(-1, -1);
  }
  // Outside the lit part the rail is faint in song mode: nearer the panel's colour.
  const uint32_t panel = Columns()[0][0];
  EXPECT_LT(Distance(railOutside[1], panel), Distance(railOutside[0], panel))
      << std::hex << railOutside[1] << " " << railOutside[0];
  EXPECT_EQ(railOutside[1], railOutside[2]);
}

TEST_F(SongPosSliderWindow, WhilePlayingTheSliderFollowsUnlessTheUserHoldsIt) {
  UsePattern(8);
  // Stopped, a jump glides the handle there; playing, it stands at the tick at once.
  SetSongPosition(0, 2 * TicksPerBar);
  Settle();
  EXPECT_EQ(Slider->Value(), 2 * TicksPerBar);
  EXPECT_LT(Slider->DisplayPos(), 0.25 - 1e-6) << "still on its way";
  Slider->FinishSmoothing();
  SetSongPosition(0, 0);
  Settle();
  Slider->FinishSmoothing();
  // The output plays from the program's start on: the engine's samples run on while stopped.
  PlayFor(3000);
  ClickOn(MainForm->StartBtn);
  ASSERT_EQ(PlayState, 1);
  PlayFor(500);
  const int32_t first = Slider->Value();
  EXPECT_GT(first, 0);
  EXPECT_LE(first, TicksPerBeat + 1) << "half a second at 120 BPM";
  EXPECT_DOUBLE_EQ(Slider->DisplayPos(), double(first) / Slider->Max());
  EXPECT_EQ(first, int32_t(std::nearbyint(GetSongPosF())));
  PlayFor(500);
  const int32_t second = Slider->Value();
  EXPECT_GT(second, first);
  EXPECT_EQ(second, int32_t(std::nearbyint(GetSongPosF())));

  // Held, it stays where the user keeps it while the song plays on.
  PressAndDrag(0);
  PlayFor(500);
  EXPECT_EQ(Slider->Value(), second);
  EXPECT_GT(GetSongPosF(), second + 10);
  DragOn(3);
  const int32_t chosen = Slider->Value();
  ASSERT_NE(chosen, second);
  PlayFor(100);
  EXPECT_EQ(Slider->Value(), chosen);
  // Let go, the song jumps there and the slider follows it again.
  Release();
  EXPECT_EQ(PlayState, 1);
  PlayFor(500);
  EXPECT_GT(Slider->Value(), chosen);
  EXPECT_EQ(Slider->Value(), int32_t(std::nearbyint(GetSongPosF())));
  EXPECT_LT(Slider->Value(), chosen + TicksPerBar) << "played on from the chosen place";
}

// Seconds after the start, one second of a one-bar pattern at 140 BPM: the handle stands at
// the song's 224th tick, not where the output's running sample count would put it.
TEST_F(SongPosSliderWindow, AfterASecondAt140BPMTheHandleStandsAtTheSongPosition) {
  UsePattern(1);
  SetTempo(140.0, false);
  PlayFor(5000);
  ClickOn(MainForm->StartBtn);
  ASSERT_EQ(PlayState, 1);
  PlayFor(1000);
  const double song = GetSongPosF();
  EXPECT_NEAR(song, 224.0, 2.0) << "140 beats a minute, 96 ticks a beat";
  Slider->UpdateLayout();
  // The travel runs right to left in the slider's own terms: its length counts as negative.
  const double travel = std::fabs(Slider->TravelLength), perTick = travel / double(Slider->Max() - Slider->Min());
  EXPECT_GT(perTick, 0.2);
  EXPECT_LE(std::fabs(Slider->DisplayPos() * travel - song * perTick), 1.0)
      << Slider->DisplayPos() << " " << song;
}

TEST_F(SongPosSliderWindow, TheRememberedSeekPositionIsMarkedUntilASecondStop) {
  UsePattern(4);
  RememberSeekTime = true;
  PressAndDrag(5);
  Release();
  const int32_t v = Slider->Value();
  ASSERT_GT(v, 0);
  EXPECT_EQ(SeekMarker, v);
  EXPECT_EQ(Slider->Pauses(), std::vector<int32_t>{v});
  EXPECT_EQ(Slider->GetPauseMarkState(), 2) << "drawn";
  ClickOn(MainForm->StartBtn);
  ASSERT_EQ(PlayState, 1);
  PlayFor(300);
  // A stop goes back to the mark, a second stop forgets it.
  ClickOn(MainForm->StopBtn);
  EXPECT_EQ(GetSongPos(), v);
  Settle();
  EXPECT_EQ(Slider->Value(), v);
  EXPECT_EQ(Slider->Pauses(), std::vector<int32_t>{v});
  ClickOn(MainForm->StopBtn);
  EXPECT_EQ(SeekMarker, -1);
  EXPECT_TRUE(Slider->Pauses().empty());
  EXPECT_EQ(Slider->GetPauseMarkState(), 0);
}

}  // namespace
}  // namespace kw
