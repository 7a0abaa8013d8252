// The editor menu from the editor windows the user opens: the options button, F3 and the
// selector buttons open it with its rules applied for the editor's kind; its items and their
// shortcuts reach the editor's commands; its display settings are written for every editor;
// the note colour menu and the colour button's wheel choose the colour group of new notes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/DSPPlugin.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/WAVWheel.h"
#include "audio/Articulator.h"
#include "audio/CustomMEnvelope.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteRecChannel.h"
#include "song/FilterGroups.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "support/MenuScript.h"
#include "support/TempDir.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {
namespace {

// Gives each test a focused piano roll on a new channel. Helpers send real clicks and keys, and
// run steps while a menu is open, because the item states of interest exist then; the tests
// compare what the steps recorded with what the editor holds afterwards.
class EditorMenu : public test::PianoRollFixture {
 protected:
  void SetUp() override {
    PianoRollFixture::SetUp();
    ASSERT_NE(EditorMenus, nullptr);
    Roll = OpenPianoRollOfNewChannel();
    ASSERT_NE(Roll, nullptr);
    // Shortcuts go to the focused window, so tests can press keys without clicking into the roll
    // first.
    Roll->SetFocus();
    Pump();
    Key = Roll->EditorKey;
  }
  void TearDown() override {
    // Clears the script before the windows close, as its steps may refer to locals of a test that
    // has already returned.
    headless::ClearScript();
    // The clipboard is global, and tests write its kind directly without copying anything, so the
    // kind goes back to 0.
    InternalClipboard.ContentKind = 0;
    PianoRollFixture::TearDown();
  }
  // Clicks the middle of the control through screen coordinates, so the control must be visible
  // and not covered at that point.
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
    Pump();
  }
  // The modifier is pumped on its own, so it is already held when the key arrives.
  static void WithKey(uint32_t modifier, uint32_t vk) {
    headless::Key(modifier, true);
    Pump();
    PressKey(vk);
    headless::Key(modifier, false);
    Pump();
  }
  // Runs the opening (a click or a key) while the steps run in the open menu; whatever stays
  // open is closed afterwards.
  static void WhileOpen(const std::function<void()>& open, const std::vector<std::function<void()>>& steps) {
    test::RunWhileMenuOpen(MainForm->Handle(), open, steps);
  }
  // A step that clicks an item of the open menu by its caption (in an open window).
  static std::function<void()> ClickItem(TQuickPopupMenu* menu, TMenuItem* parent, const std::string& caption) {
    return test::ClickItemStep(menu, parent, caption);
  }
  // Writes straight into the note list under the editor's key, without the editor hearing of it.
  // Tests that rely on something derived from the notes, such as the scroll range or the detected
  // scale, call ContentChanged afterwards. A flagsByte of 0x80 adds the note selected.
  void AddNote(int32_t pos, int32_t length, int key, uint8_t flagsByte = 0) {
    TNoteEvent n;
    // Fills in the defaults, so it has to come before the fields are set.
    Roll->GridNotes->InitEvent(&n);
    n.Pos = pos;
    n.Length = length;
    n.Key = int16_t(key);
    n.SetId(Key);
    n.FlagsByte = flagsByte;
    Roll->GridNotes->AddEvent(&n);
  }
  int32_t SelectedNotes() {
    int32_t n = 0;
    // Bit 0x80 of the flags byte marks a selected note.
    for (int i = 0; i < Roll->GridNotes->Count; ++i) n += (Roll->GridNotes->Note(i)->FlagsByte & 0x80) ? 1 : 0;
    return n;
  }
  static TMenuItem* Item(TMenuItem* parent, const std::string& caption) { return parent->Find(caption); }
  TEventEditForm* Roll = nullptr;
  int32_t Key = 0;
};

TEST_F(EditorMenu, TheOptionsButtonLeavesOutTheModeSectionAndF3ShowsTheShownToolsWithTheCurrentChecked) {
  TEditorMenus& m = *EditorMenus;
  // The starting values are chosen so that a look that did not run fails: the button checks reject
  // a true Heading, and the key checks reject a false ToolsBold or a true SlipShown.
  struct TSeen {
    bool Heading = true, AnyTool = true, ToolsBold = false, DrawChecked = false, SliceShown = false,
         SlipShown = true;
  };
  TSeen button, key;
  // Makes a step that fills one of the two records. The step holds a reference to the record
  // itself, so both records must outlive the open menu.
  const auto look = [&](TSeen& s) {
    return [&m, &s] {
      s.Heading = m.EEModeHeading->Visible() || m.EEMenuHeading->Visible();
      s.AnyTool = false;
      // True as soon as one tool item shows, so the button's case requires all of them to be
      // hidden.
      for (TMenuItem* t : m.ModeItems) s.AnyTool = s.AnyTool || t->Visible();
      s.ToolsBold = m.EEToolsMenu->Default();
      s.DrawChecked = m.ModeItems[0]->Checked();
      s.SliceShown = m.ModeItems[6]->Visible();
      s.SlipShown = m.ModeItems[5]->Visible();
    };
  };
  // The same menu is opened twice, by the button and then by F3. The visible sections have to be
  // worked out at each opening, not once.
  WhileOpen([&] { ClickOn(Roll->MenuBtn); }, {look(button)});
  EXPECT_FALSE(button.Heading);
  EXPECT_FALSE(button.AnyTool);
  EXPECT_FALSE(button.ToolsBold);
  WhileOpen([&] { PressKey(VK_F3); }, {look(key)});
  EXPECT_TRUE(key.Heading);
  EXPECT_TRUE(key.AnyTool);
  EXPECT_TRUE(key.ToolsBold);
  EXPECT_TRUE(key.DrawChecked);
  EXPECT_TRUE(key.SliceShown);
  // The piano roll has no slip tool button.
  EXPECT_FALSE(key.SlipShown);
}

