// The browser on a real display (the test command's Xvfb at 144 dpi): the first run's
// arrangement docks it at the main window's left side with its rows drawn in their colours,
// alt+F8 pressed by xdotool hides and shows it, and a click on the test folder's row opens it
// with the files sox and others left there (file rows beside the scroller keep a darker edge
// line; once the folder fills, the scroller's knob shows in its shades); a name too long for
// the tree shows whole in a hint while the pointer is on its row; dragged by its caption it
// floats in a window of its own, and near the right side it docks there. A later start shows it as the last run left it.
// A WAV row's "Edit in audio editor" opens the editor with the keyboard: Ctrl+F fades the sample in.
#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "engine/PluginHostHooks.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SysBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "ui/browser/SampleListForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11Browser : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("xwd") || !HasTool("sox")) GTEST_SKIP() << "xdotool, xwd or sox is missing";
  }
  void TearDown() override {
    if (Application) Application->OnIdle = {};
    TX11MainWindowFixture::TearDown();
    if (!SavedProgram.empty()) ProgramFolders.Program = SavedProgram;
  }
  struct TShot {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    uint32_t At(TPoint p) const {
      if (p.X < 0 || p.Y < 0 || p.X >= Width || p.Y >= Height) return 0xFFFFFFFFu;
      const size_t i = (size_t(p.Y) * size_t(Width) + size_t(p.X)) * 3;
      return (uint32_t(Rgb[i]) << 16) | (uint32_t(Rgb[i + 1]) << 8) | Rgb[i + 2];
    }
  };
  // The program's folder is the test's, its patches holding the given files.
  void StartInTestFolder() {
    SavedProgram = ProgramFolders.Program;
    ProgramFolders.Program = Dir.Path() + "/";
    std::filesystem::create_directories(Dir.File("Data/Patches/Test"));
    StartMainWindow();
  }
  // The test folder of sox's kick.wav, bass.mp3 and beat.kwp (and the side files given as
  // "name:line") in the program's patches; the first run shows the browser, a click opens the
  // folder.
  TVirtualNode* ShowAndOpenTestFolder(const std::vector<std::string>& sideFiles = {}) {
    const std::string folder = Dir.File("Data/Patches/Test");
    std::filesystem::create_directories(folder);
    if (Tool({"sox", "-n", "-r", "44100", folder + "/kick.wav", "synth", "0.1", "sine", "60"}).ExitCode != 0)
      return nullptr;
    std::ofstream(folder + "/bass.mp3") << "x";
    std::ofstream(folder + "/beat.kwp") << "x";
    for (const std::string& line : sideFiles) {
      const auto colon = line.find(':');
      std::ofstream(folder + "/" + line.substr(0, colon)) << line.substr(colon + 1) << "\n";
    }
    StartInTestFolder();
    if (!MainForm) return nullptr;
    if (!PumpUntil([] { return MainForm->SampleListForm && MainForm->BrowserShown(); })) return nullptr;
    Browser = MainForm->SampleListForm;
    PumpFor(300);
    TVirtualNode* test = nullptr;
    for (auto& c : Browser->SBTree->RootNode()->Children)
      if (Browser->Model().Info(c.get())->Name == "Test") test = c.get();
    if (!test) return nullptr;
    const TRect row = Browser->SBTree->GetDisplayRect(test);
    const TPoint at = Browser->SBTree->ClientToScreen({row.Left + 40, (row.Top + row.Bottom) / 2});
    ClickAt(at.X, at.Y);
    return PumpUntil([&] { return test->Expanded; }) ? test : nullptr;
  }
  TSampleListForm* Browser = nullptr;
  test::TTempDir Dir;
  std::string SavedProgram;
};

// The band colour the tree shows below its rows, darkening by at most 16 down the tree.
bool IsTreeBackground(uint32_t rgb) {
  const int32_t r = int32_t(rgb >> 16) & 255, g = int32_t(rgb >> 8) & 255, b = int32_t(rgb) & 255;
  const int32_t darker = 0x33 - r;
  return darker >= 0 && darker <= 16 && 0x3C - g == darker && 0x41 - b == darker;
}

