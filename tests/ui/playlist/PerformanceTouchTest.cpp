// Fingers on the playlist in performance mode, headless with a scripted touch screen: clips and
// tracks launch from the clip lanes and the track headers with the keys' flags, a second finger
// on a held clip only marks the hold, swipes on a header post the track message or relaunch the
// group, the ruler launches the scenes of the area only, a finger's travel and size play its
// track's controls, the queue button queues launches while the mode plays, and touch goes with
// the mode. The mouse on the headers and the ruler launches tracks and scenes while the mode
// plays, and switching the mode on reads the track controls back from what their links drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/PerformanceMode.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/NoPaintSelector.h"
#include "midi/FormulaEval.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "support/PlaylistSelection.h"
#include "support/MenuScript.h"
#include "engine/PlaylistClips.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/TouchInput.h"
#include "gui/base/TouchScreen.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"
#include "song/TimeMarkerChan.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {
namespace {

using TLaunch = std::tuple<int32_t, int32_t, int32_t>;  // track, clip or scene, flags

// Keeps the launches the playlist asks for instead of playing them.
class TLaunchHooks : public TModelHooks {
 public:
  // Launches in the order they were asked for. Tests compare the whole list, so an extra, missing
  // or reordered call fails as surely as a wrong flag; tests with several cases clear it before
  // each one.
  std::vector<TLaunch> Calls;
  // Drops the fourth argument, the only one the tests do not compare, and starts nothing.
  void TriggerLiveClip(int32_t track, int32_t clip, int32_t flags, double) override { Calls.emplace_back(track, clip, flags); }
};

// Keeps the controller messages that reach the links.
class TSeenLinks : public TMIDIControllerFamily {
 public:
  // Messages are stored by value, in order of arrival, so they can be compared after the gesture
  // is over.
  std::vector<TControllerMsg> Seen;
  void ApplyLinks(TMIDIInDevice&, TControllerMsg& msg) override { Seen.push_back(msg); }
};

// Each test starts in performance mode with one clip on track 1 inside a four-bar area, a scripted
// touch screen, a fake clock, and hooks that record launches. Tests drive the real window through
// screen coordinates and then read Hooks.Calls. The globals SetUp replaces are put back by
// TearDown, so a test that changes any further global has to restore that one itself.
class PerformanceTouch : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    ApplyDispMetrics(96, 96, 0, 96, 0);
    MainWindowFixture::SetUp();
    // From here on time moves only through AdvanceFakeClockMs, so the speed of a swipe and the gap
    // between two clicks do not depend on how fast the machine runs.
    UseFakeClock(true);
    // Keeps the screen configuration that was in force, which TearDown hands back to
    // SetScreenConfig.
    Saved = test::ScriptTouchScreen();
    // Device type 2 is the one under which the playlist takes touch; with type 0 the last test
    // finds touch off even in performance mode.
    SetInputDeviceType(2, 1);
    MainForm->Show();
    Pump();
    ResetAllPlaylistTracks();
    ASSERT_NE(PlaylistForm, nullptr);
    PlaylistForm->ShowAndActivate();
    Pump();
    Lanes = PlaylistForm->ClipLanes;
    Header = TracksPanelOf(PlaylistForm);
    ASSERT_NE(Lanes, nullptr);
    ASSERT_NE(Header, nullptr);
    SongPlaylist->Clear();
    SongMarkers.clear();
    // An area of four one-bar blocks; a clip on track 1 in the first.
    AddMarker(SongMarkers, Bar(4), "Start", kMarkerStart);
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(PatternItemRef(1)));
    e.Pos = 0;
    e.Length = TicksPerBar;
    // A clip stores its track as 199 minus the track number, so track 1 is key 198. The searches
    // and the other clips in these tests use the same conversion.
    e.Key = 199 - 1;
    InitPLEventOffsets(&e);
    ClipIndex = SongPlaylist->AddEvent(&e);
    PlaylistForm->ContentChanged();
    // The recorder goes in before the mode is switched on, so no launch can slip past it. The
    // hooks it replaces are kept for TearDown.
    Previous = SetModelHooks(&Hooks);
    // The swipe test puts its own handler here, one that writes to a local vector of that test, so
    // the old handler has to come back before any later message is pumped.
    SavedOnMessage = Application->OnMessage;
    // The switch is a toggle: without the check, a mode already on would be turned off.
    if (!PerformanceMode) SwitchPlaylistPerformanceMode();
    Lanes->Repaint();
    Header->Repaint();
    Pump();
  }
  void TearDown() override {
    // A test that stops at a failed assertion may leave a key held, which would change the flags
    // of the next test's launches.
    for (uint32_t vk : {VK_SHIFT, VK_CONTROL}) headless::Key(vk, false);
    PlayState = 0;
    if (PlaylistForm->LiveQueueBtn) PlaylistForm->LiveQueueBtn->SetDownNow(false);
    // The mode may already be off here, as after the new project test, and an unconditional toggle
    // would switch it on for the next test.
    if (PerformanceMode) SwitchPlaylistPerformanceMode();
    // Hooks is a member of the fixture and dies with it, so the global must stop pointing at it
    // first.
    SetModelHooks(Previous);
    Application->OnMessage = SavedOnMessage;
    SongPlaylist->Clear();
    SongMarkers.clear();
    ResetAllPlaylistTracks();
    SetInputDeviceType(0, 1);
    MainWindowFixture::TearDown();
    SetScreenConfig(Saved);
    InitTouch();
    UseFakeClock(false);
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  static void Pump() { Application->ProcessMessages(); }
  // Counts bars from 0 and takes fractions: Bar(1.5) is the middle of the second block, and
  // Bar(4.5) lies half a bar past the area, which ends at Bar(4).
  static int32_t Bar(double n) { return static_cast<int32_t>(n * TicksPerBar); }
  // Every point is one finger of the same frame and all of them share the flags. The messages are
  // pumped before returning, so the launches are already recorded when the caller checks them.
  void Touch(const std::vector<TPoint>& screen, uint32_t flags) {
    headless::Touch(screen, flags);
    Pump();
  }
  // The middle of the clip's body in screen pixels; dx shifts the point sideways, so that two
  // fingers can rest on one clip without sharing a pixel.
  TPoint OnClip(int32_t dx = 0) const {
    const TRect body = Lanes->ClipBody(ClipIndex);
    return Lanes->ClientToScreen({(body.Left + body.Right) / 2 + dx, (body.Top + body.Bottom) / 2});
  }
  // A point of the lanes on a track at a tick.
  TPoint OnLane(int32_t track, int32_t tick) const {
    // Walks down pixel by pixel to the first row belonging to the track, so it holds for any track
    // height or scroll position. For a track that is not visible it stops at the panel's height
    // and the point falls outside. The 3 pixels added both ways keep the point off the very edge
    // of the track and of the tick.
    int32_t y = 0;
    while (y < Lanes->Height() && Lanes->TrackAtY(y) != track) ++y;
    return Lanes->ClientToScreen({PlaylistForm->View.PixelOf(tick) + 3, y + 3});
  }
  TPoint OnHeader(int32_t track) const {
    // The row rectangles do not include the scroll position, so it is subtracted to get the place
    // where the row is seen.
    const TRect r = Header->Rects[track].Row;
    return Header->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 - Header->Scroll});
  }
  TPoint OnRuler(int32_t tick) const {
    return PlaylistForm->TimePanel->ClientToScreen({PlaylistForm->View.PixelOf(tick), 4});
  }

  TScreenConfig Saved;
  TLaunchHooks Hooks;
  TModelHooks* Previous = nullptr;
  TMessageEvent SavedOnMessage;
  TEventPanel_AU* Lanes = nullptr;
  TAUTracksPanel* Header = nullptr;
  int32_t ClipIndex = -1;
};

