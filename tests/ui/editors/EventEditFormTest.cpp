// The editor windows on the headless backend, reached the way a user reaches them: F7 in the
// main window opens the selected channel's piano roll (and brings it forward again), F5 shows
// and hides the playlist, the tempo wheel's menu opens event editors, a channel's piano roll
// toggles. Then the window's own behaviour under injected input: the scroll range, the zoom
// wheels' ranges at 96 and 144 dpi, the ruler's selection drags, markers and height, the zoom
// commands and the wheel, the edge scroll of a drag, the editor keys (End held, tool letters,
// letters under a drag) and the undo of the keyboard's command keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "core/EngineLocks.h"
#include "engine/GlobalTransport.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/DIBmp.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/WAVWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "support/FakeClockRender.h"
#include "support/MenuScript.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"

namespace kw {
namespace {

class EventEditWindows : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    fSavedPPI = MainDispMetrics->PPI;
    MainWindowFixture::SetUp();
    MainForm->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(SetPPQ(96));
    ASSERT_TRUE(SetTimeSignature(4, 4));
    MainSwitches.Snap = snapStep;
    SetCurrentPattern(1);
  }
  void TearDown() override {
    headless::ClearScript();
    CloseOpenQuickPopup();
    Application->ProcessMessages();
    MainWindowFixture::TearDown();
    MainDispMetrics->SetSinglePPI(fSavedPPI);
    UpdateEditorMetrics(*MainDispMetrics);
    MainSwitches.Snap = 0;
  }
  static void Pump() { Application->ProcessMessages(); }
  static TPublicChannel* NewChannel(const std::string& name) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetName(name);
    return c;
  }
  static void SelectOnly(TPublicChannel* channel) {
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == channel);
  }
  static void Press(uint32_t vk, bool down) {
    headless::Key(vk, down);
    Pump();
  }
  static void PressKey(uint32_t vk) {
    Press(vk, true);
    Press(vk, false);
  }
  // The ruler's client point as a screen point.
  static TPoint OnRuler(TEventEditForm* e, int32_t x, int32_t y) { return e->TimePanel->ClientToScreen({x, y}); }
  static void MoveTo(TPoint p) {
    headless::MouseMove(p.X, p.Y);
    Pump();
  }
  static void Button(int32_t button, bool down) {
    headless::MouseButton(button, down);
    Pump();
  }
  // A F7 press in the main window.
  static void F7() {
    MainForm->SetFocus();
    Pump();
    PressKey(VK_F7);
  }
  int32_t fSavedPPI = 96;
};

TEST_F(EventEditWindows, F7OpensTheSelectedChannelsPianoRollReusesItAndATogglesCloses) {
  TPublicChannel* lead = NewChannel("Lead");
  TPublicChannel* bass = NewChannel("Bass");
  SelectOnly(lead);
  F7();
  ASSERT_NE(LastPianoRollForm, nullptr) << "F7 opens the piano roll";
  TEventEditForm* roll = LastPianoRollForm;
  EXPECT_TRUE(roll->Visible());
  EXPECT_EQ(roll->Kind, kPianoRoll);
  EXPECT_EQ(roll->ChannelIndex, lead->Index);
  EXPECT_EQ(roll->ChanSelect->Caption(), "Lead");
  EXPECT_EQ(roll->Caption(), "Piano roll -");
  EXPECT_EQ(roll->Parent(), MainForm->WorkPanel) << "a child window inside the main window";
  EXPECT_TRUE(lead->IsPianoRollOpen());
  EXPECT_EQ(lead->PianoRollViews, 1);

  // Again: the same window comes forward.
  F7();
  EXPECT_EQ(LastPianoRollForm, roll);
  EXPECT_TRUE(roll->Visible());

  // Another channel: the window is reused and switches its channel.
  SelectOnly(bass);
  F7();
  EXPECT_EQ(LastPianoRollForm, roll);
  EXPECT_EQ(CountEditorsOfKind(kPianoRoll), 1);
  EXPECT_EQ(roll->ChannelIndex, bass->Index);
  EXPECT_EQ(roll->ChanSelect->Caption(), "Bass");
  EXPECT_EQ(lead->PianoRollViews, 0);
  EXPECT_EQ(bass->PianoRollViews, 1);

  // The channel's toggle closes the piano roll that shows it.
  EXPECT_TRUE(bass->TogglePianoRoll());
  Pump();
  EXPECT_EQ(LastPianoRollForm, nullptr);
  EXPECT_FALSE(bass->IsPianoRollOpen());
  EXPECT_EQ(CountEditorsOfKind(kPianoRoll), 0);
  EXPECT_TRUE(bass->TogglePianoRoll()) << "and opens it again";
  EXPECT_NE(LastPianoRollForm, nullptr);
}

