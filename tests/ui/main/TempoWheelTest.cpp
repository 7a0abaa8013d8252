// The main window's tempo wheel under the headless pointer: a drag or a wheel notch moves the
// digit under the pointer (thousandths, hundredths, tenths of a BPM or whole BPM by where the
// press lands), within 10..522 BPM, as a user's change of the tempo; the digits not moved dim
// while it is held; a tempo set by the engine, a controller or a project load shows on it; its
// menu opens the tapper, sets the preset tempos and halves the speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/GlobalTransport.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongControls.h"
#include "support/ForeignTools.h"
#include "support/MenuScript.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TapTempoForm.h"

namespace kw {
namespace {

class TempoWheel : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The menu's modal loop runs the test's steps while it waits.
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
    W = MainForm->TempoSelect;
    ASSERT_NE(W, nullptr);
  }
  void TearDown() override {
    headless::ClearScript();
    CloseOpenQuickPopup();
    if (TapTempoForm) ToggleTapTempoForm();
    Application->ProcessMessages();
    HalfSpeed = false;
    MainWindowFixture::TearDown();
  }
  // The tempo set as the engine sets it, and the refresh it asks for run.
  static void EngineTempo(double bpm) {
    SetTempo(bpm, true);
    MainForm->ProcessMessageQueue();
  }
  // The wheel's client x whose distance from the text's right end is the given one (the text
  // ends 3 scaled pixels inside the wheel).
  int32_t ClientXAtDistance(double fromRight) const {
    return W->Width() - 1 - ControlDispMetrics(W).ScaleInt(3) - int32_t(fromRight);
  }
  // a of the digit zones: the width of ".000" / 3.8.
  static double ZoneUnit() { return MainForm->TempoFractionWidth / 3.8; }
  void Hover(int32_t clientX) {
    const TPoint p = W->ClientToScreen({clientX, W->Height() / 2});
    headless::MouseMove(p.X, p.Y);
    Application->ProcessMessages();
  }
  static void Button(bool down, int32_t button = 0) {
    headless::MouseButton(button, down);
    Application->ProcessMessages();
  }
  static void Drag(int32_t pixelsUp) {
    for (int32_t i = 0; i < std::abs(pixelsUp); ++i) {
      TPoint p;
      GetCursorPos(p);
      headless::MouseMove(p.X, p.Y + (pixelsUp > 0 ? -1 : 1));
      Application->ProcessMessages();
    }
  }
  // The brightest red level of the wheel's screen pixels in client columns [from, to).
  int32_t BrightestRed(int32_t from, int32_t to) const {
    const TPoint o = W->ClientToScreen({0, 0});
    const std::vector<uint32_t> px = headless::ComposeScreen({o.X + from, o.Y, o.X + to, o.Y + W->Height()});
    int32_t best = 0;
    for (uint32_t p : px) best = std::max(best, int32_t((p >> 16) & 0xFF));
    return best;
  }
  std::vector<uint32_t> WheelPixels() const {
    const TPoint o = W->ClientToScreen({0, 0});
    return headless::ComposeScreen({o.X, o.Y, o.X + W->Width(), o.Y + W->Height()});
  }
  // Right-clicks the wheel and, in its open menu, clicks the item with the caption; every
  // step is bounded: the last one closes the menu whatever happened.
  void ChooseFromMenu(const std::string& caption) {
    test::ScriptMenuItemClick(MainForm->WheelMenu, caption);
    test::TMenuWatchdog watchdog(MainForm->Handle());
    Hover(W->Width() / 2);
    Button(true, 1);
    Button(false, 1);
    headless::ClearScript();
    Application->ProcessMessages();
  }

  TVectorMultiDigiWheel* W = nullptr;
};

TEST_F(TempoWheel, StandsOnTheTransportPanelAfterThePatternSwitchAndShowsTheTempo) {
  TTarlomixMainForm& f = *MainForm;
  EXPECT_EQ(W->Parent(), static_cast<TWinControl*>(f.TransportToolBar));
  EXPECT_EQ(W->Left(), f.PatBtn->Left() + f.PatBtn->Width());
  EXPECT_LE(W->Left() + W->Width(), f.StartBtn->Left()) << "the play button makes room";
  EXPECT_EQ(W->Tag, kTempoID);
  EXPECT_EQ(W->Min(), 10000);
  EXPECT_EQ(W->Max(), 522000);
  EXPECT_EQ(W->Hint(), "|Tempo");
  EXPECT_EQ(W->Value(), SongTempoMilli);
  EXPECT_GT(f.TempoDigitsWidth, f.TempoFractionWidth) << "\"000\" in the full font, \".000\" at 70 %";
  EXPECT_GT(f.TempoFractionWidth, 0.0);
}