TEST_F(X11Browser, TheFirstRunDocksItLeftAltF8HidesAndShowsItAndAClickOpensTheTestFolder) {
  TVirtualNode* test = ShowAndOpenTestFolder();
  ASSERT_NE(test, nullptr) << "the first run shows the browser and a click opens the folder";
  TSampleListForm* browser = Browser;
  // alt+F8 hides it and shows it again, in the same place.
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "alt+F8"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return !MainForm->BrowserShown(); })) << "alt+F8 hides it";
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible());
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "alt+F8"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return MainForm->BrowserShown(); })) << "alt+F8 shows it again";
  EXPECT_EQ(browser->Parent(), MainForm->SBLeftDockSite);
  EXPECT_TRUE(test->Expanded);
  PumpFor(200);
  const TPoint siteLeft = MainForm->SBLeftDockSite->ClientToScreen({0, 0});
  const TPoint workLeft = MainForm->WorkPanel->ClientToScreen({0, 0});
  EXPECT_EQ(siteLeft.X, MainForm->ClientToScreen({0, 0}).X) << "docked at the main window's left side";
  EXPECT_GT(workLeft.X, siteLeft.X + browser->Width() - 1) << "the work area moves right of it";
  EXPECT_EQ(browser->SBScroller->Left(), 0) << "the scroller at the left";
  EXPECT_EQ(browser->SBScroller->Width(), 19) << "13 px at 96 dpi, odd, at 144";
  ASSERT_EQ(test->ChildCount(), 3u);
  EXPECT_EQ(browser->Model().Info(test->Children[2].get())->Name, "kick.wav");
  EXPECT_EQ(browser->Model().Info(test->Children[2].get())->Kind, 7);

  FlushWinBackend();
  PumpFor(300);
  TShot shot;
  ASSERT_TRUE(RootScreenshot("browser-open", shot.Width, shot.Height, shot.Rgb));
  // A file row's left edge shows the item background; below the last row the tree's colour.
  const TRect kick = browser->SBTree->GetDisplayRect(test->Children[2].get());
  EXPECT_EQ(shot.At(browser->SBTree->ClientToScreen({kick.Left + 1, kick.Top + 1})), 0x303138u);
  EXPECT_EQ(shot.At(browser->SBTree->ClientToScreen({kick.Left, kick.Top + 1})), 0x292A31u)
      << "beside the scroller a darker edge line";
  // Below the last shown row (the open test folder's last file).
  TVirtualNode* last = browser->SBTree->GetFirstVisible();
  while (TVirtualNode* next = browser->SBTree->GetNextVisible(last)) last = next;
  const TRect end = browser->SBTree->GetDisplayRect(last);
  const uint32_t below = shot.At(browser->SBTree->ClientToScreen({4, end.Bottom + 20}));
  EXPECT_TRUE(IsTreeBackground(below)) << std::hex << below;

  // Files enough to scroll land in the folder; the watcher reads it again and the scroller's
  // knob shows, framed in its colour's shade 1 and filled with shade 0.
  for (int32_t i = 0; i < 120; ++i) std::ofstream(Dir.File("Data/Patches/Test/f" + std::to_string(100 + i) + ".wav")) << "x";
  TControl* knob = browser->SBScroller->Knob();
  ASSERT_TRUE(PumpUntil([&] { return knob->Visible() && knob->Height() > 8; })) << "the tree scrolls";
  PumpFor(300);
  FlushWinBackend();
  PumpFor(100);
  ASSERT_TRUE(RootScreenshot("browser-knob", shot.Width, shot.Height, shot.Rgb));
  const TColorShade& shade = browser->SBScroller->Shade();
  const int32_t middle = knob->Height() / 2;
  EXPECT_EQ(shot.At(knob->ClientToScreen({0, middle})), ShadeColor(shade, 1) & 0xFFFFFFu) << "the knob's frame";
  EXPECT_EQ(shot.At(knob->ClientToScreen({knob->Width() / 2, middle})), ShadeColor(shade, 0) & 0xFFFFFFu)
      << "the knob's fill";
}

