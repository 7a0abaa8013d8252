// The holders' windows: the sheet and size rules without a window, then the windows opened
// through the holders on the headless main window and driven by injected keys, the wheel and
// dropped files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/MixerFixture.h"
#include "engine/NativePluginApi.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/OnlinePanel.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/PluginWindowRules.h"
#include "ui/rack/ChannelPageRules.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickCombo.h"
#include "engine/ChanWAVSample.h"
#include "engine/FXTrack.h"
#include "song/EventIDs.h"
#include "song/NoteToolsShape.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "ui/mixer/FXForm.h"
#include "engine/MixVoice.h"
#include "engine/ClipChannel.h"
#include "support/FollowingBrowserHooks.h"
#include "support/ScopeExit.h"
#include "support/ScriptedMsgBox.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/QuickMIDIKb.h"
#include "gui/controls/QuickCombo.h"
#include "engine/VoiceInternal.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickTabSelector.h"
#include "gui/vcl/WinControl.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/QuickControl.h"
#include "gui/base/SysBtn.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/WAVScope.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/QuickBorderedControl.h"
#include "midi/FocusedPlugin.h"
#include "ui/main/TransportWindowHooks.h"
#include "platform/WinClock.h"
#include "support/FakeDragOut.h"
#include "support/TempDir.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "engine/GlobalTransport.h"
#include "platform/WinMessages.h"
#include "ui/settings/SettingsForm.h"
#include "ui/main/WindowHooks.h"
#include "engine/vst/VSTPlugin.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/Skin.h"
#include "support/MenuScript.h"
#include "support/ChildProcess.h"
#include "engine/ACArticulator.h"
#include "engine/PlaylistClips.h"
#include "platform/WinPaint.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLMEnvEditor.h"

namespace kw {
namespace {

using test::TFakeEffect;

// The mixer fixture's reset and fake slots, for a window fixture.
struct MixerFixture : test::MixerFixture {
  using test::MixerFixture::LoadFake;
  using test::MixerFixture::Restore;
};

// Pins the rule that turns an editor's own limits into those of the window around it. The editor
// size grows by the overheads OverW and OverH, the width is then held to at least Need (the top
// panel) and MinWidth, and the width step is corrected so that it still fits the new range.
// EditorWindowLimits needs no window, so the rows are plain numbers.
TEST(PluginWindowRules, WindowLimitsAroundAnEditor) {
  struct {
    const char* Name;
    // Read the limits as least width, least height, greatest width, greatest height, width step,
    // height step. A step as large as the whole span, such as 200 between 100 and 300, leaves an
    // editor with exactly two widths; after the need of 180 they are 180 and 300, so the step
    // becomes 120.
    TEditorLimits Editor;
    int32_t OverW, OverH, Need, MinWidth;
    TEditorLimits Expected;
  } const rows[] = {
      // Two widths stay two: 180 and 300.
      {"two widths", {100, 50, 300, 50, 200, 1}, 0, 0, 180, 0, {180, 50, 300, 50, 120, 1}},
      // Any other grid keeps its steps from the editor's minimum.
      {"step 30", {100, 50, 300, 50, 30, 1}, 0, 0, 180, 0, {160, 50, 300, 50, 30, 1}},
      // Two widths whose larger is no wider than the need: one width, a step that still divides.
      {"two narrow", {100, 50, 150, 50, 50, 1}, 0, 0, 180, 0, {180, 50, 180, 50, 1, 1}},
      // A fixed editor with the overheads, the top panel wider than it.
      {"fixed", {240, 120, 240, 120, 1, 1}, 4, 60, 348, 59, {348, 180, 348, 180, 1, 1}},
      // Without a top panel only the least width counts; a step below 1 counts as 1.
      {"no panel", {20, 10, 400, 300, 0, -3}, 0, 0, 0, 59, {59, 10, 400, 300, 1, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // In the "step 30" row the need of 180 lies 80 above the editor's least width of 100; two
    // whole steps fit in it, so the least width is 100 + 60 = 160. In the "fixed" row 240 + 4 is
    // still below 348, so the panel decides the width, while the height is 120 + 60 = 180.
    const TEditorLimits got = EditorWindowLimits(r.Editor, r.OverW, r.OverH, r.Need, r.MinWidth);
    EXPECT_EQ(got.MinWidth, r.Expected.MinWidth);
    EXPECT_EQ(got.MaxWidth, r.Expected.MaxWidth);
    EXPECT_EQ(got.MinHeight, r.Expected.MinHeight);
    EXPECT_EQ(got.MaxHeight, r.Expected.MaxHeight);
    EXPECT_EQ(got.WidthStep, r.Expected.WidthStep);
    EXPECT_EQ(got.HeightStep, r.Expected.HeightStep);
  }
  // Snapping rounds down to the grid that starts at the least size: 275 is 95 above 180, less than
  // one step of 120, so it falls back to 180.
  EXPECT_EQ(SnapEditorSize(275, 180, 300, 120), 180);
  EXPECT_EQ(SnapEditorSize(300, 180, 300, 120), 300);
  // Sizes outside the range are held to its ends: 900 becomes 300, and 90 becomes 180. The last
  // call also passes a step of 0, which must not end in a division by zero.
  EXPECT_EQ(SnapEditorSize(900, 180, 300, 120), 300);
  EXPECT_EQ(SnapEditorSize(90, 180, 300, 0), 180);
}

// EnabledSheets answers with a mask holding one bit for each sheet constant, and DefaultSheet with
// the number of the sheet to show first. The two are checked together because the default has to
// be among the enabled sheets wherever there are any.
TEST(PluginWindowRules, SheetsAndTheDefaultOfEachHolder) {
  struct {
    const char* Name;
    THolderTraits Traits;
    // The flag 1 << 3 adds the sample sheet to a generator but not to an effect slot, and 1 << 24
    // adds the VST sheet. An empty slot enables nothing, mask 0, yet its default is still
    // psPlugin, so callers must not take the default as proof that the sheet exists.
    uint32_t Sheets;
    int32_t Default;
  } const rows[] = {
      {"sampler", {false, false, false, 0, ckSampler}, 1u << psSmp | 1u << psIns | 1u << psFunc, psSmp},
      {"automation clip", {false, false, false, 0, ckAutomation, 4}, 1u << psFunc, psFunc},
      {"native generator", {false, true, true, 0, ckPlugin}, 1u << psPlugin | 1u << psIns | 1u << psFunc, psPlugin},
      {"generator with samples", {false, true, true, 1 << 3, ckPlugin},
       1u << psPlugin | 1u << psSmp | 1u << psIns | 1u << psFunc, psPlugin},
      {"wrapped", {false, true, true, 1 << 24, ckPlugin},
       1u << psPlugin | 1u << psVST | 1u << psIns | 1u << psFunc, psPlugin},
      {"layer", {false, false, false, 0, ckLayer, 3}, 1u << psFunc, psFunc},
      {"bass synthesizer", {false, false, false, 0, ckVorn7}, 1u << psVorn7 | 1u << psSmp | 1u << psFunc, psVorn7},
      {"effect slot", {true, true, true, 1 << 3, 0}, 1u << psPlugin, psPlugin},
      {"empty slot", {true, false, false, 0, 0}, 0, psPlugin},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(EnabledSheets(r.Traits), r.Sheets);
    EXPECT_EQ(DefaultSheet(r.Traits), r.Default);
  }
}

// Fixture for windows opened through their holders. It puts the real window hooks in place of the
// plugin host's, so that SetEditorVisible on a channel or slot makes a real TPluginForm on the
// headless main window, and it puts the former hooks back at the end.
class PluginWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The headless platform and its monitor have to stand before the base fixture makes the main
    // window, which is then sized to fit inside the 1600 by 900 screen.
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MixerFixture::Restore();
    Previous = SetPluginHostHooks(&PluginWindowHooks());
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
  }
  void TearDown() override {
    // Channels and slots are cleared while the window hooks are still installed, since a holder
    // that goes takes its window along through them. The main window, the parent of docked
    // windows, goes last.
    ChanList().Clear();
    MixerFixture::Restore();
    SetPluginHostHooks(Previous);
    MainWindowFixture::TearDown();
  }
  // Injected input and visibility changes take effect through the message queue, so tests pump
  // before they read a result.
  static void Pump() { Application->ProcessMessages(); }
  // Presses and releases one key, with Ctrl held around it when asked. Ctrl is released before the
  // queue is pumped, so the handlers rely on the key state that goes with the message.
  static void Key(uint32_t vk, bool ctrl = false) {
    if (ctrl) headless::Key(VK_CONTROL, true);
    headless::KeyPress(vk);
    if (ctrl) headless::Key(VK_CONTROL, false);
    Pump();
  }
  // Makes a channel into a native generator. The plugin object, PluginKind and Kind have to agree,
  // because the enabled sheets and the default sheet are chosen from them; set them before the
  // window is opened.
  static TPublicChannel* Generator() {
    TPublicChannel* c = AddChannel(-1, 0);
    c->Plugin = std::make_unique<TFakeEffect>(KW_PLUG_GENERATOR);
    c->PluginKind = pkNative;
    c->Kind = ckPlugin;
    return c;
  }
  // The window of a holder shown as a click on its button shows it, focused.
  static TPluginForm* Open(TDSPPlugin& holder) {
    // The first pump lets the window be made and shown, the second lets the focus change reach its
    // handlers. The result is null when the holder got no window, so callers assert on it before
    // use.
    holder.SetEditorVisible(1);
    Pump();
    TPluginForm* f = PluginFormOf(&holder);
    if (f) f->SetFocus();
    Pump();
    return f;
  }
  // The hooks that were installed before SetUp, kept to be put back; the fixture does not own
  // them.
  TPluginHostHooks* Previous = nullptr;
};

// Takes one holder of each sort through the whole life of its window: shown on its default sheet,
// docked, focused, and closed with Escape. Closing must undo all of it, in the holder as well as
// on the screen.
TEST_F(PluginWindow, AHoldersWindowShowsItsDefaultSheetAndClosesWithEscape) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPublicChannel* clip = AddChannel(-1, 0);
  clip->Kind = ckAutomation;
  TPublicChannel* generator = Generator();
  struct {
    TDSPPlugin* Holder;
    int32_t Sheet;
  } const rows[] = {{sampler, psSmp}, {clip, psFunc}, {generator, psPlugin}, {MixerSlot(1, 2), psPlugin}};
  // The table above already holds the slot's address. That works because a mixer slot exists
  // whether or not it has a plugin, and the fake is loaded into it in place.
  MixerFixture::LoadFake(1, 2);
  for (const auto& r : rows) {
    TPluginForm* f = Open(*r.Holder);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Parent(), MainForm->WorkPanel) << "docked in the work area";
    EXPECT_EQ(f->VisibleSheet(), r.Sheet);
    EXPECT_TRUE(r.Holder->EditorVisible());
    // The focused window names the holder's plugin to the news button and the plugin menus.
    EXPECT_EQ(ActivePluginHolder, r.Holder);
    // Escape goes to the focused window, which is why Open sets the focus. Afterwards the form is
    // gone, not merely hidden: looking it up by its holder gives null.
    Key(VK_ESCAPE);
    EXPECT_EQ(PluginFormOf(r.Holder), nullptr) << "Escape closes the window";
    EXPECT_FALSE(r.Holder->EditorVisible());
    EXPECT_NE(ActivePluginHolder, r.Holder);
  }
}

// The sampler has three sheets in the order sample, envelope, misc. One wheel notch down or the
// Right key goes on by one, one notch up or Left goes back, and the wheel passes from the first
// sheet to the last.
TEST_F(PluginWindow, TheWheelAndTheArrowsStepThroughTheEnabledSheets) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPluginForm* f = Open(*sampler);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->VisibleSheet(), psSmp);
  const TPoint centre = f->ClientToScreen({f->ClientWidth() / 2, f->ClientHeight() - 20});
  // The wheel call carries no position, so the pointer must be over the window before the wheel
  // turns.
  headless::MouseMove(centre.X, centre.Y);
  Pump();
  headless::Wheel(120);
  Pump();
  EXPECT_EQ(f->VisibleSheet(), psFunc) << "wheel up: the previous enabled sheet, wrapping";
  headless::Wheel(-120);
  Pump();
  EXPECT_EQ(f->VisibleSheet(), psSmp);
  Key(VK_RIGHT);
  EXPECT_EQ(f->VisibleSheet(), psIns);
  Key(VK_LEFT);
  EXPECT_EQ(f->VisibleSheet(), psSmp);
  // The window's state goes into the holder: its sheet and its place.
  f->SetBounds(30, 40, f->Width(), f->Height());
  // Copies the window's sheet, place and state into the holder's fields, which are what the
  // project saves. Until this runs the holder may still have older values.
  sampler->SaveEditorState();
  EXPECT_EQ(sampler->EditorTab, psSmp);
  EXPECT_EQ(sampler->EditorLeft, 30);
  EXPECT_EQ(sampler->EditorTop, 40);
  // The mask picks three bits of EditorFlags: 1 for visible, 4 for detached and 0x200 for folded
  // to the caption. A result of 1 therefore means shown, docked and unfolded.
  EXPECT_EQ(sampler->EditorFlags & 0x205, 1) << "visible, docked, not collapsed";
  // With -1 the window is hidden but the form is kept, so f may still be read below; Escape, by
  // contrast, frees the form.
  sampler->SetEditorVisible(-1);
  Pump();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(sampler->EditorFlags & 1, 0);
}

