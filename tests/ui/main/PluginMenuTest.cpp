// The plugin menu on the headless main window, opened as its users open it: the plugin
// window's options button, a mixer slot's options button, and the sample view's right click.
// Items are clicked by the headless pointer; file dialogs answer from the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/WAVFiles.h"
#include "core/FileNames.h"
#include "core/HintBar.h"
#include "core/ShellTools.h"
#include "core/Stream.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"
#include "engine/ACArticulator.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/FXTrack.h"
#include "engine/HolderPresets.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginScanner.h"
#include "engine/PluginHolderFixture.h"
#include "engine/PluginRack.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "midi/LinkDialogPresenter.h"
#include "midi/RemoteLinkDialog.h"
#include "platform/WinHeadless.h"
#include "song/EventIDs.h"
#include "song/SongReset.h"
#include "song/ProjectFile.h"
#include "song/Undo.h"
#include "gui/controls/WAVScope.h"
#include "support/MenuScript.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/rack/PluginWindowRules.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/ChannelMenus.h"
#include "ui/main/MainBrowser.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/Skin.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/StepSeqForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// The mixer fixture's fake slots, for a window fixture.
struct MixerSlots : test::MixerFixture {
  using test::MixerFixture::LoadFake;
};

// A plugin with many parameters that counts the values it was given.
class TCountingEffect : public test::TFakeEffect {
 public:
  // More than 32768, so that the cap on "Randomize" shows: of 40000 parameters the last 7232 must
  // stay untouched.
  int32_t ParamCount() const override { return 40000; }
  // Counts only calls that carry REC_Apply, so that reading a value back does not pass for setting
  // it. The value is handed back unchanged and stored nowhere. Highest starts at -1, which makes
  // even a write to index 0 visible.
  int32_t ProcessParam(int32_t index, int32_t value, uint32_t mode) override {
    if (mode & REC_Apply) {
      ++Set;
      Highest = std::max(Highest, index);
    }
    return value;
  }
  int32_t Set = 0, Highest = -1;
};

// The save dialogs: what they were asked with, and the name they answer.
class TDialogAnswers : public TUserQuestions {
 public:
  // The request is recorded before the name is overwritten, so Asked keeps the name the caller
  // proposed. An empty Answer plays the cancelled dialog: it returns false and leaves fileName
  // alone. The filter index is neither recorded nor changed.
  bool FileDialog(bool save, const std::string& caption, const std::string& filter, int32_t&,
                  std::string& fileName) override {
    Asked.push_back({save ? "save" : "open", caption, filter, fileName});
    if (Answer.empty()) return false;
    fileName = Answer;
    return true;
  }
  // Message boxes are answered with OK at once; the text is kept for the test to compare.
  int32_t HintMessageBox(const std::string& text, uint32_t) override {
    Boxes.push_back(text);
    return IDOK;
  }
  // One row per dialog, in the order asked: [0] "save" or "open", [1] the caption, [2] the filter,
  // [3] the proposed file name.
  std::vector<std::vector<std::string>> Asked;
  std::vector<std::string> Boxes;
  std::string Answer;
};

// The windows' hooks with an editor of one colour to capture, and the browser's requests kept.
class TRecordingWindowHooks : public TPluginWindowHooks {
 public:
  // Gives the same picture whatever plugin is asked for: 240 x 120 pixels of three bytes each,
  // 86400 bytes in Pixels. The vector is cleared first, so a second capture into the same picture
  // does not grow it beyond its stated size.
  bool CaptureEditor(TDSPPlugin*, TEditorPicture& out) override {
    out.Width = 240;
    out.Height = 120;
    out.PixelsPerInch = 96;
    out.Pixels.clear();
    for (int i = 0; i < 240 * 120; ++i) out.Pixels.insert(out.Pixels.end(), {0x2E, 0x86, 0xC1});
    return true;
  }
  void SelectProjectBranchParam(TDSPPlugin*, int32_t eventID) override { Selected.push_back(eventID); }
  void BrowseToFile(const std::string& fileName) override { Browsed.push_back(fileName); }
  std::vector<int32_t> Selected;
  std::vector<std::string> Browsed;
};

// The link dialog's window: the events it was opened on.
class TLinkDialogSpy : public TLinkDialogPresenter {
 public:
  // Copies the event list, because the test looks at it after the dialog object may be gone, and
  // reports success without opening a window.
  bool ShowRemoteDialog(TRemoteLinkDialog& d) override {
    Shown.push_back(d.EventIDs);
    return true;
  }
  std::vector<std::vector<int32_t>> Shown;
};

// What the desktop's opener was started with.
std::vector<std::vector<std::string>> gOpened;
// A plain function has no object to record into, so it writes to gOpened, which a test must clear
// before use. No process is started; returning true tells the caller that the opener ran.
bool RecordOpener(const std::vector<std::string>& argv) {
  gOpened.push_back(argv);
  return true;
}

