// The recording controls: the question after arming and its answers, the remembered "don't
// ask", cancelling a recording, and one-click audio recording with and without inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/RecordingControls.h"
#include "engine/RenderFixture.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "engine/TransportHooks.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

// The windows' side: the help and settings pages asked for.
class TRecordingWindowHooks : public TTransportHooks {
 public:
  bool ShowHelp(int32_t context) override {
    Help.push_back(context);
    return true;
  }
  void ShowAudioSettings() override { ++AudioPages; }
  std::vector<int32_t> Help;
  int AudioPages = 0;
};

// A message box that ticks "Don't ask this in the future" before answering.
class TTickingMsgBox : public TScriptedMsgBox {
 public:
  int32_t ShowModal(TMsgForm& form) override {
    form.CheckBoxChecked = Tick;
    HadCheckBox = form.CheckBoxVisible;
    return TScriptedMsgBox::ShowModal(form);
  }
  bool Tick = false, HadCheckBox = false;
};

class RecordingControls : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    CreateMixingEngine();
    BeginOfflineOutput();
    DontShowKey = "Software\\Quillmark\\Veldane 12\\DSTITF";
    CreateSettingsStore();
    SetTransportHooks(&Hooks);
    OwnTransport = SelfControlled = true;
    MixInItems = {{"(none)", ""}};
    RecordFilter = 15;
  }
  void TearDown() override {
    SetTransportState(0, 0);
    SetTransportState(0, 0);
    if (RecordArmed) SetRecordArmed(false);
    PrecountOn = AutoCreateAudioClip = false;
    for (TFXTrack& t : FXTracks) t.Armed = false;
    MixInItems.clear();
    SetTransportHooks(nullptr);
    FreeSettingsStore();
    DontShowKey.clear();
    RenderFixture::TearDown();
  }
  TScopedSettingsFile Settings;
  TRecordingWindowHooks Hooks;
};

// Each answer sets its recording filter; the first disarms, the last opens help page 69.
TEST_F(RecordingControls, TheAnswersChooseTheRecordingFilter) {
  struct Case {
    int32_t Answer, Filter;
    bool Armed;
  };
  const Case cases[] = {{256, 15, false}, {257, 4, true}, {258, 3, true}, {259, 15, true}, {260, 7, true}};
  TTickingMsgBox box;
  for (const Case& c : cases) {
    SetRecordFilter(7);
    SetRecordArmed(true);
    box.Answers = {c.Answer};
    EXPECT_EQ(AskRecordingQuestion(false), c.Answer);
    EXPECT_EQ(RecordFilter, c.Filter) << c.Answer;
    EXPECT_EQ(RecordArmed, c.Armed) << c.Answer;
  }
  EXPECT_EQ(Hooks.Help, (std::vector<int32_t>{69}));
  EXPECT_EQ(box.Shown.front().rfind("Recording|What would you like to ", 0), 0u);
  // Unchecking "Score" in the record button's menu clears bit 2 and nothing else.
  SetRecordFilter(15);
  SetRecordFilter(RecordFilter & ~2);
  EXPECT_EQ(RecordFilter, 13);
}

// Once left with "Don't ask this in the future" ticked the question is not shown again and
// recording stays armed; with Alt it shows, without its box, and stores nothing.
TEST_F(RecordingControls, ARememberedQuestionIsNotAskedUnlessAltIsHeld) {
  TTickingMsgBox box;
  box.Tick = true;
  SetRecordArmed(true);
  box.Answers = {IDCANCEL};
  AskRecordingQuestion(false);
  EXPECT_TRUE(box.HadCheckBox);
  EXPECT_EQ(AskRecordingQuestion(false), kMsgNotShown);
  EXPECT_EQ(box.Shown.size(), 1u);
  EXPECT_TRUE(RecordArmed);
  box.Answers = {258};
  EXPECT_EQ(AskRecordingQuestion(true), 258);
  EXPECT_FALSE(box.HadCheckBox);
  EXPECT_EQ(box.Shown.size(), 2u);
  EXPECT_EQ(RecordFilter, 3);
}

// Cancelling while nothing records deletes nothing and releases the record button; during
// a recording the track's file goes.
TEST_F(RecordingControls, CancellingDiscardsOnlyWhatARecordingWrote) {
  TTempDir dir;
  const std::string kept = dir.File("take.wav");
  std::ofstream(kept) << "an earlier take";
  FXTracks[3].Armed = true;
  FXTracks[3].ArmedFileName = kept;
  SetRecordArmed(true);
  CancelRecording();
  EXPECT_FALSE(RecordArmed);
  EXPECT_TRUE(std::filesystem::exists(kept));
  FXTracks[3].RecFileName = dir.File("recording.wav");
  ASSERT_TRUE(CreateTrackRecordingFile(3, 0));
  ASSERT_TRUE(std::filesystem::exists(FXTracks[3].RecFileName));
  SetRecordArmed(true);
  CancelRecording();
  EXPECT_FALSE(std::filesystem::exists(dir.File("recording.wav")));
  EXPECT_TRUE(std::filesystem::exists(kept));
  FXTracks[3].ArmedFileName.clear();
}

// Without audio inputs one-click recording says so, opens the Audio page and records
// nothing; with them an unnamed track becomes "REC" with icon 30 and the song plays in song
// mode with the precount on; a named track keeps its name.
TEST_F(RecordingControls, OneClickRecordingNeedsInputsAndNamesTheTrack) {
  TScriptedMsgBox box;
  SelectedTrack = 4;
  EXPECT_FALSE(OneClickAudioRecording(false));
  ASSERT_EQ(box.Shown.size(), 1u);
  EXPECT_EQ(box.Shown[0].rfind("Audio recording not available|", 0), 0u);
  EXPECT_EQ(Hooks.AudioPages, 1);
  EXPECT_FALSE(RecordArmed || FXTracks[4].Armed);
  EXPECT_EQ(PlayState, 0);

  MixInItems = {{"(none)", ""}, {"In 1 - In 2", ""}};
  FXTracks[4].Name.clear();
  FXTracks[4].InputSource = 0;
  EXPECT_TRUE(OneClickAudioRecording(false));
  EXPECT_EQ(FXTracks[4].Name, "REC");
  EXPECT_EQ(FXTracks[4].Icon, 30);
  EXPECT_TRUE(FXTracks[4].Armed);
  EXPECT_TRUE(RecordArmed);
  EXPECT_EQ(SongMode, 1);
  EXPECT_TRUE(PrecountOn);
  EXPECT_NE(PlayState, 0);
  SetTransportState(0, 0);
  SetRecordArmed(false);

  SelectedTrack = 5;
  FXTracks[5].Name = "Vocals";
  FXTracks[5].InputSource = 0;
  EXPECT_TRUE(OneClickAudioRecording(false));
  EXPECT_EQ(FXTracks[5].Name, "Vocals");
  FXTracks[4].Name.clear();
  FXTracks[5].Name.clear();
  FXTracks[4].Icon = 0;
}

}  // namespace
}  // namespace kw::test
