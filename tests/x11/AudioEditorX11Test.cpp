// The audio editor window on a real display (the test command's Xvfb at 144 dpi) inside a
// work panel: Ctrl+O, a sox sine's path typed into the open dialog and Return load it
// ("Audio editor - sine"); the root screenshot shows the view's background above the wave
// between grid lines and the wave's colour on its centre row; a drag across tints the
// background as the selection, and Ctrl+Z takes the selection back. Alt+T stretches a dragged
// selection to the length typed into the stretcher.
#include <cmath>
#include <string>
#include <vector>

#include "audio/WAVSample.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Application.h"
#include "support/TempDir.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEStretchToolForm.h"
#include "platform/WinMessages.h"
#include "x11/AudioEditorX11Steps.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11AudioEditor : public test::TAudioEditorSteps<test::TX11Fixture> {
 protected:
  void TearDown() override {
    if (AudioEditor) {
      AudioEditor->Editor->AudioModified = false;
      delete AudioEditor;
    }
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // The window in a work panel of a host form at 144 dpi.
  TAudioEditorForm* ShowInWorkPanel() {
    ApplyDispMetrics(144, 0, 0, 144, 0);
    TForm* host = ShowForm({0, 0, 1400, 800}, TColor(0x5A554C));
    auto* panel = new TWPControl(host);
    panel->SetName("WorkPanel");
    panel->SetAlign(TAlign::alClient);
    panel->SetParent(host);
    TAudioEditorForm* form = ShowAudioEditor(panel, true);
    if (form) form->SetBounds(40, 40, 1200, 640);
    return form;
  }
  // A 0.5-amplitude 1 kHz sine of 1 s in 32-bit float made by sox, opened in the window.
  TAudioEditorForm* ShowWithFloatSine() {
    const std::string sine = Dir.File("sine.wav");
    if (Tool({"sox", "-q", "-n", "-r", "44100", "-b", "32", "-e", "floating-point", "-c", "1", sine, "synth", "1",
              "sine", "1000", "vol", "0.5"})
            .ExitCode != 0)
      return nullptr;
    TAudioEditorForm* form = ShowInWorkPanel();
    if (!form || !form->OpenFile(sine)) return nullptr;
    form->SetFocus();
    PumpFor(500);
    return form;
  }
  test::TTempDir Dir;
};

TEST_F(X11AudioEditor, LoadsByCtrlOPaintsSelectsByDragAndUndoes) {
  if (!HasTool("convert") || !HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "ImageMagick, xdotool or sox missing";
  test::TTempDir dir;
  const std::string sine = dir.File("sine.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", sine, "synth", "1", "sine", "1000", "vol",
                  "0.5"})
                .ExitCode,
            0);
  TAudioEditorForm* form = ShowInWorkPanel();
  ASSERT_NE(form, nullptr);
  PumpFor(300);
  EXPECT_EQ(form->Parent()->Name(), "WorkPanel");
  EXPECT_EQ(form->Caption(), "Audio editor");
  form->SetFocus();
  PumpFor(100);

  OpenSelectAndUndo(form, sine, "editor");
}

