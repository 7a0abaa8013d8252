// The Settings dialog on the headless backend, reached the way a user reaches it: F10 and F11
// in the main window, the transport's and the MIDI model's requests. Its pages and titles, the
// tab layout, the debug log's way into its page, the working time and the values it keeps.
#include "ui/settings/SettingsForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugLog.h"
#include "core/LFFIFO.h"
#include "core/QuickRegIniFile.h"
#include "engine/TransportHooks.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "song/ModelHooks.h"
#include "song/ProjectSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "support/ScriptedMsgBox.h"
#include "audio/SoundProcs.h"
#include "engine/AudioOutput.h"
#include "engine/OutputSettings.h"
#include "song/ModelSwitches.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "core/GUIUpdate.h"
#include "midi/MIDIInDevice.h"
#include "midi/RemoteControlServices.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorSlider.h"
#include "engine/ASIOOutput.h"
#include "engine/MixThread.h"
#include "platform/AudioStream.h"
#include "platform/MidiPorts.h"
#include "engine/SongTransport.h"
#include "midi/MIDIDevices.h"
#include "gui/controls/QuickStringGrid.h"
#include "gui/vcl/Menus.h"

namespace kw {
namespace {

// Each test gets a visible main window, an emptied debug log and the one global dialog, MIDIForm,
// already built but hidden. The static helpers dereference MIDIForm unchecked, so they may be
// called just while it exists; the assertion in SetUp guards that.
class SettingsDialog : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The debug log is global. The log test counts lines exactly, so what starting the main window
    // logged has to go first.
    ClearDebugLog();
    MainForm->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_NE(MIDIForm, nullptr) << "made once after the main window";
  }
  void TearDown() override {
    // Done before the base class tears down, so that neither the teardown nor the next test runs
    // on a clock that stands still. It runs for the tests that left the real clock on as well.
    UseFakeClock(false);
    MainWindowFixture::TearDown();
    // Checked after the base teardown, which has to destroy the dialog. The debug page must then
    // count as hidden too, or later log lines would ask a missing form for a refresh.
    EXPECT_EQ(MIDIForm, nullptr);
    EXPECT_FALSE(DebugPageShowing());
  }
  static void Press(uint32_t vk) {
    // The key goes through the headless input rather than to a handler, and the queue is run
    // before returning, so callers can check the result at once.
    headless::KeyPress(vk);
    Application->ProcessMessages();
  }
  // Needs both the form's own flag and the window's state, so a form that believes it is visible
  // while its window is hidden counts as not shown.
  static bool Shown() { return MIDIForm->Visible() && IsWindowVisible(MIDIForm->Handle()); }
  static std::string Title() { return GetWindowText(MIDIForm->Handle()); }
  // Splits the memo's text at carriage returns. "a\rb" gives two lines and "a\r" gives "a" and an
  // empty line, while an empty text gives no lines at all rather than one empty one.
  static std::vector<std::string> MemoLines() {
    std::vector<std::string> lines;
    const std::string text = MIDIForm->DebugMemo->Text();
    size_t pos = 0;
    while (!text.empty()) {
      const size_t cr = text.find('\r', pos);
      lines.push_back(text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos));
      if (cr == std::string::npos) break;
      pos = cr + 1;
    }
    return lines;
  }
};

TEST_F(SettingsDialog, TheKeysAndRequestsShowPagesAndTheSameKeyClosesIt) {
  EXPECT_FALSE(Shown()) << "hidden until asked for";
  EXPECT_EQ(MIDIForm->HelpContext, 70);
  // Page is compared after closing steps as well, since a closed dialog keeps its active page. A
  // null Title skips the title check.
  struct Step {
    const char* What;
    std::function<void()> Do;
    bool Shown;
    int32_t Page;
    const char* Title;
  };
  // The steps form one sequence, each starting from the state the step before left, so they can't
  // be reordered freely. F10 closes the dialog when the MIDI page is showing, but from the Audio
  // page it switches to MIDI and leaves the dialog open. The model's request shows the page
  // however often it is made.
  const std::vector<Step> steps = {
      {"F10", [] { Press(VK_F10); }, true, spMIDI, "Settings - MIDI input / output devices"},
      {"F10 again", [] { Press(VK_F10); }, false, spMIDI, nullptr},
      {"F10 once more", [] { Press(VK_F10); }, true, spMIDI, "Settings - MIDI input / output devices"},
      {"Audio while MIDI shows", [] { TransportHooks().ShowAudioSettings(); }, true, spAudio,
       "Settings - Audio devices / mixer"},
      {"F10 from Audio", [] { Press(VK_F10); }, true, spMIDI, "Settings - MIDI input / output devices"},
      {"F11", [] { Press(VK_F11); }, true, spInfo, "Settings - Project credits"},
      {"F11 again", [] { Press(VK_F11); }, false, spInfo, nullptr},
      {"the debugging log", [] { ShowSettingsPage(spDebug, true); }, true, spDebug, "Settings - Debugging log"},
      {"a failed MIDI input", [] { ModelHooks().ShowMIDISettingsPage(); }, true, spMIDI, nullptr},
      {"the same again, no toggle", [] { ModelHooks().ShowMIDISettingsPage(); }, true, spMIDI, nullptr},
  };
  for (const Step& s : steps) {
    s.Do();
    Application->ProcessMessages();
    EXPECT_EQ(Shown(), s.Shown) << s.What;
    EXPECT_EQ(ModelHooks().SettingsDialogShowing(), s.Shown) << s.What;
    EXPECT_EQ(MIDIForm->ActivePage(), s.Page) << s.What;
    if (s.Title) EXPECT_EQ(Title(), s.Title) << s.What;
    // The selector takes the active page's help context.
    EXPECT_EQ(MIDIForm->SheetSelect->HelpContext, MIDIForm->Pages[size_t(s.Page)]->HelpContext) << s.What;
  }
}

