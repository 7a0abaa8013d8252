// The browser in the main window under the headless backend: Alt+F8 docks it left with its
// scroller at the left side and builds the tree from the program's patches folder; a click on
// a folder row opens it; Alt+F8 again hides it; a control surface's request shows it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "core/UserFolders.h"
#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/GenericAnimForm.h"
#include "gui/base/QuickFont.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/SysBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Control.h"
#include "platform/HandOff.h"
#include "platform/WinDropTarget.h"
#include "platform/WinInput.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "song/ModelHooks.h"
#include "support/ManualAnimTicks.h"
#include "support/MenuScript.h"
#include "support/TempDir.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserMetrics.h"
#include "ui/browser/BrowserTree.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/MainBrowser.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowsInPlace.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowLayout.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/rack/PluginForm.h"
#include "engine/ChanList.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"

namespace kw {
namespace {

constexpr uint32_t kF8 = 0x77;

class BrowserWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    MainForm->SetVisible(true);
    Pump();
    SavedProgram = ProgramFolders.Program;
    // The program folder's patches hold the test folder.
    ProgramFolders.Program = Dir.Path() + "/";
    for (const char* name : {"kick.wav", "bass.mp3", "beat.kwp", "readme.xyz"}) {
      std::filesystem::create_directories(Dir.File("Data/Patches/Test"));
      std::ofstream(Dir.File(std::string("Data/Patches/Test/") + name)) << "x";
    }
  }
  void TearDown() override {
    ProgramFolders.Program = SavedProgram;
    MainWindowFixture::TearDown();
  }
  static void Pump() { Application->ProcessMessages(); }
  static void AltF8() {
    headless::Key(VK_MENU, true);
    headless::Key(kF8, true);
    headless::Key(kF8, false);
    headless::Key(VK_MENU, false);
    Pump();
  }
  // The shown browser's top-level row of that name (null none).
  static TVirtualNode* TopRow(const std::string& name) {
    TSampleListForm* browser = MainForm->SampleListForm;
    if (!browser) return nullptr;
    for (auto& c : browser->SBTree->RootNode()->Children)
      if (browser->Model().Info(c.get())->Name == name) return c.get();
    return nullptr;
  }
  // Alt+F8 shows the browser; its "Test" row, opened.
  static void OpenTestFolder(TSampleListForm*& browser, TVirtualNode*& test) {
    AltF8();
    browser = MainForm->SampleListForm;
    ASSERT_NE(browser, nullptr);
    test = TopRow("Test");
    ASSERT_NE(test, nullptr);
    browser->SBTree->SetExpanded(test, true);
    Pump();
  }
  // A left press and release at a screen point through the headless mouse.
  static void ClickAt(TPoint p) {
    headless::MouseMove(p.X, p.Y);
    Pump();
    headless::MouseButton(0, true);
    Pump();
    headless::MouseButton(0, false);
    Pump();
  }
  std::vector<std::string> Names(TVirtualNode* parent) {
    std::vector<std::string> r;
    for (auto& c : parent->Children) r.push_back(MainForm->SampleListForm->Model().Info(c.get())->Name);
    return r;
  }
  test::TTempDir Dir;
  std::string SavedProgram;
};

TEST_F(BrowserWindow, AltF8DocksItLeftAndAClickOpensAFolder) {
  EXPECT_FALSE(TransportHooks().BrowserShown());
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr) << "Alt+F8 makes the browser";
  EXPECT_TRUE(TransportHooks().BrowserShown());
  ASSERT_TRUE(MainForm->SBLeftDockSite->Visible());
  EXPECT_EQ(browser->Parent(), MainForm->SBLeftDockSite);
  EXPECT_EQ(MainForm->SBLeftDockSite->Left(), 0) << "docked at the left side";
  EXPECT_GT(MainForm->SBLeftDockSite->Width(), 100);
  EXPECT_TRUE(MainForm->WorkSplitter->Visible());
  EXPECT_EQ(browser->SBScroller->Left(), 0) << "docked left, the scroller stands at the left";
  EXPECT_GT(browser->SBTree->Left(), 0);

  TVirtualNode* root = browser->SBTree->RootNode();
  const std::vector<std::string> top = Names(root);
  // The two special rows, "Backup", the user's "Plugin database", "Projects" and "Test".
  ASSERT_EQ(top.size(), 6u);
  EXPECT_NE(std::find(top.begin(), top.end(), "Plugin database"), top.end());
  EXPECT_EQ(top[0], "Current project");
  EXPECT_EQ(top[1], "Recent files");
  TVirtualNode* test = nullptr;
  for (auto& c : root->Children)
    if (browser->Model().Info(c.get())->Name == "Test") test = c.get();
  ASSERT_NE(test, nullptr);

  const TRect r = browser->SBTree->GetDisplayRect(test);
  const TPoint p = browser->SBTree->ClientToScreen({r.Left + 20, (r.Top + r.Bottom) / 2});
  headless::MouseMove(p.X, p.Y);
  headless::MouseButton(0, true);
  headless::MouseButton(0, false);
  Pump();
  EXPECT_TRUE(test->Expanded) << "a click opens the folder";
  EXPECT_EQ(Names(test), (std::vector<std::string>{"bass.mp3", "beat.kwp", "kick.wav"}));

  AltF8();
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible());
  EXPECT_FALSE(TransportHooks().BrowserShown());
  TransportHooks().ShowBrowser();
  EXPECT_TRUE(TransportHooks().BrowserShown()) << "a control surface shows it again";
  EXPECT_TRUE(test->Expanded) << "the tree is kept while hidden";
}

// "Projects" is the user's projects folder, where Save as and Export write: a render made there
// shows when the row is opened.
TEST_F(BrowserWindow, TheProjectsRowOpensTheUsersProjectsFolder) {
  const std::string projects = UserProjectsFolder();
  ASSERT_FALSE(projects.empty());
  std::filesystem::create_directories(projects);
  std::ofstream(projects + "beat.wav") << "x";
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TVirtualNode* row = TopRow("Projects");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(browser->Model().Info(row)->Path + "/", projects);
  browser->SBTree->SetExpanded(row, true);
  Pump();
  EXPECT_EQ(Names(row), (std::vector<std::string>{"beat.wav"}));
}

// The display scale changes while the browser shows: the next editor window made lays the
// editors out at the new scale, and the browser's rows take their size at it too.
TEST_F(BrowserWindow, AfterAScaleChangeTheNextEditorWindowBringsTheRowsToTheNewScale) {
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  const int32_t level = browser->Metrics().Level;
  EXPECT_EQ(browser->SBTree->DefaultNodeHeight, browser->Metrics().ItemHeight);
  const int32_t before = browser->Metrics().ItemHeight;
  ApplyDispMetrics(144, 0, 0, 144, 0);
  struct TBack {
    ~TBack() { ApplyDispMetrics(0, 0, 0, 0, 0); }
  } back;
  if (!GetSelectedChannel(0, 0)) AddChannel(-1, 0);
  SelectOnlyChannel(GetSelectedChannel(0, 0)->ListIndex());
  TMenuItem* pianoRoll = MainForm->ViewMenu->Find("P&iano roll");
  ASSERT_NE(pianoRoll, nullptr);
  pianoRoll->Click();
  Pump();
  // At 1.5 the row of a size level is half as tall again, one more when the font's row is odd.
  const int32_t even = ComputeBrowserMetrics(level, 1.5f, false).ItemHeight;
  EXPECT_TRUE(browser->Metrics().ItemHeight == even || browser->Metrics().ItemHeight == even + 1)
      << browser->Metrics().ItemHeight << " from " << before;
  EXPECT_EQ(browser->SBTree->DefaultNodeHeight, browser->Metrics().ItemHeight);
  EXPECT_EQ(browser->Metrics().Level, level);
}

// The keyboard's browser keys and the remote's browser commands, as the device sends them:
// back and forward step through the views, refresh reads the folders again, home closes them.
TEST_F(BrowserWindow, TheBrowserKeysAndCommandsStepThroughTheViewsReadAgainAndCloseTheFolders) {
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  auto testRow = [] { return TopRow("Test"); };
  auto testOpen = [&] { return testRow() && testRow()->Expanded; };
  auto key = [](uint32_t vk) {
    headless::KeyPress(vk);
    Pump();
  };
  auto command = [](uint32_t cmd) {
    DeviceAppCommand(cmd);
    Pump();
  };
  ASSERT_NE(testRow(), nullptr);
  browser->SBTree->SetFocus();
  browser->SBTree->SetExpanded(testRow(), true);
  Pump();
  ASSERT_TRUE(testOpen());
  key(0xA6);  // back
  EXPECT_FALSE(testOpen()) << "back: the view before the folder opened";
  key(0xA7);  // forward
  EXPECT_TRUE(testOpen()) << "forward: open again";
  const int32_t reads = browser->RereadCount;
  key(0xA8);  // refresh
  EXPECT_EQ(browser->RereadCount, reads + 1);
  command(3);  // the remote's refresh
  EXPECT_EQ(browser->RereadCount, reads + 2);
  EXPECT_TRUE(testOpen()) << "a read keeps the view";
  key(0xAC);  // home
  EXPECT_FALSE(testOpen()) << "home closes every folder";
  browser->SBTree->SetExpanded(testRow(), true);
  Pump();
  ASSERT_TRUE(testOpen());
  command(7);  // the remote's home
  EXPECT_FALSE(testOpen());
}

