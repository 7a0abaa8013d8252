// The parameter menu of the main window's automatable controls under the headless pointer: the
// items the tempo wheel and a mixer fader show, the parameter each resolves to, the paste item
// that takes only a number from the clipboard; multilink from the snap panel's button and its
// menu; the floating parameter control that "&Set..." and the quick-tweak buttons open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/Articulator.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "midi/RemoteControlServices.h"
#include "platform/Clipboard.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/ProjectFile.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/CtrlRecChannel.h"
#include "support/MenuScript.h"
#include "support/TempDir.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/ParamCtrlForm.h"
#include "ui/main/ParamMenus.h"
#include "ui/main/PluginWindowHooks.h"

namespace kw {
namespace {

// Most tests here work the live main window through synthetic pointer and key input, then compare
// menu items, song events and channels with what the input should have done; two plain tests check
// the ID and value arithmetic without a window. What has to happen while a popup is open is queued
// as a script before the click that opens it. A tweak passes through ProcessEventValue into
// LastTouchedEvent and, in multilink mode, into the multilink list, and the menus and the floating
// control read those globals. That state outlives a single test, so the fixture resets it on both
// sides. kNone is the ID of a control that has no parameter.
constexpr int32_t kNone = 0x7FFFFFFF;

// Tests share process-wide state: the last touched IDs, the multilink list and its mode,
// SelectedTrack and the settings store. A test that changes another global has to put it back
// itself, as the template test does with ProgramFolders.Program.
class ParamMenus : public test::MainWindowFixture {
 protected:
  // The headless pointer and the monitor are set up before the base fixture runs, and MainForm is
  // used only after it. The pump comes before the resets, so whatever start-up messages touch is
  // cleared as well.
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
    LastTouchedEvent = {};
    ClearMultilinkList();
    MultilinkToControllers = false;
  }
  // The script goes first, so that no leftover step runs during the pumping below. The popup and
  // the floating control are closed while the main window still exists.
  void TearDown() override {
    headless::ClearScript();
    CloseOpenQuickPopup();
    // Passing kNone as the ID asks the open control to close. The pump that follows lets the
    // closing finish before the window goes.
    if (ParamCtrlForm) ShowParamCtrlForm({0, 0}, kNone, false);
    Application->ProcessMessages();
    // The fader has no owner, so the fixture deletes it, and does so before the base tears down
    // the window that holds its parent panel. In tests without a fader the pointer is null and the
    // delete does nothing.
    delete Fader;
    SelectedTrack = 0;
    MultilinkToControllers = false;
    ClearMultilinkList();
    MainWindowFixture::TearDown();
    FreeSettingsStore();
  }
  static void Pump() { Application->ProcessMessages(); }
  // Aims at the control's centre, converted to screen coordinates, and pumps after each step so
  // that the move, the press and the release are handled one by one. Button 1 is the right one.
  // Anything meant to happen inside the menu must be scripted before this call.
  static void RightClick(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(1, true);
    Pump();
    headless::MouseButton(1, false);
    Pump();
  }
  // Right-clicks the control; while its menu is open, look runs; then the menu closes.
  static void WithMenuOpen(TControl* c, const std::function<void()>& look) {
    // Steps left from an earlier menu would run ahead of look, so the queue is emptied first. The
    // order after that matters: look sees the open menu, and only the next step closes it.
    headless::ClearScript();
    headless::Script(look);
    headless::Script([] { CloseOpenQuickPopup(); });
    test::TMenuWatchdog watchdog(MainForm->Handle());
    RightClick(c);
    // If no menu opened, the queued steps are still there and would fire in the next one. In that
    // case look never ran, and the variables it fills keep the values they had.
    headless::ClearScript();
    Pump();
  }
  // Right-clicks the control and clicks the item of that caption in its menu.
  static void Choose(TControl* c, TQuickPopupMenu* menu, const std::string& caption) {
    // The caption has to match the text shown at that moment, including parts filled in on
    // opening, such as the percentage in "&Paste value (50%)".
    test::ScriptMenuItemClick(menu, caption);
    test::TMenuWatchdog watchdog(MainForm->Handle());
    RightClick(c);
    headless::ClearScript();
    Pump();
  }
  // Lists captions in menu order, without going into submenus. Hidden items are skipped, so a
  // place in the result is not the item's index in the menu. Headings begin with "-", and a lone
  // "-" is a separator.
  static std::vector<std::string> Visible(TMenuItem* items, int32_t from = 0) {
    std::vector<std::string> out;
    for (int32_t i = from; i < items->Count(); ++i)
      if (items->Items(i)->Visible()) out.push_back(items->Items(i)->Caption());
    return out;
  }
  static TMenuItem* Item(TQuickPopupMenu* menu, const std::string& caption) { return menu->Items()->Find(caption); }
  // A fader on the work panel with the parameter menu, standing for the ID.
  TVectorSlider* MakeFader(int32_t tag) {
    // Created without an owner, so TearDown frees it. The fixture remembers one fader, so a test
    // should call this once.
    Fader = new TVectorSlider(nullptr);
    // The menu takes the parameter from Tag: it is the raw ID, which is then resolved against the
    // selected track.
    Fader->Tag = tag;
    // Auto-sizing is switched off before the bounds are set, so that the fader keeps its 120 by 30
    // pixels and its centre stays where the clicks go.
    Fader->SetOptions(Fader->Options() & ~wwAutoSize);
    Fader->SetBounds(40, 40, 120, 30);
    // The two calls give the range 0 to 100. The default of 25 lies inside it, away from both
    // ends, so a reset to 25 cannot be mistaken for a clamp.
    Fader->SetRange(0, 0);
    Fader->SetRange(1, 100);
    Fader->SetDefaultValue(25);
    Fader->SetPopupMenu(MainForm->WheelMenu);
    Fader->SetParent(MainForm->WorkPanel);
    Pump();
    return Fader;
  }
  // Same steps as RightClick, but button 0, the left one, is the default.
  static void ClickButton(TControl* b, int32_t button = 0) {
    const TPoint p = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  }
  TVectorSlider* Fader = nullptr;
};

TEST(ParamMenuTarget, ResolvesTheLocalAndTheFullID) {
  struct TCase {
    const char* What;
    int32_t Tag;
    TParamMenuPlace Place;
    int32_t Local, Full;
  };
  // Each mixer place copies the one before and adds one flag, so the rows that share a tag show
  // what that flag alone changes.
  TParamMenuPlace track3;
  track3.SelectedTrack = 3;
  TParamMenuPlace mixerSlots = track3;
  mixerSlots.InMixer = true;
  TParamMenuPlace mixerTrackPanel = mixerSlots;
  mixerTrackPanel.InMixerTrackPanel = true;
  TParamMenuPlace rack;
  rack.OnChannelParamPanel = true;
  TParamMenuPlace channel;
  channel.InChannelWindow = true;
  channel.Channel = 2;
  channel.Page1 = 3;
  channel.Page2 = 5;
  // Worked numbers: 7936 is 0x1F00, and track 3 adds 3 * 0x400000 = 0xC00000, giving 0x20C01F00;
  // 7935 is one below that boundary and stays as it is. In a channel window, channel 2 adds
  // 0x20000 to the full ID only. Page1 = 3 adds 3 * 16 = 48 and Page2 = 5 adds 5 * 0x100 = 0x500,
  // to both IDs. On the rack's panel the local ID is the low 16 bits.
  const TCase cases[] = {
      {"none", kNone, track3, kNone, kNone},
      {"the selected track's fader", 0x20000000 + 7936, track3, 0x20C01F00, 0x20C01F00},
      {"a slot parameter stays", 0x20000000 + 7935, track3, 0x20000000 + 7935, 0x20000000 + 7935},
      {"the mixer outside its track panel", 0x20000000 + 7936, mixerSlots, 0x20001F00, 0x20001F00},
      {"the mixer's track panel", 0x20000000 + 7936, mixerTrackPanel, 0x20C01F00, 0x20C01F00},
      {"the tempo", kTempoID, track3, kTempoID, kTempoID},
      {"the rack's panel holds full IDs", 0x00031234, rack, 0x1234, 0x00031234},
      {"first page", 1300, channel, 1300 + 48, 1300 + 48 + 0x20000},
      {"second page", 4098, channel, 4098 + 0x500, 4098 + 0x500 + 0x20000},
      {"unpaged", 7, channel, 7, 7 + 0x20000},
      {"a channel ID outside a channel window", 7, track3, 7, 7},
  };
  for (const TCase& c : cases) {
    int32_t local = 0, full = 0;
    ResolveParamMenuTarget(c.Tag, c.Place, local, full);
    EXPECT_EQ(local, c.Local) << c.What;
    EXPECT_EQ(full, c.Full) << c.What;
  }
}

TEST(ParamMenuValues, HumanizeStaysInRangeAndArpTimesFollowTheCurve) {
  // The second argument is an offset and the sum is clamped to 0..65536: 65000 + 8192 = 73192
  // becomes 65536, 65000 - 100 stays 64900, and 100 - 8192 becomes 0.
  EXPECT_EQ(HumanizedValue(65000, 8192), 65536);
  EXPECT_EQ(HumanizedValue(65000, -100), 64900);
  EXPECT_EQ(HumanizedValue(100, -8192), 0);
  // The curve is not proportional: four times the input, 192 against 48, gives 1446 and not 4096.
  // Zero stays zero.
  EXPECT_EQ(ArpTimeValue(48), 1024);
  EXPECT_EQ(ArpTimeValue(192), 1446);
  EXPECT_EQ(ArpTimeValue(0), 0);
  // The flag tells whether multilink mode is on. With it on, the caption counts the selected
  // parameters, with a singular for one; with it off, it speaks of the last tweaked ones and
  // leaves the number out for a single one.
  EXPECT_EQ(MultilinkCaption(0, true), "-No parameter selected");
  EXPECT_EQ(MultilinkCaption(1, true), "-1 parameter selected");
  EXPECT_EQ(MultilinkCaption(2, true), "-2 parameters selected");
  EXPECT_EQ(MultilinkCaption(1, false), "-Last tweaked parameter");
  EXPECT_EQ(MultilinkCaption(2, false), "-Last 2 tweaked parameters");
}

TEST_F(ParamMenus, TheTempoWheelShowsTapPresetsHalfSpeedAndNoReset) {
  SetClipboardText("0.5");
  std::vector<std::string> shown;
  bool pasteEnabled = false;
  // The captions and the state are copied inside the callback because they describe the open menu;
  // the checks run after it has closed.
  WithMenuOpen(MainForm->TempoSelect, [&] {
    shown = Visible(MainForm->WheelMenu->Items());
    pasteEnabled = MainForm->Param_PasteMenu->Enabled();
  });
  // Reset and Solo are hidden for the tempo, so the visible list starts at the item with index 5.
  // The checks below confirm that both still hold their places, 0 and 4.
  EXPECT_EQ(shown, (std::vector<std::string>{"-Automation", "&Edit events", "Edit events in new window",
                                             "Edit events in piano roll", "&Init song with this position", "-",
                                             "Create &automation clip", "-Remote control", "&Link to controller...",
                                             "&Override generic link...", "-Value", "&Copy value",
                                             "&Paste value (50%)", "&Type in value...", "&Set...", "Tap", "-",
                                             "80 BPM", "90 BPM", "100 BPM", "110 BPM", "120 BPM", "130 BPM",
                                             "140 BPM", "150 BPM", "160 BPM", "-", "&Half speed"}));
  EXPECT_TRUE(pasteEnabled);
  EXPECT_EQ(MainForm->MenuTargetID, kTempoID);
  // The whole list keeps its places: items 0..19, then the tempo's.
  TMenuItem* items = MainForm->WheelMenu->Items();
  EXPECT_EQ(items->Items(0), MainForm->ResetMenu);
  EXPECT_EQ(items->Items(4), MainForm->SoloMenu);
  EXPECT_EQ(items->Items(19), MainForm->Param_TweakMenu);
  EXPECT_EQ(items->Items(20), MainForm->TapTempoMenu);

  // Other programs' texts: only a finite number counts.
  for (const char* text : {"abc", "nan", "inf", "1e999", "1e300/1e-10", ""}) {
    SetClipboardText(text);
    WithMenuOpen(MainForm->TempoSelect, [&] { pasteEnabled = MainForm->Param_PasteMenu->Enabled(); });
    EXPECT_FALSE(pasteEnabled) << text;
    EXPECT_EQ(MainForm->Param_PasteMenu->Caption(), "&Paste value") << text;
  }
  // A percent sign scales the number: "25%" means a quarter of the range, while a bare "0.5" means
  // half of it and shows as 50%.
  SetClipboardText("25%");
  WithMenuOpen(MainForm->TempoSelect, [&] { pasteEnabled = MainForm->Param_PasteMenu->Enabled(); });
  EXPECT_TRUE(pasteEnabled);
  EXPECT_EQ(MainForm->Param_PasteMenu->Caption(), "&Paste value (25%)");
}

TEST_F(ParamMenus, PastingAndCopyingGoThroughTheParameter) {
  SetClipboardText("0.5");
  Choose(MainForm->TempoSelect, MainForm->WheelMenu, "&Paste value (50%)");
  int32_t min = 0, max = 0;
  uint8_t flags = 0;
  GetEventRange(kTempoID, min, max, flags);
  // The pasted share is applied to the event's own range. With the limits the floating knob shows
  // for the tempo, 10000 and 522000, half is 10000 + 512000 / 2 = 266000.
  EXPECT_EQ(SongTempoMilli, min + (max - min) / 2);
  // The song value changes at once, but the wheel is brought up to date from the message queue, so
  // the queue is worked off before the wheel is read.
  MainForm->ProcessMessageQueue();
  Pump();
  EXPECT_EQ(MainForm->TempoSelect->Value(), SongTempoMilli) << "the wheel shows it";
  // The clipboard still holds the pasted 0.5. Emptying it first makes sure that the text checked
  // below comes from the copy command.
  SetClipboardText("");
  Choose(MainForm->TempoSelect, MainForm->WheelMenu, "&Copy value");
  EXPECT_EQ(GetClipboardText().value_or(""), "0.5");
}

TEST_F(ParamMenus, TheAutomationItemsStoreTheInitialValueAndMakeAClip) {
  // Whatever the start put there goes first.
  InitialEventValues->Reset();
  Choose(MainForm->TempoSelect, MainForm->WheelMenu, "&Init song with this position");
  ASSERT_EQ(InitialEventValues->Count, 1);
  EXPECT_EQ(InitialEventValues->GetEventAtPos(0)->Id, kTempoID);
  EXPECT_EQ(InitialEventValues->GetEventAtPos(0)->Value, SongTempoMilli);
  const int32_t channels = ChanList().Count();
  const int32_t clips = SongPlaylist->Count;
  Choose(MainForm->TempoSelect, MainForm->WheelMenu, "Create &automation clip");
  EXPECT_EQ(ChanList().Count(), channels + 1) << "a clip channel driving the tempo";
  EXPECT_EQ(SongPlaylist->Count, clips + 1) << "its clip placed on the playlist";

  // The multilink commands on the last two tweaked: both get their initial values.
  InitialEventValues->Reset();
  // The order fills LastTouchedEvent: the pitch ends up as the previous parameter and the volume
  // as the last one. Multilink mode is off, so the commands below work on these two.
  ProcessEventValue(kMainPitchID, 20000, 1013);
  ProcessEventValue(kMainVolumeID, 30000, 1013);
  Choose(MainForm->MultiLinkBtn, MainForm->MLWheelMenu, "&Init song with these positions");
  EXPECT_EQ(InitialEventValues->Count, 2);
  Choose(MainForm->MultiLinkBtn, MainForm->MLWheelMenu, "Create &automation clips");
  // The counts run on from before the tempo clip: one for the tempo and two for the tweaked
  // parameters make three.
  EXPECT_EQ(ChanList().Count(), channels + 3);
  EXPECT_EQ(SongPlaylist->Count, clips + 3);
}

TEST_F(ParamMenus, AnAutomationClipComesFromTheProgramsTemplateAtTheEndOfTheList) {
  // The program folder's template, with a setting a plain channel does not have.
  test::TTempDir program;
  std::filesystem::create_directories(program.File("Data/System"));
  {
    // The model channel exists just long enough to be saved as the template. It is deleted before
    // the channels are counted, so its settings can only come back through the file.
    TPublicChannel* model = AddChannel(-1, 0);
    ASSERT_NE(model, nullptr);
    model->SetKind(ckAutomation, false);
    ASSERT_NE(model->Articulator, nullptr);
    // An arbitrary marker: finding 1234 in a new clip proves that the template was loaded.
    model->Articulator->LFOLevel = 1234;
    ASSERT_EQ(KwPSaveToFile(program.File("Data/System/AutoTrack.tst"), kwpChannelState, model, false), kKwPDone);
    DeleteChannel(model->Index);
  }
  const std::string savedProgram = ProgramFolders.Program;
  // The template is looked up under this global folder, so it points at the temporary one for the
  // length of the test.
  ProgramFolders.Program = program.Path() + "/";
  // The rack shows one group of two: position -1 would put the channel after its one channel.
  TPublicChannel* drums = AddChannel(-1, 0);
  // With two groups and only the first one shown, the end of the visible rack and the end of the
  // whole list are different places. The clip must land at the end of the whole list.
  drums->SetFilterGroup(FindOrAddChannelFilterGroup("Drums"));
  TPublicChannel* bass = AddChannel(-1, 0);
  bass->SetFilterGroup(FindOrAddChannelFilterGroup("Bass"));
  ShowChannelFilterGroup(drums->FilterGroup);
  // Starting with another channel selected lets the check in the loop show that the selection
  // really moves to the clip.
  SelectOnlyChannel(drums->Index);
  const std::vector<std::string> recent = RecentFiles();
  const int32_t channels = ChanList().Count();

  struct TCase {
    const char* Name;
    std::function<void()> Choose;
    int32_t EventID;
  };
  const TCase cases[] = {
      {"tempo wheel", [] { Choose(MainForm->TempoSelect, MainForm->WheelMenu, "Create &automation clip"); },
       kTempoID},
      {"plugin window hook", [] { TPluginWindowHooks().CreateAutomationClip(kMainPitchID); }, kMainPitchID},
  };
  // Each case leaves its clip behind, so the expected count grows by one per turn.
  int32_t added = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Choose();
    ++added;
    ASSERT_EQ(ChanList().Count(), channels + added);
    TPublicChannel* clip = ChanList().GetChannel(ChanList().Count() - 1);
    EXPECT_EQ(clip->Kind, ckAutomation);
    ASSERT_NE(clip->Articulator, nullptr);
    EXPECT_EQ(clip->Articulator->LFOLevel, 1234) << "the template's settings";
    EXPECT_EQ(clip->UserName, GetEventName(c.EventID)) << "named after the parameter, not the template";
    EXPECT_EQ(GetChannelFilterGroupName(clip->FilterGroup), "Automation");
    EXPECT_EQ(ShownFilterGroup, clip->FilterGroup) << "the rack follows to the clip's group";
    int32_t min, max;
    uint8_t flags = 0;
    GetEventRange(c.EventID, min, max, flags);
    // The parameter's own range decides the mode: a bipolar one gets the summing articulator, the
    // others the multiplying one.
    EXPECT_EQ(clip->Articulator->Mode, (flags & EVF_Bipolar) ? kArtBipolarSum : kArtUnipolarProduct);
    // Looks at every channel, so an old selection left standing next to the clip's also fails.
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      EXPECT_EQ(ChanList().GetChannel(i)->Selected != 0, i == clip->Index) << "channel " << i;
    EXPECT_EQ(RecentFiles(), recent) << "the template is no file the user opened";
  }
  ProgramFolders.Program = savedProgram;
}