TEST_F(PerformanceTouch, TwoFingersOnOneClipLaunchItOnceTheSecondMarkingTheHold) {
  // Six pixels apart, both points are on the same clip, which is what makes the second finger a
  // hold and not another launch.
  const TPoint a = OnClip(), b = OnClip(6);
  Touch({a, b}, TOUCHEVENTF_DOWN);
  // A press on a clip carries 0x10000 besides the plain 3. The second finger is reported on track
  // -2 with 8 added, 0x10003 + 8 = 0x1000B.
  EXPECT_EQ(Hooks.Calls, (std::vector<TLaunch>{{1, ClipIndex, 0x10003}, {-2, ClipIndex, 0x1000B}}));
  Touch({a, b}, TOUCHEVENTF_UP);
  ASSERT_EQ(Hooks.Calls.size(), 3u) << "only the finger that launched releases";
  // A release repeats the launch's flags with 0x20 added: 0x10003 becomes 0x10023.
  EXPECT_EQ(Hooks.Calls[2], TLaunch(1, ClipIndex, 0x10023));
}

// The pressed spot on track 2 has no clip, so the clip number is -1. Shift adds 4 and Ctrl adds
// 0x80 to the plain 3, so both together give 0x87, and the release 0x87 + 0x20 = 0xA7.
TEST_F(PerformanceTouch, AFingersLaunchFlagsFollowTheKeysOnATracksLaunchArea) {
  const struct {
    std::vector<uint32_t> keys;
    int32_t flags;
  } cases[] = {{{}, 3}, {{VK_SHIFT}, 7}, {{VK_CONTROL}, 0x83}, {{VK_CONTROL, VK_SHIFT}, 0x87}};
  const TPoint p = OnLane(2, Bar(1.5));
  for (const auto& c : cases) {
    Hooks.Calls.clear();
    for (uint32_t vk : c.keys) headless::Key(vk, true);
    Pump();
    Touch({p}, TOUCHEVENTF_DOWN);
    AdvanceFakeClockMs(500);
    Touch({p}, TOUCHEVENTF_UP);
    // The keys go up only after the finger has, because the release is expected to carry the same
    // key flags as the press.
    for (uint32_t vk : c.keys) headless::Key(vk, false);
    Pump();
    EXPECT_EQ(Hooks.Calls, (std::vector<TLaunch>{{2, -1, c.flags}, {2, -1, c.flags + 0x20}})) << c.flags;
  }
  // Past the area the lanes launch nothing.
  Hooks.Calls.clear();
  Touch({OnLane(2, Bar(4.5))}, TOUCHEVENTF_DOWN);
  Touch({OnLane(2, Bar(4.5))}, TOUCHEVENTF_UP);
  EXPECT_TRUE(Hooks.Calls.empty());
}

