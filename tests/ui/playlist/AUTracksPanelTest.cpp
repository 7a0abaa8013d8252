// The playlist's track headers headless: the resize zones at both display scales, and the
// mouse on the shown playlist's headers (injected input): mute and solo by the enable
// button, grouping by a bottom edge dragged far up, Shift + wheel on the first track, the
// track menu on its header with the rows scrolled.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "core/GUIUpdate.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "engine/PlaylistTracks.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/DIB.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "midi/MIDIInDevice.h"
#include "midi/MIDIDevices.h"
#include "platform/MidiPorts.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"
#include "song/NoteRecChannel.h"
#include "song/ModelSwitches.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "song/Patterns.h"
#include "song/SongContainers.h"
#include "support/PlaylistSelection.h"
#include "support/MenuScript.h"
#include "support/ScriptedMsgBox.h"
#include "song/SongClock.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLTrackMenu.h"
#include "ui/playlist/PerformanceView.h"

namespace kw {
namespace {

// A one-beat clip of a source on a track.
void AddTrackClip(uint32_t ref, int32_t track, int32_t pos) {
  TPLEvent e{};
  e.SetId(static_cast<int32_t>(ref));
  e.Pos = pos;
  e.Length = 96;
  e.Key = static_cast<int16_t>(199 - track);
  InitPLEventOffsets(&e);
  SongPlaylist->AddEvent(&e);
}

TEST(TrackHeaderZones, BandsAndStripsAtBothScales) {
  struct Case {
    double scale;
    int32_t base, wheel, band;
  };
  for (const Case& c : {Case{1.0, 16, 56, 14}, Case{1.5, 24, 84, 21}}) {
    ResetAllPlaylistTracks();
    for (int32_t t = 1; t <= 199; ++t) PlaylistTrackTable[t].LockedHeight = -1;
    PlaylistTrackTable[10].LockedHeight = 40;  // heads a collapsed group
    PlaylistTrackTable[11].Grouped = 1;
    LayoutPlaylistTracks(2 * c.wheel + c.base, c.scale, false);
    const TPLTrackInfo& t2 = PlaylistTrackTable[2];
    ASSERT_EQ(t2.Height, 128 * c.scale);
    const int32_t bottom = t2.Top + t2.Height, mid = 60;
    struct Probe {
      int32_t track, x, y;
      bool wheelAway;
      int32_t zone;
    };
    const int32_t strip = static_cast<int32_t>(10 * c.scale);
    const Probe probes[] = {
        {2, mid, bottom - c.band, true, hzTrackResizeBand},
        {2, mid, bottom - c.band - 1, true, hzTrackNone},
        {2, mid, bottom - 1, false, hzTrackNone},
        {2, strip, bottom - 1, false, hzTrackResizeWheel},
        {10, mid, PlaylistTrackTable[10].Top + PlaylistTrackTable[10].Height - 1, true, hzTrackResizeOwn},
        // A collapsed track of 6 pixels has no resize zone.
        {11, strip, PlaylistTrackTable[11].Top + 5, true, hzTrackNone},
    };
    EXPECT_EQ(PlaylistTrackTable[11].Height, 6);
    for (const Probe& p : probes)
      EXPECT_EQ(TrackHeaderZone(p.track, p.x, p.y, c.scale, p.wheelAway), p.zone)
          << c.scale << " track " << p.track << " y " << p.y;
  }
  ResetAllPlaylistTracks();
}

class PlaylistHeaders : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ResetAllPlaylistTracks();
    for (int32_t t = 1; t <= 199; ++t) PlaylistTrackTable[t].LockedHeight = -1;
    ASSERT_NE(PlaylistForm, nullptr);
    PlaylistForm->ShowAndActivate();
    test::FitIntoWorkPanel(PlaylistForm);
    Pump();
    Panel = TracksPanelOf(PlaylistForm);
    ASSERT_NE(Panel, nullptr);
    Panel->ApplyTrackHeight();
    Panel->Repaint();
    Pump();
  }
  void TearDown() override {
    UseFakeClock(false);
    CloseOpenQuickPopup();
    Pump();
    ResetAllPlaylistTracks();
    MainWindowFixture::TearDown();
  }
  static void Pump() { Application->ProcessMessages(); }
  void ClickAt(int32_t x, int32_t y, int32_t button) {
    const TPoint p = Panel->ClientToScreen({x, y});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  }
  void ClickEnable(int32_t track, int32_t button) {
    Panel->Repaint();
    Pump();
    const TRect& r = Panel->Rects[track].Enable;
    ClickAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, button);
  }
  TAUTracksPanel* Panel = nullptr;
};