TEST_F(EventEditWindows, F5ShowsAndHidesThePlaylistMadeAtTheStart) {
  ASSERT_NE(PlaylistForm, nullptr) << "the start makes the playlist";
  EXPECT_FALSE(PlaylistForm->Visible());
  EXPECT_EQ(PlaylistForm->Name(), "PLForm");
  EXPECT_EQ(PlaylistForm->Caption(), "Playlist -");
  MainForm->SetFocus();
  Pump();
  PressKey(VK_F5);
  EXPECT_TRUE(PlaylistForm->Visible());
  EXPECT_TRUE(PlaylistForm->Active());
  PressKey(VK_F5);
  EXPECT_FALSE(PlaylistForm->Visible()) << "closing hides the playlist";
  ASSERT_NE(PlaylistForm, nullptr) << "it stays";
  PressKey(VK_F5);
  EXPECT_TRUE(PlaylistForm->Visible());
}

TEST_F(EventEditWindows, TheTempoWheelsMenuOpensEventEditorsAndAFurtherWindowSitsBesideTheLast) {
  auto choose = [](const std::string& caption) {
    test::ScriptMenuItemClick(MainForm->WheelMenu, caption);
    test::TMenuWatchdog watchdog(MainForm->Handle());
    TControl* wheel = MainForm->TempoSelect;
    const TPoint p = wheel->ClientToScreen({wheel->Width() / 2, wheel->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    headless::MouseButton(1, true);
    headless::MouseButton(1, false);
    Pump();
    headless::ClearScript();
    Pump();
  };
  choose("&Edit events");
  TEventEditForm* first = FindEventEditForm(kTempoID);
  ASSERT_NE(first, nullptr) << "the tempo's event editor";
  EXPECT_EQ(first->Kind, kEventEditor);
  EXPECT_EQ(first->Caption(), "Events -");
  EXPECT_FALSE(first->ToolBtns[etSlice]->Visible()) << "no slice tool in the event editor";
  EXPECT_EQ(first->Tool, etPaint);
  EXPECT_EQ(first->VZoomSelect, nullptr);

  // The menu checks the item while an editor shows the parameter and offers no second one.
  MainForm->WheelMenu->PopupComponent = MainForm->TempoSelect;
  MainForm->UpdateAutomationMenuItems();
  EXPECT_TRUE(MainForm->Param_EditMenu->Checked());
  EXPECT_FALSE(MainForm->Param_EditNewMenu->Enabled());
  EXPECT_FALSE(MainForm->Param_EditPRMenu->Enabled()) << "no piano roll";

  // A further event editor (another parameter, a new window): the last one's size, 16 pixels
  // right of and below it.
  first->SetBounds(100, 50, 500, 300);
  TEventEditForm* second = OpenEventEdit(kTempoID - 1, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->Name(), "EventEditForm_2");
  EXPECT_EQ(second->Left(), 116);
  EXPECT_EQ(second->Top(), 66);
  EXPECT_EQ(second->Width(), 500);
  EXPECT_EQ(second->Height(), 300);

  // Toggling the shown key closes its window.
  EXPECT_EQ(ModelHooks().OpenEventEdit(kTempoID, kEventEditor, oeReuse, oeToggle), 2);
  Pump();
  EXPECT_EQ(FindEventEditForm(kTempoID), nullptr);
  EXPECT_EQ(CountEditorsOfKind(kEventEditor), 1);
}

TEST_F(EventEditWindows, TheScrollRangeEndsBarsAfterTheContentWithinAThousandBars) {
  TPublicChannel* lead = NewChannel("Lead");
  SelectOnly(lead);
  F7();
  TEventEditForm* roll = LastPianoRollForm;
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->TimeScroller->MoveMax(), 5 * 384) << "an empty pattern: 4 + 1 bars";
  EXPECT_EQ(roll->TimeScroller->Max(), 1000 * 384);
  // A note ending in the fifth bar: 4 + 5 bars.
  TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, true);
  TNoteEvent n{};
  n.Pos = 4 * 384;
  n.SetId(lead->PianoRollKey());
  n.Length = 96;
  n.Key = 60;
  notes->AddEvent(&n);
  roll->UpdateLength(1);
  EXPECT_EQ(roll->TimeScroller->MoveMax(), 9 * 384);
  EXPECT_EQ(roll->TimeScroller->Max(), 1000 * 384);
  PlaylistForm->UpdateLength(1);
  EXPECT_EQ(PlaylistForm->TimeScroller->MoveMax(), 17 * 384) << "an empty playlist: 16 + 1 bars";
  EXPECT_EQ(PlaylistForm->TimeScroller->Max(), 1000 * 384);
}