// A second start hands over word 11 with a file: the hidden browser shows, with the file's row
// focused in its opened folder; a name without its closing zero does nothing.
TEST_F(BrowserWindow, AHandOffOfWordElevenShowsTheFileInTheBrowser) {
  test::TTempDir runtimeDir;
  test::TScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.Path());
  MainForm->ListenForHandOffs();
  const std::string kick = Dir.File("Data/Patches/Test/kick.wav");
  auto focusedPath = [] {
    TSampleListForm* b = MainForm->SampleListForm;
    const TSBNodeInfo* info = b ? b->Model().Info(b->SBTree->FocusedNode()) : nullptr;
    return info ? info->Path : std::string();
  };
  // A name without its zero in another folder, then a good one: hand-offs arrive in order, so
  // once the good one shows the bad one was handled, and it must not have opened its folder.
  std::filesystem::create_directories(Dir.File("Data/Patches/Other"));
  const std::string snare = Dir.File("Data/Patches/Other/snare.wav");
  std::ofstream(snare) << "x";
  ASSERT_FALSE(TransportHooks().BrowserShown());
  ASSERT_TRUE(SendToRunningInstance(uint32_t(kHandOffLocateFile), snare));  // no zero at its end
  ASSERT_TRUE(SendToRunningInstance(uint32_t(kHandOffLocateFile), kick + '\0'));
  // Bounded only so that a lost hand-off fails instead of hanging.
  for (int i = 0; i < 1000000 && focusedPath() != kick; ++i) {
    Pump();
    usleep(1000);
  }
  EXPECT_TRUE(TransportHooks().BrowserShown());
  ASSERT_EQ(focusedPath(), kick);
  TVirtualNode* other = TopRow("Other");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->Expanded) << "the name without its zero opened nothing";
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TVirtualNode* focused = browser->SBTree->FocusedNode();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused->Parent && focused->Parent->Expanded);
}

// Escape or the browser-stop key held while a folder is opened stops its listing ("Search
// canceled", read whole when opened again), and tells a file search of the model to stop.
TEST_F(BrowserWindow, AHeldEscapeOrStopKeyStopsAListingAndTheModelsSearch) {
  struct TCase {
    const char* Name;
    uint32_t Key;
    const char* Folder;
  } cases[] = {{"Escape", VK_ESCAPE, "Many1"}, {"XF86Stop", 0xA9, "Many2"}};
  for (const TCase& c : cases) {
    std::filesystem::create_directories(Dir.File(std::string("Data/Patches/") + c.Folder));
    for (int i = 0; i < 30; ++i)
      std::ofstream(Dir.File(std::string("Data/Patches/") + c.Folder + "/f" + std::to_string(i) + ".wav")) << "x";
  }
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVirtualNode* folder = TopRow(c.Folder);
    ASSERT_NE(folder, nullptr);
    auto click = [&] {
      const TRect r = browser->SBTree->GetDisplayRect(folder);
      ClickAt(browser->SBTree->ClientToScreen({r.Left + 20, (r.Top + r.Bottom) / 2}));
    };
    EXPECT_FALSE(ModelHooks().LocateCancelRequested());
    headless::Key(c.Key, true);
    Pump();
    EXPECT_TRUE(ModelHooks().LocateCancelRequested());
    click();
    EXPECT_EQ(browser->Model().LastMessage(), "Search canceled");
    EXPECT_LT(folder->ChildCount(), 30u);
    headless::Key(c.Key, false);
    Pump();
    EXPECT_FALSE(ModelHooks().LocateCancelRequested());
    // Closed and opened again (two clicks this close would be a double click).
    browser->SBTree->SetExpanded(folder, false);
    browser->SBTree->SetExpanded(folder, true);
    Pump();
    EXPECT_TRUE(folder->Expanded);
    EXPECT_EQ(folder->ChildCount(), 30u) << "opened again, it is read whole";
    EXPECT_EQ(browser->Model().LastMessage(), "Found 30 files");
  }
}

// The View menu's "&Browser" item and the shortcut panel's browser button each show the
// hidden browser and hide it again.
TEST_F(BrowserWindow, TheViewItemAndTheBrowserButtonShowAndHideIt) {
  MainForm->Show();
  ArrangeWindows(0, 0);  // the first run's arrangement shows the view buttons and the browser
  Pump();
  ASSERT_TRUE(MainForm->BrowserShown());
  MainForm->ViewSampleBrowserMenuClick(nullptr);
  TMenuItem* item = MainForm->ViewMenu->Find("&Browser");
  ASSERT_NE(item, nullptr);
  auto* button = dynamic_cast<TControl*>(MainForm->FindComponent("ViewSBBtn"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->Visible());
  struct TWay {
    const char* Name;
    std::function<void()> Use;
  } ways[] = {{"the View item",
               [&] {
                 MainForm->MainMenuPopup(nullptr);
                 item->Click();
                 Pump();
               }},
              {"ViewSBBtn", [&] { ClickAt(button->ClientToScreen({button->Width() / 2, button->Height() / 2})); }}};
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    ASSERT_FALSE(MainForm->BrowserShown());
    way.Use();
    EXPECT_TRUE(MainForm->BrowserShown());
    ASSERT_NE(MainForm->SampleListForm, nullptr);
    EXPECT_TRUE(MainForm->SampleListForm->TreeBuilt) << "shown, its folders are read";
    way.Use();
    EXPECT_FALSE(MainForm->BrowserShown());
  }
}

// The arrangement docks the browser into the left site and shows it, the site as wide as the
// top dock's width gives (185 units per 1280, within 140 to 240); a browser dragged away to
// float comes back. Screens narrow, middle and wide, at 96 and 144 dpi.
TEST_F(BrowserWindow, TheArrangementDocksTheBrowserLeftAsWideAsTheScreenGives) {
  struct TCase {
    int32_t Width, Dpi;
  } cases[] = {{1920, 144}, {800, 96}, {1280, 96}, {2560, 96}, {1600, 96}};
  // The metrics come back even when a case stops the test.
  struct TBack {
    ~TBack() { ApplyDispMetrics(0, 0, 0, 0, 0); }
  } back;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " px at " + std::to_string(c.Dpi) + " dpi");
    headless::SetSingleMonitor(c.Width, 1000, c.Dpi, 60, 40);
    ApplyDispMetrics(c.Dpi, c.Dpi, 0, c.Dpi, 0);
    if (MainForm->SampleListForm && !MainForm->SampleListForm->Floating()) {
      // Floating since the last case: the arrangement docks it again.
      MainForm->SampleListForm->ManualFloat({100, 100, 300, 600});
      Pump();
      ASSERT_TRUE(MainForm->SampleListForm->Floating());
    }
    ArrangeWindows(0, 0);
    Pump();
    TSampleListForm* browser = MainForm->SampleListForm;
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(MainForm->BrowserShown());
    EXPECT_EQ(browser->Parent(), MainForm->SBLeftDockSite);
    EXPECT_TRUE(browser->TreeBuilt);
    EXPECT_EQ(browser->SBScroller->Left(), 0) << "the scroller at the left";
    const double scale = MainDispMetrics->Scale;
    EXPECT_NEAR(scale, c.Dpi / 96.0, 0.01);
    const double units = MainForm->TopDockSite->ClientWidth() / scale;
    const double expected = std::clamp(std::round(units * 185 / 1280), 140.0, 240.0) * scale;
    EXPECT_NEAR(MainForm->SBLeftDockSite->Width(), expected, 1) << units << " units";
    EXPECT_TRUE(MainForm->WorkSplitter->Visible());
    EXPECT_GE(MainForm->WorkPanel->Left(), MainForm->SBLeftDockSite->Width()) << "the work area right of it";
  }
}

// Realign and the desktop presets show the docked browser; the tablet presets fold its side
// away and the work area takes the whole width. Option bit 0 stores the layout, the browser's
// place with it.
TEST_F(BrowserWindow, TheTabletPresetsFoldTheBrowserSideAwayAndOptionBitZeroStoresTheLayout) {
  struct TCase {
    int32_t Kind, Options;
    bool Shown;
  } cases[] = {{-1, 0, true}, {2, 0, false}, {0, 1, true}, {3, 1, false}, {1, 0, true}};
  // The hosted start opens no store; the test's settings file takes the layout.
  CreateSettingsStore();
  struct TFree {
    ~TFree() { FreeSettingsStore(); }
  } free;
  for (const TCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.Kind) + ", options " + std::to_string(c.Options));
    SettingsStore->EraseSection(LayoutKey + "\\SampleListForm");
    ArrangeWindows(c.Kind, c.Options);
    Pump();
    ASSERT_NE(MainForm->SampleListForm, nullptr);
    EXPECT_EQ(MainForm->SampleListForm->Parent(), MainForm->SBLeftDockSite);
    EXPECT_EQ(MainForm->BrowserShown(), c.Shown);
    EXPECT_EQ(MainForm->WorkSplitter->Visible(), c.Shown);
    if (c.Shown) {
      EXPECT_GE(MainForm->WorkPanel->Left(), MainForm->SBLeftDockSite->Width());
    } else {
      EXPECT_EQ(MainForm->WorkPanel->Left(), 0) << "the work area takes the whole width";
    }
    const std::string parent = SettingsStore->ReadString(LayoutKey + "\\SampleListForm", "Parent", "-");
    EXPECT_EQ(parent, c.Options & 1 ? "SBLeftDockSite" : "-");
    if (c.Options & 1) {
      EXPECT_EQ(SettingsStore->ReadBool(LayoutKey + "\\SampleListForm", "Visible", !c.Shown), c.Shown);
    }
  }
}