TEST_F(X11Browser, ASideFilePictureIsDrawnUnderItsFile) {
  if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is missing";
  // A 40 x 20 red picture stated at 96 dpi, named by kick.wav's side file.
  const std::string png = Dir.File("Data/Patches/Test/kick.png");
  std::filesystem::create_directories(Dir.File("Data/Patches/Test"));
  ASSERT_EQ(Tool({"convert", "-size", "40x20", "xc:red", "-units", "PixelsPerInch", "-density", "96", png}).ExitCode, 0);
  TVirtualNode* test = ShowAndOpenTestFolder({"kick.nfo:Bitmap=kick.png"});
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(Browser->Metrics().Level, 2) << "\"Medium\"";
  TVirtualNode* kick = nullptr;
  for (auto& c : test->Children)
    if (Browser->Model().Info(c.get())->Name == "kick.wav") kick = c.get();
  ASSERT_NE(kick, nullptr);
  FlushWinBackend();
  PumpFor(300);
  TShot shot;
  ASSERT_TRUE(RootScreenshot("browser-picture", shot.Width, shot.Height, shot.Rgb));
  // The red area inside kick.wav's row, found on the screen.
  const TRect row = Browser->SBTree->GetDisplayRect(kick);
  const TPoint origin = Browser->SBTree->ClientToScreen({0, 0});
  TRect red{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = origin.Y + row.Top; y < origin.Y + row.Bottom; ++y)
    for (int32_t x = origin.X + row.Left; x < origin.X + row.Right; ++x)
      if (shot.At({x, y}) == 0xFF0000u) {
        red.Left = std::min(red.Left, x);
        red.Top = std::min(red.Top, y);
        red.Right = std::max(red.Right, x + 1);
        red.Bottom = std::max(red.Bottom, y + 1);
      }
  ASSERT_LT(red.Left, red.Right) << "no red under kick.wav";
  EXPECT_EQ(red.Right - red.Left, 60) << "scaled to 144 dpi";
  EXPECT_EQ(red.Bottom - red.Top, 30);
  EXPECT_EQ(shot.At({(red.Left + red.Right) / 2, (red.Top + red.Bottom) / 2}), 0xFF0000u) << "its centre";
  EXPECT_EQ(shot.At({red.Right - 6, red.Bottom - 6}), 0xFF0000u) << "5 px inside its lower right corner";
  EXPECT_GT(red.Top, origin.Y + row.Top + Browser->Metrics().ItemHeight - 1) << "under the file's name";
}

TEST_F(X11Browser, MadeAgainTheBrowserShowsTheFolderOpenAndTheWheelOverItsCaptionChangesThePane) {
  ASSERT_NE(ShowAndOpenTestFolder(), nullptr);
  const int32_t width = MainForm->SBLeftDockSite->Width();
  // The program ends and starts again: the browser shows where it was, the pane's file brings
  // the opened folder back.
  ShutDownMainWindow();
  test::EndMainWindow();
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(MainForm->SampleListForm && MainForm->BrowserShown()) << "shown as the last run ended";
  EXPECT_EQ(MainForm->SampleListForm->Parent(), MainForm->SBLeftDockSite);
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), width);
  Browser = MainForm->SampleListForm;
  TVirtualNode* test = nullptr;
  for (auto& c : Browser->SBTree->RootNode()->Children)
    if (Browser->Model().Info(c.get())->Name == "Test") test = c.get();
  ASSERT_NE(test, nullptr);
  EXPECT_TRUE(test->Expanded) << "the folder opened in the last run is open";
  ASSERT_EQ(test->ChildCount(), 3u);
  const TRect kick = Browser->SBTree->GetDisplayRect(test->Children[2].get());
  EXPECT_GT(kick.Bottom, kick.Top) << "its files are in view";

  // Wheel down over the caption: the next pane, which has no folder open.
  const TPoint caption = Browser->NewCaption->ClientToScreen({4, Browser->NewCaption->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(caption.X), std::to_string(caption.Y)}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "click", "5"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Browser->CurrentPane == 1; })) << Browser->CurrentPane;
  EXPECT_FALSE(test->Expanded);
  ASSERT_EQ(Tool({"xdotool", "click", "4"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Browser->CurrentPane == 0; }));
  for (auto& c : Browser->SBTree->RootNode()->Children)
    if (Browser->Model().Info(c.get())->Name == "Test") test = c.get();
  EXPECT_TRUE(test->Expanded) << "back on the first pane its folder is open again";

  // alt+F8 hides it; the next start leaves it hidden and the work area at the window's left.
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "alt+F8"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return !MainForm->BrowserShown(); })) << "alt+F8 hides it";
  ShutDownMainWindow();
  test::EndMainWindow();
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  PumpFor(300);
  EXPECT_FALSE(MainForm->BrowserShown()) << "hidden as the last run ended";
  EXPECT_FALSE(MainForm->WorkSplitter->Visible());
  EXPECT_EQ(MainForm->WorkPanel->ClientToScreen({0, 0}).X, MainForm->ClientToScreen({0, 0}).X)
      << "the work area starts at the window's left";
}