TEST_F(PerformanceTouch, SwipesOnAHeaderOpenTheTrackMenuOrRelaunchTheGroup) {
  std::vector<uintptr_t> posted;
  // The handler is a plain function pointer, so its lambda cannot capture the local vector and
  // reaches it through this static pointer instead.
  static std::vector<uintptr_t>* sink;
  sink = &posted;
  // The handler only notes the message and leaves the handled flag alone, so the message still
  // goes on to the main window, which opens the menu.
  Application->OnMessage = {[](void*, TMsg& m, bool&) {
                              if (m.Message == WM_LIVETRACKSWIPE) sink->push_back(m.WParam);
                            },
                            nullptr};
  // The same 60 pixels to the right count as a swipe in 50 ms but not in 400 ms. The stroke up
  // adds a second launch with 0x83 before the finger's release, which then carries 0x83 + 0x20 =
  // 0xA3; the stroke down gives only the ordinary press and release.
  const struct {
    const char* what;
    int32_t dx, dy, ms;
    std::vector<uintptr_t> posted;
    std::vector<TLaunch> calls;
  } cases[] = {
      {"a quick stroke right", 60, 0, 50, {3}, {{3, -1, 3}, {3, -1, 0x23}}},
      {"a slow stroke right", 60, 0, 400, {}, {{3, -1, 3}, {3, -1, 0x23}}},
      {"a quick stroke up", 0, -60, 50, {}, {{3, -1, 3}, {3, -1, 0x83}, {3, -1, 0xA3}}},
      {"a quick stroke down", 0, 60, 50, {}, {{3, -1, 3}, {3, -1, 0x23}}},
  };
  for (const auto& c : cases) {
    posted.clear();
    Hooks.Calls.clear();
    // The main window answers the track message with the track's menu on its header, opened
    // at its performance settings.
    std::string menu;
    int32_t menuTrack = -1;
    TMenuItem* shown = nullptr;
    size_t windows = 0;
    headless::ClearScript();
    // Reads what it needs while the menu is open and then closes it, so the checks further down
    // work on copies. The shown item is kept as a pointer and only compared with the menu's own
    // item, never followed.
    headless::Script([&] {
      if (TQuickPopupMenu* open = GetOpenQuickPopup()) {
        menu = open->Name();
        windows = open->Windows().size();
        if (open->TopWindow()) shown = open->TopWindow()->ShownItem();
      }
      menuTrack = Header->Menu->Track;
      CloseOpenQuickPopup();
    });
    const TPoint p = OnHeader(3);
    Touch({p}, TOUCHEVENTF_DOWN);
    AdvanceFakeClockMs(c.ms);
    {
      // The watchdog covers only the release, since that is the frame whose pumped messages can
      // open the menu.
      test::TMenuWatchdog watchdog(PlaylistForm->Handle());
      Touch({{p.X + c.dx, p.Y + c.dy}}, TOUCHEVENTF_UP);
    }
    headless::ClearScript();
    EXPECT_EQ(posted, c.posted) << c.what;
    EXPECT_EQ(Hooks.Calls, c.calls) << c.what;
    EXPECT_EQ(menu, c.posted.empty() ? "" : "PLTrackMenu") << c.what;
    if (!c.posted.empty()) {
      EXPECT_EQ(menuTrack, 3) << c.what;
      EXPECT_EQ(windows, 1u) << c.what;
      EXPECT_EQ(shown, Header->Menu->PerfItem) << c.what << ": \"&Performance settings\" alone";
    }
  }
}