// Ctrl+N normalizes the dragged selection: the row at 90 % of the half height above the centre
// turns from the selection's background to the wave's colour, and Ctrl+Z turns it back.
TEST_F(X11AudioEditor, CtrlNNormalizesTheDraggedSelectionAndCtrlZUndoesIt) {
  if (!HasTool("convert") || !HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "ImageMagick, xdotool or sox missing";
  TAudioEditorForm* form = ShowWithFloatSine();
  ASSERT_NE(form, nullptr);

  TMEnvEditor* ed = form->Editor;
  TQuickPaintBox* view = ed->EnvVisual;
  ASSERT_TRUE(DragAcross(ed));
  PumpFor(300);
  const int32_t centre = int32_t(ed->LevelToY(0.5)), top = int32_t(ed->LevelToY(1.0));
  // Between grid lines, as the first test reads it.
  const int32_t gx = int32_t((ed->TimeToX(0.2) + ed->TimeToX(0.4)) / 2);
  const TPoint row = view->ClientToScreen({gx, centre - int32_t(std::lround(0.9 * (centre - top)))});
  EXPECT_EQ(Hex(RootPixel("normalize-before", row.X, row.Y)), "25277D");  // (37, 39, 125)

  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+n"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return form->Sample().GetPeak(0, form->Sample().Length - 1) > 0.99f; }, 5000));
  PumpFor(300);
  EXPECT_EQ(Hex(RootPixel("normalize-after", row.X, row.Y)), "C2C4FF");  // (194, 196, 255)

  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+z"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return form->Sample().GetPeak(0, form->Sample().Length - 1) < 0.51f; }, 5000));
  PumpFor(300);
  EXPECT_EQ(Hex(RootPixel("normalize-undone", row.X, row.Y)), "25277D");
}

// Alt+T on a dragged 500 ms selection maps the time stretcher; "1000" typed into its time box
// and Enter stretch the selection to a second, which stays selected (the tinted strip above the
// wave reaches over the new second); Ctrl+Z brings the frames back bit for bit.
TEST_F(X11AudioEditor, AltTStretchesTheDraggedSelectionToTheTypedLengthAndCtrlZUndoesIt) {
  if (!HasTool("convert") || !HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "ImageMagick, xdotool or sox missing";
  TAudioEditorForm* form = ShowWithFloatSine();
  ASSERT_NE(form, nullptr);
  TMEnvEditor* ed = form->Editor;
  TWAVSample& s = form->Sample();
  const std::vector<uint8_t> before(s.Data, s.Data + s.GetDataSize());

  // A drag over the second quarter to the fourth: 500 ms on the grid.
  TQuickPaintBox* view = ed->EnvVisual;
  const int32_t y = 30;
  const TPoint a = view->ClientToScreen({int32_t(ed->TimeToX(ed->FramesToTime(11025))), y});
  const TPoint b = view->ClientToScreen({int32_t(ed->TimeToX(ed->FramesToTime(33075))), y});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(a.X), std::to_string(a.Y), "mousedown", "1", "mousemove",
                  std::to_string((a.X + b.X) / 2), std::to_string(y + view->ClientToScreen({0, 0}).Y), "mousemove",
                  std::to_string(b.X), std::to_string(b.Y), "mouseup", "1"})
                .ExitCode,
            0);
  ASSERT_TRUE(PumpUntil([&] { return ed->SelStart >= 0 && ed->DragState == -1; }, 5000));
  int32_t first = 0, last = 0;
  ASSERT_TRUE(ed->GetSelectionFrames(first, last));
  const int32_t selected = last - first + 1;
  EXPECT_NEAR(selected, 22050, 441);

  std::string caption;
  test::TIdleSteps runner;
  runner.Start([] { return static_cast<TCustomForm*>(ActiveToolForm); },
               {[&] {
                  auto* t = dynamic_cast<TMEStretchToolForm*>(ActiveToolForm);
                  if (!t || !t->Visible()) {
                    PostMessage(form->Handle(), WM_NULL, 0, 0);
                    return false;
                  }
                  caption = t->Caption();
                  const TPoint p = t->TimeEdit->ClientToScreen({t->TimeEdit->Width() / 2, t->TimeEdit->Height() / 2});
                  Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
                  return true;
                },
                [&] {
                  Tool({"xdotool", "type", "--delay", "30", "1000"});
                  return true;
                },
                [&] {
                  auto* t = dynamic_cast<TMEStretchToolForm*>(ActiveToolForm);
                  if (!t || t->TimeEdit->Text() != "1000") {
                    if (t) PostMessage(t->Handle(), WM_NULL, 0, 0);
                    return false;
                  }
                  Tool({"xdotool", "key", "Return"});
                  return true;
                }});
  ASSERT_EQ(Tool({"xdotool", "key", "alt+t"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return runner.Done() == runner.Count() && !ActiveToolForm; }, 30000));
  runner.Stop();
  EXPECT_EQ(caption, "Time stretcher / pitch shifter");
  EXPECT_NEAR(s.Length, 44100 - selected + 44100, 1);
  ASSERT_TRUE(ed->GetSelectionFrames(first, last));
  EXPECT_NEAR(last - first + 1, 44100, 1);
  PumpFor(300);
  // Above the wave, past the old selection's end and still in the view.
  const int32_t gx = int32_t(ed->TimeToX(ed->FramesToTime(first + 27000)));
  ASSERT_LT(gx, view->Width());
  const TPoint above = view->ClientToScreen({gx, int32_t(ed->LevelToY(0.875))});
  EXPECT_EQ(Hex(RootPixel("stretched", above.X, above.Y)), "25277D");  // (37, 39, 125)

  // Without a window manager the focus goes back to the editor window by the program's hand.
  form->SetFocus();
  PumpFor(200);
  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+z"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return s.Length == 44100; }, 5000));
  EXPECT_EQ(std::vector<uint8_t>(s.Data, s.Data + s.GetDataSize()), before);
}

}  // namespace
}  // namespace kw
