/*
 * Drives the picture that follows the pointer during a drag, by moving a simulated mouse and
 * stepping the animation timer by hand, and checks its scale, window, tilt, hiding and release.
 * Begin creates the form and starts the drag, and Tick then advances it in steps of 16 ms. The
 * form can free itself once its drag has ended and it is hidden, so a test that lets this happen
 * must clear Drag. Where Pixman is available, the warped picture is also compared with Pixman's
 * result for the same transform.
 */
#include "gui/base/DragThumbForm.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/base/AnimTimer.h"
#include "gui/base/AnimWinFixture.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinWindows.h"
#include "support/WinTestFixture.h"

#ifdef KW_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace kw {
namespace {

// Tells a test that the form has deleted itself, after which the Drag pointer must not be used.
std::atomic<int> gDragFreed{0};
class TDragProbe : public TDragThumbForm {
 public:
  using TDragThumbForm::TDragThumbForm;
  ~TDragProbe() override { ++gDragFreed; }
};

// An opaque picture with smooth gradients.
std::unique_ptr<TDIB> DragPicture(int32_t w, int32_t h) {
  // Red and green wrap at 128 pixels and blue at x + y = 256. The 120 x 80 picture of the Pixman
  // test stays below that (238, 158 and 198 at most), so no jump in colour disturbs the
  // comparison.
  auto d = std::make_unique<TDIB>(w, h, 32);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(d->GetScanLine(y));
    for (int32_t x = 0; x < w; ++x)
      row[x] = 0xFF000000u | (uint32_t((x * 2) & 0xFF) << 16) | (uint32_t((y * 2) & 0xFF) << 8) |
               uint32_t(((x + y)) & 0xFF);
  }
  return d;
}

class DragThumb : public test::TAnimWinFixture {
 protected:
  void SetUp() override {
    TAnimWinFixture::SetUp();
    SetAnimTimerInterval(16);
    gDragFreed = 0;
  }
  void TearDown() override {
    // Drag must be null or a living form here. Tests that see the form free itself set it to null,
    // as it would otherwise be deleted twice.
    delete Drag;
    TAnimWinFixture::TearDown();
  }
  void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) TickAfter(16);
  }
  void Begin(int32_t w, int32_t h, int32_t x = 400, int32_t y = 300) {
    // The pointer is put at the starting point first, so the form finds no motion to catch up with
    // when the drag begins.
    headless::MouseMove(x, y);
    Drag = new TDragProbe(nullptr);
    auto pic = DragPicture(w, h);
    // The picture is destroyed when Begin returns, so the form cannot go on using it after
    // BeginDrag.
    Drag->BeginDrag(*pic, x, y);
    Settle();
  }
  TDragProbe* Drag = nullptr;
};

TEST_F(DragThumb, ALargeThumbnailIsFittedAndWarpedCubic) {
  // Cubic is expected where the target scale of 0.2333 lies below 0.45, and linear where the scale
  // ends at 0.5.
  struct TCase {
    int32_t W, H;
    int32_t FitMode;
    float Target;
    int32_t Interpolation;
  } cases[] = {{600, 100, 0, 0.2333f, InterCubic}, {600, 100, 2, 0.5f, InterLinear}, {100, 60, 0, 0.5f, InterLinear},
               {200, 300, 0, 0.2333f, InterCubic}};
  for (const TCase& c : cases) {
    DragThumbFitMode = c.FitMode;
    Begin(c.W, c.H);
    // The fit mode is a global that counts when the drag begins, so it can be reset before the
    // steps are run.
    DragThumbFitMode = 0;
    EXPECT_NEAR(Drag->TargetScale, c.Target, 0.0001) << c.W << " x " << c.H;
    Tick(10);  // the scale passes 0.45 within five steps
    EXPECT_EQ(Drag->WarpInterpolation(), c.Interpolation) << c.W << " x " << c.H;
    delete Drag;
    Drag = nullptr;
  }
}

TEST_F(DragThumb, AWindowUnder64PixelsIsDrawnWithoutJobs) {
  Begin(80, 40);
  Tick(3);
  // The limit of 64 applies to the height of the window after the steps, not to that of the
  // picture handed in.
  EXPECT_LT(Drag->Rect().Height(), 64);
  EXPECT_FALSE(Drag->LastDrawnInStrips());
  delete Drag;
  Drag = nullptr;
  Begin(200, 120);
  Tick(3);
  EXPECT_GE(Drag->Rect().Height(), 64);
  EXPECT_TRUE(Drag->LastDrawnInStrips());
}

TEST_F(DragThumb, EndDropAfterASlideEndsFortyEightScaledPixelsBelowTheTarget) {
  struct TCase {
    int32_t Ppi, Down;
  } cases[] = {{96, 48}, {144, 72}};
  for (const TCase& c : cases) {
    MainDispMetrics->SetSinglePPI(c.Ppi);
    Begin(100, 60);
    Tick(5);
    const double before = Drag->TargetY;
    Drag->SlideAway();
    // The slide first moves the target up by 36 scaled pixels: 48 x 36 / 48 = 36 at 96, and 72 x
    // 36 / 48 = 54 at 144.
    EXPECT_DOUBLE_EQ(Drag->TargetY, before - c.Down * 36 / 48);
    Tick(5);
    Drag->EndDrag(0);
    // The end is measured from the target before the slide, so at 96 it is 48 below that and not
    // 48 - 36 = 12.
    EXPECT_DOUBLE_EQ(Drag->TargetY, before + c.Down);
    Drag->EndDrag(1);
    EXPECT_DOUBLE_EQ(Drag->TargetY, before + c.Down) << "a second end does nothing";
    int32_t ms = 0;
    // The time limit turns a form that is never released into a failed check instead of an endless
    // loop.
    while (gDragFreed.load() == 0 && ms < 2000) {
      Tick();
      ms += 16;
    }
    EXPECT_EQ(gDragFreed.load(), 1) << "released at the end of the hide";
    Drag = nullptr;
    gDragFreed = 0;
  }
}