// The windows' states go with the project: saved with Ctrl+S and opened again, each channel's
// window comes back shown or hidden as it was, on its sheet and at its place, docked in the work
// area, floating on the desktop or folded to its caption bar.
TEST_F(PluginWindow, TheWindowsStatesAreSavedWithTheProjectAndComeBackWithIt) {
  test::TTempDir dir;
  const std::string file = dir.File("windows.kwp");
  test::TScriptedMsgBox box;
  // Any question that comes up is answered with No and recorded. The last check of the test wants
  // the record empty, so saving and opening have to run through without asking.
  box.Default = IDNO;
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  struct {
    const char* Name;
    int32_t Sheet;
    TPoint Place;
    // Shown false closes the window again after it was placed, so its sheet and place can come
    // back only from what the holder kept. Detached and Folded are set in separate rows.
    bool Shown, Detached, Folded;
  } const rows[] = {
      {"docked on the envelope page", psIns, {137, 61}, true, false, false},
      {"closed on the misc page", psFunc, {90, 40}, false, false, false},
      {"floating", psSmp, {410, 233}, true, true, false},
      {"folded", psFunc, {52, 180}, true, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetName(r.Name);
    TPluginForm* f = Open(*c);
    ASSERT_NE(f, nullptr);
    f->SelectSheet(r.Sheet);
    // Detaching comes before SetBounds because it takes away the parent, and with it what the left
    // and top are measured from: the work area when docked, the screen when floating.
    if (r.Detached) f->SetDetached(true);
    f->SetBounds(r.Place.X, r.Place.Y, f->Width(), f->Height());
    // Folding comes last, so that the width and height handed to SetBounds above are those of the
    // unfolded window.
    if (r.Folded) f->SetCaptionized(true);
    Pump();
    EXPECT_EQ(f->Captionized(), r.Folded);
    if (!r.Shown) {
      c->SetEditorVisible(0);
      Pump();
    }
  }
  // With the file name set beforehand, saving writes straight to that file instead of asking for
  // one.
  MainForm->SetProjectFileName(file, file);
  MainForm->SaveMenuClick();  // Ctrl+S
  ASSERT_TRUE(MainForm->SaveSucceeded);
  // Row i belongs to channel i, here and after opening, because the list was empty and the
  // channels were added in the table's order.
  for (int32_t i = 0; i < int32_t(std::size(rows)); ++i)
    EXPECT_EQ((ChanList().GetChannel(i)->EditorFlags & 0x200) != 0, rows[i].Folded) << rows[i].Name;
  // Everything the windows showed goes away before the project comes back.
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  Pump();
  ASSERT_TRUE(MainForm->OpenFile(file));
  Pump();
  // This has to be an assertion that stops the test, since the loop below indexes the channel list
  // by the row number.
  ASSERT_EQ(ChanList().Count(), int32_t(std::size(rows)));
  for (int32_t i = 0; i < int32_t(std::size(rows)); ++i) {
    const auto& r = rows[i];
    SCOPED_TRACE(r.Name);
    TPublicChannel* c = ChanList().GetChannel(i);
    EXPECT_EQ(c->GetName(1), r.Name);
    EXPECT_EQ(c->EditorTab, r.Sheet);
    EXPECT_EQ(c->EditorVisible(), r.Shown);
    TPluginForm* f = PluginFormOf(c);
    // A window saved as closed may have no form at all or a hidden one; both are right. Its place
    // is therefore read from the holder's fields and not from a window.
    if (!r.Shown) {
      EXPECT_TRUE(f == nullptr || !f->Visible()) << "a closed window stays closed";
      EXPECT_EQ(c->EditorLeft, r.Place.X);
      EXPECT_EQ(c->EditorTop, r.Place.Y);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->VisibleSheet(), r.Sheet);
    EXPECT_EQ(f->Detached(), r.Detached);
    // A floating window has no parent. The cast gives both branches the type that Parent()
    // returns, so the comparison compiles.
    EXPECT_EQ(f->Parent(), r.Detached ? nullptr : static_cast<TWinControl*>(MainForm->WorkPanel));
    EXPECT_EQ(f->Left(), r.Place.X);
    EXPECT_EQ(f->Top(), r.Place.Y);
    EXPECT_EQ(f->Captionized(), r.Folded);
  }
  EXPECT_TRUE(box.Shown.empty()) << (box.Shown.empty() ? std::string() : box.Shown.front());
}

// Page Down walks through the loaded slots of one mixer track, skipping the empty ones between 2
// and 7 and going back to the first after the last. With Ctrl it walks through the channel list in
// the same circular way.
TEST_F(PluginWindow, PageDownOpensTheNextLoadedSlotAndCtrlTheNextChannel) {
  MixerFixture::LoadFake(3, 2);
  MixerFixture::LoadFake(3, 7);
  TPluginForm* f = Open(*MixerSlot(3, 2));
  ASSERT_NE(f, nullptr);
  Key(VK_NEXT);
  TPluginForm* next = PluginFormOf(MixerSlot(3, 7));
  ASSERT_NE(next, nullptr) << "slot 7's window";
  EXPECT_TRUE(next->Visible());
  // The key acts for the focused window, so slot 7's window needs the focus before the second Page
  // Down can go on from slot 7.
  next->SetFocus();
  Pump();
  Key(VK_NEXT);
  EXPECT_TRUE(MixerSlot(3, 2)->EditorVisible()) << "wrapping back to slot 2";

  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  for (int32_t i = 0; i < 3; ++i) AddChannel(-1, 0);
  TPluginForm* last = Open(*ChanList().GetChannel(2));
  ASSERT_NE(last, nullptr);
  Key(VK_NEXT, true);
  EXPECT_TRUE(ChanList().GetChannel(0)->EditorVisible()) << "after the last channel the first";
  // Going to another channel's window selects that channel as well as opening its editor.
  EXPECT_TRUE(ChanList().GetChannel(0)->Selected);
}

TEST_F(PluginWindow, AStateFileOnAnEmptySlotsWindowIsRefused) {
  // Makes the form without showing it, which is enough to call its drop handler directly.
  // FilesDropped answers whether the files were taken: without a plugin the slot has nothing to
  // load a state into, and an empty list is refused as well.
  TPluginForm* f = CreatePluginForm(MixerSlot(2, 4));
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->FilesDropped({"/tmp/some.TST"}));
  EXPECT_FALSE(f->FilesDropped({}));
  // Frees the form through its holder, so that the lookup by holder finds nothing afterwards.
  MixerSlot(2, 4)->DestroyEditor(false);
  EXPECT_EQ(PluginFormOf(MixerSlot(2, 4)), nullptr);
}

// A window whose least and greatest size are equal has nothing to grow into, so Enter must leave
// it as it is. Folding to the caption is a separate state and still works for such a window.
TEST_F(PluginWindow, AFixedEditorIsNotMaximizedAndTheCaptionFoldsIt) {
  TPluginForm* f = Open(*MixerSlot(0, 1));
  MixerFixture::LoadFake(0, 1);
  ASSERT_NE(f, nullptr);
  // What a plugin of one editor size reports.
  f->EditorLimits = {240, 120, 240, 120, 1, 1};
  f->ApplyStyle(2);
  f->SetSizeLimits({300, 200, 300, 200}, {1, 1});
  f->CaptionSize = {200, 30};
  EXPECT_FALSE(f->Maximizable());
  Key(VK_RETURN);
  EXPECT_FALSE(f->Maximized()) << "Enter does nothing";
  // Calls the caption's double-click handler directly. It toggles, so the second call unfolds the
  // window.
  f->NewCaption->OnDblClick(f->NewCaption);
  EXPECT_TRUE(f->Captionized());
  f->NewCaption->OnDblClick(f->NewCaption);
  EXPECT_FALSE(f->Captionized());
}

TEST_F(PluginWindow, TheFocusedWindowNamesItsPluginToTheNewsButton) {
  TPublicChannel* c = Generator();
  // The name is set before the window opens, because the button's key is taken when the window
  // gets the focus.
  c->PluginName = "Fat Bass";
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  if (TOnlineButton* b = FindOnlineButton()) {
    EXPECT_EQ(b->NewsKey, "Fat Bass");
    // Another window taking the focus names its own.
    TPluginRack& slot = MixerFixture::LoadFake(1, 0);
    slot.PluginName = "Echo";
    ASSERT_NE(Open(slot), nullptr);
    EXPECT_EQ(b->NewsKey, "Echo");
    EXPECT_EQ(ActivePluginHolder, &slot);
  }
  // The holder going takes its window along.
  DeleteChannel(c->Index);
  Pump();
  EXPECT_EQ(PluginFormOf(c), nullptr);
}


// Checks which panels each channel kind gets, as plain rules without a window; a later test checks
// the same choice on the real controls.
TEST(ChannelPageRules, PanelsByChannelKind) {
  struct {
    const char* Name;
    int32_t Kind;
    // One column stands for several panels that go together: Plain for the pitch, add-to-key and
    // cut settings, PlaysNotes for polyphony, arpeggiator and tracking. Clip is also checked in
    // reverse, as the levels panel shows exactly where the clip's LFO panel does not.
    bool Plain, PlaysNotes, Echo, Layer, Clip, Loop;
  } const rows[] = {
      {"sampler", ckSampler, true, true, true, false, false, true},
      {"bass synthesizer", ckVorn7, true, true, false, false, false, false},
      {"generator", ckPlugin, true, true, true, false, false, false},
      {"layer", ckLayer, false, false, false, true, false, false},
      {"audio clip", ckAudioClip, true, false, false, false, false, false},
      {"automation clip", ckAutomation, false, false, false, false, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    const TChannelPanels p = ChannelPanels(r.Kind, IsClipSourceKind(r.Kind));
    EXPECT_EQ(p.Pitchable, r.Plain);
    EXPECT_EQ(p.AddToKey, r.Plain);
    EXPECT_EQ(p.Cut, r.Plain);
    EXPECT_EQ(p.Poly, r.PlaysNotes);
    EXPECT_EQ(p.Arp, r.PlaysNotes);
    EXPECT_EQ(p.Track, r.PlaysNotes);
    EXPECT_EQ(p.Echo, r.Echo);
    EXPECT_EQ(p.Layer, r.Layer);
    EXPECT_EQ(p.ACLFO, r.Clip);
    EXPECT_EQ(p.OfsLevels, !r.Clip);
    EXPECT_EQ(p.Loop, r.Loop);
    EXPECT_TRUE(p.FX && p.Stretch);
  }
  EXPECT_EQ(MixerTrackText(0), "M");
  EXPECT_EQ(MixerTrackText(103), "103");
  // The wheel's range is given in semitones and comes back in cents, so 12 gives -1200 to 1200.
  // The input is held to 1..48 first: 0 counts as 1 and gives 100, and 99 counts as 48 and gives
  // 4800.
  const TPitchRange r = PitchWheelRange(12);
  EXPECT_EQ(r.Min, -1200);
  EXPECT_EQ(r.Max, 1200);
  EXPECT_EQ(PitchWheelRange(0).Max, 100) << "held to 1..48";
  EXPECT_EQ(PitchWheelRange(99).Max, 4800);
}

// The top panel of a channel's window, opened through the channel as a click on its button does.
TEST_F(PluginWindow, TheTopPanelShowsAndSetsTheChannelsSettings) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  // These values are set before the window exists, so the checks below show that the panel takes
  // them from the channel and does not write its own defaults back.
  c->Block.PitchRange = 12;
  c->Pitch = 250;
  c->Volume = 7000;
  // Clears the mark left by the setup above; if opening the window marked the project again, it
  // would be seen right after.
  SetProjectModified(false);
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(IsProjectModified()) << "opening the window changes nothing";
  // The channel points at the window's value dispatch while the window is open. Its controls are
  // numbered as the channel's events are: 0 is the volume, 1 the pan and 4 the pitch.
  EXPECT_EQ(c->Editor, &f->Values);
  EXPECT_EQ(f->PitchRangeSelect->Value(), 12);
  EXPECT_EQ(f->PitchWheel->Min(), -1200);
  EXPECT_EQ(f->PitchWheel->Max(), 1200);
  EXPECT_EQ(f->PitchWheel->Value(), 250);
  EXPECT_EQ(f->VolWheel->Value(), 7000);
  EXPECT_EQ(f->TopPanel->Height(), 45);
  EXPECT_EQ(f->FXRouteSelect->Max(), 103);
  EXPECT_EQ(f->FXRouteSelect->Caption(), "M");
  EXPECT_EQ(f->VolLabel->Caption(), "VOL");

  // The volume wheel's change sets its record too (989); the pitch wheel's does not (973).
  const int32_t volShown = f->Values.Control(0)->SetCount, pitchShown = f->Values.Control(4)->SetCount;
  // The second argument makes the change count as the user's, so the wheel's change handler runs
  // and writes to the channel.
  f->VolWheel->SetValue(6400, true);
  f->PitchWheel->SetValue(-1200, true);
  EXPECT_EQ(c->Volume, 6400);
  EXPECT_EQ(c->Pitch, -1200);
  // SetCount shows whether a change also went through the dispatch's record. Moving the volume
  // raises it, moving the pitch leaves it alone, though both values reach the channel.
  EXPECT_GT(f->Values.Control(0)->SetCount, volShown);
  EXPECT_EQ(f->Values.Control(4)->SetCount, pitchShown);
  EXPECT_TRUE(IsProjectModified());

  // What automation sets shows on the next tick.
  ProcessEventValue(c->HolderID() + 1, 3200, REC_Apply | REC_SetControl);
  SyncPluginFormControls();
  EXPECT_EQ(f->PanWheel->Value(), 3200);

  // A new range is one undo step named by the channel and the control; the wheel follows.
  f->PitchRangeSelect->SetValue(24, true);
  // 24 semitones are 2400 cents, and both the wheel and the dispatch have to take that limit. If
  // the dispatch kept 1200, values arriving from automation would be scaled to another range than
  // the wheel shows.
  EXPECT_EQ(c->Block.PitchRange, 24);
  EXPECT_EQ(f->PitchWheel->Max(), 2400);
  EXPECT_EQ(f->Values.Control(4)->Max, 2400) << "the dispatch's range follows";
  std::string undo, redo;
  GetUndoTexts(undo, redo);
  EXPECT_NE(undo.find(c->GetName(1)), std::string::npos) << undo;
  EXPECT_NE(undo.find("Pitch knob range"), std::string::npos) << undo;

  // The target track: its number, "M" for the master.
  f->FXRouteSelect->SetValue(5, true);
  EXPECT_EQ(c->MixerTrack, 5);
  EXPECT_EQ(f->FXRouteSelect->Caption(), "5");
  f->FXRouteSelect->SetValue(0, true);
  EXPECT_EQ(c->MixerTrack, 0);
  EXPECT_EQ(f->FXRouteSelect->Caption(), "M");
}