TEST_F(EditorMenu, ItemsByKindSelectionAndClipboard) {
  TEditorMenus& m = *EditorMenus;
  TMenuItem* root = m.EEMenu->Items();
  struct TState {
    bool InsertSpace = false, Paste = false, ShiftShown = false, SelectEventsShown = false;
    std::string Transpose;
  };
  // Applies the menu rules without opening the menu and copies the results. The items are shared
  // by all editors, so a state has to be read before the next PrepareFor overwrites it.
  const auto state = [&](TEventEditForm* e, bool fromButton) {
    m.PrepareFor(e, fromButton);
    TState s;
    s.InsertSpace = Item(root, "Insert space")->Enabled();
    s.Paste = m.EEPasteMenu->Enabled();
    s.ShiftShown = Item(root, "Shift left")->Visible();
    TMenuItem* up = nullptr;
    // Searched by name, because the caption is what changes: "Transpose up" in the piano roll,
    // "Shift up" in the playlist.
    for (int32_t i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Name() == "EETransposeUpMenu") up = root->Items(i);
    s.Transpose = up ? up->Caption() : "";
    s.SelectEventsShown = up && up->Visible();
    return s;
  };
  // No time selection: the space items are disabled; one of zero length is none either.
  Roll->SetTimeSelection(-1, -1, false);
  EXPECT_FALSE(state(Roll, true).InsertSpace);
  Roll->SetTimeSelection(48, 48, false);
  EXPECT_FALSE(state(Roll, true).InsertSpace);
  Roll->SetTimeSelection(48, 96, false);
  EXPECT_TRUE(state(Roll, true).InsertSpace);
  // "&Paste" only for the editor's own clipboard kind.
  for (int32_t kind : {2, 3, 4}) {
    InternalClipboard.ContentKind = kind;
    EXPECT_EQ(state(Roll, true).Paste, kind == 2) << kind;
  }
  EXPECT_EQ(state(Roll, true).Transpose, "Transpose up");
  PressKey(VK_F5);
  ASSERT_NE(PlaylistForm, nullptr);
  const TState playlist = state(PlaylistForm, true);
  EXPECT_EQ(playlist.Transpose, "Shift up");
  EXPECT_TRUE(playlist.ShiftShown);
  // Prepared as if opened by F3, the way that makes the tools item bold for the piano roll, so the
  // plain item here is due to the playlist.
  m.PrepareFor(PlaylistForm, false);
  EXPECT_FALSE(m.EEToolsMenu->Default()) << "the playlist's menu has no bold tools";
  TEventEditForm* events = OpenEventEdit(ChanList().GetChannel(Roll->ChannelIndex)->HolderID(), kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  const TState ev = state(events, true);
  EXPECT_FALSE(ev.ShiftShown);
  EXPECT_FALSE(ev.SelectEventsShown);
  InternalClipboard.ContentKind = 4;
  EXPECT_TRUE(state(events, true).Paste);
  // An event lane showing an ID enables the controller value; note properties do not.
  m.PrepareFor(events, true);
  EXPECT_TRUE(Item(root, "Insert current controller value")->Enabled());
  // The same item was just enabled for the event editor, so this also shows that preparing for the
  // roll disables it again.
  m.PrepareFor(Roll, true);
  EXPECT_FALSE(Item(root, "Insert current controller value")->Enabled());
}

TEST_F(EditorMenu, TheSnapButtonsMainAndEventsItems) {
  TEditorMenus& m = *EditorMenus;
  // "Events" stores 16 and "Main" stores -2. Choosing them in this order makes each click change
  // the value.
  WhileOpen([&] { ClickOn(Roll->SnapBtn); }, {ClickItem(m.EEMenu, m.EESnapMenu, "Events")});
  EXPECT_EQ(Roll->View.Snap, 16);
  WhileOpen([&] { ClickOn(Roll->SnapBtn); }, {ClickItem(m.EEMenu, m.EESnapMenu, "Main")});
  EXPECT_EQ(Roll->View.Snap, -2);
}

// A right click on a snap item sets the snap and leaves the menu open with the new mark; a
// left click sets it and closes the menu.
TEST_F(EditorMenu, SnapItemsStayOpenOnARightClickAndCloseOnALeftOne) {
  TEditorMenus& m = *EditorMenus;
  // The caption is captured by value because the step runs long after this call returns. The
  // item's rectangle comes from the window showing it, so the step works only while that window is
  // open.
  const auto rightClick = [&m](const std::string& caption) {
    return [&m, caption] {
      TMenuItem* item = m.EESnapMenu->Find(caption);
      TQuickPopupMenuWindow* w = item ? m.EEMenu->WindowOf(item) : nullptr;
      ASSERT_TRUE(w) << caption << ": the menu is open";
      const TRect r = w->ItemScreenRect(item);
      // The pointer goes to the middle of the item before the press, so that the press hits this
      // item.
      headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      headless::MouseButton(1, true);
      headless::MouseButton(1, false);
    };
  };
  struct TSeen {
    int32_t Snap = 0;
    bool Open = false, Checked = false;
  } afterEvents, afterMain;
  const auto look = [&](TSeen& s, const char* caption) {
    return [&, caption] {
      // The step before only sent the press and release; they must be handled before the state is
      // read.
      Pump();
      s.Snap = Roll->View.Snap;
      s.Open = IsQuickPopupOpen();
      s.Checked = m.EESnapMenu->Find(caption)->Checked();
    };
  };
  // The values go 16, -2 and 16 again, so each click, the closing left one included, has a change
  // to show.
  WhileOpen([&] { ClickOn(Roll->SnapBtn); },
            {rightClick("Events"), look(afterEvents, "Events"), rightClick("Main"), look(afterMain, "Main"),
             ClickItem(m.EEMenu, m.EESnapMenu, "Events")});
  Pump();
  EXPECT_EQ(afterEvents.Snap, 16);
  EXPECT_TRUE(afterEvents.Open);
  EXPECT_TRUE(afterEvents.Checked);
  EXPECT_EQ(afterMain.Snap, -2);
  EXPECT_TRUE(afterMain.Open);
  EXPECT_TRUE(afterMain.Checked);
  EXPECT_EQ(Roll->View.Snap, 16);
  EXPECT_FALSE(IsQuickPopupOpen());
}

// "&Detached" takes the editor out of the work area onto the desktop and back, where it was on
// the screen.
TEST_F(EditorMenu, DetachedMovesTheEditorBetweenTheWorkAreaAndTheDesktop) {
  TEditorMenus& m = *EditorMenus;
  // The cases need the roll to start docked, as the first one expects the item unchecked.
  ASSERT_EQ(Roll->Parent(), MainForm->WorkPanel);
  // Measured once, before any move, so a shift in either direction shows up and cannot add up
  // unnoticed.
  const TPoint corner = Roll->ClientToScreen({0, 0});
  // The order matters: the second case docks the window that the first one detached. No parent
  // means the window stands on the desktop.
  struct TCase {
    bool CheckedBefore;
    TWinControl* ParentAfter;
  } cases[] = {{false, nullptr}, {true, MainForm->WorkPanel}};
  for (const TCase& c : cases) {
    // Starts as the opposite of the expected mark, so the check fails if the step did not read the
    // item.
    bool checked = !c.CheckedBefore;
    WhileOpen([&] { ClickOn(Roll->MenuBtn); },
              {[&] { checked = m.EEMenu->Items()->Find("&Detached")->Checked(); },
               ClickItem(m.EEMenu, m.EEMenu->Items(), "&Detached")});
    Pump();
    EXPECT_EQ(checked, c.CheckedBefore);
    EXPECT_EQ(Roll->Parent(), c.ParentAfter);
    EXPECT_TRUE(Roll->Visible());
    const TPoint now = Roll->ClientToScreen({0, 0});
    EXPECT_EQ(now.X, corner.X);
    EXPECT_EQ(now.Y, corner.Y);
  }
}

// The playlist's "Tr&ack separators": off, the track rows meet without the line under each;
// on again, the line is back.
TEST_F(EditorMenu, TrackSeparatorsDrawOrLeaveTheLineUnderEachTrack) {
  PressKey(VK_F5);
  ASSERT_NE(PlaylistForm, nullptr);
  ASSERT_NE(PlaylistForm->ClipLanes, nullptr);
  PlaylistForm->ShowAndActivate();
  Pump();
  TEditorMenus& m = *EditorMenus;
  auto* lanes = PlaylistForm->ClipLanes;
  // Returns two colours from track 2 at the same x: the middle of the row and its last line. The
  // scroll offset is taken off the row's top to get a position in the panel, and the mask drops
  // the upper byte so that only the colour is compared.
  const auto pixels = [&] {
    const TPLTrackInfo& info = PlaylistTrackTable[2];
    const int32_t top = info.Top - TracksPanelOf(PlaylistForm)->Scroll;
    // Between bar lines, in the row and on its last line.
    const int32_t x = PlaylistForm->View.PixelOf(TicksPerBar + TicksPerBar / 2);
    const TPoint row = lanes->ClientToScreen({x, top + info.Height / 2});
    const TPoint line = lanes->ClientToScreen({x, top + info.Height - 1});
    return std::pair<uint32_t, uint32_t>{headless::ScreenPixel(row.X, row.Y) & 0xFFFFFFu,
                                         headless::ScreenPixel(line.X, line.Y) & 0xFFFFFFu};
  };
  // The item toggles, so this order relies on the separators being on at the start: the first
  // click turns them off, the second on again.
  for (bool on : {false, true}) {
    // The item lives in a submenu. The first step opens that submenu, since the click in the
    // second needs the item to be in an open window.
    WhileOpen([&] { ClickOn(PlaylistForm->MenuBtn); },
              {[&] { m.EEMenu->ActivateItem(m.EEViewMenu, true, 0); },
               ClickItem(m.EEMenu, m.EEViewMenu, "Tr&ack separators")});
    Pump();
    EXPECT_EQ(PlaylistForm->ClipLanes->TrackSeparators, on);
    const auto [row, line] = pixels();
    // Without the separator both pixels have the row's colour; with it they differ. The test
    // therefore does not depend on the actual colours.
    EXPECT_EQ(row == line, !on) << std::hex << row << " " << line;
    m.PrepareFor(PlaylistForm, true);
    EXPECT_EQ(m.EEViewMenu->Find("Tr&ack separators")->Checked(), on);
  }
}

// Shift+6 in the playlist zooms on the performance area (before the "start" marker); without
// one the item is disabled and the view stays.
TEST_F(EditorMenu, ZoomOnPerformanceClipsShowsTheAreaBeforeTheStartMarker) {
  PressKey(VK_F5);
  ASSERT_NE(PlaylistForm, nullptr);
  PlaylistForm->SetFocus();
  Pump();
  TEditorMenus& m = *EditorMenus;
  TMenuItem* item = m.EEZoomMenu->Find("Zoom on performance clips");
  ASSERT_NE(item, nullptr);
  // Without a start marker the item must be disabled, and the shortcut below must leave the zoom
  // alone, since a key does not pass through the visible menu.
  m.PrepareFor(PlaylistForm, true);
  EXPECT_FALSE(item->Enabled());
  const double before = PlaylistForm->View.TicksPerPixel;
  WithKey(VK_SHIFT, '6');
  EXPECT_DOUBLE_EQ(PlaylistForm->View.TicksPerPixel, before);
  const int32_t area = 8 * TicksPerBar;
  AddMarker(SongMarkers, area, "start", kMarkerStart);
  m.PrepareFor(PlaylistForm, true);
  EXPECT_TRUE(item->Enabled());
  m.PrepareFor(Roll, true);
  EXPECT_FALSE(item->Visible()) << "the piano roll's Shift+6 is its step sequencer zoom";
  // The menu was last prepared for the piano roll, but the playlist still has the focus and must
  // be the editor that zooms.
  WithKey(VK_SHIFT, '6');
  // The time scroller's view: ticks 0 .. the area's end, from the key and from the menu.
  const auto view = [] {
    return std::pair<double, double>{PlaylistForm->TimeScroller->Position(), PlaylistForm->TimeScroller->SelLength()};
  };
  EXPECT_NEAR(view().first, 0, 0.5);
  EXPECT_NEAR(view().second, area, 0.5);
  // Moves the view away from the area first; otherwise the menu command would have nothing to
  // change and the checks below would pass without it.
  PlaylistForm->ZoomToRect(TicksPerBar, 2 * TicksPerBar, false);
  Pump();
  ASSERT_NEAR(view().first, TicksPerBar, 0.5);
  WhileOpen([&] { ClickOn(PlaylistForm->MenuBtn); },
            {[&] { m.EEMenu->ActivateItem(m.EEZoomMenu, true, 0); },
             ClickItem(m.EEMenu, m.EEZoomMenu, "Zoom on performance clips")});
  Pump();
  EXPECT_NEAR(view().first, 0, 0.5);
  EXPECT_NEAR(view().second, area, 0.5);
  // Song markers are global, and this fixture's TearDown does not clear them, so the test removes
  // the start marker itself.
  SongMarkers.erase(std::remove_if(SongMarkers.begin(), SongMarkers.end(),
                                   [](const TTimeMarker& t) { return t.Kind == kMarkerStart; }),
                    SongMarkers.end());
}

TEST_F(EditorMenu, SelectionShortcutsReachTheFocusedPianoRoll) {
  // The notes start at 0, 24 and so on up to 144, which makes position / 24 the note's step
  // number.
  for (int32_t i = 0; i < 7; ++i) AddNote(i * 24, 12, 60 + i);
  WithKey(VK_SHIFT, 'M');
  // The choice is random, so only the number can be checked: 3 of 7 here and none of 1 in the next
  // test, which both equal half the notes rounded down.
  EXPECT_EQ(SelectedNotes(), 3);
  // "Select &odd": steps 1, 3 and 5.
  WithKey(VK_SHIFT, 'O');
  // The random selection also held three notes, so the number alone proves nothing; the loop below
  // checks which ones are selected.
  EXPECT_EQ(SelectedNotes(), 3);
  for (int i = 0; i < Roll->GridNotes->Count; ++i)
    EXPECT_EQ((Roll->GridNotes->Note(i)->FlagsByte & 0x80) != 0, (Roll->GridNotes->Note(i)->Pos / 24) % 2 == 1);
  // Twice "Select &time around selection": the span of the selection, then none.
  WithKey(VK_CONTROL, VK_RETURN);
  EXPECT_EQ(Roll->Sel.Start, 24);
  // The span reaches to the end of the last selected note, not its start: 5 * 24 + 12 = 132.
  EXPECT_EQ(Roll->Sel.End, 5 * 24 + 12);
  WithKey(VK_CONTROL, VK_RETURN);
  EXPECT_FALSE(Roll->Sel.Exists());
  // Ctrl+D deselects.
  WithKey(VK_CONTROL, 'D');
  EXPECT_EQ(SelectedNotes(), 0);
}

TEST_F(EditorMenu, OneNoteGivesNoRandomSelection) {
  // With a single note the random choice has to leave the selection empty and not fall back to
  // that note.
  AddNote(0, 12, 60);
  WithKey(VK_SHIFT, 'M');
  EXPECT_EQ(SelectedNotes(), 0);
}

TEST_F(EditorMenu, InvertGridIsWrittenForEveryEditorAndReadBack) {
  CreateSettingsStore();
  TEditorMenus& m = *EditorMenus;
  // The item toggles, so the expected value is the opposite of whatever the roll started with.
  const bool before = Roll->InvGrid;
  WhileOpen([&] { ClickOn(Roll->MenuBtn); },
            {[&] { m.EEMenu->ActivateItem(m.EEViewMenu, true, 0); }, ClickItem(m.EEMenu, m.EEViewMenu, "&Invert grid")});
  // The old value is passed as the default, so a section where nothing was written reads as
  // unchanged and fails.
  for (const char* section : {"Windows\\EventEditForm", "Windows\\PRForm", "Windows\\PLForm"})
    EXPECT_EQ(SettingsStore->ReadBool(section, "Inv grid", before), !before) << section;
  EXPECT_EQ(Roll->InvGrid, !before);
  FreeSettingsStore();
}

TEST_F(EditorMenu, GhostChannelsSurviveARestartOfTheSettings) {
  CreateSettingsStore();
  const bool before = GhostChannels;
  GhostChannels = true;
  BehindClipsStyle = 3;
  // Passing true saves and false loads. Both settings get other values in between, so only a real
  // load can bring back true and 3.
  LoadOrSaveEditorHelperFlags(true);
  GhostChannels = false;
  BehindClipsStyle = 2;
  LoadOrSaveEditorHelperFlags(false);
  EXPECT_TRUE(GhostChannels);
  EXPECT_EQ(BehindClipsStyle, 3);
  // "AUGlass" 3 checks "&Glass".
  EditorMenus->PrepareFor(Roll, true);
  EXPECT_TRUE(EditorMenus->EEBehindClipsMenu->Find("&Glass")->Checked());
  GhostChannels = before;
  BehindClipsStyle = 2;
  FreeSettingsStore();
}

TEST_F(EditorMenu, TheColourButtonsWheelWrapsAndTheMenuChoosesTheGroup) {
  ASSERT_NE(Roll->ColorBtn, nullptr);
  EXPECT_EQ(Roll->ColorGroup, 0);
  const TPoint p = Roll->ColorBtn->ClientToScreen({Roll->ColorBtn->Width() / 2, Roll->ColorBtn->Height() / 2});
  // The wheel acts on what is under the pointer, so the pointer has to rest on the button first.
  headless::MouseMove(p.X, p.Y);
  Pump();
  // One notch up steps the group down. From 0 it wraps to 15, the last of 16 groups, and the notch
  // down below wraps back to 0.
  headless::Wheel(120);
  Pump();
  EXPECT_EQ(Roll->ColorGroup, 15);
  headless::Wheel(-120);
  Pump();
  EXPECT_EQ(Roll->ColorGroup, 0);
  TEditorMenus& m = *EditorMenus;
  bool bold = false;
  // Captions count from 1 and groups from 0: the item "&3" gives group 2, and the button shows 3
  // again. The first item is bold because group 0 is the current one when the menu opens.
  WhileOpen([&] { ClickOn(Roll->ColorBtn); },
            {[&] { bold = m.EENoteColMenu->Items()->Items(0)->Default(); }, ClickItem(m.EENoteColMenu, m.EENoteColMenu->Items(), "&3")});
  EXPECT_TRUE(bold);
  EXPECT_EQ(Roll->ColorGroup, 2);
  EXPECT_EQ(Roll->ColorBtn->Caption(), "3");
}

// The piano roll's channel hosts the test generator, which names colour groups 1 to 4: the
// menu opened by a click on the colour button shows the names as captions and hints, read as
// UTF-8 when they are, else in the Windows code page, and a name filling the plugin's whole
// buffer without a terminator ends at the buffer's end.
TEST_F(EditorMenu, TheChannelsPluginNamesTheColourGroups) {
  // Puts the program folder back even when a failed ASSERT leaves the test early.
  struct TRestore {
    std::string Program;
    ~TRestore() { ProgramFolders.Program = Program; }
  } restore{ProgramFolders.Program};
  test::TTempDir program;
  ProgramFolders.Program = program.Path() + "/";
  // The plugin is loaded by name and kind only, so the library has to lie at this place under the
  // program folder.
  const std::string folder = ProgramFolders.Program + "Plugins/Tarlo/Generators/Sine/";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::string(KW_TEST_PLUGIN_DIR) + "Sine.so", folder + "Sine.so");
  TPublicChannel* channel = ChanList().GetChannel(Roll->ChannelIndex);
  ASSERT_NE(channel, nullptr);
  TPluginID sine;
  sine.Name = "Sine";
  sine.Kind = pidNativeGenerator;
  ASSERT_EQ(channel->LoadPlugin(sine), 0);
  // Only the loading needs the temporary folder; the rest of the test runs with the normal one.
  ProgramFolders.Program = restore.Program;
  ASSERT_EQ(channel->PluginKind, pkNative);

  TEditorMenus& m = *EditorMenus;
  std::vector<std::string> captions, hints;
  WhileOpen([&] { ClickOn(Roll->ColorBtn); },
            {[&] {
               // Six items take in the four named groups and two without a name, which keep their
               // number as caption and have an empty hint.
               for (int32_t i = 0; i < 6; ++i) {
                 captions.push_back(m.EENoteColMenu->Items()->Items(i)->Caption());
                 hints.push_back(m.EENoteColMenu->Items()->Items(i)->Hint);
               }
             },
             ClickItem(m.EENoteColMenu, m.EENoteColMenu->Items(), "&Caf\xC3\xA9")});
  // This name fills the buffer completely, so reading on past its end would make the caption
  // longer than 261 characters.
  const std::string unterminated(261, 'N');
  // Captions carry the ampersand, hints do not. The accented letters are expected as UTF-8, C3 BC
  // and C3 A9, whichever encoding the plugin used for them.
  EXPECT_EQ(captions, (std::vector<std::string>{"&Kick", "&Gr\xC3\xBCn", "&Caf\xC3\xA9", "&" + unterminated, "&5", "&6"}));
  EXPECT_EQ(hints, (std::vector<std::string>{"Kick", "Gr\xC3\xBCn", "Caf\xC3\xA9", unterminated, "", ""}));
  EXPECT_EQ(Roll->ColorGroup, 2) << "the named item chooses its group";
  EXPECT_EQ(Roll->ColorBtn->Caption(), "3");
  // Without the plugin the items are numbers again.
  channel->UnloadPlugin();
  captions.clear();
  // The menu is opened again after the unload, which shows that the names are fetched anew and not
  // kept from the first opening.
  WhileOpen([&] { ClickOn(Roll->ColorBtn); },
            {[&] {
              for (int32_t i = 0; i < 4; ++i) captions.push_back(m.EENoteColMenu->Items()->Items(i)->Caption());
            }});
  EXPECT_EQ(captions, (std::vector<std::string>{"&1", "&2", "&3", "&4"}));
}

