// The browser with 50,000 files in 50 folders: every folder read into the tree and sorted,
// beside `find` listing the same folder; and, with every folder open, the tree at 400 x 1080
// scrolled to row 25,000, painted whole, and a page on (every row in view new, so the whole
// view is painted), beside cairo drawing the same row bands and names, in microseconds.
// Goals: reading within 3 times find's time, the repaint under 8 ms, the scroll under 4 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchBrowser.h"
#include "BenchCairo.h"
#include "BenchCairoFont.h"
#include "BenchMain.h"
#include "BenchPictureHash.h"
#include "BenchSpawn.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickTree.h"
#include "platform/WinHeadless.h"
#include "ui/browser/SampleListForm.h"

namespace {

using kwbench::TCairoFont;
using kwbench::TCairoOn;

constexpr int kFolders = 50, kFilesPerFolder = 1000, kWidth = 400, kHeight = 1080;

// The tree's folder, made once per run: Folder NN/Sample N.wav (empty files).
const std::string& BenchFolder() {
  static const std::string folder = [] {
    const std::string root = std::filesystem::temp_directory_path().string() + "/kw-browser-bench-" +
                             std::to_string(::getpid());
    for (int f = 0; f < kFolders; ++f) {
      const std::string sub = root + "/Folder " + std::to_string(f);
      std::filesystem::create_directories(sub);
      for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(sub + "/Sample " + std::to_string(i) + ".wav");
    }
    return root;
  }();
  return folder;
}

void RemoveBenchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(BenchFolder(), ec);
}

// Reads the top level and every folder below it, as opening each would.
void ReadAll(kw::TBrowserTreeModel& model) {
  model.ReadFolder(BenchFolder() + "/", nullptr);
  for (auto& folder : model.Tree()->RootNode()->Children) model.InitChildren(folder.get());
}

void BM_BrowserRead_Ours(benchmark::State& state) {
  kw::headless::Install();
  kw::TQuickTree tree(nullptr);
  kw::TBrowserTreeModel model(&tree);
  // The folder is made before the clock starts: the first pass would otherwise time its making.
  BenchFolder();
  size_t rows = 0;
  for (auto _ : state) {
    // Letting go of the last pass's rows is no part of reading.
    state.PauseTiming();
    tree.Clear();
    state.ResumeTiming();
    ReadAll(model);
    rows = 0;
    for (auto& folder : tree.RootNode()->Children) rows += folder->ChildCount();
    benchmark::ClobberMemory();
  }
  state.counters["files"] = double(rows);
}

void BM_BrowserRead_Find(benchmark::State& state) {
  const std::string folder = BenchFolder();
  for (auto _ : state) {
    const pid_t pid = kw::bench::SpawnQuiet({"find", folder});
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
  }
}

// The window a floating browser sits in: its buffer holds the tree's picture.
struct TBrowserHost : kw::TCustomWPForm {
  TBrowserHost() : kw::TCustomWPForm(nullptr) {}
};

struct TBenchBrowser : bench::TBenchBrowserForm {
  TBrowserHost Host;
  TBenchBrowser() : TBenchBrowserForm(kWidth, kHeight) {
    Host.SetBorderStyle(kw::TFormBorderStyle::bsNone);
    Host.SetBounds(0, 0, kWidth, kHeight);
    Form->SetParent(&Host);
    Form->SetAlign(kw::TAlign::alClient);
    Host.HandleNeeded();
    Host.Show();
    Form->SBTree->Clear();
    ReadAll(Form->Model());
    Form->TreeBuilt = true;
    for (auto& folder : Form->SBTree->RootNode()->Children) Form->SBTree->SetExpanded(folder.get(), true);
    // Row 25,000 at the top: the folder rows above it and 25,000 files in between.
    Form->SBTree->SetOffsetY(25000 * Form->Metrics().ItemHeight + 25 * Form->Metrics().FolderHeight);
  }
  // The form is the base's to free: it leaves the host first.
  ~TBenchBrowser() { Form->SetParent(nullptr); }
};