// The same three wheels serve another purpose for an automation clip: pan becomes the least output
// level, volume the greatest and pitch the time. Labels, hints, defaults and pauses have to change
// with the kind, and a second window on a plain channel shows that the changes stay with the
// clip's window.
TEST_F(PluginWindow, AnAutomationClipsTopWheelsSetItsOutputRangeAndTime) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* plain = AddChannel(-1, 0);
  TPublicChannel* clip = AddChannel(-1, 0);
  clip->Kind = ckAutomation;
  TPluginForm* f = Open(*clip);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PanLabel->Caption(), "MIN");
  EXPECT_EQ(f->VolLabel->Caption(), "MAX");
  EXPECT_EQ(f->PitchLabel->Caption(), "TIME");
  EXPECT_EQ(f->VolWheel->Hint(), "|^b^aOutput max level");
  // Without any adjustment a clip covers the full output range, 0 to 12800. A pan wheel instead
  // rests at its centre, 6400, where it also pauses; a least level has no such centre, so the
  // pause goes.
  EXPECT_EQ(f->PanWheel->DefaultValue(), 0);
  EXPECT_EQ(f->VolWheel->DefaultValue(), 12800);
  EXPECT_TRUE(f->PanWheel->Pauses().empty());
  EXPECT_FALSE(f->FXRouteSelect->Visible()) << "an automation clip makes no audio";
  TPluginForm* g = Open(*plain);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->PanLabel->Caption(), "PAN");
  EXPECT_EQ(g->PanWheel->DefaultValue(), 6400);
  EXPECT_EQ(g->PanWheel->Pauses(), std::vector<int32_t>{6400});
  EXPECT_TRUE(g->FXRouteSelect->Visible());
}

TEST_F(PluginWindow, AnEffectSlotsTopPanelHoldsOnlyTheSheetSelector) {
  TPluginRack& slot = MixerFixture::LoadFake(1, 0);
  TPluginForm* f = Open(slot);
  ASSERT_NE(f, nullptr);
  // Without the channel's wheels the panel is 34 high instead of the 45 of a channel's window. The
  // selector for the sheets stays, as it belongs to the window and not to the channel.
  EXPECT_EQ(f->TopPanel->Height(), 34);
  EXPECT_FALSE(f->VolWheel->Visible());
  EXPECT_FALSE(f->FXRouteBtn->Visible());
  EXPECT_TRUE(f->SheetSelect->Visible());
}

TEST_F(PluginWindow, CtrlLRoutesTheChannelToAFreeMixerTrack) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* a = AddChannel(-1, 0);
  TPublicChannel* b = AddChannel(-1, 0);
  // Two kinds of occupied track are set up: one that another channel feeds and one that merely has
  // a name. Neither may be taken, because routing there would mix into or rename something the
  // user has set up.
  a->MixerTrack = 2;
  b->MixerTrack = 0;
  FXTracks[3].Name = "Vox";
  TPluginForm* f = Open(*b);
  ASSERT_NE(f, nullptr);
  Key('L', true);
  EXPECT_EQ(b->MixerTrack, 4) << "2 has another channel, 3 a name";
  EXPECT_EQ(f->FXRouteSelect->Value(), 4);
  // The track gets the channel's name, so from now on it counts as occupied for the next search.
  EXPECT_EQ(FXTracks[4].Name, b->GetName(1)) << "the track takes the channel's name";
  ASSERT_NE(FXForm, nullptr);
  EXPECT_TRUE(FXForm->Visible()) << "the mixer shows";
  FXTracks[3].Name.clear();
}


TEST(ChannelPageRules, SamplePageTexts) {
  // A one-second sample at the mixing rate lasts two beats at 120 BPM.
  struct {
    int32_t Time;
    double Length;
    const char* Hint;
  } const rows[] = {
      {384, 44100, "Original clip is 120 BPM"}, {1000, 44100, "Unrealistic tempo"}, {192, 44100, ""},
      {384, 0, ""},                              {768, 88200, "Original clip is 120 BPM"},
  };
  // With 192 units to a beat, 384 units in one second are two beats, hence 120 BPM; 768 units in
  // two seconds give the same. 1000 units in a second are over five beats, more than 300 BPM, and
  // are called unrealistic. A length of 0 gives no tempo and no text.
  for (const auto& r : rows) EXPECT_EQ(StretchTimeHint(r.Time, r.Length, 44100), r.Hint) << r.Time;
  // The multiplier's scale is logarithmic: every 10000 doubles the length, so 10000 is 200%, 0 is
  // 100% and -10000 is 50%.
  EXPECT_EQ(StretchMultiplierText(10000), "200.00%");
  EXPECT_EQ(StretchMultiplierText(0), "100.00%");
  EXPECT_EQ(StretchMultiplierText(-10000), "50.00%");
  EXPECT_EQ(SampleFileCaption(""), "(none)");
  // The caption drops the folder and puts a marker between the name and the extension; a plain
  // comparison with the file name would therefore fail.
  EXPECT_EQ(SampleFileCaption("/x/Kick 1.wav"), "Kick 1\xEE\x96\xA0.wav");
  EXPECT_EQ(PitchShiftPauses().size(), 23u);
  EXPECT_EQ(StretchTimePauses(36864).size(), 47u);
  // Plain resampling changes pitch and length together, so a pitch shift cannot work on its own
  // there and the mode goes over to automatic. Other modes are kept, as 3 shows.
  EXPECT_EQ(StretchModeAfterPitchShift(kStretchResample), kStretchAuto);
  EXPECT_EQ(StretchModeAfterPitchShift(3), 3);
  EXPECT_STREQ(kStretchModeRows[kStretchModeBreakRow], "-Legacy elastique");
}

// The pages are laid out at the window's density: their labels' and boxes' text grows with it,
// and every box's caption is whole beside its check at 96 dpi as at 144.
TEST_F(PluginWindow, ThePagesTextFollowsTheDensityAndTheBoxCaptionsFit) {
  const int32_t keptPPI = MainDispMetrics->PPI, keptTrue = MainDispMetrics->TruePPI;
  // Restores the density on every way out, including a failed assertion; the metrics are shared,
  // so a leftover 144 would change the layout of later windows.
  const test::TScopeExit restore([&] { MainDispMetrics->SetPPI(keptPPI, keptTrue); });
  const int32_t ppis[] = {96, 144};
  float labelHeight[2] = {}, boxHeight[2] = {};
  for (int32_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(ppis[d]);
    // The density has to be set before the window is made, as the pages are laid out when they are
    // built. For the same reason the window is closed at the end of each round.
    MainDispMetrics->SetSinglePPI(ppis[d]);
    while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
    TPublicChannel* c = AddChannel(-1, 0);
    TPluginForm* f = Open(*c);
    ASSERT_NE(f, nullptr);
    int32_t boxes = 0;
    for (int32_t sheet : {psSmp, psIns, psFunc}) {
      f->SelectSheet(sheet);
      Pump();
      std::vector<TControl*> all;
      // Collects all controls below a sheet, at any depth. The lambda takes itself as a parameter,
      // since a lambda cannot refer to itself by name, and goes down only into controls that can
      // have children.
      auto collect = [&all](auto& self, TWinControl* w) -> void {
        for (int32_t i = 0; i < w->ControlCount(); ++i) {
          all.push_back(w->Controls(i));
          if (auto* inner = dynamic_cast<TWinControl*>(w->Controls(i))) self(self, inner);
        }
      };
      collect(collect, f->Sheets[size_t(sheet)]);
      for (TControl* control : all) {
        if (auto* box = dynamic_cast<TVectorCheckBox*>(control)) {
          if (box->Caption().empty()) continue;
          ++boxes;
          boxHeight[d] = box->QuickFont().Height();
          // The caption fits when the cell of the check and the text's own width together do not
          // exceed the box. Boxes without a caption were skipped above, having nothing that could
          // be cut off.
          EXPECT_LE(box->CheckCellSize() + box->GetAutoWidth(), box->Width()) << box->Name() << " " << box->Caption();
        } else if (auto* label = dynamic_cast<TQuickLabel*>(control)) {
          if (label->Name() == "LoopPanel") labelHeight[d] = label->QuickFont().Height();
        }
      }
    }
    // Guards against a search that finds nothing, in which case the checks in the loop would pass
    // without having looked at a box.
    EXPECT_GT(boxes, 10);
    f->Close();
    Pump();
  }
  ASSERT_GT(boxHeight[0], 0);
  ASSERT_GT(labelHeight[0], 0);
  // 144 / 96 is 1.5; the tolerance leaves room for font sizes rounded to the display's grid. The
  // assertions above keep the divisor from being 0.
  EXPECT_NEAR(boxHeight[1] / boxHeight[0], 1.5f, 0.1f);
  EXPECT_NEAR(labelHeight[1] / labelHeight[0], 1.5f, 0.1f);
}

