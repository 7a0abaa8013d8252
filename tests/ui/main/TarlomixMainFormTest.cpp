// The main window's drain of the main thread's queue: every record type reaches its handler
// or the seam of the window that shows it.
#include "engine/SongTransport.h"
#include "ui/main/TarlomixMainForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "audio/MMap.h"
#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/WAVScope.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "midi/TypingKeyboard.h"
#include "platform/WinClock.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/SongContainers.h"
#include "song/SongControls.h"
#include "support/TempDir.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/main/InfoLabel.h"
#include "ui/main/MainWindowFixture.h"

namespace kw {
namespace {

class MainFormQueue : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (MainForm) MainForm->DebugPageRefreshes = 0;
  }
};

TEST_F(MainFormQueue, TheFloatingHintBarComesForLongOperationsAndFades) {
  // The bar comes only while the program is the active one: the user is at its window.
  MainForm->SetVisible(true);
  ASSERT_TRUE(Application->Active());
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

TEST_F(MainFormQueue, TheCreationMakesTheToolBarsTheirMenuTheScopeAndTheCursors) {
  // The main form of the application, with its eleven tool bars in the top dock by their tags.
  EXPECT_EQ(Application->MainForm(), MainForm);
  for (int32_t tag = 0; tag < 11; ++tag) {
    TQuickToolBar* bar = MainForm->ToolBars[tag];
    ASSERT_NE(bar, nullptr) << tag;
    EXPECT_EQ(bar->Tag, tag);
    EXPECT_EQ(bar->Parent(), MainForm->TopDockSite) << tag;
    EXPECT_EQ(bar->Color(), TColor(0x757067)) << tag;
  }
  EXPECT_EQ(MainForm->ToolBars[0], MainForm->ControlToolBar);
  EXPECT_EQ(MainForm->ToolBars[4], MainForm->MonitorToolBar);
  EXPECT_EQ(MainForm->ToolBars[10], MainForm->ShortcutToolBar3);

  // The Toolbars menu: the tool bars 1 to 10 from its second place, by tag, with a heading
  // between 3 and 4; the shortcut panels' items point at the help topic.
  struct TItem {
    const char* Caption;
    intptr_t Tag;
    const char* Hint;
  };
  const TItem expected[] = {{"Transport panel", 1, ""},        {"Snap panel", 2, ""},
                            {"Pattern panel", 3, ""},          {"-Optional", 0, ""},
                            {"Output monitor panel", 4, ""},   {"CPU panel", 5, ""},
                            {"Time panel", 6, ""},             {"Online panel", 7, ""},
                            {"Shortcut panel 1", 8, "|^?175^^d"}, {"Shortcut panel 2", 9, "|^?175^^d"},
                            {"Shortcut panel 3", 10, "|^?175^^d"}};
  TMenuItem* items = MainForm->ViewTBMenu->Items();
  // The bars, then the commands on all of them.
  ASSERT_EQ(items->Count(), 16);
  for (int32_t i = 0; i < 11; ++i) {
    TMenuItem* item = items->Items(i + 1);
    EXPECT_EQ(item->Caption(), expected[i].Caption) << i;
    EXPECT_EQ(item->Tag, expected[i].Tag) << i;
    EXPECT_EQ(item->Hint, expected[i].Hint) << i;
  }
  EXPECT_EQ(items->Items(13)->Caption(), "Hint bar");
  EXPECT_EQ(items->Items(14)->Caption(), "Lock");
  EXPECT_EQ(items->Items(15)->Caption(), "Hide");
  // A tool bar item toggles its bar.
  items->Items(6)->Click();
  EXPECT_FALSE(MainForm->CPUToolBar->Visible());
  items->Items(6)->Click();
  EXPECT_TRUE(MainForm->CPUToolBar->Visible());

  ASSERT_NE(MainForm->MixScope, nullptr);
  EXPECT_EQ(MainForm->MixScope->Parent(), MainForm->MonitorToolBar);
  EXPECT_EQ(MainForm->MixScope->Hint(), "|^dMonitor (master)");
  ASSERT_NE(MainForm->InfoLabel, nullptr);
  MainForm->SetHintBarText("^dSaved");
  EXPECT_EQ(MainForm->InfoLabel->Caption(), "^dSaved") << "the label holds the hint with its codes";

  // The program's cursors from the cursor font: 10 in its colour, none for 14 and 15.
  auto colourCount = [](int32_t number, uint32_t pixel) {
    TCursorImage image;
    if (!GetCursorImage(GetScreenCursor(number), image)) return -1;
    int32_t n = 0;
    for (uint32_t p : image.Pixels) n += p == pixel;
    return n;
  };
  const uint32_t orange = 0xFFFF7B00, white = 0xFFFFFFFF;
  EXPECT_GT(colourCount(10, orange), 0);
  EXPECT_EQ(colourCount(9, orange), 0);
  EXPECT_GT(colourCount(9, white), 0);
  for (int32_t n : {5, 13, 16, 26}) EXPECT_NE(GetScreenCursor(n), LoadCursor(0, IDC_ARROW)) << n;
  for (int32_t n : {14, 15}) EXPECT_EQ(GetScreenCursor(n), LoadCursor(0, IDC_ARROW)) << n;
}

// A hint with a key label in a narrow hint box: the text keeps room for its widest word, so it
// wraps between words; where the key label leaves too little room beside the text it takes a
// line of its own above it.
TEST_F(MainFormQueue, AHintWrapsBetweenWordsBesideOrBelowItsKeyLabel) {
  TInfoLabel& label = *MainForm->InfoLabel;
  const int32_t width = label.Width(), height = label.Height();
  const THintCodes codes = ParseHintCodes("^^Level 2/2^Undone knob tweak - Tempo");
  TQuickFont& font = label.QuickFont();
  double widest = 0, h = 0;
  for (const char* word : {"Undone", "knob", "tweak", "Tempo"}) {
    double w = 0;
    font.MeasureTextF(word, w, h, 0);
    widest = std::max(widest, w);
  }
  int32_t keyW = 0, keyH = 0;
  font.MeasureText(codes.KeyLabel, keyW, keyH, 0);
  TDIB dib;
  dib.SetSizeAndDepth(8, 8, 32);
  label.SetHeight(int32_t(6 * h));
  for (const int32_t w : {int32_t(widest) + 6, int32_t(widest + keyW) + 6, int32_t(widest + keyW) + 30, 1000}) {
    SCOPED_TRACE(w);
    label.SetWidth(w);
    const TInfoLabel::TPlacement p = label.Place(codes, dib);
    EXPECT_GE(p.Text.Width() + 0.5, widest) << "every word fits whole on a line";
    const bool besideText = p.Text.Right > p.KeyRight - keyW;
    if (besideText) EXPECT_GE(p.Text.Top, p.KeyMiddle + keyH / 2 - 1) << "the key label stands on its own line above";
  }
  label.SetBounds(label.Left(), label.Top(), width, height);
}

TEST_F(MainFormQueue, LongOperationsOnTheGUIThreadReportTheirProgressInTheHintBar) {
  DoProgressText(nullptr, "Zipping files", 0, 0);
  EXPECT_EQ(MainForm->HintText(), "Zipping files");
  DoProgressText(nullptr, "Resampling to 48000Hz", 10, 20);
  EXPECT_EQ(MainForm->HintText(), "^.kResampling to 48000Hz");
  DoProgress(nullptr, 20, 20);
  EXPECT_EQ(MainForm->HintText(), "^.uResampling to 48000Hz") << "the caption stays the thread's";
}

// The program's velocity curve files as the start finds them: curve 1 from its file, curve 0's
// file unreadable.
class MainFormCurves : public MainFormQueue {
 protected:
  void SetUp() override {
    TVelMap curve;
    curve.Points.clear();
    curve.AddPoint(0, 0, 0);
    curve.AddPoint(0.5, 0.1f, 0);
    curve.AddPoint(0.5, 1, 0);
    SaveLoadEnvelopeFile(curve, Dir.File("Vel curve 1.env"), true);
    std::ofstream(Dir.File("Vel curve 0.env")) << "not a curve";
    Saved = ProgramFolders.Mapping;
    ProgramFolders.Mapping = Dir.Path() + "/";
    MainFormQueue::SetUp();
  }
  void TearDown() override {
    MainFormQueue::TearDown();
    ProgramFolders.Mapping = Saved;
  }
  test::TTempDir Dir;
  std::string Saved;
};

TEST_F(MainFormCurves, TheVelocityCurvesAreStraightUnlessTheirFileSaysOtherwise) {
  ASSERT_NE(VelocityCurves[0], nullptr);
  ASSERT_NE(VelocityCurves[1], nullptr);
  struct TCase {
    int32_t Curve, Entry;
    float Value;
  };
  const TCase cases[] = {{0, 0, 0.0f}, {0, 64, 0.5f}, {0, 128, 1.0f}, {1, 0, 0.0f}, {1, 32, 0.05f}, {1, 64, 0.1f}, {1, 128, 1.0f}};
  for (const TCase& c : cases) EXPECT_NEAR(VelocityCurves[c.Curve]->VelTable[c.Entry], c.Value, 1e-6) << c.Curve << " " << c.Entry;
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

  // A pattern already in the list is lit again (and falls one step with the tick), not added
  // twice; the current rate is kept.
  MainForm->PatternActivity[0].Level = 0.25f;
  PostMainThreadMsgUnique(MainThreadMsg::PatternActive, 5);
  PostMainThreadMsg(MainThreadMsg::SampleRate, 0, 0);
  MainForm->GUITick();
  ASSERT_EQ(MainForm->PatternActivity.size(), 1u);
  EXPECT_FLOAT_EQ(MainForm->PatternActivity[0].Level, 1.0f - MainForm->Tick.FallStep);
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

  // Hosted, the host's start hands it the transport: the engine no longer runs its own.
  const auto hosted = PluginVersion;
  PluginVersion = 1;
  EXPECT_TRUE(OwnTransport);
  EXPECT_TRUE(ApplyHostPlayState(1));
  EXPECT_FALSE(OwnTransport);
  EXPECT_TRUE(ApplyHostPlayState(0));
  SetSelfControlled(true);
  PluginVersion = hosted;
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
  // A window of the test looks every 20 ms whether the record arrived, and ends the loop once
  // it did (or after ten seconds): nothing but the loop itself drains the queue meanwhile.
  static std::chrono::steady_clock::time_point deadline;
  static bool quitting;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  quitting = false;
  const HWND quitter = CreateWindowHandle([](const TMsg& m) -> intptr_t {
    if (m.Message == WM_TIMER && !quitting &&
        (!MainForm->TrackActivity.empty() || std::chrono::steady_clock::now() > deadline)) {
      quitting = true;  // one quit only: a second would end a later loop
      PostQuitMessage(0);
    }
    return 0;
  });
  SetTimer(quitter, 1, 20, nullptr);
  std::thread poster([] {
    // A voice of playlist track 4 starts (and plays on, so its light stays in the list).
    ChangePlayCount(0x60000000 + (4 << 16), 1);
  });
  RunMessageLoop();
  poster.join();
  KillTimer(quitter, 1);
  DestroyWindowHandle(quitter);
  ChangePlayCount(0x60000000 + (4 << 16), -1);
  ASSERT_EQ(MainForm->TrackActivity.size(), 1u);
  EXPECT_EQ(MainForm->TrackActivity[0].Number, 4);
}

}  // namespace
}  // namespace kw
