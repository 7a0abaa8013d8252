// Buffered toolkit painting on a real display: a buffer root scaled to the screen's 144 dpi
// shows its half-opaque windowless child blended at the scaled place in a root screenshot,
// and a click xdotool makes passes through a non-solid child to the solid one below.
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinPaint.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

// Paints one flat opaque colour, so a blend on the screen can only come from the control's
// opacity, and counts presses to show which overlapping child got a click.
class TSwatch : public TQuickGraphicControl {
 public:
  TSwatch(TComponent* owner, TColor colour) : TQuickGraphicControl(owner), Colour(colour) {}
  TColor Colour;
  int32_t Downs = 0;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(Colour);
    Canvas().FillRect(ClientRect());
  }
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { ++Downs; }
};

class TRootBox : public TQuickCustomControl {
 public:
  using TQuickCustomControl::TQuickCustomControl;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(clRed);
    Canvas().FillRect({0, 0, Width(), Height()});
  }
};

class X11QuickPaint : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    Form = ShowForm({100, 100, 700, 700}, clBlack);
    Root = new TRootBox(Form);
    Root->SetBounds(0, 0, 300, 300);
    Root->SetParent(Form);
    SetBufferRoot(Root, true);
  }
  // The base deletes the forms first, so none of the test's controls is alive when the metrics
  // change. The 144 one test sets would otherwise carry over to later tests in the process.
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  TSwatch* Swatch(const TRect& r, TColor colour) {
    auto* s = new TSwatch(Form, colour);
    s->SetBoundsRect(r);
    s->SetParent(Root);
    return s;
  }
  TForm* Form = nullptr;
  TRootBox* Root = nullptr;
};

TEST_F(X11QuickPaint, AHalfOpaqueChildShowsBlendedAtItsScaledPlace) {
  if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  ASSERT_EQ(MainDispMetrics->PPI, 144);
  TSwatch* blue = Swatch({100, 100, 200, 200}, clBlue);
  // Half of 255 is 127.5; the checks below expect 127 in both red (root) and blue (child).
  SetControlOpacity(blue, 128);
  // The swatch was placed in unscaled units; this call multiplies by 1.5, so 100..200 becomes
  // 150..300 and the root's side grows from 300 to 450.
  ApplyMainDispMetrics(Root);
  EXPECT_EQ(blue->BoundsRect(), (TRect{150, 150, 300, 300})) << "device pixels of the root's client";
  PumpFor(150);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("quick-blend", w, h, rgb));
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  // The root's client starts at (100, 100) of the screen.
  EXPECT_EQ(at(325, 325), 0x7F007Fu) << "(127, 0, 127) at the child's centre";
  // On the screen the child spans 100 + 150 = 250 up to, but not including, 400, so these are its
  // first and last pixels.
  for (auto [x, y] : {std::pair{250, 250}, {399, 399}}) EXPECT_EQ(at(x, y), 0x7F007Fu) << x << "," << y;
  // Just outside two child edges, then near the root's corners: 549 is its last pixel, 100 + 450 -
  // 1.
  for (auto [x, y] : {std::pair{249, 250}, {400, 399}, {200, 200}, {549, 549}})
    EXPECT_EQ(at(x, y), 0xFF0000u) << x << "," << y;
}

TEST_F(X11QuickPaint, AClickPassesThroughANonSolidChildToTheSolidOneBelow) {
  TSwatch* below = Swatch({50, 50, 150, 150}, clGreen);
  TSwatch* above = Swatch({50, 50, 150, 150}, clBlue);
  above->SetSolid(false);
  PumpFor(50);
  // Screen (200, 200) is (100, 100) in the root, the centre of both swatches.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "200", "200", "click", "1"}).ExitCode, 0);
  // The click arrives through the X server, so messages are pumped until it lands; only then does
  // a zero count above mean anything.
  ASSERT_TRUE(PumpUntil([&] { return below->Downs > 0; }));
  EXPECT_EQ(above->Downs, 0);
}

}  // namespace
}  // namespace kw