TEST_F(EditorMenu, JShowsTheNextChannelWithNotesWrapping) {
  const int32_t first = Roll->ChannelIndex;
  TPublicChannel* second = AddChannel(-1, 0);
  TPublicChannel* third = AddChannel(-1, 0);
  ASSERT_NE(third, nullptr);
  // Only the first and the third channel have notes: J skips the second.
  AddNote(0, 12, 60);
  // The note goes into the same pattern's note list as the first channel's. It belongs to the
  // third channel only through the key given here.
  PatternNoteChannel(CurrentPattern, true)->AddNoteFields(0, third->PianoRollKey(), 12, 60, 120u | (64u << 16), DefaultNoteBytes);
  Roll->SetFocus();
  Pump();
  PressKey('J');
  EXPECT_EQ(Roll->ChannelIndex, third->Index);
  // The third channel was added last, so the search has to wrap past the end to get back to the
  // first.
  PressKey('J');
  EXPECT_EQ(Roll->ChannelIndex, first);
  (void)second;
}

TEST_F(EditorMenu, TurnIntoAutomationClipTakesTheLanesEventsIntoAnEnvelope) {
  TPublicChannel* own = ChanList().GetChannel(Roll->ChannelIndex);
  ASSERT_NE(own, nullptr);
  const int32_t id = own->HolderID();  // the channel's volume
  SelectTargetControl(*Roll, id);
  // The clip is made from the control shown in the lane, so the lane must have switched to this ID
  // before events are added.
  ASSERT_EQ(Roll->EventLane->LowID, id);
  const int32_t lo = Roll->EventLane->LaneMin, hi = Roll->EventLane->LaneMax;
  // The expected values below are divided by this range.
  ASSERT_GT(hi, lo);
  TCtrlRecChannel* events = Roll->LaneEvents;
  ASSERT_NE(events, nullptr);
  // At 0 (the first value), a beat later far off (mode 2), 4 ticks after that (a step under a
  // sixteenth of a beat: mode 1), a beat later almost the same value (mode 1).
  const int32_t quarter = lo + (hi - lo) / 4, high = lo + (hi - lo) * 3 / 4;
  // A beat is 96 ticks, so a sixteenth of one is 6. The gap from 96 to 100 is below that, while
  // the one from 100 to 196 is a full beat with a change of only 1/200 of the range.
  for (const TRecEvent& ev : {TRecEvent{0, id, quarter}, TRecEvent{96, id, high}, TRecEvent{100, id, lo},
                              TRecEvent{196, id, lo + (hi - lo) / 200}})
    events->AddEvent(&ev);
  // The count before the command is also the index of the channel the command appends.
  const int32_t channels = ChanList().Count();
  WhileOpen([&] { ClickOn(Roll->MenuBtn); },
            {ClickItem(EditorMenus->EEMenu, EditorMenus->EEMenu->Items(), "Turn into automation clip")});
  ASSERT_EQ(ChanList().Count(), channels + 1);
  TPublicChannel* clip = ChanList().GetChannel(channels);
  ASSERT_NE(clip->Articulator, nullptr);
  const TMEnvPoints& points = clip->Articulator->Envelope->Points;
  ASSERT_EQ(points.size(), 4u);
  // The envelope holds values from 0 to 1: the lane's minimum is subtracted and the rest divided
  // by the range.
  EXPECT_NEAR(points[0].Value, float(quarter - lo) / float(hi - lo), 1e-6);
  // Point times are offsets in beats from the point before: 96 ticks give 1.0.
  EXPECT_NEAR(points[1].TimeOffset, 1.0, 1e-6);
  EXPECT_EQ(points[1].CurveType, 2);
  EXPECT_EQ(points[2].CurveType, 1);
  EXPECT_EQ(points[3].CurveType, 1);
  // Only events of this control are counted, as the list can hold other IDs as well.
  int32_t left = 0;
  for (int i = 0; i < events->Count; ++i) left += events->Head(i)->Id == id ? 1 : 0;
  EXPECT_EQ(left, 0) << "the lane's events went into the clip";
}

