// The main window's drain of the main thread's queue: every record type reaches its handler
// or the seam of the window that shows it.
#include "ui/main/TarlomixMainForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "midi/TypingKeyboard.h"
#include "platform/WinClock.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/SongContainers.h"
#include "song/SongControls.h"
#include "support/TempDir.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

class MainFormQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    ShuttingDown = false;
    Hosted = true;
    CreateSongContainers();
    SetModelHooks(&WindowHooks());
    SetTransportHooks(&TransportWindowHooks());
    StartEngine();
    ASSERT_NE(MainForm, nullptr);
    // The start's own records (the MIDI devices' debug-log lines) go first.
    MainForm->ProcessMessageQueue();
    MainForm->DebugPageRefreshes = 0;
  }
  void TearDown() override {
    ShutDownProgram();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    SetMixingRate(44100);
  }
  test::TScopedSettingsFile Settings;
};

TEST_F(MainFormQueue, TheFloatingHintBarComesForLongOperationsAndFades) {
  UseFakeClock(true);
  SetFakeClockNanos(int64_t(5000) * 1000000);
  EXPECT_TRUE(MainForm->SetHintBarText("^dSaved"));
  EXPECT_FALSE(MainForm->SetHintBarText("^dSaved"));  // the same text twice
  // One progress hint is not a long operation; a second one 51 ms later is.
  MainForm->ShowProgressHint(9, 20, "Working");
  EXPECT_EQ(MainForm->HintText(), "^.jWorking");
  EXPECT_FALSE(MainForm->HintBarShown());
  AdvanceFakeClockMs(51);
  MainForm->ShowProgressHint(10, 20, "Working");
  EXPECT_TRUE(MainForm->HintBarShown());
  EXPECT_EQ(MainForm->HintBarBusyCount(), 0);
  // Shown for a second after the operation, then faded out within five more.
  for (int ms = 0; ms < 5900; ms += 16) MainForm->HintBarTick(16);
  EXPECT_TRUE(MainForm->HintBarShown());
  for (int ms = 0; ms < 200; ms += 16) MainForm->HintBarTick(16);
  EXPECT_FALSE(MainForm->HintBarShown());
  // A bottom line always brings it up; a total of 0 counts as 1.
  EXPECT_TRUE(MainForm->SetHintBarText("^_Second line^Busy"));
  EXPECT_TRUE(MainForm->HintBarShown());
  MainForm->ShowProgressHint(5, 0, "x");
  EXPECT_EQ(MainForm->HintText(), "^.ux");
  UseFakeClock(false);
}

TEST_F(MainFormQueue, EveryRecordTypeReachesItsHandler) {
  ShowHintBarText("from another layer");                                      // 0: a refresh kind
  PostMainThreadMsg(MainThreadMsg::NoteOnOff, 3, 60 | (100 << 16));            // 1
  PostMainThreadMsg(MainThreadMsg::SampleRate, 0, 48000);                      // 2
  PostMainThreadMsg(3, 1, 2);                                                  // 3: not used
  PostMainThreadMsg(MainThreadMsg::LinkNotice, kMainVolumeID, 2);              // 4
  PostMainThreadMsg(MainThreadMsg::DebugLog, 0, 0);                            // 5
  const int32_t volume = ProcessEventValue(kMainVolumeID, 0, REC_ReadBack);
  MainVolSlider().SetValue(volume + 100);  // the control shows something else
  PostMainThreadMsgUnique(MainThreadMsg::EventValue, kMainVolumeID);           // 6
  PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 5);                    // 7
  PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 5);
  PostMainThreadMsgUnique(MainThreadMsg::TrackActive, 9);                      // 8
  PostMainThreadMsg(99, 0, 0);  // an unknown type is skipped

  MainForm->ProcessMessageQueue();
  EXPECT_EQ(MainForm->HintText(), "from another layer");
  EXPECT_EQ(MainForm->KeyboardNoteChannel, 3);
  EXPECT_EQ(MainForm->KeyboardNote, 60 | (100 << 16));
  EXPECT_EQ(MixingRate, 48000);
  EXPECT_EQ(MainForm->MultilinkNotice, "2: " + GetEventName(kMainVolumeID));
  EXPECT_FALSE(GetEventName(kMainVolumeID).empty());
  EXPECT_EQ(MainForm->DebugPageRefreshes, 1);
  EXPECT_EQ(MainVolSlider().Value, volume);
  ASSERT_EQ(MainForm->PatternActivity.size(), 1u);
  EXPECT_EQ(MainForm->PatternActivity[0].Number, 5);
  EXPECT_EQ(MainForm->PatternActivity[0].Level, 1.0f);
  ASSERT_EQ(MainForm->TrackActivity.size(), 1u);
  EXPECT_EQ(MainForm->TrackActivity[0].Number, 9);

  // A pattern already in the list is lit again, not added twice; the current rate is kept.
  MainForm->PatternActivity[0].Level = 0.25f;
  PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 5);
  PostMainThreadMsg(MainThreadMsg::SampleRate, 0, 0);
  MainForm->GUITick();
  ASSERT_EQ(MainForm->PatternActivity.size(), 1u);
  EXPECT_EQ(MainForm->PatternActivity[0].Level, 1.0f);
  EXPECT_EQ(MixingRate, 48000);
}