TEST_F(ParamMenus, ATrackFaderOffersSoloForTheSelectedTrack) {
  SelectedTrack = 3;
  SoloTrack(3, 1, 0);
  // 7936 is the lowest of the IDs tested that takes on the selected track; with track 3 it
  // resolves to 0x20C01F00, the target checked below.
  TVectorSlider* f = MakeFader(0x20000000 + 7936);
  bool soloShown = false, soloChecked = false, resetShown = false;
  WithMenuOpen(f, [&] {
    soloShown = MainForm->SoloMenu->Visible();
    soloChecked = MainForm->SoloMenu->Checked();
    resetShown = MainForm->ResetMenu->Visible();
  });
  EXPECT_EQ(MainForm->MenuTargetID, 0x20C01F00);
  EXPECT_TRUE(soloShown);
  EXPECT_TRUE(soloChecked) << "track 3 is solo";
  EXPECT_TRUE(resetShown) << "a fader returns to its default";
  Choose(f, MainForm->WheelMenu, "&Solo");
  EXPECT_FALSE(IsSoloState(3, 0)) << "the item toggles it";

  f->SetValue(80, false);
  Choose(f, MainForm->WheelMenu, "&Reset");
  EXPECT_EQ(f->Value(), 25);
}

TEST_F(ParamMenus, AControlWithoutAParameterDisablesTheParameterItems) {
  TVectorSlider* f = MakeFader(kNone);
  std::vector<bool> enabled;
  WithMenuOpen(f, [&] {
    // Indices 5 to 19 run from the "-Automation" heading to "&Set...", which makes 15 items.
    // Comparing whole vectors also fails if the menu never opened, since the list would then be
    // empty.
    for (int32_t i = 5; i <= 19; ++i) enabled.push_back(MainForm->WheelMenu->Items()->Items(i)->Enabled());
  });
  EXPECT_EQ(enabled, std::vector<bool>(15, false));
}

