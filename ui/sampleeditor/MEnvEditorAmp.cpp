// The amp envelopes over a sample: the selector that attaches one of them as the frame's
// curve, the "-Envelope" and "-Amp" groups of the audio tools menu (points at the selection or
// the regions, the curve tools on the selected envelope, cancel and mixdown), and the mixdown
// itself with its undo step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "audio/DSP_Resample.h"
#include "audio/MMap.h"
#include "audio/SoundProcs.h"
#include "audio/WAVRegion.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/UserQuestions.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/CodePage.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Item kinds in the item's Tag above its own tag.
enum : int32_t { kAmpCancel = 1, kAmpMixdown, kAmpAddPoints, kAmpCurveTool, kAmpCurveDialog, kAmpScratch };
constexpr intptr_t kAmpKindShift = 16;
// The level formats of the axis while an envelope is edited: pan, decibels of twice the
// value, percent, time with percent.
constexpr int32_t kAmpLevelFormats[kAmpEnvelopeCount] = {8, 6, 0, 9};
constexpr int32_t kSelectorCellWidth = 18;

// The selector's glyphs U+F09E (plain audio) to U+F0A2 (scratch / mix) as UTF-8.
std::string SelectorGlyph(int32_t cell) {
  std::string s;
  AppendUtf8(s, char32_t(0xF09E + cell));
  return s;
}

int32_t Luma(uint32_t c) {
  return (299 * int32_t((c >> 16) & 255) + 587 * int32_t((c >> 8) & 255) + 114 * int32_t(c & 255)) / 1000;
}

}  // namespace

void TMEnvEditor::BuildAmpEnvelopeMenus() {
  const auto add = [this](const std::string& caption, int32_t kind, int32_t tag = 0, TShortCut key = scNone) {
    return AddEditorMenuItem(WAVOptionsMenu, ToolsMenu, caption,
                             (intptr_t(kind) << kAmpKindShift) | intptr_t(uint16_t(int16_t(tag))), key,
                             kind ? MakeNotify<&TMEnvEditor::AmpMenuItemClick>(this) : TNotifyEvent());
  };
  add("-Envelope", 0);
  VolMapAddPointsMenu = add("Add points at selection", kAmpAddPoints, 0, ShortCut('P', 0));
  VolMapAddPointsRMenu = add("Add points at regions", kAmpAddPoints, 1);
  VolMapToolMenus = {add("Flip vertically", kAmpCurveTool, 0),
                     add("Scale levels...", kAmpCurveDialog, kCurveToolScale),
                     add("Normalize levels", kAmpCurveTool, 1),
                     add("Decimate points...", kAmpCurveDialog, kCurveToolDecimate),
                     add("Filter...", kAmpCurveDialog, kCurveToolFilter),
                     add("Smooth up...", kAmpCurveDialog, kCurveToolSmooth),
                     add("Turn all points smooth", kAmpCurveTool, 3),
                     add("Create sequence...", kAmpCurveDialog, kCurveToolSequence)};
  add("-Amp", 0);
  CancelVolMapMenu = add("Cancel all envelopes", kAmpCancel, 0, ShortCut('E', ssAlt));
  MixVolMapMenu = add("Mixdown amp envelopes", kAmpMixdown, 0, ShortCut('E', ssCtrl));
  ScratchMenu = add("Scratch (envelope)", kAmpScratch);

  EditVolSel = new TPaintBoxSelector(this);
  EditVolSel->SetName("EditVolSel");
  EditVolSel->SetNumCols(kAmpEnvelopeCount + 1);
  EditVolSel->SetNumRows(1);
  EditVolSel->SetMax(kAmpEnvelopeCount);
  EditVolSel->SelectorHint = "Amp envelope";
  EditVolSel->SetHints({"None (audio editing)", "Panning", "Volume", "Stereo separation", "Scratch / mix"});
  EditVolSel->QuickFont().SetName("P_QmGlyphs");
  // Its cells on the bar's own ground, the plain ones in the bar buttons' glyph colour.
  EditVolSel->QuickFont().SetColor(MenuBtn->QuickFont().Color());
  EditVolSel->SetTransparent(true);
  EditVolSel->SetBounds(2 * MenuBtn->Width(), 0, kSelectorCellWidth * (kAmpEnvelopeCount + 1), MenuBtn->Height());
  EditVolSel->SetVisible(false);
  EditVolSel->SetParent(GlobalPanel);
  EditVolSel->OnChange = MakeNotify<&TMEnvEditor::EditVolSelChange>(this);
  EditVolSel->OnPaintCell = MakeEvent<&TMEnvEditor::EditVolSelPaintCell>(this);
  // Its right button opens the audio options at the tools, where the envelope commands are.
  EditVolSel->OnMouseUp = MakeEvent<&TMEnvEditor::PanelBtnMouseUp>(this);
}