// The main window with an empty channel list, a reset mixer, plugin folders of its own and
// scripted answers for dialogs. Tests either run just the opening rules with Popup and read the
// items, or open the real menu with ChooseFrom or ChooseAs and let scripted steps click inside its
// loop.
class PluginMenu : public test::MainWindowFixture {
 protected:
  // The headless platform and its monitor come before the base fixture, which brings up the main
  // window. Folders follows it and must exist before SineChannel installs a library. The hooks and
  // questions that were set before are kept for TearDown to put back.
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    Folders = std::make_unique<test::TPluginFolders>();
    test::TPluginFolders::SetClock();
    SelectedTrack = 0;
    CreateMixerTracks();
    ResetMixerForNewProject();
    ChanList().Clear();
    Previous = SetPluginHostHooks(&PluginWindowHooks());
    PreviousQuestions = SetUserQuestions(&Dialogs);
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
    // Borrowed from the main window, so it is not to be used once the base fixture has torn that
    // window down.
    Menus = MainForm->PluginMenus;
  }
  // Runs against the order of SetUp. Channels and mixer slots are emptied while the hooks and the
  // plugin folders still exist, since holders may have a library from those folders loaded.
  // Dialogs is a member of this fixture, so the questions pointer has to be put back before the
  // fixture is destroyed.
  void TearDown() override {
    headless::ClearScript();
    // Reset before the channels are cleared, so that the global does not go on pointing at a
    // deleted holder.
    ActivePluginHolder = nullptr;
    ChanList().Clear();
    ResetMixerForNewProject();
    ClearInternalClipboard();
    SetUserQuestions(PreviousQuestions);
    // Also undoes a test's own switch to Recording, so tests that install it need not restore the
    // hooks themselves.
    SetPluginHostHooks(Previous);
    Folders.reset();
    MainWindowFixture::TearDown();
  }
  static void Pump() { Application->ProcessMessages(); }
  TPublicChannel* SineChannel() {
    // Copied once: a copy over the loaded library would change it under the first holder.
    if (!fs::exists(Folders->Program.Path() + "/Plugins/Tarlo/Generators/Sine/Sine.so"))
      Folders->Install("Sine.so", "Generators", "Sine");
    // Each call adds a channel, yet the channels share one loaded library and with it the bytes
    // that State returns. The load is checked with EXPECT because ASSERT needs a function that
    // returns void.
    TPublicChannel* c = AddChannel(-1, 0);
    EXPECT_EQ(c->LoadPlugin(test::TPluginFolders::ID("Sine", pidNativeGenerator)), 0);
    return c;
  }
  // The window is looked up only after the messages have run, and then takes the focus, which
  // makes it the window a following key press goes to. The result can be null, so callers assert
  // on it before they use it.
  static TPluginForm* Open(TDSPPlugin& holder) {
    holder.SetEditorVisible(1);
    Pump();
    TPluginForm* f = PluginFormOf(&holder);
    if (f) f->SetFocus();
    Pump();
    return f;
  }
  // Asks the holder's loaded library for its exported KwTestState and calls it. The bytes belong
  // to the library, not to the holder: writing through one Sine channel changes what another one
  // reads. Use it only on a holder that has the Sine test library loaded.
  uint8_t* State(const TDSPPlugin& holder) {
    return reinterpret_cast<uint8_t* (*)()>(DynLibSymbol(holder.LibHandle, "KwTestState"))();
  }
  // Clicks the button while the steps click the item under parent (null: the menu's own).
  // A sub-menu opens with the menu, as the openers that name one open it.
  // Opens the menu for the opener (its tag the holder) with the sub-menu open, clicking the item.
  void ChooseAs(TComponent* opener, TMenuItem* parent, const std::string& caption) {
    // The steps have to be queued before the menu opens: Open stays in the menu's own loop, and
    // the steps run from inside it. The first clicks the item, the second closes a menu that the
    // click left open, so that Open returns. The watchdog lives just as long as that loop may run.
    headless::ClearScript();
    headless::Script(test::ClickItemStep(Menus->PluginMenu, parent ? parent : Menus->PluginMenu->Items(), caption));
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog watchdog(MainForm->Handle());
      Menus->Open(opener, 300, 200, parent);
    }
    // Openers are often locals of a test, so the menu must not keep a pointer to one after this
    // call.
    Menus->PluginMenu->PopupComponent = nullptr;
    headless::ClearScript();
    Pump();
  }
  void ChooseFrom(TQuickBtn* button, TMenuItem* parent, const std::string& caption) {
    headless::ClearScript();
    headless::Script(test::ClickItemStep(Menus->PluginMenu, parent ? parent : Menus->PluginMenu->Items(), caption));
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog watchdog(MainForm->Handle());
      // With a parent the menu is opened directly at the button's lower left corner with that
      // sub-menu showing. Without one the button is really clicked, so its own handler and the way
      // it names the holder are tested too.
      if (parent) {
        const TPoint at = button->ClientToScreen({0, button->Height()});
        Menus->Open(button, at.X, at.Y, parent);
      } else {
        button->Click();
      }
    }
    headless::ClearScript();
    Pump();
  }
  // The captions under an item as the last opening left them.
  static std::vector<std::string> Captions(TMenuItem* item) {
    // Separators count as items and come out as "-", so expected lists have to contain them.
    std::vector<std::string> out;
    for (int32_t i = 0; i < item->Count(); ++i) out.push_back(item->Items(i)->Caption());
    return out;
  }
  // Runs the opening rules as the opener would.
  void Popup(TComponent* opener) {
    // Calls the popup handler without showing a window or entering a loop, which leaves the items'
    // captions, Enabled and Visible ready to read. PluginMenuHolder keeps the holder that was
    // found even though the opener is cleared again.
    Menus->PluginMenu->PopupComponent = opener;
    Menus->PluginMenuPopup(Menus->PluginMenu);
    Menus->PluginMenu->PopupComponent = nullptr;
  }

  // A pointer rather than a plain member, so that the folders are created after the main window
  // and removed before it.
  std::unique_ptr<test::TPluginFolders> Folders;
  // A member, not a local of the tests that use it: TearDown still clears the channels and the
  // mixer with these hooks installed, and only then puts Previous back.
  TRecordingWindowHooks Recording;
  TPluginMenus* Menus = nullptr;
  TDialogAnswers Dialogs;
  TUserQuestions* PreviousQuestions = nullptr;
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(PluginMenu, WithoutAHolderEveryItemIsDisabled) {
  // No active holder, and an opener whose tag was never set: neither source can supply a holder.
  ActivePluginHolder = nullptr;
  TComponent opener(nullptr);
  Popup(&opener);
  EXPECT_EQ(Menus->PluginMenuHolder, nullptr);
  for (int32_t i = 0; i < Menus->PluginMenu->Items()->Count(); ++i)
    EXPECT_FALSE(Menus->PluginMenu->Items()->Items(i)->Enabled()) << Menus->PluginMenu->Items()->Items(i)->Caption();
  // A tag that names no holder is no holder either.
  opener.Tag = 12345;
  // A valid tag is the address of a holder. 12345 is the address of none, so the rules have to
  // reject it by comparison and must not follow it as a pointer.
  Popup(&opener);
  EXPECT_EQ(Menus->PluginMenuHolder, nullptr);
}

TEST_F(PluginMenu, AMixerSlotsOptionsButtonMovesItsEffectUpAroundTheSlots) {
  MixerSlots::LoadFake(7, 0);
  MixerSlots::LoadFake(7, 9);
  // The plugin objects are remembered by address. The slots themselves stay where they are; what
  // moves between them is their Plugin pointer.
  TNativePluginObject* first = MixerSlot(7, 0)->Plugin.get();
  TNativePluginObject* last = MixerSlot(7, 9)->Plugin.get();
  ToggleMixerWindow(MainForm->WorkPanel);
  ASSERT_NE(FXForm, nullptr);
  FXForm->SelectTrack(7, 0);
  Pump();
  // Traced: slot 0 holds first and slot 9 holds last. Up from 0 wraps to 9 and swaps the two, so
  // slot 0 now holds last. Down from 0 then puts last into slot 1, without a wrap.
  ChooseFrom(FXForm->SlotRows[0].OptionsBtn, nullptr, "Move &up");
  EXPECT_EQ(MixerSlot(7, 9)->Plugin.get(), first) << "slot 0 moves up to 9";
  EXPECT_EQ(MixerSlot(7, 0)->Plugin.get(), last) << "and 9's effect comes to 0";
  ChooseFrom(FXForm->SlotRows[0].OptionsBtn, nullptr, "Move &down");
  EXPECT_EQ(MixerSlot(7, 1)->Plugin.get(), last);

  // The slot's own window offers no moves: they belong to the mixer's slots.
  TPluginForm* f = Open(*MixerSlot(7, 9));
  ASSERT_NE(f, nullptr);
  Popup(f->MenuBtn);
  EXPECT_EQ(Menus->PluginMenuHolder, MixerSlot(7, 9));
  EXPECT_FALSE(Menus->MoveUpMenu->Visible());
  EXPECT_TRUE(Menus->FavPlugMenu->Visible());
  EXPECT_EQ(Menus->FavPlugMenu->Caption(), "Replace");
  EXPECT_FALSE(Menus->ChanSepMenu->Visible()) << "no channel items for an effect";
  EXPECT_FALSE(Menus->SampleMenu->Visible());
}