TEST_F(EditorMenu, ZoomKeysStepAboutTheMiddleAndTheStepSequencerZoomPressesPolyPaint) {
  // A fixed size gives the zoom and scroll figures below a known window to work with.
  Roll->SetBounds(0, 0, 900, 600);
  Pump();
  // The pointer away from the ruler: the step zooms about the middle.
  headless::MouseMove(5, 5);
  Pump();
  // A note far out gives room on both sides of the view.
  AddNote(4000, 24, 60);
  // AddNote does not tell the editor, so without this the scroll range would not reach out to the
  // new note.
  Roll->ContentChanged();
  Roll->QuickZoom(2);
  Roll->TimeScroller->ScrollTo(0, 800);
  Roll->ScrollUpdate(true, false);
  const double before = Roll->TimeScroller->SelLength(), start = Roll->TimeScroller->Position();
  PressKey(VK_NEXT);
  const double after = Roll->TimeScroller->SelLength();
  // One key press multiplies the visible length by 2 to the power 0.225, about 1.169: a view of
  // 1000 ticks would grow to about 1169.
  EXPECT_NEAR(after / before, std::pow(2.0, 0.225), 1e-3);
  // The start moves back by half the growth, about 84 ticks for a view of 1000, so the middle
  // stays in place. This needs free room to the left of the view.
  EXPECT_NEAR(Roll->TimeScroller->Position() + after / 2, start + before / 2, 1.0) << "about the middle";
  // The opposite key must undo the step, so the length returns to its first value within a tick.
  PressKey(VK_PRIOR);
  EXPECT_NEAR(Roll->TimeScroller->SelLength(), before, 1.0);
  // Quick zoom 1: 8 ticks a pixel in the piano roll, 48 in the playlist.
  WithKey(VK_SHIFT, '1');
  EXPECT_NEAR(Roll->View.TicksPerPixel, 8, 0.05);
  // In the piano roll this key does two things: the vertical zoom goes to its minimum and the poly
  // paint tool is pressed.
  WithKey(VK_SHIFT, '6');
  EXPECT_EQ(Roll->VZoomSelect->Value(), Roll->VZoomSelect->Min());
  EXPECT_TRUE(Roll->ToolButton(etPolyPaint)->Down());
  PressKey(VK_F5);
  ASSERT_NE(PlaylistForm, nullptr);
  PlaylistForm->SetFocus();
  Pump();
  // The same key as above now goes to the playlist, where quick zoom 1 stands for a different
  // scale.
  WithKey(VK_SHIFT, '1');
  EXPECT_NEAR(PlaylistForm->View.TicksPerPixel, 48, 0.3);
}

