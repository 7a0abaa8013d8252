// The main window on a real display (the test command's Xvfb, 1600x900 at 144 dpi): the start
// maps one window of the program's title over the whole screen on a first run, a long
// operation's progress hints bring up the floating hint bar with its progress ring, a click on
// the bar's panel reaches the main window below it, and the bar is gone again seconds after.
// The launcher, started twice as a new user starts it, counts its runs and ends cleanly on a
// termination signal.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "platform/Registry.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/KwHintBarForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"
#include "ui/main/PluginWindowsInPlace.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "gui/base/QuickPopupMenu.h"
#include "x11/AudioEditorX11Steps.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

struct TMainClickLog {
  int Downs = 0;
  void Down(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++Downs; }
};

using X11MainWindow = test::TX11MainWindowFixture;

TEST_F(X11MainWindow, TheStartShowsItOverTheScreenAndALongOperationBringsTheFloatingBar) {
  test::StartMainWindowAs(false);
  ASSERT_NE(MainForm, nullptr);
  ASSERT_NE(KwHintBarForm, nullptr);
  PumpFor(300);

  // One window of the program's title, over the whole screen: a first run.
  const std::vector<std::string> mains = WindowsNamed("^Veldane 12$", false);
  ASSERT_EQ(mains.size(), 1u);
  const std::string geometry = Tool({"xdotool", "getwindowgeometry", "--shell", mains[0]}).Out;
  EXPECT_EQ(ShellValue(geometry, "X"), 0) << geometry;
  EXPECT_EQ(ShellValue(geometry, "Y"), 0) << geometry;
  EXPECT_EQ(ShellValue(geometry, "WIDTH"), 1600) << geometry;
  EXPECT_EQ(ShellValue(geometry, "HEIGHT"), 900) << geometry;

  // The first run's arrangement: every tool bar but the third shortcut panel shown, the
  // transport panel beside the control bar in the top dock's first row, and the snap panel
  // after it there when the screen is wide enough for it, else in a row below (1600 pixels
  // at 144 dpi are 1067 units).
  for (int32_t tag = 0; tag < 11; ++tag)
    EXPECT_EQ(MainForm->ToolBars[tag]->Visible(), tag != 10) << tag;
  const TRect control = MainForm->ControlToolBar->BoundsRect(), transport = MainForm->TransportToolBar->BoundsRect(),
              snap = MainForm->RecordToolBar->BoundsRect();
  EXPECT_EQ(transport.Top, control.Top);
  EXPECT_GE(transport.Left, control.Right);
  if (transport.Right + snap.Width() <= MainForm->TopDockSite->ClientWidth()) {
    EXPECT_EQ(snap.Top, control.Top);
    EXPECT_GE(snap.Left, transport.Right);
  } else {
    EXPECT_GT(snap.Top, control.Top);
    EXPECT_LE(snap.Right, MainForm->TopDockSite->ClientWidth()) << "on the screen";
  }

  // The user works in the program: a click on its window (away from where the bar comes).
  ClickAt(800, 300);
  ASSERT_TRUE(PumpUntil([] { return Application->Active(); }));
  EXPECT_FALSE(MainForm->HintBarShown());

  // A long operation: two progress hints 60 ms apart.
  MainForm->ShowProgressHint(9, 20, "Working");
  EXPECT_FALSE(MainForm->HintBarShown()) << "a single progress hint is no long operation";
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  MainForm->ShowProgressHint(10, 20, "Working");
  const auto shownAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(MainForm->HintBarShown());
  ASSERT_TRUE(PumpUntil([&] { return WindowsNamed("^Hint bar$", true).size() == 1; }));
  FlushWinBackend();
  const TRect bar = KwHintBarForm->ContentRect();
  EXPECT_EQ(bar.Width(), 600) << "400 units at 144 dpi";
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("hint-bar", w, h, rgb));
  auto pixel = [&](int32_t x, int32_t y) {
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  // Half the ring is lit at level 10: the point 34 units left of its centre lies on the arc.
  EXPECT_EQ(pixel(bar.Left + 487, bar.Top + 61), 0xD9E1E5u);
  // The main window's hint label ends in a progress bar 60 units wide, half filled.
  const TPoint label = MainForm->InfoLabel->ClientToScreen({0, 0});
  const int32_t barRight = label.X + MainForm->InfoLabel->Width() - 3, middle = label.Y + MainForm->InfoLabel->Height() / 2;
  EXPECT_EQ(pixel(barRight - 90 + 20, middle), 0xD9E1E5u) << "filled";
  EXPECT_EQ(pixel(barRight - 20, middle), 0x2F4647u) << "the rest of the track";

  // The bar's panel lets a click through to the main window under it.
  TMainClickLog log;
  MainForm->WorkPanel->OnMouseDown = MakeEvent<&TMainClickLog::Down>(&log);
  // (at a point of the bar over the work panel, right of a browser docked at the left)
  const int32_t panelLeft = MainForm->WorkPanel->ClientToScreen({0, 0}).X;
  ClickAt(std::max(bar.Left + 100, panelLeft + 40), bar.Top + 60);
  EXPECT_TRUE(PumpUntil([&] { return log.Downs == 1; })) << "the press reached the main window";

  // A second after the operation the bar starts to fade, over five seconds: it goes between 5
  // and 7 s after (measured when it goes, so a late pump on a busy machine cannot miss it).
  const auto gone = shownAt + std::chrono::seconds(7);
  const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(gone - std::chrono::steady_clock::now()).count());
  EXPECT_TRUE(PumpUntil([] { return !MainForm->HintBarShown(); }, left));
  EXPECT_GE(std::chrono::steady_clock::now() - shownAt, std::chrono::seconds(5)) << "still there 5 s after";
  PumpFor(100);
  EXPECT_TRUE(WindowsNamed("^Hint bar$", true).empty()) << "unmapped";
}