// View's "Arrange windows" runs the presets and stores the layout: each keeps the splitter's two
// proportions at the browser's share of the window, the tablet ones with no spare proportion and
// the browser's side folded; "&Save current arrangement" stores the layout as it is.
TEST_F(BrowserWindow, TheArrangeMenuRunsThePresetsKeepsTheSplitterProportionsAndStoresTheLayout) {
  CreateSettingsStore();
  struct TFree {
    ~TFree() { FreeSettingsStore(); }
  } free;
  ASSERT_NE(MainForm->ArrangeMenu, nullptr);
  const std::string section = LayoutKey + "\\SampleListForm";
  struct TCase {
    const char* Caption;
    bool Shown;
  } cases[] = {{"&Realign", true}, {"Tablet (default)", false}, {"Desktop (default)", true},
               {"Tablet (alternate)", false}, {"Desktop (alternate)", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TMenuItem* item = MainForm->ArrangeMenu->Find(c.Caption);
    ASSERT_NE(item, nullptr);
    SettingsStore->EraseSection(section);
    MainForm->SplitterAspect = MainForm->SplitterSpareAspect = 0.5;
    item->Click();
    Pump();
    EXPECT_EQ(MainForm->BrowserShown(), c.Shown);
    // The browser is shown by the arrangement before the reset; its share then.
    const double share = double(MainForm->SBLeftDockSite->Width()) / MainForm->ClientWidth();
    EXPECT_GT(share, 0.05);
    EXPECT_DOUBLE_EQ(MainForm->SplitterAspect, share);
    EXPECT_DOUBLE_EQ(MainForm->SplitterSpareAspect, c.Shown ? share : 0.0);
    EXPECT_EQ(SettingsStore->ReadString(section, "Parent", "-"), "SBLeftDockSite") << "the menu stores the layout";
    EXPECT_EQ(SettingsStore->ReadBool(section, "Visible", !c.Shown), c.Shown);
    EXPECT_DOUBLE_EQ(SettingsStore->ReadFloat(section, "SplitterSpareAspect", -1), c.Shown ? share : 0.0);
  }
  // Stored proportions come back with the layout.
  SettingsStore->WriteFloat(section, "SplitterAspect", 0.25);
  SettingsStore->WriteFloat(section, "SplitterSpareAspect", 0.125);
  ASSERT_TRUE(LoadWindowLayout());
  EXPECT_DOUBLE_EQ(MainForm->SplitterAspect, 0.25);
  EXPECT_DOUBLE_EQ(MainForm->SplitterSpareAspect, 0.125);
  SettingsStore->EraseSection(section);
  TMenuItem* save = MainForm->ArrangeMenu->Find("&Save current arrangement");
  ASSERT_NE(save, nullptr);
  save->Click();
  Pump();
  EXPECT_EQ(SettingsStore->ReadString(section, "Parent", "-"), "SBLeftDockSite");
  EXPECT_DOUBLE_EQ(SettingsStore->ReadFloat(section, "SplitterAspect", -1), 0.25);
}

// A right click on the splitter beside the docked browser switches its width between the
// splitter's two proportions of the window: the one it has becomes the spare one, and it takes
// the spare one's width within the widths a docked browser may have (146 to 400 units); a spare
// too small folds its side away, the splitter staying at the edge for the click that brings it
// back. The window's own menu never opens over the splitter; the pointer on it names it.
TEST_F(BrowserWindow, ARightClickOnTheSplitterSwitchesTheBrowserBetweenItsTwoWidths) {
  AltF8();
  ASSERT_TRUE(MainForm->BrowserShown());
  TWPControl* site = MainForm->SBLeftDockSite;
  TQuickSplitter* splitter = MainForm->WorkSplitter;
  const int32_t whole = MainForm->ClientWidth(), arranged = site->Width();
  ASSERT_GT(whole, 1000);
  // A menu that opened would run its loop: the step marks it and closes it.
  bool menuOpened = false;
  auto rightClick = [&] {
    headless::ClearScript();
    headless::Script([&] {
      TOpenPopupMenu open;
      menuOpened = GetOpenPopupMenu && GetOpenPopupMenu(open) && open.Window;
      CloseOpenQuickPopup();
    });
    test::TMenuWatchdog watchdog(MainForm->Handle());
    const TPoint at = splitter->ClientToScreen({splitter->Width() / 2, splitter->Height() / 2});
    headless::MouseMove(at.X, at.Y);
    Pump();
    headless::MouseButton(1, true);
    Pump();
    headless::MouseButton(1, false);
    Pump();
    headless::ClearScript();
  };
  struct TCase {
    const char* Name;
    double Spare;
    int32_t Width;  // 0: folded
  } cases[] = {{"a spare proportion within the widths", 180.0 / whole, 180},
               {"one beyond the most width", 0.5, 400},
               {"one below the least width, above its half", 100.0 / whole, 146},
               {"one below half the least width", 60.0 / whole, 0},
               {"no spare proportion", 0.0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(site->Width(), arranged);
    MainForm->SplitterSpareAspect = c.Spare;
    rightClick();
    EXPECT_FALSE(menuOpened) << "the splitter keeps its right click";
    EXPECT_DOUBLE_EQ(MainForm->SplitterSpareAspect, double(arranged) / whole) << "the width it had is the spare";
    EXPECT_DOUBLE_EQ(MainForm->SplitterAspect, double(c.Width) / whole);
    EXPECT_TRUE(splitter->Visible());
    if (c.Width > 0) {
      EXPECT_TRUE(MainForm->BrowserShown());
      EXPECT_EQ(site->Width(), c.Width);
      EXPECT_EQ(splitter->Left(), site->Left() + site->Width()) << "the splitter beside the site";
    } else {
      EXPECT_FALSE(MainForm->BrowserShown()) << "folded away";
      EXPECT_EQ(splitter->Left(), 0) << "the splitter at the window's edge";
    }
    EXPECT_EQ(MainForm->WorkPanel->Left(), splitter->Left() + splitter->Width()) << "the work area right of it";
    rightClick();
    EXPECT_FALSE(menuOpened);
    EXPECT_TRUE(MainForm->BrowserShown()) << "back";
    EXPECT_EQ(site->Width(), arranged);
    EXPECT_EQ(splitter->Left(), site->Left() + site->Width());
    EXPECT_DOUBLE_EQ(MainForm->SplitterSpareAspect, double(c.Width) / whole);
  }
  // Folded, the browser's own view item and a drag of the splitter open it again as well.
  MainForm->SplitterSpareAspect = 0;
  rightClick();
  ASSERT_FALSE(MainForm->BrowserShown());
  MainForm->ViewSampleBrowserMenuClick(nullptr);
  EXPECT_TRUE(MainForm->BrowserShown());
  EXPECT_EQ(site->Width(), arranged);
  MainForm->SplitterSpareAspect = 0;
  rightClick();
  ASSERT_FALSE(MainForm->BrowserShown());
  const TPoint from = splitter->ClientToScreen({splitter->Width() / 2, splitter->Height() / 2});
  headless::MouseMove(from.X, from.Y);
  headless::MouseButton(0, true);
  Pump();
  headless::MouseMove(from.X + 200, from.Y);
  Pump();
  headless::MouseButton(0, false);
  Pump();
  EXPECT_TRUE(MainForm->BrowserShown()) << "dragged open";
  EXPECT_EQ(site->Width(), 200);
  EXPECT_EQ(splitter->Left(), site->Left() + site->Width());
  // The pointer resting on the splitter names it on the hint bar; the short hint tells the click.
  headless::MouseMove(from.X + 200, from.Y + 40);
  Pump();
  EXPECT_EQ(splitter->Hint(), "Right-click for alternate size|Resize browser");
  EXPECT_EQ(MainForm->HintText(), "Resize browser");
  // The layout stores the two proportions a right click left.
  CreateSettingsStore();
  struct TFree {
    ~TFree() { FreeSettingsStore(); }
  } free;
  MainForm->SplitterSpareAspect = 180.0 / whole;
  rightClick();
  ASSERT_EQ(site->Width(), 180);
  MainForm->MainMenuPopup(nullptr);
  TMenuItem* save = MainForm->ArrangeMenu->Find("&Save current arrangement");
  ASSERT_NE(save, nullptr);
  save->Click();
  Pump();
  const std::string section = LayoutKey + "\\SampleListForm";
  EXPECT_DOUBLE_EQ(SettingsStore->ReadFloat(section, "SplitterAspect", -1), 180.0 / whole);
  EXPECT_DOUBLE_EQ(SettingsStore->ReadFloat(section, "SplitterSpareAspect", -1), 200.0 / whole);
}

// A re-read puts the view back where it was at once, then glides to where the rebuilt tree
// has the same top row, one animation tick after another; further than three rows it jumps.
TEST_F(BrowserWindow, AReReadGlidesBackToTheTopRowWithinItsTimeAndJumpsFarPlaces) {
  // The projects folder: no watcher reads it again behind the test's back.
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TVirtualNode* projects = TopRow("Projects");
  ASSERT_NE(projects, nullptr);
  const std::string folder = browser->Model().Info(projects)->Path;
  std::filesystem::create_directories(folder);
  for (int32_t i = 0; i < 150; ++i) std::ofstream(folder + "/f" + std::to_string(1000 + i) + ".wav") << "x";
  browser->SBTree->SetExpanded(projects, true);
  Pump();
  TQuickTree* tree = browser->SBTree;
  TQuickScroller* scroller = browser->SBScroller;
  test::TManualAnimTicks ticks(10);
  const auto tick = [] {
    Pump();
    SharedAnimTimer()->Tick();
    Pump();
  };
  const int32_t row = tree->DefaultNodeHeight;
  struct TCase {
    int32_t Added;  // files sorted before the top row
    bool Glides;
  } cases[] = {{1, true}, {3, true}, {5, false}};
  int32_t name = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Added);
    // A file row at the view's top, half way down the tree.
    scroller->StopSmoothScroll(false);
    scroller->ScrollTo(0, 30.0 * row);
    Pump();
    TVirtualNode* topRow = tree->TopNode();
    ASSERT_NE(topRow, nullptr);
    scroller->ScrollTo(0, scroller->Position() + tree->GetDisplayRect(topRow, false).Top);
    Pump();
    ASSERT_EQ(tree->GetDisplayRect(topRow, false).Top, 0);
    const std::string top = browser->Model().Info(topRow)->Path;
    const double before = scroller->Position();
    for (int32_t i = 0; i < c.Added; ++i) std::ofstream(folder + "/a" + std::to_string(name++) + ".wav") << "x";
    browser->SBRereadBtn->Click();
    const double target = scroller->Position();
    EXPECT_NEAR(target - before, double(c.Added * row), 0.5) << "the top row moved down by the added rows";
    auto topPath = [&] {
      TVirtualNode* n = tree->TopNode();
      return n ? browser->Model().Info(n)->Path : std::string();
    };
    if (!c.Glides) {
      EXPECT_EQ(topPath(), top);
      EXPECT_FALSE(scroller->SmoothScrollRunning()) << "a far place is jumped to";
      EXPECT_EQ(scroller->DisplayedPosition(), target);
      continue;
    }
    ASSERT_TRUE(scroller->SmoothScrollRunning());
    EXPECT_NEAR(scroller->DisplayedPosition(), before, 0.5 * row) << "at once back where it was";
    std::vector<double> shown{scroller->DisplayedPosition()};
    for (int32_t i = 0; i < 200 && scroller->SmoothScrollRunning(); ++i) {
      tick();
      shown.push_back(scroller->DisplayedPosition());
    }
    EXPECT_FALSE(scroller->SmoothScrollRunning());
    EXPECT_EQ(scroller->DisplayedPosition(), target);
    EXPECT_EQ(topPath(), top) << "the same row at the top";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "only towards the place";
    // 10 ms a tick: a third of the way within 50 ms, a fifth still left after 100, within 5 %
    // after 350, and there (to the scroller's last fraction) within 1.5 s.
    const double d = target - before;
    ASSERT_GT(shown.size(), 36u);
    EXPECT_GT(shown[5] - before, d / 3);
    EXPECT_LT(shown[10], target - 0.2 * d);
    EXPECT_GT(shown[35], target - 0.05 * d);
    EXPECT_LE(shown.size(), 151u);
  }
}