TEST_F(TempoWheel, DragsAndNotchesMoveTheDigitUnderThePointer) {
  const double a = ZoneUnit();
  struct TZone {
    double FromRight;  // in units of a
    int32_t Increment;
  } zones[] = {{0.5, 1}, {1.5, 10}, {2.55, 100}, {3.6, 1000}};
  for (const TZone& z : zones) {
    EngineTempo(150.0);
    SetProjectModified(false);
    LastTouchedEvent = {};
    Hover(ClientXAtDistance(z.FromRight * a));
    Button(true);
    EXPECT_EQ(W->GetActiveIncrement(), z.Increment);
    // Speed 4: four pixels of drag a step.
    Drag(8);
    Button(false);
    EXPECT_EQ(SongTempoMilli, 150000 + 2 * z.Increment) << z.Increment;
    EXPECT_EQ(W->Value(), SongTempoMilli);
    EXPECT_EQ(LastTouchedEvent.Last, kTempoID) << "a user's change";
    EXPECT_TRUE(IsProjectModified());
    EXPECT_NE(HintBarText().find(" BPM"), std::string::npos) << HintBarText();
    // One notch a step of the same digit, either way.
    headless::Wheel(120);
    Application->ProcessMessages();
    EXPECT_EQ(SongTempoMilli, 150000 + 3 * z.Increment) << z.Increment;
    headless::Wheel(-120);
    headless::Wheel(-120);
    Application->ProcessMessages();
    EXPECT_EQ(SongTempoMilli, 150000 + z.Increment) << z.Increment;
    Drag(-4);  // not held: nothing moves
    EXPECT_EQ(SongTempoMilli, 150000 + z.Increment);
  }
}

TEST_F(TempoWheel, TheTempoStaysWithinTenAnd522BPM) {
  const double a = ZoneUnit();
  EngineTempo(521.5);
  Hover(ClientXAtDistance(3.6 * a));
  headless::Wheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(SongTempoMilli, 522000);
  EXPECT_EQ(W->Value(), 522000);
  EngineTempo(10.5);
  Button(true);
  Drag(-12);
  Button(false);
  EXPECT_EQ(SongTempoMilli, 10000);
  EXPECT_EQ(W->Value(), 10000);
  // A controller's tempo command goes through the wheel, held to the range as well.
  ProcessGlobalTransport(105, 6000, gtAccept | gtFree, gtAllTargets);
  EXPECT_EQ(SongTempoMilli, 522000);
  EXPECT_EQ(W->Value(), 522000);
  // While a host drives the song and its tempo, the wheel goes back to the host's tempo.
  EngineTempo(128.0);
  HostTempo = 128.0;
  TempoFollowsHost = true;
  SetSelfControlled(false);
  headless::Wheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(SongTempoMilli, 128000);
  EXPECT_EQ(W->Value(), 128000);
  TempoFollowsHost = false;
  SetSelfControlled(true);
}

TEST_F(TempoWheel, TempoSetElsewhereShowsOnTheWheel) {
  EngineTempo(120.0);
  const std::vector<uint32_t> before = WheelPixels();
  SetTempo(97.25, true);
  EXPECT_EQ(W->Value(), 120000) << "shown at the refresh, on the window's thread";
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(W->Value(), 97250);
  EXPECT_EQ(W->Caption(), "97.250");
  EXPECT_EQ(kw::TempoSelect().Value, 97250);
  Application->ProcessMessages();
  EXPECT_NE(WheelPixels(), before) << "the digits are painted again";

  // A controller's command: the wheel takes it as a user's change.
  LastTouchedEvent = {};
  ProcessGlobalTransport(105, 10, gtAccept | gtFree, gtAllTargets);
  EXPECT_EQ(SongTempoMilli, 98250);
  EXPECT_EQ(W->Value(), 98250);
  EXPECT_EQ(LastTouchedEvent.Last, kTempoID);
}

TEST_F(TempoWheel, WhileHeldTheDigitsItDoesNotMoveDim) {
  EngineTempo(188.888);
  Application->ProcessMessages();
  const double a = ZoneUnit();
  // The whole BPM left of the thousandths' area, the thousandths right of it.
  const int32_t split = W->Width() - 3 - int32_t(MainForm->TempoFractionWidth);
  const int32_t back = 0x67;  // the panel's red level
  const int32_t wholeFree = BrightestRed(0, split - 1), fractionFree = BrightestRed(split + 1, W->Width());
  ASSERT_GT(wholeFree - back, 60);
  ASSERT_GT(fractionFree - back, 60);
  // Dimmed: mixed 150/256 towards the background, so 106/256 of the text's lift is left.
  auto dimmed = [&](int32_t held, int32_t free) {
    const double left = double(held - back) / double(free - back);
    return left > 0.34 && left < 0.49;
  };
  Hover(ClientXAtDistance(0.5 * a));
  Button(true);
  Application->ProcessMessages();
  EXPECT_TRUE(dimmed(BrightestRed(0, split - 1), wholeFree)) << BrightestRed(0, split - 1) << " of " << wholeFree;
  EXPECT_EQ(BrightestRed(split + 1, W->Width()), fractionFree) << "the thousandths stay lit";
  Button(false);
  Application->ProcessMessages();
  EXPECT_EQ(BrightestRed(0, split - 1), wholeFree) << "released, all lit";
  Hover(ClientXAtDistance(3.6 * a));
  Button(true);
  Application->ProcessMessages();
  EXPECT_EQ(BrightestRed(0, split - 1), wholeFree);
  EXPECT_TRUE(dimmed(BrightestRed(split + 1, W->Width()), fractionFree));
  Button(false);
}

