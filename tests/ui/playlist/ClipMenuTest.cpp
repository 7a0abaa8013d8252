// The playlist's clip menu headless (injected input, scripted menus and questions): a right
// click on a clip's title bar opens it with the items of the clip's kind; its commands delete
// (with the group), chop, select regions, make clips unique, automate and crossfade audio
// clips; pattern clips merge; automation clips are made for any parameter and placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/WAVFiles.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/FXTrack.h"
#include "engine/PluginHostHooks.h"
#include "engine/ClipChannel.h"
#include "engine/PatternClips.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/vcl/Application.h"
#include "midi/RemoteControlServices.h"
#include "platform/WinHeadless.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "core/UserQuestions.h"
#include "support/ChildProcess.h"
#include "support/MenuScript.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/SnapPanel.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/ClipMenu.h"
#include "ui/playlist/PLTrackMenu.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

// Shared ground for the tests. Choose() is the usual way in: it queues the menu clicks as a
// script, then injects a right click on a clip, and the queued steps run while the popup is up.
// PrepareFor() fills the same menu without opening it, for tests that read just its items.
class ClipMenuTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The headless platform and its single 1600 by 900 screen are in place before the base fixture
    // runs and the main window is shown. The pixel positions worked out below are sent as input to
    // that screen.
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ResetAllPlaylistTracks();
    ASSERT_NE(PlaylistForm, nullptr);
    PlaylistForm->ShowAndActivate();
    Pump();
    Lanes = PlaylistForm->ClipLanes;
    ASSERT_NE(Lanes, nullptr);
    TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
    SongPlaylist->Clear();
    // A global that changes whether Delete takes one clip or its whole group. It is set off here
    // and again in TearDown, because one test turns it on.
    NoteGroupsEnabled = false;
  }
  void TearDown() override {
    // A popup left by a failed step is closed and its messages are handled before the base fixture
    // takes the windows down.
    CloseOpenQuickPopup();
    Pump();
    SongPlaylist->Clear();
    ResetAllPlaylistTracks();
    NoteGroupsEnabled = false;
    MainWindowFixture::TearDown();
  }
  // Injected input and posted messages take effect when the message queue is run, so the helpers
  // pump after each move, press and release.
  static void Pump() { Application->ProcessMessages(); }

  // An audio clip channel playing a sox-made sine of seconds.
  TPublicChannel* AudioChannel(const std::string& name, double seconds = 4) {
    // The file is mono, 16 bit, 44100 Hz, so its frame count is seconds times 44100: 1 s gives
    // 44100 frames and 31 s gives 1367100. Several tests check exactly these lengths.
    const std::string wav = Dir.File(name + ".wav");
    EXPECT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth",
                                std::to_string(seconds), "sine", "220"}));
    TPublicChannel* c = AddChannel(-1, 0);
    // The order matters: the channel becomes an audio clip, the sample is loaded, and then
    // SampleChanged and RecalcAll work from the loaded data. Clip lengths asked for later depend
    // on it.
    c->SetKind(ckAudioClip, false);
    EXPECT_EQ(LoadWAVFile(*c->Sample, wav), kWAVOk);
    c->Sample->FileName = wav;
    c->SampleChanged();
    c->RecalcAll();
    c->SetName(name);
    return c;
  }
  // Adds a clip and returns its place in the list. The place holds until the list changes: a later
  // clip at the same position may go in front of it, so callers use the index at once or search
  // again. A length of 0 or less means the clip's natural length.
  static int32_t AddClip(int32_t ref, int32_t track, int32_t pos, int32_t length = -1) {
    TPLEvent e{};
    e.SetId(ref);
    e.Pos = pos;
    // Tracks are stored upside down in the key: track 2 is key 197, track 3 is key 196. Tests that
    // build events by hand or look for a track's clip use the same sum.
    e.Key = static_cast<int16_t>(199 - track);
    // The offsets are set before the length is asked for, since GetClipLength reads the event and
    // would otherwise see a source range of zeros.
    InitPLEventOffsets(&e);
    e.Length = length > 0 ? length : GetClipLength(&e);
    return SongPlaylist->AddEvent(&e);
  }
  // A channel's clips carry its holder ID plus 0x5000 as their ID, for audio and automation
  // channels alike. Comparing a clip's ID with this value tells which channel it plays.
  static int32_t AudioRef(const TPublicChannel* c) { return c->HolderID() + 0x5000; }

  // Queues the steps that walk the menu path (a submenu's item opens it) and click the last.
  static void ScriptMenuPath(TQuickPopupMenu* menu, const std::vector<std::string>& path) {
    // Steps left from an earlier choice would run in this menu, so the queue starts empty.
    headless::ClearScript();
    for (size_t i = 0; i < path.size(); ++i) {
      // Three steps per path entry: move, press, release. The item is looked up when the step
      // runs, not when it is queued, because a submenu's window exists once the click on its
      // parent has opened it. For Chop, then Chop in beats, the second round finds Chop first and
      // then the entry inside it.
      headless::Script([menu, path, i] {
        TMenuItem* item = menu->Items();
        for (size_t k = 0; k <= i && item; ++k) item = item->Find(path[k]);
        TQuickPopupMenuWindow* w = item ? menu->WindowOf(item) : nullptr;
        // An ASSERT inside a lambda leaves just that lambda. The press and release queued after it
        // still run, at wherever the pointer was left.
        ASSERT_TRUE(w) << path[i];
        const TRect r = w->ItemScreenRect(item);
        headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      });
      headless::Script([] { headless::MouseButton(0, true); });
      headless::Script([] { headless::MouseButton(0, false); });
    }
    // The last step closes whatever is still open, so a click that missed its item does not leave
    // the menu waiting for input.
    headless::Script([] { CloseOpenQuickPopup(); });
  }
  // A right click on the title bar of the clip at index, then the menu path chosen.
  void Choose(int32_t index, const std::vector<std::string>& path) {
    // Track positions and title heights are read from the track table below, so the lanes are
    // painted first to bring them up to date.
    Lanes->Repaint();
    Pump();
    const TPLEvent* clip = SongPlaylist->Item(index);
    const TPLTrackInfo& info = PlaylistTrackTable[ClipTrack(clip)];
    // Without a title bar the click would land on the clip's body, where a right press deletes the
    // clip instead of opening the menu. The ASSERT ends this helper, not the calling test, so the
    // checks after the call still run.
    ASSERT_GT(info.TitleHeight, 0);
    const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
    // The middle of the clip keeps the click away from the handle at the left end of the title
    // bar. The row's top is then lowered by the scroll offset to get from the track list's
    // coordinates to the panel's.
    const int32_t x = PlaylistForm->View.PixelOf(clip->Pos + clip->Length / 2);
    const TPoint p = Lanes->ClientToScreen({x, info.Top - scroll + info.TitleHeight / 2});
    // The script is queued before the press, because the menu opens while the press is handled and
    // takes its input from the queue during that time.
    ScriptMenuPath(Menu()->Menu, path);
    // The watchdog stays alive for the whole click, up to the end of this function, and so covers
    // the time the menu is open.
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(1, true);
    Pump();
    headless::MouseButton(1, false);
    Pump();
  }
  TEEAUMenu* Menu() {
    // The menu is made on first use and stored in Lanes, so the object the tests script and
    // inspect is the one the lanes open on a click.
    if (!Lanes->ClipMenu) Lanes->ClipMenu = new TEEAUMenu(Lanes);
    return Lanes->ClipMenu;
  }
  void PrepareFor(int32_t index) {
    // The menu gets its own copy of the clip besides the index. Prepare runs last because it
    // builds the items from these two.
    Menu()->Clip = *SongPlaylist->Item(index);
    Menu()->ClipIndex = index;
    Menu()->Prepare();
  }
  TEventPanel_AU* Lanes = nullptr;
  test::TTempDir Dir;
};