TEST_F(EditorMenu, TheTargetMenusHeadTheGroupsAndCountNotesAndEvents) {
  TEditorMenus& m = *EditorMenus;
  const int32_t group = FindOrAddChannelFilterGroup("Zz second");
  ASSERT_GE(group, 1);
  TPublicChannel* own = ChanList().GetChannel(Roll->ChannelIndex);
  // The channel moves to a new group that has no other member, so its item comes directly below
  // the group's heading.
  own->FilterGroup = group;
  for (int32_t i = 0; i < 3; ++i) AddNote(i * 24, 12, 60);
  std::string heading, hint;
  bool bold = false, checked = false;
  WhileOpen([&] { ClickOn(Roll->ChanSelect); },
            {[&] {
              TMenuItem* menu = m.EEChanSelMenu;
              for (int32_t i = 0; i < menu->Count(); ++i) {
                TMenuItem* it = menu->Items(i);
                // Lines and "Auto locate" are skipped, so only the channel's own item passes,
                // found by its index in Tag.
                if (it->Tag != own->Index || it->IsLine() || it->Caption() == "Auto locate") continue;
                // The item before the channel's is its group's heading. Headings are lines whose
                // caption starts with a dash.
                heading = menu->Items(i - 1)->Caption();
                hint = it->Hint;
                bold = it->Default();
                checked = it->Checked();
              }
            }});
  EXPECT_EQ(heading, "-" + GetChannelFilterGroupName(group));
  EXPECT_EQ(hint, "^^3 notes^");
  EXPECT_TRUE(bold);
  EXPECT_TRUE(checked);

  // Three events of one control and one of another in the pattern.
  const int32_t a = own->HolderID(), b = own->HolderID() + 1;
  for (const TRecEvent& ev : {TRecEvent{0, a, 10}, TRecEvent{24, a, 20}, TRecEvent{48, a, 30}, TRecEvent{0, b, 5}})
    Roll->LaneEvents->AddEvent(&ev);
  std::vector<std::string> hints;
  bool headed = false;
  WhileOpen([&] { ClickOn(Roll->CtrlSelect); },
            {[&] {
              TMenuItem* menu = m.EEMRUEventsMenu;
              // True while the loop is inside the wanted section: its heading switches it on and
              // the next line item switches it off, so hints from other sections are left out.
              bool in = false;
              for (int32_t i = 0; i < menu->Count(); ++i) {
                TMenuItem* it = menu->Items(i);
                if (it->IsLine()) {
                  in = it->Caption() == "-Pattern controls";
                  headed = headed || in;
                } else if (in) {
                  hints.push_back(it->Hint);
                }
              }
            }});
  EXPECT_TRUE(headed);
  // Checks the singular as well: three events for the first control, "1 event" for the second.
  EXPECT_EQ(hints, (std::vector<std::string>{"^^3 events^", "^^1 event^"}));
}

