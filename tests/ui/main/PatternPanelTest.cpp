// The main window's pattern panel under the headless pointer: the Patterns menu lists the
// used patterns (the current one bold), its "&Clone" chosen after a left click on the menu
// button selects the clone, the selector's text and hint follow the pattern and its width,
// and the "+" button selects the next empty pattern.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "core/GUIUpdate.h"
#include "engine/EngineServices.h"
#include "engine/SongTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/QuickColorDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Form.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Screen.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "core/EngineState.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/PublicChannel.h"
#include "gui/base/SysBtn.h"
#include "song/FilterGroups.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/ProjectFile.h"
#include "song/SSGrid.h"
#include "song/SongContainers.h"
#include "ui/settings/SettingsForm.h"
#include "song/PatternTable.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/ChildProcess.h"
#include "support/MenuScript.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"
#include "MainWindowFixture.h"

namespace kw {
namespace {

class PatternPanel : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();  // scripted steps run inside the menus' loops
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
    ModelHooks().SelectPattern(1);
  }
  void TearDown() override {
    headless::ClearScript();
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    MainWindowFixture::TearDown();
  }
  // The list part of the Patterns menu as it opens: captions, bold ones marked with "*".
  static std::vector<std::string> ListedPatterns() {
    TTarlomixMainForm& f = *MainForm;
    f.PatSelMenuPopup(f.PatMenu);
    std::vector<std::string> out;
    TMenuItem* items = f.PatMenu->Items();
    for (int32_t i = 0; i < items->Count() && items->Items(i) != f.PSFirstPatMenu; ++i) {
      TMenuItem* item = items->Items(i);
      if (item->Caption() == "-") continue;
      out.push_back(item->Caption() + (item->Default() ? "*" : ""));
    }
    return out;
  }
  // A left click in the middle of the control.
  // Drops the Patterns menu down with the menu button and clicks the item of that caption
  // (of the menu, or of its colour submenu).
  static void ChooseFromMenu(const std::string& caption) {
    TTarlomixMainForm& f = *MainForm;
    TMenuItem* item = f.PatMenu->Items()->Find(caption);
    if (!item) item = f.PSColorSelMenu->Find(caption);
    ASSERT_NE(item, nullptr) << caption;
    if (item->Parent() == f.PatMenu->Items()) {
      test::ScriptMenuItemClick(f.PatMenu, caption);
      test::TMenuWatchdog watchdog(f.Handle());
      Click(f.PatMenuBtn);
    } else {
      item->Click();  // a submenu item: its handler as the menu runs it
    }
    headless::ClearScript();
  }
  static void Click(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Application->ProcessMessages();
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    headless::MouseButton(0, false);
    Application->ProcessMessages();
  }
};

TEST_F(PatternPanel, TheMenuListsTheUsedPatterns) {
  EXPECT_EQ(ListedPatterns(), std::vector<std::string>{"Pattern 1*"});
  SetPatternName(7, "Lead");
  SetPatternName(3, "-Hidden");
  ModelHooks().SelectPattern(3);
  EXPECT_EQ(ListedPatterns(), (std::vector<std::string>{"-Hidden*", "Lead"}));
  ModelHooks().SelectPattern(7);
  EXPECT_EQ(ListedPatterns(), (std::vector<std::string>{"-Hidden", "Lead*"}));
}

TEST_F(PatternPanel, CloneFromTheMenuButtonSelectsTheClone) {
  TTarlomixMainForm& f = *MainForm;
  SetPatternName(1, "Bass");
  test::ScriptMenuItemClick(f.PatMenu, "&Clone");
  {
    test::TMenuWatchdog watchdog(f.Handle());
    Click(f.PatMenuBtn);
  }
  headless::ClearScript();
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(f.PatSelect->Value(), 2);
  EXPECT_EQ(PatternTable[2].Name, "Bass #2");
  EXPECT_EQ(f.PatSelect->Hint(), "|^?172^^d^^+- ^Bass #2");
}

