// The shared shown-root fixture with a 400 x 300 root, shown at once, plus what the value
// control tests add: placing a control, pointing at client points of the root, painting a
// control alone and comparing pictures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/ShownRootFixture.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"

namespace kw::test {

class TShownControlFixture : public TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    Form->SetBounds(100, 100, 400, 300);
    Root->SetBounds(0, 0, 400, 300);
    ShowForm();
  }
  void TearDown() override {
    EndMouseLock();
    TShownRootFixture::TearDown();
  }
  // Places a windowless control on the root.
  template <class C>
  C* Place(int32_t left, int32_t top, int32_t width, int32_t height) {
    C* c = new C(Form);
    c->SetBounds(left, top, width, height);
    c->SetParent(Root);
    Settle();
    return c;
  }
  // Points the mouse at a client point of the root.
  void Hover(int32_t x, int32_t y) { MoveTo(100 + x, 100 + y); }
  // The control's own picture, painted the way its parent paints it, at (x, y) of a cleared bitmap.
  static void PaintInto(TControl* c, TDIB& dib, int32_t x = 0, int32_t y = 0) {
    dib.FillRect({0, 0, dib.GetWidth(), dib.GetHeight()}, 0, 256);
    PaintControlInto(c, dib, x, y);
  }
  // The raw pixel: blue in the low byte, alpha in the high one.
  static uint32_t Pixel(TDIB& dib, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(dib.GetScanLine(y))[x];
  }
  static std::vector<uint32_t> Pixels(TDIB& dib) {
    std::vector<uint32_t> px;
    for (int y = 0; y < dib.GetHeight(); ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(dib.GetScanLine(y));
      px.insert(px.end(), row, row + dib.GetWidth());
    }
    return px;
  }
  // The bounding box of the pixels that differ between two pictures of one size (empty when equal).
  static TRect Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width) {
    TRect r{1 << 30, 1 << 30, -1, -1};
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      const int32_t x = int32_t(i % size_t(width)), y = int32_t(i / size_t(width));
      r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
    }
    if (r.Right < 0) return {};
    return r;
  }
};

}  // namespace kw::test
