// The browser's rows dragged out and files dropped onto the browser, in the main window under
// the headless backend: a row's drag picture is the row on a darkened background, sized by the
// row; a file offered as a move onto a folder's row is copied into that folder under a unique
// name while the source stays; a project file's row takes nothing; other drops show the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "core/DebugLog.h"
#include "core/HintBar.h"
#include "gui/base/DIB.h"
#include "gui/base/FileDropSource.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinDropTarget.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "support/FakeDragOut.h"
#include "ui/browser/BrowserFixture.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class BrowserDrag : public test::TBrowserFixture {
 protected:
  void TearDown() override {
    SetFileDragOut(fKept);
    test::TBrowserFixture::TearDown();
  }
  static void Pump() {
    Application->ProcessMessages();
    MainForm->ProcessMessageQueue();
    Application->ProcessMessages();
  }
  // The browser with Drums/kick.wav, Drums/snare.wav and beat.kwp, Drums open; a kick.wav
  // outside every browser folder; the fake other program installed.
  void SetUpFiles() {
    ShowBrowserWith({"Drums/kick.wav", "Drums/snare.wav", "beat.kwp"});
    ASSERT_NE(Browser, nullptr);
    Pump();
    Drums = Top("Drums");
    ASSERT_NE(Drums, nullptr);
    Browser->SBTree->SetExpanded(Drums, true);
    Pump();
    Outside = Dir.File("Other/kick.wav");
    fs::create_directories(fs::path(Outside).parent_path());
    std::ofstream(Outside) << "outside";
    fKept = SetFileDragOut(&Bridge);
  }
  // The shown row of a path below the test folder (null none).
  TVirtualNode* Row(const std::string& path) {
    for (TVirtualNode* n = Browser->SBTree->GetFirstVisible(); n; n = Browser->SBTree->GetNextVisible(n))
      if (Browser->Model().Info(n) && Browser->Model().Info(n)->Path == Dir.File(path)) return n;
    return nullptr;
  }
  TPoint RowPoint(TVirtualNode* node) {
    const TRect r = Browser->SBTree->GetDisplayRect(node);
    return Browser->SBTree->ClientToScreen({r.Left + 40, (r.Top + r.Bottom) / 2});
  }
  std::vector<std::string> DrumsFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Dir.File("Data/Patches/Drums"))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TFakeDragOut Bridge;
  TVirtualNode* Drums = nullptr;
  std::string Outside;

 private:
  TFileDragOut* fKept = nullptr;
};

TEST(BrowserDragImage, IsTheRowAndSixteenHeldTo160To1024AtTheScaleAndOne) {
  struct TCase {
    int32_t Row;
    float Scale;
    int32_t Width;
  } cases[] = {{100, 1.0f, 161}, {100, 1.5f, 241}, {144, 1.0f, 161}, {145, 1.0f, 162},
               {300, 1.0f, 317}, {300, 2.0f, 321}, {2000, 1.0f, 1025}, {2000, 1.5f, 1537}};
  for (const TCase& c : cases)
    EXPECT_EQ(BrowserDragImageWidth(c.Row, c.Scale), c.Width) << c.Row << " at " << c.Scale;
}

TEST_F(BrowserDrag, ARowsPictureIsTwoTallerOnADarkenedBackgroundAndStartsNoDrag) {
  SetUpFiles();
  TVirtualNode* kick = Row("Data/Patches/Drums/kick.wav");
  ASSERT_NE(kick, nullptr);
  const TRect row = Browser->SBTree->GetDisplayRect(kick, false);
  TDIB picture;
  ASSERT_TRUE(Browser->DragNode(kick, 0, &picture));
  EXPECT_EQ(picture.GetHeight(), row.Bottom - row.Top + 2);
  EXPECT_GE(picture.GetWidth(), 161);
  // The border above the row shows the item background darkened by 7.
  const uint32_t dark = SwapRB(ColorAdd(SBColor(10), -7)) & 0xFFFFFF;
  EXPECT_EQ(picture.GetPixel(picture.GetWidth() - 1, 0) & 0xFFFFFF, dark);
  EXPECT_EQ(Bridge.Begins, 0) << "with a picture given nothing is dragged";
  // Folders are never dragged.
  EXPECT_FALSE(Browser->DragNode(Drums, 0, &picture));
}