TEST_F(PatternPanel, MenuCommandsActOnTheCurrentPattern) {
  TTarlomixMainForm& f = *MainForm;
  struct Case {
    const char* what;
    int select;
    const char* caption;
    int current;                 // selected afterwards
    const char* names[3];        // patterns 1..3 afterwards
  };
  const Case cases[] = {
      {"up from 1: nothing", 1, "Move &up", 1, {"A", "B", "C"}},
      {"up from 2: swapped", 2, "Move &up", 1, {"B", "A", "C"}},
      {"down from 2: swapped", 2, "Move &down", 3, {"A", "C", "B"}},
      {"insert at 2", 2, "&Insert one", 2, {"A", "", "B"}},
      {"delete 2 (OK)", 2, "Delete", 2, {"A", "C", ""}},
  };
  for (const Case& c : cases) {
    for (int i = 1; i <= 4; ++i) ResetPattern(i);
    SetPatternName(1, "A");
    SetPatternName(2, "B");
    SetPatternName(3, "C");
    ModelHooks().SelectPattern(c.select);
    ChooseFromMenu(c.caption);
    EXPECT_EQ(CurrentPattern, c.current) << c.what;
    EXPECT_EQ(f.PatSelect->Value(), c.current) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PatternTable[i + 1].Name, c.names[i]) << c.what << " " << i + 1;
  }
}

TEST_F(PatternPanel, RandomColoursFromTheColourSubmenu) {
  ModelHooks().SelectPattern(4);
  ChooseFromMenu("&Random");
  float h, l, s;
  ColorToHSL(static_cast<uint32_t>(PatternTable[4].Colour), h, l, s);
  EXPECT_NEAR(h, 0.2, 0.0667 + 0.01);
  EXPECT_NEAR(s, 0.35, 0.0334 + 0.01);
  EXPECT_EQ(PatternTable[3].Colour, kDefaultPatternColour);
}

// "&Gradient..." asks the program's colour dialog for the colour of the one pattern.
TEST_F(PatternPanel, TheGradientTakesTheColourDialogsColour) {
  ModelHooks().SelectPattern(4);
  auto dialog = [] () -> TQuickColorDialog* {
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TQuickColorDialog*>(Screen->Forms(i)); f && f->Visible()) return f;
    return nullptr;
  };
  auto click = [](TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y, 0);
  };
  headless::ClearScript();
  headless::Script([&] { if (auto* d = dialog()) click(d->HexEdit); });
  headless::Script([] {
    headless::Key(VK_CONTROL, true);
    headless::KeyPress('A');
    headless::Key(VK_CONTROL, false);
  });
  headless::Script([] { headless::TypeText("#3366cc"); });
  headless::Script([&] { if (auto* d = dialog()) click(d->OkBtn); });
  headless::Script([&] { if (auto* d = dialog()) d->ModalResult = mrCancel; });
  ChooseFromMenu("&Gradient...");
  EXPECT_EQ(PatternTable[4].Colour, static_cast<int32_t>(SoftenColor(SoftenColor(0xCC6633))));
  EXPECT_EQ(PatternTable[3].Colour, kDefaultPatternColour);
}

TEST_F(PatternPanel, OtherSelectionsShowOnTheSelector) {
  TTarlomixMainForm& f = *MainForm;
  ModelHooks().SelectPattern(5);
  TransportHooks().SelectPatternRelative(3);
  EXPECT_EQ(CurrentPattern, 8);
  TransportHooks().SelectPatternRelative(-100);
  EXPECT_EQ(CurrentPattern, 1);
  EXPECT_EQ(f.PatSelect->Value(), 1);
  // A change made elsewhere shows with the selector's refresh.
  CurrentPattern = 12;
  RequestGUIUpdateNow(TRefresh::PatternSelector);
  EXPECT_EQ(f.PatSelect->Value(), 12);
  CurrentPattern = 1;
}

TEST_F(PatternPanel, ShortcutKeysOfTheMenuWorkInTheMainWindow) {
  SetPatternName(1, "Bass");
  ModelHooks().SelectPattern(1);
  struct Case {
    const char* what;
    bool shift, ctrl;
    uint32_t key;
    int current;
  };
  const Case cases[] = {
      {"Shift+Ctrl+C clones", true, true, 'C', 2},
      {"Ctrl+F4 finds the next empty pattern", false, true, VK_F1 + 3, 3},
      {"Shift+Ctrl+Up moves it up", true, true, VK_UP, 2},
  };
  for (const Case& c : cases) {
    if (c.shift) headless::Key(VK_SHIFT, true);
    if (c.ctrl) headless::Key(VK_CONTROL, true);
    Application->ProcessMessages();  // the modifiers are down for the key that follows
    EXPECT_EQ(SendMessage(MainForm->Handle(), WM_KEYDOWN, c.key, 1), 1) << c.what;
    if (c.ctrl) headless::Key(VK_CONTROL, false);
    if (c.shift) headless::Key(VK_SHIFT, false);
    Application->ProcessMessages();
    EXPECT_EQ(CurrentPattern, c.current) << c.what;
  }
  EXPECT_EQ(PatternTable[2].Name, "");
  EXPECT_EQ(PatternTable[3].Name, "Bass #2");
}