TEST_F(ParamMenus, APluginsMenuAsksTheStatesAndCaptionsOfTheSameItems) {
  TPluginWindowHooks& hooks = PluginWindowHooks();
  // Captions are asked for by position in the wheel menu, 17 for paste and 19 for set.
  // ParamMenuItemState counts differently: there the paste item is 12.
  EXPECT_EQ(hooks.ParamMenuItemCaption(17), "&Paste value");
  EXPECT_EQ(hooks.ParamMenuItemCaption(19), "&Set...");
  SetClipboardText("abc");
  EXPECT_EQ(hooks.ParamMenuItemState(12, kMainVolumeID), kParamMenuDisabled) << "nothing to paste";
  SetClipboardText("0.1");
  // Zero means that no state flag is set, so the item can be used.
  EXPECT_EQ(hooks.ParamMenuItemState(12, kMainVolumeID), 0);
  EXPECT_EQ(hooks.ParamMenuItemState(11, kNone), kParamMenuDisabled);
  // Its "&Set..." and "Create &automation clip" entries reach the same windows and clips.
  hooks.ShowParamControl(kMainPitchID);
  ASSERT_NE(ParamCtrlForm, nullptr);
  EXPECT_EQ(ParamCtrlForm->EventID(), kMainPitchID);
  EXPECT_FALSE(ParamCtrlForm->QuickMode());
  const int32_t channels = ChanList().Count();
  const int32_t clips = SongPlaylist->Count;
  hooks.CreateAutomationClip(kMainPitchID);
  EXPECT_EQ(ChanList().Count(), channels + 1);
  EXPECT_EQ(SongPlaylist->Count, clips + 1) << "a plugin's request places the clip too";
}