// The scroller's knob is a framed fill in its shades, lighter while held; its arrows, when
// shown, carry an arrow of their direction.
TEST_F(BrowserWindow, TheScrollersKnobAndArrowsPaintInTheScrollersShades) {
  for (int32_t i = 0; i < 150; ++i) std::ofstream(Dir.File("Data/Patches/Test/f" + std::to_string(1000 + i) + ".wav")) << "x";
  TSampleListForm* browser = nullptr;
  TVirtualNode* test = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTestFolder(browser, test));
  TQuickScroller* scroller = browser->SBScroller;
  TControl* knob = scroller->Knob();
  ASSERT_TRUE(knob->Visible());
  ASSERT_GT(knob->Height(), 8);
  const TColorShade& shade = scroller->Shade();
  auto screen = [](TControl* c, int32_t x, int32_t y) {
    Pump();
    FlushWinBackend();
    const TPoint p = c->ClientToScreen({x, y});
    return headless::ScreenPixel(p.X, p.Y) & 0xFFFFFF;
  };
  const int32_t cx = knob->Width() / 2, cy = knob->Height() / 2;
  EXPECT_EQ(screen(knob, 0, cy), ShadeColor(shade, 1) & 0xFFFFFF) << "the frame";
  EXPECT_EQ(screen(knob, cx, cy), ShadeColor(shade, 0) & 0xFFFFFF) << "the fill";
  EXPECT_NE(ShadeColor(shade, 1) & 0xFFFFFF, ShadeColor(shade, 0) & 0xFFFFFF);
  const TPoint at = knob->ClientToScreen({cx, cy});
  headless::MouseMove(at.X, at.Y);
  Pump();
  headless::MouseButton(0, true);
  EXPECT_EQ(screen(knob, 0, cy), ShadeColor(shade, 3) & 0xFFFFFF) << "held: the frame";
  EXPECT_EQ(screen(knob, cx, cy), ShadeColor(shade, 2) & 0xFFFFFF) << "held: the fill";
  headless::MouseButton(0, false);
  EXPECT_EQ(screen(knob, cx, cy), ShadeColor(shade, 0) & 0xFFFFFF) << "released";
  // The arrows (hidden in the browser) paint through the same handler when shown.
  scroller->SetOptions(scroller->Options() & ~nbHideArrows);
  Pump();
  for (TControl* arrow : {static_cast<TControl*>(scroller->StartArrow()), static_cast<TControl*>(scroller->EndArrow())}) {
    ASSERT_TRUE(arrow->Visible());
    const int32_t w = arrow->Width(), h = arrow->Height();
    const bool up = arrow == scroller->StartArrow();
    SCOPED_TRACE(up ? "up" : "down");
    EXPECT_EQ(screen(arrow, 0, h / 2), ShadeColor(shade, 1) & 0xFFFFFF) << "the frame";
    EXPECT_EQ(screen(arrow, 1, 1), ShadeColor(shade, 0) & 0xFFFFFF) << "the fill at a corner";
    // The arrow's ink row by row: narrow at its tip, wide at its base.
    const uint32_t fill = ShadeColor(shade, 0) & 0xFFFFFF;
    std::vector<int32_t> widths;
    for (int32_t y = 1; y < h - 1; ++y) {
      int32_t n = 0;
      for (int32_t x = 1; x < w - 1; ++x) n += screen(arrow, x, y) != fill;
      if (n > 0) widths.push_back(n);
    }
    ASSERT_GE(widths.size(), 2u) << "an arrow is drawn";
    if (up) EXPECT_LT(widths.front(), widths.back()) << "pointing up";
    else EXPECT_GT(widths.front(), widths.back()) << "pointing down";
  }
  scroller->SetOptions(scroller->Options() | nbHideArrows);
}

