// The piano roll the note grid benchmarks share: 10,000 notes in rows of short notes over 90
// keys, the grid 1920x1080 at one tick a pixel with rows 12 pixels high, every note in view.
#pragma once

#include <cstdint>

#include "gui/base/DispMetrics.h"
#include "platform/WinHeadless.h"
#include "song/NoteRecChannel.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"

namespace kwbench::notegrid {

constexpr int kWidth = 1920, kHeight = 1080, kNotes = 10000, kRows = 90, kRowHeight = 12;
constexpr int kLowKey = 20, kNoteEvery = 17, kNoteLength = 12;  // ticks; one tick a pixel

struct TBenchNoteGrid {
  kw::TEventEditForm* Form;
  kw::TNoteRecChannel Notes;
  kw::TEventPanel_PR* Grid = nullptr;
  kw::TNoteGrid* Model = nullptr;
  // shadows: the note shadows and time segments the paint benchmarks draw. ppi: the screen's
  // (144 is scale 1.5); the grid keeps its pixel size, so the same notes are in view.
  explicit TBenchNoteGrid(bool shadows, int32_t ppi = 96) {
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(ppi);
    const int perRow = kNotes / kRows + 1;
    for (int i = 0; i < perRow; ++i)
      for (int k = 0; k < kRows; ++k)
        Notes.AddNoteFields(i * kNoteEvery + k % 5, 0x4000, kNoteLength, kLowKey + k,
                            120u | (64u << 16) | (uint32_t(k % 16) << 24), 64u | (uint32_t(100) << 8) | (128u << 16));
    Form = new kw::TEventEditForm(nullptr, kw::kPianoRoll);
    Form->SetBounds(0, 0, kWidth + 100, kHeight + 200);
    Form->HandleNeeded();
    Form->Show();
    Form->SetNoteKey(0x4000);
    Form->GridNotes = &Notes;
    Form->LayoutPanels();
    Grid = Form->PianoPanel;
    Form->GridRect = {0, 0, kWidth, kHeight};
    Grid->SetBounds(0, 0, kWidth, kHeight);
    Form->UpdateZoom(1);
    Form->View.SetScrollTicks(0);
    if (shadows) {
      Form->Shadow = true;
      Form->TimeSeg = 2;
      Form->UpdateLaneShadows(*Grid);
    }
    Model = Form->SyncNoteGrid();
    Model->SetRowHeight(kRowHeight);
    Model->View.VScroll = (Model->HighestRow - (kLowKey + kRows - 1)) * kRowHeight;
  }
  ~TBenchNoteGrid() {
    Form->FreeGesture();
    Form->GridNotes = nullptr;
    Form->Detach();
    delete Form;
    kw::MainDispMetrics->SetSinglePPI(96);
  }
  TBenchNoteGrid(const TBenchNoteGrid&) = delete;
  TBenchNoteGrid& operator=(const TBenchNoteGrid&) = delete;
};

}  // namespace kwbench::notegrid
