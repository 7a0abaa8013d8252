// One frame of a 1000-pixel scroll bar smooth-scrolling (the smoothing step and the repaint of
// its track and knob) and one repaint of 100 captioned sober buttons, beside cairo drawing the
// same rectangles and texts into the same buffer, in microseconds per frame.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "BenchCairo.h"
#include "BenchMain.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/vcl/Form.h"
#include "platform/WinHeadless.h"

namespace {

using kwbench::Clear;
using kwbench::TCairoOn;

const char* const kBenchFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kButtons = 100, kBtnW = 80, kBtnH = 24, kColumns = 10;

// Times one step of a glide plus its repaint. The bar is made the buffer root, so it is painted
// straight into the DIB, and the form only serves as its parent.
void BM_ScrollerSmoothFrame_Ours(benchmark::State& state) {
  kw::headless::Install();
  kw::TForm form(nullptr);
  form.SetBorderStyle(kw::TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 1000, 16);
  auto* bar = new kw::TQuickScroller(&form);
  bar->SetBounds(0, 0, 1000, 16);
  bar->SetParent(&form);
  form.HandleNeeded();
  bar->HandleNeeded();
  bar->Layout();
  bar->SetRange(0, 10000, 0);
  bar->SetSmoothingTime(300);
  kw::SetBufferRoot(bar, true);
  kw::TDIB dib(1000, 16, 32);
  // Called ahead of the loop with its result unused, so that any work done on first use stays out
  // of the timing.
  dib.GetVectorRenderer();
  // Targets run 1000, 2000 up to 6000, then 0, and start over: 5000 is not above 5000, so it still
  // steps to 6000. Each target differs from the one before, so there is always a distance to
  // scroll.
  double target = 0;
  for (auto _ : state) {
    // A new target starts the glide; its first step runs at once, then the bar is painted.
    target = target > 5000 ? 0 : target + 1000;
    bar->ScrollTo(kw::sfSmooth, target);
    kw::PaintWindowControlInto(bar, dib, 0, 0);
    // Ends the glide, so that the next pass starts a new one and does not continue this one.
    bar->StopSmoothScroll(false);
    benchmark::ClobberMemory();
  }
  // What the last frame showed: the knob somewhere on a painted track.
  int painted = 0;
  // Counts the pixels that are not zero along row 8, half way down the bar. The result lies
  // between 0 and 1000, and 0 would mean that nothing visible was drawn there.
  for (int x = 0; x < 1000; ++x) painted += dib.GetPixelColor(x, 8) != 0;
  state.counters["painted_px"] = painted;
  state.counters["knob_left"] = bar->Knob()->Left();
}

void BM_ScrollerSmoothFrame_Cairo(benchmark::State& state) {
  kw::TDIB dib(1000, 16, 32);
  TCairoOn c(dib);
  double pos = 0;
  for (auto _ : state) {
    // The knob moves by 37 pixels up to 925, then returns to 0. At 925 the 22-pixel knob ends at
    // 947, so the right track part keeps a positive width of 52.
    pos = pos > 900 ? 0 : pos + 37;
    cairo_surface_mark_dirty(c.Surface);
    // Track frame, the two track parts and the knob.
    cairo_set_source_rgb(c.Cr, 0, 0, 0);
    cairo_rectangle(c.Cr, 0, 0, 1000, 16);
    cairo_fill(c.Cr);
    cairo_set_source_rgb(c.Cr, 0.5, 0.5, 0.5);
    cairo_rectangle(c.Cr, 1, 1, pos, 14);
    // Starts where the knob ends and stops at 999 for each pos, which leaves one pixel of the
    // black frame at the right.
    cairo_rectangle(c.Cr, pos + 22, 1, 1000 - pos - 23, 14);
    cairo_fill(c.Cr);
    cairo_set_source_rgb(c.Cr, 0.75, 0.75, 0.75);
    cairo_rectangle(c.Cr, pos, 0, 22, 16);
    cairo_fill(c.Cr);
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

// Root for the button grid, 10 columns by 10 rows, so 800 x 240 pixels. It has no owner and fills
// its whole area on each paint, before the buttons are seen on top.
class TBenchRoot : public kw::TQuickCustomControl {
 public:
  TBenchRoot() : TQuickCustomControl(nullptr) { SetBounds(0, 0, kColumns * kBtnW, kButtons / kColumns * kBtnH); }

 protected:
  void Paint() override { Canvas().DIB->FillRect({0, 0, Width(), Height()}, 0xFFF0F0F0u, 256); }
};

// The buttons are created without an owner, so the vector keeps them for deletion at the end. That
// loop runs while root, their parent, still exists.
void BM_SoberButtons_Ours(benchmark::State& state) {
  kw::headless::Install();
  TBenchRoot root;
  kw::SetBufferRoot(&root, true);
  std::vector<kw::TQuickBtn*> buttons;
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new kw::TQuickBtn(nullptr);
    b->SetBounds((i % kColumns) * kBtnW, (i / kColumns) * kBtnH, kBtnW, kBtnH);
    b->SetStyle(kw::FS_Sober);
    b->SetAllCorners(kw::BC_Rounded_Medium);
    b->SetColor(kw::TColor(0x808080));
    // Loads the same font file at the same nominal size of 13 as the cairo benchmark, which keeps
    // the text work comparable.
    b->QuickFont().SetName(kBenchFontFile);
    b->QuickFont().SetHeight(13);
    b->SetCaption("Button " + std::to_string(i));
    b->SetParent(&root);
    buttons.push_back(b);
  }
  kw::TDIB dib(root.Width(), root.Height(), 32);
  dib.GetVectorRenderer();
  for (auto _ : state) {
    kw::PaintWindowControlInto(&root, dib, 0, 0);
    benchmark::ClobberMemory();
  }
  for (kw::TQuickBtn* b : buttons) delete b;
}

void BM_SoberButtons_Cairo(benchmark::State& state) {
  kw::TDIB dib(kColumns * kBtnW, kButtons / kColumns * kBtnH, 32);
  TCairoOn c(dib);
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  FT_New_Face(library, kBenchFontFile, 0, &face);
  // Cairo does not take over the FT_Face; the caller still has to release it.
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  std::vector<std::string> captions;
  // Built before the loop, so string formatting is not part of the timed frame.
  for (int i = 0; i < kButtons; ++i) captions.push_back("Button " + std::to_string(i));
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    cairo_set_source_rgb(c.Cr, 0.94, 0.94, 0.94);
    cairo_paint(c.Cr);
    cairo_set_font_face(c.Cr, cface);
    cairo_set_font_size(c.Cr, 13);
    for (int i = 0; i < kButtons; ++i) {
      // Button 37 lands in column 7 and row 3, so at x = 560 and y = 72. Both divisions are done
      // in integers before the conversion to double.
      const double x = (i % kColumns) * kBtnW, y = (i / kColumns) * kBtnH;
      // The gradient is given in surface coordinates, so each row needs its own start and end. One
      // is made per button and dropped after the stroke.
      cairo_pattern_t* body = cairo_pattern_create_linear(0, y, 0, y + kBtnH);
      cairo_pattern_add_color_stop_rgb(body, 0, 0.6, 0.6, 0.6);
      cairo_pattern_add_color_stop_rgb(body, 1, 0.45, 0.45, 0.45);
      // A one-pixel line centred on a half coordinate covers whole pixels, so the 1.5 offset keeps
      // the border sharp. The path survives the fill and is reused for the stroke.
      cairo_rectangle(c.Cr, x + 1.5, y + 1.5, kBtnW - 3, kBtnH - 3);
      cairo_set_source(c.Cr, body);
      cairo_fill_preserve(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.2, 0.2, 0.2);
      cairo_set_line_width(c.Cr, 1);
      cairo_stroke(c.Cr);
      cairo_pattern_destroy(body);
      cairo_set_source_rgb(c.Cr, 0, 0, 0);
      cairo_move_to(c.Cr, x + 12, y + 16);
      cairo_show_text(c.Cr, captions[size_t(i)].c_str());
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
  cairo_font_face_destroy(cface);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

BENCHMARK(BM_ScrollerSmoothFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollerSmoothFrame_Cairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoberButtons_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoberButtons_Cairo)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
