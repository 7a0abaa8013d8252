// The main window's Open command on a real display (the test command's Xvfb at 144 dpi): the
// program's own open dialog comes up with its favourites bar; xdotool types a damaged copy's
// path and Return: the file is refused with one message and the window keeps its title; the
// good project typed the same way opens and names the window.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/WPControl.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class X11ProjectOpen : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  }
  void TearDown() override {
    Idle.Stop();
    ShutDownMainWindow();
    ProgramFolders = SavedFolders;
    SetUserQuestions(nullptr);
    SetModelHooks(nullptr);
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }

 public:
  static TFileDialogForm* OpenDialogForm() { return dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm()); }
  // The File menu's Open, answered by typing the path into the dialog's name and Return.
  void OpenByTyping(const std::string& path) {
    std::vector<std::function<bool()>> steps = {
        [this] {
          TFileDialogForm* form = OpenDialogForm();
          const TPoint p = form->FileNameEdit->ClientToScreen({form->FileNameEdit->Width() / 2, 4});
          Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
          // The favourites bar's panel, between its label and its folder list.
          TControl *label = nullptr, *list = nullptr, *panel = nullptr;
          for (int32_t i = 0; i < form->ControlCount(); ++i)
            if (form->Controls(i)->Name() == "FavPanel") panel = form->Controls(i);
          if (auto* bar = dynamic_cast<TWinControl*>(panel))
            for (int32_t i = 0; i < bar->ControlCount(); ++i) {
              if (dynamic_cast<TQuickLabel*>(bar->Controls(i))) label = bar->Controls(i);
              if (dynamic_cast<TQuickCombo*>(bar->Controls(i))) list = bar->Controls(i);
            }
          if (label && list) {
            const TPoint at = panel->ClientToScreen(
                {(label->BoundsRect().Right + list->BoundsRect().Left) / 2, panel->Height() / 2});
            PanelPixel = RootPixel("open-dialog", at.X, at.Y);
          }
          return true;
        },
        [path] {
          TFileDialogForm* form = OpenDialogForm();
          if (form->FileNameEdit->Text() != path) {
            form->FileNameEdit->SetText("");
            Tool({"xdotool", "type", "--delay", "20", path});
            return false;
          }
          Tool({"xdotool", "key", "--clearmodifiers", "Return"});
          return true;
        },
    };
    Idle.Start([] { return static_cast<TCustomForm*>(OpenDialogForm()); }, std::move(steps));
    TMenuItem* open = nullptr;
    for (int32_t i = 0; i < MainForm->FileMenu->Count(); ++i)
      if (MainForm->FileMenu->Items(i)->Caption() == "&Open...") open = MainForm->FileMenu->Items(i);
    ASSERT_NE(open, nullptr);
    open->Click();
    Idle.Stop();
    EXPECT_EQ(Idle.Done(), Idle.Count()) << "every step ran";
  }
  size_t WindowsNamed(const std::string& pattern) {
    std::istringstream out(Tool({"xdotool", "search", "--name", pattern}).Out);
    size_t n = 0;
    for (std::string line; std::getline(out, line);) n += !line.empty();
    return n;
  }

  test::TIdleSteps Idle;
  uint32_t PanelPixel = 0;
  // Kept until after the shutdown, which saves the settings.
  test::TScopedHome Home;
  test::TScopedSettingsFile Settings;
  test::TTempDir Dir;
  // The hand-off socket of the standalone start lives in a folder of the test's own.
  test::TScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Home.Path()};
  TProgramFolders SavedFolders = ProgramFolders;
};

TEST_F(X11ProjectOpen, ADamagedCopyIsRefusedAndTheProjectNamesTheWindow) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  ProgramFolders.Program = Dir.Path() + "/prog/";
  fs::create_directories(ProgramFolders.Program + "Data/Projects");
  ShuttingDown = false;
  Hosted = false;
  CreateSongContainers();
  SetModelHooks(&WindowHooks());
  StartEngine();
  ASSERT_NE(MainForm, nullptr);
  SetUserQuestions(&ControlQuestions());
  PumpFor(300);
  ASSERT_EQ(WindowsNamed("^Veldane 12$"), 1u);

  SetTempo(123.0, false);
  const std::string beat = Dir.File("beat.kwp"), damaged = Dir.File("beat copy.kwp");
  ASSERT_EQ(KwPSaveToFile(beat, kwpProject, nullptr, true), kKwPDone);
  std::ifstream in(beat, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  SetTempo(140.0, false);

  {
    test::TScriptedMsgBox box;
    OpenByTyping(damaged);
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].rfind("Error|The file |", 0), 0u) << box.Shown[0];
  }
  EXPECT_EQ(PanelPixel, 0x31373Bu) << std::hex << PanelPixel;
  EXPECT_EQ(SongTempo, 140.0);
  PumpFor(200);
  EXPECT_EQ(WindowsNamed("^Veldane 12$"), 1u) << "the title is kept";

  OpenByTyping(beat);
  EXPECT_EQ(SongTempo, 123.0);
  EXPECT_TRUE(PumpUntil([&] { return WindowsNamed("^beat.kwp - Veldane 12$") == 1; }));
  EXPECT_EQ(MainForm->CaptionLabel->Caption(), "beat.kwp");
}

}  // namespace
}  // namespace kw