TEST_F(PerformanceTouch, AFingersTravelAndSizePlayItsTracksControlsFromWhereTheyStood) {
  TSeenLinks links;
  TMIDIControllerFamily* savedLinks = SetMIDIControllers(&links);
  TMIDIInDevice_Plugin device;
  TMIDIInDevice_Plugin* savedDevice = PluginInDevice;
  // The global points at a local object from here on, so it must be restored before the test
  // returns.
  PluginInDevice = &device;
  using TValues = std::vector<int32_t>;
  // A travel of 100 pixels spans the whole range of 65536: 25 left of 32768 takes off 16384 and
  // leaves 16384, and 50 up from 0 gives 32768. In the last case 300 pixels would overshoot both
  // ends, so the values stop at 65536 and 0.
  const struct {
    const char* what;
    TValues before;
    int32_t dx, dy, size;
    TValues after;
  } cases[] = {
      {"100 right, 50 up, size 9 from 0", {0, 0, 0}, 100, -50, 9, {65536, 32768, 65536}},
      {"from the middle, 25 left and 25 down", {32768, 32768, 0}, -25, 25, 0, {16384, 16384, 0}},
      {"past the ends, held", {32768, 32768, 65536}, 300, 300, 20, {65536, 0, 65536}},
  };
  for (const auto& c : cases) {
    links.Seen.clear();
    // Travel is added to the value a control had when the finger came down, so the starting values
    // must be in place before the first frame.
    for (int32_t w = 0; w < 3; ++w) PlaylistTrackTable[2].CtrlValues[w] = c.before[w];
    const TPoint p = OnLane(2, Bar(1.5));
    // Builds the touch record by hand, because the fixture's Touch helper has no way to give a
    // contact size. Positions and sizes are in hundredths of a pixel, and the constant id makes
    // the frames one finger's stroke.
    auto frame = [&](int32_t dx, int32_t dy, uint32_t flags, int32_t size) {
      TTouchInput t;
      t.X = (p.X + dx) * 100;
      t.Y = (p.Y + dy) * 100;
      t.Id = 1;
      t.Flags = flags | TOUCHEVENTF_PRIMARY;
      t.Mask = 0x4;  // the contact's size is given
      t.CxContact = t.CyContact = uint32_t(size * 100);
      DeviceTouch({t});
      Pump();
    };
    frame(0, 0, TOUCHEVENTF_DOWN, 0);
    frame(c.dx, c.dy, TOUCHEVENTF_MOVE, c.size);
    // Taken after the move and before the finger lifts, so it shows what the travel itself set.
    const TValues now(PlaylistTrackTable[2].CtrlValues, PlaylistTrackTable[2].CtrlValues + 3);
    EXPECT_EQ(now, c.after) << c.what;
    frame(c.dx, c.dy, TOUCHEVENTF_UP, c.size);
    // Each change went to the links as controller 43 on channel which + 1 from the track's slot.
    std::vector<TValues> sent;
    for (const TControllerMsg& m : links.Seen) sent.push_back({m.Channel, m.Data1, m.PortKey, m.Value});
    std::vector<TValues> expected;
    for (int32_t w = 0; w < 3; ++w)
      if (c.after[w] != c.before[w]) expected.push_back({w + 1, 43, PortKey(2 + 383, w + 1), c.after[w]});
    EXPECT_EQ(sent, expected) << c.what;
  }
  // Out of range the values are refused.
  EXPECT_FALSE(SetTrackPerformanceValue(0, 0, 100, false, false));
  // Track 200 and, below, control 3 lie just outside what is accepted; the controls are numbered 0
  // to 2.
  EXPECT_FALSE(SetTrackPerformanceValue(200, 0, 100, false, false));
  EXPECT_FALSE(SetTrackPerformanceValue(2, 3, 100, false, false));
  PluginInDevice = savedDevice;
  SetMIDIControllers(savedLinks);
}