TEST_F(PluginWindow, TheSamplePageEditsTheChannelsSample) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c->Sample, nullptr);
  // Without a file name the page shows "(none)" and the buttons that need a file are disabled.
  c->Sample->FileName.clear();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psSmp);
  EXPECT_EQ(f->FileNameLabel->Caption(), "(none)");
  EXPECT_FALSE(f->RemoveBtn->Enabled());
  EXPECT_FALSE(f->FindInBrowserBtn->Enabled());
  EXPECT_EQ(f->PitchShiftWheel->Pauses().size(), 23u);
  EXPECT_EQ(f->StretchTimeWheel->Pauses().size(), 47u);
  EXPECT_EQ(f->StretchTimeWheel->Max(), 36864);

  // Pitch shifting in "Resample" takes the automatic method.
  f->StretchModeSelect->SetValueProp(kStretchResample);
  f->PitchShiftWheel->SetValue(700, true);
  // SetValue turns the knob but ends no drag, so the release handler is called by hand, as after a
  // drag with the mouse.
  f->PitchShiftWheel->OnRelease(f->PitchShiftWheel);
  EXPECT_EQ(c->Block.PitchShift, 700);
  EXPECT_EQ(c->Block.StretchMode, kStretchAuto);
  EXPECT_EQ(f->StretchModeSelect->Value(), kStretchAuto);

  // Two changes of the declicking method in quick succession are one undo step.
  std::string before, redo, after;
  // The undo text is read after each of the two changes. Equal texts show that the second change
  // joined the first step, although the value itself moved from 1 to 3.
  f->DeclickModeSelect->SetValue(1, true);
  GetUndoTexts(before, redo);
  f->DeclickModeSelect->SetValue(3, true);
  GetUndoTexts(after, redo);
  EXPECT_EQ(c->Block.DeclickMode, 3);
  EXPECT_EQ(before, after);
  EXPECT_NE(after.find("Declicking method"), std::string::npos) << after;
  EXPECT_NE(after.find(c->GetName(1)), std::string::npos) << after;

  // A crossfaded loop turns the loop on, and the channel cuts itself.
  c->Sample->Loop.RegionStart = 0;
  c->Sample->LoopOn = false;
  // No cut group at the start, so that the group found below can have come only from the
  // crossfade.
  c->CutGroup = c->CutByGroup = 0;
  f->RefreshControls();
  EXPECT_TRUE(f->LoopBox->Enabled());
  EXPECT_FALSE(f->LoopBox->Down());
  // A crossfade without a loop would have no effect, so the wheel switches the loop on, both in
  // the sample and in the box. It also puts the channel into a group that it cuts itself: both
  // numbers are equal and not 0.
  f->FXSmoothLoopWheel->SetValue(200, true);
  EXPECT_EQ(c->Block.CrossfadeLoop, 200);
  EXPECT_TRUE(f->LoopBox->Down());
  EXPECT_TRUE(c->Sample->LoopOn);
  EXPECT_NE(c->CutGroup, 0);
  EXPECT_EQ(c->CutGroup, c->CutByGroup);
}


TEST(ChannelPageRules, MiscPageTexts) {
  // The octave is the note divided by 12 and the name is the rest: 60 is 5 * 12 + 0, C5; 61 is one
  // higher, C#5; 71 is 5 * 12 + 11, B5.
  EXPECT_EQ(NoteName(60), "C5");
  EXPECT_EQ(NoteName(61), "C#5");
  EXPECT_EQ(NoteName(71), "B5");
  EXPECT_EQ(RootNoteCaption(60, 36, 72), "Root note: C5 / zone: C3 to C6");
  // The limits 0 and 256 stand for no zone and are left out of the caption, while 36 and 72 above
  // appear as C3 and C6. A root note of -1 means that none is set.
  EXPECT_EQ(RootNoteCaption(60, 0, 256), "Root note: C5");
  EXPECT_EQ(RootNoteCaption(-1, 0, 256), "Root note: Default");
  // Index 1 is the key source and 0 the velocity source; the same numbers choose the tab and the
  // entry in the channel's Tracking.
  const TTrackingMiddle key = TrackingMiddle(1), velocity = TrackingMiddle(0);
  EXPECT_EQ(key.Max, 120);
  EXPECT_EQ(key.Default, 60);
  EXPECT_EQ(key.Notch, 4);
  EXPECT_EQ(key.Ruler, 10);
  EXPECT_EQ(velocity.Max, 128);
  EXPECT_EQ(velocity.Default, 100);
  // Fixes the position of this preset, since the misc page's test applies it by its index, 6.
  EXPECT_STREQ(kEchoPresets[6].Name, "Fat - 8 voices");
}

TEST_F(PluginWindow, TheMiscPageSetsRootNoteFineTuneAndEchoes) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c->Sample, nullptr);
  c->Sample->RootNote = 60;
  c->Block.KeyLow = 36;
  c->Block.KeyHigh = 72;
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psFunc);
  EXPECT_EQ(f->KeybPanel->Caption(), "Root note: C5 / zone: C3 to C6");

  // "Reset": the root note 60 and no zone, as one undo step.
  c->Sample->RootNote = 64;
  f->RefreshControls();
  std::string before, redo, after;
  GetUndoTexts(before, redo);
  // Runs the handler of the "Reset" button. The root goes back to 60 and the key limits to 0 and
  // 256, which removes the zone from the caption.
  f->DefNoteBtn->OnClick(f->DefNoteBtn);
  EXPECT_EQ(c->Sample->RootNote, 60);
  EXPECT_EQ(c->Block.KeyLow, 0);
  EXPECT_EQ(c->Block.KeyHigh, 256);
  EXPECT_EQ(f->KeybPanel->Caption(), "Root note: C5");
  GetUndoTexts(after, redo);
  EXPECT_NE(after.find(c->GetName(1)), std::string::npos) << after;

  // The fine tune marks the project modified (it is saved with it).
  SetProjectModified(false);
  f->FineTuneWheel->SetValue(25, true);
  EXPECT_DOUBLE_EQ(c->Sample->FineTune, 25.0);
  EXPECT_TRUE(IsProjectModified());

  // "Fat - 8 voices" turns fat mode on and mono and porta off; fat mode off restores the echo.
  c->PolyFlags = 3;
  f->ApplyEchoPreset(6);
  EXPECT_TRUE(f->FatDelayBox->Down());
  EXPECT_EQ(c->Block.EchoFlags & 4, 4);
  EXPECT_EQ(c->DelayFeedback, 22400);
  EXPECT_EQ(c->DelayPanning, 14400);
  EXPECT_EQ(c->DelayEchoes, 4);
  EXPECT_EQ(c->PolyFlags, 0);
  // SetDown changes the box without running its handler, so the click handler is called after it;
  // this pairing recurs wherever a test switches a box.
  f->FatDelayBox->SetDown(false);
  f->FatDelayBox->OnClick(f->FatDelayBox);
  // Leaving fat mode does not bring back what was there before the preset but sets the plain echo:
  // no feedback, pan 12800, no pitch step, time 144.
  EXPECT_EQ(c->DelayFeedback, 0);
  EXPECT_EQ(c->DelayPanning, 12800);
  EXPECT_EQ(c->DelayPitch, 0);
  EXPECT_EQ(c->DelayTime, 144);
  EXPECT_EQ(c->Block.EchoFlags & 4, 0);
  EXPECT_EQ(f->DelayTimeWheel->Value(), 144);

  // The cut groups.
  f->CutSelect->SetValue(7, true);
  f->CutBySelect->SetValue(9, true);
  EXPECT_EQ(c->CutGroup, 7);
  EXPECT_EQ(c->CutByGroup, 9);
}

TEST(ChannelPageRules, EnvelopePageTargetsAndGeometry) {
  struct {
    int32_t Target, Max, Notch, ReleaseDefault;
    bool EnvPanel, Amount;
  } const rows[] = {
      {0, 64, 8, 0, false, true},  {1, 128, 16, -101, true, false}, {2, 128, 16, 0, true, true},
      {3, 128, 16, 0, true, true}, {4, 2400, 64, 0, true, true},
  };
  // The targets differ in more than their labels. Volume, 1, has no amount knob and a release
  // tension default of its own; panning, 0, has no envelope at all; pitch, 4, works in cents up to
  // 2400, with 64 sixteenths, that is 4, to a notch.
  for (const auto& r : rows) {
    SCOPED_TRACE(kEnvTargetTabs[r.Target]);
    const TEnvTargetLook l = EnvTargetLook(r.Target);
    EXPECT_EQ(l.AmountMax, r.Max);
    EXPECT_EQ(l.NotchSixteenths, r.Notch);
    EXPECT_EQ(l.ReleaseTensionDefault, r.ReleaseDefault);
    EXPECT_EQ(l.EnvPanel, r.EnvPanel);
    EXPECT_EQ(l.AmountKnob, r.Amount);
  }
  // A third of a 300-pixel area spans 65536: each time knob at 65636 is 100 pixels wide.
  TEnvLFOParams set;
  // Time knobs start at 100, which means no time. An attack of 65636 is thus 65536 above it, 100
  // pixels here, while the delay of 100 takes up no width and the hold, 32768 above, takes 50.
  set.EnvDelay = 100;
  set.EnvAttack = 65636;
  set.EnvHold = 100 + 65536 / 2;
  set.EnvDecay = 65636;
  set.EnvSustain = 64;
  set.EnvRelease = 65636;
  set.EnvAmount = 64;
  const TEnvelopeGeometry volume = EnvelopeGeometry(set, 1, 0, 0, 300, 100, 2);
  EXPECT_FLOAT_EQ(volume.X[0], 1);
  EXPECT_FLOAT_EQ(volume.X[1], 101);
  EXPECT_FLOAT_EQ(volume.X[2], 151);
  // The decay would take 100 pixels to reach silence, but the sustain of 64 out of 128 is met half
  // way, so the corner lies 50 pixels after the hold's end at 151.
  EXPECT_FLOAT_EQ(volume.X[3], 201) << "half the decay: the sustain is half way";
  EXPECT_FLOAT_EQ(volume.X[4], 301);
  // The line keeps one pixel away from both edges, so the height runs from 99 at the bottom to 1
  // at the top. Half of these 98 is 49, which puts the sustain at 50.
  EXPECT_FLOAT_EQ(volume.Y0, 99);
  EXPECT_FLOAT_EQ(volume.PeakY, 1);
  EXPECT_FLOAT_EQ(volume.SustainY, 50);
  const TEnvelopeGeometry modX = EnvelopeGeometry(set, 2, 0, 0, 300, 100, 2);
  EXPECT_FLOAT_EQ(modX.PeakY, 50) << "half the amount: half the height";
  struct {
    float X;
    int32_t Zone;
  } const zones[] = {{0, 0}, {1, 1}, {100, 1}, {101, 2}, {160, 3}, {250, 4}, {400, 4}};
  // The zone is the number of corners at or left of the position, at most 4: 160 has passed 1, 101
  // and 151 and is in zone 3. A position exactly on a corner belongs to the zone that starts
  // there, and beyond the last corner it stays in zone 4.
  for (const auto& z : zones) EXPECT_EQ(EnvelopeZone(z.X, volume.X), z.Zone) << z.X;
  // The shape runs through the corners, the straight attack as a line.
  const std::vector<TViewPoint> shape = EnvelopeShape(set, volume);
  EXPECT_FLOAT_EQ(shape.front().X, 1);
  EXPECT_FLOAT_EQ(shape.back().X, 301);
  EXPECT_NEAR(shape.back().Y, 99, 1e-3);
  for (const TViewPoint& p : shape)
    if (p.X <= 101) EXPECT_NEAR(p.Y, 99 - (p.X - 1) * 0.98f, 1e-3) << p.X;
  // The LFO stays on the middle line for its delay, then swings within the amount.
  set.LFODelay = 100 + 256 * 10;
  set.LFOAttack = 100;
  set.LFOAmount = 128;
  set.LFOSpeed = 32950;
  set.LFOShape = 0;
  // A sine period of its own: the view reads the set's table.
  static std::vector<float> sine(16384);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = float(std::sin(2 * 3.14159265358979 * double(i) / 16384.0));
  set.LFOTable = sine.data();
  const std::vector<TViewPoint> wave = LFOViewPath(set, 1, 0, 0, 100, 100, 1, 0);
  ASSERT_EQ(wave.size(), 402u);
  for (size_t i = 1; i <= 10; ++i) EXPECT_FLOAT_EQ(wave[i].Y, 50) << i;
  EXPECT_NE(wave[12].Y, 50.f);
  float low = 50, high = 50;
  for (const TViewPoint& p : wave) low = std::min(low, p.Y), high = std::max(high, p.Y);
  // The middle is 50 in a height of 100, and the full amount moves the line by a quarter of the
  // height, 25, to each side.
  EXPECT_NEAR(low, 25, 0.5) << "amount 128 of 128: a quarter of the height each way";
  EXPECT_NEAR(high, 75, 0.5);
}