TEST_F(ClipMenuTest, ItsItemsFollowTheClipsKind) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TPublicChannel* audio = AudioChannel("Loop");
  TPublicChannel* automation = CreateAutomationClip(kMainVolumeID);
  ASSERT_NE(automation, nullptr);
  PatternTable[4].Name = "Named";  // a name counts as content
  struct Case {
    int32_t ref;
    const char* heading;
    const char* source;
    bool audioItems;
  };
  const Case cases[] = {
      {AudioRef(audio), "-Audio clip", "&Select source channel", true},
      {AudioRef(automation), "-Automation clip", "&Select source channel", false},
      {static_cast<int32_t>(PatternItemRef(7)), "-Pattern clip", "&Select source pattern", false},
  };
  for (const Case& c : cases) {
    // The list is emptied for each kind, so the index returned by AddClip is the sole clip and the
    // items shown can come from no other.
    SongPlaylist->Clear();
    PrepareFor(AddClip(c.ref, 2, 0, 384));
    TEEAUMenu& m = *Menu();
    EXPECT_EQ(m.SourceHeading->Caption(), c.heading);
    EXPECT_EQ(m.SourceMenu->Caption(), c.source);
    // These eight items are visible for audio clips and hidden for both other kinds. The envelope
    // item, checked after them, is hidden for all three.
    for (TMenuItem* item : {m.ChopMenu, m.SampleHeading, m.UniqueSampleItem, m.EditSampleItem, m.AutomateMenu,
                            m.CrossfadeMenu, m.DetectItem, m.FitItem})
      EXPECT_EQ(item->Visible(), c.audioItems) << c.heading << " " << item->Caption();
    EXPECT_FALSE(m.EnvelopeItem->Visible());
  }
  // The pattern rows: patterns with content or a name, and the clip's own.
  std::vector<int32_t> rows;
  // The menu still holds the last case, the clip of pattern 7. Each row's Tag is a pattern number:
  // 4 is listed for its name, 7 because the clip plays it though it is empty, and 5, empty and
  // unnamed, is left out.
  for (int32_t i = 0; i < Menu()->SourceMenu->Count(); ++i) rows.push_back(static_cast<int32_t>(Menu()->SourceMenu->Items(i)->Tag));
  EXPECT_NE(std::find(rows.begin(), rows.end(), 4), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), 7), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), 5), rows.end());
  // The pattern table is global and TearDown does not clear it, so the name is taken back here.
  PatternTable[4].Name.clear();

  // Overlapping audio clips of other sources: 256 rows at most.
  SongPlaylist->Clear();
  TPublicChannel* other = AudioChannel("Other", 1);
  // The 300 clips start at ticks 0 to 299 and are 96 long, so the last ends at 395, well inside
  // the 3840 ticks of the clip prepared below. All of them overlap it, which is more than the row
  // limit.
  for (int i = 0; i < 300; ++i) AddClip(AudioRef(other), 2 + i % 150, i, 96);
  AddClip(AudioRef(other), 3, 5000, 96);  // after it: not listed
  PrepareFor(AddClip(AudioRef(audio), 1, 0, 3840));
  EXPECT_EQ(Menu()->CrossfadeMenu->Count(), kMaxCrossfadeRows);
}

TEST_F(ClipMenuTest, ARightClickOnTheTitleBarDeletesTheGroupWithGroupsOnAndTheClipAloneOff) {
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 0, 384);
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 3, 0, 384);
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 4, 0, 384);
  // Two of the three clips share group 5, and clip 0 is one of them. Deleting it with groups off
  // must leave its partner. Which track item 0 is on is not fixed, as all three clips start at
  // tick 0.
  for (int i = 0; i < 2; ++i) SongPlaylist->Item(i)->Group = 5;
  const int32_t undos = UndoCount();
  const size_t flashes = Lanes->Flashes().size();
  Choose(0, {"Delete"});
  ASSERT_NE(Lanes->ClipMenu, nullptr);
  EXPECT_EQ(SongPlaylist->Count, 2) << "groups off: the clip alone";
  // The deletion is one undo step.
  EXPECT_EQ(UndoCount(), undos + 1);
  // Each deleted clip flashes out where it was (the fade may have ended some earlier ones).
  ASSERT_GE(Lanes->Flashes().size(), 1u);
  // The flash tells which track lost its clip, since the list order does not. The loop below then
  // checks that no remaining clip is on that track.
  const int32_t gone = Lanes->Flashes().back().Track;
  for (int i = 0; i < SongPlaylist->Count; ++i) EXPECT_NE(199 - SongPlaylist->Item(i)->Key, gone) << "the deleted clip's";
  EXPECT_LE(Lanes->Flashes().size(), flashes + 1);
  // Groups on: its group goes.
  for (int i = 0; i < SongPlaylist->Count; ++i) SongPlaylist->Item(i)->Group = 5;
  // The remaining two clips are both in group 5 by now, so one Delete must empty the playlist.
  NoteGroupsEnabled = true;
  Choose(0, {"Delete"});
  EXPECT_EQ(SongPlaylist->Count, 0);
  ASSERT_GE(Lanes->Flashes().size(), 2u);
  // The newest two flashes belong to this deletion. Their order is not fixed, so they are sorted
  // and compared with tracks 2, 3 and 4 less the one deleted first: if that was 3, the pair must
  // be 2 and 4.
  std::vector<int32_t> last{Lanes->Flashes()[Lanes->Flashes().size() - 2].Track, Lanes->Flashes().back().Track};
  std::sort(last.begin(), last.end());
  std::vector<int32_t> group{2, 3, 4};
  group.erase(std::find(group.begin(), group.end(), gone));
  EXPECT_EQ(last, group);
}

TEST_F(ClipMenuTest, TheFourthButtonOpensTheMenuAnywhereOnAClipAndARightPressOnTheBodyDeletesAlone) {
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 0, 384);
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 768, 384);
  Lanes->Repaint();
  Pump();
  const TPLTrackInfo& info = PlaylistTrackTable[2];
  ASSERT_GT(info.TitleHeight, 0);
  const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
  // A point halfway down the part of the row below the title bar, where the right button and the
  // fourth button act differently.
  const int32_t body = info.Top - scroll + info.TitleHeight + (info.Height - info.TitleHeight) / 2;
  // Presses and releases a button on the clip body at a tick. The vertical place is worked out
  // once, which is enough as both clips are on track 2.
  auto press = [&](int32_t tick, int32_t button) {
    const TPoint p = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(tick), body});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  };
  {
    ScriptMenuPath(Menu()->Menu, {"Delete"});
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    // Tick 192 is the middle of the first clip, which runs from 0 to 384. Button 4 opens the menu
    // here although the point is below the title bar.
    press(192, 4);
  }
  ASSERT_EQ(SongPlaylist->Count, 1) << "the menu's Delete took the first clip";
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 768);
  // A right press below the title bar deletes the clip without a menu.
  headless::ClearScript();
  {
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    // Tick 960, the middle of the clip at 768. The script was emptied before, so no queued click
    // could do the deleting: the press itself must.
    press(768 + 192, 1);
  }
  EXPECT_EQ(SongPlaylist->Count, 0);
}

