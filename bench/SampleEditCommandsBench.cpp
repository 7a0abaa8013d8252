// The audio editor's commands on the 10-minute stereo 44.1 kHz sox file, each clicked in the
// options menu and so with its undo step (the audio written to disk): "Normalize", "Reverse",
// "Fade in" and "Fade out" of 10 s, "Cu&t" and "&Delete" of the middle minute, "&Insert
// silence" of a minute; beside sox's `norm`, `reverse`, `fade`, `trim` and `pad` writing the
// same file again. Goal: none slower than its sox run. The first Cut of a session is timed
// apart, each in a fresh process that opens the file as the editor does: its memory is not
// yet the process's own, as it is for every Cut after it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "BenchMain.h"
#include "BenchSoxFile.h"
#include "BenchSpawn.h"
#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Menus.h"
#include "platform/TempFolder.h"
#include "platform/WinHeadless.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace {

using kwbench::TenMinutes;
using kwbench::TenMinutesFile;

constexpr double kRate = 44100;

struct TCommandCase {
  const char* Caption;
  double SelFirst, SelLast;  // seconds; a negative start: no selection
  const char* SoxEffect;
};

// The editor's command and the sox run that does the same to the file.
const TCommandCase kCases[] = {
    {"Normalize", -1, -1, "norm"},
    {"Reverse", -1, -1, "reverse"},
    {"Fade in", 0, 10, "fade h 10"},
    {"Fade out", 590, 600, "fade h 0 600 10"},
    {"Cu&t", 270, 330, "trim 0 =270 =330"},
    {"&Delete", 270, 330, "trim 0 =270 =330"},
    {"&Insert silence", 300, 360, "pad 60@300"},
};

kw::TMenuItem* FindItem(kw::TMenuItem* parent, const std::string& caption) {
  for (int32_t i = 0; i < parent->Count(); ++i) {
    kw::TMenuItem* item = parent->Items(i);
    if (item->Caption() == caption) return item;
    if (kw::TMenuItem* found = FindItem(item, caption)) return found;
  }
  return nullptr;
}

// The editor frame on a form, working on its own copy of the file.
struct TEditorOnCopy {
  TEditorOnCopy() : Form(nullptr) {
    kw::headless::Install();
    Form.SetBorderStyle(kw::TFormBorderStyle::bsNone);
    Form.SetBounds(0, 0, 1280, 720);
    Editor = new kw::TMEnvEditor(&Form);
    Editor->SetParent(&Form);
    Editor->SetBounds(0, 0, 1280, 720);
    Editor->SetSample(&Work);
  }
  // The opening state again: the file's audio, the whole zoomed, the case's selection.
  void Reset(const TCommandCase& c) {
    Work.CopyFrom(*TenMinutes(), kw::kCopyEverything);
    Editor->SetSample(&Work);
    Editor->ZoomAll();
    if (c.SelFirst >= 0) Editor->SetSelection(Editor->FramesToTime(c.SelFirst * kRate), Editor->FramesToTime(c.SelLast * kRate));
    else Editor->SetSelection(-1, -1);
  }
  kw::TWAVSample Work;
  kw::TForm Form;
  kw::TMEnvEditor* Editor = nullptr;
};

void BM_EditorCommand(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  const TCommandCase& c = kCases[state.range(0)];
  state.SetLabel(c.Caption);
  TEditorOnCopy e;
  kw::TQuickPopupMenu* menu = e.Editor->WAVOptionsMenu;
  kw::TMenuItem* item = FindItem(menu->Items(), c.Caption);
  if (!item) {
    state.SkipWithError("the options menu has no such item");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    e.Reset(c);
    // What opening the menu does: the items' states follow the selection and the sample.
    if (menu->OnPopup) menu->OnPopup(menu);
    state.ResumeTiming();
    item->Click();
  }
  state.counters["frames"] = double(e.Work.Length);
}
BENCHMARK(BM_EditorCommand)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