TEST_F(SettingsDialog, TabsOfTheProjectAndTheLogSitToTheRight) {
  Press(VK_F10);
  TQuickSheetSelector* s = MIDIForm->SheetSelect;
  auto right = [&](int32_t i) { return s->GetBtn(i)->Left() + s->GetBtn(i)->Width(); };
  // The free space between tab i and the tab after it, so gap(spFile) is what lies to the right of
  // the File tab.
  auto gap = [&](int32_t i) { return s->GetBtn(i + 1)->Left() - right(i); };
  EXPECT_EQ(s->GetBtn(0)->Left(), 0);
  EXPECT_EQ(right(spAbout), s->ClientWidth()) << "the last tab ends at the right edge";
  const int32_t plain = gap(spMIDI);
  // Half of the free width before the project's tabs, the other half before the log's.
  EXPECT_GT(gap(spFile), plain + 20);
  // One pixel of difference is allowed because an odd free width has no equal halves: 101 pixels
  // split into 50 and 51.
  EXPECT_NEAR(gap(spFile), gap(spInfo), 1);
  EXPECT_EQ(gap(spProject), plain);
  EXPECT_EQ(gap(spDebug), plain);
  EXPECT_EQ(s->GetBtn(spMIDI)->Caption(), "MIDI");
  EXPECT_EQ(s->GetBtn(spAbout)->Caption(), "About");
}

TEST_F(SettingsDialog, TheDebugPageTakesTheLogsLines) {
  // 1001 lines while the page is hidden: the list keeps the last 1000 and asks for nothing.
  MainForm->DebugPageRefreshes = 0;
  for (int i = 0; i < 1001; ++i) AddDebugLogLine("line " + std::to_string(i));
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(MainForm->DebugPageRefreshes, 0);
  ASSERT_EQ(DebugLogLines().size(), 1000u);
  EXPECT_EQ(DebugLogLines().front(), "line 1");
  // Shown, the page moves them into its memo and empties the list.
  ShowSettingsPage(spDebug, true);
  Application->ProcessMessages();
  EXPECT_TRUE(DebugPageShowing());
  std::vector<std::string> memo = MemoLines();
  ASSERT_EQ(memo.size(), 1000u);
  EXPECT_EQ(memo.front(), "line 1");
  EXPECT_EQ(memo.back(), "line 1000");
  EXPECT_TRUE(DebugLogLines().empty());

  // 50 lines from 4 threads post one queue record, which brings all of them.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // The threads add lines at the same time, so the order between their lines is not fixed and
      // nothing below relies on it.
      for (int i = 0; i < 50; ++i) AddDebugLogLine("thread " + std::to_string(t) + " " + std::to_string(i));
    });
  // All threads are joined before the queue is read, so the single record is handled when the 200
  // lines are already in the list.
  for (std::thread& t : threads) t.join();
  MainForm->ProcessMessageQueue();
  // The counter has stood at 0 since the start of the test, so this also shows that opening the
  // page was not counted as a refresh.
  EXPECT_EQ(MainForm->DebugPageRefreshes, 1);
  memo = MemoLines();
  ASSERT_EQ(memo.size(), 1000u) << "the memo keeps the last 1000 lines too";
  EXPECT_EQ(memo[799], "line 1000");
  EXPECT_TRUE(DebugLogLines().empty());

  // While the memo has the focus its lines wait; a refresh after it lost the focus brings them.
  MIDIForm->DebugMemo->SetFocus();
  ASSERT_TRUE(MIDIForm->DebugMemo->Focused());
  AddDebugLogLine("while focused");
  MainForm->ProcessMessageQueue();
  EXPECT_NE(MemoLines().back(), "while focused");
  EXPECT_EQ(DebugLogLines().size(), 1u);
  // Losing the focus is followed by leaving the page and coming back; it is after this return that
  // the waiting line is expected in the memo.
  MIDIForm->SetActiveControl(nullptr);
  ShowSettingsPage(spAbout, false);
  ShowSettingsPage(spDebug, false);
  EXPECT_EQ(MemoLines().back(), "while focused");

  // Closed, the page no longer asks.
  MIDIForm->Close();
  Application->ProcessMessages();
  EXPECT_FALSE(DebugPageShowing());
  // Reset because the refreshes made while the page was showing were counted, and the check below
  // is for none at all.
  MainForm->DebugPageRefreshes = 0;
  AddDebugLogLine("hidden again");
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(MainForm->DebugPageRefreshes, 0);
}