TEST_F(PlaylistHeaders, EnableButtonsMuteTracksGroupsAndSolos) {
  PlaylistTrackTable[4].Grouped = PlaylistTrackTable[5].Grouped = 1;  // 3..5 a group
  PlaylistTrackTable[3].Name = "Drums";
  Panel->ApplyTrackHeight();
  ClickEnable(4, 0);
  EXPECT_FALSE(PlaylistTrackTable[4].Enabled) << "a grouped track's button toggles it alone";
  EXPECT_TRUE(PlaylistTrackTable[3].Enabled && PlaylistTrackTable[5].Enabled);
  headless::Key(VK_MENU, true);
  ClickEnable(3, 0);
  headless::Key(VK_MENU, false);
  Pump();
  for (int32_t t = 3; t <= 5; ++t) EXPECT_FALSE(PlaylistTrackTable[t].Enabled) << "with Alt its group, track " << t;
  EXPECT_TRUE(PlaylistTrackTable[2].Enabled);
  // A right click solos; on the only enabled track it enables every track.
  ClickEnable(2, 1);
  EXPECT_TRUE(TrackSoloState(2, false));
  ClickEnable(2, 1);
  for (int32_t t = 1; t <= 199; ++t) ASSERT_TRUE(PlaylistTrackTable[t].Enabled) << t;
}

TEST_F(PlaylistHeaders, ABottomEdgeDraggedFarUpTogglesGroupingAndShiftWheelOnTheFirstTrackStays) {
  PlaylistTrackTable[3].Size = 1.5f;
  Panel->ApplyTrackHeight();
  const TPLTrackInfo& t3 = PlaylistTrackTable[3];
  const int32_t y0 = t3.Top + t3.Height - 3 - Panel->Scroll, x = 60;
  TPoint p = Panel->ClientToScreen({x, y0});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, true);
  Pump();
  EXPECT_EQ(Panel->ResizeState, 1003);
  p = Panel->ClientToScreen({x, t3.Top - 130 - Panel->Scroll + 16});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, false);
  Pump();
  EXPECT_EQ(PlaylistTrackTable[3].Grouped, 1) << "130 pixels up groups it with the track above";
  EXPECT_EQ(PlaylistTrackTable[3].Size, 1.0f);
  EXPECT_EQ(Panel->ResizeState, 0);

  // Shift + wheel up on track 1: no move, no pointer jump.
  PlaylistTrackTable[1].Name = "first";
  const TPLTrackInfo& t1 = PlaylistTrackTable[1];
  p = Panel->ClientToScreen({x, t1.Top + t1.Height / 2 - Panel->Scroll});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::ResetCursorWarps();
  headless::Key(VK_SHIFT, true);
  headless::Wheel(120);
  Pump();
  EXPECT_EQ(PlaylistTrackTable[1].Name, "first");
  EXPECT_TRUE(headless::Cursor().Warps.empty());
  // Shift + wheel down moves it past the group 2..3 the drag made; the pointer follows it.
  headless::Wheel(-120);
  Pump();
  headless::Key(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(PlaylistTrackTable[3].Name, "first");
  EXPECT_FALSE(headless::Cursor().Warps.empty());
}

