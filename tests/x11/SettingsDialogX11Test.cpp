// The Settings dialog on a real display at 144 dpi: F10 in the main window maps it with the
// MIDI page's title and its tab in the page colour; clicks on the tabs switch pages and the
// title, and a click on a box of the General page is kept in the settings at once; the Help
// menu's About page floats the skin's logo over the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/NewMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "song/ModelHooks.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "gui/controls/QuickMemo.h"
#include "song/ProjectSettings.h"
#include "ui/settings/SettingsAboutPage.h"
#include "ui/settings/SettingsForm.h"
#include "x11/X11MenuPick.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11SettingsDialog : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // The main window at 144 dpi as the start shows it (no hand-off socket nor audio device),
  // with the settings store, on a 1400 x 900 area.
  void StartProgram() {
    ApplyDispMetrics(144, 144, 0, 144, 0);
    test::StartMainWindowAs(true);
    ASSERT_NE(MainForm, nullptr);
    CreateSettingsStore();
    MainForm->SetBounds(0, 0, 1400, 900);
    MainForm->Show();
  }
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(300);
  }
  void ClickOn(TControl* c, int32_t x, int32_t y) {
    const TPoint p = c->ClientToScreen({x, y});
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"}).ExitCode, 0);
    PumpFor(300);
  }
  // Whether a pixel of the control's area on the screen has that colour (0xRRGGBB).
  static bool ShowsColour(const std::string& shotName, TControl* c, uint32_t rgb) {
    FlushWinBackend();
    const test::TScreenShot shot = RootShot(shotName);
    const TPoint o = c->ClientToScreen({0, 0});
    for (uint32_t p : shot.Crop(TRect{o.X, o.Y, o.X + c->Width(), o.Y + c->Height()}))
      if (p == rgb) return true;
    return false;
  }
  test::TScopedSettingsFile Settings;
};

TEST_F(X11SettingsDialog, F10ShowsTheMIDIPageATabClickTheLogAndABoxClickIsKept) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  PumpFor(300);
  ASSERT_NE(MIDIForm, nullptr);
  EXPECT_TRUE(WindowsNamed("Settings - .*", true).empty()) << "hidden until asked for";

  // F10 where the user works.
  ClickOn(MainForm, 700, 450);
  Key("F10");
  ASSERT_TRUE(PumpUntil([] { return MIDIForm->Visible(); }));
  PumpFor(300);
  EXPECT_EQ(WindowsNamed("Settings - MIDI input / output devices", true).size(), 1u);
  TQuickSheetSelector* tabs = MIDIForm->SheetSelect;
  EXPECT_TRUE(ShowsColour("midi", tabs->GetBtn(spMIDI), 0x30A0FF)) << "the MIDI tab's text in its page colour";

  // A click on the Debug tab.
  TQuickBtn* debug = tabs->GetBtn(spDebug);
  ClickOn(debug, debug->Width() / 2, debug->Height() / 2);
  EXPECT_EQ(MIDIForm->ActivePage(), spDebug);
  EXPECT_EQ(WindowsNamed("Settings - Debugging log", true).size(), 1u);
  EXPECT_TRUE(ShowsColour("debug", debug, 0xBCFF40)) << "the Debug tab's text in its page colour";
  EXPECT_FALSE(ShowsColour("debug2", tabs->GetBtn(spMIDI), 0x30A0FF)) << "the MIDI tab no longer active";

  // The General page, and a click on "Show startup splash screen".
  TQuickBtn* general = tabs->GetBtn(spGeneral);
  ClickOn(general, general->Width() / 2, general->Height() / 2);
  ASSERT_EQ(MIDIForm->ActivePage(), spGeneral);
  TVectorCheckBox* splash = MIDIForm->Box("SplashBox");
  ASSERT_NE(splash, nullptr);
  ASSERT_TRUE(splash->Checked());
  ClickOn(splash, splash->Height() / 2, splash->Height() / 2);
  EXPECT_FALSE(splash->Checked());
  EXPECT_FALSE(ReadSettingBool(kSettingsSection, "SplashBox", true)) << "kept the moment it changed";

  // F10 with the dialog in front shows the MIDI page; once more closes it.
  Key("F10");
  EXPECT_EQ(MIDIForm->ActivePage(), spMIDI);
  Key("F10");
  EXPECT_TRUE(PumpUntil([] { return !MIDIForm->Visible(); }));
  EXPECT_TRUE(WindowsNamed("Settings - .*", true).empty());
}

