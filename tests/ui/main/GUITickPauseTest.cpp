// The main window's refresh tick and the engine at rest, in a standalone start on the null
// device: once the engine rests and nothing waits for the tick, the tick leaves the animation
// timer, so the timer's ticks no longer reach it; a record posted from another thread, MIDI
// input or the transport's start brings it back at once, and it leaves again when its work is
// done. From the rest, what the user does (a click on play, a key of the typing keyboard, a
// note from a MIDI keyboard, a notch of the tempo wheel) wakes both at once; what sounds is in
// the first or second block the device plays after it, and then both rest again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/EngineRest.h"
#include "engine/FXTrack.h"
#include "engine/PluginRack.h"
#include "engine/SongTransport.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "midi/MIDIInDevice.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "midi/TypingKeyboard.h"
#include "platform/AudioStream.h"
#include "platform/PreciseSleep.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/NullOutputDevice.h"
#include "support/PlayedBlocks.h"
#include "support/ScriptedMsgBox.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/KwHintBarForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

class GUITickPause : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    ShuttingDown = false;
    Hosted = false;
    CreateSongContainers();
    SetModelHooks(&WindowHooks());
    ASSERT_TRUE(AcquireAnimTimer());
    SharedAnimTimer()->SetAutoTick(false);
  }
  void TearDown() override {
    if (MainForm) ShutDownProgram();
    test::TPlayedBlocks::Detach();
    TypingKeyboardOn = false;
    SetModelHooks(nullptr);
    SetMixingRate(44100);
    SharedAnimTimer()->SetAutoTick(true);
  }
  // One tick of the shared timer, handled as the GUI thread's loop handles it.
  static void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) {
      ProcessMessages();
      SharedAnimTimer()->Tick();
      ProcessMessages();
    }
  }
  // Ticks until the main window's tick paused (at most n ticks).
  static bool TickUntilPaused(int32_t n) {
    for (int32_t i = 0; i < n && !MainForm->Tick.Paused; ++i) {
      Tick();
      if (!MainForm->Tick.Paused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return MainForm->Tick.Paused;
  }
  static bool PatternLit(int32_t n) {
    for (const auto& a : MainForm->PatternActivity)
      if (a.Number == n) return true;
    return false;
  }
  // The program started as a new user starts it on a machine without sound: the null device
  // plays (on the real clock); the engine rests after a short silence.
  void StartOnTheNullDevice() {
    ASSERT_TRUE(test::ChooseNullOutputDevice());
    Played.Attach();
    StartEngine();
    ASSERT_NE(MainForm, nullptr);
    ASSERT_TRUE(AudioOutputOpen());
    {
      TMixerLockScope lock;
      SlotSilenceLimit = 1024;
    }
    if (KwHintBarForm) KwHintBarForm->CloseBar();
  }
  // The pointer over the middle of a control.
  static void PointAt(TControl* control) {
    const TPoint at = control->ClientToScreen({control->Width() / 2, control->Height() / 2});
    headless::MouseMove(at.X, at.Y);
    Application->ProcessMessages();
  }
  // Clicks the middle of a control with the left button.
  static void ClickOn(TControl* control) {
    PointAt(control);
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    headless::MouseButton(0, false);
    Application->ProcessMessages();
  }
  static bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }

  test::TPlayedBlocks Played;
  test::TTempDir Run;
  test::TScopedEnv RunDir{"XDG_RUNTIME_DIR", Run.Path()};
  test::TScopedHome Home;
  test::TScopedSettingsFile Settings;
  test::TScriptedMsgBox Boxes;
};

