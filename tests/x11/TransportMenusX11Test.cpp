// The transport buttons' menus on a real display: xdotool right-clicks the record button of
// the main window, the menu shows the recording filter checked, and a click on "Score" clears
// that bit only; the metronome button's menu checks the current sound and loads the one
// clicked.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "engine/Channel.h"
#include "engine/MetronomeChannel.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/SongContainers.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/main/MainWindowFixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11TransportMenus : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    UpdateVirtualWorkArea();
    SavedProgram = ProgramFolders.Program;
    ProgramFolders.Program = KW_PROGRAM_DIR "/";
  }
  void TearDown() override {
    if (Application) Application->OnIdle = {};
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    RecordFilter = 15;
    MetronomeSound = 1;
    ProgramFolders.Program = SavedProgram;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }

 public:
  // Runs while the menu's loop is idle: reads the checked items, then clicks the chosen one
  // with the real pointer; a menu still open ten seconds later is closed.
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open) return;
    if (Clicked) {
      if (std::chrono::steady_clock::now() > Deadline) CloseOpenQuickPopup();
      return;
    }
    TQuickPopupMenuWindow* w = open->WindowOf(Choice);
    if (!w) return;
    Clicked = true;
    Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Checked.clear();
    for (int32_t i = 0; i < open->Items()->Count(); ++i)
      if (open->Items()->Items(i)->Checked()) Checked.push_back(open->Items()->Items(i)->Caption());
    FlushWinBackend();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const TRect r = w->ItemScreenRect(Choice);
    Tool({"xdotool", "mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2),
          "click", "1"});
  }

 protected:
  // A real right click on the button, then the item chosen from inside the menu's loop.
  void RightClickAndChoose(TQuickBtn* btn, TMenuItem* item) {
    Choice = item;
    Clicked = false;
    Application->OnIdle = MakeEvent<&X11TransportMenus::Idle>(this);
    const TPoint c = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(c.X), std::to_string(c.Y), "click", "3"}).ExitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return Clicked && !IsQuickPopupOpen(); }, 12000)) << item->Caption();
    Application->OnIdle = {};
    PumpFor(100);
  }
  std::string SavedProgram;
  TMenuItem* Choice = nullptr;
  bool Clicked = false;
  std::chrono::steady_clock::time_point Deadline;
  std::vector<std::string> Checked;
  test::TScopedSettingsFile Settings;
};

TEST_F(X11TransportMenus, ARightClickOnRecordUnchecksScoreAndOneOnTheMetronomeChoosesTheBeep) {
  test::StartMainWindowAs(true);  // no hand-off socket nor audio device; the window is shown here
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  f.Show();
  PumpFor(300);
  ASSERT_TRUE(f.TransportToolBar->Visible());

  SetRecordFilter(15);
  RightClickAndChoose(f.RecBtn, f.Recfilter2Menu);
  EXPECT_EQ(Checked, (std::vector<std::string>{"Automation", "Score", "Audio", "Clips"}));
  EXPECT_EQ(RecordFilter, 1 | 4 | 8) << "bit 2 cleared, the others kept";
  EXPECT_FALSE(RecordArmed) << "the right click arms nothing";

  MetronomeSound = 0;
  RightClickAndChoose(f.MetronomeBtn, f.Met3Menu);
  EXPECT_EQ(Checked, std::vector<std::string>{"Hi-hat"});
  EXPECT_EQ(MetronomeSound, 2);
  ASSERT_NE(MetronomeChannel, nullptr);
  const std::string name = MetronomeChannel->Sample->FileName;
  EXPECT_EQ(name.substr(name.find_last_of('/') + 1), "Metronome3.wav");
  EXPECT_FALSE(f.MetronomeBtn->Down()) << "the right click does not switch the metronome";
}

}  // namespace
}  // namespace kw