TEST_F(PerformanceTouch, TheQueueButtonStandsForTheClipFocusWhileTheModePlaysAndQueuesLaunches) {
  TEventEditForm& e = *PlaylistForm;
  ASSERT_NE(e.LiveQueueBtn, nullptr);
  // The buttons change places on the main window's tick, not when PlayState is assigned, so each
  // change of PlayState needs a tick before the checks.
  MainForm->GUITick();
  EXPECT_TRUE(e.PLClipSelect->Visible()) << "stopped";
  EXPECT_FALSE(e.LiveQueueBtn->Visible());
  // The main window's tick follows the transport.
  PlayState = 1;
  MainForm->GUITick();
  EXPECT_FALSE(e.PLClipSelect->Visible()) << "playing";
  EXPECT_FALSE(e.EnvStepBtn->Visible());
  ASSERT_TRUE(e.LiveQueueBtn->Visible());
  EXPECT_EQ(e.LiveQueueBtn->Hint(), "|^^^Queue clip triggering mode");
  const TRect r = e.LiveQueueBtn->BoundsRect();
  // The button's bounds are in the form's coordinates, so it is the form that converts them to the
  // screen.
  const TPoint button = e.ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  headless::Click(button.X, button.Y);
  Pump();
  ASSERT_TRUE(e.LiveQueueBtn->Down());
  // A finger on a launch area and a mouse press on a clip both queue.
  const TPoint lane = OnLane(2, Bar(1.5));
  Touch({lane}, TOUCHEVENTF_DOWN);
  Touch({lane}, TOUCHEVENTF_UP);
  const TPoint clip = OnClip();
  headless::Click(clip.X, clip.Y);
  Pump();
  // The queue button adds the same 4 that Shift does: 3 becomes 7, and 0x10003 becomes 0x10007.
  // The finger's release keeps that 4 (0x27), while the mouse's release comes as 0x23 with no clip
  // number.
  EXPECT_EQ(Hooks.Calls, (std::vector<TLaunch>{{2, -1, 7}, {2, -1, 0x27}, {1, ClipIndex, 0x10007}, {1, -1, 0x23}}));
  headless::Click(button.X, button.Y);
  Pump();
  EXPECT_FALSE(e.LiveQueueBtn->Down());
  PlayState = 0;
  MainForm->GUITick();
  EXPECT_TRUE(e.PLClipSelect->Visible()) << "stopped again";
  EXPECT_FALSE(e.LiveQueueBtn->Visible());
}

TEST_F(PerformanceTouch, ANewProjectWhileTheModePlaysBringsTheClipFocusBackAndReleasesTheQueue) {
  TEventEditForm& e = *PlaylistForm;
  ASSERT_NE(e.LiveQueueBtn, nullptr);
  PlayState = 1;
  MainForm->GUITick();
  ASSERT_TRUE(e.LiveQueueBtn->Visible());
  const TRect r = e.LiveQueueBtn->BoundsRect();
  const TPoint button = e.ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  headless::Click(button.X, button.Y);
  Pump();
  ASSERT_TRUE(e.LiveQueueBtn->Down());
  // A new project switches the mode off behind the mode switch's back.
  ClearProject();
  ASSERT_FALSE(PerformanceMode);
  // ClearProject only clears the mode; it is this tick that notices and puts the buttons right.
  MainForm->GUITick();
  EXPECT_TRUE(e.PLClipSelect->Visible());
  EXPECT_FALSE(e.LiveQueueBtn->Visible());
  EXPECT_FALSE(e.LiveQueueBtn->Down()) << "hidden, it would queue every launch";
  EXPECT_FALSE(LiveQueueDown());
}

// A mouse click (button 0 left, 1 right) at a screen point with keys held, apart in time from
// the one before; clicks 2 makes it a double click.
void PressWith(const TPoint& p, int32_t button, const std::vector<uint32_t>& keys, int32_t clicks = 1) {
  // The gap keeps this press from pairing with the previous one into a double click. Inside the
  // loop the fake clock stands still, so two clicks do pair.
  AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
  for (uint32_t vk : keys) headless::Key(vk, true);
  for (int32_t i = 0; i < clicks; ++i) headless::Click(p.X, p.Y, button);
  // Pumped while the keys are still down; otherwise the click would be handled after their release
  // and lose its flags.
  Application->ProcessMessages();
  for (uint32_t vk : keys) headless::Key(vk, false);
  Application->ProcessMessages();
}