TEST_F(PluginMenu, ThePresetMenuListsProgramsAndFilesAndRandomizesTheFirst32768Parameters) {
  TPublicChannel* c = SineChannel();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  // Marks the library's first state byte and saves it, so that a later load can be recognised by
  // its number: 11 for One, 22 for Sub/Two. The folders are created first, as Sub does not exist
  // yet. The extension is upper case on purpose of the later check, which expects the file to be
  // listed and loaded under that spelling.
  auto save = [&](const std::string& relative, uint8_t value) {
    State(*c)[0] = value;
    const std::string file = GetPresetFolder(*c) + relative + ".TST";
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_EQ(KwPSaveToFile(file, 48, static_cast<TDSPPlugin*>(c), true), kKwPDone);
  };
  save("One", 11);
  save("Sub/Two", 22);
  State(*c)[0] = 0;
  const std::vector<std::string> tail = {"-", "Randomize", "Hybridize", "Tree display"};
  struct {
    const char* Name;
    std::vector<std::string> Programs, Expected;
  } const rows[] = {
      {"both kinds", {"A", "B"}, {"-Internal", "A", "B", "-External", "Sub", "One"}},
      {"files only", {}, {"Sub", "One"}},
  };
  // The two headings appear only when programs and files are both present, as in the first row. In
  // both rows the folder Sub stands before the file One, and the four fixed entries of the tail
  // close the list.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    c->ProgramNames = r.Programs;
    Popup(f->MenuBtn);
    std::vector<std::string> expected = r.Expected;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Captions(Menus->ChooseStateMenu), expected);
    EXPECT_TRUE(Menus->ChooseStateMenu->Enabled());
  }
  // Programs only: no headings either.
  fs::remove_all(GetPresetFolder(*c));
  // With the preset folder removed the programs are the only kind left, so the headings must go as
  // well.
  c->ProgramNames = {"A", "B"};
  Popup(f->MenuBtn);
  EXPECT_EQ(Captions(Menus->ChooseStateMenu),
            (std::vector<std::string>{"A", "B", "-", "Randomize", "Hybridize", "Tree display"}));
  // Written again because the folder was removed just above. The state byte then goes back to 0,
  // so that 22 can only come from loading Sub/Two.
  save("One", 11);
  save("Sub/Two", 22);
  State(*c)[0] = 0;

  // The file in the folder, chosen from the menu, loads.
  c->ProgramNames.clear();
  headless::ClearScript();
  // Two clicks are needed: this step opens the folder's sub-menu and the next one picks the file
  // in it.
  headless::Script([this] {
    TMenuItem* sub = Menus->ChooseStateMenu->Find("Sub");
    ASSERT_NE(sub, nullptr);
    test::ClickItemStep(Menus->PluginMenu, Menus->ChooseStateMenu, "Sub")();
  });
  // The item for Sub is looked up when the step runs, not when it is queued. Opening the menu
  // fills the preset list anew, so a pointer fetched beforehand could belong to an item that is
  // gone.
  headless::Script(
      [this] { test::ClickItemStep(Menus->PluginMenu, Menus->ChooseStateMenu->Find("Sub"), "Two")(); });
  headless::Script([] { CloseOpenQuickPopup(); });
  {
    test::TMenuWatchdog watchdog(MainForm->Handle());
    Menus->Open(f->MenuBtn, 300, 200, Menus->ChooseStateMenu);
  }
  headless::ClearScript();
  Pump();
  EXPECT_EQ(State(*c)[0], 22);
  EXPECT_EQ(c->LastPresetFile, GetPresetFolder(*c) + "Sub/Two.TST");

  // Flat, the folder's file is one line.
  TPluginMenus::PresetFlatList = true;
  // The flag is static and shared by each TPluginMenus, hence the reset to false below. The
  // program names were cleared above, so the list has no heading and index 1 is already the second
  // preset line.
  Popup(f->MenuBtn);
  EXPECT_EQ(Captions(Menus->ChooseStateMenu)[1], "Sub/Two") << "folders lead only in the tree";
  TPluginMenus::PresetFlatList = false;

  // "Randomize" on an effect of 40000 parameters sets the first 32768.
  TPluginRack& slot = MixerSlots::LoadFake(3, 2);
  auto counting = std::make_unique<TCountingEffect>();
  TCountingEffect* plugin = counting.get();
  // The slot takes ownership and the raw pointer is kept only to read the counters. Putting a
  // plugin in this way skips the normal load, so NumParams has to be set by hand to match
  // ParamCount.
  slot.Plugin = std::move(counting);
  slot.NumParams = 40000;
  TPluginForm* sf = Open(slot);
  ASSERT_NE(sf, nullptr);
  Popup(sf->MenuBtn);
  EXPECT_EQ(Menus->PluginMenuHolder, &slot);
  TMenuItem* randomize = Menus->ChooseStateMenu->Find("Randomize");
  ASSERT_NE(randomize, nullptr);
  randomize->Click();
  // A count of 32768 with a highest index of 32767 fits one write to each index from 0 up to the
  // cap. The count alone would not show that the writes stayed below it.
  EXPECT_EQ(plugin->Set, 32768);
  EXPECT_EQ(plugin->Highest, 32767);
}

TEST_F(PluginMenu, PresetsAndChannelStatesAreSavedThroughTheDialogAndTheSpareStateFlipsBack) {
  TPublicChannel* c = SineChannel();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  State(*c)[0] = 42;
  const std::string folder = GetPresetFolder(*c);
  // The answer has no extension, so the file found below as Mine.tst shows that the menu adds it.
  Dialogs.Answer = folder + "Mine";
  ChooseFrom(f->MenuBtn, nullptr, "Save preset &as...");
  ASSERT_EQ(Dialogs.Asked.size(), 1u);
  EXPECT_EQ(Dialogs.Asked[0][0], "save");
  EXPECT_EQ(Dialogs.Asked[0][2], "Tarlomix state file (*.tst)|*.tst");
  EXPECT_EQ(Dialogs.Asked[0][3], folder + "untitled.tst");
  ASSERT_TRUE(fs::exists(folder + "Mine.tst")) << "the default extension";
  // It loads with its state into a new holder.
  State(*c)[0] = 7;
  TPublicChannel* other = SineChannel();
  // The state byte was set to 7 after saving, so reading 42 here proves that it came out of the
  // file and was not left over.
  LoadPreset(*other, -1, folder + "Mine.tst", std::string());
  EXPECT_EQ(State(*other)[0], 42);

  // The channel state's dialog starts on the remembered name and remembers the answer.
  Dialogs.Answer = Folders->Program.Path() + "/Data/Patches/Channel presets/Lead.tst";
  ChooseFrom(f->MenuBtn, nullptr, "&Save channel state as...");
  ASSERT_EQ(Dialogs.Asked.size(), 2u);
  EXPECT_EQ(Dialogs.Asked[1][3], Folders->Program.Path() + "/Data/Patches/Channel presets/untitled");
  EXPECT_TRUE(fs::exists(Dialogs.Answer));
  EXPECT_EQ(Menus->ChannelStateFile, Dialogs.Answer);

  // Store, change, flip twice: the first state again.
  Popup(f->MenuBtn);
  EXPECT_FALSE(Menus->PlugSpareFlipMenu->Enabled()) << "no spare state yet";
  State(*c)[0] = 1;
  // Traced on the state byte: 1 is stored as the spare state and the live byte is then set to 2.
  // The first flip makes 1 live and keeps 2 as the spare; the second makes 2 live again. A flip
  // that only copied the spare back would leave 1 after both.
  ChooseFrom(f->MenuBtn, nullptr, "S&tore in spare state");
  State(*c)[0] = 2;
  Popup(f->MenuBtn);
  EXPECT_TRUE(Menus->PlugSpareFlipMenu->Enabled());
  ChooseFrom(f->MenuBtn, nullptr, "&Flip with spare state");
  EXPECT_EQ(State(*c)[0], 1);
  ChooseFrom(f->MenuBtn, nullptr, "&Flip with spare state");
  EXPECT_EQ(State(*c)[0], 2);
  DropSpareState(*c);
}