TEST_F(X11Browser, ANameTooLongForTheTreeShowsWholeInAHintWhileThePointerIsOnItsRow) {
  std::filesystem::create_directories(Dir.File("Data/Patches/Test"));
  std::ofstream(Dir.File("Data/Patches/Test/a sample whose name is far too long for the tree to show whole.wav")) << "x";
  TVirtualNode* test = ShowAndOpenTestFolder();
  ASSERT_NE(test, nullptr);
  TVirtualNode *longRow = nullptr, *kick = nullptr;
  for (auto& c : test->Children) {
    const std::string& name = Browser->Model().Info(c.get())->Name;
    if (name.starts_with("a sample")) longRow = c.get();
    if (name == "kick.wav") kick = c.get();
  }
  ASSERT_NE(longRow, nullptr);
  ASSERT_NE(kick, nullptr);
  TQuickTree* tree = Browser->SBTree;
  ASSERT_GT(tree->GetNodeWidth(longRow), tree->ClientWidth());
  ASSERT_LT(tree->GetNodeWidth(kick), tree->ClientWidth());
  const TRect row = tree->GetDisplayRect(longRow);
  ASSERT_GT(row.Bottom, row.Top);
  // A point right of the tree's edge, over the work area, on the long row's top line, and the
  // row's own left edge.
  const TPoint outside = tree->ClientToScreen({tree->ClientWidth() + 20, row.Top + 1});
  const TPoint inside = tree->ClientToScreen({1, row.Top + 1});
  auto move = [&](TPoint p) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(200);
  };
  auto shot = [&](const char* name) {
    FlushWinBackend();
    PumpFor(200);
    TShot s;
    EXPECT_TRUE(RootScreenshot(name, s.Width, s.Height, s.Rgb));
    return s;
  };
  const TRect kickRow = tree->GetDisplayRect(kick);
  move(tree->ClientToScreen({30, (kickRow.Top + kickRow.Bottom) / 2}));
  EXPECT_FALSE(Browser->OverflowHintShown()) << "kick.wav fits";
  const uint32_t work = shot("hint-none").At(outside);

  move(tree->ClientToScreen({30, (row.Top + row.Bottom) / 2}));
  ASSERT_TRUE(PumpUntil([&] { return Browser->OverflowHintShown(); })) << "the long row is hot";
  const TShot hinted = shot("hint-shown");
  EXPECT_NE(hinted.At(outside), work);
  EXPECT_EQ(hinted.At(outside), hinted.At(inside)) << "the row's background goes on past the tree's edge";
  // The name goes on there too: ink beyond the edge within the row.
  int32_t ink = 0;
  const TPoint edge = tree->ClientToScreen({tree->ClientWidth(), row.Top});
  for (int32_t y = edge.Y; y < edge.Y + row.Bottom - row.Top; ++y)
    for (int32_t x = edge.X + 4; x < edge.X + 200; ++x) ink += hinted.At({x, y}) != hinted.At(inside);
  EXPECT_GT(ink, 20) << "the name's letters past the edge";

  // Off the tree, the hint goes.
  move(MainForm->WorkPanel->ClientToScreen({MainForm->WorkPanel->ClientWidth() / 2, MainForm->WorkPanel->ClientHeight() / 2}));
  ASSERT_TRUE(PumpUntil([&] { return !Browser->OverflowHintShown(); }));
  EXPECT_EQ(shot("hint-gone").At(outside), work);
}