TEST_F(ClipMenuTest, ALeftPressOnTheTitleHandleOpensTheMenuAndTheHeldRightButtonPicksWhereItIsReleased) {
  const TPLTrackInfo& info = PlaylistTrackTable[2];
  // One row per way of pressing. Opens and Deleted are the expected results, and the middle row is
  // the counterexample: the same button a little further along the title bar must leave the clip
  // alone.
  struct TCase {
    const char* Name;
    int32_t Button;     // 0 left, 1 right
    bool OnHandle;      // else the middle of the title bar
    bool ReleaseOnItem;  // the right button is released on "Delete" while the menu is open
    bool Opens;
    bool Deleted;
  } cases[] = {
      {"a left press on the handle opens the menu; a click on Delete runs it", 0, true, false, true, true},
      {"a left press on the title bar beside the handle opens nothing", 0, false, false, false, false},
      {"a right press on the title bar; its release on Delete runs it", 1, false, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SongPlaylist->Clear();
    // Four bars make the clip long enough that its middle, at two bars, is clear of the handle at
    // its left end.
    AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 0, 4 * TicksPerBar);
    Lanes->Repaint();
    Pump();
    ASSERT_GT(info.TitleHeight, 0);
    // The handle's rectangle is in the panel's client coordinates. It is asked for after the
    // repaint, in each round, because the clip is new each time.
    const TRect handle = Lanes->TitleHandle(0);
    EXPECT_EQ(handle.Right - handle.Left, info.TitleHeight) << "as wide as the title bar is high";
    const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
    const int32_t y = info.Top - scroll + info.TitleHeight / 2;
    const int32_t x = c.OnHandle ? (handle.Left + handle.Right) / 2 : PlaylistForm->View.PixelOf(2 * TicksPerBar);
    if (c.OnHandle) {
      // The state glyph fills the handle's middle in the title's text colour; the bar's far end is bare.
      const TPoint mid = Lanes->ClientToScreen({(handle.Left + handle.Right) / 2, y});
      const TPoint bare = Lanes->ClientToScreen({PlaylistForm->View.PixelOf(4 * TicksPerBar) - 6, y});
      EXPECT_NE(headless::ScreenPixel(mid.X, mid.Y), headless::ScreenPixel(bare.X, bare.Y));
    }
    bool opened = false;
    TTrackButton track = TTrackButton::tbLeftButton;
    TQuickPopupMenu* menu = Menu()->Menu;
    headless::ClearScript();
    // The first step just looks: it notes whether a menu is up and which button it tracks, before
    // the later steps close it. If nothing opened, the flag stays false.
    headless::Script([&] {
      opened = IsQuickPopupOpen();
      track = menu->TrackButton;
    });
    // With the right button still held, the script moves to Delete and lets the button go there.
    // That release is the choice, so no extra press is queued.
    if (c.ReleaseOnItem) {
      headless::Script([menu] {
        TMenuItem* item = menu->Items()->Find("Delete");
        const TRect r = menu->WindowOf(item)->ItemScreenRect(item);
        headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      });
      headless::Script([] { headless::MouseButton(1, false); });
    } else if (c.Opens) {
      headless::Script([menu] {
        TMenuItem* item = menu->Items()->Find("Delete");
        const TRect r = menu->WindowOf(item)->ItemScreenRect(item);
        headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      });
      headless::Script([] { headless::MouseButton(0, true); });
      headless::Script([] { headless::MouseButton(0, false); });
    }
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog watchdog(PlaylistForm->Handle());
      const TPoint p = Lanes->ClientToScreen({x, y});
      headless::MouseMove(p.X, p.Y);
      Pump();
      if (c.OnHandle) {
        EXPECT_EQ(Lanes->Cursor(), 207) << "the handle's cursor";
      }
      headless::MouseButton(c.Button, true);
      Pump();
      // In the held case the script has already released the button over the item. A second
      // release here would be an input no user could make.
      if (!c.ReleaseOnItem) headless::MouseButton(c.Button, false);
      Pump();
    }
    // The steps capture locals of this round by reference. Any that did not run are dropped before
    // those locals go out of scope.
    headless::ClearScript();
    EXPECT_EQ(opened, c.Opens);
    if (c.Opens) {
      EXPECT_EQ(track, c.Button == 1 ? TTrackButton::tbRightButton : TTrackButton::tbLeftButton)
          << "the right button tracks a menu its press opened";
    }
    // The playlist is the proof that the choice ran: it is empty after Delete and still holds its
    // one clip where nothing opened.
    EXPECT_EQ(SongPlaylist->Count, c.Deleted ? 0 : 1);
  }
}

TEST_F(ClipMenuTest, TheMenuWindowWearsItsClipsColour) {
  // The colours live in the global pattern table, so both are kept and put back at the end.
  const auto kept1 = PatternTable[1].Colour, kept2 = PatternTable[2].Colour;
  PatternTable[1].Colour = 0x2020C8;  // 0x00BBGGRR: red
  PatternTable[2].Colour = 0xC82020;  // blue
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 0, 4 * TicksPerBar);
  AddClip(static_cast<int32_t>(PatternItemRef(2)), 3, 0, 4 * TicksPerBar);
  for (int32_t index : {0, 1}) {
    // The lanes' own colour for the clip is the reference, so the check follows whatever
    // GetItemColor makes of the pattern's colour.
    const uint32_t colour = Lanes->GetItemColor(*SongPlaylist->Item(index));
    // Of clips at one position the one added last stands first in the list: the pattern tells
    // which clip this is.
    const bool redClip = SongPlaylist->Item(index)->Id() == static_cast<int32_t>(PatternItemRef(1));
    uint32_t back = 0, pixel = 0;
    TQuickPopupMenu* menu = Menu()->Menu;
    headless::ClearScript();
    // This step runs while the menu is on screen, as its window is gone afterwards. It saves the
    // background colour the menu was given and a pixel actually painted. Both stay 0 if the step
    // does not run.
    headless::Script([&, menu] {
      TQuickPopupMenuWindow* w = menu->Windows().empty() ? nullptr : menu->Windows().front();
      ASSERT_NE(w, nullptr);
      back = w->Props().BackColor;
      // Inside the left border, beside the items' text.
      pixel = headless::ScreenPixel(w->Left() + w->Props().BorderWidth + 1, w->Top() + w->Height() / 2);
    });
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog watchdog(PlaylistForm->Handle());
      // The menu is opened directly for the index, with no mouse press. The queued steps read it
      // and close it before the results are compared.
      Lanes->OpenClipMenu(index);
    }
    headless::ClearScript();
    TQuickMenuProp expected;
    // The expected background comes from the same property class the menu uses. The mask drops the
    // top byte and keeps the three colour bytes.
    expected.SetBaseColor(colour & 0xFFFFFFu);
    EXPECT_EQ(back, expected.BackColor) << index;
    // The screen shows its hue: red over blue for the red clip, and the other way round.
    const int32_t red = int32_t(pixel >> 16 & 0xFF), blue = int32_t(pixel & 0xFF);
    if (redClip) EXPECT_GT(red, blue) << std::hex << pixel;
    else EXPECT_GT(blue, red) << std::hex << pixel;
  }
  PatternTable[1].Colour = kept1;
  PatternTable[2].Colour = kept2;
}

TEST_F(ClipMenuTest, EditSampleOpensTheClipsSampleInTheAudioEditorAndPitchCorrectionFindsNoPlugin) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // The hooks are global. The previous ones are kept and set again at the end, so later tests see
  // the host as it was.
  TPluginHostHooks* previous = SetPluginHostHooks(&PluginWindowHooks());
  TPublicChannel* audio = AudioChannel("Loop", 1);
  // A one-second sample would not be streamed by itself. The flag is set by hand so that the check
  // below shows the editor command clearing it.
  audio->Sample->StreamFromDisk = true;
  AddClip(AudioRef(audio), 2, 0);
  Choose(0, {"&Edit sample"});
  ASSERT_NE(AudioEditor, nullptr);
  EXPECT_EQ(AudioEditor->Caption(), "Audio editor - Loop");
  EXPECT_EQ(AudioEditor->Sample().Length, 44100);
  EXPECT_FALSE(audio->Sample->StreamFromDisk) << "read into memory for the editor";
  // The pitch corrector is no plugin of this program: its slot stays empty, and the hint says so.
  TAudioEditorForm* editor = AudioEditor;
  // The hint is emptied first, so the text found below must come from this command and not from an
  // earlier one.
  ShowHintBarText("");
  Choose(0, {"&Pitch-correct sample"});
  EXPECT_NE(HintBarText().find("The pitch-correction editor is not available"), std::string::npos) << HintBarText();
  EXPECT_EQ(AudioEditor, editor);
  // Every slot of every mixer track is looked at, so the plugin would be found wherever it had
  // been put. MixerSlot may give null, and such slots are skipped.
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    for (int32_t slot = 0; slot < kMixerSlots; ++slot)
      if (TPluginRack* rack = MixerSlot(t, slot)) {
        EXPECT_NE(rack->PluginName, kPitchCorrectorPlugin) << t << " " << slot;
      }
  // The modified mark is dropped so that the editor holds no unsaved change when the window is
  // taken down.
  AudioEditor->Editor->AudioModified = false;
  SetPluginHostHooks(previous);
}