// The host's play state locks the song position against the user while the host plays.
TEST_F(MainFormQueue, TheHostPlayingLocksTheSongPosition) {
  EXPECT_TRUE(SongPosEditable);
  EXPECT_FALSE(ApplyHostPlayState(-1));
  EXPECT_TRUE(SongPosEditable);
  EXPECT_TRUE(ApplyHostPlayState(1));
  EXPECT_FALSE(SongPosEditable);
  EXPECT_TRUE(MainForm->PlayButtonDown);
  EXPECT_TRUE(ApplyHostPlayState(0));
  EXPECT_TRUE(SongPosEditable);
}

// While the typing keyboard is on, the main window's key messages play its keys; a key it
// does not take, or any key while it is off, is left to the window's other uses.
TEST_F(MainFormQueue, KeysReachTheTypingKeyboardOnlyWhileItIsOn) {
  std::memset(TypingKeyMap, kTypingFree, sizeof TypingKeyMap);
  TypingKeyMap[16][0] = 60;  // the scan code of the Q key plays C5
  const intptr_t q = intptr_t(1u | (16u << 16));
  const intptr_t w = intptr_t(1u | (17u << 16));
  ShowHintBarText("");
  EXPECT_EQ(SendMessage(MainForm->Handle(), WM_KEYDOWN, 'Q', q), 0);
  EXPECT_EQ(HintBarText(), "");
  TypingKeyboardOn = true;
  EXPECT_EQ(SendMessage(MainForm->Handle(), WM_KEYDOWN, 'Q', q), 1);
  EXPECT_EQ(HintBarText(), "^lNote on: C5 / velocity: 100");
  EXPECT_EQ(SendMessage(MainForm->Handle(), WM_KEYDOWN, 'W', w), 0);
  EXPECT_EQ(SendMessage(MainForm->Handle(), WM_KEYUP, 'Q', q | intptr_t(3u << 30)), 1);
  EXPECT_EQ(HintBarText(), "^lNote off: C5 / velocity: 100");
  TypingKeyboardOn = false;
  LoadTypingLayout();
}

// The GUI thread's message loop drains the queue by itself, at the main window's tick: a
// record posted from another thread is handled with no drain called by anyone.
TEST_F(MainFormQueue, TheMessageLoopDrainsTheQueueOnItsOwn) {
  const HWND quitter = CreateWindowHandle([](const TMsg& m) -> intptr_t {
    if (m.Message == WM_USER) PostQuitMessage(0);
    return 0;
  });
  std::thread poster([quitter] {
    PostMainThreadMsgUnique(MainThreadMsg::TrackActive, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendMessage(quitter, WM_USER, 0, 0);
  });
  RunMessageLoop();
  poster.join();
  DestroyWindowHandle(quitter);
  ASSERT_EQ(MainForm->TrackActivity.size(), 1u);
  EXPECT_EQ(MainForm->TrackActivity[0].Number, 4);
}

}  // namespace
}  // namespace kw