TEST_F(X11Browser, DraggedByItsCaptionItFloatsAndNearTheRightSideItDocksThere) {
  StartInTestFolder();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(PumpUntil([] { return MainForm->SampleListForm && MainForm->BrowserShown(); }));
  Browser = MainForm->SampleListForm;
  PumpFor(300);
  // One xdotool step, then the program catches up.
  auto step = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(Tool(args).ExitCode, 0);
    PumpFor(150);
  };
  auto drag = [&](TPoint to) {
    const TPoint from = Browser->NewCaption->ClientToScreen({Browser->NewCaption->TextLeft() + 4, 1});
    step({"mousemove", std::to_string(from.X), std::to_string(from.Y), "mousedown", "1"});
    step({"mousemove", std::to_string(from.X + 30), std::to_string(from.Y + 20)});
    step({"mousemove", std::to_string((from.X + to.X) / 2), std::to_string((from.Y + to.Y) / 2)});
    step({"mousemove", std::to_string(to.X), std::to_string(to.Y)});
    step({"mouseup", "1"});
  };
  // Whether the root screenshot shows the tree's colour below its rows there.
  auto treeColourAt = [&](TPoint screen) -> bool {
    FlushWinBackend();
    PumpFor(300);
    TShot shot;
    if (!RootScreenshot("browser-dock", shot.Width, shot.Height, shot.Rgb)) return false;
    return IsTreeBackground(shot.At(screen));
  };
  const TPoint docked = Browser->SBTree->ClientToScreen({Browser->SBTree->Width() / 2, Browser->SBTree->ClientHeight() - 30});
  ASSERT_TRUE(treeColourAt(docked)) << "docked left at first";

  // Into the work area's middle: it floats there, and the work area takes the left side back.
  const TPoint work = MainForm->WorkPanel->ClientToScreen({0, 0});
  drag({work.X + 500, work.Y + 120});
  ASSERT_NE(Browser->FloatForm(), nullptr) << "floating";
  EXPECT_FALSE(MainForm->SBLeftDockSite->Visible());
  EXPECT_TRUE(Browser->CloseBtn->Visible());
  const TPoint floating =
      Browser->SBTree->ClientToScreen({Browser->SBTree->Width() / 2, Browser->SBTree->ClientHeight() - 30});
  EXPECT_GT(floating.X, docked.X + 200);
  EXPECT_TRUE(treeColourAt(floating)) << "the floating window shows the tree";
  EXPECT_FALSE(treeColourAt(docked)) << "the old place shows the work area";

  // Near the right side it docks there, the scroller at the right.
  const TPoint right = MainForm->ClientToScreen({MainForm->ClientWidth() - 8, 0});
  drag({right.X, work.Y + 200});
  ASSERT_EQ(Browser->Parent(), MainForm->SBRightDockSite);
  EXPECT_EQ(Browser->FloatForm(), nullptr);
  EXPECT_FALSE(Browser->CloseBtn->Visible());
  EXPECT_EQ(Browser->SBScroller->Left() + Browser->SBScroller->Width(), Browser->ClientWidth());
  const TPoint dockedRight = Browser->SBTree->ClientToScreen({Browser->SBTree->Width() / 2, Browser->SBTree->ClientHeight() - 30});
  EXPECT_GT(dockedRight.X, MainForm->ClientToScreen({MainForm->ClientWidth() / 2, 0}).X);
  EXPECT_TRUE(treeColourAt(dockedRight)) << "docked right";
  EXPECT_FALSE(treeColourAt(docked));
}

// A right click on the splitter by xdotool folds the browser away when its spare width is none,
// and another brings it back; the window's own menu never opens over the splitter (should it,
// the idle handler records it and closes it).
TEST_F(X11Browser, ARightClickOnTheSplitterFoldsTheBrowserAndAnotherBringsItBack) {
  StartInTestFolder();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(PumpUntil([] { return MainForm->SampleListForm && MainForm->BrowserShown(); }));
  Browser = MainForm->SampleListForm;
  PumpFor(300);
  static bool menuOpened;
  menuOpened = false;
  Application->OnIdle = TIdleEvent{[](void*, TObject*, bool& done) {
                                     done = true;
                                     if (!IsQuickPopupOpen()) return;
                                     menuOpened = true;
                                     CloseOpenQuickPopup();
                                   },
                                   nullptr};
  const int32_t width = MainForm->SBLeftDockSite->Width();
  const TPoint docked = Browser->SBTree->ClientToScreen({Browser->SBTree->Width() / 2, Browser->SBTree->ClientHeight() - 30});
  auto rightClick = [&] {
    TQuickSplitter* splitter = MainForm->WorkSplitter;
    const TPoint at = splitter->ClientToScreen({splitter->Width() / 2, splitter->Height() / 2});
    ClickAt(at.X, at.Y, "3");
    PumpFor(200);
  };
  MainForm->SplitterSpareAspect = 0;
  rightClick();
  ASSERT_TRUE(PumpUntil([] { return !MainForm->BrowserShown(); })) << "folded";
  EXPECT_TRUE(MainForm->WorkSplitter->Visible());
  EXPECT_EQ(MainForm->WorkSplitter->Left(), 0);
  FlushWinBackend();
  PumpFor(300);
  TShot shot;
  ASSERT_TRUE(RootScreenshot("browser-folded", shot.Width, shot.Height, shot.Rgb));
  EXPECT_FALSE(IsTreeBackground(shot.At(docked))) << "the work area where the browser was";
  rightClick();
  ASSERT_TRUE(PumpUntil([] { return MainForm->BrowserShown(); })) << "back";
  EXPECT_EQ(MainForm->SBLeftDockSite->Width(), width);
  FlushWinBackend();
  PumpFor(300);
  ASSERT_TRUE(RootScreenshot("browser-back", shot.Width, shot.Height, shot.Rgb));
  EXPECT_TRUE(IsTreeBackground(shot.At(docked))) << "the tree drawn again";
  EXPECT_FALSE(menuOpened) << "the splitter keeps its right click";
}