TEST_F(EventEditWindows, TheZoomWheelsRangesFollowTheDisplayScale) {
  struct {
    int32_t PPI, NoteMin, NoteMax, NoteDefault, TrackMax, TrackDefault;
  } cases[] = {{96, 6, 76, 18, 280, 56}, {144, 8, 114, 27, 420, 84}};
  for (const auto& c : cases) {
    MainDispMetrics->SetSinglePPI(c.PPI);
    TEventEditForm roll(Application, kPianoRoll), playlist(Application, kPlaylistEditor);
    ASSERT_NE(roll.VZoomSelect, nullptr);
    EXPECT_EQ(roll.VZoomSelect->Min(), c.NoteMin) << c.PPI;
    EXPECT_EQ(roll.VZoomSelect->Max(), c.NoteMax) << c.PPI;
    EXPECT_EQ(roll.VZoomSelect->Value(), c.NoteDefault) << c.PPI;
    EXPECT_EQ(roll.VZoomSelect->DefaultValue(), c.NoteDefault) << c.PPI;
    EXPECT_EQ(playlist.VZoomSelect->Min(), 0) << c.PPI;
    EXPECT_EQ(playlist.VZoomSelect->Max(), c.TrackMax) << c.PPI;
    EXPECT_EQ(playlist.VZoomSelect->Value(), c.TrackDefault) << c.PPI;
    roll.Detach();
    playlist.Detach();
  }
}

TEST_F(EventEditWindows, TheRulerIsTallerWithMarkersAndScalesWithTheDisplay) {
  for (const auto& [ppi, plain, marked] :
       std::vector<std::tuple<int32_t, int32_t, int32_t>>{{96, 20, 38}, {144, 31, 57}}) {
    MainDispMetrics->SetSinglePPI(ppi);
    UpdateEditorMetrics(*MainDispMetrics);
    PatternTable[CurrentPattern].Markers.clear();
    TEventEditForm* e = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
    ASSERT_NE(e, nullptr);
    e->SetBounds(0, 0, 600, 400);
    Pump();
    EXPECT_EQ(e->TimePanel->Height(), plain) << ppi << " dpi";
    EXPECT_EQ(e->TimeScroller->Height(), MainDispMetrics->ScaleInt(21)) << ppi << " dpi";
    e->AddTimeMarker(384, "Verse", 0);
    EXPECT_EQ(e->TimePanel->Height(), marked) << ppi << " dpi, with a marker";
    e->CloseEditor();
    Pump();
  }
}