// Row widths follow what the rows show: a file's extension when shown, the icon column; a
// name wider than the tree shows whole in a pop-up at its row while the pointer is on it, a
// row narrower than the tree never does.
TEST_F(BrowserWindow, ARowWiderThanTheTreeShowsWholeInAHintAndNarrowRowsNever) {
  const std::string longName = "a sample whose name is far too long for the tree to show whole.wav";
  std::ofstream(Dir.File("Data/Patches/Test/" + longName)) << "x";
  TSampleListForm* browser = nullptr;
  TVirtualNode* test = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTestFolder(browser, test));
  TVirtualNode *kick = nullptr, *longRow = nullptr;
  for (auto& c : test->Children) {
    if (browser->Model().Info(c.get())->Name == "kick.wav") kick = c.get();
    if (browser->Model().Info(c.get())->Name == longName) longRow = c.get();
  }
  ASSERT_NE(kick, nullptr);
  ASSERT_NE(longRow, nullptr);
  TQuickTree* tree = browser->SBTree;
  const int32_t plain = tree->GetNodeWidth(kick);
  ASSERT_LT(plain, tree->ClientWidth());
  browser->BrowserMenuPopup(nullptr);
  browser->SBShowExtMenu->Click();
  Pump();
  int32_t extWidth = 0, h = 0;
  tree->QuickFont().MeasureText(".wav", extWidth, h, 0);
  EXPECT_EQ(tree->GetNodeWidth(kick), plain + extWidth + 1) << "the extension and its gap";
  browser->BrowserMenuPopup(nullptr);
  browser->SBShowExtMenu->Click();
  Pump();
  int32_t nameWidth = 0;
  tree->QuickFont().MeasureText("kick", nameWidth, h, 0);
  const TBrowserMetrics& m = browser->Metrics();
  EXPECT_EQ(plain, m.LeftGap + BrowserRowIndent(m, false, 1) + m.IconColumn + nameWidth + m.RightMargin);

  auto hover = [&](TVirtualNode* node) {
    const TRect r = tree->GetDisplayRect(node);
    const TPoint p = tree->ClientToScreen({20, (r.Top + r.Bottom) / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
  };
  hover(kick);
  ASSERT_EQ(tree->HotNode(), kick);
  EXPECT_FALSE(browser->OverflowHintShown()) << "kick.wav fits";
  hover(longRow);
  ASSERT_EQ(tree->HotNode(), longRow);
  ASSERT_TRUE(browser->OverflowHintShown());
  TGenericAnimForm* hint = browser->OverflowHint();
  const TRect row = tree->GetDisplayRect(longRow);
  const TPoint origin = tree->ClientToScreen({0, row.Top});
  EXPECT_EQ(hint->Rect().Left, origin.X);
  EXPECT_EQ(hint->Rect().Top, origin.Y);
  EXPECT_EQ(hint->Rect().Width(), tree->GetNodeWidth(longRow) + int32_t(6 * MainDispMetrics->Scale))
      << "the row and 6 px at the display scale";
  EXPECT_EQ(hint->Rect().Height(), row.Bottom - row.Top);
  // The row's background, opaque, reaches the hint's right end.
  const uint32_t back = hint->Bitmap()->GetPixel(1, 1);
  EXPECT_EQ(back >> 24, 0xFFu);
  EXPECT_EQ(hint->Bitmap()->GetPixel(hint->Rect().Width() - 2, 1), back);
  hover(kick);
  EXPECT_FALSE(browser->OverflowHintShown()) << "the next hot row hides it";
  hover(longRow);
  EXPECT_TRUE(browser->OverflowHintShown());
  AltF8();
  EXPECT_FALSE(browser->OverflowHintShown()) << "hiding the browser hides it";
}

// The hint over a cut row goes with what made it stale: the program losing the focus, a read
// that frees the row, the browser folding or going away (the hint frees itself later, after it).
TEST_F(BrowserWindow, TheCutRowsHintGoesWithTheFocusTheRowOrTheBrowser) {
  const std::string longName = "a sample whose name is far too long for the tree to show whole.wav";
  std::ofstream(Dir.File("Data/Patches/Test/" + longName)) << "x";
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TQuickTree* tree = browser->SBTree;
  auto longRow = [&]() -> TVirtualNode* {
    TVirtualNode* test = TopRow("Test");
    if (!test) return nullptr;
    tree->SetExpanded(test, true);
    Pump();
    for (auto& c : test->Children)
      if (browser->Model().Info(c.get())->Name == longName) return c.get();
    return nullptr;
  };
  // The keys step onto the long row from the one below it.
  auto byKeys = [&] {
    TVirtualNode* row = longRow();
    ASSERT_NE(row, nullptr);
    TVirtualNode* below = row->Parent->Children[row->Index + 1].get();
    tree->SetFocus();
    tree->SetFocusedNode(below);
    Pump();
    headless::KeyPress(VK_UP);
    Pump();
    ASSERT_EQ(tree->FocusedNode(), row);
    ASSERT_TRUE(browser->OverflowHintShown());
  };
  auto byPointer = [&] {
    TVirtualNode* row = longRow();
    ASSERT_NE(row, nullptr);
    tree->SetFocus();
    const TRect r = tree->GetDisplayRect(row);
    const TPoint p = tree->ClientToScreen({20, (r.Top + r.Bottom) / 2});
    headless::MouseMove(p.X, p.Y);
    Pump();
    ASSERT_EQ(tree->HotNode(), row);
    ASSERT_TRUE(browser->OverflowHintShown());
  };

  byKeys();
  SetActiveWindow(0);
  Pump();
  EXPECT_FALSE(browser->OverflowHintShown()) << "the program lost the focus";
  SetActiveWindow(MainForm->Handle());
  Pump();

  byPointer();
  headless::KeyPress(0xA8);  // refresh
  Pump();
  EXPECT_FALSE(browser->OverflowHintShown()) << "the read freed the hot row";
  headless::MouseMove(0, 0);
  Pump();

  byKeys();
  browser->UpdateLayout(true);
  EXPECT_FALSE(browser->OverflowHintShown()) << "the layout changed";

  byKeys();
  delete browser;
  MainForm->SampleListForm = nullptr;
  Pump();  // the hint frees itself here, after the browser
}

// The rows' icons are drawn from the glyph font: a file's in its type's colour left of its
// name, a folder's (with "Show folder icons") in the folder's colour darkened by 16.
TEST_F(BrowserWindow, TheRowIconsArePaintedInTheirColours) {
  TSampleListForm* browser = nullptr;
  TVirtualNode* test = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTestFolder(browser, test));
  const TBrowserMetrics& m = browser->Metrics();
  // Pixels of the colour in the icon's place: the icon column before the name's start.
  auto iconPixels = [&](TVirtualNode* node, uint32_t colour) {
    const TSBNodeInfo* info = browser->Model().Info(node);
    const bool folder = IsSBFolderKind(info->Kind);
    const TRect r = browser->SBTree->GetDisplayRect(node, false);
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    TDIB dib;
    dib.SetSizeAndDepth(w, h, 32);
    browser->SBTree->PaintItemTo(dib, node, {0, 0, w, h});
    const int32_t start = m.LeftGap + BrowserRowIndent(m, folder, browser->SBTree->GetNodeLevel(node)) + m.IconColumn;
    const uint32_t want = SwapRB(colour) & 0xFFFFFFu;
    int32_t n = 0;
    for (int32_t x = std::max(0, start + m.IconOffset); x < start; ++x)
      for (int32_t y = 0; y < h; ++y) n += (dib.GetPixel(x, y) & 0xFFFFFFu) == want;
    return n;
  };
  struct TCase {
    const char* Name;
    int32_t Icon;
  } cases[] = {{"kick.wav", 5}, {"bass.mp3", 16}, {"beat.kwp", 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVirtualNode* node = nullptr;
    for (auto& child : test->Children)
      if (browser->Model().Info(child.get())->Name == c.Name) node = child.get();
    ASSERT_NE(node, nullptr);
    const int32_t icon = browser->Model().Info(node)->Icon;
    if (c.Icon > 0) EXPECT_EQ(icon, c.Icon);
    // Solid ink: a glyph's inside, not only its smoothed edge.
    EXPECT_GT(iconPixels(node, SBIconColor(icon)), m.GlyphFontSize) << "icon " << icon;
  }
  ASSERT_TRUE(browser->Model().Options.FolderIcons);
  const TSBNodeInfo* folder = browser->Model().Info(test);
  EXPECT_GT(iconPixels(test, ColorAdd(folder->Color, -16)), m.GlyphFontSize) << "the folder's icon 21";
}

// A file clicked to the focus gets the accent bar at its row's left, lit from the row's
// background, and its row grows by the bar; an open folder gets its down arrow at the right end
// in the band colour darkened by 32, and its row grows by the arrow's column.
TEST_F(BrowserWindow, TheFocusedFileHasItsAccentBarAndAnOpenFolderItsArrow) {
  TSampleListForm* browser = nullptr;
  TVirtualNode* test = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTestFolder(browser, test));
  TQuickTree* tree = browser->SBTree;
  const TBrowserMetrics& m = browser->Metrics();
  TVirtualNode* kick = nullptr;
  for (auto& c : test->Children)
    if (browser->Model().Info(c.get())->Name == "kick.wav") kick = c.get();
  ASSERT_NE(kick, nullptr);
  auto paint = [&](TVirtualNode* node, TDIB& dib) {
    const TRect r = tree->GetDisplayRect(node, false);
    dib.SetSizeAndDepth(r.Right - r.Left, r.Bottom - r.Top, 32);
    tree->PaintItemTo(dib, node, {0, 0, r.Right - r.Left, r.Bottom - r.Top});
  };
  ASSERT_NE(tree->FocusedNode(), kick);
  const int32_t plain = tree->GetNodeWidth(kick);
  const TRect row = tree->GetDisplayRect(kick);
  ClickAt(tree->ClientToScreen({row.Left + 60, (row.Top + row.Bottom) / 2}));
  ASSERT_EQ(tree->FocusedNode(), kick);
  EXPECT_EQ(tree->GetNodeWidth(kick), plain + m.AccentWidth);
  TDIB dib;
  paint(kick, dib);
  const uint32_t bar = SwapRB(SBLit(SBColor(10), 24)) & 0xFFFFFFu;
  EXPECT_EQ(dib.GetPixel(m.AccentWidth / 2, 0) & 0xFFFFFFu, bar) << "the bar's top";
  EXPECT_NE(dib.GetPixel(m.AccentWidth / 2, dib.GetHeight() / 2) & 0xFFFFFFu, bar) << "its arrow in the middle";
  EXPECT_NE(dib.GetPixel(m.AccentWidth + 1, 0) & 0xFFFFFFu, bar) << "the bar ends";
  // Beside the scroller (docked left) a one-pixel edge line, the background darkened by 7, and
  // the bar after it; docked with the scroller right, the bar starts at the edge.
  ASSERT_TRUE(browser->DockedLeft());
  const uint32_t back = dib.GetPixel(dib.GetWidth() - 1, 0) & 0xFFFFFFu;
  EXPECT_EQ(dib.GetPixel(0, 0) & 0xFFFFFFu, SwapRB(ColorAdd(SwapRB(back), -7)) & 0xFFFFFFu) << "the edge line";
  EXPECT_EQ(dib.GetPixel(0, dib.GetHeight() - 1) & 0xFFFFFFu, dib.GetPixel(0, 0) & 0xFFFFFFu) << "full height";
  EXPECT_EQ(dib.GetPixel(m.AccentWidth, 0) & 0xFFFFFFu, bar) << "the bar moved right by the line";
  browser->UpdateLayout(false);
  Pump();
  paint(kick, dib);
  EXPECT_EQ(dib.GetPixel(0, 0) & 0xFFFFFFu, bar) << "no line with the scroller right";
  EXPECT_NE(dib.GetPixel(m.AccentWidth, 0) & 0xFFFFFFu, bar);
  browser->UpdateLayout(true);
  Pump();
  paint(kick, dib);

  ASSERT_TRUE(test->Expanded);
  const int32_t open = tree->GetNodeWidth(test);
  // Pixels of the arrow's box well darker than the row's background above it.
  auto arrowInk = [&] {
    paint(test, dib);
    const int32_t cx = dib.GetWidth() - m.RightMargin - int32_t(0.4f * float(m.ExpandedArrow));
    int32_t n = 0;
    for (int32_t x = cx - m.ExpandedArrow / 2; x <= cx + m.ExpandedArrow / 2; ++x) {
      const int32_t back = int32_t(dib.GetPixel(x, 0) >> 8) & 255;
      for (int32_t y = 1; y < dib.GetHeight(); ++y) n += (int32_t(dib.GetPixel(x, y) >> 8) & 255) < back - 24;
    }
    return n;
  };
  EXPECT_GT(arrowInk(), 4) << "the open folder's arrow";
  tree->SetExpanded(test, false);
  Pump();
  EXPECT_EQ(open, tree->GetNodeWidth(test) + m.ExpandedArrow);
  EXPECT_EQ(arrowInk(), 0) << "closed, no arrow";
}