TEST(SettingsWorkTime, TheTimeTextNamesHoursAndMinutes) {
  // Hours is a fraction of hours, so 59.0 / 3600 is 59 seconds and still below the first minute. A
  // part that is zero is left out, as in "1 hour" and "30 minutes", and the singular is used for
  // exactly 1.
  const struct {
    double Hours;
    const char* Text;
  } cases[] = {
      {0, "Less than a minute was spent working on it."},
      {59.0 / 3600, "Less than a minute was spent working on it."},
      {1.0 / 60, "Total time spent on it: 1 minute."},
      {1.0, "Total time spent on it: 1 hour."},
      {1.0 + 1.0 / 60, "Total time spent on it: 1 hour 1 minute."},
      {2.0 + 5.0 / 60, "Total time spent on it: 2 hours 5 minutes."},
      {30.0 / 60, "Total time spent on it: 30 minutes."},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkTimeText(c.Hours), c.Text) << c.Hours;
  // Dates are counted in days with the time of day as the fraction, so .5 is noon. Day 25569 is
  // 1/1/1970, as the last check of this test shows.
  EXPECT_EQ(WorkStartDateText(45000.5), "15/3/2023 12:00");
  // The milliseconds are rounded up: 1024 / 44100 is 23.2ms and reads 24, while 441 / 44100 is
  // exactly 10ms and stays 10.
  EXPECT_EQ(BufferLengthText(1024, 44100), "Buffer length 1024smp (24ms)");
  EXPECT_EQ(BufferLengthText(441, 44100), "Buffer length 441smp (10ms)");
  // 9 / 1440 of a day is nine minutes. The minutes are padded to two digits, the hours are not.
  EXPECT_EQ(WorkStartDateText(25569.0 + 9.0 / 1440), "1/1/1970 0:09");
}

// The project's date and time in days; 45000.25 is 15/3/2023 6:00. It stands still until a test
// moves it, and it is separate from the fake clock in milliseconds.
double gProjectNow = 45000.25;
double FakeProjectClock() { return gProjectNow; }

TEST_F(SettingsDialog, PageChangesWithinTenMinutesAddNoWorkingTime) {
  UseFakeClock(true);
  // One hour in nanoseconds. The cast is needed because 3600000 * 1000000 does not fit in a 32-bit
  // int.
  SetFakeClockNanos(int64_t(3600000) * 1000000);
  ProjectClock = FakeProjectClock;
  // Comes after ProjectClock is replaced, so that the new project's start is taken from the fake
  // date that the label is checked for.
  ResetProjectSettings();
  const double origin = ProjectSettings.WorkOrigin;
  ShowSettingsPage(spInfo, true);
  // Moves just the fake tick clock by five minutes; the project's date stays put, which is why the
  // label still reads less than a minute.
  AdvanceFakeClockMs(5 * 60000);
  ShowSettingsPage(spProject, true);
  ShowSettingsPage(spInfo, true);
  EXPECT_EQ(ProjectSettings.WorkOrigin, origin) << "page changes within ten minutes leave the time alone";
  EXPECT_EQ(MIDIForm->WorkingTimeLabel->Caption(),
            "This project started on 15/3/2023 6:00.\rLess than a minute was spent working on it.");
  // An hour and a minute later the label counts them.
  gProjectNow += (61.0 + 0.2) / 1440;
  ShowSettingsPage(spProject, true);
  ShowSettingsPage(spInfo, true);
  EXPECT_EQ(MIDIForm->WorkingTimeLabel->Caption(),
            "This project started on 15/3/2023 6:00.\rTotal time spent on it: 1 hour 1 minute.");
  // ProjectClock is global, so it is pointed back at the real time for whatever runs next.
  ProjectClock = NowDateTime;
}