TEST_F(BrowserDrag, AMoveOntoAFolderCopiesUnderAUniqueNameAndOtherDropsShowTheFile) {
  SetUpFiles();
  struct TCase {
    const char* Name;
    const char* Onto;  // the row dropped on
    int32_t Offered, Effect;
    std::vector<std::string> Drums;  // the folder's files afterwards
    const char* Focused;             // the focused row's path afterwards (null: as it was)
  } cases[] = {
      {"a move onto a file row of Drums", "Data/Patches/Drums/snare.wav", DROPEFFECT_MOVE, DROPEFFECT_MOVE,
       {"kick.wav", "kick_2.wav", "snare.wav"}, "Data/Patches/Drums/kick_2.wav"},
      {"a move onto the Drums row", "Data/Patches/Drums", DROPEFFECT_MOVE, DROPEFFECT_MOVE,
       {"kick.wav", "kick_2.wav", "kick_3.wav", "snare.wav"}, "Data/Patches/Drums/kick_3.wav"},
      {"a move onto a project's row", "Data/Patches/beat.kwp", DROPEFFECT_MOVE, DROPEFFECT_NONE,
       {"kick.wav", "kick_2.wav", "kick_3.wav", "snare.wav"}, nullptr},
      {"a copy onto the Drums row (shown)", "Data/Patches/Drums", DROPEFFECT_COPY, DROPEFFECT_COPY,
       {"kick.wav", "kick_2.wav", "kick_3.wav", "snare.wav"}, "Data/Patches/Drums/kick_2.wav"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearDebugLog();
    const std::string focusedBefore = Browser->Model().Info(Browser->SBTree->FocusedNode())
                                          ? Browser->Model().Info(Browser->SBTree->FocusedNode())->Path
                                          : std::string();
    TVirtualNode* onto = Row(c.Onto);
    ASSERT_NE(onto, nullptr);
    const TPoint at = RowPoint(onto);
    // The copy drops a file the browser holds, which it then shows.
    const std::string dropped = c.Offered == DROPEFFECT_COPY ? Dir.File(c.Focused) : Outside;
    DeviceDragEnter({dropped});
    EXPECT_EQ(DeviceDragOver(at, c.Offered), c.Offered);
    EXPECT_EQ(DeviceDragDrop(at, c.Offered), c.Effect);
    Pump();
    EXPECT_EQ(DrumsFiles(), c.Drums);
    EXPECT_TRUE(fs::exists(Outside)) << "the source stays";
    const TSBNodeInfo* focused = Browser->Model().Info(Browser->SBTree->FocusedNode());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Path, c.Focused ? Dir.File(c.Focused) : focusedBefore);
    const std::vector<std::string> log = DebugLogLines();
    const bool copied = c.Offered == DROPEFFECT_MOVE && c.Effect != DROPEFFECT_NONE;
    const std::string line = copied ? "Copied " + dropped + " to " + Dir.File(c.Focused) +
                                          " in response to drop action on browser"
                                    : std::string();
    EXPECT_EQ(std::count(log.begin(), log.end(), line), copied ? 1 : 0);
    // Drums stays open for the next case.
    if (TVirtualNode* drums = Row("Data/Patches/Drums")) Browser->SBTree->SetExpanded(drums, true);
  }
}