// sox reading the file and writing the result as the same 16-bit stereo WAV.
void BM_SoxCommand(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  const TCommandCase& c = kCases[state.range(0)];
  state.SetLabel(c.SoxEffect);
  const std::string command =
      "sox '" + TenMinutesFile() + "' '" + kw::RunTempFolder() + "sox-edit.wav' " + c.SoxEffect + " 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
}
BENCHMARK(BM_SoxCommand)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first Cut, in this program started again with "--first-cut <file> <result file> <pause
// ms> <opened>": the file opened in the editor (opened 0: loaded and handed to it as a sample,
// the way nothing is readied for the edit), the middle minute selected, a pause (the user's
// drag), then "Cu&t"; the click's milliseconds go to the result file.
int RunFirstCut(const char* file, const char* result, int pauseMs, bool opened) {
  TEditorOnCopy e;
  if (opened) {
    if (!e.Editor->LoadFile(file)) return 1;
  } else {
    if (kw::LoadSampleFile(e.Work, file) != 0) return 1;
    e.Editor->SetSample(&e.Work);
  }
  e.Editor->ZoomAll();
  e.Editor->SetSelection(e.Editor->FramesToTime(270 * kRate), e.Editor->FramesToTime(330 * kRate));
  kw::TQuickPopupMenu* menu = e.Editor->WAVOptionsMenu;
  kw::TMenuItem* item = FindItem(menu->Items(), "Cu&t");
  if (!item) return 1;
  if (menu->OnPopup) menu->OnPopup(menu);
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  const auto start = std::chrono::steady_clock::now();
  item->Click();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (e.Work.Length != 23814000) return 1;  // nine minutes left
  std::ofstream(result) << ms << "\n";
  return 0;
}

// Each iteration a fresh process; between them the system gets back the memory the last one
// freed (a few seconds), as a session opened later would find it. Arguments: the pause between
// opening the file and the Cut (ms); opened by the editor (1) or handed to it (0).
void BM_FirstCut(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  const bool opened = state.range(1) != 0;
  state.SetLabel(std::string("Cu&t, fresh process, ") + (opened ? "opened, " : "handed over, ") +
                 std::to_string(state.range(0)) + " ms later");
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) {
    state.SkipWithError("no path to this program");
    return;
  }
  self[n] = 0;
  const std::string result = kw::RunTempFolder() + "first-cut.txt";
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    std::remove(result.c_str());
    const pid_t pid = kw::bench::SpawnQuiet(
        {self, "--first-cut", TenMinutesFile(), result, std::to_string(state.range(0)), opened ? "1" : "0"});
    int status = 0;
    double ms = -1;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      std::ifstream(result) >> ms;
    if (ms < 0) {
      state.SkipWithError("the fresh process did not cut");
      return;
    }
    state.SetIterationTime(ms / 1000);
  }
}
BENCHMARK(BM_FirstCut)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({500, 1})
    ->Args({1500, 0})
    ->Args({1500, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// sox's trim in a fresh process after the same rest, for the first Cut beside it.
void BM_SoxFirstTrim(benchmark::State& state) {
  if (!TenMinutes()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  state.SetLabel("trim 0 =270 =330, after 4 s");
  const std::string command =
      "sox '" + TenMinutesFile() + "' '" + kw::RunTempFolder() + "sox-edit.wav' trim 0 =270 =330 2>/dev/null";
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
  }
}
BENCHMARK(BM_SoxFirstTrim)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--first-cut") {
    // The fresh process keeps its settings and recent files beside its result, not the user's.
    const std::string home = std::string(argv[3]) + "-home";
    mkdir(home.c_str(), 0700);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(name, home.c_str(), 1);
    kw::InitializeProgramUnits();
    const int code = RunFirstCut(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]) != 0);
    kw::FinalizeProgramUnits();
    kw::RemoveRunTempFolder();
    return code;
  }
  kw::InitializeProgramUnits();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kw::FinalizeProgramUnits();
  kw::RemoveRunTempFolder();
  return 0;
}