TEST_F(SettingsDialog, AValueChangedIsKeptAtOnceAndReadByTheNextDialog) {
  CreateSettingsStore();  // the test's own file; a hosted start opens none by itself
  Press(VK_F10);
  ShowSettingsPage(spGeneral, false);
  Application->ProcessMessages();
  TVectorCheckBox* splash = MIDIForm->Box("SplashBox");
  ASSERT_NE(splash, nullptr);
  ASSERT_TRUE(splash->Checked()) << "on by default";
  // Pins the number of entries in Persisting. Adding or removing a control whose value is kept
  // means changing this count.
  ASSERT_EQ(MIDIForm->Persisting.size(), 53u);
  // Holds when the box does not exist as well as when it exists but is hidden.
  EXPECT_FALSE(MIDIForm->FindComponent("CloseDSBox") && static_cast<TControl*>(MIDIForm->FindComponent("CloseDSBox"))->Visible())
      << "hosted, the host owns the device";
  // A click where the box is shown.
  const TPoint p = splash->ClientToScreen({splash->Height() / 2, splash->Height() / 2});
  headless::Click(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_FALSE(splash->Checked());
  // The default passed in is true, so a missing key would fail here; the result can be false just
  // because false was stored.
  EXPECT_FALSE(ReadSettingBool(kSettingsSection, "SplashBox", true)) << "stored the moment it changed";

  // The next dialog (the next run's) reads it back; the others keep their defaults.
  DestroySettingsForm();
  CreateSettingsForm();
  ASSERT_NE(MIDIForm, nullptr);
  EXPECT_FALSE(MIDIForm->Box("SplashBox")->Checked());
  EXPECT_TRUE(MIDIForm->Box("HoldClickBox")->Checked());
  auto* ip = dynamic_cast<TQuickCombo*>(MIDIForm->FindComponent("IPBox"));
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(ip->Caption(), "24-point sinc");
}

TEST_F(SettingsDialog, TheAudioPagesChoicesReachTheEngine) {
  test::TScriptedMsgBox boxes;
  Press(VK_F10);
  ShowSettingsPage(spAudio, false);
  Application->ProcessMessages();
  // Looks the control up by its component name, and gives null if there is none or it is not a
  // selector.
  auto control = [](const char* name) { return dynamic_cast<TCustomSelector*>(MIDIForm->FindComponent(name)); };
  // Captured by reference by the two RecAutoBox rows, so it has to outlive the table.
  TControllerMsg msg{};
  // The rows run in order and Warnings is a running total: the last IPBox row expects 1 because of
  // the row before it, not because it warns itself. ResampleQuality is the chosen value plus one,
  // so value 4 gives quality 5, whose kernel size of 16 is half of the 32 points.
  const struct {
    const char* Control;
    int32_t Value;
    std::function<bool()> Holds;
    size_t Warnings;  // boxes shown so far
  } rows[] = {
      {"SafeOverloadBox", 0, [] { return OverloadThreshold == 1000.0f; }, 0},
      {"SafeOverloadBox", 1, [] { return OverloadThreshold == 0.95f; }, 0},
      {"RecAutoBox", 1, [&] { return LinkModeWord(msg) == 1009; }, 0},
      {"RecAutoBox", 0, [&] { return LinkModeWord(msg) == 433; }, 0},
      {"PriorityBox", 0, [] { return ConfiguredAudioPriority == 4; }, 0},
      {"PriorityBox", 2, [] { return ConfiguredAudioPriority == 6; }, 0},
      // "32-point sinc" (half width 16) silently, "64-point sinc" (32) with the warning while the
      // dialog shows.
      {"IPBox", 4, [] { return ResampleQuality == 5 && KernelSizeForQuality(ResampleQuality) == 16; }, 0},
      {"IPBox", 5, [] { return ResampleQuality == 6 && KernelSizeForQuality(ResampleQuality) == 32; }, 1},
      {"IPBox", 3, [] { return ResampleQuality == 4; }, 1},
  };
  for (const auto& r : rows) {
    TCustomSelector* c = control(r.Control);
    ASSERT_NE(c, nullptr) << r.Control;
    c->SetValue(r.Value, true);  // as the user's choice
    EXPECT_TRUE(r.Holds()) << r.Control << " " << r.Value;
    EXPECT_EQ(boxes.Shown.size(), r.Warnings) << r.Control << " " << r.Value;
    // This test opens no settings store itself. Without one the read gives back its default, -1;
    // with one the row's value must have been written.
    EXPECT_EQ(ReadSettingInt(kSettingsSection, r.Control, -1), SettingsStore ? r.Value : -1) << r.Control;
  }
  ASSERT_EQ(boxes.Shown.size(), 1u);
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix.
  EXPECT_EQ(boxes.Shown[0].rfind("Warning|", 0), 0u) << boxes.Shown[0];
  EXPECT_EQ(MIDIForm->BufLLabel->Caption(), BufferLengthText(EngineBlockFrames, MixingRate));
  // Hidden, the choice is silent.
  MIDIForm->Close();
  // The closed form still exists and its controls still work: value 6 reaches the engine as
  // quality 7, while the count of boxes stays at 1.
  control("IPBox")->SetValue(6, true);
  EXPECT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(ResampleQuality, 7);
  // Puts the resampling quality back to 4, the state the table above ended with, as it is a global
  // of the engine.
  control("IPBox")->SetValue(3, true);
  // The preview track wheel names the master track.
  auto* preview = dynamic_cast<TVectorDigiWheel*>(control("PreviewTrackSelect"));
  ASSERT_NE(preview, nullptr);
  // Starts as the plain number so that a handler that leaves the text alone would be noticed.
  std::string text = "0";
  preview->OnGetText(preview, 0, text);
  EXPECT_EQ(text, "M");
}

// The user's choice of a combo row (by its row index, headings counted).
void ChooseRow(TQuickCombo* combo, int32_t row) { combo->SetValue(combo->ItemIndexToValue(row), true); }

// Builds the caption a label should hold when part of it is marked: the mark's code point, the
// text, then kEndMark. With end false the closing mark is left out, as in the "Disabled" status.
std::string Marked(char32_t mark, const std::string& text, bool end = true) {
  std::string s;
  AppendCodePoint(s, mark);
  s += text;
  if (end) AppendCodePoint(s, kEndMark);
  return s;
}

TEST_F(SettingsDialog, TheOutputSelectorOpensTheChosenDeviceAndTheSliderItsLength) {
  CreateSettingsStore();
  Hosted = false;  // a standalone start's list: the stream devices and the null device
  BuildOutputDeviceList();
  const int32_t null = FindOutput(okOwnDevice, "Null device");
  // The index is used as a combo row below, so a device that was not found has to stop the test
  // here.
  ASSERT_GE(null, 0);
  const int32_t none = FindOutput(okClosed, "(none)");
  ASSERT_GE(none, 0);
  ShowSettingsPage(spAudio, true);
  Application->ProcessMessages();
  // One row per entry of OutputList is what lets an index from FindOutput be passed to ChooseRow
  // as a row.
  ASSERT_EQ(MIDIForm->AudioOutSelect->Items().Count(), int32_t(OutputList.size()));

  // A length set beforehand, so that the -1 expected below must come from choosing the device.
  ASIOBufferFrames = 512;
  ChooseRow(MIDIForm->AudioOutSelect, null);
  EXPECT_EQ(OutputKind(), okOwnDevice);
  EXPECT_EQ(ASIOBufferFrames, -1) << "chosen anew, the driver starts at its preferred length";
  EXPECT_EQ(MIDIForm->WaveStatusLabel->Caption(), Marked(kEmphasisMark, "Open") + " at 44100Hz, 16Bit stereo");
  EXPECT_EQ(MIDIForm->UnderrunsLabel->Caption(), "Underruns 0");
  EXPECT_EQ(SettingsStore->ReadString("Devices\\Audio output", "Device name", ""), OutputDeviceName(null));

  // The slider's length reaches the open stream and the label.
  MIDIForm->BufLSlider->SetValue(2048, true);
  EXPECT_EQ(OutputSettings.BufferFrames, 2048);
  EXPECT_EQ(EngineBlockFrames, 2048);
  EXPECT_EQ(MIDIForm->BufLLabel->Caption(), "Buffer length 2048smp (47ms)");
  EXPECT_EQ(SettingsStore->ReadInteger("Devices\\Audio output", "Buffer length (DS)", 0), 2048);
  EXPECT_EQ(OutputKind(), okOwnDevice);

  // "(none)" closes it.
  ChooseRow(MIDIForm->AudioOutSelect, none);
  EXPECT_EQ(OutputKind(), okClosed);
  EXPECT_EQ(MIDIForm->WaveStatusLabel->Caption(), Marked(kWarningMark, "Disabled", false));
  Hosted = true;
}

TEST_F(SettingsDialog, TheRateBoxAsksBeforeItClosesTheProject) {
  CreateSettingsStore();
  test::TScriptedMsgBox boxes;
  // A standalone start on the null device.
  Hosted = false;
  BuildOutputDeviceList();
  const int32_t null = FindOutput(okOwnDevice, "Null device");
  ASSERT_GE(null, 0);
  // The program's data beside the test program: the empty project a new project starts from.
  const std::string savedProgram = ProgramFolders.Program;
  // Resolves the running test program's own path through /proc, so this works on Linux. The slash
  // is added because parent_path() leaves none at the end.
  ProgramFolders.Program = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
  ShowSettingsPage(spAudio, true);
  Application->ProcessMessages();
  ChooseRow(MIDIForm->AudioOutSelect, null);
  ASSERT_EQ(OutputKind(), okOwnDevice);
  ASSERT_EQ(MIDIForm->SmpRateBox->Caption(), "44100");
  const std::string warning = kSampleRateWarning;
  const std::string save = "Confirm|Save changes to |untitled.kwp|?";
  // Each row starts at the rate the row before left: the two refusals stay at 44100, the third
  // goes to 48000, the fourth comes back and the hosted one goes up again. Answers are given in
  // the order the boxes appear, and Shown lists exactly the boxes expected.
  const struct {
    const char* What;
    bool Hosted;
    int32_t Row;  // 1 "44100", 2 "48000"
    std::vector<int32_t> Answers;
    std::vector<std::string> Shown;
    int32_t Rate;
  } rows[] = {
      {"48000 cancelled at the warning", false, 2, {IDCANCEL}, {warning}, 44100},
      {"48000 cancelled at the save question", false, 2, {IDOK, IDCANCEL}, {warning, save}, 44100},
      {"48000 accepted, not saved", false, 2, {IDOK, IDNO}, {warning, save}, 48000},
      {"back to 44100: only the save question", false, 1, {IDNO}, {save}, 44100},
      {"hosted: neither", true, 2, {}, {}, 48000},
  };
  for (const auto& r : rows) {
    Hosted = r.Hosted;
    // A modified project gives the save question a reason to appear, and a running transport makes
    // the stop below visible.
    SetProjectModified(true);
    SetTransportState(1, 0);
    boxes.Shown.clear();
    boxes.Answers.assign(r.Answers.begin(), r.Answers.end());
    ChooseRow(MIDIForm->SmpRateBox, r.Row);
    EXPECT_EQ(boxes.Shown, r.Shown) << r.What;
    EXPECT_EQ(MixingRate, r.Rate) << r.What;
    // After a refusal the box must have gone back to the old rate, although the user's choice had
    // already changed it.
    EXPECT_EQ(MIDIForm->SmpRateBox->Caption(), std::to_string(r.Rate)) << r.What;
    // True for the rows where the change went through. A refused row asked for 48000 (Row 2) and
    // still has 44100; the way back also ends at 44100 but has Row 1.
    if (r.Rate != 44100 || r.Row == 1) {
      EXPECT_EQ(PlayState, 0) << r.What << ": stopped first";
      if (!r.Hosted) EXPECT_FALSE(IsProjectModified()) << r.What << ": a new project from the template";
    } else {
      EXPECT_TRUE(IsProjectModified()) << r.What << ": refused, the project stays";
    }
    // The refused rows are not expected to stop the transport, so it is stopped here before the
    // next row or the end of the test.
    SetTransportState(0, 0);
  }
  Hosted = true;
  ProgramFolders.Program = savedProgram;
}

TEST_F(SettingsDialog, TheMIDIPageListsThePortsAndPairsAnInputWithItsOutput) {
  TLoopbackMidiPorts ports;
  ports.AddPort("Surface");
  ports.AddPort("Synth");
  // The devices are found through this enumerator, so it is replaced before the rescan and before
  // the page is opened. The old one is kept to be put back.
  TMidiPortEnumerator* previous = SetMidiPorts(&ports);
  CreateSettingsStore();
  // Both the flag and its menu item start off, so that finding them on later proves that the page
  // switched them.
  MIDIOutputOn = false;
  if (MainForm->EnableMIDIMenu) MainForm->EnableMIDIMenu->SetChecked(false);
  RescanMIDIDevices();
  Press(VK_F10);
  TMIDIForm& f = *MIDIForm;
  // One row per device: the inputs, and the outputs after the mapper's place.
  ASSERT_EQ(f.MIDIInList->RowCount(), 2);
  EXPECT_EQ(f.MIDIInList->GetCells(0, 0), "Surface");
  EXPECT_EQ(f.MIDIInList->GetCells(0, 1), "Synth");
  // The mapper's place is row 0, which shifts the outputs by one: "Synth" is output 2 but input 1.
  // The same indexes apply to MIDIOutDevices and MIDIInDevices below.
  ASSERT_EQ(f.MIDIOutList->RowCount(), 3);
  EXPECT_EQ(f.MIDIOutList->GetCells(0, 2), "Synth");

  // The output "Synth" on port 3.
  f.MIDIOutList->SetRow(2);
  ASSERT_EQ(f.SelectedMIDIOutput(), 2);
  // Setting the value this way does not count as the user's choice; the release handler called
  // next is what hands the port to the device.
  f.OutPortSel->SetValue(3, false);
  f.OutPortSel->OnRelease(f.OutPortSel);
  EXPECT_EQ(MIDIOutDevices[2]->Port, 3);
  EXPECT_TRUE(MIDIOutputOn) << "an output given a port turns MIDI output on";
  // Switched off again so that the later check sees the input turning it on, not this output.
  MIDIOutputOn = false;
  if (MainForm->EnableMIDIMenu) MainForm->EnableMIDIMenu->SetChecked(false);

  // A double click on the output row selects the input of that name, whatever its case.
  f.MIDIInList->SetCells(0, 1, "SYNTH");
  f.MIDIInList->SetRow(0);
  f.MIDIOutList->OnDblClick(f.MIDIOutList);
  EXPECT_EQ(f.SelectedMIDIInput(), 1);
  ASSERT_TRUE(f.MIDIInEnableBox->Visible());
  ASSERT_TRUE(f.MIDIInCtrlSelect->Visible()) << "a port device takes a controller type";

  // The input newly enabled on port 3, beside the output on port 3: MIDI output goes on.
  f.InPortSel->SetValue(3, false);
  f.MIDIInEnableBox->SetValue(1, true);
  EXPECT_TRUE(MIDIInDevices[1]->Enabled);
  EXPECT_EQ(MIDIInDevices[1]->Port, 3);
  EXPECT_TRUE(MIDIOutputOn);
  if (MainForm->EnableMIDIMenu) {
    EXPECT_TRUE(MainForm->EnableMIDIMenu->Checked());
  }
  EXPECT_EQ(f.MIDIInList->GetCells(3, 1), "3");
  EXPECT_EQ(f.MIDIInList->GetCells(2, 1), MIDIInDevices[1]->PortOpen ? "OK" : "FAIL");

  // A type other than the generic one ticks "Enable" by itself.
  f.MIDIInList->SetRow(0);
  ASSERT_FALSE(f.MIDIInEnableBox->Checked());
  f.MIDIInCtrlSelect->SetValue(2, true);
  EXPECT_TRUE(f.MIDIInEnableBox->Checked());
  EXPECT_TRUE(MIDIInDevices[0]->Enabled);

  MIDIOutputOn = false;
  RescanMIDIDevices();
  // The local ports object dies with this test, so the old enumerator is put back and the devices
  // are rescanned from it while ports still exists.
  SetMidiPorts(previous);
  RescanMIDIDevices();
}

// How many pixels of a grid cell on the screen have exactly the colour (0xRRGGBB).
int32_t CellPixels(TQuickStringGrid* grid, int32_t col, int32_t row, uint32_t rgb) {
  const TRect r = grid->CellRect(col, row);
  const TPoint origin = grid->ClientToScreen({r.Left, r.Top});
  int32_t count = 0;
  for (int32_t y = 0; y < r.Bottom - r.Top; ++y)
    for (int32_t x = 0; x < r.Right - r.Left; ++x)
      if ((headless::ScreenPixel(origin.X + x, origin.Y + y) & 0xFFFFFF) == rgb) ++count;
  return count;
}

TEST_F(SettingsDialog, TheInputRowsMarkAnOpenPortGreenAndAFailedOneRed) {
  TLoopbackMidiPorts ports;
  ports.AddPort("Surface");
  ports.AddPort("Synth");
  // Port 0 is "Surface", so its input can be enabled but its port stays closed.
  ports.SetOpenError(0, "The port is in use");
  TMidiPortEnumerator* previous = SetMidiPorts(&ports);
  test::TScriptedMsgBox boxes;
  // No answers are queued in this test, so a box shown while the failing port is enabled gets OK.
  boxes.Default = IDOK;
  CreateSettingsStore();
  MIDIInputOn = false;
  RescanMIDIDevices();
  Press(VK_F10);
  TMIDIForm& f = *MIDIForm;
  ASSERT_EQ(f.MIDIInList->RowCount(), 2);
  // Both inputs enabled from the page: "Surface" cannot open, "Synth" does.
  for (int32_t row : {0, 1}) {
    f.MIDIInList->SetRow(row);
    ASSERT_EQ(f.SelectedMIDIInput(), row);
    f.MIDIInEnableBox->SetValue(1, true);
    ASSERT_TRUE(MIDIInDevices[size_t(row)]->Enabled);
  }
  ASSERT_TRUE(MIDIInputOn) << "enabling an input turns remote control on";
  ASSERT_FALSE(MIDIInDevices[0]->PortOpen);
  ASSERT_TRUE(MIDIInDevices[1]->PortOpen);
  // These must equal the grid's drawing colours exactly; changing the colours there means changing
  // them here.
  const uint32_t kRed = 0xF03820, kGreen = 0xBAF453;
  // With remote control off the failed input loses its red mark, while the open one keeps its
  // green check in both rows.
  const struct {
    bool RemoteOn;
    bool FailShown;
  } rows[] = {{true, true}, {false, false}};
  for (const auto& r : rows) {
    // The flag is set directly, without a rescan, so the ports stay as they are and just the
    // drawing can differ. The refresh, the repaint and the message run must come before the pixels
    // are read, or they would show the previous row.
    MIDIInputOn = r.RemoteOn;
    f.RefreshMIDIGrids(false);
    f.MIDIInList->Invalidate();
    Application->ProcessMessages();
    EXPECT_EQ(CellPixels(f.MIDIInList, 2, 0, kRed) > 0, r.FailShown) << "the failed input, remote " << r.RemoteOn;
    EXPECT_EQ(CellPixels(f.MIDIInList, 2, 0, kGreen), 0);
    EXPECT_GT(CellPixels(f.MIDIInList, 2, 1, kGreen), 0) << "the open input's check, remote " << r.RemoteOn;
    EXPECT_EQ(CellPixels(f.MIDIInList, 2, 1, kRed), 0);
  }
  MIDIInputOn = false;
  RescanMIDIDevices();
  SetMidiPorts(previous);
  RescanMIDIDevices();
}

TEST_F(SettingsDialog, TheProjectPageSetsTheTimeDivision) {
  // Fixes the start all numbers below derive from: 96 ticks per beat and 4 beats make a bar of 384
  // ticks.
  ASSERT_TRUE(SetPPQ(96));
  ASSERT_TRUE(SetTimeSignature(4, 4));
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, true);
  ASSERT_NE(notes, nullptr);
  TNoteEvent n;
  notes->InitEvent(&n);
  // At 96 ticks per quarter this is the second beat, and the length of 24 ticks is one of the
  // beat's four steps.
  n.Pos = 96;
  n.Length = 24;
  n.Key = 60;
  n.SetId(c->PianoRollKey());
  notes->AddEvent(&n);
  // Adding the note may have marked the project, so the flag is cleared to make sure that it is
  // the page's change that sets it.
  SetProjectModified(false);
  ShowSettingsPage(spProject, true);
  Application->ProcessMessages();
  EXPECT_EQ(MIDIForm->PPQSelect->Caption(), "96");

  // Pattern 2 holds a note in its second bar of 4 beats: two bars of 384 ticks.
  TNoteRecChannel* second = PatternNoteChannel(2, true);
  ASSERT_NE(second, nullptr);
  TNoteEvent late = n;
  // Tick 400 lies past the first bar's 384, so the pattern needs two bars, 768 ticks.
  late.Pos = 400;
  second->AddEvent(&late);
  // The notes were put straight into the channels, so the lengths are worked out explicitly before
  // they are compared.
  UpdatePatternLength(2);
  UpdatePatternLength(CurrentPattern);
  EXPECT_EQ(PatternTable[CurrentPattern].Length, 384);
  EXPECT_EQ(PatternTable[2].Length, 768);

  // 3 beats of 4 steps, taken when the wheel is let go: 12 steps per bar, the notes keep
  // their ticks and the patterns are whole bars of 288 ticks again.
  MIDIForm->TSNumSelect->SetValue(3, true);
  EXPECT_EQ(BeatsPerBar, 4);
  // Until this call the engine still has 4 beats, even though the wheel already shows 3.
  MIDIForm->TSNumSelect->OnRelease(MIDIForm->TSNumSelect);
  EXPECT_EQ(StepsPerBar, 12);
  EXPECT_EQ(BeatsPerBar, 3);
  EXPECT_EQ(notes->Note(0)->Pos, 96);
  EXPECT_EQ(second->Note(0)->Pos, 400);
  // A bar is now 3 * 96 = 288 ticks. The note at 96 fits in one bar; the one at 400 needs two,
  // 576.
  EXPECT_EQ(PatternTable[CurrentPattern].Length, 288);
  EXPECT_EQ(PatternTable[2].Length, 576);
  EXPECT_TRUE(IsProjectModified());

  // PPQ 960: the note at one quarter moves to 960.
  SetProjectModified(false);
  MIDIForm->PPQSelect->SetValue(10, true);  // "960", as the user's choice
  EXPECT_EQ(SongPPQ, 960);
  // Unlike the time signature, a new PPQ rescales positions: 96 * 960 / 96 = 960, still one
  // quarter into the pattern.
  EXPECT_EQ(notes->Note(0)->Pos, 960);
  EXPECT_TRUE(IsProjectModified());
  // A PPQ changed elsewhere is shown by the refresh it asks for.
  ASSERT_TRUE(SetPPQ(192));
  // Runs the refresh directly instead of waiting for it to be carried out later.
  MainForm->DoDeferredUpdate(TRefresh::SettingsPPQ);
  EXPECT_EQ(MIDIForm->PPQSelect->Caption(), "192");
  // The song's time division is global, so it is returned to the values the test began with.
  SetPPQ(96);
  SetTimeSignature(4, 4);
}

}  // namespace
}  // namespace kw