// A folder of 300 files: the wheel over the tree scrolls it three rows a notch each way;
// after a click on the folder's row, Page Down moves the focused row a view's rows less one
// down, Page Up back, End to the last row and Home to the first, each kept in view.
TEST_F(X11Browser, TheTreeScrollsByTheWheelAndItsPageKeysMoveTheFocusedRow) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < 300; ++i) files.push_back("n" + std::to_string(1000 + i) + ".kwp:x");
  TVirtualNode* test = ShowAndOpenTestFolder(files);
  ASSERT_NE(test, nullptr);
  TVirtualDrawTree* tree = Browser->SBTree;
  ASSERT_GE(test->ChildCount(), 300u);
  const int32_t rowHeight = tree->DefaultNodeHeight;
  TVirtualNode* probe = test->Children[150].get();
  const auto top = [&] { return tree->GetDisplayRect(probe, false).Top; };
  ASSERT_TRUE(PumpUntil([&] { return tree->ClientHeight() > 0 && Browser->SBScroller->Knob()->Visible(); }));
  // The pointer on the tree's middle, one notch at a time.
  const TPoint middle = tree->ClientToScreen({tree->ClientWidth() / 2, tree->ClientHeight() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(middle.X), std::to_string(middle.Y)}).ExitCode, 0);
  PumpFor(200);
  for (const char* button : {"5", "5", "4"}) {
    SCOPED_TRACE(std::string("button ") + button);
    const int32_t before = top();
    const int32_t expected = before + (button[0] == '5' ? -3 : 3) * rowHeight;
    ASSERT_EQ(Tool({"xdotool", "click", button}).ExitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return top() == expected; })) << "from " << before << " to " << top()
                                                             << ", expected " << expected;
    PumpFor(200);
    EXPECT_EQ(top(), expected) << "one notch is three rows";
  }

  // The keys go to the tree the user clicked: the focus is on the folder's row.
  EXPECT_EQ(tree->FocusedNode(), test);
  const auto shown = [&](TVirtualNode* n) {
    const TRect r = tree->GetDisplayRect(n, false);
    return n && r.Top >= 0 && r.Bottom <= tree->ClientHeight();
  };
  const auto index = [&](TVirtualNode* n) {
    int32_t i = 0;
    for (TVirtualNode* v = tree->GetFirstVisible(); v && v != n; v = tree->GetNextVisible(v)) ++i;
    return i;
  };
  const int32_t page = std::max(1, tree->ClientHeight() / rowHeight - 1);
  const int32_t start = index(tree->FocusedNode());
  ASSERT_EQ(Tool({"xdotool", "key", "Next"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return index(tree->FocusedNode()) == start + page; }))
      << index(tree->FocusedNode()) << " after Page Down from " << start << ", a page of " << page;
  EXPECT_TRUE(PumpUntil([&] { return shown(tree->FocusedNode()); })) << "the row is followed";
  ASSERT_EQ(Tool({"xdotool", "key", "Prior"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return index(tree->FocusedNode()) == start; })) << "Page Up goes back";
  TVirtualNode* last = tree->GetFirstVisible();
  while (TVirtualNode* next = tree->GetNextVisible(last)) last = next;
  ASSERT_EQ(Tool({"xdotool", "key", "End"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return tree->FocusedNode() == last; })) << "End goes to the last row";
  EXPECT_TRUE(PumpUntil([&] { return shown(last); })) << "and shows it";
  ASSERT_EQ(Tool({"xdotool", "key", "Home"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return tree->FocusedNode() == tree->GetFirstVisible(); })) << "Home goes to the first";
  EXPECT_TRUE(PumpUntil([&] { return shown(tree->GetFirstVisible()); }));
}