void TMEnvEditor::UpdateAmpEnvelopeMenus() {
  if (!MixVolMapMenu) return;
  const bool curve = fSample && SelectedAmp >= 0 && fEnvelope;
  MixVolMapMenu->SetEnabled(VolMaps.AllDefault(kAmpMixdownMaps) == 0);
  CancelVolMapMenu->SetEnabled(VolMaps.AllDefault(kAmpAllMaps) == 0);
  VolMapAddPointsMenu->SetEnabled(curve && HasSelection());
  VolMapAddPointsRMenu->SetEnabled(curve && fSample && !fSample->Regions.empty());
  for (TMenuItem* m : VolMapToolMenus) m->SetEnabled(curve);
  ScratchMenu->SetEnabled(fSample && VolMaps.IsBound());
}

void TMEnvEditor::AmpMenuItemClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  const int32_t tag = int32_t(int16_t(item->Tag & 0xFFFF));
  switch (int32_t(item->Tag >> kAmpKindShift)) {
    case kAmpCancel: CancelAmpEnvelopes(); break;
    case kAmpMixdown: MixdownAmpEnvelopes(true); break;
    case kAmpScratch: ScratchByEnvelope(); break;
    case kAmpAddPoints: AddAmpEnvelopePoints(tag == 1); break;
    case kAmpCurveTool:
      if (fSample && SelectedAmp >= 0) CurveToolCommand(tag);
      break;
    case kAmpCurveDialog:
      if (fSample && SelectedAmp >= 0 && RunCurveTool(tag)) SelectAmpEnvelope(SelectedAmp);
      break;
    default: break;
  }
}

void TMEnvEditor::EditVolSelChange(TObject*) { SelectAmpEnvelope(EditVolSel->Value() - 1); }

void TMEnvEditor::EditVolSelPaintCell(TObject*, int32_t index, float level, TRect r) {
  TDIB* dib = EditVolSel->Canvas().DIB;
  if (!dib || index < 0 || index > kAmpEnvelopeCount) return;
  TQuickFont& font = EditVolSel->QuickFont();
  // A highlighted cell takes its envelope's colour; the plain audio cell the menu button's.
  uint32_t colour = font.GetARGBColor();
  if (level > 0 || index == EditVolSel->Value())
    colour = index == 0 ? MenuBtn->QuickFont().GetARGBColor() : TEditVol::MapColour(index - 1);
  dib->DrawTextAt(font, SelectorGlyph(index), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2,
                  QF_ALIGN_CENTER | QF_VALIGN_CENTER | QF_NO_PREFIX, colour, 256);
}

