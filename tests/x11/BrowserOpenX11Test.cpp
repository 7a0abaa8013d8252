// The browser's rows on a real display (the test command's Xvfb at 144 dpi) with the program
// playing on the null device: an xdotool click on a sine file sox made sounds through the
// preview channel, a text file plays nothing, and Enter typed by xdotool sends the selected
// file into the selected channel.
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/WAVSample.h"
#include "core/HostGlobals.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickTree.h"
#include "support/NullOutputDevice.h"
#include "support/PlayedBlocks.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"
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
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(AudioOutputOpen());
  if (!GetSelectedChannel(1, 0)) SelectOnlyChannel(AddChannel(-1, 0)->ListIndex());

  SavedProgram = ProgramFolders.Program;
  ProgramFolders.Program = Dir.Path() + "/";
  const std::string folder = Dir.File("Data/Patches/Test");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(Tool({"sox", "-n", "-r", "44100", "-b", "16", folder + "/sine440.wav", "synth", "1", "sine", "440"}).ExitCode, 0);
  std::ofstream(folder + "/notes.txt") << "A text file\n";

  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "alt+F8"}).ExitCode, 0);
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

}  // namespace
}  // namespace kw