TEST_F(EventEditWindows, TimeSelectionsAreOrderedAndAutoMarkersToggleAndNumberThemselves) {
  MainForm->SetFocus();
  PressKey(VK_F5);
  TEventEditForm* p = PlaylistForm;
  p->SetTimeSelection(96, 96, false);
  EXPECT_FALSE(p->Sel.Exists());
  p->SetTimeSelection(200, 100, false);
  EXPECT_EQ(p->TimeSelStart(), 100);
  EXPECT_EQ(p->TimeSelEnd(), 200);
  int32_t s = -1, e = -1;
  GetPlaylistTimeSelection(s, e);
  EXPECT_EQ(s, 100) << "the playlist's selection is the song's";
  EXPECT_EQ(e, 200);
  p->SetTimeSelection(-1, -1, false);

  // The global "add marker" command: "Auto" at the playlist's edit position (the song
  // position in song mode, within the song's one bar), the same command there removes it.
  SongMarkers.clear();
  SetPlayMode(1, 0);
  SetSongPosition(0, 192);
  MainForm->ProcessMessageQueue();
  ASSERT_EQ(TransportHooks().AddAutoMarker("Auto"), "Marker Auto added at 1:09:00");
  ASSERT_EQ(SongMarkers.size(), 1u);
  EXPECT_EQ(SongMarkers[0].Pos, 192);
  EXPECT_EQ(TransportHooks().AddAutoMarker("Auto"), "Marker Auto deleted");
  EXPECT_TRUE(SongMarkers.empty());
  // With "Auto" elsewhere the new one is "Auto #2".
  p->AddTimeMarker(0, "Auto", 0);
  TransportHooks().AddAutoMarker("Auto");
  ASSERT_EQ(SongMarkers.size(), 2u);
  EXPECT_EQ(SongMarkers[1].Name, "Auto #2");
}

TEST_F(EventEditWindows, TheRulerSelectsSnappedTimeByARightDragAndShowsTheRange) {
  MainForm->SetFocus();
  PressKey(VK_F5);
  TEventEditForm* p = PlaylistForm;
  p->SetBounds(0, 0, 1200, 500);
  Pump();
  p->SetTimeZoom(2);  // 2 ticks a pixel
  EXPECT_EQ(p->View.EffectiveSnap, snapStep);
  const int32_t y = p->TimePanel->Height() / 3;
  // From tick 50 (snapped to 48) to tick 250 (snapped to 240).
  MoveTo(OnRuler(p, 25, y));
  Button(1, true);
  for (int32_t x = 30; x <= 125; x += 5) MoveTo(OnRuler(p, x, y));
  Button(1, false);
  EXPECT_EQ(p->TimeSelStart(), 48);
  EXPECT_EQ(p->TimeSelEnd(), 240);
  EXPECT_EQ(p->RulerDrag, rdNone);
  EXPECT_EQ(MainForm->HintText(), "1:03:00 to 1:11:00");
}