void TMEnvEditor::SelectAmpEnvelope(int32_t index) {
  if (!fSample || !VolMaps.IsBound() || index < -1 || index >= kAmpEnvelopeCount) index = -1;
  const bool held = fRedrawHeld;
  fRedrawHeld = true;
  SelectedAmp = index;
  if (EditVolSel) EditVolSel->SetValue(index + 1, false);
  if (index < 0) {
    ComputeColours();
    // Attached directly: the view keeps its zoom over the audio.
    fEnvelope = nullptr;
    EditKind = -1;
    Bipolar = false;
    if (fSample) SetupAxis(1, kAxisPlain, kGridOn, 0, 4, 0.25, ViewMode == 1 ? 7 : 5);
  } else {
    TVolMap* map = VolMaps.Map(index);
    ComputeColours();
    // The curve is drawn in its envelope's colour; the dragged and the ADSR lines contrast with it.
    const uint32_t c = TEditVol::MapColour(index);
    Palette[0] = c;
    Palette[1] = ColorAdd(c, -48);
    Palette[3] = Luma(c) > 160 ? ColorAdd(c, -96) : ColorAdd(c, 96);
    Palette[4] = ColorAdd(Palette[3], 32);
    fEnvelope = map;
    EditKind = 2;
    HotPoint = -1;
    Bipolar = map->IsBipolar();
    SetupAxis(1, kAxisPlain, kGridOn, 0, 4, 0.0625, kAmpLevelFormats[index]);
  }
  ComputeGrid();
  Relayout();
  fRedrawHeld = held;
  InvalidateViews();
}

void TMEnvEditor::MixdownAmpEnvelopes(bool withUndo) {
  if (!fSample || !VolMaps.IsBound()) return;
  if (VolMaps.AllDefault(kAmpMixdownMaps) == 0) {
    if (!AudioReadable()) return;
    if (withUndo) SaveAudioUndo("mixdown amp envelopes", 0x7010);
    BeginUpdate(MEUpdate_All);
    {
      TWaitCursorScope wait;
      DoShowHint("Processing amp envelopes...");
      VolMaps.ApplyTo(*fSample);
      VolMaps.Reset(kAmpMixdownMaps, ContentLength);
      DoShowHint(std::string());
    }
    RefreshMetrics();
    EndUpdate(true);
    SelectAmpEnvelope(-1);
  } else {
    BeginUpdate(MEUpdate_Points);
    VolMaps.Reset(kAmpMixdownMaps, ContentLength);
    EndUpdate(true);
  }
}

bool TMEnvEditor::HasUnsavedChanges() const {
  return AudioModified || (fSample && VolMaps.IsBound() && VolMaps.AllDefault(kAmpMixdownMaps) == 0);
}

void TMEnvEditor::CancelAmpEnvelopes() {
  if (!fSample || !VolMaps.IsBound()) return;
  SaveEnvelopeUndo("cancel envelope", 0);
  BeginUpdate(MEUpdate_Points);
  VolMaps.Reset(kAmpAllMaps, ContentLength);
  EndUpdate(true);
  SelectAmpEnvelope(-1);
}

bool TMEnvEditor::AudioReadable() {
  if (fSample->Length < 1 || fSample->LoadMappedData()) return true;
  DoShowHint("Could not read the audio from its file");
  return false;
}

void TMEnvEditor::ScratchByEnvelope() {
  if (!fSample || !VolMaps.IsBound() || !AudioReadable()) return;
  SaveAudioUndo("scratch (envelope)", 0x4010);
  BeginUpdate(MEUpdate_All);
  {
    TWaitCursorScope wait;
    ThreadProgress.Caption = "Processing scratching envelope...";
    TWAVSample& s = *fSample;
    const int32_t frames = s.Length;
    if (frames > 0) {
      s.ConvertFormat(s.Channels, kSampleFloat32, false, false);
      // The positions read the audio as it was before the first block was written.
      TWAVSample source;
      source.CopyFrom(s, 1023);
      TResampler resampler;
      const bool loopsAtEnd = source.LoopOn && source.Loop.RegionStart >= 0 && source.Loop.RegionEnd >= frames - 1;
      resampler.SetSample(&source, loopsAtEnd);
      resampler.SetPoints(KernelSizeForQuality(9));
      const TVolMap& map = *VolMaps.Map(3);
      TMEnvPlayState state;
      map.InitRenderState(state);
      const double step = ContentLength / std::max(1, frames);
      constexpr int32_t kBlock = 16;
      double positions[kBlock];
      double previous = -512.0;
      auto* out = reinterpret_cast<float*>(s.Data);
      for (int32_t first = 0; first < frames; first += kBlock) {
        const int32_t n = std::min(kBlock, frames - first);
        // The block's kernel follows its slowest travel, so that a held position stays sharp.
        double speed = 512.0;
        for (int32_t k = 0; k < n; ++k) {
          const double position = double(state.Value) * frames;
          speed = std::min(speed, std::fabs(position - previous));
          previous = positions[k] = position;
          map.AdvanceState(state, step);
        }
        resampler.SetSpeed(std::max(speed, 1e-6));
        resampler.ReadAt(positions, out + size_t(first) * s.Channels, n, false);
        if ((first & 1023) == 0) DoProgress(this, first, frames - 1);
      }
      s.InvalidateCache();
    }
    VolMaps.Reset(kAmpScratchMap, ContentLength);
    ThreadProgress.Caption.clear();
    DoShowHint(std::string());
  }
  RefreshMetrics();
  EndUpdate(true);
  SelectAmpEnvelope(-1);
}