TEST_F(PatternPanel, TheSelectorShowsTheNameWhenThereIsRoom) {
  TTarlomixMainForm& f = *MainForm;
  EXPECT_EQ(f.PatSelect->Hint(), "|^?172^^d^^+- ^Pattern selector");
  const int32_t font = int32_t(f.PatSelect->QuickFont().Height());
  struct Case {
    int32_t width;
    const char* text;
  };
  // The start lays the selector out wide enough for the name, and it shows it.
  ASSERT_GE(f.PatSelect->Width(), 3 * font);
  EXPECT_EQ(f.PatSelect->Text(), "Pattern 1");
  for (const Case& c : {Case{3 * font - 1, "7"}, Case{3 * font, "Pattern 7"}}) {
    f.PatSelect->SetWidth(c.width);
    std::string text;
    f.PatSelectGetText(f.PatSelect, 7, text);
    EXPECT_EQ(text, c.text) << c.width;
    // A resize asks for the shown text again.
    EXPECT_EQ(f.PatSelect->Text(), std::string(c.text).replace(std::string(c.text).size() - 1, 1, "1")) << c.width;
  }
}

TEST_F(PatternPanel, ThePlusButtonSelectsTheNextEmptyPattern) {
  TTarlomixMainForm& f = *MainForm;
  SetPatternName(2, "Used");
  ModelHooks().SelectPattern(1);
  Click(f.PatNextEmptyBtn);  // the name dialog is cancelled headless
  EXPECT_EQ(CurrentPattern, 3);
  EXPECT_EQ(f.PatSelect->Value(), 3);
}

// The commands that renumber patterns chase the play position again while the song plays:
// the chase forgets where every pattern started playing, so a start left on a pattern that
// the command does not touch shows whether it ran.
TEST_F(PatternPanel, TableCommandsChaseThePlayPositionWhilePlaying) {
  constexpr int32_t kMark = 4321;
  auto marked = [] {
    int count = 0;
    for (int i = 1; i < kPatternSlots; ++i) count += PatternTable[i].PlayStart == kMark;
    return count;
  };
  struct Case {
    const char* caption;
    bool playing;
    int marked;  // patterns still holding the start afterwards
  };
  const Case cases[] = {
      {"Delete", true, 0},        {"Move &up", true, 0},          {"Move &down", true, 0},
      {"&Clone", true, 0},        {"&Split by channel", true, 0}, {"Delete", false, 1},
      {"Move &up", false, 1},     {"&Clone", false, 1},
  };
  const int32_t mode = SongMode;
  for (const Case& c : cases) {
    for (int i = 1; i <= 4; ++i) ResetPattern(i);
    SetPatternName(1, "A");
    SetPatternName(2, "B");
    ModelHooks().SelectPattern(2);
    for (int i = 1; i < kPatternSlots; ++i) PatternTable[i].PlayStart = kNoPosition;
    PatternTable[500].PlayStart = kMark;
    SongMode = 0;
    PlayState = c.playing ? 1 : 0;
    ChooseFromMenu(c.caption);
    PlayState = 0;
    EXPECT_EQ(marked(), c.marked) << c.caption << (c.playing ? " playing" : " stopped");
  }
  SongMode = mode;
  for (int i = 1; i < kPatternSlots; ++i) PatternTable[i].PlayStart = kNoPosition;
}

// Window hooks that remember which clip the playlist was told to paint.
class TTemplateHooks : public TWindowHooks {
 public:
  std::vector<int32_t> Templates;
  void SetPlaylistTemplate(int32_t reference) override { Templates.push_back(reference); }
};