TEST_F(PlaylistHeaders, TheTrackMenuOfARightClickInsertsDeletesAfterAskingAndNamesTracks) {
  const auto clip = AddTrackClip;
  SongPlaylist->Clear();
  PatternTable[3].Name = "Chorus";
  clip(PatternItemRef(3), 4, 0);
  clip(PatternItemRef(3), 4, 200);
  PlaylistTrackTable[4].Name = "four";
  TQuickPopupMenu* menu = Panel->Menu->Menu;
  auto choose = [&](int32_t track, const std::string& caption) {
    Panel->Repaint();
    Pump();
    const TRect& r = Panel->Rects[track].Row;
    test::ScriptMenuItemClick(menu, caption);
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    ClickAt(r.Left + 20, (r.Top + r.Bottom) / 2, 1);
    Pump();
    EXPECT_EQ(Panel->Menu->Track, track);
  };
  choose(3, "&Insert one");
  EXPECT_EQ(PlaylistTrackTable[5].Name, "four") << "the tracks below moved down";
  EXPECT_EQ(PlaylistTrackTable[3].LockedHeight, -16);
  for (int i = 0; i < SongPlaylist->Count; ++i) EXPECT_EQ(199 - SongPlaylist->Item(i)->Key, 5);
  {
    test::TScriptedMsgBox box;  // cancelled: nothing changes
    choose(5, "Delete");
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0], "Confirm|The selected track is about to be deleted (no undo).");
    EXPECT_EQ(PlaylistTrackTable[5].Name, "four");
    box.Answers = {IDOK};
    choose(5, "Delete");
    EXPECT_TRUE(PlaylistTrackTable[5].Name.empty());
    EXPECT_EQ(SongPlaylist->Count, 0) << "the track's clips went with it";
  }
  clip(PatternItemRef(3), 2, 0);
  choose(2, "&Auto name");
  EXPECT_EQ(PlaylistTrackTable[2].Name, "Chorus");
  EXPECT_EQ(PlaylistTrackTable[2].Icon, kIconPatternTrack);
}

// The track menu opens at its header's top left, 3 pixels higher, by a right click and by the
// track message of a swipe, wherever the wheel has scrolled the rows to (the rows moved with
// the picture are not painted again).
TEST_F(PlaylistHeaders, TheTrackMenuOpensOnItsHeaderWithTheRowsScrolled) {
  constexpr int32_t kTrack = 2;
  // The point the menu was asked to open at, and the track it was opened for.
  auto openedAt = [&](bool message) {
    TPoint at{-1, -1};
    int32_t track = -1;
    headless::ClearScript();
    headless::Script([&] {
      if (TQuickPopupMenu* open = GetOpenQuickPopup()) at = open->PopupPoint;
      track = Panel->Menu->Track;
      CloseOpenQuickPopup();
    });
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    if (message) {
      PostMessage(MainForm->Handle(), WM_LIVETRACKSWIPE, kTrack, 0);
      Pump();
    } else {
      ClickAt(20, PlaylistTrackTable[kTrack].Top - Panel->Scroll + 4, 1);
    }
    headless::ClearScript();
    EXPECT_EQ(track, kTrack) << (message ? "message" : "right click");
    return at;
  };
  auto header = [&] { return Panel->ClientToScreen({Panel->Rects[kTrack].Row.Left, PlaylistTrackTable[kTrack].Top - Panel->Scroll - 3}); };
  EXPECT_EQ(openedAt(false), header()) << "right click";
  EXPECT_EQ(openedAt(true), header()) << "track message";
  const TPoint over = Panel->ClientToScreen({Panel->Width() / 2, 8});
  headless::MouseMove(over.X, over.Y);
  Pump();
  for (int32_t i = 0; i < 3; ++i) {
    headless::Wheel(-120);
    Pump();
  }
  ASSERT_GT(Panel->Scroll, 0) << "the wheel scrolled the rows";
  ASSERT_LT(Panel->Scroll, PlaylistTrackTable[kTrack].Top) << "the track is still shown";
  EXPECT_EQ(openedAt(false), header()) << "right click, scrolled";
  EXPECT_EQ(openedAt(true), header()) << "track message, scrolled";
}

