// The Settings dialog's Audio page on the test run's JACK server (48 kHz): the multi-channel
// driver chosen in the output selector, and the status line naming the server's rate.
#include <gtest/gtest.h>

#include <string>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "platform/MessageBox.h"
#include "song/ProjectSettings.h"
#include "support/JackTestServer.h"
#include "support/ScriptedMsgBox.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/settings/SettingsForm.h"

namespace kw {
namespace {

class SettingsAudioJack : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    if (!test::UseJackTestServer()) GTEST_SKIP() << "jackd is not installed";
    MainWindowFixture::SetUp();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // The driver closed while this test still owns the hosting switch it opened it with.
    CloseAudioOutput();
    Hosted = true;
    MainWindowFixture::TearDown();
  }
  static std::string Mark(char32_t mark) {
    std::string s;
    AppendCodePoint(s, mark);
    return s;
  }
};

TEST_F(SettingsAudioJack, TheStatusLineNamesTheServersRateAndWarnsOnlyWhileTheEngineDiffers) {
  CreateSettingsStore();
  test::TScriptedMsgBox boxes;
  Hosted = false;
  BuildOutputDeviceList();
  const int32_t jack = FindOutput(okMultiChannel, "JACK");
  ASSERT_GE(jack, 0);
  ShowSettingsPage(spAudio, true);
  Application->ProcessMessages();
  TQuickCombo* select = MIDIForm->AudioOutSelect;
  select->SetValue(select->ItemIndexToValue(jack), true);
  ASSERT_EQ(OutputKind(), okMultiChannel) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);

  const std::string open = Mark(kEmphasisMark) + "Open" + Mark(kEndMark) + " ";
  std::string line = MIDIForm->WaveStatusLabel->Caption();
  EXPECT_EQ(line.rfind(open + Mark(kWarningMark) + "at 48000Hz" + Mark(kEndMark) + ", ", 0), 0u) << line;
  EXPECT_NE(line.find("x2 outputs, "), std::string::npos) << line;
  EXPECT_NE(line.find("\rLatency: input: "), std::string::npos) << line;

  // The engine at the server's rate: the same rate, no warning span.
  SetProjectModified(false);
  boxes.Answers = {IDOK};
  MIDIForm->SmpRateBox->SetValue(2, true);  // "48000"
  ASSERT_EQ(MixingRate, 48000);
  ASSERT_EQ(OutputKind(), okMultiChannel);
  line = MIDIForm->WaveStatusLabel->Caption();
  EXPECT_EQ(line.rfind(open + "at 48000Hz, ", 0), 0u) << line;
  EXPECT_EQ(line.find(Mark(kWarningMark)), std::string::npos) << line;
}

}  // namespace
}  // namespace kw