TEST_F(ClipMenuTest, ALongFileKeptOnDiskLeavesItOnlyForAnEditorThatOpens) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TPluginHostHooks* previous = SetPluginHostHooks(&PluginWindowHooks());
  // With "stream long files" on, a 16-bit file of 30 s or more stays on disk when it loads.
  const TStreamLongFilesScope streamLong(true);
  // At 31 s the file is just over the 30 s limit, so it is left on disk while the scope above is
  // in force. The two ASSERTs confirm that start, without which the later checks would prove
  // nothing.
  TPublicChannel* audio = AudioChannel("Long", 31);
  ASSERT_TRUE(audio->Sample->StreamFromDisk);
  ASSERT_FALSE(audio->Sample->IsInMemory());
  AddClip(AudioRef(audio), 2, 0);
  // The pitch corrector does not open: the sample is not read in for nothing.
  Choose(0, {"&Pitch-correct sample"});
  // A command that ends without an editor must leave the sample as it found it: still streamed,
  // with no data in memory.
  EXPECT_TRUE(audio->Sample->StreamFromDisk);
  EXPECT_FALSE(audio->Sample->IsInMemory());
  // The audio editor opens: the sample is read into memory, and the reader keeps it there.
  Choose(0, {"&Edit sample"});
  ASSERT_NE(AudioEditor, nullptr);
  EXPECT_FALSE(audio->Sample->StreamFromDisk);
  EXPECT_TRUE(audio->Sample->IsInMemory());
  // 31 s at 44100 Hz is 1367100 frames. The whole file was read in, not just a part of it.
  EXPECT_EQ(audio->Sample->Length, 31 * 44100);
  EXPECT_TRUE(StreamLongFiles) << "the setting stays as it was";
  AudioEditor->Editor->AudioModified = false;
  SetPluginHostHooks(previous);
}

TEST_F(ClipMenuTest, AnOlderProjectFileOpensWithItsPatternInstancesTurnedIntoClips) {
  // The text written into saved files as their version is a global that the loop changes, so the
  // real one is kept here.
  const std::string kept = ProgramVersionText;
  struct TCase {
    const char* Version;  // the version the file is written as
    bool Converted;
  } cases[] = {{"11.0.0", true}, {"11.5.12", true}, {"11.5.13", false}, {"12.0.0", false}};
  // The cases sit on both sides of the limit: a file marked 11.5.12 is converted when opened and
  // one marked 11.5.13 is not. The song itself is the same in each round.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    ClearPlaylistAndPatterns();
    ResetAllPlaylistTracks();
    for (int p : {1, 2}) {
      PatternNoteChannel(p, true)->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, DefaultNoteBytes);
      UpdatePatternLength(p);
    }
    // Instances of patterns 1 and 2, as songs of the older versions arrange them.
    for (auto [p, pos] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{1, 2 * TicksPerBar}}) {
      TPLEvent e{};
      e.SetId(static_cast<int32_t>(kPatternBlockRef));
      // An instance names its pattern through its key, while its ID is the same for all patterns:
      // pattern 1 is key 998, pattern 2 is key 997. A pattern clip does the reverse, with the
      // pattern in its ID and the track in its key.
      e.Key = static_cast<int16_t>(999 - p);
      e.Pos = pos;
      // The length was set by UpdatePatternLength in the loop above, which must therefore come
      // before the instances are made.
      e.Length = PatternTable[p].Length;
      InitPLEventOffsets(&e);
      SongPlaylist->AddEvent(&e);
    }
    const std::string file = Dir.File(std::string("older-") + c.Version + ".kwp");
    ProgramVersionText = c.Version;
    const int32_t written = KwPSaveToFile(file, kwpProject, nullptr, false);
    // The real version is back before the result is checked, so a failed save cannot leave the old
    // text for the next test.
    ProgramVersionText = kept;
    ASSERT_EQ(written, kKwPDone);
    // Memory is emptied after saving, so the events and track settings checked below must come
    // from opening the file.
    ClearPlaylistAndPatterns();
    ResetAllPlaylistTracks();
    // With the project marked unmodified, opening the file has no changes to ask about.
    SetProjectModified(false);
    ASSERT_TRUE(MainForm->OpenFile(file));
    ASSERT_EQ(SongPlaylist->Count, 3);
    int32_t clips = 0;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* e = SongPlaylist->Item(i);
      if (!IsPatternItemRef(e->Reference())) continue;
      ++clips;
      EXPECT_EQ(ClipTrack(e), RefPattern(e->Reference())) << "pattern n on track n";
    }
    // The event count is 3 either way. What differs is the kind: all three are pattern clips after
    // conversion, and none is when the file is new enough.
    EXPECT_EQ(clips, c.Converted ? 3 : 0);
    for (int t : {1, 2}) {
      EXPECT_EQ(PlaylistTrackTable[t].LockToContent, c.Converted) << t;
      if (c.Converted) {
        EXPECT_EQ(PlaylistTrackTable[t].Icon, 92) << t;
      }
    }
  }
  ClearPlaylistAndPatterns();
}

TEST_F(ClipMenuTest, ChopInBeatsAndStuttersFromTheMenuAndFullRegion) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TPublicChannel* audio = AudioChannel("Loop");
  TPLEvent e{};
  e.SetId(AudioRef(audio));
  e.Key = 197;
  InitPLEventOffsets(&e);
  // The clip plays the first four beats of its sample, so a chop at each beat must give four
  // pieces. The length is taken afterwards, since it follows from the range.
  SetClipSourceRange(&e, 4 * TicksPerBeat, 0);
  e.Length = GetClipLength(&e);
  SongPlaylist->AddEvent(&e);
  Choose(0, {"Chop", "Chop in beats"});
  ASSERT_EQ(SongPlaylist->Count, 4);
  for (int i = 0; i < 4; ++i) {
    double s, end;
    GetClipSourceRange(SongPlaylist->Item(i), s, end);
    // Piece i starts i beats into the sample. One tick of tolerance covers the rounding in the
    // conversion to and from the stored offsets.
    EXPECT_NEAR(s, i * TicksPerBeat, 1);
    // Bit 0x80 marks a selected clip: the pieces come out selected.
    EXPECT_TRUE(SongPlaylist->Item(i)->FlagsByte & 0x80);
  }
  // "Full" gives a piece its whole sample back.
  Choose(1, {"Select region", "Full"});
  // A negative start offset means the clip has no range and plays its whole sample. All the clips
  // are searched, so the check does not rely on the piece keeping its index.
  bool whole = false;
  for (int i = 0; i < SongPlaylist->Count; ++i) whole |= SongPlaylist->Item(i)->StartOffsetF() < 0;
  EXPECT_TRUE(whole);

  SongPlaylist->Clear();
  // The list keeps its own copy, so the local event still describes the unchopped four beats and
  // can be added again.
  SongPlaylist->AddEvent(&e);
  Choose(0, {"Chop", "Stutter 1"});
  EXPECT_EQ(SongPlaylist->Count, 8);
  EXPECT_EQ(HintBarText(), "Chopped into 8 pieces");
}

