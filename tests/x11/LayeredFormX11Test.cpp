// A layered form on a real display: its content's colour in the root screenshot, a click in its
// shadow margin going to the form below it and one in its content starting a move drag. Xvfb
// runs no compositing manager, so the window is the opaque, shaped form of a per-pixel-alpha
// window (its margin pixels show, unblended); the screenshot reads the X server's own picture.
#include <string>
#include <vector>

#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/LayeredForm.h"
#include "gui/base/ShadowedLayeredForm.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

using TX11ShadowedForm = test::TShadowedForm;

struct TClickLog {
  int Downs = 0;
  void Down(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++Downs; }
};

class X11LayeredForm : public test::TX11Fixture {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    UpdateVirtualWorkArea();
  }
  void TearDown() override {
    delete Layered;
    Layered = nullptr;
    TX11Fixture::TearDown();
  }
  void Click(int32_t x, int32_t y) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).ExitCode, 0);
    PumpFor(80);
    ASSERT_EQ(Tool({"xdotool", "mousedown", "1"}).ExitCode, 0);
    PumpFor(80);
  }
  void Release() {
    ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
    PumpFor(80);
  }
  TX11ShadowedForm* Layered = nullptr;
};

TEST_F(X11LayeredForm, ItsContentShowsAndAClickInItsShadowReachesTheFormBelow) {
  if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TForm* below = ShowForm({100, 100, 600, 500}, TColor(0x00FF00));
  TClickLog log;
  below->OnMouseDown = MakeEvent<&TClickLog::Down>(&log);
  Layered = new TX11ShadowedForm(nullptr);
  Layered->OuterMargins = {20, 20, 20, 20};
  Layered->SetContentRect({200, 200, 400, 300}, false);
  Layered->ShowForm();
  PumpFor(200);
  EXPECT_EQ(RootPixel("layered-form", 300, 250), 0x0080FFu);
  const uint32_t margin = RootPixel("layered-form", 190, 250);
  EXPECT_NE(margin, 0x00FF00u) << "the shadow covers the form below";
  EXPECT_EQ(RootPixel("layered-form", 150, 150), 0x00FF00u) << "beside the window the form below shows";

  Click(210, 190);
  EXPECT_TRUE(PumpUntil([&] { return log.Downs == 1; }));
  EXPECT_EQ(Layered->DragZone(), kLayeredZoneNone);
  Release();

  Click(300, 250);
  EXPECT_TRUE(PumpUntil([&] { return Layered->DragZone() == kLayeredZoneMove; }));
  EXPECT_EQ(log.Downs, 1);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "340", "270"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return Layered->ContentRect().Left == 240; }));
  Release();
  EXPECT_EQ(Layered->DragZone(), kLayeredZoneNone);
  EXPECT_EQ(Layered->ContentRect(), (TRect{240, 220, 440, 320}));
  PumpFor(200);
  EXPECT_EQ(RootPixel("layered-form-moved", 430, 310), 0x0080FFu) << "the content drawn where it went";
}

}  // namespace
}  // namespace kw