TEST_F(PluginMenu, TheArticulatorsStatePastesOnlyFromItsOwnClipboardKind) {
  TPublicChannel* a = AddChannel(-1, 0);
  TPublicChannel* b = AddChannel(-1, 0);
  a->SetKind(ckAutomation, false);
  b->SetKind(ckAutomation, false);
  ASSERT_TRUE(a->Articulator && b->Articulator);
  a->Articulator->LFOLevel = 99;
  TPluginForm* fa = Open(*a);
  ASSERT_NE(fa, nullptr);
  // Fills the clipboard with content of another kind, so Paste must be disabled although the
  // clipboard is not empty. Copying from the first channel changes ContentKind to 5, and with that
  // the second channel's Paste becomes available.
  ResetInternalClipboard(1);
  Popup(fa->MenuBtn);
  EXPECT_TRUE(Menus->ACMenu->Visible());
  EXPECT_FALSE(Menus->ACPasteMenu->Enabled()) << "step rows are no articulator state";
  ChooseFrom(fa->MenuBtn, Menus->ACMenu, "&Copy state");
  EXPECT_EQ(InternalClipboard.ContentKind, 5);
  TPluginForm* fb = Open(*b);
  ASSERT_NE(fb, nullptr);
  Popup(fb->MenuBtn);
  EXPECT_TRUE(Menus->ACPasteMenu->Enabled());
  // The level 99 was set on the first articulator only, so finding it on the second one shows the
  // whole way through the clipboard.
  ChooseFrom(fb->MenuBtn, Menus->ACMenu, "&Paste state");
  EXPECT_EQ(b->Articulator->LFOLevel, 99);
}

TEST_F(PluginMenu, TheArticulatorsCurveToolsFollowItsSeparatorAndFlipTheEnvelopeWithAChannelUndoStep) {
  TPublicChannel* a = AddChannel(-1, 0);
  a->SetKind(ckAutomation, false);
  ASSERT_TRUE(a->Articulator);
  // A flat level makes the flip easy to check: each point at 0.25 must end at 1 - 0.25 = 0.75,
  // with the number of points unchanged.
  a->Articulator->ResetToLevel(0.25f);
  const size_t points = a->Articulator->Envelope->Points.size();
  TPluginForm* f = Open(*a);
  ASSERT_NE(f, nullptr);
  Popup(f->MenuBtn);
  // Guards the two fixed indices read next: the separator at 2 and the first curve tool at 3.
  ASSERT_GT(Menus->ACMenu->Count(), 4);
  EXPECT_EQ(Menus->ACMenu->Items(2)->Caption(), "-");
  EXPECT_EQ(Menus->ACMenu->Items(3)->Caption(), "&Flip vertically");
  ChooseFrom(f->MenuBtn, Menus->ACMenu, "&Flip vertically");
  ASSERT_EQ(a->Articulator->Envelope->Points.size(), points);
  for (const TMEnvPoint& p : a->Articulator->Envelope->Points) EXPECT_FLOAT_EQ(p.Value, 0.75f);
  // The flip has to leave a step that can be undone: it is named after the tool and carries
  // articulator states to go back to.
  ASSERT_NE(CurrentUndoItem(), nullptr);
  EXPECT_EQ(CurrentUndoItem()->Name, "automation flip vertically");
  EXPECT_FALSE(CurrentUndoItem()->ArticulatorStates.empty());
}

// The misc page's tools button of an automation clip opens the menu on its articulator items.
TEST_F(PluginMenu, TheArticulatorToolsButtonOpensTheArticulatorItems) {
  TPublicChannel* sampler = AddChannel(-1, 0);
  TPublicChannel* a = AddChannel(-1, 0);
  a->SetKind(ckAutomation, false);
  ASSERT_TRUE(a->Articulator);
  a->Articulator->ResetToLevel(0.25f);
  TPluginForm* s = Open(*sampler);
  ASSERT_NE(s, nullptr);
  s->SelectSheet(psFunc);
  EXPECT_FALSE(s->ACToolsBtn->Visible()) << "only automation clips have the articulator";
  TPluginForm* f = Open(*a);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->VisibleSheet(), psFunc);
  ASSERT_TRUE(f->ACToolsBtn->Showing());
  // The button names no holder, so the menu has to find the channel in another way. The sampler's
  // window was opened first and this one last, which means that a wrong choice would show in
  // PluginMenuHolder below.
  EXPECT_EQ(f->ACToolsBtn->Tag, 0) << "no holder in the tag";
  headless::ClearScript();
  headless::Script(test::ClickItemStep(Menus->PluginMenu, Menus->ACMenu, "&Flip vertically"));
  headless::Script([] { CloseOpenQuickPopup(); });
  {
    test::TMenuWatchdog watchdog(MainForm->Handle());
    f->ACToolsBtn->Click();
  }
  headless::ClearScript();
  Pump();
  EXPECT_EQ(Menus->PluginMenuHolder, a);
  for (const TMEnvPoint& p : a->Articulator->Envelope->Points) EXPECT_FLOAT_EQ(p.Value, 0.75f);
}

TEST_F(PluginMenu, AssignFreeMixerTrackKeepsAFreeTrackElseTakesTheFirstFree) {
  TPublicChannel* a = AddChannel(-1, 0);
  TPublicChannel* b = AddChannel(-1, 0);
  a->MixerTrack = 7;
  b->MixerTrack = 0;
  TPluginForm* f = Open(*a);
  ASSERT_NE(f, nullptr);
  // Channel a is alone on track 7, so the command keeps it there. Once b is moved to 7 as well the
  // track is shared and no longer counts as free, and the same command moves a to 2.
  ChooseFrom(f->MenuBtn, nullptr, "&Assign free mixer track");
  EXPECT_EQ(a->MixerTrack, 7) << "its own free track";
  FXTracks[7].Name.clear();  // the track took the channel's name; another channel comes to it
  b->MixerTrack = 7;
  Open(*a);
  ChooseFrom(f->MenuBtn, nullptr, "&Assign free mixer track");
  EXPECT_EQ(a->MixerTrack, 2);
}