TEST_F(PluginWindow, TheEnvelopePageEditsTheTargetsSet) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c->Sample, nullptr);
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  // The sampler opens on its sample page; Right goes on to the envelope page.
  ASSERT_EQ(f->VisibleSheet(), psSmp);
  Key(VK_RIGHT);
  ASSERT_EQ(f->VisibleSheet(), psIns);
  EXPECT_EQ(f->EnvTarget(), 1) << "it starts at Volume";
  EXPECT_TRUE(f->EnvPanel->Visible());
  EXPECT_FALSE(f->EnvMAWheel->Visible()) << "the volume envelope has no amount";
  EXPECT_EQ(f->EnvRTWheel->DefaultValue(), -101);

  // A click on "Panning" leaves only the LFO.
  auto clickTab = [&](int32_t tab) {
    TQuickBtn* b = f->EnvTargetSelect->GetBtn(tab);
    ASSERT_NE(b, nullptr);
    const TPoint p = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
    headless::Click(p.X, p.Y);
    Pump();
  };
  clickTab(0);
  EXPECT_EQ(f->EnvTarget(), 0);
  EXPECT_FALSE(f->EnvPanel->Visible());
  EXPECT_TRUE(f->EnvLFOPanel->Visible());
  EXPECT_EQ(f->EnvRTWheel->DefaultValue(), 0);

  // "Pitch": +-2400, four cents a notch.
  clickTab(4);
  ASSERT_EQ(f->EnvTarget(), 4);
  EXPECT_TRUE(f->EnvMAWheel->Visible());
  EXPECT_EQ(f->EnvMAWheel->Min(), -2400);
  EXPECT_EQ(f->EnvMAWheel->Max(), 2400);
  EXPECT_EQ(f->LFOAmtWheel->Max(), 2400);
  const TPoint amount = f->EnvMAWheel->ClientToScreen({f->EnvMAWheel->Width() / 2, f->EnvMAWheel->Height() / 2});
  headless::MouseMove(amount.X, amount.Y);
  Pump();
  const int32_t before = f->EnvMAWheel->Value();
  headless::Wheel(120);
  Pump();
  // The knob glides to its new value; this brings it to the end at once, so that the value read
  // next is the final one.
  f->EnvMAWheel->FinishSmoothing();
  // One notch is 64 sixteenths, thus 4 cents. The sign is left open by taking the absolute
  // difference.
  EXPECT_EQ(std::abs(f->EnvMAWheel->Value() - before), 4);
  EXPECT_EQ(c->Sample->EnvLFO[4].EnvAmount, f->EnvMAWheel->Value()) << "the pitch set took it";

  // Turning the attack of an envelope that is off turns it on.
  clickTab(2);
  // The set is changed behind the window's back, so RefreshControls has to follow before the box
  // shows it.
  c->Sample->EnvLFO[2].EnvOn = 0;
  f->RefreshControls();
  EXPECT_FALSE(f->UseEnvBox->Down());
  // A turned attack would be inaudible with the envelope off, so the change also switches the
  // envelope on. It must go to set 2 alone; the volume set still has the control's default.
  f->EnvAWheel->SetValue(30000, true);
  EXPECT_EQ(c->Sample->EnvLFO[2].EnvAttack, 30000);
  EXPECT_NE(c->Sample->EnvLFO[2].EnvOn, 0);
  EXPECT_TRUE(f->UseEnvBox->Down());
  EXPECT_EQ(c->Sample->EnvLFO[1].EnvAttack, f->Values.Control(4099)->Default) << "other sets keep theirs";

  // A right drag in the attack zone of the view turns the attack tension.
  f->EnvVisual->Repaint();
  Pump();
  ASSERT_GT(f->EnvVisualX[1], f->EnvVisualX[0]);
  const int32_t x = int32_t((f->EnvVisualX[0] + f->EnvVisualX[1]) / 2);
  const TPoint at = f->EnvVisual->ClientToScreen({x, f->EnvVisual->Height() / 2});
  const int32_t tension = f->EnvATWheel->Value(), attack = f->EnvAWheel->Value();
  headless::MouseMove(at.X, at.Y);
  // Button 1 is the right one. With it, a drag in a zone turns the tension of that zone; the
  // pointer moves up 60 pixels in steps of 10, and the attack time, which belongs to the left
  // button, must not change.
  headless::MouseButton(1, true);
  Pump();
  for (int32_t dy = 10; dy <= 60; dy += 10) {
    headless::MouseMove(at.X, at.Y - dy);
    Pump();
  }
  headless::MouseButton(1, false);
  Pump();
  f->EnvATWheel->FinishSmoothing();
  EXPECT_GT(f->EnvATWheel->Value(), tension);
  EXPECT_EQ(c->Sample->EnvLFO[2].AttackTension, f->EnvATWheel->Value());
  EXPECT_EQ(f->EnvAWheel->Value(), attack) << "the left knob stays";
}

TEST_F(PluginWindow, TheVolumeEnvelopeSwitchedOffEndsTheReleasingEnvelopes) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  TPublicChannel* other = AddChannel(-1, 0);
  ASSERT_NE(c->Sample, nullptr);
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psIns);
  ASSERT_EQ(f->EnvTarget(), 1);
  // The envelope has to be on first, so that switching it off below is a real change.
  f->UseEnvBox->SetDown(true);
  f->UseEnvBox->OnClick(f->UseEnvBox);
  // Three voices: one of the channel releasing, one sustaining, one of another channel releasing.
  if (!VoicePool) CreateVoicePool();
  const int32_t first = ActiveVoiceCount;
  struct {
    TPublicChannel* Channel;
    // One voice has to change and two must not: a sustaining voice of the same channel plays on,
    // and a releasing one of another channel is none of this envelope's business.
    int32_t Stage, After;
  } const voices[] = {{c, esRelease, esOff}, {c, esSustain, esSustain}, {other, esRelease, esRelease}};
  std::vector<TMixVoice*> made;
  for (const auto& v : voices) {
    TMixVoice* m = TakePoolVoice();
    m->Channel = v.Channel;
    m->Env[elVolume].Stage = v.Stage;
    // An output other than 0 shows that ending the envelope also silences it, and does not merely
    // change the stage.
    m->Env[elVolume].Output = 0.5f;
    ActivatePoolVoice();
    made.push_back(m);
  }
  f->UseEnvBox->SetDown(false);
  f->UseEnvBox->OnClick(f->UseEnvBox);
  EXPECT_EQ(c->Sample->EnvLFO[1].EnvOn, 0);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->Env[elVolume].Stage, voices[i].After) << i;
  EXPECT_EQ(made[0]->Env[elVolume].Output, 0.f);
  // The channels are cleared at the end of the test, so the voices must not go on pointing at
  // them. The count goes back afterwards, which hands the three voices back to the pool.
  for (TMixVoice* m : made) m->Channel = nullptr;
  ActiveVoiceCount = first;
}

TEST_F(PluginWindow, TheMiscPageShowsThePanelsOfTheChannelsKind) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPublicChannel* layer = AddChannel(-1, 0);
  layer->Kind = ckLayer;
  TPublicChannel* clip = CreateAutomationClip(sampler->HolderID());
  ASSERT_NE(clip, nullptr);
  ASSERT_NE(clip->Articulator, nullptr);
  // A clip's kind without its articulator (as while it is being made): no LFO, no tools.
  TPublicChannel* bare = AddChannel(-1, 0);
  // The kind alone makes this channel a clip, so the sampler's panels go; the LFO panel and the
  // tools need the articulator too and stay hidden.
  bare->Kind = ckAutomation;
  ASSERT_EQ(bare->Articulator, nullptr);
  struct {
    TPublicChannel* Channel;
    bool Arp, Poly, Track, Time, Layer, ACLFO, OfsLevels, Pitchable, Cut;
  } const rows[] = {
      {sampler, true, true, true, true, false, false, true, true, true},
      {layer, false, false, false, false, true, false, true, false, false},
      {clip, false, false, false, false, false, true, false, false, false},
      {bare, false, false, false, false, false, false, false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Channel->GetName(1));
    TPluginForm* f = Open(*r.Channel);
    ASSERT_NE(f, nullptr);
    f->SelectSheet(psFunc);
    EXPECT_EQ(f->ArpPanel->Visible(), r.Arp);
    EXPECT_EQ(f->ArpDirSelect->Visible(), r.Arp);
    EXPECT_EQ(f->PolyPanel->Visible(), r.Poly);
    EXPECT_EQ(f->TrackPanel->Visible(), r.Track);
    EXPECT_EQ(f->TimePanel->Visible(), r.Time);
    EXPECT_EQ(f->LayerPanel->Visible(), r.Layer);
    EXPECT_EQ(f->LayerSetBtn->Visible(), r.Layer);
    EXPECT_EQ(f->ACLFOPanel->Visible(), r.ACLFO);
    EXPECT_EQ(f->ACLFOSpeedWheel->Visible(), r.ACLFO);
    EXPECT_EQ(f->ACToolsBtn->Visible(), r.ACLFO) << "the tools button goes with the LFO panel";
    EXPECT_EQ(f->OfsLevelsPanel->Visible(), r.OfsLevels);
    // One column covers both boxes, pitchable and add-to-key, which show for the same kinds.
    EXPECT_EQ(f->PitchableBox->Visible(), r.Pitchable);
    EXPECT_EQ(f->AddToKeyBox->Visible(), r.Pitchable);
    EXPECT_EQ(f->CutPanel->Visible(), r.Cut);
  }
}

TEST_F(PluginWindow, TheMiscPagesPlayingPanelsSetTheChannel) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  // The chord list the window lists is the one loaded when it is made: a map of its own here,
  // the program's back afterwards, whatever another test left loaded.
  test::TTempDir dir;
  // The map has one heading and two chords. It must be loaded before the window is made, because
  // the list is filled then.
  std::ofstream(dir.File("Chords.map")) << "Chords,-Chords\nChord,Major,4,3\nChord,Minor,3,4\n";
  LoadChordsMapFrom(dir.File("Chords.map"));
  const test::TScopeExit reload([] { LoadChordsMap(); });
  TPublicChannel* c = AddChannel(-1, 0);
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psFunc);

  // The key tracking source: maximum 120, default 60, 4 a notch, a mark every 10.
  EXPECT_EQ(f->TrackTarget(), 1);
  EXPECT_EQ(f->TrackMiddleWheel->Max(), 120);
  EXPECT_EQ(f->TrackMiddleWheel->DefaultValue(), 60);
  EXPECT_EQ(f->TrackMiddleWheel->NotchSixteenths, 64);
  // With a maximum of 120 and a mark every 10, the marks 10 to 110 make 11; the two ends have
  // none.
  EXPECT_EQ(f->TrackMiddleWheel->Pauses().size(), 11u);
  SetProjectModified(false);
  f->TrackMiddleWheel->SetValue(72, true);
  EXPECT_EQ(c->Tracking[1].Middle, 72);
  EXPECT_TRUE(IsProjectModified()) << "the middle value is saved with the project";
  // Its amounts go to the key source's parameters.
  f->TrackPanWheel->SetValue(100, true);
  EXPECT_EQ(c->Tracking[1].Amount[0], 100);
  EXPECT_EQ(c->Tracking[0].Amount[0], 0);
  // Switching the source changes the range of the middle wheel and loads the amounts of the other
  // source. The 100 set above belongs to the key source, so the wheel goes back to 0.
  f->TrackTargetSelect->SetTabIndex(0);
  EXPECT_EQ(f->TrackMiddleWheel->Max(), 128);
  EXPECT_EQ(f->TrackMiddleWheel->DefaultValue(), 100);
  EXPECT_TRUE(f->TrackMiddleWheel->Pauses().empty());
  EXPECT_EQ(f->TrackPanWheel->Value(), 0) << "the velocity source's amount";

  // Polyphony: the mono and porta boxes, the slide knob enabled with either.
  f->MonophonicBox->SetDown(true);
  f->MonophonicBox->OnClick(f->MonophonicBox);
  EXPECT_EQ(c->PolyFlags, 1);
  EXPECT_TRUE(f->PolySlideWheel->Enabled());
  // The page's keyboard follows the channel, so that trying notes on it sounds as the channel
  // plays.
  EXPECT_TRUE(f->MIDIKb->Options & kbMono);
  f->MonophonicBox->SetDown(false);
  f->MonophonicBox->OnClick(f->MonophonicBox);
  EXPECT_FALSE(f->PolySlideWheel->Enabled());
  f->MaxPolySelect->SetValue(3, true);
  EXPECT_EQ(c->MaxPolyphony, 3);

  // The arpeggiator's chord is the row less two; the time panel's knobs reach the channel.
  EXPECT_EQ(f->ArpChordSelect->Value(), 0) << "the default chord: Auto";
  EXPECT_EQ(c->Block.ArpChord, -1);
  // The stored chord is the selector's value less one: 0 is the default -1, and 2 gives 1.
  f->ArpChordSelect->SetValue(2, true);  // "(none)": the heading row is not counted
  EXPECT_EQ(c->Block.ArpChord, 1);
  // "Auto", "Auto (sustain)", "(none)", then the map's two chords; headings are no choice.
  EXPECT_EQ(f->ArpChordSelect->Max(), 4) << "the loaded chords follow";
  f->ArpDirSelect->SetValue(2, true);
  EXPECT_EQ(c->Block.ArpDirection, 2);
  f->ArpSlideBox->SetDown(true);
  f->ArpSlideBox->OnClick(f->ArpSlideBox);
  EXPECT_EQ(c->Block.ArpSlide, 1);
  f->GateWheel->SetValue(900, true);
  EXPECT_EQ(c->Block.GateTime, 900);
  f->PortaNoGateBox->SetDown(false);
  f->PortaNoGateBox->OnClick(f->PortaNoGateBox);
  EXPECT_EQ(c->Block.FullPorta, 0);
}

