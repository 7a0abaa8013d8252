// The export dialog on a real display (the test command's Xvfb at 144 dpi): with beat.kwp open,
// `xdotool key ctrl+r` brings up the save dialog proposing beat.wav, Return maps the export
// dialog (xdotool finds it by the name "beat.wav"), and a real click on its Start button writes
// the four bars at 120 BPM that sox reads back: 352800 frames of 16 bits. With nothing selected
// in the playlist the song item reads "Full song".
#include <filesystem>
#include <string>

#include "core/UserQuestions.h"
#include "engine/FileLocator.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Screen.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WAVRenderForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class X11ExportDialog : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("soxi")) GTEST_SKIP() << "sox is not installed";
  }
  void TearDown() override {
    Runner.Stop();
    UseExportDialogWindow(false);
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    ProjectFilePath.clear();
    TX11MainWindowFixture::TearDown();
  }
  std::string Soxi(const char* option, const std::string& file) {
    std::string out = Tool({"soxi", option, file}).Out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  test::TTempDir Dir;
  test::TIdleSteps Runner;
};

TEST_F(X11ExportDialog, CtrlRReturnAndAClickOnStartWriteTheWAV) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  SetUserQuestions(&MainWindowQuestions());
  UseExportDialogWindow(true);
  TTarlomixMainForm& f = *MainForm;
  f.SetBounds(0, 0, 1600, 900);
  f.Show();
  PumpFor(300);

  // Four bars at 120 BPM and 44100 Hz, played in pattern mode, in the project beat.kwp.
  SetMixingRate(44100);
  SetPPQ(96);
  SetTempo(120.0, false);
  for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
  ModelHooks().SelectPattern(1);
  PatternNoteChannel(1, true)->AddNoteFields(3 * 384, 0x4000, 96, 60, 0, 0);
  UpdatePatternLength(1);
  SetPlayMode(0, 0);
  const std::string beat = Dir.File("beat.kwp"), wav = Dir.File("beat.wav");
  f.SetProjectFileName(beat, beat);
  ASSERT_EQ(PlaylistLengthTicks(), 4 * 384);

  std::string proposed, songItem;
  std::vector<std::string> named;
  Runner.Start([] { return Screen->ActiveCustomForm(); }, {
      // The save dialog proposes the project's name with the WAV extension; Return takes it.
      [&] {
        auto* form = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
        if (!form) return false;
        proposed = form->FileNameEdit->Text();
        Tool({"xdotool", "key", "--clearmodifiers", "Return"});
        return true;
      },
      // The export dialog is mapped under its caption; its tail is cut, and Start is clicked.
      [&] {
        TWAVRenderForm* form = WAVRenderForm;
        if (!form || !form->Visible()) return false;
        named = WindowsNamed(".*beat\\.wav.*", true);
        if (named.empty()) return false;
        songItem = form->ModeBox->Items().Get(0);
        form->LMBox->SetValue(0, true);  // "Cut remainder"
        const TPoint p = form->OkBtn->ClientToScreen({form->OkBtn->Width() / 2, form->OkBtn->Height() / 2});
        Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
        return true;
      },
  });
  f.BringToFront();
  f.SetFocus();
  PumpFor(200);
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "ctrl+r"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !WAVRenderForm; }, 30000))
      << "steps done: " << Runner.Done();
  Runner.Stop();
  EXPECT_EQ(fs::path(proposed).filename().string(), "beat.wav");
  EXPECT_FALSE(named.empty()) << "xdotool search --name 'beat.wav' finds the dialog";
  EXPECT_EQ(songItem, "Full song") << "nothing is selected in the playlist";
  ASSERT_TRUE(fs::exists(wav));
  EXPECT_EQ(Soxi("-s", wav), "352800");
  EXPECT_EQ(Soxi("-b", wav), "16");
  EXPECT_TRUE(WindowsNamed(".*beat\\.wav.*", true).empty()) << "the dialog closed after the render";
}

}  // namespace
}  // namespace kw
