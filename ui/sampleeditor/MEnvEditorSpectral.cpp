// The frame's spectral mixes: pasted audio, or the audio of an undo level, mixed into the
// sample through the spectral mask, so that band by band the mask decides how much of the new
// audio replaces what is there.
#include <algorithm>
#include <memory>

#include "audio/WAVSample.h"
#include "gui/vcl/Application.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEEQToolForm.h"

namespace kw {

namespace {

// Click-free flags of the mix's edges, as the other edits use them.
constexpr uint32_t kMixEdgesSave = 0xE41, kMixEdgesFinish = 0x740;

}  // namespace

bool TMEnvEditor::MixSpectral(TWAVSample& source, int32_t& first, int32_t& last) {
  if (!fSample || source.Length < 1) return false;
  auto mask = std::make_unique<TMEEQToolForm>(Application);
  TMEEQToolForm& form = *mask;
  form.SetMode(1);
  if (!RunToolForm(this, form)) return false;
  TWAVSample& s = *fSample;
  if (!s.LoadMappedData() || !source.LoadMappedData()) return false;
  first = std::max(first, 0);
  last = first + source.Length - 1;
  if (s.Length < last + 1) s.InsertSilence(s.Length, last);
  ClickFreeEdges(kMixEdgesSave, &s, first, last);
  DoShowHint("Processing source...");
  form.ApplyMask(source, 0, false, source.Length - 1);
  DoShowHint("Processing target...");
  form.ApplyMask(s, first, true, last);
  // The filtering may have made either float: both again in one format before the mix.
  s.MatchFormat(source, 7);
  int32_t at = first, end = -1;
  s.InsertSample(source, at, 2, end);
  ClickFreeEdges(kMixEdgesFinish, &s, first, last);
  s.InvalidateCache();
  DoShowHint("");
  return true;
}

void TMEnvEditor::PasteMixSpectral() {
  if (!fSample || !TWAVSample::ClipboardHasAudio()) return;
  auto clip = std::make_unique<TWAVSample>();
  if (clip->PasteFromClipboard() != 0 || clip->Length < 1) return;
  TWAVSample& s = *fSample;
  SaveAudioUndo("paste mix (spectral)", 0);
  BeginUpdate(MEUpdate_Waveform | MEUpdate_Format | MEUpdate_Selection | MEUpdate_Regions);
  s.MatchFormat(*clip, 7);
  int32_t first = 0, last = -1;
  GetSelectionFrames(first, last);
  if (MixSpectral(*clip, first, last) && last >= first)
    SetSelection(FramesToTime(first), FramesToTime(double(last) + 1));
  RefreshMetrics();
  EndUpdate(false);
  InvalidateViews();
}

void TMEnvEditor::UndoMixSpectral(int32_t level) {
  if (!fSample) return;
  auto old = std::make_unique<TWAVSample>();
  if (!RestoreAudioAtLevel(level, *old)) {
    DoShowHint("Could not restore that level");
    return;
  }
  old->Regions.clear();
  // The old audio of the selection (the whole sample without one), mixed in at its start.
  int32_t first = 0, last = -1;
  GetSelectionFrames(first, last);
  const int32_t a = std::clamp(first, 0, std::max(old->Length - 1, 0));
  const int32_t b = std::clamp(last, a, std::max(old->Length - 1, 0));
  if (old->Length < 1 || !old->LoadMappedData()) return;
  old->Crop(a, b);
  SaveAudioUndo("Undo mix (spectral)", 0x4010);
  BeginUpdate(MEUpdate_All);
  fSample->MatchFormat(*old, 7);
  MixSpectral(*old, first, last);
  RefreshMetrics();
  EndUpdate(false);
  InvalidateViews();
}

}  // namespace kw