// False when the paint left the picture as it was: nothing would be timed.
bool Painted(kw::TWinControl* window, kw::TDIB& dib) {
  const double blank = kwbench::PictureHash(dib);
  kw::PaintWindowControlInto(window, dib, 0, 0);
  return kwbench::PictureHash(dib) != blank;
}

// The browser's first paint into dib, with the vector renderer; false (the benchmark skipped)
// when it painted nothing.
bool FirstPaint(TBenchBrowser& b, kw::TDIB& dib, benchmark::State& state) {
  dib.GetVectorRenderer();
  if (Painted(&b.Host, dib)) return true;
  state.SkipWithError("the browser painted nothing");
  return false;
}

void BM_BrowserPageScroll_Ours(benchmark::State& state) {
  TBenchBrowser b;
  kw::TDIB dib(kWidth, kHeight, 32);
  if (!FirstPaint(b, dib, state)) return;
  // A page further the rows differ: a paint that did not follow would time nothing.
  const double top = kwbench::PictureHash(dib);
  b.Form->SBTree->SetOffsetY(b.Form->SBTree->OffsetY() + b.Form->SBTree->ClientHeight());
  kw::PaintWindowControlInto(&b.Host, dib, 0, 0);
  if (kwbench::PictureHash(dib) == top) {
    state.SkipWithError("the scrolled rows were not painted");
    return;
  }
  int32_t direction = -1;
  for (auto _ : state) {
    b.Form->SBTree->SetOffsetY(b.Form->SBTree->OffsetY() + direction * b.Form->SBTree->ClientHeight());
    direction = -direction;
    kw::PaintWindowControlInto(&b.Host, dib, 0, 0);
    benchmark::ClobberMemory();
  }
}

// The view at row 25,000 painted whole each time: the tree marked for repainting first, as a
// change of all its rows would.
void BM_BrowserRepaint_Ours(benchmark::State& state) {
  TBenchBrowser b;
  kw::TDIB dib(kWidth, kHeight, 32);
  if (!FirstPaint(b, dib, state)) return;
  for (auto _ : state) {
    b.Form->SBTree->Invalidate();
    kw::PaintWindowControlInto(&b.Host, dib, 0, 0);
    benchmark::ClobberMemory();
  }
}

// The same rows with cairo: a filled band per row, a lighter one every 1000 rows for the
// folders, and the row's name.
void BM_BrowserRows_Cairo(benchmark::State& state) {
  const kw::TBrowserMetrics m = kw::ComputeBrowserMetrics(2, 1.0f, false);
  kw::TDIB dib(kWidth, kHeight, 32);
  TCairoOn c(dib);
  TCairoFont font;
  cairo_set_font_face(c.Cr, font.CairoFace);
  cairo_set_font_size(c.Cr, m.NameFontSize);
  const int rows = kHeight / m.ItemHeight + 1;
  for (auto _ : state) {
    cairo_surface_mark_dirty(c.Surface);
    for (int r = 0; r < rows; ++r) {
      const double y = r * m.ItemHeight;
      if ((25000 + r) % 1000 == 0) cairo_set_source_rgb(c.Cr, 0.25, 0.24, 0.20);
      else cairo_set_source_rgb(c.Cr, 0.19, 0.19, 0.22);
      cairo_rectangle(c.Cr, 0, y, kWidth, m.ItemHeight);
      cairo_fill(c.Cr);
      cairo_set_source_rgb(c.Cr, 0.71, 0.71, 0.74);
      cairo_move_to(c.Cr, m.LeftGap + m.IconColumn, y + m.ItemHeight * 0.75);
      cairo_show_text(c.Cr, ("Sample " + std::to_string(25000 + r) + ".wav").c_str());
    }
    cairo_surface_flush(c.Surface);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_BrowserRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserRead_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserRepaint_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowserPageScroll_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowserRows_Cairo)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  kw::InitializeProgramUnits();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveBenchFolder();
  kw::FinalizeProgramUnits();
  return 0;
}