// The articulator's LFO box of an automation clip: the playlist repaints its clips, and the
// clip bound to the playlist's curve editor shows and edits the LFO while it runs.
TEST_F(PluginWindow, TheArticulatorLFOBoxRepaintsThePlaylistsClip) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  ResetAllPlaylistTracks();
  ASSERT_NE(PlaylistForm, nullptr);
  PlaylistForm->ShowAndActivate();
  Pump();
  TEventPanel_AU* lanes = PlaylistForm->ClipLanes;
  ASSERT_NE(lanes, nullptr);
  SongPlaylist->Clear();
  // Runs on every way out. The curve editor is detached before the playlist is cleared, so that it
  // does not stay bound to a clip that is gone.
  const test::TScopeExit clear([] {
    PLMEnvEditor().Detach();
    SongPlaylist->Clear();
    ResetAllPlaylistTracks();
  });
  TPublicChannel* clip = CreateAutomationClip(kMainVolumeID);
  ASSERT_NE(clip, nullptr);
  ASSERT_TRUE(clip->Articulator && clip->Articulator->LFO);
  clip->Articulator->LFO->Enabled = 0;
  TPLEvent e{};
  e.SetId(clip->HolderID() + 0x5000);
  e.Pos = 0;
  e.Key = 199 - 2;
  // The event needs its ID before its offsets, and both before the length, which is worked out
  // from the clip it names.
  InitPLEventOffsets(&e);
  e.Length = GetClipLength(&e);
  const int32_t index = SongPlaylist->AddEvent(&e);
  lanes->Repaint();
  Pump();
  ASSERT_TRUE(lanes->BindEnvelopeEditor(index));
  // While the LFO is off the editor shows the clip's own envelope, the starting point for both
  // rows below.
  EXPECT_EQ(PLMEnvEditor().Envelope, clip->Articulator->Envelope.get());

  TPluginForm* f = Open(*clip);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psFunc);
  Pump();
  ASSERT_TRUE(f->ACUseLFOBox->Visible());
  struct {
    bool On;
    TCustomMEnvelope* Shown;
  } const rows[] = {{true, clip->Articulator->LFO.get()}, {false, clip->Articulator->Envelope.get()}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.On ? "on" : "off");
    // Pumping first empties the update region, so that the one found after the click comes from
    // the click.
    Pump();
    f->ACUseLFOBox->SetDown(r.On);
    f->ACUseLFOBox->OnClick(f->ACUseLFOBox);
    EXPECT_EQ(clip->Articulator->LFO->Enabled, r.On ? -1 : 0);
    // The lanes wait to be painted again...
    TRect pending{};
    // The region is asked of the parent's window and comes in its coordinates, in which the lanes'
    // Left and Top are given too. It has to cover the lanes wholly, or part of the old curve would
    // stay on the screen.
    ASSERT_TRUE(GetUpdateRect(lanes->Parent()->Handle(), &pending, false));
    EXPECT_LE(pending.Left, lanes->Left());
    EXPECT_LE(pending.Top, lanes->Top());
    EXPECT_GE(pending.Right, lanes->Left() + lanes->Width());
    EXPECT_GE(pending.Bottom, lanes->Top() + lanes->Height());
    // ...and the paint shows the curve that plays.
    Pump();
    // The editor changes its curve during the paint and not in the click handler, which is why the
    // pump above is needed.
    EXPECT_EQ(PLMEnvEditor().Envelope, r.Shown);
    EXPECT_EQ(PLMEnvEditor().EnvelopeKind, r.On ? 1 : 0);
  }
}

TEST_F(PluginWindow, SetChildrenWithNothingSelectedAsksAndCancelKeepsThem) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* child = AddChannel(-1, 0);
  TPublicChannel* layer = AddChannel(-1, 0);
  layer->Kind = ckLayer;
  layer->LayerChildren = {child->Index};
  TPluginForm* f = Open(*layer);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psFunc);
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->SetSelected(false);
  test::TScriptedMsgBox box;
  // Cancel at the question must leave the layer as it was; OK, set further down, would accept an
  // empty set of children.
  box.Default = IDCANCEL;
  f->LayerSetBtn->OnClick(f->LayerSetBtn);
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0], "Confirm|No channel is selected. This layer will then be linked to nothing.");
  EXPECT_EQ(layer->LayerChildren, std::vector<int32_t>{child->Index}) << "Cancel keeps the children";
  // With the child selected nothing is asked.
  box.Default = IDOK;
  child->SetSelected(true);
  f->LayerSetBtn->OnClick(f->LayerSetBtn);
  // Still one box: the second click asked nothing, because a channel was selected.
  EXPECT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(layer->LayerChildren, std::vector<int32_t>{child->Index});
  // "Show children" selects exactly the children.
  child->SetSelected(false);
  // The selection is the reverse of what is wanted, so the button has to select the child and also
  // to deselect the layer.
  layer->SetSelected(true);
  f->LayerGetBtn->OnClick(f->LayerGetBtn);
  EXPECT_TRUE(child->Selected);
  EXPECT_FALSE(layer->Selected);
}

// The sample view's spectrum mode, chosen in the plugin menu that a right click on the view
// opens at its sample items: a 440 Hz sine (sox) shows as a bright band low in the view over
// the skin's gradient; choosing the item again gives the waveform back.
TEST_F(PluginWindow, TheSampleViewsMenuSwitchesItToTheSpectrum) {
  test::TTempDir dir;
  const std::string file = dir.File("sine.wav");
  // One second of a 440 Hz sine, mono, 16 bits, at 44100 Hz and half the full level. A steady tone
  // gives the same spectrum along the whole sample, so one column is enough to read.
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", file, "synth", "1", "sine",
                                    "440", "vol", "0.5"}));
  // The program folder the build fills, with its default skin.
  const std::string keptProgram = ProgramFolders.Program;
  const test::TScopeExit restore([&] {
    ProgramFolders.Program = keptProgram;
    ApplySkin("Default");
  });
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  ApplySkin("Default");
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_TRUE(c->LoadFile(file, 7));
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psSmp);
  Pump();
  THQWAVScope* view = f->WAVScope;
  // The skin's gradient: 256 levels, silence first in a dark navy (bitmap order).
  ASSERT_EQ(view->Palette.size(), 256u) << FindSkinFile("ScopeGradient.bmp");
  EXPECT_EQ(view->Palette.front(), 0xFF0A0C1Au);
  EXPECT_EQ(view->SpectrumView, 0);
  TPluginMenus* menus = MainForm->PluginMenus;
  ASSERT_NE(menus, nullptr);
  const TPoint press = view->ClientToScreen({view->Width() / 4, view->Height() / 2});
  // The column the test reads, inside the view's frame, top to bottom.
  const int32_t x = view->Width() / 2, top = 4, bottom = view->Height() - 4;
  // Reads the pixels from the screen, so it checks what is really shown. The top byte is masked
  // off, as the palette has it set and the screen need not.
  const auto column = [&] {
    std::vector<uint32_t> out;
    for (int32_t y = top; y < bottom; ++y) {
      const TPoint p = view->ClientToScreen({x, y});
      out.push_back(headless::ScreenPixel(p.X, p.Y) & 0xFFFFFF);
    }
    return out;
  };
  const auto brightness = [](uint32_t c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
  // The waveform's column is kept before the mode changes, to be compared when the second round
  // switches back.
  const std::vector<uint32_t> wave = column();
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "spectrum" : "waveform");
    // The opening click and the steps are passed together because the menu runs its own message
    // loop: the step that picks the item has to run inside it.
    test::RunWhileMenuOpen(f->Handle(), [&] { headless::Click(press.X, press.Y, 1); },
                           {test::ClickItemStep(menus->PluginMenu, menus->SampleMenu, "Spectrum view")});
    Pump();
    EXPECT_EQ(c->Block.ViewMode, on ? 1 : 0);
    EXPECT_EQ(view->SpectrumView, on ? 1 : 0);
    const std::vector<uint32_t> shown = column();
    if (!on) {
      EXPECT_EQ(shown, wave) << "the waveform comes back";
      continue;
    }
    // The band of 440 Hz lies in the lowest fiftieth of a linear axis up to 22050 Hz: the
    // brightest row is near the bottom, the top half lies in the gradient's silence.
    const auto brightest = std::max_element(shown.begin(), shown.end(), [&](uint32_t a, uint32_t b) {
      return brightness(a) < brightness(b);
    });
    // 440 Hz of 22050 is about 2% of the axis, so the peak should lie close to the bottom. The
    // check asks for the lowest fifth, which leaves room for the width of the band and the frame.
    EXPECT_GE(brightest - shown.begin(), int32_t(shown.size() * 4 / 5));
    EXPECT_GT(brightness(*brightest), 300u);
    // A quarter of the way down stands for about 16500 Hz, where the sine has nothing, so the
    // pixel has to be the gradient's first colour.
    EXPECT_EQ(shown[shown.size() / 4], 0x0A0C1Au) << std::hex << shown[shown.size() / 4];
    EXPECT_NE(shown, wave);
  }
}

// The sample page's view shows the sample with its description; dragging it takes the sample's
// file: to a window of the program that takes files, or to another program (Alt: a link only).
// The window folds to its caption bar while the file is carried and comes back after.
TEST_F(PluginWindow, TheSampleViewDragsTheSamplesFileOut) {
  test::TTempDir dir;
  const std::string file = dir.File("tone.wav");
  {
    TWAVSample s;
    // The format comes before the length, because the size of the buffer depends on both.
    s.SetFormatInfo(1, kSampleInt16);
    ASSERT_TRUE(s.SetLength(44100, true));
    auto* frames = reinterpret_cast<int16_t*>(s.Data);
    for (int32_t i = 0; i < s.Length; ++i) frames[i] = int16_t(8000 * std::sin(i * 2 * M_PI * 440 / 44100));
    ASSERT_TRUE(SaveWAVToFile(s, file));
  }
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_TRUE(c->LoadFile(file, 7));
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psSmp);
  Pump();
  ASSERT_NE(f->WAVScope, nullptr);
  EXPECT_TRUE(f->WAVScope->Visible());
  EXPECT_TRUE(f->WAVScope->Enabled());
  EXPECT_EQ(f->WAVScope->Sample, c->Sample.get());
  const std::string hint = f->WAVScope->Hint();
  EXPECT_EQ(hint.rfind("|^dtone 44100Hz", 0), 0u) << hint;
  EXPECT_NE(hint.find("mono"), std::string::npos) << hint;
  // The text ", in RAM" has 8 characters, hence the cut at 8 from the end.
  EXPECT_EQ(hint.substr(hint.size() - 8), ", in RAM") << hint;

  auto* target = new TExtraQuickCustomControl(MainForm);
  target->SetBounds(1400, 600, 100, 100);
  target->SetParent(MainForm);
  struct TDrops {
    std::vector<std::string> Files;
    void Dropped(TObject*, const std::vector<std::string>& files, TPoint) { Files = files; }
  } drops;
  target->SetOnDropFiles(MakeEvent<&TDrops::Dropped>(&drops));
  Pump();
  const TPoint onTarget = target->ClientToScreen({50, 50});
  // Below the main window, which ends at 860, and still on the screen, which ends at 900: a place
  // that belongs to no window of the program.
  const TPoint outside{5, 895};
  test::TFakeDragOut bridge;
  struct {
    const char* Name;
    bool HasFile, Bridge, Alt;
    TPoint Drop;
    bool Delivered, BridgeDropped;
    int32_t Offered;
  } const cases[] = {
      {"onto a window of the program", true, false, false, onTarget, true, false, 0},
      {"onto another program", true, true, false, outside, false, true, kDropEffectCopy | kDropEffectLink},
      {"onto another program with Alt", true, true, true, outside, false, true, kDropEffectLink},
      {"without a file", false, true, false, outside, false, false, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    c->Sample->FileName = k.HasFile ? file : std::string();
    drops.Files.clear();
    bridge = test::TFakeDragOut{};
    bridge.Takes = true;
    TFileDragOut* kept = SetFileDragOut(k.Bridge ? &bridge : nullptr);
    // The cases press at the same spot; with two seconds between them on the fake clock the
    // presses do not make a double click.
    AdvanceFakeClockMs(2000);
    bool folded = false;
    const TPoint grab = f->WAVScope->ClientToScreen({f->WAVScope->Width() / 2, f->WAVScope->Height() / 2});
    headless::MouseMove(grab.X, grab.Y);
    if (k.Alt) headless::Key(VK_MENU, true);
    headless::MouseButton(0, true);
    Pump();
    headless::ClearScript();
    if (k.HasFile) {
      // Scripted steps run inside the drag's own loop. The first sees the window as it is while
      // the file is carried and moves to the target; the second lets the button go there, which
      // ends the loop.
      headless::Script([&] {
        folded = f->Captionized();
        headless::MouseMove(k.Drop.X, k.Drop.Y);
      });
      headless::Script([] { headless::MouseButton(0, false); });
    }
    // Moves far enough from the press to start the drag. When there is a file the scripted steps
    // finish it; without one no drag starts, and the button is released by hand below.
    headless::MouseMove(grab.X + 40, grab.Y + 10);
    Pump();
    if (!k.HasFile) headless::MouseButton(0, false);
    if (k.Alt) headless::Key(VK_MENU, false);
    Pump();
    SetFileDragOut(kept);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    EXPECT_EQ(folded, k.HasFile) << "the window folds while the file is carried";
    EXPECT_FALSE(f->Captionized());
    EXPECT_EQ(drops.Files, k.Delivered ? std::vector<std::string>{file} : std::vector<std::string>{});
    EXPECT_EQ(bridge.Dropped, k.BridgeDropped);
    if (k.BridgeDropped) {
      EXPECT_EQ(bridge.Files, std::vector<std::string>{file});
      // Alt leaves only the link effect on offer, so the other program cannot take a copy. It is
      // held from before the press until after the drop.
      EXPECT_EQ(bridge.Offered, k.Offered);
    }
    if (!k.HasFile) {
      EXPECT_EQ(bridge.Begins, 0);
    }
  }
  // The target's drop event points at the local record, so the control goes before the record
  // does.
  delete target;
}

