// A knob on a real display at 144 dpi: its flat gauge shows in the root screenshot at the
// scaled place, and a drag xdotool makes turns it, hides the pointer meanwhile and puts it
// back where the press was.
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/WhiteRoot.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11Knob : public test::TX11Fixture {
 protected:
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
};

TEST_F(X11Knob, ADragTurnsAFlatGaugeAndThePointerComesBack) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* form = ShowForm({100, 100, 500, 500}, clWhite);
  auto* root = new test::TWhiteRoot(form);
  root->SetBounds(0, 0, 300, 300);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* knob = new TVectorWheel(form);
  knob->SetBounds(50, 50, 40, 40);
  knob->RailStyle = TVectorWheelRailStyle::VWR_FlatGauge;
  knob->CapStyle = TVectorWheelCapStyle::VWC_Nothing;
  knob->PointerStyle = TVectorWheelPointerStyle::VWP_None;
  knob->SetRange(0, 0);
  knob->SetRange(1, 100);
  knob->SetParent(root);
  ApplyMainDispMetrics(root);
  ASSERT_EQ(knob->BoundsRect(), (TRect{75, 75, 135, 135})) << "designed 40 x 40, shown 60 x 60";
  PumpFor(150);
  // The knob's centre is (30, 30) of its 60 x 60: (205, 205) on the screen.
  const int cx = 100 + 75 + 30, cy = 100 + 75 + 30;
  auto pixel = [&](const std::string& name) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!RootScreenshot(name, w, h, rgb)) return 0xFFFFFFFFu;
    const size_t i = (size_t(cy - 15) * size_t(w) + size_t(cx)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  EXPECT_EQ(pixel("knob-rail"), 0x3F484Du) << "RailColor (63, 72, 77)";
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy), "mousedown", "1"}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy - 60)}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return !knob->Pressed(); }));
  EXPECT_EQ(knob->Value(), 80) << "60 device pixels at 144 dpi are 40 of travel";
  EXPECT_EQ(PointerLocation(), (TPoint{cx, cy})) << "back at the press";
  PumpFor(150);
  EXPECT_EQ(pixel("knob-value"), 0xFFA830u) << "FillColor (255, 168, 48)";
}

}  // namespace
}  // namespace kw
