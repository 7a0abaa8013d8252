// Labels on a shown window: auto sizing keeps the edge the alignment names, an empty caption
// keeps the size and paints a column beyond each side, and the caption's ink shows.
#include "gui/controls/QuickLabel.h"

#include <gtest/gtest.h>

#include "gui/base/QuickFont.h"
#include "gui/base/ShownRootFixture.h"

namespace kw {
namespace {

// Each test starts from a shown white label with black text, a child of Root, so its bounds are in
// Root's coordinates.
class QuickLabel : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    L = new TQuickLabel(Form);
    L->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    L->QuickFont().SetHeight(14);
    L->QuickFont().SetColor(clBlack);
    L->SetBounds(100, 50, 64, 16);  // screen (200, 150)
    L->SetColor(clWhite);
    L->SetParent(Root);
    ShowForm();
  }
  TQuickLabel* L = nullptr;
};

TEST_F(QuickLabel, AutoSizingKeepsTheEdgeTheAlignmentNames) {
  struct TCase {
    TAlignment Align;
    const char* Name;
  } cases[] = {{TAlignment::taLeftJustify, "left"}, {TAlignment::taRightJustify, "right"}, {TAlignment::taCenter, "centre"}};
  for (const TCase& c : cases) {
    // The caption is emptied first because an empty one keeps the size set next; each case then
    // starts from the same 64 x 16 box, not from the previous text's width.
    L->SetCaption("");
    L->SetBounds(100, 50, 64, 16);
    L->SetAlignment(c.Align);
    L->SetCaption("Hi");
    // Taken after "Hi" has sized the label, so two auto-sized boxes are compared, not the 64-pixel
    // start.
    const TRect small = L->BoundsRect();
    L->SetCaption("Hello wide world");
    const TRect wide = L->BoundsRect();
    EXPECT_GT(wide.Width(), small.Width()) << c.Name;
    if (c.Align == TAlignment::taLeftJustify) EXPECT_EQ(wide.Left, small.Left) << c.Name;
    if (c.Align == TAlignment::taRightJustify) EXPECT_EQ(wide.Right, small.Right) << c.Name;
    // An odd difference in width cannot be split evenly: widths 15 and 100 put the centres half a
    // pixel apart.
    if (c.Align == TAlignment::taCenter)
      EXPECT_NEAR(wide.Left + wide.Width() / 2.0, small.Left + small.Width() / 2.0, 1) << c.Name;
  }
}

TEST_F(QuickLabel, AnEmptyCaptionKeepsTheSizeAndPaintsAColumnBeyondEachSide) {
  L->SetBounds(100, 50, 64, 16);
  L->SetCaption("");
  EXPECT_EQ(L->BoundsRect(), (TRect{100, 50, 164, 66}));
  // In the label's own coordinates: 0..64 widened by one on each side gives -1..65.
  EXPECT_EQ(L->PaintBounds(), (TRect{-1, 0, 65, 16}));
  L->SetOptions(loAutoSize | loTransparent);
  EXPECT_EQ(L->PaintBounds(), (TRect{-1, 0, 65, 16}));
}

TEST_F(QuickLabel, TheCaptionsInkShowsAndHCenterForcesCentring) {
  L->SetCaption("Text");
  Settle();
  int ink = 0;
  // Adding 100 turns label positions into screen ones; only pixels with a low byte under 0x60
  // count, which leaves out the white background.
  for (int y = L->Top() + 100; y < L->Top() + 100 + L->Height(); ++y)
    for (int x = L->Left() + 100; x < L->Left() + 100 + L->Width(); ++x) ink += (Rgb(x, y) & 0xFF) < 0x60;
  EXPECT_GT(ink, 20);
  // Set to right first, so the centring read back can only come from loHCenter.
  L->SetAlignment(TAlignment::taRightJustify);
  L->SetOptions(loAutoSize | loHCenter | loKeepInside);
  EXPECT_EQ(L->Alignment(), TAlignment::taCenter);
  // The mask keeps bits 0, 1 and 25, and only bit 1 may be set.
  EXPECT_EQ(L->TextFlags() & 0x2000003, 2u) << "centred; keep-inside has no effect";
}

}  // namespace
}  // namespace kw