// Auto-slicing from the menu analyses the clip's sample while the song lock stays free (the
// player takes it every tick); only the finished pieces are swapped in under it.
TEST_F(ClipMenuTest, AutoSlicingAnalysesTheSampleWithTheSongLockFree) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TPublicChannel* audio = AudioChannel("Hits", 2);
  AddClip(AudioRef(audio), 2, 0);
  std::string caption;
  bool free = false;
  // The progress callback is the one point where the test can look in while the analysis runs. It
  // captures locals by reference and is global, so it is taken off right after the command.
  ThreadProgress.OnProgress = [&](void*, int32_t, int32_t) {
    caption = ThreadProgress.Caption;
    // The lock is tried from another thread, as the player would. Tried on this thread, a
    // recursive lock already held here would still be granted, and the check would pass wrongly.
    std::thread player([&] {
      // A refused lock leaves the flag as it was, so it ends up true if at least one progress call
      // found the lock free. It is released at once, and the join makes the flag ready to read.
      if (!SongLock().try_lock()) return;
      free = true;
      SongLock().unlock();
    });
    player.join();
  };
  Choose(0, {"Chop", "&Medium auto-slicing"});
  ThreadProgress.OnProgress = nullptr;
  EXPECT_EQ(caption, "Slicing: " + audio->Sample->FileName);
  EXPECT_TRUE(free);
}

TEST_F(ClipMenuTest, MakeUniqueAsksOnlyForTheOnlyClipAndTwinsAutomationLinks) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TPublicChannel* automation = CreateAutomationClip(kMainVolumeID);
  ASSERT_NE(automation, nullptr);
  automation->SetName("Vol");
  const int32_t old = automation->Index;
  AddClip(AudioRef(automation), 2, 0, 384);
  test::TScriptedMsgBox box;
  // The box hands out these answers and records what was shown. Just one is given, as the later
  // commands in this test must ask nothing.
  box.Answers = {IDNO};
  Choose(0, {"&Make unique"});
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0],
            "Confirm|This clip is not used anywhere else in the playlist, do you want to make it unique anyway?");
  EXPECT_EQ(SongPlaylist->Item(0)->Id(), AudioRef(automation)) << "No keeps it";
  // Used elsewhere: nothing asked; the new channel follows the old with its links twinned.
  AddClip(AudioRef(automation), 3, 0, 384);
  // The count is taken before the second try, which must add exactly one channel, placed straight
  // after the old one at old + 1.
  const int32_t channels = ChanList().Count();
  Choose(0, {"&Make unique"});
  EXPECT_EQ(box.Shown.size(), 1u);
  ASSERT_EQ(ChanList().Count(), channels + 1);
  TPublicChannel* copy = ChanList().GetChannel(old + 1);
  EXPECT_EQ(copy->GetName(1), "Vol #2");
  int32_t ids[2] = {SongPlaylist->Item(0)->Id(), SongPlaylist->Item(1)->Id()};
  // Exactly one of the two clips moves to the copy. Both start at tick 0, so the list order does
  // not say which index it has: the two comparisons must differ.
  EXPECT_TRUE((ids[0] == AudioRef(copy)) != (ids[1] == AudioRef(copy)));
  int32_t twins = 0;
  // A twinned link has the new channel as its controller and still drives the main volume. One
  // such link is expected, matching the single link of the original.
  for (auto& link : InternalLinks) twins += link->ControllerKey == copy->HolderID() && link->EventID == kMainVolumeID;
  EXPECT_EQ(twins, 1);

  // "as sample" without a range acts as "&Make unique".
  TPublicChannel* audio = AudioChannel("Loop");
  // The automation clips are removed, so the two clips of the loop are alone in the list and index
  // 0 is one of them. Two clips also mean the sample is used elsewhere, so no question is due.
  SongPlaylist->Clear();
  AddClip(AudioRef(audio), 2, 0, 384);
  AddClip(AudioRef(audio), 3, 0, 384);
  const int32_t before = ChanList().Count();
  Choose(0, {"Make &unique as sample"});
  EXPECT_EQ(ChanList().Count(), before + 1);
  EXPECT_EQ(box.Shown.size(), 1u) << "no dialog, no question";
}

// Answers the save dialog with a file of the test's folder.
class TSaveAnswer : public TUserQuestions {
 public:
  // The object installs itself for as long as it lives and puts the previous answerer back when
  // destroyed. Such objects must therefore go away in reverse order, which local variables do by
  // themselves.
  explicit TSaveAnswer(std::string file) : File(std::move(file)) { Previous = SetUserQuestions(this); }
  ~TSaveAnswer() override { SetUserQuestions(Previous); }
  bool FileDialog(bool save, const std::string& caption, const std::string&, int32_t&, std::string& fileName) override {
    // The name passed in is the program's proposal. It is recorded before it is overwritten with
    // the answer, so a test can check both. An open dialog is recorded too, but answered as
    // cancelled.
    Asked.push_back(caption + "|" + fileName);
    if (!save) return false;
    fileName = File;
    return true;
  }
  std::string File;
  std::vector<std::string> Asked;
  TUserQuestions* Previous = nullptr;
};

TEST_F(ClipMenuTest, MakeUniqueAsSampleWritesTheClipsSecondAsItsOwnFile) {
  if (test::FindProgram("soxi").empty()) GTEST_SKIP() << "sox is not installed";
  TPublicChannel* audio = AudioChannel("Loop");
  const int32_t index = AddClip(AudioRef(audio), 2, 0, 384);
  TPLEvent* clip = SongPlaylist->Item(index);
  // The offsets of an audio clip are in milliseconds: 1000 to 2000 is the second second of the
  // four-second sample. That is 44100 frames at 44100 Hz, the number checked in the written file
  // and in the new channel's sample.
  clip->SetStartOffsetF(1000.0f);
  clip->SetEndOffsetF(2000.0f);
  // The length passed to AddClip no longer fits once the range has changed, so it is worked out
  // again from the range.
  clip->Length = GetClipLength(clip);
  test::TScriptedMsgBox box;
  box.Answers = {IDYES};
  TSaveAnswer save(Dir.File("part.wav"));
  const int32_t channels = ChanList().Count();
  Choose(index, {"Make &unique as sample"});
  ASSERT_EQ(save.Asked.size(), 1u);
  EXPECT_EQ(save.Asked[0], "Save sample selection|" + Dir.File("Loop - Part_1.wav")) << "the located name proposed";
  std::string frames;
  ASSERT_TRUE(test::RunToolOutput("soxi", {"-s", Dir.File("part.wav")}, frames));
  EXPECT_EQ(std::stoi(frames), 44100);
  ASSERT_EQ(ChanList().Count(), channels + 1);
  TPublicChannel* copy = ChanList().GetChannel(audio->Index + 1);
  EXPECT_EQ(SongPlaylist->Item(0)->Id(), AudioRef(copy));
  EXPECT_LT(SongPlaylist->Item(0)->StartOffsetF(), 0) << "the new sample played whole";
  EXPECT_EQ(copy->Sample->Length, 44100);
}