// The options menu's "Show file extensions" shows a file's extension dimmed at the row's right
// (without it the row ends with the name), and "Show folder icons" gives a folder's row its
// icon column, which moves the name right by that column.
TEST_F(BrowserWindow, TheExtensionAndFolderIconOptionsChangeWhatTheRowsShow) {
  std::filesystem::create_directories(Dir.File("Data/Patches/Test/Sub"));
  TSampleListForm* browser = nullptr;
  TVirtualNode* test = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTestFolder(browser, test));
  TVirtualNode* kick = nullptr;
  for (auto& c : test->Children)
    if (browser->Model().Info(c.get())->Name == "kick.wav") kick = c.get();
  ASSERT_NE(kick, nullptr);
  // The columns of a painted row that differ from its background (its top right pixel).
  auto inked = [&](TVirtualNode* node) {
    const TRect r = browser->SBTree->GetDisplayRect(node, false);
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    TDIB dib;
    dib.SetSizeAndDepth(w, h, 32);
    browser->SBTree->PaintItemTo(dib, node, {0, 0, w, h});
    const uint32_t back = dib.GetPixel(w - 1, 0);
    std::vector<int32_t> columns;
    // An open folder's arrow column at the right end is no part of its name.
    const int32_t end = node->Expanded ? w - browser->Metrics().RightMargin - browser->Metrics().ExpandedArrow : w;
    for (int32_t x = 0; x < end; ++x)
      for (int32_t y = 0; y < h; ++y)
        if (dib.GetPixel(x, y) != back) {
          columns.push_back(x);
          break;
        }
    return columns;
  };
  auto clickOption = [&](TMenuItem* item) {
    browser->BrowserMenuPopup(nullptr);
    item->Click();
    Pump();
  };
  const int32_t rowRight = browser->SBTree->GetDisplayRect(kick, false).Right - browser->SBTree->GetDisplayRect(kick, false).Left;
  auto rightHalf = [&](const std::vector<int32_t>& columns) {
    return std::count_if(columns.begin(), columns.end(), [&](int32_t x) { return x > rowRight / 2; });
  };
  ASSERT_FALSE(browser->Model().Options.ShowExtensions);
  EXPECT_EQ(rightHalf(inked(kick)), 0) << "kick without its extension";
  clickOption(browser->SBShowExtMenu);
  EXPECT_GT(rightHalf(inked(kick)), 0) << ".wav at the right";
  {
    // The extension's strongest ink is the item background lit by 40: each channel gains
    // luminance x 40 / 256.
    const TRect r = browser->SBTree->GetDisplayRect(kick, false);
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    TDIB dib;
    dib.SetSizeAndDepth(w, h, 32);
    browser->SBTree->PaintItemTo(dib, kick, {0, 0, w, h});
    const uint32_t back = dib.GetPixel(w - 1, 0) & 0xFFFFFFu;
    auto distance = [&](uint32_t c) {
      int32_t d = 0;
      for (int shift = 0; shift < 24; shift += 8) d += std::abs(int32_t((c >> shift) & 255) - int32_t((back >> shift) & 255));
      return d;
    };
    uint32_t strongest = back;
    for (int32_t x = w / 2; x < w; ++x)
      for (int32_t y = 0; y < h; ++y)
        if (distance(dib.GetPixel(x, y) & 0xFFFFFFu) > distance(strongest)) strongest = dib.GetPixel(x, y) & 0xFFFFFFu;
    const uint32_t item = SBColor(10);
    const int32_t gain = ColorLuma(item) * 40 / 256;
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(int32_t((strongest >> shift) & 255), std::min(255, int32_t((SwapRB(item) >> shift) & 255) + gain), 1)
          << "channel at bit " << shift;
  }
  clickOption(browser->SBShowExtMenu);
  EXPECT_EQ(rightHalf(inked(kick)), 0);

  ASSERT_TRUE(browser->Model().Options.FolderIcons);
  // A top folder without an icon of its own has 21; a folder in it takes its parent's.
  EXPECT_EQ(browser->Model().Info(test)->Icon, 21);
  for (auto& c : test->Children)
    if (browser->Model().Info(c.get())->Name == "Sub") EXPECT_EQ(browser->Model().Info(c.get())->Icon, 21);
  const std::vector<int32_t> withIcon = inked(test);
  ASSERT_FALSE(withIcon.empty());
  clickOption(browser->SBFolderIconsMenu);
  test = TopRow("Test");  // read again
  ASSERT_NE(test, nullptr);
  const std::vector<int32_t> without = inked(test);
  ASSERT_FALSE(without.empty());
  EXPECT_NEAR(withIcon.back() - without.back(), browser->Metrics().IconColumn, 1) << "the name moves by the icon column";
}

TEST_F(BrowserWindow, ControlSurfaceCommandsMoveTheFocusAndChangeTheRowSize) {
  for (int i = 0; i < 200; ++i) std::ofstream(Dir.File("Data/Patches/Test/f" + std::to_string(i) + ".wav")) << "x";
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TVirtualNode* test = TopRow("Test");
  ASSERT_NE(test, nullptr);
  browser->SBTree->SetExpanded(test, true);
  ASSERT_EQ(test->ChildCount(), 203u);  // readme.xyz is not shown
  browser->SBTree->SetFocusedNode(test->Children[200].get());
  browser->SBTree->SetFocus();
  Pump();

  // The commands go to the browser while its tree has the focus.
  EXPECT_EQ(ProcessGlobalTransport(1, -300, gtAccept, gtOtherWindow), gtOtherWindow);
  EXPECT_EQ(browser->SBTree->FocusedNode(), test->Children[72].get()) << "at most 128 rows up";
  EXPECT_EQ(ProcessGlobalTransport(7, 3, gtAccept, gtOtherWindow), gtOtherWindow);
  EXPECT_EQ(browser->SBTree->FocusedNode(), test->Children[75].get());
  // The browser's own answer to the command message: handled.
  EXPECT_EQ(browser->Perform(WM_TRANSPORTCOMMAND, 1, -300), 1);
  EXPECT_NE(browser->SBTree->FocusedNode(), test->Children[75].get()) << "moved up";

  // Row sizes: "Medium" at first, one level bigger by the command, the tree read again.
  EXPECT_EQ(browser->Metrics().Level, 2);
  const int32_t medium = browser->Metrics().ItemHeight;
  EXPECT_EQ(test->Children[3]->NodeHeight, medium);
  EXPECT_EQ(ProcessGlobalTransport(44, 1, gtAccept, gtOtherWindow), gtOtherWindow);
  EXPECT_EQ(browser->Metrics().Level, 3);
  EXPECT_GT(browser->Metrics().ItemHeight, medium);
  TVirtualNode* again = nullptr;
  for (auto& c : browser->SBTree->RootNode()->Children)
    if (browser->Model().Info(c.get())->Name == "Test") again = c.get();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->NodeHeight, browser->Metrics().FolderHeight);

  // Shift and the wheel over the tree: up is bigger, held at "Massive".
  const TRect r = browser->SBTree->ClientRect();
  const TPoint p = browser->SBTree->ClientToScreen({r.Right / 2, r.Bottom / 2});
  headless::MouseMove(p.X, p.Y);
  headless::Key(VK_SHIFT, true);
  for (int i = 0; i < 4; ++i) {
    headless::Wheel(120);
    Pump();
  }
  EXPECT_EQ(browser->Metrics().Level, 5);
  headless::Wheel(-120);
  Pump();
  headless::Key(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(browser->Metrics().Level, 4);
}