// With shortcut panel 2 showing the audio editor button, a real click on it opens the audio
// editor in the main window's work panel; Ctrl+O and a sox sine's path typed into the open
// dialog load it, the view shows its background above the wave and the wave's colour on its
// centre row, a drag across tints the background as the selection and Ctrl+Z takes it back.
class X11MainWindowAudioEditor : public test::TAudioEditorSteps<test::TX11MainWindowFixture> {
 protected:
  // The audio editor button put on shortcut panel 2 from the panel's list, as the user does,
  // and a real click on it: the editor it opened, null when none did.
  TAudioEditorForm* ClickTheEditAudioButton() {
    if (!MainForm) return nullptr;
    TTarlomixMainForm& f = *MainForm;
    auto* edit = dynamic_cast<TQuickBtn*>(f.FindComponent("EditAudioBtn"));
    if (!edit) return nullptr;
    // The first run's arrangement fills the panels once the window shows: after it, the list.
    PumpFor(1000);
    if (!edit->Visible())
      for (int32_t i = 0; i < f.ShortcutListMenu->Items()->Count(); ++i) {
        TMenuItem* it = f.ShortcutListMenu->Items()->Items(i);
        if (it->Tag >= 0 && size_t(it->Tag) < f.ShortcutButtons.size() && f.ShortcutButtons[size_t(it->Tag)] == edit) {
          f.ShortcutListMenu->PopupComponent = f.ShortcutToolBar2;
          it->Click();
        }
      }
    if (!f.ShortcutToolBar2->Visible()) f.ShortcutToolBar2->SetVisible(true);
    PumpFor(300);
    EXPECT_TRUE(edit->Visible()) << "on " << (edit->Parent() ? edit->Parent()->Name() : std::string("nothing"));
    EXPECT_EQ(AudioEditor, nullptr);
    const TPoint at = edit->ClientToScreen({edit->Width() / 2, edit->Height() / 2});
    ClickAt(at.X, at.Y);
    EXPECT_TRUE(PumpUntil([] { return AudioEditor && AudioEditor->Visible(); }, 5000)) << "the editor opened";
    return AudioEditor && AudioEditor->Visible() ? AudioEditor : nullptr;
  }
  // A modal dialog runs its own loop: its keys come from a shell in the background. The key
  // opens it, the path is typed into it and Return closes it.
  bool TypeIntoDialog(const std::string& key, const std::string& path) {
    const std::string script = "(sleep 0.5; xdotool key " + key + "; sleep 2; xdotool type --delay 15 '" + path +
                               "'; sleep 0.5; xdotool key Return) >/dev/null 2>&1 &";
    return Tool({"sh", "-c", script}, "", false).ExitCode == 0;
  }
  // The largest sample value of a WAV file as sox reads it; -1 when sox cannot read it.
  double PeakOf(const std::string& wav) {
    const test::TToolResult r = Tool({"sh", "-c", "sox '" + wav + "' -n stat 2>&1"});
    const size_t at = r.Out.find("Maximum amplitude:");
    return r.ExitCode == 0 && at != std::string::npos ? std::stod(r.Out.substr(at + 18)) : -1.0;
  }
};