void TMEnvEditor::MixByEnvelope(TWAVSample& source, int32_t first, int32_t& last, bool grow) {
  TWAVSample& s = *fSample;
  ThreadProgress.Caption = "Processing mix envelope...";
  // The envelope spans the content as it was before the sample grew to take the source.
  const double step = s.Length > 0 ? ContentLength / s.Length : 0;
  // Nothing mixed yet: a failed read below leaves an empty range for the caller to select.
  last = first - 1;
  if (!AudioReadable() || (source.Length > 0 && !source.LoadMappedData())) {
    ThreadProgress.Caption.clear();
    return;
  }
  last = first + source.Length - 1;
  if (grow && s.Length < last + 1) s.InsertSilence(s.Length, last);
  if (!grow) last = std::min(last, s.Length - 1);
  const TVolMap* weight = VolMaps.Map(3);
  TMEnvPlayState state;
  if (weight) weight->InitRenderState(state);
  const int32_t frames = s.Length, channels = s.Channels, srcChannels = std::max<int32_t>(source.Channels, 1);
  const bool int16 = s.SampleType == kSampleInt16;
  for (int32_t j = 0; j < frames; ++j) {
    const double e = weight ? std::clamp<double>(state.Value, 0.0, 1.0) : 0.0;
    const int32_t at = j - first;
    for (int32_t c = 0; c < channels; ++c) {
      const double src = at >= 0 && at < source.Length ? source.GetValue(at, std::min(c, srcChannels - 1)) : 0.0;
      double out = src * e + double(s.GetValue(j, c)) * (1 - e);
      if (int16) out = std::clamp(out, -1.0, 32767.0 / 32768.0);
      s.SetValue(j, c, float(out));
    }
    if (weight) weight->AdvanceState(state, step);
    if ((j & 0xFFFF) == 0) DoProgress(this, j, frames - 1);
  }
  s.InvalidateCache();
  VolMaps.Reset(kAmpScratchMap, ContentLength);
  ThreadProgress.Caption.clear();
  SelectAmpEnvelope(-1);
}

void TMEnvEditor::AddAmpEnvelopePoints(bool atRegions) {
  if (!fSample || SelectedAmp < 0 || !fEnvelope) return;
  TCustomMEnvelope& e = *fEnvelope;
  // A point already at that time is kept; a new one keeps the curve's shape.
  const auto at = [&](double t) {
    if (t >= 0 && t <= e.Length) e.SplitAt(t);
  };
  BeginUpdate(MEUpdate_Points);
  if (!atRegions) {
    if (HasSelection()) {
      at(SelStart);
      at((SelStart + SelEnd) / 2);
      at(SelEnd);
    }
  } else {
    for (const TWAVRegion& r : fSample->Regions) {
      const double a = FramesToTime(r.RegionStart);
      const double b = FramesToTime(double(r.RegionEnd == kRegionNoEnd ? r.RegionStart : r.RegionEnd) + 1);
      at(a);
      at((a + b) / 2);
      at(b);
    }
  }
  e.Recalculate();
  EndUpdate(true);
  LayoutEnvelope(EnvVisual->Width());
}

}  // namespace kw