// Letting go of the selector and inserting a pattern make the current pattern the clip the
// playlist paints.
TEST_F(PatternPanel, TheCurrentPatternBecomesThePlaylistsClip) {
  TTarlomixMainForm& f = *MainForm;
  TTemplateHooks hooks;
  TModelHooks* before = SetModelHooks(&hooks);
  struct Case {
    const char* what;
    bool menu;  // the Patterns menu's command, else a left click on the selector
  };
  for (const Case& c : {Case{"left click on the selector", false}, Case{"&Insert one", true}}) {
    ModelHooks().SelectPattern(6);
    hooks.Templates.clear();
    if (c.menu) ChooseFromMenu(c.what);
    else Click(f.PatSelect);
    if (c.menu) EXPECT_EQ(CurrentPattern, 6) << c.what;
    EXPECT_FALSE(hooks.Templates.empty()) << c.what;
    if (!hooks.Templates.empty())
      EXPECT_EQ(hooks.Templates.back(), static_cast<int32_t>(PatternItemRef(CurrentPattern))) << c.what;
  }
  SetModelHooks(before);
}

// ---- Flatten and merge, and the channel rack following the pattern

class PatternCommands : public PatternPanel {
 protected:
  void SetUp() override {
    PatternPanel::SetUp();
    if (!MainForm) return;
    ChanList().Clear();
    ClearChannelFilterGroups();
    for (int i = 0; i < 4; ++i) AddChannel(-1, 0)->SetName("c" + std::to_string(i));
    SongPlaylist->Clear();
  }
  void TearDown() override {
    if (SongPlaylist) SongPlaylist->Clear();
    if (MainForm) {
      ShowChannelFilterGroup(-1);
      ClearChannelFilterGroups();
    }
    PatternPanel::TearDown();
  }
  static void AddNote(int pattern, int channel, int32_t pos) {
    PatternNoteChannel(pattern, false)->AddNoteFields(pos, (channel << 16) + 0x4000, 0, 60, 0x00400078, DefaultNoteBytes);
  }
  static void Step(int channel, int pattern, int step) {
    TSSGrid* g = ChanList().GetChannel(channel)->Grid();
    g->SetStepLineValue(pattern, step, 1, kStepSwitchLane);
    g->SetStepLineValue(pattern, step, 100, 1);
  }
  // An instance of pattern p (the older kind of playlist item, its key naming the pattern).
  static void AddInstance(int32_t pos, int p) {
    TPLEvent e{};
    SongPlaylist->InitEvent(&e);
    e.Pos = pos;
    e.SetId(static_cast<int32_t>(kPatternBlockRef));
    e.Key = static_cast<int16_t>(999 - p);
    e.Length = TicksPerBar;
    InitPLEventOffsets(&e);
    SongPlaylist->AddEvent(&e);
  }
  static std::vector<std::pair<int, int32_t>> NotesOf(int pattern) {
    std::vector<std::pair<int, int32_t>> out;
    if (const TNoteRecChannel* n = PatternTable[pattern].Notes.get())
      for (int i = 0; i < n->Count; ++i) out.push_back({n->Note(i)->Channel, n->Note(i)->Pos});
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return out;
  }
  static std::vector<std::pair<int32_t, int>> Instances() {
    std::vector<std::pair<int32_t, int>> out;
    for (int i = 0; i < SongPlaylist->Count; ++i)
      if (SongPlaylist->Item(i)->Reference() == kPatternBlockRef) out.push_back({SongPlaylist->Item(i)->Pos, 999 - SongPlaylist->Item(i)->Key});
    return out;
  }
  // A pattern picked from the Patterns menu's list of used patterns.
  static void Pick(const std::string& caption) {
    MainForm->PatSelMenuPopup(MainForm->PatMenu);  // the list is made as the menu opens
    ChooseFromMenu(caption);
  }
  static std::vector<int> Zipped() {
    std::vector<int> out;
    for (int i = 0; i < ChanList().Count(); ++i) out.push_back(ChanList().GetChannel(i)->CompactRow);
    return out;
  }
};