TEST_F(X11MainWindowAudioEditor, TheButtonOpensTheEditorInTheWorkPanelWhereAFileLoadsAndIsSelected) {
  if (!HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "xdotool or sox missing";
  test::TTempDir dir;
  const std::string sine = dir.File("sine.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", sine, "synth", "1", "sine", "1000", "vol",
                  "0.5"})
                .ExitCode,
            0);
  // The program's start hands plugin windows to the main window, as here.
  test::TPluginWindowsInPlace windows;
  StartMainWindow();
  TAudioEditorForm* form = ClickTheEditAudioButton();
  ASSERT_NE(form, nullptr);
  TTarlomixMainForm& f = *MainForm;
  EXPECT_EQ(form->Parent(), static_cast<TWinControl*>(f.WorkPanel));
  EXPECT_EQ(form->Caption(), "Audio editor");
  form->SetFocus();
  PumpFor(200);

  OpenSelectAndUndo(form, sine, "main-editor");
  form->Editor->AudioModified = false;
}

// After the audio editor's save dialog closed, its keys still reach it: a click in its view
// gives it the keyboard, Ctrl+O loads a 0.5-amplitude sine, a drag and Ctrl+N normalize it,
// Ctrl+S saves it through its dialog as "undone.wav"; then Ctrl+Z undoes the normalizing in the
// editor and Ctrl+S opens the editor's dialog again, which saves the sample as it now is. The
// project is never saved: both files are WAVs, and the project keeps its name.
TEST_F(X11MainWindowAudioEditor, CtrlZAndCtrlSReachTheEditorAfterItsSaveDialogClosed) {
  if (!HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "xdotool or sox missing";
  test::TTempDir dir;
  const std::string sine = dir.File("sine.wav"), undone = dir.File("undone.wav"), again = dir.File("again.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", sine, "synth", "1", "sine", "1000", "vol",
                  "0.5"})
                .ExitCode,
            0);
  test::TPluginWindowsInPlace windows;
  StartMainWindow();
  TAudioEditorForm* form = ClickTheEditAudioButton();
  ASSERT_NE(form, nullptr);
  const std::string project = MainForm->ProjectDisplayName;
  TMEnvEditor* ed = form->Editor;
  // The keyboard comes from a click in the view, as the user gives it.
  const TPoint view = ed->EnvVisual->ClientToScreen({ed->EnvVisual->Width() / 2, ed->EnvVisual->Height() / 2});
  ClickAt(view.X, view.Y);
  PumpFor(200);
  ASSERT_TRUE(OpenByCtrlO(form, sine, "Audio editor - sine")) << form->Caption();
  PumpFor(500);
  ASSERT_TRUE(DragAcross(ed));
  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+n"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return ed->AudioModified; }, 5000)) << "Ctrl+N normalized";

  ASSERT_TRUE(TypeIntoDialog("ctrl+s", undone));
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(undone) && PeakOf(undone) > 0.9; }, 20000))
      << "Ctrl+S saved the normalized sample, peak " << PeakOf(undone);
  PumpFor(500);

  // The dialog is gone: the editor's keys are its own again.
  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+z"}).ExitCode, 0);
  PumpFor(500);
  ASSERT_TRUE(TypeIntoDialog("ctrl+s", again));
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(again) && PeakOf(again) > 0; }, 20000))
      << "the second Ctrl+S saved no sample";
  EXPECT_NEAR(PeakOf(again), 0.5, 0.01) << "Ctrl+Z undid the normalizing in the editor";
  EXPECT_GT(PeakOf(undone), 0.9) << "the first file stays as saved";
  EXPECT_EQ(MainForm->ProjectDisplayName, project) << "the project was not saved";
  form->Editor->AudioModified = false;
}

