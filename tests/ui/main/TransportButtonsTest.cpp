// The transport panel's buttons under the headless pointer: a click on play plays and the
// button shows the mode's colour, the pattern/song switch recolours it, a second click
// pauses with the position in the hint, stop resets; arming with the left button asks what
// to record, the right button does not; commands from elsewhere show on the same buttons.
#include <gtest/gtest.h>

#include <vector>

#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "engine/RecordingControls.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "midi/StepEditing.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Patterns.h"
#include "song/NoteRecChannel.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

class TransportButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();  // scripted steps run inside the menus' loops
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    ShuttingDown = false;
    Hosted = true;
    CreateSongContainers();
    SetModelHooks(&WindowHooks());
    SetTransportHooks(&TransportWindowHooks());
    StartEngine();
    ASSERT_NE(MainForm, nullptr);
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
    RecordStartsPlayback = false;
    // Stop goes back to the range start here, not to a remembered start position.
    RememberSeekTime = false;
  }
  void TearDown() override {
    SetTransportState(0, 1);
    if (RecordArmed) SetRecordArmed(false);
    RecordStartsPlayback = false;
    MetronomeOn = StartOnInput = BlendRecording = LoopRecording = PrecountOn = StepEditing = false;
    ShutDownProgram();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
  }
  static void ClickOn(TQuickBtn* btn, int32_t button = 0) {
    const TPoint at = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
    headless::MouseMove(at.X, at.Y);
    Application->ProcessMessages();
    headless::MouseButton(button, true);
    Application->ProcessMessages();
    headless::MouseButton(button, false);
    Application->ProcessMessages();
  }
  // The glyph and the font colour (0x00BBGGRR) the play button shows.
  static std::pair<std::string, uint32_t> StartLook() {
    return {MainForm->StartBtn->Caption(), uint32_t(MainForm->StartBtn->QuickFont().Color()) & 0xFFFFFF};
  }
  // How many screen pixels of the play button have the colour (0xRRGGBB).
  static int32_t StartPixels(uint32_t rgb) {
    TQuickBtn* b = MainForm->StartBtn;
    const TPoint at = b->ClientToScreen({0, 0});
    const std::vector<uint32_t> px = headless::ComposeScreen({at.X, at.Y, at.X + b->Width(), at.Y + b->Height()});
    int32_t n = 0;
    for (uint32_t p : px) n += (p & 0xFFFFFF) == rgb;
    return n;
  }
  test::TScopedSettingsFile Settings;
};

TEST_F(TransportButtons, PlayPatternSongPauseAndStopFromClicks) {
  TTarlomixMainForm& f = *MainForm;
  for (TQuickBtn* b : {f.PatBtn, f.StartBtn, f.StopBtn, f.RecBtn}) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Parent(), static_cast<TWinControl*>(f.TransportToolBar)) << b->Name();
    EXPECT_TRUE(b->Visible()) << b->Name();
  }
  SetPlayMode(0, 0);
  EXPECT_EQ(StartLook(), std::make_pair(std::string("s"), 0xC3BFB9u));
  EXPECT_TRUE(f.PatBtn->Down());
  Application->ProcessMessages();
  EXPECT_GT(StartPixels(0xB9BFC3), 0);

  ClickOn(f.StartBtn);
  EXPECT_NE(PlayState, 0);
  EXPECT_TRUE(f.StartBtn->Down());
  EXPECT_EQ(StartLook(), std::make_pair(std::string("t"), 0x4AA0FFu)) << "pattern mode";
  EXPECT_GT(StartPixels(0xFFA04A), 0);

  ClickOn(f.PatBtn);
  EXPECT_EQ(SongMode, 1);
  EXPECT_FALSE(f.PatBtn->Down());
  EXPECT_NE(PlayState, 0) << "plays on in song mode";
  EXPECT_EQ(StartLook(), std::make_pair(std::string("t"), 0x58E7B1u)) << "song mode";

  SetSongPosition(0, 200);
  ClickOn(f.StartBtn);
  EXPECT_EQ(PlayState, 0);
  EXPECT_EQ(HintBarText().rfind("Paused at ", 0), 0u) << HintBarText();
  EXPECT_EQ(StartLook(), std::make_pair(std::string("s"), 0xC3BFB9u));

  ClickOn(f.StartBtn);
  ASSERT_NE(PlayState, 0);
  ClickOn(f.StopBtn);
  EXPECT_EQ(PlayState, 0);
  EXPECT_FALSE(f.StartBtn->Down());
  EXPECT_FALSE(f.StopBtn->Down()) << "a push button";
  EXPECT_EQ(GetSongPos(), 0) << "stop goes back to the start";
  EXPECT_EQ(StartLook(), std::make_pair(std::string("s"), 0xC3BFB9u));
}

