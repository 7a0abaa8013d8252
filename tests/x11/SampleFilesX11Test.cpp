// The sample editor's save command on a real display (the test command's Xvfb, 1600 x 900 at
// 144 dpi): a sox sine opened in the main window's audio editor is saved as MP3 by Ctrl+S,
// where the "MP3 export" question maps centred on the screen and Enter writes a file ffprobe
// reads at 160 kb/s while the editor keeps the sample's name; then as WAV through the options
// menu and the program's save dialog, which soxi reads and whose name the sample takes.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/WAVSample.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEBaseModalForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

TFileDialogForm* OpenFileDialog() { return dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm()); }

class X11SampleFiles : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    for (const char* t : {"xdotool", "sox", "soxi", "ffprobe"})
      if (!HasTool(t)) GTEST_SKIP() << t << " is missing";
  }
  void TearDown() override {
    Runner.Stop();
    if (AudioEditor) AudioEditor->Editor->AudioModified = false;
    TX11MainWindowFixture::TearDown();
  }
  static void ClickAt(const TPoint& p) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }
  static bool ClickMenuItem(TMenuItem* parent, const std::string& caption) {
    TQuickPopupMenu* m = GetOpenQuickPopup();
    if (!m || m->Windows().empty()) return false;
    for (TQuickPopupMenuWindow* w : m->Windows()) {
      if (w->ShownItem() != parent) continue;
      for (int32_t k = 0; k < parent->Count(); ++k)
        if (parent->Items(k)->Caption() == caption) {
          const TRect r = w->ItemScreenRect(parent->Items(k));
          ClickAt({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
          return true;
        }
    }
    return false;
  }
  // A step still waiting: a message wakes the modal loop so that the step runs again.
  static bool Again(TWinControl* window) {
    if (window) PostMessage(window->Handle(), WM_NULL, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return false;
  }
  // The open save dialog's name field emptied, the path typed by xdotool and Return pressed.
  static bool TypeIntoSaveDialog(const std::string& path) {
    TFileDialogForm* f = OpenFileDialog();
    if (!f || !f->Visible()) return Again(Screen->ActiveCustomForm());
    f->FileNameEdit->SetText("");
    Tool({"xdotool", "type", "--delay", "10", path});
    Tool({"xdotool", "key", "Return"});
    return true;
  }
  std::string Out(const std::vector<std::string>& argv) {
    std::string s = Tool(argv).Out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  test::TIdleSteps Runner;
  test::TTempDir Dir;
};

TEST_F(X11SampleFiles, SavedAsMP3ByCtrlSWithItsQuestionAndAsWAVFromTheMenu) {
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  const std::string sine = Dir.File("sine.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", sine, "synth", "1", "sine", "1000", "vol",
                  "0.5"})
                .ExitCode,
            0);
  ASSERT_TRUE(PluginWindowHooks().OpenInAudioEditor(false, sine));
  ASSERT_TRUE(PumpUntil([] { return AudioEditor && AudioEditor->Caption() == "Audio editor - sine"; }, 10000));
  TAudioEditorForm* form = AudioEditor;
  TMEnvEditor* ed = form->Editor;
  // Wholly inside the work panel, its bottom buttons on the screen.
  form->SetBounds(40, 40, 1200, 560);
  form->SetFocus();
  PumpFor(500);

  // Ctrl+S with a name ending in ".mp3": the bit rate's question, centred, then Enter.
  const std::string mp3 = Dir.File("sine.mp3");
  std::string found;
  TRect bounds{};
  Runner.Start(
      [&]() -> TCustomForm* {
        if (ActiveToolForm) return ActiveToolForm;
        return OpenFileDialog() ? Screen->ActiveCustomForm() : nullptr;
      },
      {[&] { return TypeIntoSaveDialog(mp3); },
       [&] {
         if (!ActiveToolForm || !ActiveToolForm->Visible()) return Again(Screen->ActiveCustomForm());
         found = Tool({"xdotool", "search", "--name", "^MP3 export$"}).Out;
         if (found.empty()) return Again(ActiveToolForm);
         bounds = ActiveToolForm->BoundsRect();
         Tool({"xdotool", "key", "Return"});
         return true;
       }});
  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+s"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !ActiveToolForm; }, 30000));
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(mp3); }, 10000));
  EXPECT_FALSE(found.empty());
  EXPECT_NEAR((bounds.Left + bounds.Right) / 2.0, 800, 2) << bounds.Left;
  EXPECT_NEAR((bounds.Top + bounds.Bottom) / 2.0, 450, 2) << bounds.Top;
  EXPECT_EQ(Out({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate", "-of", "csv=p=0", mp3}), "160000");
  EXPECT_EQ(form->Caption(), "Audio editor - sine");
  EXPECT_EQ(form->Sample().FileName, sine);
  form->SetFocus();
  PumpFor(300);

  // The options menu's "&File" > "&Save sample as..." and the dialog.
  const std::string wav = Dir.File("copy.wav");
  Runner.Start(
      [&]() -> TCustomForm* {
        if (TCustomForm* f = Screen->ActiveCustomForm(); f && f != form && OpenFileDialog()) return f;
        return GetOpenQuickPopup() ? form : nullptr;
      },
      {[&] { return ClickMenuItem(ed->WAVOptionsMenu->Items(), "&File") || Again(form); },
       [&] { return ClickMenuItem(ed->FileMenu, "&Save sample as...") || Again(form); },
       [&] { return TypeIntoSaveDialog(wav); }});
  const TPoint menuBtn = ed->MenuBtn->ClientToScreen({ed->MenuBtn->Width() / 2, ed->MenuBtn->Height() / 2});
  ClickAt(menuBtn);
  // The first press after the modal dialogs may only bring the window back to the front.
  if (!PumpUntil([&] { return GetOpenQuickPopup() != nullptr || Runner.Done() > 0; }, 3000)) ClickAt(menuBtn);
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !OpenFileDialog(); }, 30000))
      << Runner.Done() << " steps done, menu open: " << (GetOpenQuickPopup() != nullptr);
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(wav); }, 5000));
  EXPECT_EQ(Out({"soxi", "-r", wav}), "44100");
  EXPECT_EQ(Out({"soxi", "-c", wav}), "1");
  EXPECT_EQ(Out({"soxi", "-s", wav}), "44100");
  EXPECT_EQ(form->Sample().FileName, wav);
}

}  // namespace
}  // namespace kw