TEST_F(EventEditWindows, ARulerDragsSelectOrZoomToolGivesTheGridItsCursorUntilTheRelease) {
  SelectOnly(NewChannel("Lead"));
  F7();
  TEventEditForm* roll = LastPianoRollForm;
  ASSERT_NE(roll, nullptr);
  roll->SetBounds(0, 0, 1200, 500);
  Pump();
  const int32_t tool = roll->Tool, y = roll->TimePanel->Height() / 3;
  ASSERT_NE(tool, etSelect);
  ASSERT_NE(tool, etZoom);
  const struct {
    const char* what;
    std::vector<uint32_t> keys;
    int32_t cursor;
  } cases[] = {{"right drag selects", {}, GridToolCursor(etSelect)},
               {"Ctrl+right drag zooms", {VK_CONTROL}, GridToolCursor(etZoom)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTo(OnRuler(roll, 60, y));
    for (uint32_t vk : c.keys) Press(vk, true);
    Button(1, true);
    MoveTo(OnRuler(roll, 90, y));
    EXPECT_EQ(roll->PianoPanel->Cursor(), TCursor(c.cursor));
    Button(1, false);
    for (uint32_t vk : c.keys) Press(vk, false);
    EXPECT_EQ(roll->TempTool, 0);
    EXPECT_EQ(roll->PianoPanel->Cursor(), TCursor(GridToolCursor(tool))) << "the tool's own cursor again";
  }
}

TEST_F(EventEditWindows, ZoomCommandsWheelAndEdgeScroll) {
  MainForm->SetFocus();
  PressKey(VK_F5);
  TEventEditForm* p = PlaylistForm;
  // A ruler 1001 pixels wide: SetTimeZoom(2) shows 2001 ticks (4002 at PPQ 192).
  p->SetBounds(0, 0, p->Width() + 1001 - p->RulerWidth(), 500);
  Pump();
  ASSERT_EQ(p->RulerWidth(), 1001);
  p->SetTimeZoom(2);
  EXPECT_DOUBLE_EQ(p->TimeScroller->SelLength(), 2001);
  ASSERT_TRUE(SetPPQ(192));
  p->SetTimeZoom(2);
  EXPECT_DOUBLE_EQ(p->TimeScroller->SelLength(), 4002);
  ASSERT_TRUE(SetPPQ(96));
  p->UpdateZoom(-1);

  // Zoom out fully twice: back to the view before the first.
  p->TimeScroller->SetViewRange(0, 3000, 5000);
  p->ScrollUpdate(true, false);
  p->ZoomOutFull();
  EXPECT_DOUBLE_EQ(p->TimeScroller->Position(), 0);
  EXPECT_NE(p->TimeScroller->SelLength(), 2000);
  p->ZoomOutFull();
  EXPECT_DOUBLE_EQ(p->TimeScroller->Position(), 3000);
  EXPECT_DOUBLE_EQ(p->TimeScroller->SelLength(), 2000);

  // A wheel notch over the ruler zooms by 2^0.225 around the (snapped) tick under the pointer.
  p->TimeScroller->SetViewRange(0, 3000, 5000);
  p->ScrollUpdate(true, false);
  const int32_t y = p->TimePanel->Height() / 3;
  const double anchor = p->View.SnapTick(p->View.TickAt(400), false);
  const double fraction = (anchor - 3000) / 2000;
  MoveTo(OnRuler(p, 400, y));
  headless::Wheel(-120);
  Pump();
  EXPECT_NEAR(p->TimeScroller->SelLength(), 2000 * std::pow(2.0, 0.225), 1e-6);
  EXPECT_NEAR((anchor - p->TimeScroller->Position()) / p->TimeScroller->SelLength(), fraction, 1e-9);
  // With the right button held (no hold-click option) the wheel is taken and nothing zooms.
  const double span = p->TimeScroller->SelLength();
  Button(1, true);
  headless::Wheel(-120);
  Pump();
  Button(1, false);
  EXPECT_DOUBLE_EQ(p->TimeScroller->SelLength(), span);
  p->SetTimeSelection(-1, -1, false);

  // A zoom drag (Ctrl + right drag) 3 pixels wide fits the view instead of zooming in.
  p->TimeScroller->SetViewRange(0, 3000, 5000);
  p->ScrollUpdate(true, false);
  p->View.Snap = snapNone;
  p->UpdateZoom(-1);
  MoveTo(OnRuler(p, 200, y));
  Press(VK_CONTROL, true);
  Button(1, true);
  MoveTo(OnRuler(p, 202, y));
  MoveTo(OnRuler(p, 203, y));
  Button(1, false);
  Press(VK_CONTROL, false);
  EXPECT_DOUBLE_EQ(p->TimeScroller->Position(), 0) << "fitted";
  EXPECT_FALSE(p->Sel.Exists());

  // Dragging 5 pixels past the ruler's right edge scrolls 9 pixels per 80 ms, at most 16.
  p->TimeScroller->SetViewRange(0, 0, 2000);
  p->ScrollUpdate(true, false);
  MoveTo(OnRuler(p, 500, y));
  Button(1, true);
  MoveTo(OnRuler(p, p->RulerWidth() + 5, y));
  EXPECT_EQ(p->AutoScrollSpeedX(), 9);
  const double before = p->TimeScroller->Position();
  p->AutoScrollStep(80);
  EXPECT_NEAR(p->TimeScroller->Position() - before, 9 * p->View.TicksPerPixel, 1e-9);
  p->AutoScrollStep(1000);
  EXPECT_NEAR(p->TimeScroller->Position() - before, 25 * p->View.TicksPerPixel, 1e-9);
  Button(1, false);
  EXPECT_EQ(p->AutoScrollSpeedX(), 0) << "the release stops it";
}

TEST_F(EventEditWindows, EndHeldMarksFromItsPressToItsReleaseAndLettersAreToolKeys) {
  TPublicChannel* lead = NewChannel("Lead");
  SelectOnly(lead);
  F7();
  TEventEditForm* roll = LastPianoRollForm;
  ASSERT_NE(roll, nullptr);
  roll->SetFocus();
  Pump();
  SetSongPosition(0, 100);
  MainForm->ProcessMessageQueue();
  ASSERT_EQ(roll->GetEditPosition(true), 96) << "the edit position snapped to steps";
  Press(VK_END, true);
  EXPECT_EQ(roll->Sel.Anchor, 96);
  SetSongPosition(0, 300);
  MainForm->ProcessMessageQueue();
  Press(VK_END, true);  // an auto-repeat keeps the anchor
  EXPECT_EQ(roll->Sel.Anchor, 96);
  Press(VK_END, false);
  EXPECT_EQ(roll->TimeSelStart(), 96);
  EXPECT_EQ(roll->TimeSelEnd(), 288);

  // Letters choose tools by their buttons.
  PressKey('E');
  EXPECT_EQ(roll->Tool, etSelect);
  PressKey('P');
  EXPECT_EQ(roll->Tool, etDraw);
  PressKey('C');
  EXPECT_EQ(roll->Tool, etSlice);
  // Under a drag's capture no letter acts.
  const TPoint p = OnRuler(roll, 50, roll->TimePanel->Height() / 3);
  MoveTo(p);
  Button(1, true);
  EXPECT_NE(GetCapture(), HWND(0));
  PressKey('Z');
  EXPECT_EQ(roll->Tool, etSlice);
  Button(1, false);
  PressKey('Z');
  EXPECT_EQ(roll->Tool, etZoom);

  // In the event editor C (no slice tool there) keeps the tool.
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeReuse, 0);
  ASSERT_NE(events, nullptr);
  events->SetFocus();
  Pump();
  const int32_t tool = events->Tool;
  PressKey('C');
  EXPECT_EQ(events->Tool, tool);
  PressKey(VK_ESCAPE);
  EXPECT_EQ(FindEventEditForm(kTempoID), nullptr) << "Escape closes it";
}

