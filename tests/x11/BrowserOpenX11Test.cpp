// The browser's rows on a real display (the test command's Xvfb at 144 dpi) with the program
// playing on the null device: an xdotool click on a sine file sox made sounds through the
// preview channel, a text file plays nothing, and Enter typed by xdotool sends the selected
// file into the selected channel. On a JACK server of the test's own the tone is heard on the
// program's output ports at its pitch.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundProcs.h"
#include "audio/WAVSample.h"
#include "core/QuickRegIniFile.h"
#include "core/HostGlobals.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickTree.h"
#include "platform/MessageBox.h"
#include "song/ProjectSettings.h"
#include "support/JackTestServer.h"
#include "support/NullOutputDevice.h"
#include "support/PlayedBlocks.h"
#include "support/ScriptedMsgBox.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11BrowserOpen : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "xdotool or sox is missing";
  }
  void TearDown() override {
    TX11MainWindowFixture::TearDown();
    test::TPlayedBlocks::Detach();
    if (!SavedProgram.empty()) ProgramFolders.Program = SavedProgram;
  }
  TVirtualNode* Row(TVirtualNode* parent, const std::string& name) {
    for (auto& c : parent->Children)
      if (MainForm->SampleListForm->Model().Info(c.get())->Name == name) return c.get();
    return nullptr;
  }
  void ClickRow(TVirtualNode* node) {
    TQuickTree* tree = MainForm->SampleListForm->SBTree;
    const TRect r = tree->GetDisplayRect(node);
    ASSERT_GT(r.Bottom, r.Top);
    const TPoint at = tree->ClientToScreen({r.Left + 40, (r.Top + r.Bottom) / 2});
    ClickAt(at.X, at.Y);
  }
  test::TTempDir Dir;
  test::TPlayedBlocks Played;
  std::string SavedProgram;
};

TEST_F(X11BrowserOpen, AClickPreviewsTheFileAndEnterSendsIt) {
  // The program plays on the null device, whose blocks the test hears.
  ASSERT_TRUE(test::ChooseNullOutputDevice());
  Played.Attach();
  SavedProgram = ProgramFolders.Program;
  ProgramFolders.Program = Dir.Path() + "/";
  const std::string folder = Dir.File("Data/Patches/Test");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(Tool({"sox", "-n", "-r", "44100", "-b", "16", folder + "/sine440.wav", "synth", "1", "sine", "440"}).ExitCode, 0);
  std::ofstream(folder + "/notes.txt") << "A text file\n";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(AudioOutputOpen());
  if (!GetSelectedChannel(1, 0)) SelectOnlyChannel(AddChannel(-1, 0)->ListIndex());

  // The first run's arrangement shows the browser.
  ASSERT_TRUE(PumpUntil([] { return MainForm->SampleListForm && MainForm->BrowserShown(); }));
  PumpFor(300);
  TSampleListForm* browser = MainForm->SampleListForm;
  TVirtualNode* test = Row(browser->SBTree->RootNode(), "Test");
  ASSERT_NE(test, nullptr);
  ClickRow(test);
  ASSERT_TRUE(PumpUntil([&] { return test->Expanded; }));

  // The text file first: nothing sounds.
  PumpFor(500);
  Played.Take();
  ClickRow(Row(test, "notes.txt"));
  PumpFor(500);
  EXPECT_FALSE(Played.Sounded()) << "a text file plays nothing";

  ClickRow(Row(test, "sine440.wav"));
  EXPECT_TRUE(PumpUntil([&] { return Played.Sounded(); })) << "the click plays the file through the preview channel";

  ASSERT_EQ(Tool({"xdotool", "key", "Return"}).ExitCode, 0);
  TPublicChannel* channel = GetSelectedChannel(1, 0);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return channel->Sample && channel->Sample->FileName == folder + "/sine440.wav"; }))
      << "Enter sends the file to the selected channel";
}

constexpr size_t kRate = 48000;