// The transport panel under the real pointer: play lights the play button in the pattern
// mode's colour, the pattern/song switch turns it to the song mode's, stop greys it.
TEST_F(X11MainWindow, ClicksOnTheTransportButtonsPlaySwitchAndStopAndShowOnThePlayButton) {
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  SetPlayMode(0, 0);
  TTarlomixMainForm& f = *MainForm;
  ASSERT_TRUE(f.StartBtn && f.PatBtn && f.StopBtn);
  ASSERT_TRUE(f.TransportToolBar->Visible());

  auto clickOn = [&](TQuickBtn* btn) {
    const TPoint centre = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
    ClickAt(centre.X, centre.Y);
  };
  // The play button's pixels of a colour (0xRRGGBB) in the root window's screenshot.
  auto startPixels = [&](uint32_t rgbColour, const char* shot) {
    FlushWinBackend();
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!RootScreenshot(shot, w, h, rgb)) return -1;
    const TPoint at = f.StartBtn->ClientToScreen({0, 0});
    int count = 0;
    for (int32_t y = std::max(at.Y, 0); y < std::min(at.Y + f.StartBtn->Height(), h); ++y)
      for (int32_t x = std::max(at.X, 0); x < std::min(at.X + f.StartBtn->Width(), w); ++x) {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
        if (((uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2]) == rgbColour) ++count;
      }
    return count;
  };
  EXPECT_GT(startPixels(0xB9BFC3, "stopped"), 0) << "grey while stopped";
  EXPECT_EQ(startPixels(0xFFA04A, "stopped-no-pattern-colour"), 0);

  clickOn(f.StartBtn);
  EXPECT_TRUE(PumpUntil([] { return PlayState != 0; }));
  PumpFor(200);
  EXPECT_GT(startPixels(0xFFA04A, "playing-pattern"), 0) << "the pattern mode's colour";

  clickOn(f.PatBtn);
  EXPECT_TRUE(PumpUntil([] { return SongMode == 1; }));
  PumpFor(200);
  EXPECT_NE(PlayState, 0);
  EXPECT_GT(startPixels(0xB1E758, "playing-song"), 0) << "the song mode's colour";
  EXPECT_EQ(startPixels(0xFFA04A, "playing-song-no-pattern-colour"), 0);

  clickOn(f.StopBtn);
  EXPECT_TRUE(PumpUntil([] { return PlayState == 0; }));
  PumpFor(200);
  EXPECT_GT(startPixels(0xB9BFC3, "stopped-again"), 0) << "grey again";
  EXPECT_EQ(startPixels(0xB1E758, "stopped-no-song-colour"), 0);
}

// The tempo wheel under the real pointer: a notch of the X wheel over the whole BPM moves
// the tempo by one BPM, over the last digit by a thousandth, and the wheel shows it.
TEST_F(X11MainWindow, NotchesOnTheTempoWheelMoveTheDigitUnderThePointer) {
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  TVectorMultiDigiWheel* wheel = MainForm->TempoSelect;
  ASSERT_TRUE(wheel && wheel->Visible());
  SetTempo(120.0, true);
  ASSERT_TRUE(PumpUntil([&] { return wheel->Value() == 120000; }));
  // From the right end of the text (3 scaled pixels inside the wheel), in units of the zones'
  // a = the width of ".000" / 3.8.
  const double a = MainForm->TempoFractionWidth / 3.8;
  auto notch = [&](double fromRight, const char* button) {
    const int32_t x = wheel->Width() - 1 - ControlDispMetrics(wheel).ScaleInt(3) - int32_t(fromRight * a);
    const TPoint at = wheel->ClientToScreen({x, wheel->Height() / 2});
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y)}).ExitCode, 0);
    PumpFor(100);
    ASSERT_EQ(Tool({"xdotool", "click", button}).ExitCode, 0);
    PumpFor(150);
  };
  notch(3.6, "4");
  EXPECT_TRUE(PumpUntil([] { return SongTempoMilli == 121000; })) << SongTempoMilli;
  notch(0.5, "5");
  EXPECT_TRUE(PumpUntil([] { return SongTempoMilli == 120999; })) << SongTempoMilli;
  EXPECT_EQ(wheel->Value(), 120999);
  EXPECT_EQ(wheel->Caption(), "120.999");
}

TEST_F(X11MainWindow, TheLauncherCountsItsRunsAndEndsOnATerminationSignal) {
  test::TScopedHome home;
  // As a new user starts it: the settings go where the user's home has them.
  test::TScopedEnv settingsEnv("KW_SETTINGS_FILE", nullptr);
  const std::string settingsFile = RegistryFilePath(TRegRoot::CurrentUser);
  for (int run = 1; run <= 2; ++run) {
    test::TRunningProgram program;
    ASSERT_TRUE(StartLauncher(program)) << program.Seen;
    if (run == 1) {
      EXPECT_TRUE(PumpUntil([&] { return WindowsNamed("^Veldane 12$", true).size() == 1; }, 10000));
      const std::vector<std::string> mains = WindowsNamed("^Veldane 12$", true);
      if (mains.size() == 1) {
        const std::string geometry = Tool({"xdotool", "getwindowgeometry", "--shell", mains[0]}).Out;
        EXPECT_EQ(ShellValue(geometry, "WIDTH"), 1600) << geometry;
        EXPECT_EQ(ShellValue(geometry, "HEIGHT"), 900) << geometry;
      }
    }
    EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
    setenv("KW_SETTINGS_FILE", settingsFile.c_str(), 1);
    ResetRegistryCache();
    EXPECT_EQ(TQuickRegIniFile(SettingsKeyPath).ReadInteger("General", "Run counter", -1), run) << settingsFile;
    unsetenv("KW_SETTINGS_FILE");
  }
}

}  // namespace
}  // namespace kw
