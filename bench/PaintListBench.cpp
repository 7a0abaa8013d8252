// Buffered painting of a root with 400 windowless children (half opaque, a quarter at
// opacity 128): rebuilding its paint list and painting it once into a bitmap, beside pixman's
// 32-bit regions finding the same visible parts (front to back, each opaque child taken out
// of what remains) and pixman filling them into an image of the same size.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/QuickControl.h"
#include "platform/WinHeadless.h"

namespace {

// Both benchmarks draw the same scene, since the children come from a generator with a fixed seed.
// One builds real controls under a buffered root and has the paint list rebuilt and painted each
// round. The other works out the visible regions front to back, then fills them back to front, so
// that blended children land on finished pixels.
constexpr int kWidth = 1200, kHeight = 800, kChildren = 400;

struct TChildSpec {
  kw::TRect Bounds;
  bool Opaque;
  int Opacity;
  uint32_t Colour;
};

std::vector<TChildSpec> Children() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(0, kWidth - 40), y(0, kHeight - 40), size(16, 120), colour(0, 0xFFFFFF);
  std::vector<TChildSpec> out;
  // The kinds repeat every four children: 0 and 2 are opaque, 1 is see-through at opacity 128, and
  // 3 is not opaque yet has full opacity 256. Boxes are cut at the right and bottom edges: a left
  // of 1160 with size 120 ends at 1200, not 1280.
  for (int i = 0; i < kChildren; ++i) {
    const int l = x(rng), t = y(rng);
    out.push_back({{l, t, std::min(kWidth, l + size(rng)), std::min(kHeight, t + size(rng))}, i % 2 == 0,
                   i % 4 == 1 ? 128 : 256, uint32_t(colour(rng)) | 0xFF000000u});
  }
  return out;
}

class TBlock : public kw::TQuickGraphicControl {
 public:
  TBlock(const TChildSpec& spec) : TQuickGraphicControl(nullptr), Colour(spec.Colour) {
    SetBoundsRect(spec.Bounds);
    if (!spec.Opaque) SetTransparent(true);
    Opacity = spec.Opacity;
  }
  uint32_t Colour;

 protected:
  void Paint() override {
    // Fills in the control's own coordinates at full strength; Opacity is not applied here.
    kw::TDIB* dib = Canvas().DIB;
    dib->FillRect({0, 0, Width(), Height()}, Colour, 256);
  }
};

class TRoot : public kw::TQuickCustomControl {
 public:
  TRoot() : TQuickCustomControl(nullptr) { SetBounds(0, 0, kWidth, kHeight); }

 protected:
  void Paint() override { Canvas().DIB->FillRect({0, 0, kWidth, kHeight}, 0xFF202020u, 256); }
};

void BM_PaintList_RebuildAndPaint(benchmark::State& state) {
  kw::headless::Install();
  TRoot root;
  kw::SetBufferRoot(&root, true);
  std::vector<TBlock*> blocks;
  for (const TChildSpec& s : Children()) {
    blocks.push_back(new TBlock(s));
    blocks.back()->SetParent(&root);
  }
  kw::TDIB target(kWidth, kHeight, 32);
  for (auto _ : state) {
    // Invalidating and rebuilding in every round keeps the cost of building the list in the
    // measurement, not just the painting.
    kw::InvalidatePaintList(&root);
    kw::RebuildPaintList(&root);
    kw::PaintWindowControlInto(&root, target, 0, 0);
    benchmark::DoNotOptimize(target.GetScanLine(0));
  }
  state.counters["records"] = double(root.Canvas().GetPaintList().Count());
  // The blocks go while the root, their parent, is still alive.
  for (TBlock* b : blocks) delete b;
}

void BM_Pixman_VisiblePartsAndFill(benchmark::State& state) {
  const std::vector<TChildSpec> children = Children();
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  pixman_image_t* image =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
  for (auto _ : state) {
    pixman_region32_t remaining;
    pixman_region32_init_rect(&remaining, 0, 0, kWidth, kHeight);
    // One region for each child and a last one for the background. The elements are raw structs
    // until an init call fills them.
    std::vector<pixman_region32_t> visible(children.size() + 1);
    // Front to back: the last child is on top.
    for (size_t k = children.size(); k-- > 0;) {
      const kw::TRect& b = children[k].Bounds;
      pixman_region32_init_rect(&visible[k], b.Left, b.Top, uint32_t(b.Width()), uint32_t(b.Height()));
      // Intersect before the subtraction below, or an opaque child would remove its own area and
      // never show. Children that are not opaque leave the remainder alone, so what lies under
      // them is still drawn.
      pixman_region32_intersect(&visible[k], &visible[k], &remaining);
      if (children[k].Opaque && children[k].Opacity >= 256) {
        pixman_region32_t cut;
        pixman_region32_init_rect(&cut, b.Left, b.Top, uint32_t(b.Width()), uint32_t(b.Height()));
        pixman_region32_subtract(&remaining, &remaining, &cut);
        pixman_region32_fini(&cut);
      }
    }
    pixman_region32_init(&visible[children.size()]);
    // What no opaque child covers is left for the background.
    pixman_region32_copy(&visible[children.size()], &remaining);
    // Back to front: the background, then each child, half-opaque ones blended.
    auto fill = [&](pixman_region32_t* region, uint32_t colour, int opacity) {
      int n = 0;
      const pixman_box32_t* boxes = pixman_region32_rectangles(region, &n);
      // Widens 8-bit opacity to 16 bits: 128 * 0x101 = 0x8080. Full opacity 256 would give
      // 0x10100, which does not fit, so it is set to 0xFFFF.
      const uint16_t a = uint16_t(opacity >= 256 ? 0xFFFF : opacity * 0x101);
      // Pixman takes premultiplied colours, so each channel is scaled by the alpha: 0xFF at
      // opacity 128 becomes 0x8080. The product is unsigned, and its maximum, 65535 * 65535, still
      // fits in 32 bits.
      const pixman_color_t c{uint16_t(((colour >> 16) & 0xFF) * 0x101 * a / 0xFFFF),
                             uint16_t(((colour >> 8) & 0xFF) * 0x101 * a / 0xFFFF),
                             uint16_t((colour & 0xFF) * 0x101 * a / 0xFFFF), a};
      std::vector<pixman_rectangle16_t> rects;
      for (int i = 0; i < n; ++i)
        rects.push_back({int16_t(boxes[i].x1), int16_t(boxes[i].y1), uint16_t(boxes[i].x2 - boxes[i].x1),
                         uint16_t(boxes[i].y2 - boxes[i].y1)});
      // SRC overwrites the pixels, while OVER blends with what the earlier fills left. A fully
      // hidden child has no boxes and draws nothing.
      pixman_image_fill_rectangles(opacity >= 256 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, image, &c, int(rects.size()),
                                   rects.data());
    };
    fill(&visible[children.size()], 0xFF202020u, 256);
    for (size_t k = 0; k < children.size(); ++k) fill(&visible[k], children[k].Colour, children[k].Opacity);
    // Regions may own heap memory, so each is released in every round.
    for (pixman_region32_t& r : visible) pixman_region32_fini(&r);
    pixman_region32_fini(&remaining);
    benchmark::DoNotOptimize(pixels.data());
  }
  pixman_image_unref(image);
}

BENCHMARK(BM_PaintList_RebuildAndPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_VisiblePartsAndFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
