// Wheels shown from pre-rendered frames: the two frames nearest the display position
// blended, or the nearest alone without visual smoothing, in both strip kinds; nothing
// without frames; the painted wheel leaves its drawing to the window.
#include "gui/controls/WAVWheel.h"

#include <gtest/gtest.h>

#include "ShownControlFixture.h"
#include "gui/base/DIBmp.h"

namespace kw {
namespace {

class FrameWheel : public test::TShownControlFixture {
 protected:
  void SetUp() override {
    TShownControlFixture::SetUp();
    W = Place<TWAVWheel>(30, 30, 10, 10);
    W->SetRange(0, 0);
    W->SetRange(1, 100);
    // 64 frames of 10 x 10: frame 31 black, frame 32 blue, the rest green.
    TDIBmp strip(640, 10, 32);
    strip.FillRect({0, 0, 640, 10}, 0xFF00FF00u, 256);
    strip.FillRect({310, 0, 320, 10}, 0xFF000000u, 256);
    strip.FillRect({320, 0, 330, 10}, 0xFF0000FFu, 256);
    strip.SetILCount(64);
    List.SetGlyph(strip);
    List.Glyph()->SetILCount(64);
  }
  TWAVWheel* W = nullptr;
  TDIBmpList List;
};

TEST_F(FrameWheel, HalfwayBlendsFrames31And32AndWithoutSmoothingShows32) {
  W->SetBmpList(&List);
  W->SetValueProp(50);
  ASSERT_EQ(W->DisplayPos(), 0.5);
  TDIB dib(10, 10, 32);
  for (TDIBmpDrawMode mode : {dmNormal, dmAlphaBlend}) {
    List.Glyph()->DrawMode = mode;
    W->SetOptions(W->Options() & ~wwNoVisSmoothing);
    PaintInto(W, dib);
    EXPECT_NEAR(int(Pixel(dib, 5, 5) & 0xFF), 128, 1) << "128 of 255 towards 32, mode " << mode;
    EXPECT_EQ((Pixel(dib, 5, 5) >> 8) & 0xFF, 0u) << "no third frame, mode " << mode;
    W->SetOptions(W->Options() | wwNoVisSmoothing);
    PaintInto(W, dib);
    EXPECT_EQ(Pixel(dib, 5, 5), 0xFF0000FFu) << "31.5 rounds to the even 32, mode " << mode;
  }
  // The ends show their frames unblended.
  W->SetOptions(W->Options() & ~wwNoVisSmoothing);
  W->SetValueProp(0);
  PaintInto(W, dib);
  EXPECT_EQ(Pixel(dib, 5, 5), 0xFF00FF00u);
}

// A reused scratch larger than the wheel holds old pixels past it: a target whose clip reaches
// beyond the wheel gets nothing of them there, in both strip kinds.
TEST_F(FrameWheel, ABlendLeavesTheTargetAloneBeyondTheWheel) {
  W->SetBmpList(&List);
  for (TDIBmpDrawMode mode : {dmNormal, dmAlphaBlend}) {
    List.Glyph()->DrawMode = mode;
    FreeTempDIBs();
    TDIB* stale = AcquireTempDIB(40, 40, true);
    stale->FillRect({0, 0, 40, 40}, 0xFFFFFFFFu, 256);
    ReleaseTempDIB(stale);
    TDIB dib(40, 40, 32);
    dib.FillRect({0, 0, 40, 40}, 0, 256);
    W->DrawWheelFrame(dib, 0, 0, 31.5);
    EXPECT_NEAR(int(Pixel(dib, 5, 5) & 0xFF), 128, 1) << "mode " << mode;
    EXPECT_EQ(Pixel(dib, 20, 20), 0u) << "mode " << mode;
    EXPECT_EQ(Pixel(dib, 10, 5), 0u) << "mode " << mode;
  }
  FreeTempDIBs();
}

TEST_F(FrameWheel, NoListOrAnEmptyStripDrawsNothing) {
  TDIB dib(10, 10, 32);
  W->SetValueProp(50);
  PaintInto(W, dib);
  EXPECT_EQ(Pixel(dib, 5, 5), 0u);
  TDIBmpList empty;
  W->SetBmpList(&empty);
  PaintInto(W, dib);
  EXPECT_EQ(Pixel(dib, 5, 5), 0u);
}

TEST_F(FrameWheel, APaintWheelLeavesItsDrawingToTheWindowAndRepaintsWhenPressed) {
  auto* p = Place<TPaintWheel>(60, 30, 20, 20);
  p->SetRange(1, 10);
  struct TPainter {
    int Calls = 0;
    void Paint(TObject*) { ++Calls; }
  } painter;
  p->OnPaint = MakeNotify<&TPainter::Paint>(&painter);
  TDIB dib(20, 20, 32);
  PaintInto(p, dib);
  EXPECT_EQ(painter.Calls, 1);
  Hover(70, 40);
  Button(true);
  EXPECT_TRUE(p->Pressed());
  EXPECT_GT(painter.Calls, 1) << "the press repaints";
  Button(false);
}

}  // namespace
}  // namespace kw