TEST_F(TransportButtons, ArmingWithTheLeftButtonAsksWhatToRecord) {
  TTarlomixMainForm& f = *MainForm;
  test::TScriptedMsgBox box;
  box.Answers = {raAutomationAndScore};
  // The right button opens the record menu (closed again from inside its loop).
  bool menuOpen = false;
  headless::Script([&] { menuOpen = IsQuickPopupOpen(); });
  headless::Script([] { CloseOpenQuickPopup(); });
  ClickOn(f.RecBtn, 1);
  headless::ClearScript();
  EXPECT_TRUE(menuOpen);
  EXPECT_FALSE(RecordArmed) << "the right button opens the record menu, it arms nothing";
  EXPECT_TRUE(box.Shown.empty());

  ClickOn(f.RecBtn);
  EXPECT_TRUE(RecordArmed);
  EXPECT_TRUE(f.RecBtn->Down());
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0].rfind("Recording|", 0), 0u) << box.Shown[0];
  EXPECT_EQ(RecordFilter, 3);

  ClickOn(f.RecBtn);
  EXPECT_FALSE(RecordArmed);
  EXPECT_EQ(box.Shown.size(), 1u) << "disarming asks nothing";

  // "Recording starts playback": arming plays, stop releases the record button again.
  RecordStartsPlayback = true;
  box.Answers = {raEverything};
  ClickOn(f.RecBtn);
  EXPECT_TRUE(RecordArmed);
  EXPECT_NE(PlayState, 0);
  EXPECT_TRUE(f.StartBtn->Down());
  EXPECT_EQ(RecordingPass, SongMode == 1 ? 4 : 2);
  ClickOn(f.StopBtn);
  EXPECT_EQ(PlayState, 0);
  EXPECT_FALSE(RecordArmed);
  EXPECT_FALSE(f.RecBtn->Down());
}

TEST_F(TransportButtons, CommandsFromElsewhereShowOnTheButtons) {
  TTarlomixMainForm& f = *MainForm;
  SetPlayMode(0, 0);
  // A controller's play and mode commands click the buttons; the engine's own changes show.
  TransportHooks().TogglePlayButton();
  EXPECT_NE(PlayState, 0);
  EXPECT_TRUE(f.StartBtn->Down());
  TransportHooks().TogglePlayMode();
  EXPECT_EQ(SongMode, 1);
  EXPECT_FALSE(f.PatBtn->Down());
  EXPECT_EQ(StartLook().second, 0x58E7B1u);
  TransportHooks().SetStopButton(true);
  EXPECT_NE(PlayState, 0) << "stop acts on its release";
  TransportHooks().SetStopButton(false);
  EXPECT_EQ(PlayState, 0);
  EXPECT_FALSE(f.StartBtn->Down());

  SetRecordArmed(true);
  EXPECT_TRUE(f.RecBtn->Down());
  EXPECT_TRUE(DisarmRecording());
  EXPECT_FALSE(f.RecBtn->Down());
  SetPlayMode(0, 0);
  EXPECT_TRUE(f.PatBtn->Down());
}

TEST_F(TransportButtons, EachOptionButtonTogglesItsOptionFromAClickOrAController) {
  TTarlomixMainForm& f = *MainForm;
  MetronomeOn = StartOnInput = BlendRecording = LoopRecording = PrecountOn = false;
  f.ShowTransportOptions();
  struct TCase {
    TQuickBtn* Button;
    bool* Option;
    int32_t ModeButton;  // the controllers' number, -1 precount
  } cases[] = {
      {f.MetronomeBtn, &MetronomeOn, 0},   {f.StartOnInputBtn, &StartOnInput, 1},
      {f.BlendRecordBtn, &BlendRecording, 2}, {f.LoopRecordBtn, &LoopRecording, 3},
      {f.PrecountBtn, &PrecountOn, -1},   {f.StepEditBtn, &StepEditing, 4},
  };
  for (const TCase& c : cases) {
    ASSERT_NE(c.Button, nullptr);
    const std::string name = c.Button->Name();
    EXPECT_EQ(c.Button->Parent(), static_cast<TWinControl*>(f.TransportToolBar)) << name;
    ClickOn(c.Button);
    EXPECT_TRUE(*c.Option) << name;
    EXPECT_TRUE(c.Button->Down()) << name;
    if (c.ModeButton >= 0) TransportHooks().ToggleModeButton(c.ModeButton);
    else TransportHooks().TogglePrecount();
    EXPECT_FALSE(*c.Option) << name << " from a controller";
    EXPECT_FALSE(c.Button->Down()) << name << " from a controller";
  }
  EXPECT_FALSE(MetronomeOn || StartOnInput || BlendRecording || LoopRecording || PrecountOn || StepEditing)
      << "each only its own";
}

