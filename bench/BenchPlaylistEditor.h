// A playlist editor window as the user sees it, for the repaint benchmarks: sized, shown (a
// hidden window paints nothing), its containers bound and its panels laid out.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "BenchPictureHash.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "song/PLTrackInfo.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/ClipLanes.h"

// ppi: the screen's (144 is scale 1.5), set until ReleasePlaylistEditor; the window keeps its
// pixel size.
inline kw::TEventEditForm* MakeShownPlaylistEditor(int32_t width, int32_t height, int32_t ppi = 96) {
  kw::MainDispMetrics->SetSinglePPI(ppi);
  auto* form = new kw::TEventEditForm(nullptr, kw::kPlaylistEditor);
  form->SetBounds(0, 0, width, height);
  form->HandleNeeded();
  form->Show();
  form->BindContainers();
  form->LayoutPanels();
  form->UpdateLength(0);
  return form;
}

inline void ReleasePlaylistEditor(kw::TEventEditForm* form) {
  form->Detach();
  delete form;
  kw::MainDispMetrics->SetSinglePPI(96);
}

// The clips whose tracks cross the lanes, and the tracks' height, as counters of the run.
inline void CountClipsInView(benchmark::State& state, const kw::TEventEditForm& f) {
  const kw::TEventPanel_AU& lanes = *f.ClipLanes;
  int32_t clips = 0;
  for (int i = 0; i < kw::SongPlaylist->Count; ++i) {
    const kw::TPLTrackInfo& info = kw::PlaylistTrackTable[199 - kw::SongPlaylist->Item(i)->Key];
    const int32_t top = info.Top - lanes.Scroll();
    clips += top < lanes.Height() && top + info.Height > 0;
  }
  state.counters["clips_in_view"] = clips;
  state.counters["track_px"] = kw::PlaylistTrackTable[1].Height;
}

// One scroll step a run: down by the step to the range's end, then back up, and so on.
inline int32_t BounceScroll(int32_t& scroll, int32_t& direction, int32_t step, int32_t range) {
  if (scroll + direction * step > range || scroll + direction * step < 0) direction = -direction;
  scroll += direction * step;
  return scroll;
}

using kwbench::PictureHash;