TEST_F(BrowserWindow, ASideFilePictureMakesItsRowTaller) {
  TDIB picture(40, 20, 32);
  picture.FillRect({0, 0, 40, 20}, 0xFFFF0000u, 256);
  picture.SavePNG(Dir.File("Data/Patches/Test/kick.png"));
  std::ofstream(Dir.File("Data/Patches/Test/kick.nfo")) << "Bitmap=kick.png\n";
  std::ofstream(Dir.File("Data/Patches/Test/bass.nfo")) << "Bitmap=../../../outside.png\n";
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  TVirtualNode* test = TopRow("Test");
  ASSERT_NE(test, nullptr);
  browser->SBTree->SetExpanded(test, true);
  ASSERT_EQ(Names(test), (std::vector<std::string>{"bass.mp3", "beat.kwp", "kick.png", "kick.wav"}));
  const TBrowserMetrics& m = browser->Metrics();
  TVirtualNode* kick = test->Children[3].get();
  ASSERT_NE(browser->RowPicture(*browser->Model().Info(kick)), nullptr);
  EXPECT_EQ(browser->RowPicture(*browser->Model().Info(kick))->GetWidth(), 40) << "96 dpi on a 96 dpi display";
  EXPECT_EQ(kick->NodeHeight, m.ItemHeight + m.PictureGap + 20 + 2 * m.ShadowOffset);
  EXPECT_EQ(test->Children[0]->NodeHeight, m.ItemHeight) << "a picture outside the folder is ignored";
}

using test::DragCaption;

void ClickControl(TControl* c, TPoint at = {-1, -1}) {
  if (at.X < 0) at = {c->Width() / 2, c->Height() / 2};
  const TPoint p = c->ClientToScreen(at);
  headless::Click(p.X, p.Y);
  Application->ProcessMessages();
}

TEST_F(BrowserWindow, DraggedByItsCaptionItFloatsDocksRightAndLeftAndItsButtonsFollow) {
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  browser->Panes[2].Icon = 12;
  browser->UpdateCaption();
  const TPoint work = MainForm->WorkPanel->ClientToScreen({0, 0});
  const int32_t midY = work.Y + MainForm->WorkPanel->Height() / 2;
  EXPECT_FALSE(browser->CloseBtn->Visible()) << "docked: no close button";
  EXPECT_FALSE(browser->CaptionizeBtn->Visible()) << "docked: no captionize button";
  EXPECT_EQ(browser->SBScroller->Left(), 0) << "docked left: the scroller on the left";
  EXPECT_EQ(browser->SBScroller->Width(), 13);

  // Dragged to the middle of the work area it floats in a window of its own there.
  DragCaption(browser, {{work.X + 300, midY - 100}, {work.X + 500, midY - 200}});
  TCustomWPForm* form = browser->FloatForm();
  ASSERT_NE(form, nullptr) << "floating";
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(MainForm->BrowserShown());
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible()) << "the site is given back to the work area";
  EXPECT_FALSE(MainForm->WorkSplitter->Visible());
  EXPECT_NEAR(browser->ClientToScreen({0, 0}).X, work.X + 500 - browser->NewCaption->TextLeft() - 3, 6);
  EXPECT_TRUE(browser->CloseBtn->Visible());
  EXPECT_TRUE(browser->CaptionizeBtn->Visible());
  EXPECT_LT(browser->CaptionizeBtn->Left(), browser->CloseBtn->Left());
  EXPECT_EQ(browser->SBScroller->Width(), 19) << "(13 + 5) px, odd, at 96 dpi";
  EXPECT_GT(browser->SBScroller->Left(), browser->SBTree->Left()) << "floating: the scroller at the right";

  // The captionize button folds it to its caption; the pane buttons and the pane's button hide.
  const int32_t height = form->Height();
  ASSERT_TRUE(browser->PaneButtons[2] && browser->PaneButtons[2]->Visible());
  ClickControl(browser->CaptionizeBtn);
  EXPECT_TRUE(browser->Collapsed());
  EXPECT_EQ(browser->NewCaption->Height(), 23) << "one row while folded";
  EXPECT_EQ(form->Height(), 23 + form->FrameHeight());
  EXPECT_FALSE(browser->PaneButtons[2]->Visible());
  EXPECT_FALSE(browser->SBPresetBtn->Visible());
  EXPECT_EQ(browser->NewCaption->Caption(), "Browser");
  // A wheel step over the folded bar still changes the pane, and the buttons stay hidden.
  const int32_t pane = browser->CurrentPane;
  const TPoint bar = browser->NewCaption->ClientToScreen({browser->NewCaption->TextLeft() + 3, 6});
  headless::MouseMove(bar.X, bar.Y);
  headless::Wheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(browser->CurrentPane, (pane + 1) % kBrowserPanes);
  EXPECT_FALSE(browser->PaneButtons[2]->Visible());
  EXPECT_FALSE(browser->SBPresetBtn->Visible());
  ClickControl(browser->CaptionizeBtn);
  EXPECT_FALSE(browser->Collapsed());
  EXPECT_EQ(form->Height(), height);
  EXPECT_TRUE(browser->PaneButtons[2]->Visible());
  EXPECT_TRUE(browser->SBPresetBtn->Visible());
  // Unfolded, the text names the pane again, unless the narrow bar drops it for the button.
  EXPECT_TRUE(browser->NewCaption->Caption() == "Browser -" || browser->NewCaption->Caption().empty());

  // Near the work area's right side it docks right, its scroller at the right, no window buttons.
  const TPoint workEnd = MainForm->ClientToScreen({MainForm->ClientWidth() - 10, 0});
  DragCaption(browser, {{workEnd.X - 200, midY}, {workEnd.X, midY}});
  EXPECT_EQ(browser->FloatForm(), nullptr);
  EXPECT_EQ(browser->Parent(), MainForm->SBRightDockSite);
  EXPECT_TRUE(MainForm->SBRightDockSite->Visible());
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible());
  EXPECT_TRUE(MainForm->WorkSplitter->Visible());
  EXPECT_EQ(MainForm->WorkSplitter->Left() + MainForm->WorkSplitter->Width(), MainForm->SBRightDockSite->Left());
  EXPECT_EQ(browser->SBScroller->Width(), 13);
  EXPECT_EQ(browser->SBScroller->Left() + browser->SBScroller->Width(), browser->ClientWidth());
  EXPECT_FALSE(browser->CloseBtn->Visible());
  EXPECT_FALSE(browser->CaptionizeBtn->Visible());
  EXPECT_TRUE(MainForm->BrowserShown());

  // Alt+F8 hides and shows it where it is.
  AltF8();
  EXPECT_FALSE(MainForm->BrowserShown());
  EXPECT_FALSE(MainForm->SBRightDockSite->Visible());
  AltF8();
  EXPECT_EQ(browser->Parent(), MainForm->SBRightDockSite);
  EXPECT_TRUE(MainForm->SBRightDockSite->Visible());

  // Back at the left side.
  const TPoint left = MainForm->ClientToScreen({4, 0});
  DragCaption(browser, {{left.X + 300, midY}, {left.X, midY}});
  EXPECT_EQ(browser->Parent(), MainForm->SBLeftDockSite);
  EXPECT_EQ(browser->SBScroller->Left(), 0) << "docked left: the scroller at the left";
  EXPECT_FALSE(MainForm->SBRightDockSite->Visible());

  // Floating again, the close button hides it; Alt+F8 brings the window back.
  DragCaption(browser, {{work.X + 300, midY}, {work.X + 400, midY - 100}});
  ASSERT_NE(browser->FloatForm(), nullptr);
  ClickControl(browser->CloseBtn);
  EXPECT_FALSE(MainForm->BrowserShown());
  EXPECT_FALSE(browser->FloatForm()->Visible());
  AltF8();
  EXPECT_TRUE(browser->FloatForm()->Visible());
}