TEST_F(ClipMenuTest, CrossfadeAndVolumeAutomationOfAudioClips) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TPublicChannel* a = AudioChannel("A");
  TPublicChannel* b = AudioChannel("B");
  // A runs from beat 0 to 4 and B from beat 2 to 6, so they overlap from 2 to 4. The crossfade
  // clip checked below must start at beat 2 and be two beats long.
  AddClip(AudioRef(a), 1, 0, 4 * TicksPerBeat);
  AddClip(AudioRef(b), 2, 2 * TicksPerBeat, 4 * TicksPerBeat);
  // Four beats of each sample (the whole one would take the sample's length at the next
  // tempo refresh).
  for (int i = 0; i < SongPlaylist->Count; ++i) SetClipSourceRange(SongPlaylist->Item(i), 4 * TicksPerBeat, 0);
  const int32_t channels = ChanList().Count();
  Choose(0, {"Cross&fade with", "B"});
  ASSERT_EQ(ChanList().Count(), channels + 1);
  ASSERT_NE(PlaylistForm->PLClipSelect, nullptr);
  EXPECT_EQ(PlaylistForm->PLClipSelect->Value(), 1) << "the clip focus turns to automation clips";
  // Channels count from 0, so the old count is the index of the channel just added at the end.
  TPublicChannel* fade = ChanList().GetChannel(channels);
  EXPECT_EQ(fade->GetName(1), "A to B crossfade");
  const TMEnvPoints& points = fade->Articulator->Envelope->Points;
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points[0].Value, 1.0f) << "A starts first: it fades out";
  EXPECT_EQ(points[1].Value, 0.0f);
  std::vector<std::string> formulas;
  // Links are picked by their controller, the new fade channel. Holder ID plus 17 is a channel's
  // volume event: one link must go to A and one to B. An unexpected target would show as a
  // question mark in the comparison.
  for (auto& link : InternalLinks)
    if (link->ControllerKey == fade->HolderID())
      formulas.push_back((link->EventID == a->HolderID() + 17 ? "A " : link->EventID == b->HolderID() + 17 ? "B " : "? ") +
                         (link->Formula ? link->Formula->Text() : std::string()));
  std::sort(formulas.begin(), formulas.end());
  EXPECT_EQ(formulas, (std::vector<std::string>{"A 0.5*Tension(Input,10)", "B 0.5-0.5*Tension(Input,-10)"}));
  // The new clip's index is not known in advance, so the list is searched for the clip that plays
  // the fade channel.
  int32_t clipIndex = -1;
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (SongPlaylist->Item(i)->Id() == AudioRef(fade)) clipIndex = i;
  ASSERT_GE(clipIndex, 0);
  EXPECT_EQ(SongPlaylist->Item(clipIndex)->Pos, 2 * TicksPerBeat);
  EXPECT_NEAR(SongPlaylist->Item(clipIndex)->Length, 2 * TicksPerBeat, 1);

  // Volume: the level doubled (at least 1), the channel's own value 6400.
  const float level = static_cast<float>(GetEventValueNorm(a->HolderID() + 17, kNoEvent, false));
  // The focus is set back to 0, so that the value 1 after the next command shows a fresh switch
  // and not the one left by the crossfade.
  PlaylistForm->PLClipSelect->SetValue(0, true);
  Choose(0, {"&Automate", "&Volume"});
  EXPECT_EQ(PlaylistForm->PLClipSelect->Value(), 1);
  TPublicChannel* volume = ChanList().GetChannel(ChanList().Count() - 1);
  EXPECT_EQ(volume->Kind, ckAutomation);
  // The envelope starts at twice the channel's level but not below 1: a level of 0.3 gives 1, a
  // level of 0.8 gives 1.6. The level was read before the command, as the new link may change it.
  EXPECT_NEAR(volume->Articulator->Envelope->Points[0].Value, std::max(1.0f, 2 * level), 1e-4);
  EXPECT_EQ(volume->Volume, 6400);
}

TEST_F(ClipMenuTest, ATempoAutomationClipSpansSixtyToOneEightyBeatsPerMinuteOverTheSelection) {
  PlaylistForm->SetTimeSelection(384, 1152, false);
  const int32_t channels = ChanList().Count();
  TPublicChannel* tempo = CreateAutomationClip(kTempoID, std::string(), true);
  ASSERT_NE(tempo, nullptr);
  EXPECT_EQ(ChanList().Count(), channels + 1);
  // An automation channel has no sound of its own and keeps the ends of its parameter's range in
  // these two fields, the lower one in Panning and the upper one in Volume, on a scale of 12800.
  EXPECT_EQ(tempo->Panning, 1250) << "the minimum";
  EXPECT_EQ(tempo->Volume, 4250) << "the maximum";
  EXPECT_EQ(GetChannelFilterGroupName(tempo->FilterGroup), "Automation");
  const uint32_t c = tempo->Color;
  // The lowest byte of a stored colour is red, then green, then blue, so the three numbers read as
  // red, green and blue.
  EXPECT_EQ((std::vector<uint32_t>{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}), (std::vector<uint32_t>{142, 115, 96}));
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongPlaylist->Item(0)->Id(), AudioRef(tempo));
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 384);
  // The selection runs from tick 384 to 1152, which is 768 ticks. One tick is allowed for
  // rounding.
  EXPECT_NEAR(SongPlaylist->Item(0)->Length, 768, 1);
  // Without a selection: from the song start to the content's end, at least a bar.
  PlaylistForm->SetTimeSelection(0, 0, false);
  SongPlaylist->Clear();
  TPublicChannel* second = CreateAutomationClip(kMainSwingID, std::string(), true);
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongPlaylist->Item(0)->Id(), AudioRef(second));
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 0);
  // The expected length is the content's length but not less than one bar, so a song without
  // content still gets a clip that can be seen and edited.
  EXPECT_NEAR(SongPlaylist->Item(0)->Length, std::max(PlaylistForm->ContentLength, TicksPerBar), 1);
}

TEST_F(ClipMenuTest, PatternClipsMergeIntoOneNamedPatternOrReportTooFew) {
  auto fill = [](int32_t p, const std::string& name) {
    PatternTable[p].Name = name;
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, DefaultNoteBytes);
    // The pattern's length is brought up to date after the note is added. Clips added without a
    // length take theirs from it.
    UpdatePatternLength(p);
  };
  fill(1, "Bass");
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 0);
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 4 * TicksPerBar);
  // An entry is put into the history first, so that the single "Last reset" found after the merge
  // shows the old entry was cleared.
  SaveUndo("something", 3);
  EXPECT_TRUE(MergePatternClips(false));
  ASSERT_EQ(SongPlaylist->Count, 1);
  // The merged pattern takes the place right after the smallest one merged: clips of pattern 1
  // give pattern 2. Its name is the source's with a number, since there was a single source.
  EXPECT_EQ(SongPlaylist->Item(0)->Reference(), PatternItemRef(2));
  EXPECT_EQ(PatternTable[2].Name, "Bass #2");
  EXPECT_EQ(UndoCount(), 1) << "the merge clears the undo history";
  ASSERT_NE(UndoItemAt(0), nullptr);
  EXPECT_EQ(UndoItemAt(0)->Name, "Last reset");
  // The history goes on after it.
  SaveUndo("after the merge", 3);
  EXPECT_EQ(UndoCount(), 2);
  // Index 0 is the newest entry, so the new step stands in front of the reset entry.
  EXPECT_EQ(UndoItemAt(0)->Name, "after the merge");

  // Two patterns: "Merged clips". One clip: the error, nothing changed.
  fill(5, "Lead");
  AddClip(static_cast<int32_t>(PatternItemRef(5)), 3, 0);
  SongPlaylist->DeselectAll();  // the merged clip came selected
  EXPECT_TRUE(MergePatternClips(false));
  // The clips play patterns 2 and 5 here, so the new one is pattern 3. With two different sources
  // it gets the general name.
  EXPECT_EQ(PatternTable[3].Name, "Merged clips");
  test::TScriptedMsgBox box;
  SaveUndo("kept", 3);
  const int32_t undos = UndoCount();
  const TPLEvent only = *SongPlaylist->Item(0);
  EXPECT_FALSE(MergePatternClips(false));
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0], "Error|Could not find enough valid pattern clips or instances to merge.");
  EXPECT_EQ(SongPlaylist->Count, 1);
  // The whole event is compared byte by byte with a copy made before, so a change to any field
  // would show. The undo count must stay as it was too: a refused merge does not clear the
  // history.
  EXPECT_EQ(std::memcmp(SongPlaylist->Item(0), &only, sizeof only), 0);
  EXPECT_EQ(UndoCount(), undos);
  // TearDown empties the playlist but not the patterns, so the tests that fill patterns clear them
  // here.
  ClearPlaylistAndPatterns();
}