// "Edit in audio editor", chosen in a WAV row's menu, opens the editor with the keyboard: Ctrl+F
// pressed at once, without a click in it, fades the sample in, and the browser's search (a
// question of its own) does not open.
TEST_F(X11Browser, TheAudioEditorOpenedFromARowsMenuTakesTheKeysAtOnce) {
  // The program's start installs the windows' plugin host hooks, through which the menu opens
  // the editor.
  struct TRestoreHooks {
    TPluginHostHooks* Previous = SetPluginHostHooks(&PluginWindowHooks());
    ~TRestoreHooks() { SetPluginHostHooks(Previous); }
  } hooks;
  TVirtualNode* test = ShowAndOpenTestFolder();
  ASSERT_NE(test, nullptr);
  ASSERT_EQ(test->ChildCount(), 3u);
  TVirtualNode* kick = test->Children[2].get();
  ASSERT_EQ(Browser->Model().Info(kick)->Name, "kick.wav");
  // Runs while a loop is idle: clicks the menu's item once its window is up, and notes (and
  // cancels) any question that opens.
  static TMenuItem* item;
  static bool questionOpened;
  static std::optional<std::chrono::steady_clock::time_point> shown;
  item = Browser->SBEditMenu;
  shown.reset();
  questionOpened = false;
  Application->OnIdle = TIdleEvent{[](void*, TObject*, bool& done) {
                                     done = true;
                                     if (TQuickPopupMenu* open = GetOpenQuickPopup(); open && item) {
                                       TQuickPopupMenuWindow* w = open->WindowOf(item);
                                       if (!w || !w->Visible()) return;
                                       // The menu fades in: a press before it has settled is not yet its.
                                       if (!shown) shown = std::chrono::steady_clock::now();
                                       if (std::chrono::steady_clock::now() - *shown < std::chrono::milliseconds(300)) return;
                                       const TRect r = w->ItemScreenRect(item);
                                       item = nullptr;
                                       Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2),
                                             std::to_string((r.Top + r.Bottom) / 2), "sleep", "0.1", "click", "1"});
                                     } else if (ModalLevel.load() > 0 && !questionOpened) {
                                       questionOpened = true;
                                       Tool({"xdotool", "key", "Escape"});
                                     }
                                   },
                                   nullptr};
  const TRect row = Browser->SBTree->GetDisplayRect(kick);
  const TPoint at = Browser->SBTree->ClientToScreen({row.Left + 40, (row.Top + row.Bottom) / 2});
  ClickAt(at.X, at.Y, "3");
  ASSERT_TRUE(PumpUntil([] { return AudioEditor && AudioEditor->Sample().Length > 0 && !IsQuickPopupOpen(); }))
      << "the menu's item opened no editor with the file";
  TAudioEditorForm* editor = AudioEditor;
  EXPECT_EQ(editor->Parent(), MainForm->WorkPanel);
  EXPECT_EQ(editor->Caption(), "Audio editor - kick");
  PumpFor(300);
  // sox's sine starts at full swing within its first 10 ms; the fade brings that close to silence.
  const float before = editor->Sample().GetPeak(0, 440);
  EXPECT_GT(before, 0.5f);
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "ctrl+f"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return AudioEditor == editor && editor->Sample().GetPeak(0, 440) < 0.2f; }, 5000))
      << "Ctrl+F did not fade the sample in: " << editor->Sample().GetPeak(0, 440);
  PumpFor(300);
  EXPECT_FALSE(questionOpened) << "Ctrl+F went to the browser's search";
  EXPECT_FALSE(Browser->SBTree->Focused()) << "the browser kept the keyboard";
  Application->OnIdle = {};
  if (AudioEditor) AudioEditor->Editor->AudioModified = false;
}

}  // namespace
}  // namespace kw
