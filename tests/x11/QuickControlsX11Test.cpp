// Buttons and scroll bars on a real display at 144 dpi: what they paint shows in the root
// screenshot at the scaled places, and clicks and drags xdotool makes press and move them.
#include <string>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/WhiteRoot.h"
#include "gui/vcl/Application.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// Checks a button and a scroll bar through the same route: ShowRoot sets the metrics and builds
// the form and its root, the test adds one control, scales the tree and pumps messages, and
// xdotool then acts on screen coordinates worked out from the form's position. Results are read
// both from the controls and from pixels of the screen.
class X11QuickControls : public test::TX11Fixture {
 protected:
  // A white buffer root on a shown form at (100, 100), the display at 144 dpi.
  test::TWhiteRoot* ShowRoot() {
    ApplyDispMetrics(144, 0, 0, 144, 0);
    TForm* form = ShowForm({100, 100, 600, 400}, clWhite);
    auto* root = new test::TWhiteRoot(form);
    root->SetBounds(0, 0, 400, 200);
    root->SetParent(form);
    SetBufferRoot(root, true);
    return root;
  }
  // gtest runs this after a skip or a failed ASSERT too, so the 144 dpi does not carry over into
  // the next test.
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
};

TEST_F(X11QuickControls, AClickPressesARaisedButtonDownOnce) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  test::TWhiteRoot* root = ShowRoot();
  auto* button = new TQuickBtn(root);
  button->SetBounds(20, 20, 40, 24);
  button->SetStyle(FS_Raised);
  button->SetColor(TColor(0x808080));
  int clicks = 0;
  button->OnClick = TNotifyEvent{[](void* d, TObject*) { ++*static_cast<int*>(d); }, &clicks};
  button->SetParent(root);
  ApplyMainDispMetrics(root);
  ASSERT_EQ(button->BoundsRect(), (TRect{30, 30, 90, 66})) << "designed 40 x 24, shown 60 x 36";
  PumpFor(150);
  // The form's origin plus the button's scaled offset: (130, 130) on the screen, with the click
  // below landing at the button's middle, (160, 148).
  const int x = 100 + 30, y = 100 + 30;
  EXPECT_EQ(RootPixel("button-up", x, y), 0xABABABu) << "the lit edge (171, 171, 171)";
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x + 30), std::to_string(y + 18), "click", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return clicks > 0; }));
  PumpFor(150);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(RootPixel("button-down", x, y), 0x555555u) << "the shaded edge (85, 85, 85)";
}

TEST_F(X11QuickControls, TheTrackShowsItsFillAndADragMovesTheKnob) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  test::TWhiteRoot* root = ShowRoot();
  auto* bar = new TQuickScroller(root);
  bar->SetBounds(20, 20, 200, 16);
  bar->SetParent(root);
  ApplyMainDispMetrics(root);
  ASSERT_EQ(bar->BoundsRect(), (TRect{30, 30, 330, 54})) << "designed 200 x 16, shown 300 x 24";
  bar->SetRange(0, 100, 0);
  PumpFor(150);
  // The bar's scaled right edge and its middle row, 24 / 2 = 12 below its top. Reading 10 pixels
  // in from the right, at x = 420, keeps clear of the knob, which rests at the other end.
  const int right = 100 + 330, mid = 100 + 30 + 12;
  EXPECT_FALSE(bar->Focused());
  EXPECT_EQ(RootPixel("scroller-track", right - 10, mid), 0x808080u) << "the track fill (128, 128, 128)";
  const int knobX = 100 + 30 + bar->Knob()->Left() + bar->Knob()->Width() / 2;
  // Half the distance the knob covers from 0 to 100. A travel of 241 pixels would give 120, or
  // about position 49.8, hence the tolerance of 1 at the end.
  const int half = (bar->PosToPixel(100) - bar->PosToPixel(0)) / 2;
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(knobX), std::to_string(mid), "mousedown", "1"}).ExitCode, 0);
  // Press, move and release are sent apart with pumping between, so the bar has handled the press
  // before the pointer moves.
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(knobX + half), std::to_string(mid)}).ExitCode, 0);
  PumpFor(100);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return bar->Position() > 0; }));
  PumpFor(100);
  EXPECT_NEAR(bar->Position(), 50, 1) << "half the knob's travel";
}

}  // namespace
}  // namespace kw
