// Wave audio another program puts on the clipboard (xclip, as audio/wav) on a real display:
// Tools > "Save audio clipboard to browser" is enabled for it and writes it as a new file in
// the clipboard files folder, which sox reads back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Menus.h"
#include "platform/Clipboard.h"
#include "support/TempDir.h"
#include "ui/main/MainMenu.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11ClipboardFiles : public test::TX11MainWindowFixture {
 protected:
  // Starts the program with its standard streams on /dev/null; its pid, or -1.
  static pid_t SpawnQuiet(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
  }
};

TEST_F(X11ClipboardFiles, WaveAudioCopiedByAnotherProgramIsSavedFromTheToolsMenu) {
  if (!HasTool("xclip") || !HasTool("sox")) GTEST_SKIP() << "xclip or sox is not installed";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  TMenuItem* audio = nullptr;
  for (int32_t i = 0; i < f.ToolsMenu->Count(); ++i)
    if (f.ToolsMenu->Items(i)->Name() == "SaveAudioClipboardMenu") audio = f.ToolsMenu->Items(i);
  ASSERT_NE(audio, nullptr);
  // The files land in the user's own data folder, here a fresh one.
  test::TScopedHome home;
  const std::filesystem::path folder = std::filesystem::path(ClipboardFilesFolder()).parent_path();
  ASSERT_EQ(folder.string().rfind(home.Path(), 0), 0u) << folder;

  test::TTempDir dir;
  const std::string made = dir.File("tone.wav");
  ASSERT_EQ(Tool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", made, "synth", "0.1", "sine", "440"}).ExitCode, 0);
  // xclip keeps serving the clipboard in the background until another program takes it; -quiet
  // keeps it in the foreground of its own process, so its end is the one waited for below.
  const pid_t xclip = SpawnQuiet({"xclip", "-quiet", "-selection", "clipboard", "-t", "audio/wav", "-i", made});
  ASSERT_GT(xclip, 0);
  struct TReap {
    pid_t Pid;
    bool Done = false;
    ~TReap() {
      if (Done) return;
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
  } reap{xclip};
  ASSERT_TRUE(PumpUntil([] { return ClipboardHasFormat(CF_WAVE); }, 5000)) << "audio/wav is offered";
  f.MainMenu->OnPopup(f.MainMenu);
  EXPECT_TRUE(audio->Enabled());
  audio->Click();
  const std::filesystem::path saved = folder / "Audio clipboard.wav";
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(Tool({"soxi", "-s", saved.string()}).Out, "4410\n");
  EXPECT_EQ(Tool({"soxi", "-b", saved.string()}).Out, "16\n");
  // The program takes the clipboard back: xclip ends.
  EmptyClipboard();
  SetClipboardText("done");
  EXPECT_TRUE(PumpUntil([&reap] { return reap.Done = ::waitpid(reap.Pid, nullptr, WNOHANG) == reap.Pid; }, 10000))
      << "xclip ends once the clipboard is taken";
}

}  // namespace
}  // namespace kw
