// Wave audio another program puts on the clipboard (xclip, as audio/wav) on a real display:
// Tools > "Save audio clipboard to browser" is enabled for it and writes it as a new file in
// the clipboard files folder, which sox reads back.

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

class X11ClipboardFiles : public test::TX11MainWindowFixture {};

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
  test::TQuietTool xclip({"xclip", "-quiet", "-selection", "clipboard", "-t", "audio/wav", "-i", made});
  ASSERT_TRUE(xclip.Started());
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
  EXPECT_TRUE(PumpUntil([&xclip] { return xclip.Ended(); }, 10000))
      << "xclip ends once the clipboard is taken";
}

}  // namespace
}  // namespace kw