TEST_F(DragThumb, AnImageThatOnlySlidAwayStaysUntilItsDragEnds) {
  Begin(100, 60);
  Drag->SlideAway();
  // After 480 ms the picture is fully hidden, yet the form must live on, since the code that runs
  // the drag still has to call EndDrag on it.
  Tick(30);
  EXPECT_EQ(gDragFreed.load(), 0);
  EXPECT_FLOAT_EQ(Drag->Progress(), 1.0f);
  Drag->EndDrag(1);
  Tick(2);
  Settle();
  EXPECT_EQ(gDragFreed.load(), 1);
  Drag = nullptr;
}

TEST_F(DragThumb, ItTiltsWithTheLagOfItsMotionExceptAtLevel1) {
  struct TCase {
    int32_t Level;
    bool Tilts;
  } cases[] = {{1, false}, {2, true}};
  for (const TCase& c : cases) {
    FancyAnimationsLevel = c.Level;
    Begin(100, 60);
    Tick(3);
    // A jump of 500 pixels leaves the picture well behind the pointer, and after six steps it is
    // still catching up.
    headless::MouseMove(900, 300);
    Tick(6);
    EXPECT_EQ(Drag->Tilt != 0, c.Tilts) << "level " << c.Level;
    delete Drag;
    Drag = nullptr;
  }
}

#ifdef KW_HAVE_PIXMAN
TEST_F(DragThumb, ItsWarpAgreesWithPixmansProjectiveTransform) {
  Begin(120, 80);
  Tick(30);  // shown: no transition left in the picture
  ASSERT_FLOAT_EQ(Drag->Progress(), 0.0f);
  headless::MouseMove(700, 360);
  Tick(4);
  ASSERT_NE(Drag->Tilt, 0.0f);
  ASSERT_EQ(Drag->WarpInterpolation(), InterLinear);
  TDIB& thumb = Drag->Thumbnail();
  TDIB& ours = *Drag->Bitmap();
  const TQuad& q = Drag->WindowCorners();
  // Corners 1 and 3 are the ends of the top and left sides seen from corner 0, so each side
  // divided by the picture's size gives the window step for one picture pixel.
  const double w = thumb.GetWidth(), h = thumb.GetHeight();
  // The map from the picture to the window is affine (a turned rectangle): its inverse.
  const double a = (q[1].X - q[0].X) / w, b = (q[3].X - q[0].X) / h, c = (q[1].Y - q[0].Y) / w,
               d = (q[3].Y - q[0].Y) / h;
  // Inverting the 2 x 2 matrix gives the way back, from a window pixel to the place in the picture
  // it is taken from.
  const double det = a * d - b * c;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  auto toSource = [&](double x, double y, double& sx, double& sy) {
    sx = ia * (x - q[0].X) + ib * (y - q[0].Y);
    sy = ic * (x - q[0].X) + id * (y - q[0].Y);
  };
  // Pixman samples at pixel centres (+0.5); the bitmap's warp at whole coordinates.
  double tx = 0, ty = 0;
  // Pixman passes x + 0.5 through the matrix. Starting from -0.5 cancels that half, and the 0.5
  // added to the offsets below moves the result to the centre of a source pixel, so both warps
  // sample the same place.
  toSource(-0.5, -0.5, tx, ty);
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(ia);
  t.matrix[0][1] = pixman_double_to_fixed(ib);
  t.matrix[0][2] = pixman_double_to_fixed(tx + 0.5);
  t.matrix[1][0] = pixman_double_to_fixed(ic);
  t.matrix[1][1] = pixman_double_to_fixed(id);
  t.matrix[1][2] = pixman_double_to_fixed(ty + 0.5);
  const int32_t ow = ours.GetWidth(), oh = ours.GetHeight();
  std::vector<uint32_t> peer(size_t(ow) * size_t(oh), 0);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(w), int(h),
                                                 reinterpret_cast<uint32_t*>(thumb.GetScanLine(0)), thumb.Stride());
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, ow, oh, peer.data(), ow * 4);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, ow, oh);
  // The images merely wrap memory owned by the thumbnail and by peer, so peer can still be read
  // after they are released.
  pixman_image_unref(src);
  pixman_image_unref(dst);
  int32_t compared = 0, worst = 0;
  for (int32_t y = 0; y < oh; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(ours.GetScanLine(y));
    for (int32_t x = 0; x < ow; ++x) {
      double sx = 0, sy = 0;
      toSource(x, y, sx, sy);
      // Near the border interpolation also reads beyond the picture, where the two warps need not
      // agree.
      if (sx < 3 || sy < 3 || sx > w - 4 || sy > h - 4) continue;  // away from the edges
      for (int32_t k = 0; k < 4; ++k) {
        const int diff = std::abs(int((row[x] >> (8 * k)) & 0xFF) - int((peer[size_t(y) * ow + x] >> (8 * k)) & 0xFF));
        worst = std::max(worst, diff);
      }
      ++compared;
    }
  }
  // Guards against passing with few or no pixels compared. The limit of 2 below leaves room for
  // rounding.
  EXPECT_GT(compared, 3000);
  EXPECT_LE(worst, 2);
}
#endif

}  // namespace
}  // namespace kw