TEST_F(PlaylistHeaders, ABrushClickPlacesTheCurrentPatternInSongModeAndItsBodyDragsToAnotherTrack) {
  SongPlaylist->Clear();
  PlaylistClipTemplate = -1;
  SetCurrentPattern(2);
  SongMode = 0;
  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  ASSERT_NE(lanes, nullptr);
  ASSERT_TRUE(lanes->Visible());
  PlaylistForm->Tool = etPaint;
  const TPLTrackInfo& t2 = PlaylistTrackTable[2];
  const int32_t x = PlaylistForm->View.PixelOf(2 * 384 + 10), y = t2.Top + t2.Height / 2 - Panel->Scroll;
  TPoint p = lanes->ClientToScreen({x, y});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, true);
  Pump();
  headless::MouseButton(0, false);
  Pump();
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongMode, 1) << "no clip source: song mode on";
  EXPECT_EQ(SongPlaylist->Item(0)->Reference(), 0x50025000u);
  EXPECT_EQ(SongPlaylist->Item(0)->Key, 197);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 768);
  // The clip's body dragged down to track 4 (a press right after the click would be a double
  // click: it waits longer than the double-click time).
  UseFakeClock(true);
  AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, true);
  Pump();
  const TPLTrackInfo& t4 = PlaylistTrackTable[4];
  p = lanes->ClientToScreen({x, t4.Top + t4.Height / 2 - Panel->Scroll});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, false);
  Pump();
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongPlaylist->Item(0)->Key, 195);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 768);
  SongPlaylist->Clear();
}

// The wheel over the headers scrolls the rows: the headers' and the lanes' pictures move and
// only the uncovered strips paint again, which must give what a full repaint gives, down and
// up, over tracks of several heights, names, groups and clips across them.
TEST_F(PlaylistHeaders, AWheelScrollShowsWhatAFullRepaintShows) {
  SongPlaylist->Clear();
  for (int32_t p : {3, 4}) {
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, 48, 60 + p, 0, DefaultNoteBytes);
    UpdatePatternLength(p);
  }
  for (int32_t t = 1; t <= 60; ++t) {
    PlaylistTrackTable[t].Name = "Track row " + std::to_string(t);
    if (t % 5 == 0) PlaylistTrackTable[t].LockedHeight = 40;
    if (t % 7 == 0) PlaylistTrackTable[t].Grouped = 1;
    for (int32_t k = 0; k < 3; ++k) {
      TPLEvent e{};
      e.SetId(static_cast<int32_t>(PatternItemRef(3 + (t + k) % 2)));
      e.Pos = k * 384 + (t % 4) * 48;
      e.Length = 288;
      e.Key = static_cast<int16_t>(199 - t);
      InitPLEventOffsets(&e);
      SongPlaylist->AddEvent(&e);
    }
  }
  Panel->ApplyTrackHeight();
  Pump();
  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  ASSERT_NE(lanes, nullptr);
  const TPoint a = Panel->ClientToScreen({0, 0}), b = lanes->ClientToScreen({lanes->Width(), lanes->Height()});
  const TRect area{a.X, a.Y, b.X, std::min(b.Y, a.Y + Panel->Height())};
  ASSERT_GT(area.Right - area.Left, 200);
  ASSERT_GT(area.Bottom - area.Top, 100);
  auto repaintAll = [&] {
    Panel->Invalidate();
    lanes->Invalidate();
    Pump();
    return headless::ComposeScreen(area);
  };
  const TPoint over = Panel->ClientToScreen({Panel->Width() / 2, Panel->Height() / 2});
  headless::MouseMove(over.X, over.Y);
  Pump();
  repaintAll();
  int32_t scroll = Panel->Scroll;
  for (int32_t delta : {-120, -120, -360, 120, -240, 240, 360}) {
    SCOPED_TRACE(delta);
    headless::Wheel(delta);
    Pump();
    ASSERT_NE(Panel->Scroll, scroll) << "the wheel scrolled";
    scroll = Panel->Scroll;
    const std::vector<uint32_t> scrolled = headless::ComposeScreen(area);
    const std::vector<uint32_t> full = repaintAll();
    ASSERT_EQ(scrolled.size(), full.size());
    int32_t differing = 0, firstY = -1;
    for (size_t i = 0; i < full.size(); ++i)
      if (scrolled[i] != full[i]) {
        if (firstY < 0) firstY = static_cast<int32_t>(i / size_t(area.Right - area.Left));
        ++differing;
      }
    EXPECT_EQ(differing, 0) << "first at row " << firstY << " of the area";
  }
  SongPlaylist->Clear();
}