TEST_F(EditorMenu, StampsAreListedSortedAndMovedABarWhenTheyStartEarly) {
  test::TTempDir dir;
  const std::string kept = ProgramFolders.Program;
  ProgramFolders.Program = dir.Path() + "/";
  const std::string folder = dir.Path() + "/Data/Patches/Scores/Stamps/";
  std::filesystem::create_directories(folder);
  // Saves a stamp of two notes two steps apart, the first at firstStep, so a file's start can be
  // told from the position of its first note.
  const auto write = [&](const std::string& name, int32_t firstStep) {
    TNoteRecChannel score;
    score.AddNoteFields(firstStep * TicksPerStep, 0x4000, 12, 60, 120u | (64u << 16), DefaultNoteBytes);
    score.AddNoteFields((firstStep + 2) * TicksPerStep, 0x4000, 12, 64, 120u | (64u << 16), DefaultNoteBytes);
    ASSERT_EQ(KwPSaveToFile(folder + name + ".tsc", 16, &score, false), 0) << name;
  };
  // Starts on both sides of the limit: a stamp from step 3 is moved, those from steps 8 and 10
  // stay where they are.
  write("Step 8", 8);
  write("Early", 3);
  write("Step 10", 10);
  {
    // The inner block closes the stream, so the text is on disk before the file is listed and
    // loaded.
    std::ofstream bad(folder + "Broken.tsc", std::ios::binary);
    bad << "not a score";
  }
  std::ofstream(folder + "Other.txt") << "x";
  // Listing goes by extension only, so the broken score appears and the text file does not. The
  // order compares characters, which puts "Step 10" before "Step 8".
  EXPECT_EQ(ListStampFiles(), (std::vector<std::string>{"Broken", "Early", "Step 10", "Step 8"}));
  // Another tool is pressed first, so the draw tool found down below must come from choosing the
  // stamp.
  Roll->ToolButton(etSelect)->Click();
  TEditorMenus& m = *EditorMenus;
  WhileOpen([&] { ClickOn(Roll->StampBtn); }, {ClickItem(m.EEMenu, m.EEChordMenu, "Early")});
  ASSERT_NE(CurrentStamp(), nullptr);
  // The first note was saved at step 3 and is moved by one bar of 16 steps: 3 + 16 = 19.
  EXPECT_EQ(CurrentStamp()->Note(0)->Pos, 19 * TicksPerStep) << "16 steps later";
  EXPECT_TRUE(Roll->ToolButton(etDraw)->Down());
  for (const auto& [name, first] : {std::pair<std::string, int32_t>{"Step 8", 8}, {"Step 10", 10}}) {
    LoadStamp(name);
    ASSERT_NE(CurrentStamp(), nullptr) << name;
    EXPECT_EQ(CurrentStamp()->Note(0)->Pos, first * TicksPerStep) << name;
  }
  // A stamp is still loaded from the loop above. A file that cannot be read has to clear it and
  // not leave the old one in use.
  LoadStamp("Broken");
  EXPECT_EQ(CurrentStamp(), nullptr);
  // Loads a stamp again, so that "(none)" has something to remove.
  WhileOpen([&] { ClickOn(Roll->StampBtn); }, {ClickItem(m.EEMenu, m.EEChordMenu, "Step 8")});
  EXPECT_NE(CurrentStamp(), nullptr);
  WhileOpen([&] { ClickOn(Roll->StampBtn); }, {ClickItem(m.EEMenu, m.EEChordMenu, "(none)")});
  EXPECT_EQ(CurrentStamp(), nullptr);
  ProgramFolders.Program = kept;
}

