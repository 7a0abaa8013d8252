/*
 * Checks that a list's default cell size follows its strip, the width being shared among the
 * cells, when the count, density or picture changes.
 */
#include <gtest/gtest.h>

#include "gui/base/DIBmpList.h"

namespace kw {
namespace {

TEST(DIBmpList, PublishesTheCellSizeOfItsStrip) {
  TDIBmpList list;
  TDIBmp strip(100, 20, 32);
  strip.SetILCount(4);
  list.SetGlyph(strip);
  EXPECT_EQ(list.DefaultWidth, 25);
  EXPECT_EQ(list.DefaultHeight, 20);
  list.Glyph()->SetILCount(5);
  EXPECT_EQ(list.DefaultWidth, 20);
  list.Glyph()->SetILCount(4);
  // The strip doubles to 200 x 40, so each of its four cells is 50 wide.
  list.SetPixelsPerInch(192);
  EXPECT_EQ(list.DefaultWidth, 50);
  EXPECT_EQ(list.DefaultHeight, 40);
  EXPECT_EQ(list.Glyph()->GetWidth(), 200);
  // Emptying the strip leaves the sizes.
  list.Glyph()->Clear();
  EXPECT_EQ(list.DefaultWidth, 50);
}

TEST(DIBmpList, BareListHasNoStrip) {
  std::unique_ptr<TDIBmpList> bare = TDIBmpList::CreateBare();
  EXPECT_EQ(bare->Glyph(), nullptr);
  bare->SetPixelsPerInch(192);
  bare->SetGlyph(TDIBmp(4, 4, 32));
  EXPECT_EQ(bare->DefaultWidth, 0);
}

}  // namespace
}  // namespace kw