TEST_F(GUITickPause, AtRestTheTickLeavesTheTimerAndWhatGivesItWorkBringsItBack) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheNullDevice());
  ASSERT_TRUE(WaitUntil(EngineResting));
  ASSERT_TRUE(TickUntilPaused(100));
  EXPECT_FALSE(MainForm->Tick.Registered);
  EXPECT_TRUE(RefreshTickPaused());
  // Nothing changes: the timer's ticks do not reach it.
  const int32_t ticks = MainForm->Tick.TickCount;
  Tick(5);
  EXPECT_EQ(MainForm->Tick.TickCount, ticks);

  // A record from another thread: the GUI thread's next look runs the tick.
  std::thread([] { PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 3); }).join();
  EXPECT_FALSE(RefreshTickPaused());
  ProcessMessages();
  EXPECT_FALSE(MainForm->Tick.Paused);
  EXPECT_TRUE(MainForm->Tick.Registered);
  EXPECT_TRUE(PatternLit(3));
  // Its light falls out, then the tick pauses again.
  ASSERT_TRUE(TickUntilPaused(200));
  EXPECT_FALSE(PatternLit(3));

  // A controller turned on a MIDI keyboard lights the MIDI input light, which the tick puts
  // out again.
  TMIDIInDevice_Plugin host;
  host.InputCallback(0x0001B0, {}, kHostInputFlags);
  EXPECT_GT(MIDIInLED.Countdown, 0);
  ProcessMessages();
  EXPECT_FALSE(MainForm->Tick.Paused);
  ASSERT_TRUE(TickUntilPaused(200));
  EXPECT_EQ(MIDIInLED.Countdown, 0);

  // The transport's start wakes it and the engine; while the song plays it keeps ticking.
  SetTransportState(1, 0);
  ProcessMessages();
  EXPECT_FALSE(MainForm->Tick.Paused);
  EXPECT_FALSE(EngineResting());
  Tick(5);
  EXPECT_FALSE(MainForm->Tick.Paused);
  SetTransportState(0, 0);
  ASSERT_TRUE(WaitUntil(EngineResting));
  EXPECT_TRUE(TickUntilPaused(100));
}

// A plugin that asks for idle calls gets one per tick, which keeps the tick from resting
// while it wants them; once it stops asking the tick rests again.
TEST_F(GUITickPause, APluginAskingForIdleCallsGetsThemFromTheTick) {
  struct TIdleCounter : TNativePluginObject {
    int32_t ParamCount() const override { return 0; }
    int32_t ProcessParam(int32_t, int32_t value, uint32_t) override { return value; }
    intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
    std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
    void Idle() override { ++Calls; }
    int32_t Calls = 0;
  };
  ASSERT_NO_FATAL_FAILURE(StartOnTheNullDevice());
  ASSERT_TRUE(WaitUntil(EngineResting));
  ASSERT_TRUE(TickUntilPaused(100));
  TPluginRack holder;
  holder.Plugin = std::make_unique<TIdleCounter>();
  auto* counter = static_cast<TIdleCounter*>(holder.Plugin.get());
  holder.IdleMode = 2;  // always, not only while its editor shows
  holder.UpdateIdleList(true);
  ProcessMessages();
  EXPECT_FALSE(MainForm->Tick.Paused);
  Tick(5);
  EXPECT_FALSE(MainForm->Tick.Paused);
  EXPECT_GE(counter->Calls, 5);
  holder.IdleMode = 0;
  holder.UpdateIdleList(true);
  EXPECT_TRUE(TickUntilPaused(100));
  const int32_t calls = counter->Calls;
  Tick(3);
  EXPECT_EQ(counter->Calls, calls);
}