// The multi-touch box gives the keyboard big keys without velocity and marks its notes; the
// key in the middle of the box stays there. Switched off, the small keys come back. The
// root-note target selector shows only for a drum-synth source, whose root it then sets.
TEST_F(PluginWindow, TheTouchKeyboardBoxAndTheRootNoteTarget) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c->Sample, nullptr);
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psFunc);
  Pump();
  auto middleKey = [&] {
    int32_t velocity = 0;
    // Finds the key under the middle of the visible box. The keyboard is wider than the box and
    // moves behind it, so its Left is taken off; the lowest pixel row is used because black keys
    // do not reach down that far.
    return f->MIDIKb->KeyAtPos(f->KBInnerBox->ClientWidth() / 2 - f->MIDIKb->Left(), f->MIDIKb->Height() - 1,
                               velocity);
  };
  EXPECT_GT(f->MIDIKb->Width(), f->KBInnerBox->ClientWidth()) << "the box scrolls over the keyboard";
  f->ScrollKeyboardTo(72);
  Pump();
  EXPECT_NEAR(middleKey(), 72, 1);
  const int32_t before = middleKey();
  struct {
    bool Touch;
    uint32_t Flag;
    int32_t White, Black, Aspect, Gutter;
    // The two rows undo each other: big keys with their notes marked by the top bit and without
    // velocity, then the plain sizes again with no mark.
    bool NoVel;
  } const rows[] = {{true, 0x80000000u, 33, 30, 400, 0, true}, {false, 0, 13, 8, 690, 14, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Touch ? "touch" : "plain");
    f->TouchKbBox->SetDown(r.Touch);
    f->TouchKbBox->OnClick(f->TouchKbBox);
    Pump();
    EXPECT_EQ(f->TouchNoteFlag, r.Flag);
    EXPECT_EQ(f->MIDIKb->WhiteWidth, r.White);
    EXPECT_EQ(f->MIDIKb->BlackWidth, r.Black);
    EXPECT_EQ(f->MIDIKb->BlackAspect, r.Aspect);
    EXPECT_EQ(f->MIDIKb->GutterSize, r.Gutter);
    EXPECT_EQ((f->MIDIKb->Options & kbNoVel) != 0, r.NoVel);
    // The key widths change by more than double, so without scrolling again another key would
    // stand in the middle. One key of tolerance allows for the edges between keys.
    EXPECT_NEAR(middleKey(), before, 1) << "the middle key stays in the middle";
  }

  // A sampler's root note is the sample's; a drum-synth source offers its own.
  EXPECT_FALSE(f->MiddleNoteSelect->Visible());
  c->SourceKind = 3;
  f->RefreshControls();
  ASSERT_TRUE(f->MiddleNoteSelect->Visible());
  f->MiddleNoteSelect->SetTabIndex(1);
  c->Block.DrumP0 = 48;
  // The parameter was changed after the tab was chosen, so the handler is called again to make the
  // keyboard read it.
  f->MiddleNoteSelect->OnChange(f->MiddleNoteSelect);
  EXPECT_EQ(f->MIDIKb->MiddleNote(), 48);
  const int32_t sampleRoot = c->Sample->RootNote;
  f->MIDIKb->SetMiddleNote(50);
  // Called as the keyboard does when its root is moved. With the second tab chosen the note goes
  // to the source's parameter, and the sample's root must stay as it was.
  f->MIDIKbLayerChange(f->MIDIKb);
  EXPECT_EQ(c->Block.DrumP0, 50);
  EXPECT_EQ(c->Sample->RootNote, sampleRoot);
  // Without such a source the selector hides and the keyboard falls back to the sample's root,
  // although the other tab was the one chosen last.
  c->SourceKind = -1;
  f->RefreshControls();
  EXPECT_FALSE(f->MiddleNoteSelect->Visible());
  EXPECT_EQ(f->MIDIKb->MiddleNote(), sampleRoot);
}

// Control surfaces reach the focused plugin window's holder, and open the selected channel's
// window (on its plugin's page when it has one).
TEST_F(PluginWindow, SurfacesFindTheFocusedHoldersWindowAndOpenTheSelectedChannels) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPublicChannel* generator = Generator();
  TTransportWindowHooks& hooks = TransportWindowHooks();
  TTransportHooks* kept = SetTransportHooks(&hooks);
  bool pluginWindow = false;
  struct {
    TPublicChannel* Channel;
    bool Plugin;
    int32_t Sheet;
  } const rows[] = {{sampler, false, psSmp}, {generator, true, psPlugin}, {sampler, true, psSmp}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Channel->GetName(1) + (r.Plugin ? " with its plugin" : ""));
    // Each round has to start without a window, so that the hook is seen to open one; Escape at
    // the end of the round sees to that.
    ASSERT_EQ(PluginFormOf(r.Channel), nullptr);
    SelectOnlyChannel(r.Channel->Index);
    // Asking for the plugin's page is a preference, not a condition: a sampler has no plugin, so
    // its window still opens on the sample page.
    EXPECT_TRUE(hooks.ShowSelectedChannelEditor(r.Plugin));
    Pump();
    TPluginForm* f = PluginFormOf(r.Channel);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->VisibleSheet(), r.Sheet);
    const HWND wnd = hooks.ActiveEditingWindow(pluginWindow);
    EXPECT_EQ(wnd, f->Handle());
    EXPECT_TRUE(pluginWindow);
    EXPECT_EQ(hooks.PluginHolderOfWindow(wnd), r.Channel);
    // The holder is found from any control inside the window as well as from the window itself,
    // since the focus often lies on a child.
    EXPECT_EQ(hooks.PluginHolderOfWindow(f->TopPanel->Handle()), r.Channel) << "a control of the window";
    EXPECT_EQ(GetFocusedPluginHolder(), r.Channel);
    Key(VK_ESCAPE);
  }
  EXPECT_EQ(hooks.PluginHolderOfWindow(MainForm->Handle()), nullptr);
  SetTransportHooks(kept);
}

// A plugin that answers the window commands it is offered (message 23) and keeps them.
class TCommandedEffect : public TFakeEffect {
 public:
  using TFakeEffect::TFakeEffect;
  // Records each offered command and answers as the plugin would: a value other than 0 means
  // taken. Command 555 is taken and the rest are left, which gives the tests both outcomes.
  intptr_t Dispatch(int32_t message, intptr_t index, intptr_t value) override {
    if (message != 23) return 0;
    Offered.push_back({int32_t(index), int32_t(value)});
    return index == 555 ? 7 : 0;
  }
  std::vector<std::pair<int32_t, int32_t>> Offered;
};

// The name dialog answers with a name, counting its openings.
class TNameAnswer : public TUserQuestions {
 public:
  // Accepts the dialog at once with "Lead 1", "Lead 2" and so on, so a name also tells which
  // opening it came from.
  bool EditNameColorIcon(int, int, const std::string&, int32_t, const std::string&, uint32_t&, int32_t&,
                         std::string& name) override {
    ++Asked;
    name = "Lead " + std::to_string(Asked);
    return true;
  }
  int32_t Asked = 0;
};

TEST_F(PluginWindow, TheCaptionsExtraButtonsStepPresetsAndTheMiddleButtonNamesTheHolder) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = Generator();
  c->ProgramNames = {"One", "Two", "Three"};
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  const TPoint at = f->NewCaption->ClientToScreen({f->NewCaption->Width() / 3, f->NewCaption->Height() / 2});
  const auto press = [&](int32_t button) {
    headless::MouseMove(at.X, at.Y);
    headless::MouseButton(button, true);
    headless::MouseButton(button, false);
    Pump();
  };
  struct {
    const char* Name;
    int32_t Button;
    int32_t Preset;
  } const rows[] = {{"X2: the next preset", 4, 0}, {"X2 again", 4, 1}, {"X1: the previous", 3, 0}, {"X1 wraps", 3, 2}};
  // With three programs, the first X2 goes to 0 and the second to 1; X1 goes back to 0 and then
  // wraps to the last, 2.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    press(r.Button);
    EXPECT_EQ(c->PresetIndex, r.Preset);
  }
  TNameAnswer answer;
  TUserQuestions* previous = SetUserQuestions(&answer);
  press(2);
  EXPECT_EQ(answer.Asked, 1) << "the middle button names the channel";
  EXPECT_EQ(c->GetName(1), "Lead 1");
  EXPECT_NE(f->Caption().find("Lead 1"), std::string::npos) << f->Caption();
  press(0);
  EXPECT_EQ(answer.Asked, 1) << "a plain left press only focuses";
  // Shift turns even the left button into a request for the name, so the counter goes to 2;
  // without Shift the same press left it at 1.
  headless::Key(VK_SHIFT, true);
  press(0);
  headless::Key(VK_SHIFT, false);
  EXPECT_EQ(answer.Asked, 2) << "with Shift any button names it";
  SetUserQuestions(previous);
}

// The window closed while its name dialog is open: the name is kept, the freed window untouched.
TEST_F(PluginWindow, AWindowClosedDuringItsNameDialogIsLeftAlone) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = Generator();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  struct TClosingAnswer : TNameAnswer {
    bool EditNameColorIcon(int x, int y, const std::string& caption, int32_t flags, const std::string& presets,
                           uint32_t& colour, int32_t& icon, std::string& name) override {
      // Closes the window from inside its own dialog and pumps, so that the form is freed before
      // the answer returns. The code after the dialog may therefore go on with the channel but not
      // with the window.
      if (TPluginForm* w = PluginFormOf(Channel)) w->Close();
      Application->ProcessMessages();
      return TNameAnswer::EditNameColorIcon(x, y, caption, flags, presets, colour, icon, name);
    }
    TPublicChannel* Channel = nullptr;
  } answer;
  answer.Channel = c;
  TUserQuestions* previous = SetUserQuestions(&answer);
  // Declared after the answer and so run before it is destroyed, which keeps the installed pointer
  // from outliving its object.
  const test::TScopeExit restore([previous] { SetUserQuestions(previous); });
  const TPoint at = f->NewCaption->ClientToScreen({f->NewCaption->Width() / 3, f->NewCaption->Height() / 2});
  headless::MouseMove(at.X, at.Y);
  headless::MouseButton(2, true);
  headless::MouseButton(2, false);
  Pump();
  EXPECT_EQ(answer.Asked, 1);
  EXPECT_EQ(PluginFormOf(c), nullptr) << "the window closed";
  EXPECT_EQ(c->GetName(1), "Lead 1");
}

