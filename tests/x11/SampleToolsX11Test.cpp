// The sample editor's tool dialogs on a real display (the test command's Xvfb, 1600 x 900 at
// 144 dpi), the audio editor window in a work panel with a sox sine loaded. F2 maps "Sample
// properties" centred on the screen; dragged by its caption bar and closed with Escape it
// opens there next time, the sample untouched; 22050 typed into its rate box with "Resample"
// checked and Enter halve the frames, and Ctrl+Z brings them back bit for bit. The amp tool
// opened from
// the options menu and turned up by the mouse wheel covers the row above the wave when
// accepted; Escape leaves the picture as it was.
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "audio/WAVSample.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "support/TempDir.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEAmpToolForm.h"
#include "ui/sampleeditor/tools/MEWAVPropForm.h"
#include "platform/WinMessages.h"
#include "platform/WinTypes.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11SampleTools : public test::TX11Fixture {
 protected:
  void TearDown() override {
    Runner.Stop();
    if (AudioEditor) {
      AudioEditor->Editor->AudioModified = false;
      delete AudioEditor;
    }
    TX11Fixture::TearDown();
    FreeSettingsStore();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  // A 0.5-amplitude 1 kHz sine of 1 s made by sox, loaded in the window in a work panel.
  TAudioEditorForm* ShowWithSine() {
    const std::string file = Dir.File("sine.wav");
    if (Tool({"sox", "-q", "-n", "-r", "44100", "-b", "32", "-e", "floating-point", "-c", "1", file, "synth", "1",
              "sine", "1000", "vol", "0.5"})
            .ExitCode != 0)
      return nullptr;
    // The dialogs keep their place in the settings.
    CreateSettingsStore();
    ApplyDispMetrics(144, 0, 0, 144, 0);
    TForm* host = ShowForm({0, 0, 1400, 800}, TColor(0x5A554C));
    auto* panel = new TWPControl(host);
    panel->SetName("WorkPanel");
    panel->SetAlign(TAlign::alClient);
    panel->SetParent(host);
    TAudioEditorForm* form = ShowAudioEditor(panel, true);
    if (!form) return nullptr;
    form->SetBounds(40, 40, 1200, 640);
    if (!form->OpenFile(file)) return nullptr;
    form->SetFocus();
    PumpFor(500);
    return form;
  }
  static void ClickAt(const TPoint& p) {
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }
  static void ClickOn(TControl* c) { ClickAt(c->ClientToScreen({c->Width() / 2, c->Height() / 2})); }
  // Clicks the item of an open menu window showing the parent; false while none shows it.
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
  static std::string Hex(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", c);
    return b;
  }
  // A step still waiting: a message wakes the modal loop so that the step runs again (and the
  // runner's deadline can cancel a dialog that never gets there).
  static bool Again(TWinControl* window) {
    if (window) PostMessage(window->Handle(), WM_NULL, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return false;
  }
  test::TIdleSteps Runner;
  test::TTempDir Dir;
};

TEST_F(X11SampleTools, PropertiesOpenCentredAndReopenWhereTheyWereDragged) {
  if (!HasTool("sox")) GTEST_SKIP() << "sox is not installed";
  TAudioEditorForm* form = ShowWithSine();
  ASSERT_NE(form, nullptr);
  TWAVSample& s = form->Sample();
  const std::vector<uint8_t> before(s.Data, s.Data + s.GetDataSize());
  ASSERT_EQ(s.Length, 44100);

  TRect first{};
  TPoint moved{};
  Runner.Start([] { return static_cast<TCustomForm*>(ActiveToolForm); },
               {[&] {
                  first = ActiveToolForm->BoundsRect();
                  // Dragged by its caption bar 150 pixels left and 100 up.
                  TControl* bar = ActiveToolForm->NewCaption;
                  const TPoint a = bar->ClientToScreen({bar->Width() / 3, bar->Height() / 2});
                  Tool({"xdotool", "mousemove", std::to_string(a.X), std::to_string(a.Y), "mousedown", "1",
                        "mousemove", std::to_string(a.X - 75), std::to_string(a.Y - 50), "mousemove",
                        std::to_string(a.X - 150), std::to_string(a.Y - 100), "mouseup", "1"});
                  return true;
                },
                [&] {
                  if (ActiveToolForm->Left() == first.Left) return Again(ActiveToolForm);
                  moved = {ActiveToolForm->Left(), ActiveToolForm->Top()};
                  Tool({"xdotool", "key", "Escape"});
                  return true;
                }});
  ASSERT_EQ(Tool({"xdotool", "key", "F2"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !ActiveToolForm; }, 20000));
  // Centred on the 1600 x 900 screen at first.
  EXPECT_NEAR((first.Left + first.Right) / 2.0, 800, 2) << first.Left;
  EXPECT_NEAR((first.Top + first.Bottom) / 2.0, 450, 2) << first.Top;
  EXPECT_NEAR(moved.X, first.Left - 150, 2);
  EXPECT_NEAR(moved.Y, first.Top - 100, 2);
  EXPECT_EQ(s.Length, 44100);

  // Without a window manager the focus goes back to the editor window by the program's hand.
  form->SetFocus();
  PumpFor(200);
  TPoint second{};
  Runner.Start([] { return static_cast<TCustomForm*>(ActiveToolForm); },
               {[&] {
                  second = {ActiveToolForm->Left(), ActiveToolForm->Top()};
                  Tool({"xdotool", "key", "Escape"});
                  return true;
                }});
  ASSERT_EQ(Tool({"xdotool", "key", "F2"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !ActiveToolForm; }, 20000));
  EXPECT_EQ(second.X, moved.X);
  EXPECT_EQ(second.Y, moved.Y);
  EXPECT_EQ(std::vector<uint8_t>(s.Data, s.Data + s.GetDataSize()), before);
}

TEST_F(X11SampleTools, AmpFromTheMenuCoversTheRowAboveTheWaveAndEscapeLeavesIt) {
  if (!HasTool("sox") || !HasTool("convert")) GTEST_SKIP() << "sox or ImageMagick is not installed";
  TAudioEditorForm* form = ShowWithSine();
  ASSERT_NE(form, nullptr);
  TMEnvEditor* ed = form->Editor;
  TQuickPaintBox* view = ed->EnvVisual;
  const int32_t gx = int32_t((ed->TimeToX(0.2) + ed->TimeToX(0.4)) / 2);
  const TPoint above = view->ClientToScreen({gx, int32_t(ed->LevelToY(0.875))});
  const uint32_t background = RootPixel("amp-before", above.X, above.Y);

  // Opened from the menu button, turned up by the wheel over the volume slider, then closed
  // by the key given.
  const auto run = [&](const char* key, int32_t& volume) {
    Runner.Start(
        [&]() -> TCustomForm* {
          if (ActiveToolForm) return ActiveToolForm;
          return GetOpenQuickPopup() ? form : nullptr;
        },
        {[&] { return ClickMenuItem(ed->WAVOptionsMenu->Items(), "&Tools") || Again(form); },
         [&] { return ClickMenuItem(ed->ToolsMenu, "Amp...") || Again(form); },
         [&] {
           auto* a = dynamic_cast<TMEAmpToolForm*>(ActiveToolForm);
           if (!a) return Again(form);
           const TPoint p = a->VolWheel->ClientToScreen({a->VolWheel->Width() / 2, a->VolWheel->Height() / 2});
           Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "--repeat", "12",
                 "--delay", "30", "4"});
           return true;
         },
         [&, key] {
           auto* a = dynamic_cast<TMEAmpToolForm*>(ActiveToolForm);
           volume = a->VolWheel->Value();
           if (volume < 400 && volume != a->VolWheel->Max()) return Again(a);
           Tool({"xdotool", "key", key});
           return true;
         }});
    ClickOn(ed->MenuBtn);
    return PumpUntil([&] { return Runner.Done() == Runner.Count() && !ActiveToolForm && !GetOpenQuickPopup(); },
                     20000);
  };
  int32_t volume = 0;
  ASSERT_TRUE(run("Escape", volume));
  EXPECT_GE(volume, 400);
  PumpFor(300);
  EXPECT_EQ(Hex(RootPixel("amp-cancelled", above.X, above.Y)), Hex(background));
  EXPECT_LT(form->Sample().GetPeak(0, form->Sample().Length - 1), 0.51f);

  ASSERT_TRUE(run("Return", volume));
  ASSERT_TRUE(PumpUntil([&] { return form->Sample().GetPeak(0, form->Sample().Length - 1) > 0.9f; }, 5000));
  PumpFor(300);
  EXPECT_NE(Hex(RootPixel("amp-accepted", above.X, above.Y)), Hex(background));
}