// Clicks on the headers of the playlist F5 shows: the select tool, and Ctrl without Alt, make
// the track's clips the selection (Ctrl+Shift adds them to it); a left double click opens the
// pattern most of the track's clips play in the piano roll, in performance mode too.
TEST_F(PlaylistHeaders, CtrlOrTheSelectToolSelectsATracksClipsAndADoubleClickOpensItsPattern) {
  auto key = [](uint32_t vk) {
    headless::Key(vk, true);
    Pump();
    headless::Key(vk, false);
    Pump();
  };
  MainForm->SetFocus();
  Pump();
  key(VK_F5);
  if (!PlaylistForm->Visible()) key(VK_F5);
  ASSERT_TRUE(PlaylistForm->Visible()) << "F5 shows the playlist";
  Panel->ApplyTrackHeight();
  Pump();
  SongPlaylist->Clear();
  PatternNoteChannel(3, false)->AddNoteFields(0, 0x4000, 48, 60, 0, DefaultNoteBytes);
  UpdatePatternLength(3);
  const auto clip = AddTrackClip;
  clip(PatternItemRef(3), 2, 0);
  clip(PatternItemRef(2), 2, 200);
  clip(PatternItemRef(3), 2, 400);
  clip(PatternItemRef(2), 3, 0);
  clip(PatternItemRef(2), 4, 0);
  UseFakeClock(true);
  // One click on a track's name area, with the keys held; clicks lie apart in time (no double).
  auto click = [&](int32_t track, std::vector<uint32_t> keys) {
    AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
    const TPLTrackInfo& t = PlaylistTrackTable[track];
    for (uint32_t k : keys) headless::Key(k, true);
    ClickAt(20, t.Top + t.Height / 2 - Panel->Scroll, 0);
    for (uint32_t k : keys) headless::Key(k, false);
    Pump();
  };
  struct Case {
    const char* what;
    int32_t tool;
    std::vector<uint32_t> keys;
    int32_t track;
    std::vector<int32_t> selected;
  };
  const Case cases[] = {
      {"Ctrl", etDraw, {VK_CONTROL}, 2, {2, 2, 2}},
      {"Ctrl+Shift adds", etDraw, {VK_CONTROL, VK_SHIFT}, 4, {2, 2, 2, 4}},
      {"the select tool", etSelect, {}, 3, {3}},
      {"the zoom tool", etZoom, {}, 4, {4}},
      {"Ctrl+Alt does not select", etDraw, {VK_CONTROL, VK_MENU}, 2, {4}},
      {"a plain click with the draw tool does not", etDraw, {}, 2, {4}},
  };
  for (const Case& c : cases) {
    PlaylistForm->Tool = c.tool;
    click(c.track, c.keys);
    EXPECT_EQ(test::SelectedClipTracks(), c.selected) << c.what;
  }
  // A Ctrl drag down the headers from track 2 to track 4 takes the tracks between too.
  PlaylistForm->Tool = etDraw;
  AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
  headless::Key(VK_CONTROL, true);
  auto headerAt = [&](int32_t track) {
    const TPLTrackInfo& t = PlaylistTrackTable[track];
    return Panel->ClientToScreen({20, t.Top + t.Height / 2 - Panel->Scroll});
  };
  TPoint p = headerAt(2);
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, true);
  Pump();
  p = headerAt(4);
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, false);
  Pump();
  headless::Key(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(test::SelectedClipTracks(), (std::vector<int32_t>{2, 2, 2, 3, 4})) << "a drag over three headers";
  EXPECT_FALSE(PlaylistForm->ClipLanes->RectangleShown());
  EXPECT_EQ(SongPlaylist->Count, 5) << "no click placed or removed a clip";

  // A double click on track 2 opens pattern 3, which two of its three clips play; an empty
  // track opens nothing. In performance mode likewise.
  for (bool performance : {false, true}) {
    SCOPED_TRACE(performance);
    PerformanceMode = performance;
    SetCurrentPattern(1);
    AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
    const TPLTrackInfo& empty = PlaylistTrackTable[1];
    ClickAt(20, empty.Top + empty.Height / 2 - Panel->Scroll, 0);
    ClickAt(20, empty.Top + empty.Height / 2 - Panel->Scroll, 0);
    EXPECT_EQ(CurrentPattern, 1) << "an empty track opens nothing";
    AdvanceFakeClockMs(int64_t(GetDoubleClickTime()) + 100);
    const TPLTrackInfo& t2 = PlaylistTrackTable[2];
    ClickAt(20, t2.Top + t2.Height / 2 - Panel->Scroll, 0);
    ClickAt(20, t2.Top + t2.Height / 2 - Panel->Scroll, 0);
    Pump();
    EXPECT_EQ(CurrentPattern, 3) << "the pattern opens";
  }
  PerformanceMode = false;
  SongPlaylist->Clear();
}