// ---- multilink

TEST_F(ParamMenus, ReleasingTheMultilinkButtonWithoutTweaksSaysSo) {
  TQuickBtn* b = MainForm->MultiLinkBtn;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Parent(), static_cast<TWinControl*>(MainForm->RecordToolBar));
  // The first click presses the button and starts collecting; the second releases it and ends the
  // mode. Nothing is tweaked in between, which is what brings up the second hint.
  ClickButton(b);
  EXPECT_TRUE(b->Down());
  EXPECT_TRUE(MultilinkToControllers);
  EXPECT_EQ(MainForm->HintText(), "Please tweak the controls you want to link...");
  ClickButton(b);
  EXPECT_FALSE(b->Down());
  EXPECT_FALSE(MultilinkToControllers);
  EXPECT_EQ(MainForm->HintText(), "^hYou didn't tweak any control");

  // Ctrl+J presses and releases it as well.
  headless::Key(VK_CONTROL, true);
  // Control is held around the key press, and the pump comes only after its release, so the
  // shortcut has to work from the recorded key state.
  headless::KeyPress('J');
  headless::Key(VK_CONTROL, false);
  Pump();
  EXPECT_TRUE(b->Down());
  EXPECT_TRUE(MultilinkToControllers);
  headless::Key(VK_CONTROL, true);
  headless::KeyPress('J');
  headless::Key(VK_CONTROL, false);
  Pump();
  EXPECT_FALSE(b->Down());
}