TEST_F(TempoWheel, ItsMenuTapsSetsPresetsAndHalvesTheSpeed) {
  std::vector<std::string> captions;
  TMenuItem* items = MainForm->WheelMenu->Items();
  for (int32_t i = 0; i < items->Count(); ++i) captions.push_back(items->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"&Reset", "&Set", "&Set", "Load &oscillator shape...", "&Solo",
                                                "-Automation", "&Edit events", "Edit events in new window",
                                                "Edit events in piano roll", "&Init song with this position", "-",
                                                "Create &automation clip", "-Remote control",
                                                "&Link to controller...", "&Override generic link...", "-Value",
                                                "&Copy value", "&Paste value", "&Type in value...", "&Set...", "Tap", "-", "80 BPM", "90 BPM", "100 BPM", "110 BPM", "120 BPM",
                                                "130 BPM", "140 BPM", "150 BPM", "160 BPM", "-", "&Half speed"}));

  ASSERT_EQ(TapTempoForm, nullptr);
  ChooseFromMenu("Tap");
  ASSERT_NE(TapTempoForm, nullptr) << "the tapper opens";
  EXPECT_TRUE(TapTempoForm->Visible());
  ChooseFromMenu("Tap");
  Application->ProcessMessages();
  EXPECT_EQ(TapTempoForm, nullptr) << "and closes again";

  EngineTempo(133.0);
  LastTouchedEvent = {};
  ChooseFromMenu("100 BPM");
  EXPECT_EQ(SongTempoMilli, 100000);
  EXPECT_EQ(W->Value(), 100000);
  EXPECT_EQ(LastTouchedEvent.Last, kTempoID) << "through the wheel's change";

  const double full = SamplesPerTick;
  ChooseFromMenu("&Half speed");
  EXPECT_TRUE(HalfSpeed);
  EXPECT_DOUBLE_EQ(SamplesPerTick, 2 * full);
  EXPECT_EQ(SongTempoMilli, 100000) << "the tempo itself stays";
  EXPECT_TRUE(MainForm->TwiceSlowerMenu->Checked());
  ChooseFromMenu("&Half speed");
  EXPECT_FALSE(HalfSpeed);
  EXPECT_DOUBLE_EQ(SamplesPerTick, full);
}

TEST_F(TempoWheel, ALoadedProjectShowsItsTempo) {
  test::TTempDir dir;
  const std::string file = dir.File("tempo.kwp");
  EngineTempo(133.25);
  ASSERT_TRUE(MainForm->SaveProjectTo(file));
  EngineTempo(90.0);
  ASSERT_EQ(W->Value(), 90000);
  ASSERT_TRUE(MainForm->OpenFile(file));
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(SongTempoMilli, 133250);
  EXPECT_EQ(W->Value(), 133250);
  EXPECT_EQ(W->Caption(), "133.250");
}

// A channel whose sample is stretched to two beats: once the wheel is let go at another tempo,
// the user is asked whether to stretch it again; No keeps the sample, Yes fits it to the new
// tempo. Without such a channel nothing is asked.
TEST_F(TempoWheel, LettingGoAtAnotherTempoOffersToRestretchTheChannels) {
  test::TTempDir dir;
  const std::string file = dir.File("tone.wav");
  int code = -1;
  test::ToolOutput({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", file, "synth", "1", "sine", "440"}, &code);
  ASSERT_EQ(code, 0) << "sox makes the tone";
  TPublicChannel* c = AddChannelWithFile(-1, file);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Sample->Length, 44100);
  EngineTempo(120.0);
  // Two beats: 8 steps of 48ths.
  const auto twoBeats = [] { return int32_t(std::lround(8 * 48 * TicksPerStep / 48.0 * SamplesPerTick)); };

  const double a = ZoneUnit();
  const auto dragWholeBPM = [&](int32_t pixelsUp) {
    Hover(ClientXAtDistance(3.6 * a));
    Button(true);
    Drag(pixelsUp);
    Button(false);
  };
  test::TScriptedMsgBox box;
  dragWholeBPM(8);
  EXPECT_TRUE(box.Shown.empty()) << "no channel follows the tempo";

  c->Block.StretchMode = 1;
  c->SetStretchTime(8 * 48, true);
  ASSERT_NEAR(c->Sample->Length, twoBeats(), 2) << "stretched to two beats at " << SongTempo;
  const int32_t before = c->Sample->Length;
  box.Answers = {IDNO};
  dragWholeBPM(40);  // ten BPM up
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0], "Time stretching|Restretch all channels now?");
  EXPECT_EQ(c->Sample->Length, before) << "No keeps the sample";

  box.Answers = {IDYES};
  dragWholeBPM(-80);  // twenty BPM down
  ASSERT_EQ(box.Shown.size(), 2u);
  EXPECT_NEAR(c->Sample->Length, twoBeats(), 2) << "Yes fits it to " << SongTempo << " BPM";
  EXPECT_GT(c->Sample->Length, before);
}

}  // namespace
}  // namespace kw