// A track's icon shows small left of its name from 20 px up, and large behind the header from
// 80 px up; the name makes room for the small one.
TEST_F(PlaylistHeaders, ATracksIconShowsBesideItsNameAndLargeInTallRows) {
  struct Case {
    int32_t height;
    bool small, large;
  };
  const Case cases[] = {{128, true, true}, {64, true, false}, {18, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    PlaylistTrackTable[2].LockedHeight = c.height;
    PlaylistTrackTable[2].Name = "Drums";
    Panel->ApplyTrackHeight();
    Pump();
    ASSERT_EQ(PlaylistTrackTable[2].Height, c.height);
    TDIB plain(Panel->Width(), Panel->Height(), 32), withIcon(Panel->Width(), Panel->Height(), 32);
    PlaylistTrackTable[2].Icon = 0;
    PaintControlInto(Panel, plain, 0, 0);
    PlaylistTrackTable[2].Icon = kIconPatternTrack;
    PaintControlInto(Panel, withIcon, 0, 0);
    PlaylistTrackTable[2].Icon = 0;
    const TRect row = Panel->Rects[2].Row;
    const int32_t nameBottom = row.Top + std::min(c.height, 20);
    // Pixels that differ in the name strip and below it (short of the enable button).
    int32_t nameDiff = 0, bodyDiff = 0;
    for (int32_t y = std::max(0, row.Top); y < std::min(row.Bottom, Panel->Height()); ++y)
      for (int32_t x = row.Left; x < Panel->Rects[2].Enable.Left; ++x)
        if ((plain.GetPixel(x, y) & 0xFFFFFF) != (withIcon.GetPixel(x, y) & 0xFFFFFF)) ++(y < nameBottom ? nameDiff : bodyDiff);
    EXPECT_EQ(nameDiff > 0, c.small) << "the small icon beside the name";
    EXPECT_EQ(bodyDiff > 0, c.large) << "the large icon behind the header";
  }
}

// A clip launcher on loopback ports reads the playlist's real clips through the windows'
// hooks: a track menu's edit reaches it through the main window's refresh of the playlist
// tracks, and its pads light in the clips' own colours; the names it would show are the
// clips' sources'.
TEST_F(PlaylistHeaders, ATrackEditReachesAControllerWhichShowsTheClipsColoursAndNames) {
  TLoopbackMidiPorts ports;
  TMidiPortEnumerator* previous = SetMidiPorts(&ports);
  ports.AddPort("Orbit A");
  ports.AddPort("Orbit B");
  std::mutex lock;
  std::vector<std::vector<uint8_t>> sent;
  std::string error;
  auto capture = ports.OpenInput(1, [&](const uint8_t* d, size_t n, double) {
    std::lock_guard<std::mutex> l(lock);
    sent.emplace_back(d, d + n);
  }, error);
  const bool store = SettingsStore == nullptr;
  if (store) CreateSettingsStore();
  constexpr int32_t kOrbitType = 52;  // a clip launcher whose pads light in the clips' colours
  SettingsStore->WriteInteger("MIDI input\\Orbit A", "Type", kOrbitType);
  SettingsStore->WriteInteger("MIDI input\\Orbit A", "Port", 5);
  SettingsStore->WriteInteger("MIDI input\\Orbit A", "Enabled", 1);
  SettingsStore->WriteInteger("MIDI output\\Orbit B", "Port", 5);
  SettingsStore->WriteInteger("MIDI output\\Orbit A", "Port", -1);
  const bool in = MIDIInputOn, out = MIDIOutputOn;
  MIDIInputOn = MIDIOutputOn = true;
  ListMIDIDevices();
  OpenMIDIInputs(-1);
  OpenMIDIOutputs(-1);
  struct TPortsBack {
    TMidiPortEnumerator* Previous;
    bool In, Out, Store;
    ~TPortsBack() {
      ClearMIDIDevices();
      SetMidiPorts(Previous);
      MIDIInputOn = In;
      MIDIOutputOn = Out;
      if (Store) FreeSettingsStore();
    }
  } back{previous, in, out, store};
  TMIDIInDevice* orbit = nullptr;
  for (const auto& d : MIDIInDevices)
    if (d->ControllerType == kOrbitType) orbit = d.get();
  ASSERT_NE(orbit, nullptr);
  orbit->StopRefreshThread();

  // Pattern 3, pure red, in track 1's first block; a channel clip in track 2's.
  SongPlaylist->Clear();
  PatternTable[3].Name = "Verse";
  const int32_t colour = PatternTable[3].Colour;
  PatternTable[3].Colour = 0x0000FF;
  TPublicChannel* channel = AddChannel(-1, 0);
  ASSERT_NE(channel, nullptr);
  channel->SetName("Kick loop");
  AddTrackClip(PatternItemRef(3), 1, 0);
  AddTrackClip(channel->HolderID() + kClipRefLow, 2, 0);
  for (int32_t i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent& e = *SongPlaylist->Item(i);
    PlaylistTrackTable[199 - e.Key].Blocks.assign(1, TLiveBlock{});
    PlaylistTrackTable[199 - e.Key].Blocks[0].Items.assign(1, e);
  }
  EXPECT_EQ(LiveBlockName(1, 0), "Verse");
  EXPECT_EQ(LiveBlockName(2, 0), "Kick loop");
  EXPECT_EQ(LiveBlockValue(1, 0), 0x0000FF);
  EXPECT_EQ(LiveBlockValue(2, 0), static_cast<int32_t>(ColorAdd(channel->Color, -20)));

  MainForm->ProcessMessageQueue();
  {
    std::lock_guard<std::mutex> l(lock);
    sent.clear();
  }
  // The track menu inserts a track below both: the refresh reaches the controller, whose
  // first pad shows the red clip.
  TQuickPopupMenu* menu = Panel->Menu->Menu;
  Panel->Repaint();
  Pump();
  const TRect& r = Panel->Rects[5].Row;
  test::ScriptMenuItemClick(menu, "&Insert one");
  {
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    ClickAt(r.Left + 20, (r.Top + r.Bottom) / 2, 1);
    Pump();
  }
  MainForm->ProcessMessageQueue();
  Pump();
  {
    std::lock_guard<std::mutex> l(lock);
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::vector<uint8_t>{0x90, 0x30, 0x25}), sent.end());
  }

  PatternTable[3].Colour = colour;
  SongPlaylist->Clear();
}

}  // namespace
}  // namespace kw