TEST_F(ClipMenuTest, MergeSimilarReplacesARepeatOfTheSamePairButNotAMutedOrOtherRange) {
  for (int p : {1, 2}) {
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, 48, 60 + p, 0x00400078, DefaultNoteBytes);
    UpdatePatternLength(p);
  }
  const int32_t bar = TicksPerBar;
  // Adds pattern 1 at a bar and pattern 2 a bar later on the next track. The flags and the range
  // go to the second clip alone. Each index is used before the next clip is added, as adding may
  // move it.
  auto pair = [&](int32_t at, bool select, uint8_t flags2, int32_t start2) {
    int32_t i = AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, at);
    if (select) SongPlaylist->Item(i)->FlagsByte |= 0x80;
    i = AddClip(static_cast<int32_t>(PatternItemRef(2)), 3, at + bar);
    SongPlaylist->Item(i)->FlagsByte |= flags2 | (select ? 0x80 : 0);
    if (start2 >= 0) {
      SongPlaylist->Item(i)->StartOffset = start2;
      SongPlaylist->Item(i)->EndOffset = bar;
    }
  };
  pair(0, true, 0, -1);
  pair(8 * bar, false, 0, -1);      // replaced
  pair(16 * bar, false, 0x20, -1);  // one muted: kept
  pair(24 * bar, false, 0, 96);     // another range: kept
  // Passing true also replaces unselected repeats of the selected pair. A repeat must have the
  // same patterns, distance, mute state and source range.
  EXPECT_TRUE(MergePatternClips(true));
  std::vector<int32_t> merged;
  // The merged pattern is inserted after pattern 1, so it is number 2 and the old pattern 2 moves
  // up to 3. The clips found here are therefore merged ones, at bar 0 and bar 8, and not leftovers
  // of the old pattern.
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (SongPlaylist->Item(i)->Reference() == PatternItemRef(2)) merged.push_back(SongPlaylist->Item(i)->Pos);
  EXPECT_EQ(merged, (std::vector<int32_t>{0, 8 * bar}));
  // Of the eight clips, two pairs became one clip each, and the muted pair and the pair with
  // another range keep their four: six in all.
  EXPECT_EQ(SongPlaylist->Count, 2 + 4);
  ClearPlaylistAndPatterns();
}

TEST_F(ClipMenuTest, AnOlderSongsInstancesBecomeClipsOnTheirOwnLockedTracks) {
  for (int p : {1, 2}) {
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, DefaultNoteBytes);
    UpdatePatternLength(p);
  }
  // Builds an instance as older songs store it, with the pattern in the key (999 less its number)
  // and no track of its own.
  auto instance = [](int32_t p, int32_t pos) {
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(kPatternBlockRef));
    e.Key = static_cast<int16_t>(999 - p);
    e.Pos = pos;
    e.Length = PatternTable[p].Length;
    InitPLEventOffsets(&e);
    SongPlaylist->AddEvent(&e);
  };
  instance(1, 0);
  instance(2, 0);
  instance(1, 2 * TicksPerBar);
  // The conversion is called directly, without a file around it, so a failure here points to the
  // conversion and not to loading.
  ConvertSongInstancesToClips();
  ASSERT_EQ(SongPlaylist->Count, 3);
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* e = SongPlaylist->Item(i);
    ASSERT_TRUE(IsPatternItemRef(e->Reference()));
    EXPECT_EQ(ClipTrack(e), RefPattern(e->Reference())) << "pattern n on track n";
  }
  for (int t : {1, 2}) {
    EXPECT_TRUE(PlaylistTrackTable[t].LockToContent) << t;
    EXPECT_EQ(PlaylistTrackTable[t].Icon, 92) << t;
  }
  ClearPlaylistAndPatterns();
}

TEST_F(ClipMenuTest, APatternClipOfBarsTwoToThreeMadeUniquePlaysATwoBarClone) {
  const int32_t bar = TicksPerBar;
  TNoteRecChannel* notes = PatternNoteChannel(1, false);
  // One note at the start of each bar, with keys 60 to 63, so the key of a note tells which bar it
  // came from.
  for (int b = 0; b < 4; ++b) notes->AddNoteFields(b * bar, 0x4000, 48, 60 + b, 0x00400078, DefaultNoteBytes);
  UpdatePatternLength(1);
  ASSERT_EQ(PatternTable[1].Length, 4 * bar);
  const int32_t i = AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 0);
  SongPlaylist->Item(i)->StartOffset = bar;
  SongPlaylist->Item(i)->EndOffset = 3 * bar;
  SongPlaylist->Item(i)->Length = 2 * bar;
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 3, 0);  // used elsewhere: nothing asked
  // Both clips start at tick 0, so either may be first. Key 197 is track 2, where the clip with
  // the range is.
  const int32_t index = SongPlaylist->Item(0)->Key == 197 ? 0 : 1;
  SaveUndo("before", 3);
  Choose(index, {"&Make unique"});
  EXPECT_EQ(UndoCount(), 1) << "making it unique clears the undo history";
  SaveUndo("after", 3);
  EXPECT_EQ(UndoCount(), 2) << "and undo goes on working";
  EXPECT_EQ(PatternTable[2].Length, 2 * bar);
  TNoteRecChannel* clone = PatternNoteChannel(2, false);
  // The notes of bars 1 and 4 lie outside the range and are left out. The other two move back by a
  // bar, so key 61 stands at position 0.
  ASSERT_EQ(clone->Count, 2);
  EXPECT_EQ(clone->Note(0)->Pos, 0);
  EXPECT_EQ(clone->Note(0)->Key, 61) << "the old bar 2 first";
  bool found = false;
  for (int k = 0; k < SongPlaylist->Count; ++k)
    if (SongPlaylist->Item(k)->Reference() == PatternItemRef(2)) {
      found = true;
      EXPECT_LT(SongPlaylist->Item(k)->StartOffset, 0) << "the clone is played whole";
    }
  EXPECT_TRUE(found);
  ClearPlaylistAndPatterns();
}

TEST_F(ClipMenuTest, AnAutomationClipsLevelIsTheParametersPlaceInItsRangeAndTheMiddleForAPitchRangeOfZero) {
  // A channel's pitch: the range is the knob's semitones out of 48 either way; a range of 0
  // leaves no room, where the level would divide by zero.
  TPublicChannel* target = AddChannel(-1, 0);
  ASSERT_NE(target, nullptr);
  // Holder ID plus 4 is the channel's pitch event, the parameter automated in each round.
  const int32_t pitch = target->HolderID() + 4;
  struct Case {
    int32_t range;
    int32_t minimum, maximum;  // of 12800
  };
  // The range spreads from the centre, 6400, by 6400 times range over 48 to each side: 48 gives 0
  // to 12800, 24 gives 3200 to 9600, and 0 leaves both ends at the centre.
  const Case cases[] = {{0, 6400, 6400}, {48, 0, 12800}, {24, 3200, 9600}};
  for (const Case& c : cases) {
    SCOPED_TRACE("pitch range " + std::to_string(c.range));
    target->Block.PitchRange = c.range;
    // The value is read after the range is set and before the clip exists, so it is the
    // parameter's state that the new clip has to reproduce.
    const double v = GetEventValueNorm(pitch, kNoEvent, false);
    TPublicChannel* clip = CreateAutomationClip(pitch);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Panning, c.minimum);
    EXPECT_EQ(clip->Volume, c.maximum);
    const TMEnvPoints& points = clip->Articulator->Envelope->Points;
    ASSERT_EQ(points.size(), 2u);
    const double low = c.minimum / 12800.0, high = c.maximum / 12800.0;
    // The level is the value's place between the two ends. With ends at 0.25 and 0.75, a value of
    // 0.4 gives 0.15 / 0.5, that is 0.3. With both ends equal this would be a division by zero, so
    // the middle is expected.
    const double level = c.range == 0 ? 0.5 : (v - low) / (high - low);
    for (const auto& point : points) {
      EXPECT_TRUE(std::isfinite(point.Value));
      EXPECT_NEAR(point.Value, level, 1e-4);
    }
  }
}

