// A 20,000-character text word-wrapped in a 600-pixel memo of DejaVu Sans at 14 px: the full
// layout and the relayout after one typed character, beside Pango laying the same text out at
// the same width, in microseconds per layout.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

#include "BenchMain.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Form.h"
#include "platform/WinHeadless.h"

namespace {

const char* const kMemoBenchFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kMemoWidth = 600;

// The sentence is 83 bytes and six of them plus the return make a paragraph of 499. Forty
// paragraphs give 19,960 bytes; the next sentence overshoots to 20,043 and the resize cuts it
// back. The text is plain ASCII, so bytes and characters agree.
std::string MemoBenchText() {
  const std::string words =
      "The quick brown fox jumps over the lazy dog while a sampler plays forty-two notes; ";
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) {
    text += words;
    if (i % 6 == 5) text += "\r";
  }
  text.resize(20000);
  return text;
}

struct TMemoOnForm {
  kw::TForm Form{nullptr};
  kw::TQuickMemo* Memo;
  TMemoOnForm() {
    kw::headless::Install();
    Form.SetBorderStyle(kw::TFormBorderStyle::bsNone);
    Form.SetBounds(0, 0, kMemoWidth, 400);
    Memo = new kw::TQuickMemo(&Form);
    Memo->QuickFont().SetName(kMemoBenchFont);
    Memo->QuickFont().SetHeight(14);
    Memo->SetBounds(0, 0, kMemoWidth, 400);
    Memo->SetParent(&Form);
    Form.HandleNeeded();
    Memo->HandleNeeded();
    // The text goes in last, once font, bounds and window handles are set.
    Memo->SetText(MemoBenchText());
  }
};

void BM_MemoFullLayout_Ours(benchmark::State& state) {
  TMemoOnForm f;
  for (auto _ : state) f.Memo->Relayout();
  // Takes the top and bottom margins off the scroll extent and divides by the line height: with
  // margins of 4 and lines of 16, an extent of 1608 would mean 100 lines.
  state.counters["lines"] = double(f.Memo->VMax() - 2 * f.Memo->MarginY()) / f.Memo->LineHeight();
  state.counters["width"] = f.Memo->LayoutRect().Right - f.Memo->LayoutRect().Left;
}

void BM_MemoTypedCharacter_Ours(benchmark::State& state) {
  TMemoOnForm f;
  f.Memo->SetCaret(10000);
  int typed = 0;
  for (auto _ : state) {
    f.Memo->InsertChar(U'x');
    // Restoring the text every 500 insertions, off the clock, keeps its length within 2.5% of
    // 20,000 however many iterations run. The caret is set again so typing resumes at the same
    // place.
    if (++typed == 500) {
      state.PauseTiming();
      f.Memo->SetText(MemoBenchText());
      f.Memo->SetCaret(10000);
      typed = 0;
      state.ResumeTiming();
    }
  }
}

// The members initialise in declaration order, each made from the one before, so they must not be
// reordered; the destructor releases them in reverse.
struct TPangoLayout {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMemoWidth, 400);
  cairo_t* Cairo = cairo_create(Surface);
  PangoLayout* Layout = pango_cairo_create_layout(Cairo);
  TPangoLayout() {
    PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is in device units times PANGO_SCALE, so this is 14 pixels, not points. The
    // layout copies the description, which can then be freed.
    pango_font_description_set_absolute_size(d, 14 * PANGO_SCALE);
    pango_layout_set_font_description(Layout, d);
    pango_font_description_free(d);
    // The memo's layout width: its margins of 4 and the 17 pixels its scroller takes.
    pango_layout_set_width(Layout, (kMemoWidth - 8 - 17) * PANGO_SCALE);
    pango_layout_set_wrap(Layout, PANGO_WRAP_WORD);
  }
  ~TPangoLayout() {
    g_object_unref(Layout);
    cairo_destroy(Cairo);
    cairo_surface_destroy(Surface);
  }
  int Lines(const std::string& text) {
    // Setting the text only stores it; asking for the line count is what forces the layout, so
    // both calls belong in the timed work.
    pango_layout_set_text(Layout, text.c_str(), int(text.size()));
    return pango_layout_get_line_count(Layout);
  }
};

// Swaps one byte for one byte, so offset 10000 is the same place in both texts.
std::string PangoText() {
  std::string text = MemoBenchText();
  for (char& c : text)
    if (c == '\r') c = '\n';
  return text;
}

void BM_MemoFullLayout_Pango(benchmark::State& state) {
  TPangoLayout p;
  const std::string text = PangoText();
  int lines = 0;
  for (auto _ : state) {
    // A context change drops Pango's cached layout, so the text is laid out again.
    pango_layout_context_changed(p.Layout);
    lines = p.Lines(text);
  }
  state.counters["lines"] = lines;
}

void BM_MemoTypedCharacter_Pango(benchmark::State& state) {
  TPangoLayout p;
  std::string text = PangoText();
  int typed = 0;
  for (auto _ : state) {
    // Offset 10000 is 20 bytes into the 21st paragraph, just before "jumps". Each x lands there,
    // so the word grows by up to 500 letters before the text is restored.
    text.insert(10000, 1, 'x');
    benchmark::DoNotOptimize(p.Lines(text));
    if (++typed == 500) {
      state.PauseTiming();
      text = PangoText();
      typed = 0;
      state.ResumeTiming();
    }
  }
}

}  // namespace

BENCHMARK(BM_MemoFullLayout_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoFullLayout_Pango)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoTypedCharacter_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoTypedCharacter_Pango)->Unit(benchmark::kMicrosecond);

KW_BENCHMARK_MAIN_WITH_UNITS()