TEST_F(PatternCommands, FlattenAndMergeFromTheMenu) {
  const int32_t bar = TicksPerBar;
  SetPatternName(1, "Beat");
  Step(0, 1, 0);
  AddNote(1, 1, TicksPerBeat);
  AddInstance(bar, 1);
  AddInstance(3 * bar, 1);
  ModelHooks().SelectPattern(1);
  ChooseFromMenu("F&latten");
  EXPECT_EQ(NotesOf(1), (std::vector<std::pair<int, int32_t>>{{0, 0}, {1, TicksPerBeat}, {0, 2 * bar}, {1, 2 * bar + TicksPerBeat}}));
  EXPECT_EQ(ChanList().GetChannel(0)->Grid()->StepLine(1), nullptr) << "the steps became notes";
  EXPECT_EQ(Instances(), (std::vector<std::pair<int32_t, int>>{{bar, 1}}));
  EXPECT_EQ(SongPlaylist->Item(0)->Length, PatternTable[1].Length) << "the one instance plays it all";
  EXPECT_EQ(PatternTable[1].Name, "Beat");

  // Merge on pattern 2: its instances go, one takes the earliest place; 1 stays as it is.
  SetPatternName(2, "Fill");
  AddNote(2, 2, 0);
  AddInstance(5 * bar, 2);
  AddInstance(4 * bar, 2);
  ModelHooks().SelectPattern(2);
  ChooseFromMenu("&Merge");
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(NotesOf(2), (std::vector<std::pair<int, int32_t>>{{2, 0}, {2, bar}}));
  EXPECT_EQ(Instances(), (std::vector<std::pair<int32_t, int>>{{bar, 1}, {4 * bar, 2}}));
  EXPECT_EQ(PatternTable[2].Name, "Fill");
  EXPECT_EQ(MainForm->PatSelect->Value(), 2);
}

TEST_F(PatternCommands, AShownFilterGroupFollowsThePatternsChannels) {
  TTarlomixMainForm& f = *MainForm;
  // The groups stay sorted: their numbers are known once both exist.
  FindOrAddChannelFilterGroup("Keys");
  FindOrAddChannelFilterGroup("Drums");
  const int32_t keys = FindChannelFilterGroup("Keys"), drums = FindChannelFilterGroup("Drums");
  ASSERT_NE(keys, drums);
  for (int i = 0; i < 4; ++i) ChanList().GetChannel(i)->SetFilterGroup(i < 2 ? keys : drums);
  SetPatternName(2, "Beat");
  AddNote(2, 2, 0);
  Step(3, 2, 4);
  SetPatternName(3, "Both");
  AddNote(3, 0, 0);
  AddNote(3, 3, 0);
  SetPatternName(4, "Empty");
  struct Case {
    const char* what;
    int32_t shown;    // before
    const char* pick; // from the Patterns menu's list
    int32_t after;
  };
  const Case cases[] = {
      {"drums only: Drums shows", keys, "Beat", drums},
      {"both groups: All shows", drums, "Both", -1},
      {"nothing plays: the group stays", keys, "Empty", keys},
      {"All shown: it stays", -1, "Beat", -1},
      {"one group of a pattern using it: unchanged", drums, "Beat", drums},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelHooks().SelectPattern(1);
    ShowChannelFilterGroup(c.shown);
    Pick(c.pick);
    EXPECT_EQ(PatternTable[CurrentPattern].Name, c.pick);
    EXPECT_EQ(ShownFilterGroup, c.after);
    EXPECT_EQ(f.PatSelect->Value(), CurrentPattern);
  }
  // A project being read changes nothing.
  ShowChannelFilterGroup(keys);
  {
    TLoadingProjectScope loading;
    ModelHooks().SelectPattern(2);
  }
  EXPECT_EQ(ShownFilterGroup, keys);
}