TEST_F(PerformanceTouch, TheMouseOnAHeaderAndOnTheRulerLaunchesWhileTheModePlays) {
  TEventEditForm& e = *PlaylistForm;
  PlayState = 1;
  MainForm->GUITick();
  ASSERT_TRUE(PerformancePlaying());
  // The header's row away from its enable button and its bottom band.
  const TRect row = Header->Rects[3].Row;
  const TPoint header = Header->ClientToScreen({row.Left + 6, row.Top + 4});
  // On a header Alt adds 8, so with Ctrl and Shift the sum is 3 + 0x80 + 8 + 4 = 0x8F. On the
  // ruler the track is -1 and the second value is the block, counted from 0: Bar(1.5) is scene 1.
  // Its plain flags are 131; Alt makes 139, Ctrl 387 and the queue button 135. Unlike a finger, a
  // mouse click records no separate release.
  const struct {
    const char* what;
    TPoint at;
    int32_t button;
    std::vector<uint32_t> keys;
    bool queue;
    std::vector<TLaunch> calls;
    int32_t clicks = 1;
  } cases[] = {
      {"header", header, 0, {}, false, {{3, -1, 3}}},
      {"header, double click launches once", header, 0, {}, false, {{3, -1, 3}}, 2},
      {"header, Alt", header, 0, {VK_MENU}, false, {{3, -1, 11}}},
      {"header, Ctrl+Alt+Shift", header, 0, {VK_CONTROL, VK_MENU, VK_SHIFT}, false, {{3, -1, 0x8F}}},
      {"header, queue button down", header, 0, {}, true, {{3, -1, 7}}},
      {"header, Ctrl alone selects instead", header, 0, {VK_CONTROL}, false, {}},
      {"ruler in the second block", OnRuler(Bar(1.5)), 0, {}, false, {{-1, 1, 131}}},
      {"ruler, Alt", OnRuler(Bar(1.5)), 0, {VK_MENU}, false, {{-1, 1, 139}}},
      {"ruler, Ctrl", OnRuler(Bar(2.5)), 0, {VK_CONTROL}, false, {{-1, 2, 387}}},
      {"ruler, queue button down", OnRuler(Bar(0.5)), 0, {}, true, {{-1, 0, 135}}},
      {"ruler, right button stops", OnRuler(Bar(1.5)), 1, {}, false, {{-1, -1, 131}}},
      {"ruler right of the area", OnRuler(Bar(4.5)), 0, {}, false, {}},
  };
  for (const auto& c : cases) {
    Hooks.Calls.clear();
    e.LiveQueueBtn->SetDownNow(c.queue);
    PressWith(c.at, c.button, c.keys, c.clicks);
    EXPECT_EQ(Hooks.Calls, c.calls) << c.what;
    // A launch must not also start the ruler's own drag or leave the mouse captured, or the next
    // case's click would go to the wrong control.
    EXPECT_EQ(e.RulerDrag, rdNone) << c.what << ": the ruler took no drag";
    EXPECT_EQ(GetCaptureControl(), nullptr) << c.what;
  }
  e.LiveQueueBtn->SetDownNow(false);
  // With the transport stopped the header and the ruler launch nothing.
  PlayState = 0;
  MainForm->GUITick();
  Hooks.Calls.clear();
  PressWith(header, 0, {});
  PressWith(OnRuler(Bar(1.5)), 0, {});
  EXPECT_TRUE(Hooks.Calls.empty());
}

// While the mode plays, the mouse still moves a clip past the area to another track and time,
// and a right press still deletes it; neither launches anything.
TEST_F(PerformanceTouch, AClipPastTheAreaMovesAndIsDeletedWhileTheModePlays) {
  // Brings ten bars into view, so the clip at bar 5 and its destination at bar 6 are both on
  // screen for the mouse.
  PlaylistForm->ZoomToRect(0, Bar(10), false);
  PlaylistForm->Tool = etDraw;
  TPLEvent e{};
  e.SetId(static_cast<int32_t>(PatternItemRef(1)));
  e.Pos = Bar(5);
  e.Length = TicksPerBar;
  e.Key = 199 - 2;
  InitPLEventOffsets(&e);
  SongPlaylist->AddEvent(&e);
  PlaylistForm->ContentChanged();
  PlayState = 1;
  MainForm->GUITick();
  Pump();
  ASSERT_TRUE(PerformancePlaying());
  Hooks.Calls.clear();
  // Finds a clip by its place and not by a remembered index, since an edit may reorder the list.
  // Returns -1 when no clip starts at that tick on that track.
  const auto clipAt = [](int32_t pos, int32_t track) {
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->Pos == pos && SongPlaylist->Item(i)->Key == 199 - track) return i;
    return -1;
  };
  // From the middle of the clip's body one bar right and one track down.
  const auto bodyMiddle = [&](int32_t index) {
    const TRect body = Lanes->ClipBody(index);
    return Lanes->ClientToScreen({(body.Left + body.Right) / 2, (body.Top + body.Bottom) / 2});
  };
  AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
  TPoint p = bodyMiddle(clipAt(Bar(5), 2));
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, true);
  Pump();
  // The drag distance is the difference between two drawn positions, so it is exactly one bar and
  // one track at any zoom or track height.
  p.X += PlaylistForm->View.PixelOf(Bar(6)) - PlaylistForm->View.PixelOf(Bar(5));
  p.Y += PlaylistTrackTable[3].Top - PlaylistTrackTable[2].Top;
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, false);
  Pump();
  EXPECT_EQ(clipAt(Bar(5), 2), -1);
  EXPECT_GE(clipAt(Bar(6), 3), 0) << "moved to track 3 at bar 6";
  EXPECT_GE(clipAt(0, 1), 0) << "the area's clip stays";
  // Stops the test here if the move failed, as the next line would otherwise ask for the body of
  // clip -1.
  ASSERT_GE(clipAt(Bar(6), 3), 0);
  PressWith(bodyMiddle(clipAt(Bar(6), 3)), 1, {});
  EXPECT_EQ(clipAt(Bar(6), 3), -1) << "deleted";
  // Only the fixture's own clip on track 1 is left.
  EXPECT_EQ(SongPlaylist->Count, 1);
  EXPECT_TRUE(Hooks.Calls.empty());
  PlayState = 0;
  MainForm->GUITick();
}


