// A 2,000-character paragraph of DejaVu Sans at 13 px drawn into a 32-bit bitmap, with a cold
// glyph cache (every glyph rendered afresh) and a warm one, beside cairo's FreeType backend
// drawing the same lines. Reports glyphs per second.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "app/UnitInit.h"
#include "BenchMain.h"
#include "gui/base/DIB.h"
#include "gui/base/FontCacheLibrary.h"
#include "gui/base/QuickFont.h"

namespace {

// Both sides load this same file: ours takes the path as its font name, cairo gets a FreeType face
// opened from it.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kWidth = 800, kHeight = 400;

// 20 lines of 100 characters.
std::vector<std::string> Lines() {
  const std::string words =
      "The quick brown fox jumps over the lazy dog while a sampler plays forty-two notes of 13 px text; ";
  std::vector<std::string> lines;
  for (int i = 0; i < 20; ++i) {
    std::string line;
    for (int k = 0; line.size() < 100; ++k) line += words[(i * 7 + k) % words.size()];
    lines.push_back(line);
  }
  return lines;
}

std::string Paragraph() {
  std::string text;
  // Each line, the last included, ends in a carriage return; these 20 extra characters are not in
  // the 2000 counted as glyphs.
  for (const auto& line : Lines()) text += line + "\r";
  return text;
}

void Ours(benchmark::State& state, bool cold) {
  kw::TDIB dib(kWidth, kHeight, 32);
  kw::TQuickFont font;
  font.SetName(kFontFile);
  font.SetHeight(13);
  const std::string text = Paragraph();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      // Emptied with the clock stopped, so a cold pass is charged for rendering the glyphs again
      // but not for dropping the old ones.
      kw::FontCache_CleanUp();
      state.ResumeTiming();
    }
    // Built anew each pass, so no change made to it by a draw could carry over to the next.
    kw::TRectD r{0, 0, double(kWidth), double(kHeight)};
    dib.DrawTextF(font, text, r, 0x8000, 0xFF000000, 256);
    benchmark::DoNotOptimize(dib.GetPixels());
  }
  // 20 lines of 100 characters, spaces counted too; the rate divides by measured time, which
  // leaves out the paused parts.
  state.counters["glyphs/s"] = benchmark::Counter(2000.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void Cairo(benchmark::State& state, bool cold) {
  FT_Library library;
  FT_Init_FreeType(&library);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  const auto lines = Lines();
  FT_Face face = nullptr;
  cairo_font_face_t* cface = nullptr;
  auto open = [&] {
    FT_New_Face(library, kFontFile, 0, &face);
    cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  };
  // The cairo face refers to the FreeType face without owning it, so it is released first and both
  // need releasing here.
  auto close = [&] {
    cairo_font_face_destroy(cface);
    FT_Done_Face(face);
  };
  open();
  for (auto _ : state) {
    if (cold) {
      // A new face: cairo's glyph cache for it starts empty.
      state.PauseTiming();
      close();
      open();
      state.ResumeTiming();
    }
    // The context lives for one pass only, so it holds no reference to cface when a cold pass
    // replaces the face.
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, cface);
    cairo_set_font_size(cr, 13);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // This y is a baseline, not a top edge: the lines sit at 13, 28 and so on to 298, inside the
    // 400-pixel height.
    double y = 13;
    for (const auto& line : lines) {
      cairo_move_to(cr, 0, y);
      cairo_show_text(cr, line.c_str());
      y += 15;
    }
    cairo_destroy(cr);
    // Completes any pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  close();
  cairo_surface_destroy(surface);
  // Last, because the face closed above belongs to this library.
  FT_Done_FreeType(library);
  state.counters["glyphs/s"] = benchmark::Counter(2000.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_OursCold(benchmark::State& s) { Ours(s, true); }
void BM_OursWarm(benchmark::State& s) { Ours(s, false); }
void BM_CairoCold(benchmark::State& s) { Cairo(s, true); }
void BM_CairoWarm(benchmark::State& s) { Cairo(s, false); }
BENCHMARK(BM_OursCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
