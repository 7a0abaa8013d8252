// A raised button on a real display at 144 dpi: its lit top-left corner shows in the root
// screenshot at the scaled place, and a click xdotool makes presses it down, once.
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/vcl/Application.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// Puts one raised button on a root that paints itself plain white, then reads a single screen
// pixel at the button's top-left corner before and after a real mouse click. The edge there turns
// from light to dark when the button goes down, so one place serves both checks. Messages are
// pumped between the steps, because painting and X events are handled only while the loop runs.
class TBtnX11Root : public TQuickCustomControl {
 public:
  using TQuickCustomControl::TQuickCustomControl;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(clWhite);
    Canvas().FillRect({0, 0, Width(), Height()});
  }
};

class X11QuickBtn : public test::TX11Fixture {
 protected:
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
};

TEST_F(X11QuickBtn, AClickPressesARaisedButtonDownOnce) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* form = ShowForm({100, 100, 500, 500}, clWhite);
  auto* root = new TBtnX11Root(form);
  root->SetBounds(0, 0, 300, 300);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* button = new TQuickBtn(form);
  button->SetBounds(20, 20, 40, 24);
  button->SetStyle(FS_Raised);
  button->SetColor(TColor(0x808080));
  int clicks = 0;
  button->OnClick = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int*>(d); }, &clicks};
  button->SetParent(root);
  // Comes after the button is parented, so that it is scaled with root by 144 / 96 = 1.5: its
  // right edge 20 + 40 = 60 becomes 90.
  ApplyMainDispMetrics(root);
  ASSERT_EQ(button->BoundsRect(), (TRect{30, 30, 90, 66})) << "designed 40 x 24, shown 60 x 36";
  PumpFor(150);
  const int x = 100 + 30, y = 100 + 30;
  auto pixel = [&](const std::string& name) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // No packed 24-bit colour equals 0xFFFFFFFF, so a failed screenshot fails the comparison
    // instead of indexing an empty buffer.
    if (!RootScreenshot(name, w, h, rgb)) return 0xFFFFFFFFu;
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  EXPECT_EQ(pixel("button-up"), 0xABABABu) << "the lit edge (171, 171, 171)";
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x + 30), std::to_string(y + 18), "click", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return clicks > 0; }));
  // Leaves time for the repaint, and for a second click event that would break the count of one.
  PumpFor(150);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(pixel("button-down"), 0x555555u) << "the shaded edge (85, 85, 85)";
}

}  // namespace
}  // namespace kw
