// The audio editor's commands on the 10-minute stereo 44.1 kHz sox file, each clicked in the
// options menu and so with its undo step (the audio written to disk): "Normalize", "Reverse",
// "Fade in" and "Fade out" of 10 s, "Cu&t" and "&Delete" of the middle minute, "&Insert
// silence" of a minute; beside sox's `norm`, `reverse`, `fade`, `trim` and `pad` writing the
// same file again. Goal: none slower than its sox run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchMain.h"
#include "BenchSoxFile.h"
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

}  // namespace

KW_BENCHMARK_MAIN_WITH_UNITS()
