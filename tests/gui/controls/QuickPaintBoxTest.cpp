// Paint boxes and bevels: the border band counts as painted area at the thin line width of
// the metrics, the owner paints through OnPaint, and a plain bevel is opaque.
#include "gui/controls/QuickPaintBox.h"

#include <gtest/gtest.h>

#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/ShownRootFixture.h"
#include "gui/controls/VectorBevel.h"

namespace kw {
namespace {

// Checks paint boxes and bevels by their painted area, their flags and the pixels on the screen.
// SetUp places one box on the form's Root and shows the form, so style changes are drawn on a live
// window. Pixels are read with Rgb only after Settle, when the repaint is done.
class QuickPaintBox : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    P = new TQuickPaintBox(Form);
    P->SetBounds(100, 50, 40, 30);  // screen (200, 150)
    P->SetParent(Root);
    ShowForm();
  }
  TQuickPaintBox* P = nullptr;
};

TEST_F(QuickPaintBox, TheBorderBandGrowsThePaintedAreaByTheThinLineWidth) {
  TDispMetrics at384;
  at384.SetSinglePPI(384);
  ASSERT_EQ(at384.ThinLineWidth, 2);
  AttachDispMetrics(P, &at384);
  // A line is 2 wide here, so a double border grows each side by 4 and the 40 x 30 box paints from
  // (-4, -4) to (44, 34).
  struct TCase {
    TQuickBorderStyle Style;
    int32_t Grow;
  } cases[] = {{bsDouble, 4}, {bsSingle, 2}, {bsNone, 0}, {bsOpaqueDoubleAlt, 4}};
  for (const TCase& c : cases) {
    P->SetBorderStyle(c.Style);
    EXPECT_EQ(P->GetPaintRect(), (TRect{-c.Grow, -c.Grow, 40 + c.Grow, 30 + c.Grow})) << int(c.Style);
  }
  // Finishes the repaints of the loop first, so that the count belongs to them. The loop ended on
  // the style that is set again below.
  Settle();
  const int32_t changes = headless::WindowChangeCount(Form->Handle());
  P->SetBorderStyle(bsOpaqueDoubleAlt);
  Settle();
  EXPECT_EQ(headless::WindowChangeCount(Form->Handle()), changes) << "the same style again repaints nothing";
  // The metrics are a local, and the box outlives them.
  AttachDispMetrics(P, DefaultDispMetrics);
}

TEST_F(QuickPaintBox, TheOwnerPaintsTheBoxAndThePlainBevelIsOpaque) {
  P->OnPaint = TNotifyEvent{[](void* d, TObject*) {
    auto* box = static_cast<TQuickPaintBox*>(d);
    box->Canvas().DIB->FillRect({0, 0, box->Width(), box->Height()}, 0xFF00FF00, 256);
  }, P};
  P->Invalidate();
  Settle();
  EXPECT_EQ(Rgb(210, 160), 0x00FF00u);
  TVectorBevel bevel(nullptr);
  EXPECT_TRUE(bevel.QuickFlags() & qcTransparent);
  EXPECT_FALSE(bevel.QuickFlags() & qcSolid) << "it takes no mouse hits";
  bevel.SetStyle(TVectorBevelStyle::VB_Plain);
  EXPECT_FALSE(bevel.QuickFlags() & qcTransparent);
  bevel.SetStyle(TVectorBevelStyle::VB_ShadowSplit_Up);
  EXPECT_TRUE(bevel.QuickFlags() & qcTransparent);
}

TEST_F(QuickPaintBox, BevelsDrawTheirFrameBlockOrSplitLine) {
  auto* bevel = new TVectorBevel(Form);
  bevel->SetBounds(200, 50, 60, 20);  // screen (300, 150)
  // TColor keeps red in its low byte while Rgb returns it in the high one, so this reads back as
  // 0xFF0000.
  bevel->SetColor(TColor(0x0000FF));
  bevel->SetParent(Root);
  Settle();
  EXPECT_EQ(Rgb(300, 160), 0xFF0000u) << "the frame's left edge";
  EXPECT_EQ(Rgb(330, 160), 0xFFFFFFu) << "inside the frame";
  bevel->SetStyle(TVectorBevelStyle::VB_Plain);
  Settle();
  EXPECT_EQ(Rgb(330, 160), 0xFF0000u);
  bevel->SetStyle(TVectorBevelStyle::VB_ShadowSplit_Up);
  Settle();
  // The bevel covers the rows 150 to 169, so this is its last one.
  EXPECT_NE(Rgb(330, 169), 0xFFFFFFu) << "the split line at the bottom";
  EXPECT_EQ(Rgb(301, 150), 0xFFFFFFu) << "the shadow fades out away from it";
}

}  // namespace
}  // namespace kw