// From the rest, each thing the user does wakes the engine and the tick at once; what it
// sounds is in the first or second block the device plays after it (the block under way, then
// the one the engine rendered on waking); and once it is over both rest again.
TEST_F(GUITickPause, FromRestWhatTheUserDoesWakesTheEngineAtOnceAndNothingAudibleIsLate) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheNullDevice());
  // A sampler channel of a steady tone: selected (the typing keyboard plays it), played by
  // MIDI channel 1, and its note starts the current pattern, which plays in pattern mode.
  TPublicChannel* tone = nullptr;
  {
    TMixerLockScope lock;
    tone = AddChannel(-1, 0);
    tone->Volume = 12800;
    TChanWAVSample& s = *tone->Sample;
    s.SetFormatInfo(2, kSampleFloat32);
    s.SetLength(4096, true);
    std::fill_n(reinterpret_cast<float*>(s.Data), 2 * 4096, 0.25f);
    s.SampleRate = MixingRate;
    s.Loop.RegionStart = 0;
    s.Loop.RegionEnd = 4095;
    tone->RecalcAll();
    tone->SetSelected(true);
    PatternNoteChannel(CurrentPattern, false)
        ->AddNoteFields(0, 0x4000 | (tone->ListIndex() << 16), TicksPerStep, 60, 0x00000078u | (64u << 16),
                        DefaultNoteBytes);
    UpdatePatternLength(CurrentPattern);
    SongMode = 0;
  }
  const uint8_t savedMap = MIDIChannelMap()[0];
  MIDIChannelMap()[0] = static_cast<uint8_t>(tone->ListIndex());
  std::memset(TypingKeyMap, kTypingFree, sizeof TypingKeyMap);
  TypingKeyMap[16][0] = 60;  // the scan code of the Q key plays C5
  TypingKeyboardOn = true;
  constexpr intptr_t q = intptr_t(1u | (16u << 16));
  TMIDIInDevice_Plugin keyboard;
  const int32_t tempo = SongTempoMilli;

  struct TCase {
    const char* Name;
    bool Sounds;
    std::function<void()> Do, Undo;
  };
  const TCase cases[] = {
      {"a click on play", true, [] { ClickOn(MainForm->StartBtn); }, [] { ClickOn(MainForm->StopBtn); }},
      {"a key of the typing keyboard", true, [] { SendMessage(MainForm->Handle(), WM_KEYDOWN, 'Q', q); },
       [] { SendMessage(MainForm->Handle(), WM_KEYUP, 'Q', q | intptr_t(3u << 30)); }},
      {"a note from a MIDI keyboard", true, [&keyboard] { keyboard.InputCallback(0x643C90, {}, kHostInputFlags); },
       [&keyboard] { keyboard.InputCallback(0x003C90, {}, kHostInputFlags); }},
      {"a notch of the tempo wheel", false,
       [] {
         PointAt(MainForm->TempoSelect);
         headless::Wheel(120);
         Application->ProcessMessages();
       },
       [] {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(WaitUntil(EngineResting));
    ASSERT_TRUE(TickUntilPaused(400));
    Played.Take();  // the end of what sounded before
    const int64_t sent = MonotonicNanos();
    c.Do();
    // At once: the engine left its rest (whether or not its thread ran yet) and the tick is
    // back on the animation timer.
    EXPECT_FALSE(EngineResting());
    ProcessMessages();
    EXPECT_FALSE(MainForm->Tick.Paused);
    EXPECT_TRUE(MainForm->Tick.Registered);
    // The device's clock runs again.
    EXPECT_TRUE(WaitUntil([this, sent] { return Played.TakenSince(sent); }));
    if (c.Sounds) {
      ASSERT_TRUE(WaitUntil([this] { return Played.Sounded(); }));
      const int32_t block = test::TPlayedBlocks::FirstSoundingBlock(Played.Take(), sent);
      EXPECT_GE(block, 1);
      EXPECT_LE(block, 2);
    }
    c.Undo();
  }
  EXPECT_NE(SongTempoMilli, tempo) << "the wheel moved the tempo";
  ASSERT_TRUE(WaitUntil(EngineResting));
  EXPECT_TRUE(TickUntilPaused(400));
  // At rest the device's clock sleeps: it takes no block. (A block taken just before the rest
  // may still be on its way to the tap; it was taken before, so it does not count.)
  const int64_t rested = MonotonicNanos();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Played.TakenSince(rested));
  MIDIChannelMap()[0] = savedMap;
  LoadTypingLayout();
}

}  // namespace
}  // namespace kw