// While the mode plays, a Ctrl drag down the headers still selects exactly the clips of the
// tracks it spans (the audio thread's launches read the same clips) and launches nothing.
TEST_F(PerformanceTouch, TheHeadersRectangleSelectsTheClipsItSpansWhileTheModePlays) {
  PlayState = 1;
  MainForm->GUITick();
  ASSERT_TRUE(PerformancePlaying());
  // Tracks 2 and 3 each get one clip inside the area and one past it, so a selection that stopped
  // at the area's end would come out short.
  for (const int32_t track : {2, 3})
    for (const int32_t bar : {1, 5}) {
      TPLEvent e{};
      e.SetId(static_cast<int32_t>(PatternItemRef(1)));
      e.Pos = Bar(bar);
      e.Length = TicksPerBar;
      e.Key = static_cast<int16_t>(199 - track);
      InitPLEventOffsets(&e);
      SongPlaylist->AddEvent(&e);
    }
  PlaylistForm->ContentChanged();
  Pump();
  // Track 1 has one clip and the others two, hence {1, 2, 2}. The order of the cases matters: the
  // second replaces the first one's selection, and the third adds track 2 to the track 3 selection
  // the second left behind.
  const struct {
    const char* what;
    int32_t from, to;
    std::vector<uint32_t> keys;
    std::vector<int32_t> tracks;
  } cases[] = {
      {"tracks 1 and 2", 1, 2, {VK_CONTROL}, {1, 2, 2}},
      {"track 3 alone", 3, 3, {VK_CONTROL}, {3, 3}},
      {"track 2 added with Shift", 2, 2, {VK_CONTROL, VK_SHIFT}, {2, 2, 3, 3}},
  };
  for (const auto& c : cases) {
    Hooks.Calls.clear();
    AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
    for (uint32_t vk : c.keys) headless::Key(vk, true);
    TPoint p = OnHeader(c.from);
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    p = OnHeader(c.to);
    // The extra pixel makes the pointer really move even when the drag starts and ends on the same
    // header.
    headless::MouseMove(p.X, p.Y + 1);
    Pump();
    headless::MouseButton(0, false);
    Pump();
    // The keys are held until the button is up, so the whole drag runs with them.
    for (uint32_t vk : c.keys) headless::Key(vk, false);
    Pump();
    EXPECT_EQ(test::SelectedClipTracks(), c.tracks) << c.what;
    EXPECT_TRUE(Hooks.Calls.empty()) << c.what;
    EXPECT_FALSE(Lanes->RectangleShown()) << c.what;
  }
  PlayState = 0;
  MainForm->GUITick();
}