TEST_F(EditorMenu, TheDetectedKeyFollowsTheNotesWhileDetectionIsOn) {
  const bool kept = DetectScoreScale;
  DetectScoreScale = true;
  // The number serves as both position and key: notes at ticks 48, 60 and 72 with those keys, all
  // multiples of 12 and therefore all C.
  for (int key : {48, 60, 72}) AddNote(key, 12, key);
  // Detection runs when the editor is told of a change, which AddNote does not do.
  Roll->ContentChanged();
  EXPECT_EQ(Roll->ScaleRoot, 0) << "three C notes: C major";
  // A selection of two notes counts alone: no key.
  Roll->GridNotes->Note(0)->FlagsByte |= 0x80;
  Roll->GridNotes->Note(1)->FlagsByte |= 0x80;
  Roll->ContentChanged();
  EXPECT_EQ(Roll->ScaleRoot, -1);
  DetectScoreScale = kept;
}

TEST_F(EditorMenu, OnlyEmptyPatternsListPatternOneAsClipSource) {
  PressKey(VK_F5);
  ASSERT_NE(PlaylistForm, nullptr);
  std::vector<std::string> rows;
  TEditorMenus& m = *EditorMenus;
  WhileOpen([&] { ClickOn(PlaylistForm->ChanSelect); },
            {[&] {
              for (int32_t i = 0; i < m.EEClipSourceMenu->Count(); ++i)
                rows.push_back(m.EEClipSourceMenu->Items(i)->Caption());
            }});
  // Must hold before the rows are read by index: one heading and one pattern, with no rows for the
  // other empty patterns.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "-Pattern clip sources");
  std::string name;
  // The expected name is asked from the program, so the test does not depend on how an unnamed
  // pattern is called.
  GetPatternName(1, name, false);
  EXPECT_EQ(rows[1], name);
}

