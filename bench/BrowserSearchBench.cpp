// The browser's smart search for a word that only the last of 50,000 files holds (50 folders of
// 1000): with the folders unread, so the walk reads each as it enters it, and with every folder
// read; beside `find DIR | grep -i WORD` on the same folder, in milliseconds.
// Goals: the unread search within 3 times find | grep's time, the read one under 20 ms.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchBrowser.h"
#include "BenchMain.h"
#include "BenchSpawn.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/QuickTree.h"
#include "platform/WinHeadless.h"
#include "ui/browser/SampleListForm.h"

namespace {

constexpr int kFolders = 50, kFilesPerFolder = 1000;
constexpr const char* kWord = "zeppelin";

// Folder NN/Sample NNNN.wav (empty files), the very last named after the word; made once and
// removed as the program ends.
struct TBenchTree {
  std::string Root =
      std::filesystem::temp_directory_path().string() + "/kw-search-bench-" + std::to_string(::getpid());
  TBenchTree() {
    char name[64];
    for (int f = 0; f < kFolders; ++f) {
      std::snprintf(name, sizeof name, "/Folder %02d", f);
      const std::string sub = Root + name;
      std::filesystem::create_directories(sub);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const bool last = f == kFolders - 1 && i == kFilesPerFolder - 1;
        std::snprintf(name, sizeof name, last ? "/Sample %04d Zeppelin.wav" : "/Sample %04d.wav", i);
        std::ofstream(sub + name);
      }
    }
  }
  ~TBenchTree() {
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
};

const std::string& BenchFolder() {
  static const TBenchTree tree;
  return tree.Root;
}

struct TSearchBrowser : bench::TBenchBrowserForm {
  TSearchBrowser() : TBenchBrowserForm(400, 1080) { Form->TreeBuilt = true; }
  // Only the top folder's rows: what a browser shows before any folder was opened.
  void ReadTop() {
    Form->SBTree->Clear();
    Form->Model().ReadFolder(BenchFolder() + "/", nullptr);
  }
  bool Find() {
    const std::string word = kWord;
    Form->StartSearch(&word, nullptr, true);
    const kw::TSBNodeInfo* info = Form->Model().Info(Form->SBTree->FocusedNode());
    return info && info->Name.find("Zeppelin") != std::string::npos;
  }
};

void BM_BrowserSearchUnread_Ours(benchmark::State& state) {
  TSearchBrowser b;
  BenchFolder();
  bool found = false;
  for (auto _ : state) {
    state.PauseTiming();
    b.ReadTop();
    state.ResumeTiming();
    found = b.Find();
  }
  if (!found) state.SkipWithError("the last file was not found");
}

void BM_BrowserSearchRead_Ours(benchmark::State& state) {
  TSearchBrowser b;
  b.ReadTop();
  // The first search reads every folder; the timed ones walk rows only.
  bool found = b.Find();
  for (auto _ : state) {
    b.Form->SBTree->SetFocusedNode(nullptr);
    found = b.Find();
  }
  if (!found) state.SkipWithError("the last file was not found");
}

void BM_BrowserSearch_FindGrep(benchmark::State& state) {
  const std::string command = "find '" + BenchFolder() + "' | grep -i " + kWord;
  for (auto _ : state) {
    const pid_t pid = kw::bench::SpawnQuiet({"sh", "-c", command});
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("find | grep found nothing");
  }
}

}  // namespace

BENCHMARK(BM_BrowserSearchUnread_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserSearchRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserSearch_FindGrep)->Unit(benchmark::kMillisecond);

KW_BENCHMARK_MAIN_WITH_UNITS()
