// A dialog base on a real display at 144 dpi: its background shows in the root screenshot in
// the active colour and, once another form is active, in the lighter inactive one; an xdotool
// drag of its caption bar snaps its left edge to the screen's edge within the scaled snap
// distance and leaves it where it was dropped beyond it.
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickControl.h"
#include "gui/vcl/Application.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11VectorForm : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    UpdateVirtualWorkArea();
    ApplyDispMetrics(144, 0, 0, 144, 0);
  }
  void TearDown() override {
    for (auto it = Dialogs.rbegin(); it != Dialogs.rend(); ++it) delete *it;
    Dialogs.clear();
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  TKwBaseVectorForm* Dialog(int32_t left, int32_t top) {
    auto* f = new TKwBaseVectorForm(nullptr);
    Dialogs.push_back(f);
    ApplyMainDispMetrics(f);
    f->ApplyStyle(2);
    f->SetBounds(left, top, f->Width(), f->Height());
    f->ScreenSnap = true;
    f->Show();
    return f;
  }
  uint32_t Pixel(const std::string& name, int32_t x, int32_t y) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!RootScreenshot(name, w, h, rgb)) return 0xFFFFFFFFu;
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  }
  // Presses the caption bar at a point of it, moves by (dx, dy) past the drag threshold and
  // releases.
  void DragCaption(TKwBaseVectorForm* f, int32_t dx, int32_t dy) {
    const TPoint p = f->NewCaption->ClientToScreen({150, f->NewCaption->Height() / 2});
    auto at = [](int32_t x, int32_t y) { return std::vector<std::string>{std::to_string(x), std::to_string(y)}; };
    auto move = [&](int32_t x, int32_t y) {
      std::vector<std::string> argv{"xdotool", "mousemove"};
      for (const std::string& a : at(x, y)) argv.push_back(a);
      ASSERT_EQ(Tool(argv).ExitCode, 0);
      PumpFor(80);
    };
    move(p.X, p.Y);
    ASSERT_EQ(Tool({"xdotool", "mousedown", "1"}).ExitCode, 0);
    PumpFor(80);
    move(p.X + (dx > 0 ? 6 : -6), p.Y);
    move(p.X + dx, p.Y + dy);
    ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
    ASSERT_TRUE(PumpUntil([&] { return f->DragZone() == kFrameZoneNone; }));
  }
  std::vector<TKwBaseVectorForm*> Dialogs;
};

TEST_F(X11VectorForm, TheBackgroundLightensWhenAnotherFormIsActive) {
  if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TKwBaseVectorForm* f = Dialog(200, 200);
  ASSERT_EQ(f->Width(), 483 + 12) << "322 designed pixels at 144 dpi and a 6-pixel frame on each side";
  ASSERT_TRUE(PumpUntil([&] { return f->FocusLevel() == 1.0f; }));
  PumpFor(100);
  const int32_t cx = f->Left() + f->Width() / 2, cy = f->Top() + f->Height() / 2;
  EXPECT_EQ(Pixel("dialog-active", cx, cy), 0x31373Bu) << "(49, 55, 59) while active";
  TKwBaseVectorForm* other = Dialog(1000, 100);
  ASSERT_TRUE(PumpUntil([&] { return other->Active() && f->FocusLevel() == 0.0f; }));
  PumpFor(100);
  EXPECT_EQ(Pixel("dialog-inactive", cx, cy), 0x353B3Fu) << "(53, 59, 63) once another form is active";
}

TEST_F(X11VectorForm, ACaptionDragSnapsToTheScreensEdgeWithinTheScaledDistance) {
  TKwBaseVectorForm* f = Dialog(300, 300);
  ASSERT_EQ(f->SnapBuffer, 12) << "8 scaled to 144 dpi";
  PumpFor(100);
  DragCaption(f, 10 - f->Left(), 0);
  EXPECT_EQ(f->Left(), 0) << "10 pixels from the edge snap to it";
  EXPECT_EQ(f->Top(), 300);
  DragCaption(f, 300, 0);
  ASSERT_EQ(f->Left(), 300);
  DragCaption(f, 15 - f->Left(), 0);
  EXPECT_EQ(f->Left(), 15) << "15 pixels stay";
}

}  // namespace
}  // namespace kw