TEST_F(PluginMenu, TheSampleViewsRightClickOpensTheSampleMenu) {
  test::TTempDir dir;
  const std::string file = dir.File("tone.wav");
  {
    // The file is written inside a block of its own, so the sample object is gone before the
    // channel loads the file.
    TWAVSample s;
    s.SetFormatInfo(1, kSampleInt16);
    ASSERT_TRUE(s.SetLength(4410, true));
    ASSERT_TRUE(SaveWAVToFile(s, file));
  }
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_TRUE(c->LoadFile(file, 7));
  SelectOnlyChannel(c->Index);
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  f->SelectSheet(psSmp);
  Pump();
  ASSERT_TRUE(f->WAVScope->Visible());
  const TPoint at = f->WAVScope->ClientToScreen({f->WAVScope->Width() / 2, f->WAVScope->Height() / 2});
  test::TScriptedMsgBox box;
  bool sampleOpen = false;
  headless::ClearScript();
  // Has to be the first step: it looks for the window that shows the sample items while the menu
  // is still open, before the next step's click closes it.
  headless::Script([&] { sampleOpen = Menus->PluginMenu->WindowOf(Menus->ReloadSampleMenu) != nullptr; });
  headless::Script(test::ClickItemStep(Menus->PluginMenu, Menus->SampleMenu, "&Get properties"));
  headless::Script([] { CloseOpenQuickPopup(); });
  {
    test::TMenuWatchdog watchdog(MainForm->Handle());
    headless::MouseMove(at.X, at.Y);
    headless::MouseButton(1, true);
    headless::MouseButton(1, false);
    // The right click is only delivered here, and the menu's loop runs inside this call. That is
    // why the steps are queued earlier and the watchdog still covers it.
    Pump();
  }
  headless::ClearScript();
  Pump();
  EXPECT_TRUE(sampleOpen) << "the sample sub-menu shows open";
  EXPECT_EQ(Menus->PluginMenuHolder, c);
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_NE(box.Shown[0].find(file), std::string::npos) << box.Shown[0];
  EXPECT_NE(box.Shown[0].find("Size: " + std::to_string(fs::file_size(file)) + " bytes"), std::string::npos)
      << box.Shown[0];
}

