// A scroll bar on a real display at 144 dpi: the track of an unfocused default-style bar shows
// its fill in the root screenshot, and a drag xdotool makes moves its knob.
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickScroller.h"
#include "gui/vcl/Application.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// Drives one scroll bar over a plain white root: the track's colour is read while the knob is at
// rest, then the knob is pressed, moved and released in separate steps. Each target is a screen
// coordinate, the sum of the form's origin, the bar's scaled offset and a place inside the bar.
// The drag's length comes from the bar's own mapping of positions to pixels, so the test holds no
// fixed knob size.
class TScrollX11Root : public TQuickCustomControl {
 public:
  using TQuickCustomControl::TQuickCustomControl;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(clWhite);
    Canvas().FillRect({0, 0, Width(), Height()});
  }
};

class X11QuickScroller : public test::TX11Fixture {
 protected:
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
};

TEST_F(X11QuickScroller, TheTrackShowsItsFillAndADragMovesTheKnob) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* form = ShowForm({100, 100, 600, 400}, clWhite);
  auto* root = new TScrollX11Root(form);
  root->SetBounds(0, 0, 400, 200);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* bar = new TQuickScroller(form);
  bar->SetBounds(20, 20, 200, 16);
  bar->SetParent(root);
  ApplyMainDispMetrics(root);
  ASSERT_EQ(bar->BoundsRect(), (TRect{30, 30, 330, 54})) << "designed 200 x 16, shown 300 x 24";
  bar->SetRange(0, 100, 0);
  PumpFor(150);
  const int right = 100 + 330, mid = 100 + 30 + 12;
  auto pixel = [&](const std::string& name, int x, int y) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!RootScreenshot(name, w, h, rgb)) return 0xFFFFFFFFu;
    // Rows follow one another from the top, three bytes to a pixel: (420, 142) on a screen 1600
    // wide starts at byte (142 * 1600 + 420) * 3 = 682860.
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  EXPECT_FALSE(bar->Focused());
  EXPECT_EQ(pixel("scroller-track", right - 10, mid), 0x808080u) << "the track fill (128, 128, 128)";
  // Knob coordinates are relative to the bar, so the bar's screen left, 130, is added to reach the
  // knob's centre.
  const int knobX = 100 + 30 + bar->Knob()->Left() + bar->Knob()->Width() / 2;
  const int half = (bar->PosToPixel(100) - bar->PosToPixel(0)) / 2;
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(knobX), std::to_string(mid), "mousedown", "1"}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(knobX + half), std::to_string(mid)}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  // The range starts at position 0, so a value above it shows that the drag arrived; the pumping
  // after it lets the position settle before it is compared.
  ASSERT_TRUE(PumpUntil([&] { return bar->Position() > 0; }));
  PumpFor(100);
  EXPECT_NEAR(bar->Position(), 50, 1) << "half the knob's travel";
}

}  // namespace
}  // namespace kw