TEST_F(PerformanceTouch, SwitchingTheModeOnReadsTheTrackControlsFromWhatTheirLinksDrive) {
  // Track 2's first control drives the main volume, track 3's through a formula; track 4's is
  // not linked.
  auto link = [](int32_t track, const char* formula) {
    std::unique_ptr<TRemoteControl> l = NewRemoteControl(lfController);
    // The same key a finger's travel sends on: controller 43 on channel 1 from the track's slot,
    // track + 383.
    l->ControllerKey = MakeControllerKey(track + 383, 1, 43);
    l->EventID = kMainVolumeID;
    if (formula) l->Formula = AcquireFormula(formula);
    ControllerLinks.push_back(std::move(l));
  };
  ResetRemoteLinks(0, false);
  link(2, nullptr);
  link(3, "1-Input");
  SortRemoteControls(ControllerLinks);
  // Sets the value that track 2 should read back: 16384 of 65536.
  ASSERT_NE(ProcessEventValue(kMainVolumeID, 16384, 0x21), kNoEvent);
  // 1234 matches nothing the links could deliver, so a control that still holds it was left alone.
  for (int32_t t : {2, 3, 4}) PlaylistTrackTable[t].CtrlValues[0] = 1234;
  PlaylistTrackTable[2].CtrlValues[1] = 4321;
  // Ctrl+P in the playlist, off and on again.
  for (int32_t i = 0; i < 2; ++i) {
    // The shortcut has to reach the playlist, so the form is activated again before each press.
    // The fixture left the mode on, so the first press turns it off and the second turns it on,
    // which is when the controls are read.
    PlaylistForm->ShowAndActivate();
    Pump();
    headless::Key(VK_CONTROL, true);
    headless::Key('P', true);
    headless::Key('P', false);
    headless::Key(VK_CONTROL, false);
    Pump();
  }
  ASSERT_TRUE(PerformanceMode);
  EXPECT_EQ(PlaylistTrackTable[2].CtrlValues[0], 16384) << "a quarter of the main volume's range";
  EXPECT_EQ(PlaylistTrackTable[2].CtrlValues[1], 4321) << "its second control is not linked";
  EXPECT_EQ(PlaylistTrackTable[3].CtrlValues[0], 1234) << "a formula cannot be read back";
  EXPECT_EQ(PlaylistTrackTable[4].CtrlValues[0], 1234) << "not linked";
  ResetRemoteLinks(0, false);
}

TEST_F(PerformanceTouch, TheRulerLaunchesTheScenesOfTheAreaOnly) {
  // The point past the area must lie on the visible ruler, or the empty result at the end would
  // prove nothing.
  ASSERT_LT(PlaylistForm->View.PixelOf(Bar(4.5)), PlaylistForm->TimePanel->Width());
  Touch({OnRuler(Bar(1.5))}, TOUCHEVENTF_DOWN);
  Touch({OnRuler(Bar(1.5))}, TOUCHEVENTF_UP);
  // Bar(1.5) falls in the second one-bar block, scene 1. The release adds 0x20 to the flags: 131 +
  // 32 = 163.
  EXPECT_EQ(Hooks.Calls, (std::vector<TLaunch>{{-1, 1, 131}, {-1, 1, 163}}));
  Hooks.Calls.clear();
  Touch({OnRuler(Bar(4.5))}, TOUCHEVENTF_DOWN);
  Touch({OnRuler(Bar(4.5))}, TOUCHEVENTF_UP);
  EXPECT_TRUE(Hooks.Calls.empty()) << "right of the area";
}

TEST_F(PerformanceTouch, TouchIsOnOnlyInPerformanceModeOnTheMultiTouchMonitor) {
  // Asks the touch engine about the three panels and the system about the form's window, so the
  // four answers must change together.
  auto on = [&] {
    return std::vector<bool>{TouchEngine->HandlesTouch(Lanes), TouchEngine->HandlesTouch(Header),
                             TouchEngine->HandlesTouch(PlaylistForm->TimePanel),
                             IsTouchWindow(PlaylistForm->Handle(), nullptr)};
  };
  const std::vector<bool> all(4, true), none(4, false);
  EXPECT_EQ(on(), all) << "performance mode, multi-touch monitor";
  SwitchPlaylistPerformanceMode();
  EXPECT_EQ(on(), none) << "performance mode left";
  // The device changes while the mode is off, so the next switch turns the mode on with the mouse
  // already chosen.
  SetInputDeviceType(0, 1);
  SwitchPlaylistPerformanceMode();
  EXPECT_EQ(on(), none) << "performance mode with the mouse";
  SetInputDeviceType(2, 1);
  // The mode stays on here and only the device has changed, so touch is brought up to date by this
  // call and not by a mode switch.
  UpdateLiveTouch();
  EXPECT_EQ(on(), all) << "the input device set again";
  // Out of the mode a finger launches nothing.
  SwitchPlaylistPerformanceMode();
  Hooks.Calls.clear();
  Touch({OnClip()}, TOUCHEVENTF_DOWN);
  Touch({OnClip()}, TOUCHEVENTF_UP);
  EXPECT_TRUE(Hooks.Calls.empty());
}

}  // namespace
}  // namespace kw