TEST_F(PluginMenu, AddToPluginDatabaseSavesIntoTheSubcategoriesOpenOrFocusedInTheBrowser) {
  const std::string root = PluginDatabaseFolder() + "Generators";
  // Each category holds a preset already, so that it can be opened.
  for (const char* sub : {"Bass/Deep", "Lead", "Synth"}) {
    fs::create_directories(root + "/" + sub);
    std::ofstream(root + "/" + sub + "/Other.tst") << "x";
  }
  TPublicChannel* c = SineChannel();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  // The saved file is named after the plugin, so the same name serves the expected messages and
  // the file checks below.
  const std::string name = c->GetPluginName();
  struct {
    const char* Name;
    std::vector<std::string> Opened;  // folders the user opened in the browser
    std::string Focused;
    std::vector<std::string> Saved;
    std::string Box;
  } const rows[] = {
      {"nothing chosen", {}, "", {},
       "Plugin database|Please first |select| or |open| the plugin database subcategory folder(s)"},
      {"a focused folder", {}, "Synth", {"Synth"},
       "Confirm||" + name + "| will be added to this subcategory:\r\rSynth"},
      {"two opened, the outer one not a subcategory", {"Bass", "Bass/Deep", "Lead"}, "", {"Bass/Deep", "Lead"},
       "Confirm||" + name + "| will be added to these subcategories:\r\rDeep\rLead"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // Files that an earlier row saved are removed, so that a file found at the end was written by
    // this row.
    for (const char* sub : {"Bass/Deep", "Lead", "Synth"}) fs::remove(root + "/" + sub + "/" + name + ".tst");
    // The browser as the user left it: the database's root open, some folders opened or focused.
    LocateInBrowser(root);
    TSampleListForm* browser = MainForm->SampleListForm;
    ASSERT_NE(browser, nullptr);
    browser->CollapseStructure();
    browser->SBTree->SetFocusedNode(nullptr);
    // Several folders stay open together only outside the one-folder mode.
    browser->Model().Options.OneFolder = false;
    // The folders are opened in the order given, the outer one first: Bass has to be open before
    // Bass/Deep can be reached. In that row Bass itself is not a target, and the box lists
    // Bass/Deep by its last part only.
    for (const std::string& sub : r.Opened)
      ASSERT_NE(browser->Model().FindNode(root + "/" + sub, nullptr, true), nullptr) << sub;
    if (!r.Focused.empty()) browser->SelectPath(root + "/" + r.Focused, nullptr, true);
    test::TScriptedMsgBox box;
    // The box is answered with OK, which confirms the saving. In the first row it is only a
    // notice, and nothing may be saved despite the OK.
    box.Default = IDOK;
    ChooseFrom(f->MenuBtn, nullptr, "Add to plugin database (flag as favorite)");
    ASSERT_EQ(box.Shown.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning of the text and leaves what follows open.
    EXPECT_EQ(box.Shown[0].rfind(r.Box, 0), 0u) << box.Shown[0];
    // The three folders are checked in each row, so a preset saved into one that was not chosen
    // fails as well.
    for (const char* sub : {"Bass/Deep", "Lead", "Synth"}) {
      const bool chosen = std::find(r.Saved.begin(), r.Saved.end(), sub) != r.Saved.end();
      EXPECT_EQ(fs::exists(root + "/" + sub + "/" + name + ".tst"), chosen) << sub;
    }
  }
}

TEST_F(PluginMenu, TheFavouritesFillTheMenusAndAddInsertOrReplaceAfterABackup) {
  // The database: a generator favourite of the sine plugin in a category, an effect favourite,
  // and a voice effect that slots never offer.
  TPublicChannel* source = SineChannel();
  // Marks the state that the favourites are saved with. The byte is set to 0 before each later
  // click, so 77 shows that the favourite's state was loaded and not just its plugin.
  State(*source)[0] = 77;
  const std::string root = PluginDatabaseFolder();
  fs::create_directories(root + "Generators/Synths");
  fs::create_directories(root + "Effects/Voice");
  ASSERT_EQ(KwPSaveToFile(root + "Generators/Synths/Sine.tst", 32, static_cast<TDSPPlugin*>(source), true), kKwPDone);
  ASSERT_EQ(KwPSaveToFile(root + "Effects/Sine FX.tst", 48, static_cast<TDSPPlugin*>(source), true), kKwPDone);
  ASSERT_EQ(KwPSaveToFile(root + "Effects/Voice/Vocoder.tst", 48, static_cast<TDSPPlugin*>(source), true), kKwPDone);
  // The library's state is one for all its holders; the source stays as the last channel.
  uint8_t* state = State(*source);
  while (ChanList().Count() > 1) DeleteChannel(0);
  // Each channel is inserted at position 0, so the names are given backwards: c2, c1, c0 end up as
  // c0, c1, c2, with the Sine channel behind them at index 3.
  for (int i = 0; i < 3; ++i) AddChannel(0, 0)->SetName("c" + std::to_string(2 - i));

  Menus->RebuildPluginDatabaseMenus();
  Menus->RebuildPluginDatabaseMenus();  // a second rebuild leaves one copy
  TChannelMenus& cm = *MainForm->ChannelMenus;
  EXPECT_EQ(Menus->PluginDatabaseLists[1], std::vector<std::string>{"Sine FX"}) << "no voice effects";
  EXPECT_EQ(Captions(Menus->FavPlugMenu), (std::vector<std::string>{"Open plugin picker", "Browse plugin database",
                                                                    "Browse all installed plugins", "Browse presets",
                                                                    "-", "Sine FX"}));
  EXPECT_EQ(Captions(cm.ChanAddMenu).size(), 6u);
  EXPECT_EQ(Captions(cm.LineInsertMenu), (std::vector<std::string>{"Open plugin picker", "-", "Synths"}));
  EXPECT_EQ(Captions(cm.LineReplaceMenu), (std::vector<std::string>{"Open plugin picker", "-", "Synths"}));

  // Each generator favourite item: the backup first, then the channel.
  MainForm->SetAutoSaveLevel(4);
  // Counts the entries of the backup folder. The error code form does not throw, so a folder that
  // does not exist yet counts as 0.
  auto backups = [] {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(BackupFolder(), ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  };
  // The item is looked up afresh for each menu, by category and then by plugin. The ASSERT leaves
  // only this lambda, so the test goes on after a missing item.
  auto choose = [&](TMenuItem* menu) {
    TMenuItem* item = menu->Find("Synths") ? menu->Find("Synths")->Find("Sine") : nullptr;
    ASSERT_NE(item, nullptr);
    state[0] = 0;
    item->Click();
    Pump();
  };
  SelectOnlyChannel(1);
  size_t before = backups();
  choose(cm.ChanAddMenu);
  EXPECT_GT(backups(), before);
  ASSERT_EQ(ChanList().Count(), 5);
  EXPECT_EQ(ChanList().GetChannel(4)->GetPluginName(), "Sine") << "added at the end";
  EXPECT_EQ(state[0], 77) << "with the favourite's state";
  // Traced: adding gave c0, c1, c2, Sine, Sine. Inserting with channel 1 selected gives c0, Sine,
  // c1, c2, Sine, Sine, so c1 is now at index 2. Replacing channel 0 then keeps the count at 6.
  SelectOnlyChannel(1);
  choose(cm.LineInsertMenu);
  ASSERT_EQ(ChanList().Count(), 6);
  EXPECT_EQ(ChanList().GetChannel(1)->GetPluginName(), "Sine") << "inserted at the selected channel";
  EXPECT_EQ(ChanList().GetChannel(2)->GetName(1), "c1");
  SelectOnlyChannel(0);
  choose(cm.LineReplaceMenu);
  EXPECT_EQ(ChanList().Count(), 6);
  EXPECT_EQ(ChanList().GetChannel(0)->GetPluginName(), "Sine") << "the selected channel replaced";

  // The effect favourite goes into the menu's own holder.
  MixerSlots::LoadFake(4, 1);
  TPluginForm* f = Open(*MixerSlot(4, 1));
  ASSERT_NE(f, nullptr);
  Popup(f->MenuBtn);
  EXPECT_EQ(Menus->PluginMenuHolder, MixerSlot(4, 1));

  // Borrowed by another menu (the main menu's "Add"), it looks for a free slot of the current
  // track: with all ten used it says so and loads nothing.
  for (int32_t slot = 0; slot < kMixerSlots; ++slot) MixerSlots::LoadFake(5, slot);
  SelectedTrack = 5;
  // A local item that takes the favourites sub-menu away from the plugin menu. The Popup at the
  // end brings the sub-menu home, and it has to do so before this item is destroyed at the end of
  // the test.
  TQuickMenuItem borrower(nullptr);
  static_cast<TQuickMenuItem*>(Menus->FavPlugMenu)->MoveTo(&borrower, 0);
  std::vector<TNativePluginObject*> plugins;
  // Remembers which plugin sits in each slot, so that a silent replacement would be noticed and
  // not only a changed count.
  for (int32_t slot = 0; slot < kMixerSlots; ++slot) plugins.push_back(MixerSlot(5, slot)->Plugin.get());
  TMenuItem* fx = Menus->FavPlugMenu->Find("Sine FX");
  ASSERT_NE(fx, nullptr);
  fx->Click();
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0],
            "Error|There is no empty effect slot available in the current mixer track, please switch to another.");
  for (int32_t slot = 0; slot < kMixerSlots; ++slot) EXPECT_EQ(MixerSlot(5, slot)->Plugin.get(), plugins[size_t(slot)]);
  // The plugin menu takes it back when it opens.
  Popup(f->MenuBtn);
  EXPECT_EQ(Menus->FavPlugMenu->Parent(), Menus->PluginMenu->Items());
  SelectedTrack = 0;
}

TEST_F(PluginMenu, TheSampleMenusEditOpensTheChannelsSampleInTheAudioEditor) {
  test::TTempDir dir;
  const std::string file = dir.File("tone.wav");
  {
    TWAVSample s;
    s.SetFormatInfo(1, kSampleInt16);
    ASSERT_TRUE(s.SetLength(4410, true));
    ASSERT_TRUE(SaveWAVToFile(s, file));
  }
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_TRUE(c->LoadFile(file, 7));
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(AudioEditor, nullptr);
  ChooseFrom(f->MenuBtn, Menus->SampleMenu, "&Edit");
  ASSERT_NE(AudioEditor, nullptr);
  EXPECT_EQ(AudioEditor->Caption(), "Audio editor - tone");
  EXPECT_EQ(AudioEditor->Sample().Length, 4410);
  AudioEditor->Editor->AudioModified = false;
  // The item's key, Ctrl+E, typed on the channel's window does the same.
  delete AudioEditor;
  // Deleting the window also has to clear the global pointer. Otherwise the check after Ctrl+E
  // would pass on the old editor without a new one being opened.
  ASSERT_EQ(AudioEditor, nullptr);
  f->SetFocus();
  Pump();
  headless::Key(VK_CONTROL, true);
  headless::KeyPress('E');
  headless::Key(VK_CONTROL, false);
  Pump();
  ASSERT_NE(AudioEditor, nullptr) << "Ctrl+E opened the audio editor";
  EXPECT_EQ(AudioEditor->Caption(), "Audio editor - tone");
  AudioEditor->Editor->AudioModified = false;
}

// An installed plugin of the system's packages in a slot, through the wrapper and the plugin
// database's preset for it.
void LoadInstalledEffect(TPluginRack* slot, const std::string& file, const std::string& name) {
  // Describes the plugin file as a scan would have found it, wraps that in a plugin preset and
  // loads the preset into the slot. The wrapper plugin has to be installed in the test's folders
  // before this is called.
  TPluginScanResult entry;
  entry.Name = name;
  entry.Kind = pidVSTEffect;
  entry.Files[1] = file;
  TKwPluginInfo info;
  info.Name = info.Name2 = entry.Name;
  info.Kind = entry.Kind;
  BuildWrapperState(info, entry);
  TMemoryStream preset;
  WritePluginPreset(preset, kwpPluginState, info);
  // Writing leaves the position at the end of the stream, and loading starts at the current
  // position, so it has to be rewound.
  preset.SetPosition(0);
  EXPECT_EQ(KwPLoadFromStream(preset, kwpPluginState, slot), kKwPDone);
}

// Reads the parameters in index order with REC_ReadBack, so the 0 passed as the value is not
// applied. The holder must have a plugin loaded, as it is used unchecked.
std::vector<int32_t> ParamValues(TDSPPlugin& h) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < h.NumParams; ++i) out.push_back(h.Plugin->ProcessParam(i, 0, REC_ReadBack));
  return out;
}

