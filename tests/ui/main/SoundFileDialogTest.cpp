// The sound-file dialog on the headless display, reached as the user reaches it (the channel
// menu's "&Load sample...", a plugin's request for a file): its filter and type, the preview
// of the selected file (once for the same file), and several files into consecutive channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/PluginHostHooks.h"
#include "engine/PreviewChannel.h"
#include "engine/PublicChannel.h"
#include "gui/controls/QuickTree.h"
#include "gui/controls/FavOpenDialog.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/main/ChannelMenus.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/SoundFileDialog.h"

namespace kw {
namespace {

// Runs the sound-file dialog by script and checks what reaches the channels or the plugin's
// caller. The call that opens the dialog returns only once it has closed, so the tests queue their
// steps with headless::Script beforehand; the steps store what they see in locals, which are
// compared afterwards. SetUp also installs the window's plugin host hooks, and TearDown puts the
// previous ones back before the window goes.
class SoundFileDialog : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    // The start installs the windows' answers to the plugin host as the program does.
    Previous = SetPluginHostHooks(&PluginWindowHooks());
    MainForm->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    headless::ClearScript();
    SetPluginHostHooks(Previous);
    MainWindowFixture::TearDown();
  }
  TPluginHostHooks* Previous = nullptr;
  // Makes a short mono tone with sox and returns its full path, which the tests later compare with
  // the loaded sample's FileName. EXPECT is used because a fatal assertion can't return from a
  // function that yields a value.
  std::string Wav(const std::string& name) {
    const std::string wav = Dir.File(name);
    EXPECT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.2", "sine",
                                      "440"}));
    return wav;
  }
  // Null as long as the dialog object hasn't been created, so the steps check it before use.
  TFileDialogForm* Running() const { return MainForm->OpenWAVDialog ? MainForm->OpenWAVDialog->Dialog() : nullptr; }
  test::TTempDir Dir;
};

TEST_F(SoundFileDialog, TheFilterOffersStateFilesUnlessTheCallerRefusesThem) {
  const std::string with = SoundFileFilter(true), without = SoundFileFilter(false);
  // Refusing state files takes one entry away, so the combined entry, last in both lists, moves
  // from index 11 to 10.
  EXPECT_EQ(ParseFilter(with).size(), 12u);
  EXPECT_EQ(ParseFilter(without).size(), 11u);
  // Searching backwards from position 0 makes this a test of how the description begins.
  EXPECT_EQ(ParseFilter(with)[11].Description.rfind("Supported sound file (*.wav;*.aif;*.aiff;*.snd;*.wv;", 0), 0u);
  EXPECT_NE(ParseFilter(with)[11].Description.find("*.tst"), std::string::npos);
  EXPECT_EQ(ParseFilter(without)[10].Description.find("*.tst"), std::string::npos);
}

TEST_F(SoundFileDialog, TheChannelMenuPreviewsOnceAndLoadsThreeFilesIntoConsecutiveChannels) {
  const std::vector<std::string> files{Wav("a.wav"), Wav("b.wav"), Wav("c.wav")};
  while (ChanList().Count() < 5) ASSERT_NE(AddChannel(-1, 0), nullptr);
  const int32_t count = ChanList().Count();
  ASSERT_NE(SelectOnlyChannel(4), nullptr);
  int32_t shownIndex = -1;
  // The second value starts as "unset", so an empty string at the end proves that the step really
  // ran.
  std::string firstPreview, secondPreview = "unset";
  headless::ClearScript();
  headless::Script([&] {
    ASSERT_NE(Running(), nullptr) << "the dialog is open";
    shownIndex = MainForm->OpenWAVDialog->FilterIndex;
    ASSERT_TRUE(MainForm->OpenWAVDialog->OpenFolder(Dir.Path()));
  });
  headless::Script([&] {
    TFileDialogForm* d = Running();
    ASSERT_NE(d, nullptr);
    d->FileList->SetFocusedNode(d->NodeOf("a.wav"));
    firstPreview = PreviewChannel().Sample->FileName;
    // Emptying the preview makes a repeated load visible: a second preview would put the file name
    // back.
    ResetPreviewChannel();
    // The same file selected again plays nothing again.
    d->FileList->SetFocusedNode(nullptr);
    // The focus went to no node in between, so this is a real change of selection, yet the file is
    // the same.
    d->FileList->SetFocusedNode(d->NodeOf("a.wav"));
    secondPreview = PreviewChannel().Sample->FileName;
  });
  headless::Script([&] {
    ASSERT_NE(Running(), nullptr);
    // Bare quoted names are enough because the first step opened their folder.
    MainForm->OpenWAVDialog->SetFileNameText("\"a.wav\" \"b.wav\" \"c.wav\"");
    MainForm->OpenWAVDialog->ClickOK();
  });
  MainForm->ChannelMenus->LineWaveMenu->Click();
  headless::ClearScript();
  // FilterIndex counts from 1, so 12 is the entry at index 11 of the parsed filter.
  EXPECT_EQ(shownIndex, 12) << "\"Supported sound file\"";
  EXPECT_EQ(firstPreview, files[0]);
  EXPECT_EQ(secondPreview, "");
  // The files go to channels 4, 5 and 6, so at least 7 must exist: starting from 5, two are added;
  // starting from 9, none.
  ASSERT_EQ(ChanList().Count(), std::max(count, 7));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ChanList().GetChannel(4 + i)->Sample->FileName, files[i]) << 4 + i;
}

TEST_F(SoundFileDialog, APluginsRequestOffersNoStateFiles) {
  const std::string file = Wav("d.wav");
  int32_t shownIndex = -1;
  headless::ClearScript();
  headless::Script([&] {
    ASSERT_NE(Running(), nullptr);
    shownIndex = MainForm->OpenWAVDialog->FilterIndex;
    // A full path needs no folder to be opened first.
    MainForm->OpenWAVDialog->SetFileNameText(file);
    MainForm->OpenWAVDialog->ClickOK();
  });
  std::string name;
  EXPECT_TRUE(PluginHostHooks().OpenSampleDialog(name));
  headless::ClearScript();
  // Without state files the combined entry is the eleventh, again counted from 1.
  EXPECT_EQ(shownIndex, 11);
  EXPECT_EQ(name, file);
  // Cancelled: false, the name kept.
  headless::Script([&] {
    if (TFileDialogForm* d = Running()) d->ModalResult = mrCancel;
  });
  // A known value shows whether a cancelled dialog writes to the caller's string.
  name = "keep";
  EXPECT_FALSE(PluginHostHooks().OpenSampleDialog(name));
  EXPECT_EQ(name, "keep");
}

}  // namespace
}  // namespace kw