// The same on a real JACK server (one of the test's own, 48 kHz): sox finds the tone's pitch in
// what a second client heard on the program's output ports.
class X11BrowserPreviewJack : public X11BrowserOpen {
 protected:
  void SetUp() override {
    X11BrowserOpen::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("jackd")) GTEST_SKIP() << "jackd is missing";
    // A server of the test's own: the X11 tests run beside the JACK tests' server. Its long
    // period keeps a loaded machine from missing cycles, which break the heard tone.
    Server = std::make_unique<test::TOwnJackServer>("kwx11preview", 2, 0, Dir.File("jackd.log"), 1024);
    ASSERT_TRUE(Server->Running());
    Server->Use();
  }
  void TearDown() override {
    X11BrowserOpen::TearDown();
    Server.reset();
    unsetenv("JACK_DEFAULT_SERVER");
  }
  // Hears the outputs from now, pumping the program meanwhile: a second, or (given a level)
  // until 1.3 s from the first sample above it were heard, whenever that came, or the whole buffer is full.
  void Hear(test::TJackPortRecorder& listener, float level = 0) {
    listener.Count = 0;
    listener.Recording = true;
    const size_t frames = listener.Data.size() / 2;
    // Only what came since the last look is scanned: the program's audio thread runs meanwhile.
    size_t scanned = 0;
    int64_t start = -1;
    PumpUntil(
        [&] {
          const size_t count = listener.Count;
          if (!level) return count >= std::min(frames, kRate);
          for (; start < 0 && scanned < count; ++scanned)
            if (std::abs(listener.Data[2 * scanned]) > level) start = int64_t(scanned);
          return count >= frames || (start >= 0 && size_t(start) + kRate * 13 / 10 <= count);
        },
        int(frames * 1000 / kRate) + 5000);
    listener.Recording = false;
  }
  std::unique_ptr<test::TOwnJackServer> Server;
};

TEST_F(X11BrowserPreviewJack, AClickOnASineFilePlaysItsToneOnTheOutputsAndATextFileNothing) {
  CreateSettingsStore();
  BuildOutputDeviceList();
  const int32_t jack = FindOutput(okMultiChannel, "JACK");
  ASSERT_GE(jack, 0);
  SettingsStore->WriteString("Devices\\Audio output", "Device name", OutputDeviceName(jack));
  SavedProgram = ProgramFolders.Program;
  ProgramFolders.Program = Dir.Path() + "/";
  const std::string folder = Dir.File("Data/Patches/Test");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(Tool({"sox", "-n", "-r", "44100", "-b", "16", folder + "/sine440.wav", "synth", "2", "sine", "440"}).ExitCode,
            0);
  std::ofstream(folder + "/notes.txt") << "A text file\n";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(AudioOutputOpen());
  // The engine at the server's rate, chosen in the Settings dialog as a user does.
  {
    test::TScriptedMsgBox boxes;
    boxes.Answers = {IDOK};
    SetProjectModified(false);
    ShowSettingsPage(spAudio, true);
    PumpFor(100);
    ASSERT_NE(MIDIForm, nullptr);
    TQuickCombo* rates = MIDIForm->SmpRateBox;
    rates->SetValue(rates->ItemIndexToValue(rates->Items().IndexOf("48000")), true);
    ASSERT_EQ(MixingRate, int32_t(kRate));
    MIDIForm->Close();
    PumpFor(200);
  }
  ASSERT_TRUE(AudioOutputOpen());
  // Room for ten seconds: a loaded machine may start the tone late.
  test::TJackPortRecorder listener(kRate * 10);
  ASSERT_TRUE(listener.Connect()) << "the program's output ports";

  // The first run's arrangement shows the browser.
  ASSERT_TRUE(PumpUntil([] { return MainForm->SampleListForm && MainForm->BrowserShown(); }));
  PumpFor(300);
  TVirtualNode* test = Row(MainForm->SampleListForm->SBTree->RootNode(), "Test");
  ASSERT_NE(test, nullptr);
  ClickRow(test);
  ASSERT_TRUE(PumpUntil([&] { return test->Expanded; }));
  PumpFor(300);

  // -40 dBFS.
  const float quiet = 0.01f;
  ClickRow(Row(test, "notes.txt"));
  Hear(listener);
  EXPECT_EQ(listener.FirstAbove(quiet), -1) << "a text file plays nothing";

  ClickRow(Row(test, "sine440.wav"));
  Hear(listener, quiet);
  const int64_t start = listener.FirstAbove(quiet);
  ASSERT_GE(start, 0) << "the click plays the file on the outputs";
  ASSERT_LE(size_t(start) + kRate * 12 / 10, size_t(listener.Count)) << "1.2 s heard after the tone began";
  const std::string raw = Dir.File("heard.raw");
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(listener.Data.data()), std::streamsize(listener.Count * 2 * sizeof(float)));
  EXPECT_NEAR(test::HeardPitch(raw, kRate, size_t(start) + kRate / 20, 11), 440, 3);
}

}  // namespace
}  // namespace kw