TEST_F(PluginMenu, AnInstalledPluginsPresetSavedFromTheMenuLoadsWithItsParametersInANewHolder) {
  const std::string reverb = "/usr/lib/vst/MVerb-vst.so";
  if (!fs::exists(reverb)) GTEST_SKIP() << "the plugin package is missing";
  Folders->Install(KW_WRAPPER_PLUGIN, "Effects", kWrapperPluginName);
  TPluginRack* slot = MixerSlot(5, 0);
  LoadInstalledEffect(slot, reverb, "MVerb-vst");
  ASSERT_TRUE(slot->IsLoaded());
  ASSERT_GT(slot->NumParams, 3);
  TComponent opener(nullptr);
  // The cast to TDSPPlugin comes first because the tag is read back as that base type, and a base
  // pointer can differ from the pointer to the derived object.
  opener.Tag = reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(slot));

  // Randomized and saved from the menu.
  const std::vector<int32_t> before = ParamValues(*slot);
  ChooseAs(&opener, Menus->ChooseStateMenu, "Randomize");
  const std::vector<int32_t> values = ParamValues(*slot);
  // If randomizing changed nothing, the comparison at the end would prove nothing. The same goes
  // for the check below that the new holder starts with other values.
  ASSERT_NE(values, before) << "randomized";
  const std::string folder = GetPresetFolder(*slot);
  Dialogs.Answer = folder + "Random";
  ChooseAs(&opener, nullptr, "Save preset &as...");
  ASSERT_TRUE(fs::exists(folder + "Random.tst"));

  // A new holder of the same plugin lists it and loads it from its own menu.
  TPluginRack* other = MixerSlot(6, 0);
  LoadInstalledEffect(other, reverb, "MVerb-vst");
  ASSERT_TRUE(other->IsLoaded());
  ASSERT_EQ(other->NumParams, slot->NumParams);
  ASSERT_NE(ParamValues(*other), values);
  TComponent otherOpener(nullptr);
  otherOpener.Tag = reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(other));
  ChooseAs(&otherOpener, Menus->ChooseStateMenu, "Random");
  const std::vector<int32_t> loaded = ParamValues(*other);
  // The sizes must agree before the loop, which indexes both lists with one counter.
  ASSERT_EQ(loaded.size(), values.size());
  // The plugin keeps its values as floats: a step of the 0..65536 scale either way.
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(loaded[i], values[i], 1) << "parameter " << i;
}

TEST_F(PluginMenu, LinkAllParametersOpensTheLinkDialogOnEveryParameter) {
  TPublicChannel* c = SineChannel();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  ASSERT_GT(c->NumParams, 0);
  TLinkDialogSpy spy;
  TLinkDialogPresenter* previous = SetLinkDialogPresenter(&spy);
  Popup(f->MenuBtn);
  EXPECT_TRUE(Menus->LinkParamsMenu->Visible());
  EXPECT_TRUE(Menus->LinkParamsMenu->Enabled());
  ChooseFrom(f->MenuBtn, nullptr, "Link all parameters...");
  // Restored before the first assertion: a failing ASSERT leaves the test at once, and the global
  // would go on pointing at the local spy.
  SetLinkDialogPresenter(previous);
  ASSERT_EQ(spy.Shown.size(), 1u);
  // The dialog keeps the parameters that have names: each of the plugin's, in order.
  ASSERT_FALSE(spy.Shown[0].empty());
  EXPECT_EQ(spy.Shown[0].front(), c->ParamEventIDBase());
  // Strictly rising IDs mean the right order and no parameter twice. With the first one at the
  // base and the last one below base + NumParams, the list stays within this plugin's own range.
  for (size_t i = 1; i < spy.Shown[0].size(); ++i) EXPECT_GT(spy.Shown[0][i], spy.Shown[0][i - 1]);
  EXPECT_LT(spy.Shown[0].back(), c->ParamEventIDBase() + c->NumParams);
}

TEST_F(PluginMenu, TheEditorThumbnailIsMadeFromThePluginWindowAndTheParametersBrowsed) {
  TRecordingWindowHooks& hooks = Recording;
  SetPluginHostHooks(&hooks);
  TPublicChannel* c = SineChannel();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  // Removed first, so that the file found after the click was made by that click.
  fs::remove(ThumbnailFile(*c));
  Popup(f->MenuBtn);
  EXPECT_TRUE(Menus->MakeThumbnailMenu->Visible());
  EXPECT_TRUE(Menus->MakeThumbnailMenu->Enabled());
  ChooseFrom(f->MenuBtn, nullptr, "&Make editor thumbnail");
  EXPECT_TRUE(fs::exists(ThumbnailFile(*c)));
  ASSERT_FALSE(hooks.Selected.empty()) << "the browser shows the plugin's parameters";
  // A negative TweakedParam means that no parameter has been moved yet; the browser is then sent
  // to parameter 0.
  EXPECT_EQ(hooks.Selected.back(), c->ParamEventIDBase() + std::max(c->TweakedParam, 0));
  // A mixer slot's options button offers the moves instead.
  MixerSlots::LoadFake(2, 0);
  ToggleMixerWindow(MainForm->WorkPanel);
  ASSERT_NE(FXForm, nullptr);
  FXForm->SelectTrack(2, 0);
  Pump();
  // Both start at the opposite of what is expected, so the test also fails when the step that
  // reads them never runs.
  bool thumbnail = true, moves = false;
  headless::ClearScript();
  headless::Script([&] {
    thumbnail = Menus->MakeThumbnailMenu->Visible();
    moves = Menus->MoveUpMenu->Visible();
  });
  headless::Script([] { CloseOpenQuickPopup(); });
  {
    test::TMenuWatchdog watchdog(MainForm->Handle());
    FXForm->SlotRows[0].OptionsBtn->Click();
  }
  headless::ClearScript();
  Pump();
  EXPECT_TRUE(moves);
  EXPECT_FALSE(thumbnail);
}

TEST_F(PluginMenu, HelpShowsOnlyForAPageBesideThePluginAndOpensItByArgumentVector) {
  TPublicChannel* c = SineChannel();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  // The page is the plugin's own path with the extension changed to .htm. It is removed first, so
  // that the item starts out hidden whatever the folder holds.
  const std::string page = fs::path(c->PluginFile).replace_extension(".htm").string();
  fs::remove(page);
  Popup(f->MenuBtn);
  EXPECT_FALSE(Menus->PHelpMenu->Visible()) << "no page";
  { std::ofstream(page) << "<html></html>"; }
  Popup(f->MenuBtn);
  EXPECT_TRUE(Menus->PHelpMenu->Visible());
  gOpened.clear();
  TShellRunner previous = SetShellRunner(&RecordOpener);
  ChooseFrom(f->MenuBtn, nullptr, "&Help");
  // The runner is restored before the assertions, so a failure cannot leave the recorder installed
  // for other tests.
  SetShellRunner(previous);
  ASSERT_EQ(gOpened.size(), 1u);
  // Program and path are separate arguments and the path is absolute, so spaces in it need no
  // quoting and the working directory does not matter.
  EXPECT_EQ(gOpened[0], (std::vector<std::string>{"xdg-open", fs::absolute(page).string()}));
  fs::remove(page);
}

TEST_F(PluginMenu, DetachedMovesThePluginWindowOutOfTheWorkAreaAndBackInPlace) {
  TPublicChannel* c = SineChannel();
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Parent(), MainForm->WorkPanel);
  f->SetBounds(40, 30, f->Width(), f->Height());
  Pump();
  // Worked out before detaching, while the window still counts from the work panel's corner.
  // Without a parent its Left and Top are screen coordinates, so (40, 30) in the panel has to
  // become this point for the window to stay where it was seen.
  const TPoint screen = MainForm->WorkPanel->ClientToScreen({40, 30});
  const int32_t w = f->Width(), h = f->Height();
  Popup(f->MenuBtn);
  EXPECT_TRUE(Menus->PDetachMenu->Visible());
  EXPECT_FALSE(Menus->PDetachMenu->Checked());
  ChooseFrom(f->MenuBtn, nullptr, "&Detached");
  EXPECT_EQ(f->Parent(), nullptr);
  EXPECT_EQ(f->Left(), screen.X);
  EXPECT_EQ(f->Top(), screen.Y);
  EXPECT_EQ(f->Width(), w);
  EXPECT_EQ(f->Height(), h);
  EXPECT_TRUE(f->Visible());
  Popup(f->MenuBtn);
  EXPECT_TRUE(Menus->PDetachMenu->Checked());
  // The same item switches back: the window returns to the work panel at its old (40, 30) in panel
  // coordinates.
  ChooseFrom(f->MenuBtn, nullptr, "&Detached");
  EXPECT_EQ(f->Parent(), MainForm->WorkPanel);
  EXPECT_EQ(f->Left(), 40);
  EXPECT_EQ(f->Top(), 30);
  EXPECT_TRUE(f->Visible());
}