TEST_F(ClipMenuTest, TheTrackMenuMergesItsTracksPatternClipsAndSendsTheCurrentPatternsInstancesThere) {
  auto fill = [](int32_t p, const std::string& name) {
    PatternTable[p].Name = name;
    PatternNoteChannel(p, false)->AddNoteFields(0, 0x4000, 48, 60 + p, 0x00400078, DefaultNoteBytes);
    UpdatePatternLength(p);
  };
  fill(1, "Bass");
  fill(2, "Lead");
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 2, 0);
  AddClip(static_cast<int32_t>(PatternItemRef(2)), 2, 4 * TicksPerBar);
  AddClip(static_cast<int32_t>(PatternItemRef(1)), 3, 0);  // another track: not merged
  SongPlaylist->Item(2)->FlagsByte |= 0x80;                // a selection elsewhere does not count
  TAUTracksPanel* panel = TracksPanelOf(PlaylistForm);
  // Right-clicks a track's row in the panel and picks an item from the menu by its caption. The
  // script is queued before the press, and the last check makes sure the menu was opened for that
  // track.
  auto choose = [&](int32_t track, const std::string& caption) {
    panel->Repaint();
    Pump();
    const TRect& r = panel->Rects[track].Row;
    // A row that is scrolled or pushed out of the panel could not be clicked, and the choice would
    // fail with no clear reason.
    ASSERT_TRUE(r.Bottom > r.Top && r.Bottom <= panel->Height()) << "track " << track << " is shown";
    test::ScriptMenuItemClick(panel->Menu->Menu, caption);
    test::TMenuWatchdog watchdog(PlaylistForm->Handle());
    const TPoint p = panel->ClientToScreen({r.Left + 20, (r.Top + r.Bottom) / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(1, true);
    Pump();
    headless::MouseButton(1, false);
    Pump();
    EXPECT_EQ(panel->Menu->Track, track);
  };
  choose(2, "Merge pattern clips");
  ASSERT_EQ(SongPlaylist->Count, 2);
  std::vector<std::pair<int32_t, uint32_t>> clips;  // track, source
  for (int i = 0; i < SongPlaylist->Count; ++i)
    clips.push_back({ClipTrack(SongPlaylist->Item(i)), SongPlaylist->Item(i)->Reference()});
  std::sort(clips.begin(), clips.end());
  // Two clips are left: the merged one on track 2, which plays the new pattern 2, and the
  // untouched clip of pattern 1 on track 3.
  EXPECT_EQ(clips, (std::vector<std::pair<int32_t, uint32_t>>{{2, PatternItemRef(2)}, {3, PatternItemRef(1)}}));
  EXPECT_EQ(PatternTable[2].Name, "Merged clips") << "the new pattern after the smallest merged";
  EXPECT_EQ(PatternTable[3].Name, "Lead") << "the later patterns moved up";

  // An older song's instances of the current pattern go to the menu's track, the others stay.
  SongPlaylist->Clear();
  auto instance = [](int32_t p, int32_t pos) {
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(kPatternBlockRef));
    e.Key = static_cast<int16_t>(999 - p);
    e.Pos = pos;
    e.Length = PatternTable[p].Length;
    InitPLEventOffsets(&e);
    SongPlaylist->AddEvent(&e);
  };
  instance(1, 0);
  instance(1, 2 * TicksPerBar);
  // The pattern named Lead is number 3 since the merge. Its instance is the one that must stay
  // behind.
  instance(3, 0);
  SetCurrentPattern(1);
  // The command names a track that has no name, so any name left there is removed first.
  PlaylistTrackTable[4].Name.clear();
  choose(4, "Send pattern instances here");
  std::vector<int32_t> placed;
  int32_t left = 0;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* e = SongPlaylist->Item(i);
    // Instances and clips are told apart by their reference. One instance must remain, and each of
    // the others must have become a clip of pattern 1 on track 4.
    if (e->Reference() == kPatternBlockRef) {
      ++left;
      EXPECT_EQ(e->Key, 999 - 3) << "another pattern's instance stays";
    } else {
      EXPECT_EQ(e->Reference(), PatternItemRef(1));
      EXPECT_EQ(ClipTrack(e), 4);
      EXPECT_TRUE(e->FlagsByte & 0x80) << "the new clips come selected";
      placed.push_back(e->Pos);
    }
  }
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, (std::vector<int32_t>{0, 2 * TicksPerBar}));
  EXPECT_EQ(left, 1);
  EXPECT_EQ(PlaylistTrackTable[4].Name, "Bass") << "the unnamed track is named after its clips";
  ClearPlaylistAndPatterns();
}

TEST_F(ClipMenuTest, ShiftCSelectsTheClipsOfTheSelectedChannelsAndTheCurrentPattern) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TPublicChannel* a = AudioChannel("A", 1);
  TPublicChannel* b = AudioChannel("B", 1);
  SelectOnlyChannel(a->Index);
  SetCurrentPattern(2);
  AddClip(AudioRef(a), 1, 0, 96);                                      // selected channel
  AddClip(AudioRef(b), 2, 0, 96);                                      // other channel
  AddClip(static_cast<int32_t>(PatternItemRef(2)), 3, 0, 96);          // current pattern
  AddClip(static_cast<int32_t>(PatternItemRef(4)), 4, 0, 96);          // other pattern
  TPLEvent e{};
  e.SetId(static_cast<int32_t>(kPatternBlockRef));  // an older instance of the current pattern
  e.Key = 999 - 2;
  e.Length = 96;
  InitPLEventOffsets(&e);
  SongPlaylist->AddEvent(&e);
  // Everything is selected beforehand, so the command must also deselect the clips that do not
  // belong and not just add to the selection.
  for (int i = 0; i < SongPlaylist->Count; ++i) SongPlaylist->Item(i)->FlagsByte |= 0x80;
  PlaylistForm->ShowAndActivate();
  Pump();
  // Shift is held down while C is pressed and released, as the shortcut needs the key state at
  // that moment. The playlist was activated above so that it receives the keys.
  headless::Key(VK_SHIFT, true);
  headless::KeyPress('C');
  headless::Key(VK_SHIFT, false);
  Pump();
  std::vector<std::string> selected;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    if (!(item->FlagsByte & 0x80)) continue;
    // The old instance of pattern 2 has a different reference and would be listed as "other", so
    // the expected pair also shows that instances are left out.
    selected.push_back(item->Reference() == PatternItemRef(2) ? "pattern 2"
                       : item->Id() == AudioRef(a)            ? "A"
                                                              : "other");
  }
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"A", "pattern 2"}));
}

TEST_F(ClipMenuTest, PreviewDoesNothingWithoutAnAudioOutput) {
  // The test stands on this: with an output open, the preview could really start and the checks
  // below would not apply.
  ASSERT_FALSE(AudioOutputOpen());
  PatternNoteChannel(3, false)->AddNoteFields(0, 0x4000, 48, 60, 0x00400078, DefaultNoteBytes);
  UpdatePatternLength(3);
  // The current pattern is 1 while the clip plays pattern 3. Had the preview begun by switching to
  // the clip's pattern, the check after it would show the change.
  SetCurrentPattern(1);
  AddClip(static_cast<int32_t>(PatternItemRef(3)), 2, 0);
  Choose(0, {"&Preview"});
  EXPECT_EQ(CurrentPattern, 1);
  EXPECT_EQ(PlayState, 0);
  ClearPlaylistAndPatterns();
}

}  // namespace
}  // namespace kw
