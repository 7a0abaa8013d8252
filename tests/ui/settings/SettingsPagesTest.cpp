// The Settings dialog's General, File and Info pages, opened from the main window's Options
// menu: what each row stores and what it reaches (the editors' scroll bars, the work-area
// splitter, the shared values the next start reads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "audio/WAVFiles.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/FileLocator.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "audio/SoundProcs.h"
#include "core/ShellTools.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "gui/controls/FolderDialog.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickStringGrid.h"
#include "gui/vcl/Screen.h"
#include "song/ProjectSettings.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/ExternalTools.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Graphics.h"
#include "gui/vcl/Menus.h"
#include "platform/Registry.h"
#include "platform/WinHeadless.h"
#include "platform/WinWindows.h"
#include "core/QuickRegIniFile.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/browser/BrowserFolders.h"
#include "ui/settings/SettingsAboutPage.h"
#include "ui/settings/SettingsForm.h"

namespace kw {
namespace {

// Each test makes a choice in the dialog through a menu item, a combo row, a box click or typed
// text, then checks the global it reaches and the copy that is stored. SettingsPages opens the
// dialog and undoes those effects in TearDown, because the globals and stored values outlive a
// single test. Rebuilding the form with DestroySettingsForm and CreateSettingsForm stands for the
// next run, which has nothing but stored values to show.
constexpr const char* kShared = "Software\\Quillmark\\Shared\\General";
// TearDown deletes exactly these names. A test that stores another value under kShared must add
// its name here, or the value stays for the tests that follow.
const char* const kSharedNames[] = {"Main PPI",         "Popups PPI",       "Toolbars PPI",     "Cursors PPI",
                                    "Rounded PPI",      "True PPI",         "PPI flags",        "Fancy animations",
                                    "Smoothing factor", "Input device type"};

// Returns what the command printed on standard output. The exit status is dropped, and a pipe that
// can't be opened gives an empty string, so a caller sees a failure only as unexpected text.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// A missing key or value gives -1, which keeps "nothing stored" apart from a stored 0, the value
// the "System" and "Main" scalings write.
int32_t Shared(const char* name) {
  TRegistry reg(TRegRoot::CurrentUser);
  if (!reg.OpenKeyReadOnly(kShared) || !reg.ValueExists(name)) return -1;
  return reg.ReadInteger(name);
}

// Gives each test a visible main window, a settings store and a settings form, and puts the shared
// globals back afterwards. The static helpers act on the global MainForm and MIDIForm, so they
// work only after SetUp has run.
class SettingsPages : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CreateSettingsStore();
    MainForm->SetVisible(true);
    Application->ProcessMessages();
    // A fatal failure in SetUp keeps the test body from running, so the tests may use MIDIForm
    // without checking it again.
    ASSERT_NE(MIDIForm, nullptr);
  }
  void TearDown() override {
    // The shared values are the next start's: none of them is left for the other tests.
    TRegistry reg(TRegRoot::CurrentUser);
    if (reg.OpenKey(kShared, false))
      for (const char* name : kSharedNames) reg.DeleteValue(name);
    // The globals go back to the values other tests start from: the animation test expects a
    // smoothing factor of 256 before the slider is let go, and the scroll bar test expects a
    // height of 21 at 96 dpi with the small bars off.
    SetInputDeviceType(0, 1);
    SetAnimationLevel(2);
    SetSmoothingFactor(256);
    EditorScrollBarSize = 21;
    // The tools are emptied in memory first and saved after that, so the stored list is emptied
    // too. The other way round would store the tools of the test that just ended.
    for (TToolItem& t : ExternalTools) t = TToolItem();
    SaveExternalTools();
    ExtraSearchFolders.clear();
    MainWindowFixture::TearDown();
    // Two tests change the display metrics, which are global, so they are reset for whichever test
    // runs next.
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // The Options menu's item of that name, clicked.
  static void OpenFromMenu(const std::string& name) {
    // The item is matched by its component name, not by the caption the user sees. The assertions
    // here return from this helper only: the calling test runs on after a failure, so a missing
    // item shows up as further failures there.
    TMenuItem* found = nullptr;
    for (int32_t i = 0; i < MainForm->OptionsMenu->Count(); ++i)
      if (MainForm->OptionsMenu->Items(i)->Name() == name) found = MainForm->OptionsMenu->Items(i);
    ASSERT_NE(found, nullptr) << name;
    found->Click();
    Application->ProcessMessages();
    ASSERT_TRUE(MIDIForm->Visible());
  }
  // Takes a row position and lets the combo translate it into its own value. The tests check the
  // stored result right after this call, so the change must be handled within it.
  static void Choose(TQuickCombo* combo, int32_t row) { combo->SetValue(combo->ItemIndexToValue(row), true); }
  // A click where the box is shown.
  static void ClickBox(TControl* box) {
    // Half the height is used for both coordinates, which lands near the left end, where the check
    // is. A box 20 high and 200 wide is clicked at (10, 10), not in the middle of its caption.
    const TPoint p = box->ClientToScreen({box->Height() / 2, box->Height() / 2});
    headless::Click(p.X, p.Y);
    Application->ProcessMessages();
  }
};

TEST_F(SettingsPages, TheGeneralPagesScalingsAreStoredForTheNextStart) {
  OpenFromMenu("GeneralSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  EXPECT_EQ(f.ActivePage(), spGeneral);
  EXPECT_EQ(GetWindowText(f.Handle()), "Settings - System / miscellaneous");
  EXPECT_EQ(f.MainScalingBox->Caption(), "System") << "nothing stored yet";
  // The stored number is the percentage of 96, so 150% gives 144 and 400% gives 384, while 0 means
  // following the system or the main scaling. The rows build on each other: "Thick lines" is
  // offered while the popups or toolbars are at 200% or more, and 200% on the rounded box alone
  // does not offer it. Rounded stays at 192, which the end of the test relies on.
  const struct {
    TQuickCombo* Box;
    int32_t Row;
    const char* Caption;
    const char* Name;
    int32_t Stored;
    bool Thick;  // "Thick lines" offered afterwards
  } rows[] = {
      {f.MainScalingBox, 3, "150%", "Main PPI", 144, false},
      {f.RoundedScalingBox, 2, "200%", "Rounded PPI", 192, false},
      {f.PopupScalingBox, 5, "200%", "Popups PPI", 192, true},
      {f.PopupScalingBox, 0, "Main", "Popups PPI", 0, false},
      {f.ToolbarScalingBox, 9, "400%", "Toolbars PPI", 384, true},
      {f.ToolbarScalingBox, 1, "100%", "Toolbars PPI", 96, false},
      {f.CursorScalingBox, 2, "125%", "Cursors PPI", 120, false},
      {f.MainScalingBox, 0, "System", "Main PPI", 0, false},
  };
  for (const auto& r : rows) {
    Choose(r.Box, r.Row);
    EXPECT_EQ(r.Box->Caption(), r.Caption) << r.Name;
    EXPECT_EQ(Shared(r.Name), r.Stored) << r.Caption;
    EXPECT_EQ(f.ThickPixelsBox->Enabled(), r.Thick) << r.Name << " " << r.Caption;
  }
  // The display's true density: the slider, its label and the advised scaling.
  const struct {
    // The slider stops at 72, so 60 is kept as 72. The advice is the nearest scaling step: 108
    // lies halfway between 96 (100%) and 120 (125%) and still gets 100%, while 110 gets 125%.
    // Below the first step the advice remains 100%.
    int32_t Given, Kept;
    const char* Advised;
  } ppis[] = {{60, 72, "100%"}, {110, 110, "125%"}, {108, 108, "100%"}, {150, 150, "150%"}, {400, 400, "400%"}};
  for (const auto& p : ppis) {
    f.TruePPISlider->SetValue(p.Given, true);
    EXPECT_EQ(f.TruePPISlider->Value(), p.Kept) << p.Given;
    EXPECT_EQ(Shared("True PPI"), p.Kept) << p.Given;
    const std::string text = f.TruePPILabel->Caption();
    EXPECT_NE(text.find("(" + std::to_string(p.Kept) + "PPI / advised scaling: " + p.Advised + ")"), std::string::npos)
        << text;
  }
  // A reverse search limited to position 0 is a "starts with" test.
  EXPECT_EQ(f.TruePPILabel->Caption().rfind("Define 1 inch / 2.54 cm or set display's PPI ", 0), 0u);
  // The line has the skin's label look (its text on the page, no box of its own) and wraps in
  // the two rows it is given instead of growing to one long line off the page.
  const TQuickLabelOptions o = f.TruePPILabel->Options();
  EXPECT_TRUE(o & loTransparent);
  EXPECT_TRUE(o & loWordWrap);
  EXPECT_FALSE(o & (loAutoSize | loAutoWidth));
  EXPECT_LE(f.TruePPILabel->Left() + f.TruePPILabel->Width(), f.TruePPILabel->Parent()->ClientWidth());
  // The next dialog (the next run's) shows what was stored.
  Choose(f.MainScalingBox, 3);
  // The table left the main scaling at "System", so 150% is chosen again before the form goes.
  // Rounded and the slider still have 192 and 400 from the steps above. From here on f refers to a
  // destroyed form, which is why the checks go through MIDIForm.
  DestroySettingsForm();
  CreateSettingsForm();
  EXPECT_EQ(MIDIForm->MainScalingBox->Caption(), "150%");
  EXPECT_EQ(MIDIForm->RoundedScalingBox->Caption(), "200%");
  EXPECT_EQ(MIDIForm->TruePPISlider->Value(), 400);
}

TEST_F(SettingsPages, TheInputDeviceAndScrollBarChoicesReachTheWindows) {
  ASSERT_NE(PlaylistForm, nullptr);
  for (const int32_t dpi : {96, 144}) {
    // The metrics change while the main window is already showing, so the widths and heights below
    // also prove that existing controls are resized, not just new ones.
    ApplyDispMetrics(dpi, dpi, dpi, dpi, 0);
    OpenFromMenu("GeneralSettingsMenu");
    TMIDIForm& f = *MIDIForm;
    const bool big = dpi == 144;
    // The work area's splitter: wider for a finger, even either way.
    const struct {
      // Scaling 8 by 1.5 gives 12, but 10 gives 15, which is brought down to the even 14. The
      // touch row comes first so that it differs from the mouse setting each pass starts with, and
      // the mouse row comes last to leave that setting for the next pass.
      int32_t Row;
      const char* Caption;
      int32_t Splitter;
    } types[] = {{2, "Multi-touch monitor", big ? 14 : 10}, {1, "Pencil", big ? 12 : 8},
                 {0, "Multi-button mouse", big ? 12 : 8}};
    for (const auto& t : types) {
      Choose(f.InputDeviceTypeBox, t.Row);
      EXPECT_EQ(f.InputDeviceTypeBox->Caption(), t.Caption);
      EXPECT_EQ(InputDeviceType, t.Row) << t.Caption;
      EXPECT_EQ(Shared("Input device type"), t.Row) << t.Caption;
      EXPECT_EQ(MainForm->WorkSplitter->Width(), t.Splitter) << t.Caption << " at " << dpi;
    }
    // "Small scrollbars in editors", clicked: the playlist's bar at once, a new editor's too.
    TVectorCheckBox* small = f.Box("SmallScrollBox");
    ASSERT_NE(small, nullptr);
    ASSERT_FALSE(small->Checked());
    ClickBox(small);
    ASSERT_TRUE(small->Checked());
    // Scaled heights are rounded down: 13 times 1.5 is 19.5 and becomes 19, and 21 times 1.5 is
    // 31.5 and becomes 31.
    EXPECT_EQ(PlaylistForm->TimeScroller->Height(), big ? 19 : 13) << dpi;
    EXPECT_EQ(ReadSettingInt(kSettingsSection, "SmallScrollBox", -1), 1);
    // The second click also leaves the box unchecked, which the next pass requires before it
    // clicks.
    ClickBox(small);
    EXPECT_EQ(PlaylistForm->TimeScroller->Height(), big ? 31 : 21) << dpi;
    // Closed so that the next pass really opens the dialog from the menu; OpenFromMenu checks only
    // that it is visible, which would hold for one left open.
    f.Close();
    Application->ProcessMessages();
  }
}

TEST_F(SettingsPages, TheAnimationChoicesAreAppliedAndShared) {
  OpenFromMenu("GeneralSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  EXPECT_EQ(f.FancyAnimBox->Caption(), "Make it pretty");
  Choose(f.FancyAnimBox, 3);
  EXPECT_EQ(FancyAnimationsLevel, 3);
  EXPECT_EQ(Shared("Fancy animations"), 3);
  // Moving the slider changes only the control. No mouse drag takes place here, so the release
  // handler is called directly to make the value count.
  f.SmoothFactorSlider->SetValue(100, true);
  EXPECT_EQ(SmoothingFactor, 256) << "taken when the slider is let go";
  f.SmoothFactorSlider->OnRelease(f.SmoothFactorSlider);
  EXPECT_EQ(SmoothingFactor, 100);
  EXPECT_EQ(Shared("Smoothing factor"), 100);
}

// A python3 tool that writes the arguments it was started with, one a line, beside itself.
std::string WriteArgvTool(const std::string& path) {
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before it is made executable and started. The tool's own path becomes the first line
  // it writes.
  std::ofstream(path) << "#!/usr/bin/python3\nimport sys\nopen(sys.argv[0] + '.argv', 'w').write('\\n'.join(sys.argv))\n";
  chmod(path.c_str(), 0755);
  return path;
}

// The lines the tool wrote, once it has (empty after five seconds without).
std::vector<std::string> ToolArgv(const std::string& tool) {
  const std::string file = tool + ".argv";
  // Polls 500 times at 10 ms, which makes the five seconds. The file exists as soon as the tool
  // opens it, before its text is written, so a further 50 ms is left for the writing to finish.
  for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Removed so that the next call waits for a new run of the same tool instead of reading the
  // arguments of the last one.
  std::filesystem::remove(file);
  return lines;
}

// Returns null when no item has this caption, so a caller that hasn't checked for the item first
// must test the result.
TMenuItem* ToolsMenuItem(const std::string& caption) {
  for (int32_t i = 0; i < MainForm->ToolsMenu->Count(); ++i)
    if (MainForm->ToolsMenu->Items(i)->Caption() == caption) return MainForm->ToolsMenu->Items(i);
  return nullptr;
}

TEST_F(SettingsPages, AToolChosenOnTheFilePageRunsFromTheToolsMenuWithItsArguments) {
  test::TTempDir dir;
  // The space in the file name is deliberate test data: it must survive in the tool's name, in its
  // menu caption and in the path that is started.
  const std::string tool = WriteArgvTool(dir.File("Sound FORGE"));
  std::ofstream(dir.File("notes.txt")) << "not a program";
  OpenFromMenu("FileSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  EXPECT_EQ(GetWindowText(f.Handle()), "Settings - Files & folders");
  TQuickStringGrid* grid = f.ExtToolList;
  EXPECT_EQ(grid->GetCells(1, 0), "File");
  EXPECT_EQ(grid->GetCells(2, 0), "Name");
  // Column first, then row. Row 0 holds the headings, so grid row 1 is tool 0.
  grid->SetCurrentCell(2, 1);
  EXPECT_FALSE(f.Tool_WAVBox->Enabled()) << "a tool without a program has no options";
  TMenuItem* heading = ToolsMenuItem("-External tools");
  ASSERT_NE(heading, nullptr);
  EXPECT_FALSE(heading->Visible()) << "no tool yet";

  // The program chosen for the tool (what the row's browse dialog hands over): first a file
  // that is no program (refused), then the tool.
  EXPECT_FALSE(SetToolProgram(0, dir.File("notes.txt")));
  EXPECT_EQ(ExternalTools[0].FileName, "");
  ASSERT_TRUE(SetToolProgram(0, tool));
  // The tool was set without the dialog's browse button, so the grid and the menus are brought up
  // to date by hand before they are checked.
  f.FillToolGrid();
  RefreshToolsMenus();
  EXPECT_EQ(ExternalTools[0].FileName, tool);
  EXPECT_EQ(ExternalTools[0].Name, "Sound FORGE") << "named after its program";
  EXPECT_EQ(ExternalTools[0].Params, kToolWithFile) << "an audio editor takes the file";
  EXPECT_EQ(grid->GetCells(1, 1), tool);
  EXPECT_EQ(grid->GetCells(2, 1), "Sound FORGE");
  EXPECT_TRUE(f.Tool_WAVBox->Checked());
  EXPECT_TRUE(f.Tool_DefaultBox->Enabled());
  TMenuItem* item = ToolsMenuItem("Sound FORGE");
  ASSERT_NE(item, nullptr) << "listed under the Tools menu's heading";
  EXPECT_TRUE(heading->Visible());
  // The Tag is the tool's index in ExternalTools, not its position in the menu.
  EXPECT_EQ(item->Tag, 0);

  // The option boxes: "Default editor" only with "Launch with file".
  ClickBox(f.Tool_WAVBox);
  EXPECT_EQ(ExternalTools[0].Params, 0);
  EXPECT_FALSE(f.Tool_DefaultBox->Enabled());
  ClickBox(f.Tool_PathBox);
  EXPECT_EQ(ExternalTools[0].Params, kToolWithPath);
  // Read through a separate registry object while the dialog is still open, so the value can't
  // come from the form or from a save on closing.
  TQuickRegIniFile shared("Software\\Quillmark\\Shared");
  EXPECT_EQ(shared.ReadInteger("Veldane tools\\0", "Params", -1), kToolWithPath) << "kept at once";

  // Run from the Tools menu: the data path as one argument.
  item = ToolsMenuItem("Sound FORGE");
  // The item is looked up again after the option changes, so the test does not depend on the menu
  // keeping its earlier items.
  ASSERT_NE(item, nullptr);
  item->Click();
  EXPECT_EQ(ToolArgv(tool), (std::vector<std::string>{tool, ProgramFolders.Program + "Data/"}));

  // With the file: the selected channel's sample, its name whole however it reads.
  ClickBox(f.Tool_WAVBox);
  // The path option is switched off again after the file option is switched on, leaving one flag
  // set and so one argument expected.
  ClickBox(f.Tool_PathBox);
  EXPECT_EQ(ExternalTools[0].Params, kToolWithFile);
  TWAVSample s(1, kSampleInt16, 441, true);
  // The spaces, quotes and dollar sign would be split or expanded if the name went through a shell
  // unquoted. The tool must receive it as a single argument.
  const std::string wav = dir.File("a \"b\" $c.wav");
  ASSERT_TRUE(SaveWAVToFile(s, wav));
  if (ChanList().Count() == 0) AddChannel(-1, 1);
  TPublicChannel* channel = SelectOnlyChannel(0);
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(channel->LoadFile(wav, 2));
  ToolsMenuItem("Sound FORGE")->Click();
  EXPECT_EQ(ToolArgv(tool), (std::vector<std::string>{tool, wav}));

  // A tool whose program is no longer executable runs nothing.
  chmod(tool.c_str(), 0644);
  // Called directly, not through the menu item, because the click gives no result to check.
  EXPECT_FALSE(LaunchExternalTool(0, -1, std::string()));
}

// The dialog built at 96 and at 144 dpi: its labels' and boxes' text takes the density, and every
// box's caption is whole beside its check, on the page.
TEST_F(SettingsPages, TheTextFollowsTheDensityAndEveryBoxCaptionFits) {
  const int32_t ppis[] = {96, 144};
  float labelHeight[2] = {}, boxHeight[2] = {}, creditsHeight[2] = {};
  // The weights 3, 6 and 1 add up to 10, so the result runs from 0 to 2550. The margin of 16 used
  // below is therefore 1.6 levels of a 0 to 255 grey scale.
  const auto Luma = [](uint32_t c) { return int32_t(c & 0xFF) * 3 + int32_t((c >> 8) & 0xFF) * 6 + int32_t((c >> 16) & 0xFF); };
  for (int32_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(ppis[d]);
    ApplyDispMetrics(ppis[d], ppis[d], ppis[d], ppis[d], ppis[d]);
    ASSERT_EQ(PopupDispMetrics->PPI, ppis[d]);
    // The form is built anew after the metrics change, so the fonts measured belong to a dialog
    // made at this density and not to one rescaled afterwards.
    DestroySettingsForm();
    CreateSettingsForm();
    TMIDIForm& f = *MIDIForm;
    labelHeight[d] = f.BufLLabel->QuickFont().Height();
    boxHeight[d] = f.ShowInfoBox->QuickFont().Height();
    creditsHeight[d] = f.About->CreditsMemo->QuickFont().Height();
    // The Info page's fields are wells darker than the page: an empty one still shows.
    for (TQuickCustomMemo* field : {static_cast<TQuickCustomMemo*>(f.TitleEdit), static_cast<TQuickCustomMemo*>(f.InfoEdit)})
      EXPECT_LT(Luma(ColorToRGB(field->Color())) + 16, Luma(ColorToRGB(f.Pages[spInfo]->Color()))) << field->Name();
    for (int32_t page = 0; page < spPageCount; ++page) {
      // The page is selected before its boxes are looked at, because hidden boxes are skipped and
      // must not be skipped merely for being on another page.
      f.SelectPage(page);
      TVectorSheet* sheet = f.Pages[size_t(page)];
      for (int32_t i = 0; i < sheet->ControlCount(); ++i) {
        auto* box = dynamic_cast<TVectorCheckBox*>(sheet->Controls(i));
        if (!box || !box->Visible() || box->Caption().empty()) continue;
        // The check cell and the measured caption together must fit the box's width; the two
        // checks after it keep the box itself inside the page.
        EXPECT_LE(box->CheckCellSize() + box->GetAutoWidth(), box->Width()) << box->Name() << " " << box->Caption();
        EXPECT_GE(box->Left(), 0) << box->Name();
        EXPECT_LE(box->Left() + box->Width(), sheet->ClientWidth()) << box->Name();
      }
    }
  }
  ASSERT_GT(labelHeight[0], 0);
  // 144 over 96 is 1.5. The tolerance allows for heights rounded to whole pixels: 11 growing to
  // 16, for instance, gives 1.45.
  EXPECT_NEAR(labelHeight[1] / labelHeight[0], 1.5f, 0.1f);
  EXPECT_NEAR(boxHeight[1] / boxHeight[0], 1.5f, 0.1f);
  EXPECT_NEAR(creditsHeight[1] / creditsHeight[0], 1.5f, 0.1f);
}

TEST_F(SettingsPages, TheAutosaveChoiceReachesTheProjectsTimer) {
  OpenFromMenu("FileSettingsMenu");
  auto* box = dynamic_cast<TQuickCombo*>(MIDIForm->FindComponent("AutoSaveBox"));
  ASSERT_NE(box, nullptr);
  // Its levels are sentences: the box shows the longest whole, with room for its arrow.
  double widest = 0;
  for (int32_t i = 0; i < box->Items().Count(); ++i) {
    double w = 0, h = 0;
    box->QuickFont().MeasureTextF(box->Items()[i], w, h, 0);
    widest = std::max(widest, w);
  }
  ASSERT_GT(widest, 0);
  // The text width is rounded up so that a fraction of a pixel is not cut off, and the arrow is
  // counted as a square as wide as the box is high.
  EXPECT_GE(box->Width(), int32_t(std::ceil(widest)) + box->Height());
  EXPECT_LE(box->Left() + box->Width(), box->Parent()->ClientWidth());
  // Rows 3 and 4 share an interval, and so do rows 2 and 0, so the interval alone can't tell which
  // level was taken. The level and the stored setting are checked for that reason.
  const struct {
    int32_t Row;
    uint32_t Interval;
  } rows[] = {{3, 300000}, {1, 900000}, {4, 300000}, {2, 600000}, {0, 600000}};
  for (const auto& r : rows) {
    Choose(box, r.Row);
    EXPECT_EQ(MainForm->AutoSaveLevel, r.Row);
    EXPECT_EQ(MainForm->AutoSaveInterval(), r.Interval) << r.Row;
    EXPECT_EQ(ReadSettingInt(kSettingsSection, "AutoSaveBox", -1), r.Row);
  }
}

TEST_F(SettingsPages, ExtraSearchFoldersBecomeBrowserRootsWhenTheDialogCloses) {
  test::TTempDir dir;
  std::filesystem::create_directories(dir.File("Loops"));
  OpenFromMenu("FileSettingsMenu");
  TQuickStringGrid* grid = MIDIForm->SearchDirList;
  EXPECT_EQ(grid->GetCells(1, 0), "Folder");
  EXPECT_EQ(grid->GetCells(2, 0), "Browser name");
  // Types into a cell as a user would: the editor exists only between BeginEdit and EndEdit, and
  // EndEdit hands the text to the grid. The assertion leaves the lambda only, not the test.
  auto type = [&](int32_t col, int32_t row, const std::string& text) {
    grid->SetCurrentCell(col, row);
    grid->BeginEdit(true);
    ASSERT_NE(grid->Editor(), nullptr);
    grid->Editor()->SetText(text);
    grid->EndEdit();
  };
  type(1, 1, dir.File("Loops"));
  type(2, 1, "My loops");
  EXPECT_TRUE(ExtraSearchFolders.empty()) << "taken when the dialog closes";
  MIDIForm->Close();
  Application->ProcessMessages();
  // The path was typed without a final slash and is kept with one, so code that compares these
  // folders must expect the slash.
  EXPECT_EQ(ExtraSearchFolders, (std::vector<std::string>{dir.File("Loops") + "/"}));
  // Stored as the browser reads it: the folder and its name as comma text.
  const TBrowserTreeModel::TExtraFolder row = ParseSearchPathRow(SettingsStore->ReadString("Search paths", "0", ""));
  EXPECT_EQ(row.Path, dir.File("Loops") + "/");
  EXPECT_EQ(row.Name, "My loops");
  // The browser made afterwards shows the folder among its roots.
  if (!MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
  ASSERT_NE(MainForm->SampleListForm, nullptr);
  bool found = false;
  TBrowserTreeModel& model = MainForm->SampleListForm->Model();
  for (auto& c : model.Tree()->RootNode()->Children)
    if (model.Info(c.get())->Name == "My loops") found = true;
  EXPECT_TRUE(found);
  // The next dialog (the next run's) reads the rows back.
  DestroySettingsForm();
  CreateSettingsForm();
  EXPECT_EQ(MIDIForm->SearchDirList->GetCells(2, 1), "My loops");
  // Reading the rows back must not add the folder to the list a second time.
  EXPECT_EQ(ExtraSearchFolders.size(), 1u);
}

TEST_F(SettingsPages, TheInfoPagesCreditsGoToTheProject) {
  // Both flags are cleared first, so the title typed below is what sets them.
  SetProjectModified(false);
  ProjectSettings.ShowInfoOnOpening = false;
  headless::KeyPress(VK_F11);
  Application->ProcessMessages();
  ASSERT_TRUE(MIDIForm->Visible());
  TMIDIForm& f = *MIDIForm;
  ASSERT_EQ(f.ActivePage(), spInfo);
  f.TitleEdit->SetText("Night drive");
  EXPECT_EQ(ProjectSettings.Title, "Night drive");
  EXPECT_TRUE(IsProjectModified());
  EXPECT_TRUE(f.ShowInfoBox->Checked()) << "credits written are shown on opening";
  EXPECT_TRUE(ProjectSettings.ShowInfoOnOpening);
  f.GenreEdit->SetText("Techno");
  EXPECT_EQ(f.GenresBtn->Caption(), "Techno");
  // The genre is free text mirrored by a list: text that matches an entry selects it, and other
  // text falls back to "(none)". Choosing from the list writes the text the other way, as the next
  // steps show.
  f.GenreEdit->SetText("Polka-step");
  EXPECT_EQ(f.GenresBtn->Caption(), "(none)") << "no entry matches";
  Choose(f.GenresBtn, 5);
  // The caption is compared with the text instead of a fixed genre name, so the test holds
  // whatever entry is in row 5.
  EXPECT_EQ(f.GenreEdit->Text(), f.GenresBtn->Caption());
  EXPECT_EQ(ProjectSettings.Genre, f.GenresBtn->Caption());
  Choose(f.GenresBtn, 0);
  EXPECT_EQ(f.GenreEdit->Text(), "") << "\"(none)\" empties the genre";
  EXPECT_EQ(ProjectSettings.Genre, "");
  f.AuthorEdit->SetText("K. Someone");
  f.URLEdit->SetText("https://example.org/night");
  f.InfoEdit->SetText("Second take");
  EXPECT_EQ(ProjectSettings.Author, "K. Someone");
  EXPECT_EQ(ProjectSettings.WebLink, "https://example.org/night");
  EXPECT_EQ(ProjectSettings.Comments, "Second take");
  ClickBox(f.ShowInfoBox);
  EXPECT_FALSE(ProjectSettings.ShowInfoOnOpening);
  // Shown again, the page reads the project's values.
  ProjectSettings.Title = "Other";
  f.Close();
  // Closing only hides the form, so f is still valid and its title field still has the old text.
  // The new title can appear only if showing the page loads the project's values again.
  headless::KeyPress(VK_F11);
  Application->ProcessMessages();
  EXPECT_EQ(f.TitleEdit->Text(), "Other");
  // "Reset working time": the project counts from now.
  ProjectSettings.WorkTime = 2.0;
  // A working time well above a minute is set up, so the label's "Less than a minute" can come
  // only from the reset.
  ProjectSettings.WorkOrigin = 0;
  const TPoint p = f.ResetWorkTimeBtn->ClientToScreen({4, 4});
  headless::Click(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_NE(f.WorkingTimeLabel->Caption().find("Less than a minute was spent working on it."), std::string::npos)
      << f.WorkingTimeLabel->Caption();
}

TEST_F(SettingsPages, TheProjectPagesPanLawAndDataFolder) {
  OpenFromMenu("ProjGeneralSettingsMenu");
  TMIDIForm& f = *MIDIForm;
  EXPECT_EQ(GetWindowText(f.Handle()), "Settings - Current project");
  EXPECT_EQ(f.PanLawSelect->Caption(), "Circular");
  // Cleared after the dialog is open, so that the modified flag is the work of the pan law choice
  // and not of opening the page.
  SetProjectModified(false);
  Choose(f.PanLawSelect, 1);
  EXPECT_EQ(PanLaw, 1);
  EXPECT_TRUE(IsProjectModified());
  // Also puts the global pan law back, which this fixture's TearDown does not do.
  Choose(f.PanLawSelect, 0);
  EXPECT_EQ(PanLaw, 0);
  ClickBox(f.TruncateClipNotesBox);
  EXPECT_TRUE(ProjectSettings.PlayTruncatedNotes);
  ClickBox(f.TruncateClipNotesBox);
  EXPECT_FALSE(ProjectSettings.PlayTruncatedNotes);

  EXPECT_EQ(f.ProjDataPathLabel->Caption(), "(none)");
  EXPECT_FALSE(f.ProjDataPathClearBtn->Enabled());
  // ProjectFilePath is global and is restored by the last line of the test. The checks in between
  // are EXPECTs, which let the test reach that line; an ASSERT that failed would leave the
  // temporary path behind.
  const std::string kept = ProjectFilePath;
  const TPoint p = f.AutoProjDataPathBtn->ClientToScreen({4, 4});
  // Saved under a name, the project's own folder.
  test::TTempDir dir;
  // The project file is never created: the data folder is worked out from the path alone, by
  // dropping the file name and keeping the final slash.
  ProjectFilePath = dir.File("song.kwp");
  headless::Click(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(ProjectSettings.DataFolder, dir.Path() + "/");
  EXPECT_EQ(f.ProjDataPathLabel->Caption(), dir.Path() + "/");
  EXPECT_TRUE(f.ProjDataPathClearBtn->Enabled());
  const TPoint c = f.ProjDataPathClearBtn->ClientToScreen({4, 4});
  headless::Click(c.X, c.Y);
  Application->ProcessMessages();
  EXPECT_EQ(ProjectSettings.DataFolder, "");
  ProjectFilePath = kept;
}

TEST_F(SettingsPages, AssociatingProjectFilesMakesTheProgramTheirDefault) {
  if (!ProgramAvailable("update-mime-database") || !ProgramAvailable("xdg-mime"))
    GTEST_SKIP() << "shared-mime-info or xdg-utils missing";
  // The desktop's own defaults do not apply; the test's data folder is where the types go.
  test::TScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr), session("DESKTOP_SESSION", nullptr);
  OpenFromMenu("GeneralSettingsMenu");
  // This pointer is used again after the dialog has been closed and reopened, which works because
  // closing hides the form without destroying it.
  TVectorCheckBox* box = MIDIForm->RegisterExtButton;
  EXPECT_FALSE(box->Checked()) << "nothing registered yet";
  ClickBox(box);
  ASSERT_TRUE(box->Checked());
  // The tool ends its answer with a newline, and RunCommand keeps it, so the expected text has one
  // as well.
  EXPECT_EQ(RunCommand("xdg-mime query default application/x-kwpfile"), "KwPFile.desktop\n");
  // ParamStr(0) is the running test program, so the association must point at this very executable
  // and not merely at some program.
  EXPECT_TRUE(IsFileTypeOurs(".kwp", ParamStr(0)));
  EXPECT_TRUE(IsFileTypeOurs(".tsc", ParamStr(0)));
  MIDIForm->Close();
  OpenFromMenu("GeneralSettingsMenu");
  EXPECT_TRUE(box->Checked()) << "shown as registered";
  ClickBox(box);
  EXPECT_FALSE(IsFileTypeOurs(".kwp", ParamStr(0)));
  EXPECT_EQ(GetOpenCommand(".tst"), "");
}

}  // namespace
}  // namespace kw