TEST_F(EditorMenu, TheGridColourDialogsCustomColoursAreNamedAToP) {
  const std::vector<std::string> plain = GridColourSwatches(0);
  ASSERT_EQ(plain.size(), 16u);
  EXPECT_EQ(plain[0].substr(0, 7), "ColorA=");
  EXPECT_EQ(plain[15].substr(0, 7), "ColorP=");
  // Seven characters of "ColorA=" and eight hex digits make 15.
  EXPECT_EQ(plain[0].size(), 15u) << "8 hex digits";
  // The second half moves half-way towards the playlist's colour; the first stays.
  const std::vector<std::string> white = GridColourSwatches(0xFFFFFF);
  // Compares the swatches for a black and a white playlist colour: items 0 to 7 must be equal, and
  // each of 8 to 15 must differ, since it is mixed with that colour.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(plain[i] == white[i], i <= 7) << i;
  // Bit 2 darkens: items 4..7 are darker than 0..3 at the same hue.
  const auto value = [](const std::string& line) { return std::stoul(line.substr(7), nullptr, 16); };
  // Index 4 is binary 100, so it differs from item 0 only in bit 2. Comparing the lowest colour
  // byte is enough to see the darkening.
  EXPECT_LT(value(plain[4]) & 0xFF, value(plain[0]) & 0xFF);
}

}  // namespace
}  // namespace kw
