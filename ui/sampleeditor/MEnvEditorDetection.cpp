// The audio editor's detection commands: markers at detected onsets or on the time grid, beat
// and pitch detection into regions, region bounds moved to zero crossings, and the noise
// threshold taken from a selected piece of noise (with its mark over the waveform).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "audio/DSP_BeatDetection.h"
#include "audio/DSP_PitchDetection.h"
#include "audio/DSP_TempoDetection2.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Grid slicing refuses a grid that would mark more than this many frames: a fine grid over a
// long sample would bury it in markers.
constexpr double kMaxGridSlices = 10000;

}  // namespace

bool TMEnvEditor::HasAudioFrames() const { return fSample && fSample->Length > 0; }

void TMEnvEditor::EndDetection() {
  ShowRegions = true;
  ViewPointsBtn->SetDown(true);
  InvalidateViews();
  Dispatch(7, 0, 0);
}

int32_t TMEnvEditor::AutoSlice(int32_t tag) {
  if (!HasAudioFrames()) return 0;
  TWAVSample& s = *fSample;
  SaveUndo("auto-slice", kUndoSampleCopy);
  int32_t first = 0, last = 0;
  GetSelectionFrames(first, last);
  TBeatDetector detector;
  {
    TWaitCursorScope wait;
    detector.SetSliceSharpness(std::clamp(tag, 0, 2));
    ThreadProgress.Caption = "Slicing...";
    detector.Analyze(&s);
    detector.FindSlices();
    BeginUpdate(MEUpdate_Regions);
    // The beat markers of an earlier run in the range give way, so running it again never
    // doubles them.
    detector.AddSlicesInRange(s, first, last);
    EndUpdate(false);
  }
  const int32_t n = int32_t(s.Regions.size());
  DoShowHint("Found " + std::to_string(n) + " slice" + (n > 1 ? "s" : ""));
  RefreshMetrics();
  EndDetection();
  return n;
}

void TMEnvEditor::GridSlice(int32_t tag) {
  if (!HasAudioFrames()) return;
  TWAVSample& s = *fSample;
  int32_t first = 0, last = 0;
  GetSelectionFrames(first, last);
  double step = tag == 0 ? TimeAxis.DisplayStep : tag == 2 ? TimeAxis.BarSpan : TimeAxis.BeatSpan;
  if (step <= 0) step = TimeAxis.BeatSpan;
  const double frames = step > 0 ? TimeToFrames(step) : 0;
  if (frames >= 1 && (last - first) / frames >= kMaxGridSlices) {
    DoShowHint("Too many slices: zoom out or choose a larger grid");
    return;
  }
  SaveUndo("grid-slice", kUndoSampleCopy);
  TWaitCursorScope wait;
  BeginUpdate(MEUpdate_Regions);
  s.ClearRegionsInRange(first, last, 1u << kRegionBeat);
  // A grid that has no positive spacing marks the range's start only. The markers are sorted
  // in once, after they are all in.
  TWAVRegion marker;
  marker.RegionEnd = kRegionNoEnd;
  if (frames >= 1) {
    for (double x = first; x <= last; x += frames) {
      marker.RegionStart = int32_t(std::lround(x));
      s.Regions.push_back(marker);
    }
    s.SortRegions();
  } else {
    s.AddRegion("", first, kRegionNoEnd);
  }
  EndUpdate(false);
  RefreshMetrics();
  EndDetection();
}

// The detections change the sample, and keep an undo step, only when they found something.
void TMEnvEditor::DetectBeats() {
  if (!HasAudioFrames()) return;
  TTempoDetector detector(fSample);
  {
    TWaitCursorScope wait;
    ThreadProgress.Caption = "Detecting beats...";
    const bool found = detector.Analyse() > 0;
    DoShowHint("");
    if (!found) return;
  }
  SaveUndo("detect beats", kUndoSampleCopy);
  BeginUpdate(MEUpdate_Format | MEUpdate_Regions);
  detector.Apply(2);
  RefreshMetrics();
  EndUpdate(true);
  EndDetection();
}

void TMEnvEditor::DetectPitchRegions() {
  if (!HasAudioFrames()) return;
  TPitchDetector detector(fSample);
  {
    TWaitCursorScope wait;
    ThreadProgress.Caption = "Detecting pitch regions...";
    const bool found = detector.Analyse();
    DoShowHint("");
    if (!found) return;
  }
  SaveUndo("detect pitch regions", kUndoSampleCopy);
  BeginUpdate(MEUpdate_Format | MEUpdate_Regions);
  detector.Apply(1);
  RefreshMetrics();
  EndUpdate(true);
  EndDetection();
}

void TMEnvEditor::ZeroCrossRegions() {
  if (!HasAudioFrames() || fSample->Regions.empty()) return;
  TWAVSample& s = *fSample;
  SaveUndo("zero-cross check all regions", kUndoSampleCopy);
  BeginUpdate(MEUpdate_Regions);
  const int32_t lastFrame = s.Length - 1;
  for (TWAVRegion& r : s.Regions) {
    if (r.RegionStart > 0) r.RegionStart = s.FindNearestZeroCrossing(r.RegionStart);
    if (r.RegionEnd == kRegionNoEnd) continue;
    // The end is moved through the frame after it, whose crossing starts the next region. A
    // region whose ends meet at one crossing keeps two frames, so the check below keeps it.
    const int32_t j = std::min(r.RegionEnd + 1, lastFrame);
    r.RegionEnd = std::max(s.FindNearestZeroCrossing(j) + (r.RegionEnd - j), r.RegionStart + 1);
    r.RegionEnd = std::min(r.RegionEnd, lastFrame);
  }
  s.CheckRegions(false, false, kCheckAllRegions & ~1u);
  EndUpdate(true);
  EndDetection();
}

void TMEnvEditor::AcquireNoiseThreshold() {
  int32_t first = 0, last = 0;
  if (!HasAudioFrames() || !GetSelectionFrames(first, last)) return;
  const float level = fSample->GetPeak(first, last);
  SetNoiseThreshold(std::max(level * 1.1f, kLowestNoiseThreshold));
  ShowNoiseMark(true);
}

void TMEnvEditor::SetNoiseThreshold(float level) {
  NoiseThreshold = level;
  if (NoiseMarkShown) InvalidateViews();
}

void TMEnvEditor::ShowNoiseMark(bool on) {
  if (NoiseMarkShown == on) return;
  NoiseMarkShown = on;
  InvalidateViews();
  ViewNoiseBtn->SetDown(on);
}

void TMEnvEditor::ViewNoiseBtnClick(TObject*) { ShowNoiseMark(ViewNoiseBtn->Down()); }

}  // namespace kw