TEST_F(X11SampleTools, TypedRateWithResampleHalvesTheFramesAndCtrlZBringsThemBack) {
  if (!HasTool("sox")) GTEST_SKIP() << "sox is not installed";
  TAudioEditorForm* form = ShowWithSine();
  ASSERT_NE(form, nullptr);
  TWAVSample& s = form->Sample();
  const std::vector<uint8_t> before(s.Data, s.Data + s.GetDataSize());
  ASSERT_EQ(s.Length, 44100);

  const auto centreOf = [](TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); };
  bool cancelled = false;
  Runner.Start([] { return static_cast<TCustomForm*>(ActiveToolForm); },
               {[&] {
                  auto* p = dynamic_cast<TMEWAVPropForm*>(ActiveToolForm);
                  if (!p || !p->Visible()) return Again(form);
                  ClickAt(centreOf(p->SmpRateEdit));
                  return true;
                },
                [&] {
                  // The old rate goes, the new one is typed.
                  Tool({"xdotool", "key", "End", "key", "--repeat", "8", "BackSpace", "type", "--delay", "30", "22050"});
                  return true;
                },
                [&] {
                  auto* p = dynamic_cast<TMEWAVPropForm*>(ActiveToolForm);
                  if (p->SmpRateEdit->Text() != "22050" || !p->ResampleBox->Enabled()) return Again(p);
                  ClickAt(centreOf(p->ResampleBox));
                  return true;
                },
                [&] {
                  auto* p = dynamic_cast<TMEWAVPropForm*>(ActiveToolForm);
                  if (!p->ResampleBox->Checked()) return Again(p);
                  // The keys go to the rate box again: the first Enter leaves the field, the second
                  // accepts.
                  ClickAt(centreOf(p->SmpRateEdit));
                  return true;
                },
                [&] {
                  Tool({"xdotool", "key", "Return"});
                  return true;
                },
                [&] {
                  auto* p = dynamic_cast<TMEWAVPropForm*>(ActiveToolForm);
                  if (p->SmpRateEdit->Focused()) return Again(p);
                  Tool({"xdotool", "key", "Return"});
                  return true;
                },
                [&] {
                  // Still open: Enter did not accept; the test fails on the frames below.
                  cancelled = true;
                  ActiveToolForm->ModalResult = mrCancel;
                  return Again(ActiveToolForm);
                }});
  ASSERT_EQ(Tool({"xdotool", "key", "F2"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() >= Runner.Count() - 1 && !ActiveToolForm; }, 30000));
  // Enter closed it: the last step, which cancels a dialog still open, never ran.
  EXPECT_FALSE(cancelled);
  Runner.Stop();
  EXPECT_EQ(s.SampleRate, 22050);
  EXPECT_NEAR(s.Length, 22050, 1);

  // Without a window manager the focus goes back to the editor window by the program's hand.
  form->SetFocus();
  PumpFor(200);
  ASSERT_EQ(Tool({"xdotool", "key", "ctrl+z"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return s.Length == 44100; }, 5000));
  EXPECT_EQ(s.SampleRate, 44100);
  EXPECT_EQ(std::vector<uint8_t>(s.Data, s.Data + s.GetDataSize()), before);
}

}  // namespace
}  // namespace kw