TEST_F(ParamMenus, TweaksInMultilinkModeAreCountedInTheButtonsMenu) {
  TQuickBtn* b = MainForm->MultiLinkBtn;
  ClickButton(b);
  // The volume is tweaked twice but counts once, so two parameters are selected. The notice still
  // names the volume, because it was touched last.
  ProcessEventValue(kMainVolumeID, 30000, 1013);
  ProcessEventValue(kMainPitchID, 40000, 1013);
  ProcessEventValue(kMainVolumeID, 31000, 1013);
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(MainForm->MultilinkNotice, "2: " + GetEventName(kMainVolumeID)) << "the last notice";
  std::string caption;
  std::vector<std::string> shown;
  WithMenuOpen(b, [&] {
    caption = MainForm->MLCaptionMenu->Caption();
    shown = Visible(MainForm->MLWheelMenu->Items());
  });
  EXPECT_EQ(caption, "-2 parameters selected");
  EXPECT_EQ(shown.front(), "-2 parameters selected") << "no last-tweaked group in multilink mode";
  EXPECT_EQ(shown.back(), "&Cancel");
  // Cancel does more than release the button: it also empties the list, so the two selected
  // parameters are not linked afterwards.
  Choose(b, MainForm->MLWheelMenu, "&Cancel");
  EXPECT_FALSE(b->Down());
  EXPECT_FALSE(MultilinkToControllers);
  EXPECT_EQ(MultilinkListCount(), 0);
}