TEST_F(PluginMenu, ThePreviousPresetButtonsRightClickOpensThePresetListAndItsMiddleClickTheFolder) {
  TRecordingWindowHooks& hooks = Recording;
  SetPluginHostHooks(&hooks);
  TPublicChannel* c = SineChannel();
  c->ProgramNames = {"A", "B"};
  TPluginForm* f = Open(*c);
  ASSERT_NE(f, nullptr);
  // The names were set directly on the channel, so it has to be told before its window can react;
  // the preset button is expected to show after that.
  c->ProgramsChanged();
  Pump();
  ASSERT_TRUE(f->PrevPresetBtn->Visible());
  const TPoint at = f->PrevPresetBtn->ClientToScreen({f->PrevPresetBtn->Width() / 2, f->PrevPresetBtn->Height() / 2});
  bool presetsOpen = false;
  headless::ClearScript();
  headless::Script([&] {
    // Looked up inside the step, because the list is filled as the menu opens. An empty list
    // counts as not open.
    TMenuItem* first = Menus->ChooseStateMenu->Count() > 0 ? Menus->ChooseStateMenu->Items(0) : nullptr;
    presetsOpen = first && Menus->PluginMenu->WindowOf(first) != nullptr;
  });
  headless::Script([] { CloseOpenQuickPopup(); });
  {
    test::TMenuWatchdog watchdog(MainForm->Handle());
    headless::MouseMove(at.X, at.Y);
    headless::MouseButton(1, true);
    headless::MouseButton(1, false);
    Pump();
  }
  headless::ClearScript();
  Pump();
  EXPECT_TRUE(presetsOpen) << "the preset list shows open";
  EXPECT_EQ(Menus->PluginMenuHolder, c);
  EXPECT_EQ(Captions(Menus->ChooseStateMenu).front(), "A");

  // Cleared so that only what the middle click asks for is compared.
  hooks.Browsed.clear();
  headless::MouseMove(at.X, at.Y);
  headless::MouseButton(2, true);
  headless::MouseButton(2, false);
  Pump();
  EXPECT_EQ(hooks.Browsed, std::vector<std::string>{GetPresetFolder(*c)});
}

// "Save preset &as..." dragged out of the menu: nothing is written where nothing takes it; on
// the channel rack the preset is written under the holder's name and lands in a new channel.
TEST_F(PluginMenu, TheSavePresetItemDraggedOutWritesThePresetOnlyWhereItLands) {
  TPublicChannel* a = SineChannel();
  // The slash cannot be part of a file name, so the name also tests that the drag cleans it before
  // building the path.
  a->SetName("Lead/1");
  ToggleChannelRack(MainForm->WorkPanel);
  ASSERT_NE(StepSeqForm, nullptr);
  TStepSeqForm* rack = StepSeqForm;
  // The rack stands to the right and the plugin window is put at the upper left, so that the
  // window being dragged from does not lie over the drop point.
  rack->SetBounds(760, 200, rack->Width(), rack->Height());
  TPluginForm* fa = Open(*a);
  ASSERT_NE(fa, nullptr);
  fa->SetBounds(10, 10, fa->Width(), fa->Height());
  Pump();
  const std::string folder = GetStateSavePath("Data/Patches/Sliced beats/");
  const std::string file = folder + MakeValidFileName("Lead/1") + ".tst";
  EXPECT_EQ(TPluginMenus::PresetDragFileName(*a), file);
  struct TCase {
    const char* Name;
    bool OnRack;
  } const cases[] = {{"dropped outside the program", false}, {"dropped on the channel rack", true}};
  // The order matters: the drop outside leaves no file and one channel, so the second case starts
  // clean and ends with the file and two channels. The outside point, y = 895, lies on the 900
  // pixel high monitor but below the 860 pixels given to the main window.
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    State(*a)[0] = 42;
    // Below the rows: a channel of its own.
    const TPoint drop =
        k.OnRack ? rack->Rows->ClientToScreen({rack->Rows->Width() / 2, rack->Rows->Height() - 4}) : TPoint{5, 895};
    TPoint start;
    bool collapsed = false;
    std::string hint;
    headless::ClearScript();
    // The item's place on the screen is known only while the menu is open, so it is measured in
    // this step and kept in start for the steps that press and move.
    headless::Script([&] {
      TQuickPopupMenuWindow* w = Menus->PluginMenu->WindowOf(Menus->SaveStateMenu);
      ASSERT_TRUE(w);
      const TRect r = w->ItemScreenRect(Menus->SaveStateMenu);
      start = {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
      headless::MouseMove(start.X, start.Y);
    });
    headless::Script([] { headless::MouseButton(0, true); });
    // A press alone is a click; moving 12 pixels with the button held is what turns it into a
    // drag.
    headless::Script([&] { headless::MouseMove(start.X + 12, start.Y); });
    headless::Script([&] {
      // Read between the start of the drag and the move to the drop point, as the folded window
      // and the hint exist only while the drag lasts.
      collapsed = fa->Captionized();
      hint = HintBarText();
      headless::MouseMove(drop.X, drop.Y);
    });
    // Letting go ends the drag and decides its result: only here does the target under the pointer
    // take the preset or not.
    headless::Script([] { headless::MouseButton(0, false); });
    headless::Script([] { CloseOpenQuickPopup(); });
    {
      test::TMenuWatchdog watchdog(MainForm->Handle());
      const TPoint at = fa->MenuBtn->ClientToScreen({0, fa->MenuBtn->Height()});
      Menus->Open(fa->MenuBtn, at.X, at.Y);
      Pump();
    }
    headless::ClearScript();
    Pump();
    EXPECT_EQ(fs::exists(file), k.OnRack);
    EXPECT_EQ(ChanList().Count(), k.OnRack ? 2 : 1);
    EXPECT_TRUE(collapsed) << "the window folds to its caption for the drag";
    EXPECT_FALSE(fa->Captionized()) << "and unfolds after it";
    EXPECT_EQ(hint, "Dragging " + fs::path(file).filename().string());
  }
  ASSERT_EQ(ChanList().Count(), 2);
  EXPECT_EQ(ChanList().GetChannel(1)->GetPluginName(), "Sine") << "the preset landed in a new channel";
  // The file holds the preset: it loads with its state.
  State(*a)[0] = 7;
  // The byte was set to 7 just before, so 42 has to come from the dropped file.
  LoadPreset(*a, -1, file, std::string());
  EXPECT_EQ(State(*a)[0], 42);
  // The file from the drop still exists, so the next drag would get the suffix _2 and not
  // overwrite it.
  EXPECT_EQ(TPluginMenus::PresetDragFileName(*a), folder + MakeValidFileName("Lead/1") + "_2.tst") << "made unique";
  fs::remove(file);
}

}  // namespace
}  // namespace kw
