// The speech dialog's events: shown values, stored style and pitch, listening through the
// preview channel, and the name proposed when a changed voice is accepted.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/FileSearch.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/SpeechForm.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Drives the speech dialog object directly, without showing a window: tests set its fields, call
// its event handlers and read back fields and files. Each test starts from a small voice file in
// its own temporary directory, loaded after FormCreate, so Changed starts out false and later
// edits raise it. Listening and saving also go through global state, the channel list's preview
// channel and the installed TUserQuestions, so tests put those pointers back before their locals
// die.
class SpeechDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    File = Dir.File("voice.speech");
    std::ofstream(File) << "[Speaker Settings]\nText=hello big_world!\nStyle=2\nPitch=440\n";
    Form.FormCreate();
    Form.LoadSettings(File);
  }
  test::TTempDir Dir;
  std::string File;
  TSpeechForm Form;
};

TEST_F(SpeechDialog, ShowsAndStoresTheVoice) {
  EXPECT_EQ(Form.Text, "hello big_world!");
  // The list position differs from the stored number: the file's style 2 shows as "Monotone",
  // while "Sing" at position 2 is stored as 3.
  EXPECT_EQ(std::string(SpeechStyleNames[Form.StyleIndex]), "Monotone");
  EXPECT_EQ(Form.MiddleKey, 57);
  EXPECT_EQ(Form.Personality, 11);
  EXPECT_FALSE(Form.Changed);

  Form.StyleIndex = 2;  // "Sing"
  Form.StyleSelectChange();
  // Key 57 stands for the loaded 440 Hz, so key 69, twelve semitones higher, must be stored as
  // 880.
  Form.MIDIKbNoteOn(69);
  EXPECT_TRUE(Form.Changed);
  const std::string out = Dir.File("out.speech");
  ASSERT_TRUE(Form.SaveSettings(out));
  TSpeechSettings s;
  ASSERT_TRUE(ReadSpeechSettings(out, s));
  EXPECT_EQ(s.Style, 3);
  EXPECT_EQ(s.Pitch, 880);
  Form.StyleIndex = 0;  // "Natural"
  EXPECT_EQ(Form.ShownSettings().Style, 0);
}

TEST_F(SpeechDialog, ListeningPlaysTheVoiceThroughThePreviewChannel) {
  TPublicChannel preview;
  preview.Volume = 1234;
  ChanList().PreviewChannel = &preview;
  Form.ListenBtnClick();  // not visible: nothing happens
  EXPECT_EQ(preview.Sample->Length, 0);
  Form.Visible = true;
  Form.ListenBtnClick();
  // The list holds a plain pointer to a local, so it is cleared before the checks.
  ChanList().PreviewChannel = nullptr;
  const std::string listen = TSpeechForm::ListenFileName();
  EXPECT_NE(listen.find("/TempSpeech/Speech.speech"), std::string::npos);
  EXPECT_TRUE(FileExistsQuiet(listen));
  EXPECT_EQ(preview.Volume, 10000);  // reset first
  EXPECT_GT(preview.Sample->Length, 0);
  EXPECT_EQ(preview.Sample->FileName, listen);
}

// Answers the save dialog: records the proposed name and accepts or cancels.
class TSaveAnswer : public TUserQuestions {
 public:
  explicit TSaveAnswer(bool accept) : Accept(accept) { SetUserQuestions(this); }
  ~TSaveAnswer() override { SetUserQuestions(nullptr); }
  bool SaveFileDialog(const std::string&, const std::string& filter, std::string& fileName) override {
    // The name is recorded but left as it is, so accepting means taking the proposal.
    Proposed = fileName;
    Filter = filter;
    return Accept;
  }
  bool Accept;
  std::string Proposed, Filter;
};

TEST_F(SpeechDialog, AcceptingAChangedVoiceSavesItUnderTheProposedName) {
  EXPECT_TRUE(Form.FormCloseQuery(true));  // nothing changed: no question
  Form.RateSelectChange();
  {
    TSaveAnswer cancel(false);
    EXPECT_FALSE(Form.FormCloseQuery(true));  // the dialog stays open
    EXPECT_EQ(cancel.Proposed, Dir.Path() + "/HelloBigWorld_Colossus.speech");
    EXPECT_EQ(cancel.Filter, "Speech synthesis file (*.speech)|*.speech");
  }
  // With false the form may close without asking, although the voice is still changed and no
  // answerer is installed.
  EXPECT_TRUE(Form.FormCloseQuery(false));
  TSaveAnswer accept(true);
  EXPECT_TRUE(Form.FormCloseQuery(true));
  EXPECT_EQ(Form.FileName, Dir.Path() + "/HelloBigWorld_Colossus.speech");
  TSpeechSettings s;
  EXPECT_TRUE(ReadSpeechSettings(Form.FileName, s));
  EXPECT_EQ(s.Text, "hello big_world!");
}

}  // namespace
}  // namespace kw