TEST_F(ParamMenus, OutsideMultilinkModeRandomizeChangesTheLastTwoTweaked) {
  ProcessEventValue(kMainPitchID, 20000, 1013);
  ProcessEventValue(kMainVolumeID, 20000, 1013);
  ASSERT_EQ(LastTouchedEvent.Last, kMainVolumeID);
  ASSERT_EQ(LastTouchedEvent.Previous, kMainPitchID);
  const int32_t volume = GetEventValueNorm16(kMainVolumeID, kNoEvent, false);
  const int32_t pitch = GetEventValueNorm16(kMainPitchID, kNoEvent, false);
  std::string caption, heading;
  std::vector<int32_t> links;
  WithMenuOpen(MainForm->MultiLinkBtn, [&] {
    caption = MainForm->MLCaptionMenu->Caption();
    heading = MainForm->MLWheelMenu->Items()->Items(0)->Caption();
  });
  EXPECT_EQ(caption, "-Last 2 tweaked parameters");
  EXPECT_EQ(heading, "-" + GetEventName(kMainVolumeID));
  EXPECT_EQ(MainForm->MLCaptionMenu->Break(), TMenuBreak::mbBarBreak) << "a column of its own";
  // A fixed seed makes the random values the same on each run, so the checks that both values
  // changed cannot fail by chance.
  MultilinkRandom().seed(7);
  Choose(MainForm->MultiLinkBtn, MainForm->MLWheelMenu, "&Randomize");
  EXPECT_NE(GetEventValueNorm16(kMainVolumeID, kNoEvent, false), volume);
  EXPECT_NE(GetEventValueNorm16(kMainPitchID, kNoEvent, false), pitch);
  // Randomizing the last tweaked parameters must not add them to the multilink list, which stays
  // empty outside the mode.
  EXPECT_EQ(MultilinkListCount(), 0);

  // The volatile links: -32 follows the last tweaked, -31 the one before.
  TMenuItem* ml = MainForm->MLWheelMenu->Items();
  EXPECT_EQ(ml->Items(17)->Caption(), "Override volatile link...");
  EXPECT_EQ(ml->Items(17)->Tag, -32);
  EXPECT_EQ(MainForm->LastTweaked1Menu->Items(17)->Tag, -32);
  EXPECT_EQ(MainForm->LastTweaked2Menu->Items(17)->Tag, -31);
  // Opening the submenu by a click fills in its heading and makes its parameter the menu target.
  // Its items sit four places earlier than in the wheel menu: "-Automation" is 1 instead of 5,
  // "&Set..." 15 instead of 19.
  MainForm->LastTweaked2Menu->Click();
  EXPECT_EQ(MainForm->LastTweaked2Menu->Items(0)->Caption(), "-" + GetEventName(LastTouchedEvent.Previous));
  EXPECT_EQ(MainForm->MenuTargetID, LastTouchedEvent.Previous);
  EXPECT_EQ(MainForm->LastTweaked2Menu->Items(1)->Caption(), "-Automation");
  EXPECT_EQ(MainForm->LastTweaked2Menu->Items(15)->Caption(), "&Set...");
}

