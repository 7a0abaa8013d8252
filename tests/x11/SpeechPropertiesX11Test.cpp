// "Speech properties" on a real display (the test command's Xvfb at 144 dpi), with the windows
// the program's start installs: a speech file loaded into a channel the way a drop or the sound
// file dialog loads it opens the window on the file's voice; the keyboard's key sets the pitch,
// and the window closed without accepting leaves the file as it was.
#include <fstream>
#include <sstream>
#include <string>

#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/base/DispMetrics.h"
#include "support/NullOutputDevice.h"
#include "support/TempDir.h"
#include "ui/main/ProgramWindows.h"
#include "ui/rack/SpeechPropertiesForm.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/X11IdleScript.h"

namespace kw {
namespace {

using test::TX11IdleScript;

class X11SpeechProperties : public test::TX11MainWindowFixture {
 protected:
  void TearDown() override {
    Script.Stop();
    ShutDownMainWindow();
    RemoveProgramWindows();
    TX11MainWindowFixture::TearDown();
  }
  TX11IdleScript Script;
  test::TTempDir Dir;
};

TEST_F(X11SpeechProperties, ALoadedSpeechFileOpensItsVoiceAndACancelKeepsTheFile) {
  if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  ApplyDispMetrics(144, 144, 0, 144, 0);
  EXPECT_TRUE(test::ChooseNullOutputDevice());
  InstallProgramWindows(true);
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  const std::string file = Dir.File("hello.speech");
  const std::string text = "[Speaker Settings]\nStyle=3\nPersonality=1\nPitch=220\nRate=150\nVoicingMode=2\nText=hello world\n";
  std::ofstream(file) << text;
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  std::string shown;
  int32_t rate = 0, key = 0, mode = -1;
  Script.Run({{[] { return SpeechFormWindows().Current && SpeechFormWindows().Current->Visible(); },
               [&] {
                 TSpeechPropertiesForm& w = *SpeechFormWindows().Current;
                 shown = w.NameEdit->Text() + "|" + w.PersSelect->Caption() + "|" + w.StyleSelect->Caption();
                 rate = w.RateSelect->Value();
                 key = w.MIDIKb->MiddleNote();
                 mode = w.ModeSelect->Value();
                 int width = 0, height = 0;
                 std::vector<uint8_t> rgb;
                 RootScreenshot("speech-properties", width, height, rgb);
                 TX11IdleScript::Keys("Escape");
               }}});
  c->LoadFile(file, 7);
  ASSERT_TRUE(PumpUntil([&] { return Script.Finished() && !SpeechFormWindows().Current; }, 15000));
  EXPECT_EQ(shown, "hello world|Female|Sing");
  EXPECT_EQ(rate, 150);
  EXPECT_EQ(key, 45);  // 220 Hz: an octave below key 57's 440 Hz
  EXPECT_EQ(mode, 2);
  std::stringstream after;
  after << std::ifstream(file).rdbuf();
  EXPECT_EQ(after.str(), text);
}

}  // namespace
}  // namespace kw