TEST_F(PatternCommands, AutoZipEmptyChannelsFromTheSettingsZipsWhatThePatternLeavesOut) {
  SetPatternName(2, "Beat");
  AddNote(2, 2, 0);
  SetPatternName(3, "Both");
  AddNote(3, 0, 0);
  Step(3, 3, 1);
  SetPatternName(4, "Empty");
  ChanList().GetChannel(1)->SetSelected(true);
  Pick("Beat");
  EXPECT_EQ(Zipped(), (std::vector<int>{0, 0, 0, 0})) << "off by default";

  // The user ticks "Auto zip empty channels" on the Settings dialog's General page.
  CreateSettingsStore();
  ShowSettingsPage(spGeneral, false);
  Application->ProcessMessages();
  TVectorCheckBox* box = MIDIForm->Box("AutoZipBox");
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(box->Checked());
  const TPoint p = box->ClientToScreen({box->Height() / 2, box->Height() / 2});
  headless::Click(p.X, p.Y);
  Application->ProcessMessages();
  ASSERT_TRUE(box->Checked());
  MIDIForm->Hide();

  struct Case {
    const char* pick;
    std::vector<int> zipped;
  };
  const Case cases[] = {{"Both", {0, 1, 1, 0}}, {"Beat", {1, 1, 0, 1}}, {"Empty", {0, 0, 0, 0}}, {"Both", {0, 1, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    Pick(c.pick);
    EXPECT_EQ(Zipped(), c.zipped);
  }
  EXPECT_FALSE(ChanList().GetChannel(1)->Selected) << "a zipped button is deselected";
  headless::Click(p.X, p.Y);  // off again for the tests after
}

// A pattern played by its instances sounds the same flattened: the project rendered by the
// launcher before and after "F&latten" differs by no more than rounding, and the saved file
// holds the flattened pattern with its one instance.
TEST_F(PatternCommands, AFlattenedPatternSoundsAsItsInstancesDidAndIsSavedSo) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  test::TScopedHome home;
  test::TScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path()};
  const std::string sound = dir.File("hit.wav");
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", sound, "synth", "0.15", "sine",
                                    "660", "fade", "0", "0.15", "0.1"}));
  // Two channels of one short tone.
  for (int i : {0, 1}) {
    TPublicChannel* c = ChanList().GetChannel(i);
    ASSERT_TRUE(c->LoadFile(sound, 0));
    c->RecalcAll();
  }
  SetTempo(120.0, false);
  const int32_t bar = TicksPerBar;
  AddNote(1, 0, 0);
  AddNote(1, 0, 6 * TicksPerStep);
  AddNote(1, 1, TicksPerBeat);
  UpdatePatternLength(1);
  // Bars 2 and 4, and once more a beat after that, cutting the fourth bar's play short.
  for (int32_t at : {bar, 3 * bar, 3 * bar + TicksPerBeat}) AddInstance(at, 1);
  SongMode = 1;
  ModelHooks().SelectPattern(1);
  auto render = [&](const std::string& name) {
    const std::string project = dir.File(name + ".kwp"), out = dir.File(name + ".wav");
    EXPECT_EQ(KwPSaveToFile(project, kwpProject, nullptr, false), kKwPDone);
    test::TRunningProgram program;
    EXPECT_TRUE(program.Start({project, "/R" + out})) << program.Seen;
    EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
    return out;
  };
  // sox's "stat" reports on its standard error.
  auto level = [](const std::vector<std::string>& args, const std::string& what) {
    std::vector<std::string> argv = {test::FindProgram("sox")};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::TChildResult r = test::RunProgram(argv, {});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr;
    const std::string& text = r.StdErr;
    const size_t at = text.find(what);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + text.find(':', at) + 1);
  };
  const std::string before = render("before");
  ChooseFromMenu("F&latten");
  ASSERT_EQ(Instances(), (std::vector<std::pair<int32_t, int>>{{bar, 1}}));
  const std::string after = render("after");
  // 2 s a bar: the hits of bar 2 sound, those of the first bar do not.
  EXPECT_GT(level({before, "-n", "trim", "2.0", "0.1", "stat"}, "Maximum amplitude"), 0.1);
  EXPECT_LT(level({before, "-n", "trim", "0", "1.9", "stat"}, "Maximum amplitude"), 0.01);
  EXPECT_GT(level({after, "-n", "trim", "6.0", "0.1", "stat"}, "Maximum amplitude"), 0.1);
  EXPECT_GT(level({after, "-n", "stat"}, "Length (seconds)"), 7.5);
  EXPECT_LT(level({"-m", "-v", "1", before, "-v", "-1", after, "-n", "stat"}, "Maximum amplitude"), 0.002);

  // The saved file, read back.
  ResetPattern(1);
  SongPlaylist->Clear();
  ASSERT_EQ(KwPLoadFromFile(dir.File("after.kwp"), kwpProject, nullptr), kKwPDone);
  EXPECT_EQ(Instances(), (std::vector<std::pair<int32_t, int>>{{bar, 1}}));
  const int32_t beat = TicksPerBeat, step6 = 6 * TicksPerStep;
  EXPECT_EQ(NotesOf(1), (std::vector<std::pair<int, int32_t>>{
                            {0, 0}, {1, beat}, {0, step6},
                            // the third instance started it again before this one's second beat
                            {0, 2 * bar},
                            {0, 2 * bar + beat}, {1, 2 * bar + 2 * beat}, {0, 2 * bar + beat + step6}}));
}

}  // namespace
}  // namespace kw