TEST_F(PluginWindow, AFocusedWindowSelectsItsChannelAndTheMixerTrackItFeeds) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  ToggleMixerWindow(MainForm->WorkPanel);
  Pump();
  ASSERT_NE(FXForm, nullptr);
  TPublicChannel* a = AddChannel(-1, 0);
  TPublicChannel* b = AddChannel(-1, 0);
  TPublicChannel* layer = AddChannel(-1, 0);
  b->MixerTrack = 5;
  layer->MixerTrack = 9;
  layer->Kind = ckLayer;
  TPluginRack& slot = MixerFixture::LoadFake(12, 3);
  // The store over the fixture's settings file, as the program's start-up opens it.
  const bool ownStore = SettingsStore == nullptr;
  if (ownStore) CreateSettingsStore();
  const test::TScopeExit freeStore([ownStore] {
    if (ownStore) FreeSettingsStore();
  });
  ASSERT_NE(SettingsStore, nullptr);
  struct {
    const char* Name;
    TDSPPlugin* Holder;
    bool Setting;
    int32_t Track;
    TPublicChannel* Selected;
  } const rows[] = {
      {"a channel", b, true, 5, b},
      {"a layer selects nothing", layer, true, 5, b},
      {"an effect slot: its track", &slot, true, 12, b},
      {"the setting off", a, false, 12, b},
  };
  // The rows build on one another: each expects what the previous one left unless its own window
  // changes it. The slot moves the track to 12 but leaves channel b selected, and with the setting
  // off nothing moves.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    SettingsStore->WriteInteger(kSettingsSection, "AutoSelectBox", r.Setting ? 1 : 0);
    ASSERT_NE(Open(*r.Holder), nullptr);
    EXPECT_EQ(SelectedTrack, r.Track);
    for (TPublicChannel* c : {a, b, layer}) EXPECT_EQ(c->Selected, c == r.Selected) << c->GetName(1);
    Key(VK_ESCAPE);
  }
  // Back on for the last part, since the setting would otherwise stay off in the store.
  SettingsStore->WriteInteger(kSettingsSection, "AutoSelectBox", 1);
  // Page Down on a channel's window: the first loaded slot of the track the channel feeds.
  MixerFixture::LoadFake(5, 4);
  ASSERT_NE(Open(*b), nullptr);
  Key(VK_NEXT);
  EXPECT_TRUE(MixerSlot(5, 4)->EditorVisible());
  EXPECT_EQ(SelectedTrack, 5);
}

TEST_F(PluginWindow, ControllerCommandsReachTheFocusedWindowsPlugin) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  auto plugin = std::make_unique<TCommandedEffect>(KW_PLUG_GENERATOR);
  // The channel takes over the plugin, so a plain pointer is kept to read what was offered to it.
  // It is valid as long as the channel keeps the plugin.
  TCommandedEffect* p = plugin.get();
  c->Plugin = std::move(plugin);
  c->PluginKind = pkNative;
  c->Kind = ckPlugin;
  TTransportWindowHooks& hooks = TransportWindowHooks();
  TTransportHooks* kept = SetTransportHooks(&hooks);
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  // A command the plugin takes is the window's; one it leaves goes on to the program.
  EXPECT_EQ(ProcessGlobalTransport(555, 2, gtAccept, gtPluginWindow), gtPluginWindow);
  ASSERT_FALSE(p->Offered.empty());
  EXPECT_EQ(p->Offered.front(), std::make_pair(555, 2));
  p->Offered.clear();
  EXPECT_EQ(ProcessGlobalTransport(556, 1, gtAccept, gtPluginWindow), gtNotHandled);
  EXPECT_FALSE(p->Offered.empty()) << "offered first";
  // The window menu's command left by the plugin is the window's own (released: no menu).
  EXPECT_EQ(SendMessage(f->Handle(), WM_TRANSPORTCOMMAND, 90, 0), 1);
  GUIUpdatesSuspended = true;
  p->Offered.clear();
  // While updates are held the message does nothing, not even offer the command to the plugin,
  // although 555 is one it would take.
  EXPECT_EQ(SendMessage(f->Handle(), WM_TRANSPORTCOMMAND, 555, 1), 0) << "nothing while updates are held";
  EXPECT_TRUE(p->Offered.empty());
  GUIUpdatesSuspended = false;
  SetTransportHooks(kept);
}

// A controller's "window menu" command (90, pressed) that the focused window's plugin leaves:
// the plugin menu opens at the pointer for that window's holder, and an item chosen in it acts
// on the holder. Released (0), nothing opens.
TEST_F(PluginWindow, CommandNinetyOpensThePluginMenuAtThePointer) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  AddChannel(-1, 0);
  TPublicChannel* c = AddChannel(-1, 0);
  auto plugin = std::make_unique<TCommandedEffect>(KW_PLUG_GENERATOR);
  TCommandedEffect* p = plugin.get();
  c->Plugin = std::move(plugin);
  c->PluginKind = pkNative;
  c->Kind = ckPlugin;
  TTransportWindowHooks& hooks = TransportWindowHooks();
  TTransportHooks* kept = SetTransportHooks(&hooks);
  const test::TScopeExit restore([&] { SetTransportHooks(kept); });
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  TPluginMenus* menus = MainForm->PluginMenus;
  ASSERT_NE(menus, nullptr);
  const TPoint pointer{420, 260};
  headless::MouseMove(pointer.X, pointer.Y);
  // The pointer has to be in place before the command, because the menu opens where it is and no
  // position comes with the command.
  Pump();
  struct {
    const char* Name;
    int32_t Value;
    bool Opens;
  } const rows[] = {{"released", 0, false}, {"pressed", 1, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    p->Offered.clear();
    bool opened = false;
    TPoint corner{-1, -1};
    TDSPPlugin* holder = nullptr;
    test::RunWhileMenuOpen(
        f->Handle(),
        [&] { EXPECT_EQ(ProcessGlobalTransport(90, r.Value, gtAccept, gtPluginWindow), gtPluginWindow); },
        {[&] {
           TQuickPopupMenu* m = GetOpenQuickPopup();
           opened = m == menus->PluginMenu && m->TopWindow();
           // The corner and the holder are read while the menu is open; after it closes there is
           // no top window to ask.
           if (opened) corner = {m->TopWindow()->Left(), m->TopWindow()->Top()};
           holder = menus->PluginMenuHolder;
         },
         [&] {
           // The step does nothing when no menu opened, so the "released" row does not look for an
           // item that is not there.
           if (opened) test::ClickItemStep(menus->PluginMenu, menus->PluginMenu->Items(), "&Detached")();
         }});
    ASSERT_FALSE(p->Offered.empty()) << "the plugin is asked first";
    EXPECT_EQ(p->Offered.front(), std::make_pair(90, r.Value));
    EXPECT_EQ(opened, r.Opens);
    EXPECT_EQ(GetOpenQuickPopup(), nullptr);
    if (!r.Opens) {
      EXPECT_FALSE(f->Detached());
      continue;
    }
    // The long menu moves up as far as it must to fit on the screen.
    EXPECT_EQ(corner.X, pointer.X);
    // The menu keeps the pointer's column but may start above it, down to the top edge of the
    // screen, when it is too long for the room below.
    EXPECT_LE(corner.Y, pointer.Y);
    EXPECT_GE(corner.Y, 0);
    EXPECT_EQ(holder, c) << "the menu works on the window's holder";
    EXPECT_TRUE(f->Detached()) << "the chosen item acted on its window";
    EXPECT_TRUE(c->EditorFlags & 4);
    headless::ClearScript();
  }
}

TEST_F(PluginWindow, FilesFromOtherProgramsDropOnTheWindow) {
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPluginRack& slot = MixerFixture::LoadFake(2, 1);
  TPluginForm* f = Open(slot);
  ASSERT_NE(f, nullptr);
  const TPoint centre = f->ClientToScreen({f->ClientWidth() / 2, f->ClientHeight() / 2});
  // A drag from another program, as the display reports it, ending on the window.
  DeviceDragEnter({"/nowhere/state.tst"});
  EXPECT_NE(DeviceDragOver(centre, DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(DeviceDragDrop(centre, DROPEFFECT_COPY), DROPEFFECT_COPY) << "the slot's plugin takes a state file";
  // The window stays open while its plugin goes, so the next drop meets the same window with
  // nothing to load the state.
  MixerSlot(2, 1)->Plugin.reset();
  DeviceDragEnter({"/nowhere/state.TST"});
  DeviceDragOver(centre, DROPEFFECT_COPY);
  EXPECT_EQ(DeviceDragDrop(centre, DROPEFFECT_COPY), DROPEFFECT_NONE) << "refused without a plugin";
}

// The browser following the focused window shows the preset folder of each window focused;
// the window's own message does so too, never while updates are held.
TEST_F(PluginWindow, AFocusedWindowShowsItsPresetsInABrowserThatFollowsTheFocus) {
  // The recorder stands in for the plugin host's hooks and notes each folder it is asked to show;
  // the second object makes the browser follow the focus. Both are installed before the window
  // opens, since focusing it sends the first request.
  test::TBrowseRecorder browse;
  test::TFollowingBrowser follow;
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = Generator();
  TPluginHostHooks* keptHost = SetPluginHostHooks(&browse);
  TModelHooks* keptModel = SetModelHooks(&follow);
  const test::TScopeExit restore([keptHost, keptModel] {
    GUIUpdatesSuspended = false;
    SetModelHooks(keptModel);
    SetPluginHostHooks(keptHost);
  });
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  Pump();
  EXPECT_EQ(browse.Browsed.size(), 1u) << "focusing the window";
  // Sends the window's own message directly. It asks again even though the focus has not changed,
  // so the count goes up by one.
  SendMessage(f->Handle(), kPluginFormBrowsePresets, 0, 0);
  EXPECT_EQ(browse.Browsed.size(), 2u);
  GUIUpdatesSuspended = true;
  SendMessage(f->Handle(), kPluginFormBrowsePresets, 0, 0);
  GUIUpdatesSuspended = false;
  EXPECT_EQ(browse.Browsed.size(), 2u) << "nothing while updates are held";
  Key(VK_ESCAPE);
  // With following switched off, opening and focusing a window asks for nothing, and the count
  // stays where it was.
  follow.Follows = false;
  ASSERT_NE(Open(*c), nullptr);
  Pump();
  EXPECT_EQ(browse.Browsed.size(), 2u) << "a browser that does not follow stays";
  Key(VK_ESCAPE);
}

// Keys handed on to a VST 2 editor: the character for letters and digits, the interface's
// virtual key for the others, the modifiers as it names them.
TEST(EditorKeys, KeyMessagesAsAVst2EditorTakesThem) {
  struct {
    uint32_t Message;
    uintptr_t Code;
    int32_t Modifiers;
    bool Taken, Down;
    // The expected key is its character, its virtual key and its modifiers. Letters come as lower
    // case without a virtual key, F2 has just a virtual key, and Space has both.
    TVstKey Key;
  } const rows[] = {
      {0x100, 'A', 0, true, true, {'a', 0, 0}},
      {0x101, '7', 1, true, false, {'7', 0, 1}},
      {0x104, 0x71, 2, true, true, {0, 41, 2}},      // Alt+F2
      {0x100, 0x20, 8, true, true, {' ', 7, 8}},     // Ctrl+Space
      {0x100, 0x62, 0, true, true, {0, 26, 0}},      // the number pad's 2
      {0x105, 0x25, 16, true, false, {0, 11, 0}},    // Left, an unknown modifier left out
      {0x100, 0x0D, 0, true, true, {0, 4, 0}},       // Return
      {0x102, 'a', 0, false, false, {}},             // a typed character is no key press
      {0x100, 0xE7, 0, false, true, {}},             // a key without a name
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.Message) + " " + std::to_string(r.Code));
    TVstKey key;
    bool down = false;
    // The answer says whether the message is a key press or release with a name in the interface;
    // key and down are looked at only then, so the rows that are not taken leave them open.
    // Modifier 16 is dropped, while 1, 2 and 8 pass through.
    EXPECT_EQ(VstKeyOfMessage(r.Message, r.Code, r.Modifiers, key, down), r.Taken);
    if (!r.Taken) continue;
    EXPECT_EQ(down, r.Down);
    EXPECT_EQ(key.Character, r.Key.Character);
    EXPECT_EQ(key.VirtualKey, r.Key.VirtualKey);
    EXPECT_EQ(key.Modifiers, r.Key.Modifiers);
  }
}

}  // namespace
}  // namespace kw