TEST_F(TransportButtons, StepEditStopsTheSongAndItsButtonFollowsTheModeSwitchedElsewhere) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.StepEditBtn, nullptr);
  ClickOn(f.StartBtn);
  ASSERT_NE(PlayState, 0);
  ClickOn(f.StepEditBtn);
  EXPECT_TRUE(StepEditing);
  EXPECT_TRUE(f.StepEditBtn->Down());
  EXPECT_EQ(PlayState, 0) << "step editing stops the song";
  EXPECT_FALSE(f.StartBtn->Down());

  // Arming the recording leaves step editing; the button shows it without a click of its own.
  test::TScriptedMsgBox box;
  box.Answers = {raAutomationAndScore};
  ClickOn(f.RecBtn);
  EXPECT_TRUE(RecordArmed);
  EXPECT_FALSE(StepEditing);
  EXPECT_FALSE(f.StepEditBtn->Down());
  ClickOn(f.RecBtn);

  // A controller's step-edit button, and back from the model.
  TransportHooks().ToggleModeButton(4);
  EXPECT_TRUE(StepEditing);
  EXPECT_TRUE(f.StepEditBtn->Down());
  SetStepEditing(false);
  EXPECT_FALSE(f.StepEditBtn->Down());
}

TEST_F(TransportButtons, WithWaitForInputPlayWaitsAndTheWaitButtonFlashes) {
  TTarlomixMainForm& f = *MainForm;
  ClickOn(f.StartOnInputBtn);
  ASSERT_TRUE(StartOnInput);
  ASSERT_TRUE(f.RecordToolBar->Visible());
  ClickOn(f.StartBtn);
  EXPECT_TRUE(WaitingForInput);
  EXPECT_EQ(PlayState, 0);
  EXPECT_EQ(StartLook().first, "u");
  EXPECT_TRUE(f.StartBtn->Down());
  EXPECT_GT(f.StartOnInputBtn->PulseLevel(), 0.0f) << "flashes";
  StartOnInputTriggered();
  EXPECT_NE(PlayState, 0) << "the next input plays";
  EXPECT_EQ(StartLook().first, "t");
}

// A pattern chosen in the pattern selector sets the slider's range and ruler at the window's
// next tick: up to 16 beats a mark per beat, the bars' marks longer; a longer pattern marks bars.
TEST_F(TransportButtons, ThePositionSliderMarksTheBeatsAndBarsOfThePattern) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.SongPosSlider, nullptr);
  EXPECT_EQ(f.SongPosSlider->Parent(), static_cast<TWinControl*>(f.TimeToolBar));
  SetPlayMode(0, 0);
  struct TCase {
    int32_t Pattern, Bars, Marks;
  } cases[] = {{2, 4, 17}, {3, 9, 10}, {4, 17, 2}};
  for (const TCase& c : cases) {
    TPatInfo& p = PatternTable[c.Pattern];
    if (!p.Notes) p.Notes = std::make_unique<TNoteRecChannel>();
    TNoteEvent n{};
    n.Pos = (c.Bars - 1) * TicksPerBar;
    n.Length = TicksPerBeat;
    n.Key = 60;
    n.Velocity = 100;
    p.Notes->AddEvent(&n);
    ModelHooks().SelectPattern(c.Pattern);
    MainForm->GUITick();
    const TVectorSlider& slider = *f.SongPosSlider;
    EXPECT_EQ(slider.Min(), 0) << c.Bars;
    EXPECT_EQ(slider.Max(), c.Bars * TicksPerBar) << c.Bars;
    EXPECT_TRUE(slider.Enabled());
    const auto& ruler = slider.Ruler();
    ASSERT_EQ(int32_t(ruler.size()), c.Marks) << c.Bars;
    for (int32_t i = 0; i < c.Marks - 1; ++i) {
      const int32_t tick = c.Bars <= 4 ? i * TicksPerBeat : c.Bars <= 16 ? i * TicksPerBar : 0;
      EXPECT_FLOAT_EQ(ruler[i].StepPos, float(tick) / float(slider.Max())) << c.Bars << " " << i;
      EXPECT_FLOAT_EQ(ruler[i].StepSize, tick % TicksPerBar == 0 ? -1.0f : -0.2857142857142857f) << c.Bars << " " << i;
    }
    EXPECT_FLOAT_EQ(ruler.back().StepPos, 1.0f) << "a last mark at the end";
  }
}

}  // namespace
}  // namespace kw