TEST_F(X11SettingsDialog, F11ShowsTheCreditsAndTypedTitleGoesToTheProject) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  PumpFor(300);
  ASSERT_NE(MIDIForm, nullptr);
  ProjectSettings.Title.clear();
  ProjectSettings.ShowInfoOnOpening = false;

  ClickOn(MainForm, 700, 450);
  Key("F11");
  ASSERT_TRUE(PumpUntil([] { return MIDIForm->Visible(); }));
  PumpFor(300);
  EXPECT_EQ(WindowsNamed("Settings - Project credits", true).size(), 1u);
  TControl* title = MIDIForm->TitleEdit;
  FlushWinBackend();
  const TPoint o = title->ClientToScreen({0, 0});
  const TRect area{o.X, o.Y, o.X + title->Width(), o.Y + title->Height()};
  const std::vector<uint32_t> before = RootShot("empty").Crop(area);

  // The user clicks the title's edit and types.
  ClickOn(title, title->Width() / 2, title->Height() / 2);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "30", "Night drive"}).ExitCode, 0);
  PumpFor(500);
  EXPECT_EQ(ProjectSettings.Title, "Night drive");
  EXPECT_TRUE(ProjectSettings.ShowInfoOnOpening) << "credits written are shown on opening";
  EXPECT_TRUE(MIDIForm->ShowInfoBox->Checked());
  FlushWinBackend();
  EXPECT_NE(RootShot("typed").Crop(area), before) << "the typed text is drawn";
  Key("F11");
  EXPECT_TRUE(PumpUntil([] { return !MIDIForm->Visible(); }));
  ProjectSettings.Title.clear();
}

TEST_F(X11SettingsDialog, TheProjectInfoButtonOpensTheCreditsAndIsDrawnPressedWhileTheyShow) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  MainForm->ShortcutToolBar2->SetVisible(true);
  PumpFor(300);
  ASSERT_NE(MIDIForm, nullptr);
  TQuickBtn* btn = ProjectInfoButton();
  ASSERT_NE(btn, nullptr);
  ASSERT_TRUE(btn->Visible() && MainForm->ShortcutToolBar2->Visible());
  const TPoint away = MainForm->ClientToScreen({700, 600});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(away.X), std::to_string(away.Y)}).ExitCode, 0);
  PumpFor(300);
  FlushWinBackend();
  const TPoint o = btn->ClientToScreen({0, 0});
  const TRect area{o.X, o.Y, o.X + btn->Width(), o.Y + btn->Height()};
  ASSERT_GE(o.X, 0);
  ASSERT_GE(o.Y, 0);
  const std::vector<uint32_t> up = RootShot("info-up").Crop(area);

  // The user clicks the button: the credits page maps and the button stays down.
  ClickOn(btn, btn->Width() / 2, btn->Height() / 2);
  ASSERT_TRUE(PumpUntil([] { return MIDIForm->Visible(); }));
  PumpFor(300);
  EXPECT_EQ(WindowsNamed("Settings - Project credits", true).size(), 1u);
  EXPECT_TRUE(btn->Down());
  // The dialog moved below the tool bars, as a user would, so the button shows and takes clicks.
  MIDIForm->SetTop(area.Bottom + 40);
  PumpFor(300);
  // The pointer away, so what is read is the button's state, not its hover.
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(away.X), std::to_string(away.Y)}).ExitCode, 0);
  PumpFor(300);
  FlushWinBackend();
  const std::vector<uint32_t> down = RootShot("info-down").Crop(area);
  EXPECT_NE(down, up) << "drawn pressed";

  // Once more: the dialog goes and the button is drawn as before.
  ClickOn(btn, btn->Width() / 2, btn->Height() / 2);
  EXPECT_TRUE(PumpUntil([] { return !MIDIForm->Visible(); }));
  EXPECT_TRUE(WindowsNamed("Settings - .*", true).empty());
  EXPECT_FALSE(btn->Down());
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(away.X), std::to_string(away.Y)}).ExitCode, 0);
  PumpFor(300);
  FlushWinBackend();
  EXPECT_EQ(RootShot("info-up2").Crop(area), up) << "drawn up again";
}