TEST_F(ParamMenus, HumanizeKeepsAParameterNearTheTopInRange) {
  ProcessEventValue(kMainVolumeID, 65000, 1013);
  for (int32_t seed = 0; seed < 20; ++seed) {
    MultilinkRandom().seed(seed);
    // The value goes back to 65000 on each turn, so the offsets of successive seeds do not add up.
    ProcessEventValue(kMainVolumeID, 65000, 1013);
    // With no previous parameter, the command has the volume alone to work on.
    LastTouchedEvent = {kMainVolumeID, kNone};
    MainForm->RunMultilinkCommand("MLParam_HumanizeMenu");
    const int32_t v = GetEventValueNorm16(kMainVolumeID, kNoEvent, false);
    // The largest downward offset gives 65000 - 8192 = 56808, and one more unit is allowed for
    // rounding. Upwards, 73192 would leave the range, so the limit there is 65536.
    EXPECT_GE(v, 65000 - 8192 - 1);
    EXPECT_LE(v, 65536);
  }
}

// ---- the floating control

TEST_F(ParamMenus, SetOpensTheFloatingControlBesideThePointerAndTwiceClosesIt) {
  Choose(MainForm->TempoSelect, MainForm->WheelMenu, "&Set...");
  ASSERT_NE(ParamCtrlForm, nullptr);
  // The reference is good only while the control is open. After the second "&Set..." the global
  // pointer is checked instead.
  TParamCtrlForm& f = *ParamCtrlForm;
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.EventID(), kTempoID);
  EXPECT_EQ(LastTouchedEvent.Last, kTempoID) << "its ID becomes the last tweaked";
  EXPECT_EQ(f.CtrlType(), kParamCtrlKnob);
  EXPECT_TRUE(f.ParamWheel->Visible());
  // The tempo is kept in thousandths of a BPM, so the knob runs from 10 to 522 BPM.
  EXPECT_EQ(f.ParamWheel->Min(), 10000);
  EXPECT_EQ(f.ParamWheel->Max(), 522000);
  EXPECT_EQ(f.ParamWheel->Value(), SongTempoMilli);
  TPoint cursor;
  GetCursorPos(cursor);
  const TRect area = GetPrimaryWorkArea();
  // The control normally opens 48 pixels left of the pointer. Close to the left edge it is pushed
  // inside the work area instead, so the exact position is checked only where there is room.
  if (cursor.X - 48 > area.Left + 1) EXPECT_EQ(f.Left(), cursor.X - 48);
  EXPECT_GE(f.Top(), area.Top + 1);
  EXPECT_LE(f.Left() + f.Width(), area.Right - 1);
  EXPECT_EQ(f.ParamLabel->QuickFont().Color(), TParamCtrlForm::IDColour(kTempoID));
  EXPECT_EQ(TParamCtrlForm::IDColour(kTempoID), 0x83B5FCu) << "(252, 181, 131)";
  Pump();
  {
    TVectorWheel* k = f.ParamWheel;
    const TPoint o = k->ClientToScreen({0, 0});
    // Composed pixels hold red in the high byte, while IDColour holds blue there, so 0x83B5FC is
    // looked for as 0xFCB583. The mask drops the top byte, and one matching pixel is enough.
    const std::vector<uint32_t> px = headless::ComposeScreen({o.X, o.Y, o.X + k->Width(), o.Y + k->Height()});
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0xFCB583u; }))
        << "the knob shows the tempo's colour";
  }

  // The tempo follows the knob.
  f.ParamWheel->SetValue(150000, true);
  EXPECT_EQ(SongTempoMilli, 150000);
  Choose(MainForm->TempoSelect, MainForm->WheelMenu, "&Set...");
  Pump();
  EXPECT_EQ(ParamCtrlForm, nullptr) << "the second time closes it";
}

TEST_F(ParamMenus, ASmallRangeIsSteppedAndAPositionSendsItsShare) {
  ShowParamCtrlForm({100, 100}, kMainVolumeID, false);
  ASSERT_NE(ParamCtrlForm, nullptr);
  TParamCtrlForm& f = *ParamCtrlForm;
  // Replaces the parameter's own range with 0 to 16. Both ends count, which gives 17 ruler
  // positions.
  f.BindRange(kMainVolumeID, 0, 16, 0);
  EXPECT_EQ(f.ParamWheel->Min(), 0);
  EXPECT_EQ(f.ParamWheel->Max(), 16);
  EXPECT_EQ(f.ParamWheel->Ruler().size(), 17u) << "17 positions";
  f.ParamWheel->SetValue(8, true);
  // The position is sent as its share of the 16-bit scale: 8 / 16 * 65536 = 32768, shown as 50.0.
  EXPECT_EQ(GetEventValueNorm16(kMainVolumeID, kNoEvent, false), 32768);
  EXPECT_EQ(f.ParamLabel->Caption(), "50.0");
  EXPECT_EQ(LastTouchedEvent.Last, kMainVolumeID);
}