TEST_F(BrowserWindow, AutoHideAt144DpiKeepsItWithThePointer30PxOutsideAndHidesItAt40) {
  ApplyDispMetrics(144, 0, 0, 144, 0);
  struct TBack {
    ~TBack() { ApplyDispMetrics(0, 0, 0, 0, 0); }
  } back;
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  browser->BrowserMenuPopup(nullptr);
  ASSERT_NE(browser->SBAutoHideMenu, nullptr);
  EXPECT_FALSE(browser->SBAutoHideMenu->Checked());
  browser->SBAutoHideMenu->Click();
  EXPECT_TRUE(browser->AutoHideOn);
  EXPECT_TRUE(browser->LeaveTimer->Enabled());
  const TPoint o = browser->ClientToScreen({0, 0});
  const int32_t right = o.X + browser->Width(), midY = o.Y + browser->Height() / 2;
  const int32_t width = MainForm->SBLeftDockSite->Width();
  auto step = [&](int32_t x) {
    headless::MouseMove(x, midY);
    Application->ProcessMessages();
    browser->LeaveTimer->OnTimer(browser->LeaveTimer);
    Application->ProcessMessages();
  };
  step(right - 1 + 30);
  EXPECT_FALSE(browser->AutoHidden()) << "30 px outside: within 24 px at 1.5";
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), width);
  step(right - 1 + 40);
  EXPECT_TRUE(browser->AutoHidden()) << "40 px outside";
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), browser->SBScroller->Width()) << "narrowed to its scroller";
  // The pointer on the strip that is left opens it again.
  step(o.X + 2);
  EXPECT_FALSE(browser->AutoHidden());
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), width);

  // Floating, auto-hide folds the window to its caption and shows the close button only.
  const TPoint work = MainForm->WorkPanel->ClientToScreen({0, 0});
  DragCaption(browser, {{work.X + 400, work.Y + 300}, {work.X + 600, work.Y + 200}});
  ASSERT_NE(browser->FloatForm(), nullptr);
  EXPECT_TRUE(browser->CloseBtn->Visible());
  EXPECT_FALSE(browser->CaptionizeBtn->Visible()) << "no captionize button with auto-hide";
  const TPoint f = browser->ClientToScreen({0, 0});
  headless::MouseMove(f.X + browser->Width() + 60, f.Y + 10);
  Application->ProcessMessages();
  browser->LeaveTimer->OnTimer(browser->LeaveTimer);
  EXPECT_TRUE(browser->Collapsed());
  headless::MouseMove(f.X + 10, f.Y + 5);
  Application->ProcessMessages();
  browser->LeaveTimer->OnTimer(browser->LeaveTimer);
  EXPECT_FALSE(browser->Collapsed());
}

TEST_F(BrowserWindow, TheFloatingCaptionsDoubleClickFoldsItAndFilesDraggedOverTheFoldedBarOpenIt) {
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  const TPoint work = MainForm->WorkPanel->ClientToScreen({0, 0});
  DragCaption(browser, {{work.X + 400, work.Y + 300}, {work.X + 600, work.Y + 200}});
  TCustomWPForm* form = browser->FloatForm();
  ASSERT_NE(form, nullptr);
  const int32_t height = form->Height();
  // A double click on the bar folds the window to its caption, another unfolds it.
  const TPoint bar = browser->NewCaption->ClientToScreen({browser->NewCaption->TextLeft() + 3, 1});
  auto doubleClick = [&] {
    headless::Click(bar.X, bar.Y);
    headless::Click(bar.X, bar.Y);
    Pump();
  };
  doubleClick();
  EXPECT_TRUE(browser->Collapsed());
  EXPECT_EQ(form->Height(), browser->NewCaption->Height() + form->FrameHeight());
  doubleClick();
  EXPECT_FALSE(browser->Collapsed());
  EXPECT_EQ(form->Height(), height);

  // With auto-hide on a double click does nothing; the pointer far away folds the window.
  browser->SBAutoHideMenu->Click();
  doubleClick();
  EXPECT_FALSE(browser->Collapsed());
  auto timer = [&](TPoint p) {
    headless::MouseMove(p.X, p.Y);
    Pump();
    browser->LeaveTimer->OnTimer(browser->LeaveTimer);
    Pump();
  };
  const TPoint away{bar.X + browser->Width() + 200, bar.Y + 300};
  timer(away);
  ASSERT_TRUE(browser->Collapsed());

  // Files dragged from elsewhere over the folded bar open it; leaving the window folds it again.
  const std::string kick = Dir.File("Data/Patches/Test/kick.wav");
  // The pointer goes with the drag (the leave timer watches it meanwhile).
  auto over = [](TPoint p, int32_t offered) {
    headless::MouseMove(p.X, p.Y);
    DeviceDragOver(p, offered);
  };
  DeviceDragEnter({kick});
  over(bar, DROPEFFECT_COPY);
  Pump();
  EXPECT_FALSE(browser->Collapsed()) << "open while the files are over it";
  EXPECT_EQ(form->Height(), height);
  const TPoint inside = browser->SBTree->ClientToScreen({20, browser->SBTree->ClientHeight() / 2});
  over(inside, DROPEFFECT_COPY);
  EXPECT_FALSE(browser->Collapsed());
  over(away, DROPEFFECT_COPY);
  Pump();
  EXPECT_TRUE(browser->Collapsed()) << "the files went elsewhere";
  over(bar, DROPEFFECT_COPY);
  EXPECT_FALSE(browser->Collapsed());
  headless::MouseMove(away.X, away.Y);
  DeviceDragLeave();
  Pump();
  EXPECT_TRUE(browser->Collapsed()) << "the drag left the program";

  // Dropped on the opened window, the file is shown there and the window stays open.
  DeviceDragEnter({kick});
  over(bar, DROPEFFECT_COPY);
  over(inside, DROPEFFECT_COPY);
  EXPECT_EQ(DeviceDragDrop(inside, DROPEFFECT_COPY), DROPEFFECT_COPY);
  Pump();
  EXPECT_FALSE(browser->Collapsed());
  const TSBNodeInfo* focused = browser->Model().Info(browser->SBTree->FocusedNode());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->Path, kick) << "the dropped file is shown";
  // A window folded by its own button (auto-hide off) stays folded under dragged files.
  browser->SBAutoHideMenu->Click();
  ClickControl(browser->CaptionizeBtn);
  ASSERT_TRUE(browser->Collapsed());
  DeviceDragEnter({kick});
  over(bar, DROPEFFECT_COPY);
  EXPECT_TRUE(browser->Collapsed());
  DeviceDragLeave();
}

TEST_F(BrowserWindow, DockedAutoHideGivesTheFocusToTheWindowTheUserWorksIn) {
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  // A channel's plugin window docked in the work area, the window the user works in.
  test::TPluginWindowsInPlace windows;
  TPublicChannel* channel = AddChannel(-1, 0);
  ASSERT_NE(channel, nullptr);
  channel->SetEditorVisible(1);
  Pump();
  TPluginForm* plugin = PluginFormOf(channel);
  ASSERT_NE(plugin, nullptr);
  plugin->SetFocus();
  Pump();
  ASSERT_TRUE(plugin->Active());
  bool pluginWindow = false;
  EXPECT_EQ(BrowserTargetForm(&pluginWindow), static_cast<TCustomWPForm*>(plugin));
  EXPECT_TRUE(pluginWindow);
  browser->SBAutoHideMenu->Click();
  // A click in the tree gives it the keys; the plugin window stays the one the user works in.
  ClickControl(browser->SBTree, {30, 8});
  ASSERT_TRUE(browser->SBTree->Focused());
  EXPECT_EQ(BrowserTargetForm(), static_cast<TCustomWPForm*>(plugin));
  const TPoint o = browser->ClientToScreen({0, 0});
  auto timer = [&](int32_t x) {
    headless::MouseMove(x, o.Y + 100);
    Pump();
    browser->LeaveTimer->OnTimer(browser->LeaveTimer);
    Pump();
  };
  timer(o.X + browser->Width() + 200);
  ASSERT_TRUE(browser->AutoHidden());
  EXPECT_FALSE(browser->SBTree->Focused());
  TWinControl* focus = FindControl(GetFocus());
  EXPECT_TRUE(focus && (focus == plugin || plugin->ContainsControl(focus))) << "the plugin window has the keys";

  // Without a child window in front the main window itself takes them.
  timer(o.X + 2);
  ASSERT_FALSE(browser->AutoHidden());
  ASSERT_TRUE(browser->SBTree->Focused());
  channel->SetEditorVisible(0);
  Pump();
  EXPECT_EQ(BrowserTargetForm(), static_cast<TCustomWPForm*>(MainForm));
  timer(o.X + browser->Width() + 200);
  ASSERT_TRUE(browser->AutoHidden());
  EXPECT_EQ(GetFocus(), MainForm->Handle());
}

TEST_F(BrowserWindow, ThePaneButtonsMenuOpensLeftOfTheClickAndShowsThePaneIcons) {
  AltF8();
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  browser->Panes[2].Icon = 12;
  browser->Panes[4].Frozen = true;
  TQuickBtn* b = browser->SBPresetBtn;
  const TPoint press = b->ClientToScreen({b->Width() - 4, b->Height() / 2});
  TPoint opened{-1, -1};
  std::vector<int32_t> images;
  headless::ClearScript();
  headless::Script([&] {
    if (TQuickPopupMenuWindow* w = browser->SBPresetsMenu->TopWindow()) opened = w->ClientToScreen({0, 0});
    for (int32_t i = 0; i < browser->SBPresetsMenu->Items()->Count(); ++i)
      images.push_back(browser->SBPresetsMenu->Items()->Items(i)->ImageIndex());
    CloseOpenQuickPopup();
  });
  headless::Click(press.X, press.Y);
  Application->ProcessMessages();
  headless::ClearScript();
  ASSERT_GE(images.size(), 10u) << "the left click opened the pane menu";
  EXPECT_EQ(uint32_t(images[2]), ((0xF400u + 12) << 16) | 0xFFFFu) << "the pane's icon";
  EXPECT_EQ(uint32_t(images[4]), (0xE5BCu << 16) | 0xFFFFu) << "a frozen pane without icon: the lock";
  EXPECT_EQ(images[0], -1) << "no icon";
  EXPECT_EQ(opened.X, press.X - 40) << "40 px left of the click at 96 dpi";
  EXPECT_EQ(opened.Y, press.Y - b->Height() / 8) << "an eighth of the button higher";
}

}  // namespace
}  // namespace kw