// "About..." of the Help menu: the dialog maps with the About page, and the skin's logo floats
// over the page where the user sees it, though the dialog comes up after the page started.
TEST_F(X11SettingsDialog, TheHelpMenusAboutShowsTheSkinsLogoOverTheDialog) {
  // The program folder of the build, as the program's start finds it beside the library.
  struct TProgramBack {
    std::string Saved = ProgramFolders.Program;
    ~TProgramBack() { ProgramFolders.Program = Saved; }
  } programBack;
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  TTarlomixMainForm& f = *MainForm;
  PumpFor(300);
  ASSERT_NE(MIDIForm, nullptr);
  ASSERT_NE(f.NewMainMenu, nullptr);
  ASSERT_EQ(f.NewMainMenu->Items().size(), 7u);
  const TNewMenuItem& help = f.NewMainMenu->Items()[6];
  ASSERT_EQ(help.Caption, "HELP");
  test::TX11MenuPick pick{[](TPoint p) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }};
  pick.Arm(f.AboutMenu);
  const TPoint at = f.NewMainMenu->ClientToScreen({(help.Left + help.Right) / 2, f.NewMainMenu->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y), "click", "1"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return pick.Done(); }, 12000));
  pick.Disarm();
  ASSERT_TRUE(PumpUntil([] { return MIDIForm->Visible(); }));
  EXPECT_EQ(MIDIForm->ActivePage(), spAbout);
  EXPECT_EQ(WindowsNamed("Settings - About Veldane", true).size(), 1u);
  ASSERT_TRUE(MIDIForm->About->LogoShown()) << "the default skin's logo, drawn by the build";
  // The logo's middle shows the picture, not the page beside it.
  const auto logoShows = [] {
    FlushWinBackend();
    const test::TScreenShot shot = RootShot("about-logo");
    const TRect r = MIDIForm->About->LogoRect();
    const int32_t y = (r.Top + r.Bottom) / 2;
    return shot.Pixel((r.Left + r.Right) / 2, y) != shot.Pixel(r.Left - 20, y);
  };
  EXPECT_TRUE(PumpUntil(logoShows, 5000)) << "the logo stands over the dialog";
  // Around each wheel the page shows, not a box of its own.
  FlushWinBackend();
  const test::TScreenShot shot = RootShot("about-wheels");
  for (TQuickPaintBox* wheel : MIDIForm->About->Wheels) {
    const TPoint corner = wheel->ClientToScreen({1, 1});
    EXPECT_EQ(shot.Pixel(corner.X, corner.Y), shot.Pixel(corner.X - 6, corner.Y)) << wheel->Name();
  }
  Key("F10");
  EXPECT_EQ(MIDIForm->ActivePage(), spMIDI);
  EXPECT_FALSE(MIDIForm->About->LogoShown());
  MIDIForm->Close();
  PumpFor(300);
}

// "(none)" chosen with the pointer from the audio page's output list: the output closes, its
// buffer controls go, and the choice is kept in the settings at once for the next start.
TEST_F(X11SettingsDialog, NoneChosenFromTheOutputListClosesTheOutputAndIsKept) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  PumpFor(300);
  ASSERT_NE(MIDIForm, nullptr);
  Hosted = false;  // a standalone start's list: the devices, "-" and "(none)"
  BuildOutputDeviceList();
  const int32_t none = FindOutput(okClosed, "(none)");
  ASSERT_GE(none, 0);

  ClickOn(MainForm, 700, 450);
  Key("F10");
  ASSERT_TRUE(PumpUntil([] { return MIDIForm->Visible(); }));
  TQuickBtn* audio = MIDIForm->SheetSelect->GetBtn(spAudio);
  ClickOn(audio, audio->Width() / 2, audio->Height() / 2);
  ASSERT_EQ(MIDIForm->ActivePage(), spAudio);
  test::TX11MenuPick pick{[](TPoint p) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }};
  pick.Arm(nullptr, "(none)");
  TQuickCombo* output = MIDIForm->AudioOutSelect;
  const TPoint at = output->ClientToScreen({output->Width() / 2, output->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y), "click", "1"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return pick.Done(); }, 12000));
  pick.Disarm();
  PumpFor(300);
  EXPECT_EQ(output->Caption(), "(none)");
  EXPECT_EQ(OutputKind(), okClosed);
  EXPECT_FALSE(MIDIForm->BufLSlider->Visible());
  EXPECT_EQ(SettingsStore->ReadString("Devices\\Audio output", "Device name", ""), OutputDeviceName(none));
  MIDIForm->Close();
  PumpFor(300);
  OutputList.clear();
  SelectedOutput = -1;
}

}  // namespace
}  // namespace kw