TEST_F(EventEditWindows, TheKeyboardsRedoKeyUndoesLikeItsUndoKey) {
  TPublicChannel* lead = NewChannel("Lead");
  SelectOnly(lead);
  F7();
  TEventEditForm* roll = LastPianoRollForm;
  roll->SetFocus();
  Pump();
  std::string name;
  int32_t pos = 4 * 384;
  roll->AddAutoMarker(name, pos, false);
  EXPECT_EQ(name, "Auto");
  ASSERT_EQ(PatternTable[CurrentPattern].Markers.size(), 1u);
  DeviceAppCommand(acRedo);
  Pump();
  EXPECT_TRUE(PatternTable[CurrentPattern].Markers.empty()) << "redo of the newest step undoes it";
  DeviceAppCommand(acUndo);
  Pump();
  EXPECT_EQ(PatternTable[CurrentPattern].Markers.size(), 1u) << "and again redoes it";
  // Markers every 4 bars over 16, one place taken: Verse #1 .. #4 with #3's place skipped.
  roll->AddMarkersEvery("Verse", 0, 4 * 384, 16 * 384);
  std::vector<std::string> names;
  for (const TTimeMarker& m : PatternTable[CurrentPattern].Markers) names.push_back(m.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Verse #1", "Auto", "Verse #3", "Verse #4"}))
      << "bar 5 holds Auto: Verse #2's place is skipped, its number not used again";
}

TEST_F(EventEditWindows, ThePlaceAnEditorLeavesShowsTheWorkAreaAgain) {
  SelectOnly(NewChannel("Lead"));
  const uint32_t c = uint32_t(MainForm->WorkPanel->Color());
  uint32_t workArea = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  // Moved away, then hidden: each time the pixel where the window stood is the work area's.
  struct TCase {
    const char* What;
    void (*Act)(TEventEditForm*);
  } cases[] = {{"moved", [](TEventEditForm* e) { e->SetBounds(0, 0, 300, 200); }},
               {"hidden", [](TEventEditForm* e) { e->Hide(); }}};
  for (const TCase& k : cases) {
    F7();
    TEventEditForm* roll = LastPianoRollForm;
    ASSERT_NE(roll, nullptr);
    roll->SetBounds(700, 60, 600, 700);
    Pump();
    const TPoint middle = roll->ClientToScreen({roll->Width() / 2, roll->Height() / 2});
    // The work area shows its wallpaper there when it has one.
    TDIB& wallpaper = MainForm->WorkPanel->WallPaper();
    const TPoint inPanel = MainForm->WorkPanel->ScreenToClient(middle);
    if (!wallpaper.GetEmpty() && wallpaper.GetWidth() == MainForm->WorkPanel->Width())
      workArea = 0xFF000000u | wallpaper.GetPixel(inPanel.X, inPanel.Y);
    ASSERT_NE(headless::ScreenPixel(middle.X, middle.Y), workArea) << "the window stands there";
    k.Act(roll);
    Pump();
    EXPECT_EQ(headless::ScreenPixel(middle.X, middle.Y), workArea) << k.What;
    roll->CloseEditor();
    Pump();
  }
}

TEST_F(EventEditWindows, WhilePatternPlaysThePianoRollShowsThePositionAndFollowsIt) {
  SelectOnly(NewChannel("Lead"));
  F7();
  TEventEditForm* roll = LastPianoRollForm;
  ASSERT_NE(roll, nullptr);
  roll->SetTimeZoom(0.125);
  Pump();
  const auto shows = [roll](double tick) {
    return roll->View.TickAt(0) <= tick && tick <= roll->View.TickAt(roll->RulerWidth());
  };
  ASSERT_EQ(SongMode, 0);
  const bool savedFollow = FollowPlayback;
  FollowPlayback = true;
  // The output driver's part: the pattern renders for the time the fake clock moves on; then
  // the main window's tick.
  UseFakeClock(true);
  SetFakeClockNanos(int64_t(200000) * 1000000);
  const auto playFor = [](int32_t ms) {
    test::RenderForMs(ms);
    MainForm->GUITick();
    Pump();
  };
  SetTransportState(1, 0);
  playFor(1200);
  const double first = roll->PlayPosition();
  EXPECT_GT(first, 150) << "the main window's tick moves the play line";
  EXPECT_LT(first, 384);
  EXPECT_FALSE(roll->View.TickAt(0) <= 10 && 10 <= roll->View.TickAt(roll->RulerWidth()))
      << "the view left the pattern's start";
  EXPECT_TRUE(shows(first)) << "the view follows the play line";
  ASSERT_NE(PlaylistForm, nullptr);
  EXPECT_LT(PlaylistForm->PlayPosition(), 0) << "in pattern mode the playlist shows none";
  // Not following, the view stays where it is while the line moves on.
  FollowPlayback = false;
  const double left = roll->View.TickAt(0);
  playFor(300);
  EXPECT_GT(roll->PlayPosition(), first);
  EXPECT_EQ(roll->View.TickAt(0), left);
  FollowPlayback = savedFollow;
  SetTransportState(0, 0);
  UseFakeClock(false);
}

TEST_F(EventEditWindows, ThePianoRollFollowsItsChannelWhenAnotherGoesAndClosesWhenItsOwnGoes) {
  NewChannel("A");
  TPublicChannel* b = NewChannel("B");
  TPublicChannel* c = NewChannel("C");
  SelectOnly(c);
  F7();
  TEventEditForm* roll = LastPianoRollForm;
  ASSERT_NE(roll, nullptr);
  ASSERT_EQ(roll->ChannelIndex, c->Index);
  // B goes: C moves up a place and the piano roll still shows it.
  DeleteChannel(b->Index);
  Pump();
  ASSERT_EQ(LastPianoRollForm, roll);
  EXPECT_EQ(roll->ChannelIndex, c->Index);
  EXPECT_EQ(roll->ChanSelect->Caption(), "C");
  EXPECT_TRUE(c->IsPianoRollOpen());
  // C goes: its piano roll closes with it.
  DeleteChannel(c->Index);
  Pump();
  EXPECT_EQ(LastPianoRollForm, nullptr);
  EXPECT_EQ(CountEditorsOfKind(kPianoRoll), 0);
  // F7 again opens a piano roll for the channel left.
  SelectOnly(ChanList().GetChannel(0));
  F7();
  ASSERT_NE(LastPianoRollForm, nullptr);
  EXPECT_EQ(LastPianoRollForm->ChanSelect->Caption(), "A");
}

}  // namespace
}  // namespace kw