TEST_F(ParamMenus, ItStaysInsideTheWorkAreaAndKeepsItsControlType) {
  // The control type is remembered in the settings store, so the store has to exist before the
  // control closes. TearDown frees it.
  CreateSettingsStore();
  const TRect area = GetPrimaryWorkArea();
  // Five pixels from the corner there is no room for the control, so it must be shifted until one
  // pixel is left to the right and bottom edges.
  ShowParamCtrlForm({area.Right - 5, area.Bottom - 5}, kMainVolumeID, false);
  ASSERT_NE(ParamCtrlForm, nullptr);
  EXPECT_EQ(ParamCtrlForm->Left() + ParamCtrlForm->Width(), area.Right - 1);
  EXPECT_EQ(ParamCtrlForm->Top() + ParamCtrlForm->Height(), area.Bottom - 1);
  ParamCtrlForm->CtrlTypeSelect->SetValue(kParamCtrlVFader, true);
  EXPECT_EQ(ParamCtrlForm->CtrlType(), kParamCtrlVFader);
  EXPECT_TRUE(ParamCtrlForm->ParamVFader->Visible());
  EXPECT_FALSE(ParamCtrlForm->ParamWheel->Visible());
  ShowParamCtrlForm({0, 0}, kNone, false);
  Pump();
  ASSERT_EQ(ParamCtrlForm, nullptr);
  ASSERT_NE(SettingsStore, nullptr);
  // The default of -1 is returned if nothing was stored, so a missing entry cannot pass for a
  // control type.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\ParamCtrlForm", "CtrlType", -1), kParamCtrlVFader);
  ShowParamCtrlForm({100, 100}, kMainVolumeID, false);
  ASSERT_NE(ParamCtrlForm, nullptr);
  EXPECT_EQ(ParamCtrlForm->CtrlType(), kParamCtrlVFader) << "the stored type returns";
  EXPECT_TRUE(ParamCtrlForm->ParamVFader->Visible());
  // Open at the program's end, it keeps its type as well.
  ParamCtrlForm->CtrlTypeSelect->SetValue(kParamCtrlHFader, true);
  test::EndMainWindow();
  EXPECT_EQ(ParamCtrlForm, nullptr);
  // The type is read back after a new CreateSettingsStore call, once the main window has ended, so
  // it must have been saved on the way out.
  CreateSettingsStore();
  EXPECT_EQ(SettingsStore->ReadInteger("General\\ParamCtrlForm", "CtrlType", -1), kParamCtrlHFader);
}

TEST_F(ParamMenus, TheQuickTweakButtonDragsAtOnceAndClosesOnRelease) {
  // Makes the volume the last tweaked parameter, which is the one the button names in its hint and
  // opens.
  ProcessEventValue(kMainVolumeID, 20000, 1013);
  TQuickBtn* b = MainForm->ParamCtrlBtn;
  ASSERT_NE(b, nullptr);
  ASSERT_NE(MainForm->ParamCtrlBigBtn, nullptr);
  EXPECT_EQ(MainForm->ParamCtrlBigBtn->Parent(), static_cast<TWinControl*>(MainForm->ShortcutToolBar3));
  const TPoint p = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  Pump();
  EXPECT_EQ(b->Hint(), "|^dQuick tweak " + GetEventName(kMainVolumeID));
  // Forgets earlier pointer jumps, so that the report at the end covers only those since the
  // press.
  headless::ResetCursorWarps();
  headless::MouseButton(0, true);
  Pump();
  ASSERT_NE(ParamCtrlForm, nullptr);
  EXPECT_TRUE(ParamCtrlForm->QuickMode());
  EXPECT_FALSE(ParamCtrlForm->NewCaption->Visible());
  const int32_t before = GetEventValueNorm16(kMainVolumeID, kNoEvent, false);
  for (int32_t i = 0; i < 20; ++i) {
    // The position is read anew on each step, since the program may move the pointer itself during
    // the drag. One pixel up from wherever it stands raises the value.
    TPoint c;
    GetCursorPos(c);
    headless::MouseMove(c.X, c.Y - 1);
    Pump();
  }
  EXPECT_GT(GetEventValueNorm16(kMainVolumeID, kNoEvent, false), before) << "the drag started at once";
  headless::MouseButton(0, false);
  Pump();
  Pump();
  EXPECT_EQ(ParamCtrlForm, nullptr) << "released, it closes";
  const TCursorReport report = headless::Cursor();
  ASSERT_FALSE(report.Warps.empty());
  // The last jump must lead back to the point where the button was pressed, whatever jumps the
  // drag made before it.
  EXPECT_EQ(report.Warps.back().X, p.X) << "the pointer goes back";
  EXPECT_EQ(report.Warps.back().Y, p.Y);
}

}  // namespace
}  // namespace kw
