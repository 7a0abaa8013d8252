// The audio editor's spectrum on a real display (the test command's Xvfb at 144 dpi): "S"
// pressed by xdotool shows a sox sine as one bright row, and "F" turns the tracked
// frequencies off, which spreads the tone over the rows beside it.
#include <algorithm>
#include <cmath>
#include <string>

#include "audio/FreqScale.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickPaintBox.h"
#include "support/TempDir.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11AudioEditorSpectrum : public test::TX11Fixture {
 protected:
  void TearDown() override {
    if (AudioEditor) {
      AudioEditor->Editor->AudioModified = false;
      delete AudioEditor;
    }
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  static int32_t Brightness(uint32_t c) { return int32_t((c >> 16) & 255) + int32_t((c >> 8) & 255) + int32_t(c & 255); }
  test::TTempDir Dir;
};

TEST_F(X11AudioEditorSpectrum, SShowsTheToneAsOneRowAndFSpreadsIt) {
  if (!HasTool("convert") || !HasTool("xdotool") || !HasTool("sox")) GTEST_SKIP() << "ImageMagick, xdotool or sox missing";
  const std::string sine = Dir.File("sine.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", sine, "synth", "1", "sine", "5000", "vol",
                  "0.5"})
                .ExitCode,
            0);
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* host = ShowForm({0, 0, 1400, 800}, TColor(0x5A554C));
  auto* panel = new TWPControl(host);
  panel->SetName("WorkPanel");
  panel->SetAlign(TAlign::alClient);
  panel->SetParent(host);
  TAudioEditorForm* form = ShowAudioEditor(panel, true);
  ASSERT_NE(form, nullptr);
  form->SetBounds(40, 40, 1200, 640);
  ASSERT_TRUE(form->OpenFile(sine));
  form->SetFocus();
  PumpFor(500);
  TMEnvEditor* ed = form->Editor;
  ASSERT_EQ(ed->ViewMode, 0);

  ASSERT_EQ(Tool({"xdotool", "key", "s"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return ed->ViewMode == 1; }, 5000));
  PumpFor(500);
  TQuickPaintBox* view = ed->EnvVisual;
  const int32_t top = int32_t(ed->LevelToY(1)) + 1, rows = ed->SpectrumRows();
  const int32_t tone = top + int32_t(std::lround((rows - 1) * (1 - HzToFreqScale(ed->SpecAxis, 5000))));
  const int32_t x = view->Width() / 2;
  // Brightness of a view row at x, and the brightest of the three rows around the tone.
  const auto at = [&](const test::TScreenShot& shot, int32_t y) {
    const TPoint p = view->ClientToScreen({x, y});
    return Brightness(shot.Pixel(p.X, p.Y));
  };
  const test::TScreenShot tracked = RootShot("spectrum-tracked");
  const auto peak = [&](const test::TScreenShot& shot) {
    return std::max({at(shot, tone - 1), at(shot, tone), at(shot, tone + 1)});
  };
  const int32_t background = at(tracked, tone - 40);
  EXPECT_GT(peak(tracked), background + 150);
  EXPECT_LT(at(tracked, tone - 6), background + 60);

  ASSERT_EQ(Tool({"xdotool", "key", "f"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return !ed->SpecEnhancedFreq; }, 5000));
  PumpFor(500);
  const test::TScreenShot plain = RootShot("spectrum-plain");
  EXPECT_GT(peak(plain), background + 150);
  EXPECT_GT(at(plain, tone - 6) + at(plain, tone + 6), at(tracked, tone - 6) + at(tracked, tone + 6));
}

}  // namespace
}  // namespace kw