// A press on a file row and the pointer pulled away: 8 pixels start nothing, 9 start the drag,
// which offers copy and link, with Alt a link only; released over the browser's own folder
// row, the row is refused (the drop target asked over it during the drag answers none, where
// the same file from elsewhere is taken) and nothing is copied. The drag's loop runs the
// scripted steps while it waits, on the fake clock so that no timer keeps it busy.
TEST_F(BrowserDrag, NinePixelsStartTheDragAltOffersALinkAndTheBrowserRefusesItsOwnRow) {
  SetUpFiles();
  TVirtualNode* kick = Row("Data/Patches/Drums/kick.wav");
  ASSERT_NE(kick, nullptr);
  const TPoint from = RowPoint(kick), onDrums = RowPoint(Drums);
  const std::vector<std::string> before = DrumsFiles();
  struct TCase {
    const char* Name;
    int32_t Pull;  // pixels down from the press
    bool Alt;
    int32_t Begins, Offered;
  } cases[] = {{"8 pixels", 8, false, 0, 0},
               {"9 pixels", 9, false, 1, kDropEffectCopy | kDropEffectLink},
               {"9 pixels across", -9, false, 1, kDropEffectCopy | kDropEffectLink},
               {"with Alt", 12, true, 1, kDropEffectLink}};
  UseFakeClock(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Bridge = test::TFakeDragOut{};
    ClearDebugLog();
    bool draggingSeen = false;
    headless::ClearScript();
    if (c.Alt) headless::Key(VK_MENU, true);
    headless::MouseMove(from.X, from.Y);
    headless::MouseButton(0, true);
    Pump();
    AdvanceFakeClockMs(1000);
    // A pull across moves the pointer sideways, the others down.
    const TPoint pulled = c.Pull < 0 ? TPoint{from.X - c.Pull, from.Y} : TPoint{from.X, from.Y + c.Pull};
    headless::MouseMove(pulled.X, pulled.Y);
    // Run by the drag's loop while it waits.
    headless::Script([&] { draggingSeen = BrowserDragging(); });
    // Without a drag the release stays where the pull ended: a longer way would start one.
    // Over the Drums row during the drag, the program's drop target is asked what it takes.
    const std::vector<std::string> dragged{Dir.File("Data/Patches/Drums/kick.wav")};
    int32_t answerDuring = -1;
    auto askOverDrums = [&] {
      DeviceDragEnter(dragged);
      const int32_t answer = DeviceDragOver(onDrums, kDropEffectCopy | kDropEffectLink);
      DeviceDragLeave();
      return answer;
    };
    if (c.Begins) {
      headless::Script([&] { headless::MouseMove(onDrums.X, onDrums.Y); });
      headless::Script([&] { answerDuring = askOverDrums(); });
      headless::Script([&] { headless::MouseMove(onDrums.X + 2, onDrums.Y + 1); });
    }
    headless::Script([] { headless::MouseButton(0, false); });
    Pump();
    // Without a drag nothing waits: the steps run here.
    for (int32_t i = 0; i < 20 && headless::ScriptLeft() > 0; ++i) {
      AdvanceFakeClockMs(16);
      WaitMessage();
      Pump();
    }
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    if (c.Alt) headless::Key(VK_MENU, false);
    Pump();
    EXPECT_EQ(Bridge.Begins, c.Begins);
    EXPECT_EQ(draggingSeen, c.Begins > 0);
    if (c.Begins) EXPECT_EQ(Bridge.Offered, c.Offered);
    EXPECT_EQ(Bridge.Files, c.Begins ? std::vector<std::string>{Dir.File("Data/Patches/Drums/kick.wav")}
                                     : std::vector<std::string>{});
    EXPECT_FALSE(BrowserDragging());
    if (c.Begins) {
      EXPECT_EQ(answerDuring, DROPEFFECT_NONE) << "the browser refuses its own row";
      // The same file offered from elsewhere is taken.
      EXPECT_NE(askOverDrums(), DROPEFFECT_NONE);
    }
    EXPECT_EQ(DrumsFiles(), before) << "the browser's own row is never copied onto it";
    const std::vector<std::string> log = DebugLogLines();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Copied "); }));
    if (TVirtualNode* drums = Row("Data/Patches/Drums")) Browser->SBTree->SetExpanded(drums, true);
    AdvanceFakeClockMs(1000);
  }
  headless::ClearScript();
  UseFakeClock(false);
}

}  // namespace
}  // namespace kw
