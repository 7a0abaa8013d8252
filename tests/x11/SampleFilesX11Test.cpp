// The sample editor's save command on a real display (the test command's Xvfb, 1600 x 900 at
// 144 dpi): a sox sine opened in the main window's audio editor is saved as MP3 by Ctrl+S,
// where the "MP3 export" question maps centred on the screen and Enter writes a file ffprobe
// reads at 160 kb/s while the editor keeps the sample's name; then as WAV through the options
// menu and the program's save dialog, which soxi reads and whose name the sample takes. The
// selection grabbed with Ctrl and Shift and pulled out of the view drops on another program's
// window as a WAV file of the selected frames.
#include <atomic>
#include <functional>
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
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/UriList.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEBaseModalForm.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/XdndTarget.h"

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

TEST_F(X11SampleFiles, TheSelectionDraggedOutDropsOnAnotherProgramAsAWAVOfItsFrames) {
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  const std::string sine = Dir.File("sine.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "2", sine, "synth", "1", "sine", "1000", "vol",
                  "0.5"})
                .ExitCode,
            0);
  ASSERT_TRUE(PluginWindowHooks().OpenInAudioEditor(false, sine));
  ASSERT_TRUE(PumpUntil([] { return AudioEditor && AudioEditor->Caption() == "Audio editor - sine"; }, 10000));
  TAudioEditorForm* form = AudioEditor;
  TMEnvEditor* ed = form->Editor;
  form->SetBounds(40, 40, 1000, 500);
  form->SetFocus();
  PumpFor(500);
  ed->SetSelection(ed->ContentLength / 4, ed->ContentLength / 2);
  int32_t first = 0, last = 0;
  ed->GetSelectionFrames(first, last);
  const TPoint grab = ed->EnvVisual->ClientToScreen({int32_t(ed->TimeToX(ed->ContentLength * 3 / 8)), 20});
  const TPoint below = ed->EnvVisual->ClientToScreen(
      {int32_t(ed->TimeToX(ed->ContentLength * 3 / 8)), ed->EnvVisual->Height() + 10});
  PumpFor(200);

  // Another program's window right of the editor, over the main window.
  test::TXdndTarget target(Display, {1200, 150, 1500, 450});
  ASSERT_TRUE(PumpUntil([&] { return target.Ready(); }, 5000));
  // The hand: Ctrl and the left Shift held, a press in the selection, down out of the view;
  // once the drag has begun, over the other window, and the release when it heard where.
  std::atomic<bool> handDone{false};
  std::thread hand([&] {
    auto waitFor = [](const std::function<bool()>& pred) {
      for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    Tool({"xdotool", "mousemove", std::to_string(grab.X), std::to_string(grab.Y)});
    Tool({"xdotool", "keydown", "ctrl", "shift", "mousedown", "1"});
    Tool({"xdotool", "mousemove", std::to_string(below.X), std::to_string(below.Y)});
    waitFor([&] { return target.DragBegan(); });
    Tool({"xdotool", "mousemove", "1350", "300"});
    waitFor([&] { return target.Positioned.load(); });
    Tool({"xdotool", "mousemove", "1352", "302", "mouseup", "1", "keyup", "shift", "ctrl"});
    handDone = true;
  });
  const bool ended = PumpUntil([&] { return handDone && (target.Finished || !ed->DraggingWAV()); }, 30000) &&
                     PumpUntil([&] { return target.Finished.load(); }, 15000);
  hand.join();
  PumpFor(200);
  ASSERT_TRUE(ended) << "began " << target.DragBegan() << ", entered " << target.Entered << ", dropped "
                     << target.Dropped;
  EXPECT_TRUE(target.Entered);
  EXPECT_EQ(target.OfferedAction(), "XdndActionCopy");
  const std::string list = target.List();
  const std::vector<std::string> files = ParseUriList(list.data(), list.size());
  ASSERT_EQ(files.size(), 1u) << list;
  const std::string& wav = files[0];
  EXPECT_EQ(std::filesystem::path(wav).filename().string(), "sine.wav");
  EXPECT_NE(wav, sine) << "a file of its own";
  ASSERT_TRUE(std::filesystem::exists(wav));
  EXPECT_EQ(Out({"soxi", "-s", wav}), std::to_string(last - first + 1));
  EXPECT_EQ(Out({"soxi", "-c", wav}), "2");
  EXPECT_EQ(Out({"soxi", "-r", wav}), "44100");
  EXPECT_NEAR(ed->SelStart, ed->ContentLength / 4, 1e-9) << "the selection stays where it was";
  EXPECT_FALSE(ed->DraggingWAV());
  std::filesystem::remove(wav);
}

}  // namespace
}  // namespace kw
