/*
 * Walks over the selection period by period, deletes one part of each, blends the end of the
 * deleted part into the audio before the cut, and can then lengthen what is left. Positions run in
 * beats and are turned into frames for each cut. Since the sample shrinks during the walk, both
 * the position and the last frame move back with every deletion. Process does the cutting and
 * passes the new last frame to Compensate, which replaces the range with a stretched or resampled
 * copy. The sample's tempo follows both steps when the whole sample was selected.
 */
#include "ui/sampleeditor/tools/MEClawToolForm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio/DSP_Stretching.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/UserQuestions.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSlider.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEStretchToolForm.h"

namespace kw {

namespace {

constexpr double kClawPeriods[] = {0.25, 0.5, 1, 2, 4, 8, 16};
// Parts d and the removed part k (counted back from the end) of "1/4" .. "2/2".
constexpr int32_t kClawTrash[][2] = {{4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 2}, {3, 1}, {3, 0}, {2, 1}, {2, 0}};
constexpr double kClawCrossfadeMs = 15, kClawEdgeFadeMs = 25;

// Beats run at the sample's tempo, or at 120 BPM for a sample without one.
double ClawFramesPerBeat(const TWAVSample& s) { return s.SampleRate * 60 / (s.Tempo > 0 ? s.Tempo : 120); }

}  // namespace

double TMEClawToolForm::PeriodBeats(int32_t unit) {
  return kClawPeriods[std::clamp(unit, 0, int32_t(std::size(kClawPeriods)) - 1)];
}

// Value 0 gives 4 parts and 3 from the end, so the removed part ends three quarters before the
// period does: it is the first quarter. Values out of range are clamped to the table's ends.
void TMEClawToolForm::TrashPart(int32_t trash, int32_t& parts, int32_t& fromEnd) {
  const auto& t = kClawTrash[std::clamp(trash, 0, int32_t(std::size(kClawTrash)) - 1)];
  parts = t[0];
  fromEnd = t[1];
}

TMEClawToolForm::TMEClawToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEClawToolForm");
  SetCaption("Claw machine");
  TimePanel = AddLabel("Block extraction", 0, 0, 200);
  AddLabel("Period", 0, 26, 90);
  UnitSelect = AddCombo("UnitSelect", {"1/4 beat", "1/2 beat", "Beat", "2 beats", "4 beats", "8 beats", "16 beats"},
                        2, 90, 26, 130);
  AddLabel("Trash every", 0, 54, 90);
  TrashSelect =
      AddCombo("TrashSelect", {"1/4", "2/4", "3/4", "4/4", "-", "1/3", "2/3", "3/3", "-", "1/2", "2/2"}, 3, 90, 54, 130);
  // Reset brings "4/4"; a first opening without stored values starts at "1/4".
  TrashSelect->SetValue(0, false);
  SnapBox = AddCheck("SnapBox", "Snap to markers", 0, 82, 200);
  SnapBox->SetChecked(true);
  StretchPanel = AddLabel("Compensation stretching", 0, 116, 220);
  AddLabel("Method", 0, 142, 90);
  StretchModeSelect = AddCombo("StretchModeSelect", {}, 1, 90, 142, 130);
  // The rows come from the stretch tool, so that MethodOf can translate the selected value for
  // both tools.
  TMEStretchToolForm::FillMethods(StretchModeSelect, true);
  AddLabel("Amount", 0, 170, 90);
  TimeMulWheel = AddSlider("TimeMulWheel", 0, 1000, 0, 90, 170, 130);
  TimeMulWheel->Tag = 1;
  TimeMulWheel->SetHint("|Compensation");
  TimeMulWheel->OnChange = MakeNotify<&TMEClawToolForm::TimeMulWheelChange>(this);
  AddButtonRow(true);
  SetContentSize(230, 196);
}

TMEClawToolForm::~TMEClawToolForm() {
  if (Frame) Frame->PreviewSample(nullptr);
}

void TMEClawToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  StoreSettings(false);
}

void TMEClawToolForm::Process(TWAVSample& sample, int32_t first, int32_t last) {
  if (sample.IsEmpty()) return;
  TWaitCursorScope wait;
  const bool own = Frame && &sample == Frame->Sample();
  const int32_t method = TMEStretchToolForm::MethodOf(StretchModeSelect->Value());
  // A compensation the stretcher cannot make leaves the audio uncut.
  if (TimeMulWheel->Value() > 0 && method > 0) {
    // Tried before the first cut, because the real stretch runs when the cuts are already made.
    // Method 0 needs no trial, as Compensate resamples for it.
    TTimeStretcher probe;
    if (probe.Init(256, sample.Channels, sample.SampleRate, method) != 0) {
      if (Frame) Frame->DoShowHint(kStretchFailedHint);
      return;
    }
  }
  // Taken now, since last moves with every cut.
  const bool whole = first == 0 && last == sample.Length - 1;
  if (!sample.LoadMappedData()) return;
  sample.ConvertFormat(sample.Channels, kSampleFloat32, false, false);
  const double fpb = ClawFramesPerBeat(sample);
  const int32_t xf = std::max<int32_t>(int32_t(std::lround(sample.MsToSamples(kClawCrossfadeMs))), 1);
  TWAVSample tail(sample.Channels, kSampleFloat32, xf, true);
  tail.SampleRate = sample.SampleRate;

  const double period = PeriodBeats(UnitSelect->Value());
  int32_t d = 4, k = 0;
  TrashPart(TrashSelect->Value(), d, k);
  const double q = period / d;
  // The beat at which a removed part ends: the grid origin moved back by k parts.
  double o = (Frame ? Frame->TimeToFrames(Frame->TimeAxis.GridOrigin) / fpb : 0) - k * q;
  // A preview copy starts at the selection's start.
  if (!own && Frame && Frame->HasSelection()) o -= Frame->TimeToFrames(Frame->SelStart) / fpb;
  // Shifts the position by whole periods into the range above -period up to 0, so the walk starts
  // at or before the sample's first frame. With a period of 1, 2.25 becomes -0.75. Parts that end
  // before the selection come out empty below and are skipped.
  double t = o - std::ceil(o / period) * period;
  // The shortening to make up for: removing one of 4 parts leaves 3/4, so the factor is 4/3. The
  // table has no d below 2, which keeps the divisor above zero.
  const double factor = double(d) / (d - 1);
  // A marker attracts a cut from less than half a part away. At 120 BPM and 44100 Hz a quarter of
  // a beat is 5512.5 frames, so the reach is 2756.
  const int32_t snap = SnapBox->Checked() ? int32_t(std::lround(fpb * q / 2)) : -1;

  ThreadProgress.Caption = "Warping...";
  const int32_t total = int32_t(std::lround((last - first + 1) / (fpb * period)));
  int32_t count = 0;
  bool lastPass = false;
  do {
    int32_t w = int32_t(std::lround((t - q) * fpb)), v = int32_t(std::lround(t * fpb));
    if (snap > 0) {
      int32_t best = snap, at = -1;
      for (const TWAVRegion& r : sample.Regions)
        if (std::abs(r.RegionStart - v) < best) {
          best = std::abs(r.RegionStart - v);
          at = r.RegionStart;
        }
      // Both ends move by the same distance, so snapping keeps the part's length.
      if (at >= 0) {
        w += at - v;
        v = at;
      }
    }
    w = std::max(w, first);
    v = std::min(v - 1, last);
    lastPass = v >= last;
    if (w <= v) {
      // The end of the removed part, which runs on seamlessly into the audio after the cut.
      for (int32_t i = 0; i < xf; ++i)
        for (int c = 0; c < sample.Channels; ++c) {
          // Copied before the deletion, which would take these frames away.
          const int32_t f = v - xf + 1 + i;
          tail.SetValue(i, c, f >= 0 && f < sample.Length ? sample.GetValue(f, c) : 0.f);
        }
      const bool locked = sample.LockRegions;
      sample.LockRegions = false;
      sample.DeleteFrames(w, v, false);
      sample.LockRegions = locked;
      const int32_t n = v - w + 1;
      last -= n;
      // Later audio has moved forward by n frames, so the position follows. With period 1 and a
      // quarter cut at beat 1, t drops to 0.75 and the next cut ends at 1.75, where the old beat 2
      // now lies. Using n also covers parts clipped by the selection.
      t -= n / fpb;
      const int32_t a = std::max(w - xf, first), b = std::max(w - 1, first);
      const int32_t frames = b - a + 1;
      for (int32_t i = 0; i < frames && a + i < sample.Length; ++i) {
        const double x = (i + 1.0) / (frames + 1.0);
        // Falls from near 1 to near 0 along a cosine, with 0.5 at x = 0.5: the audio before the
        // cut fades out while the end of the removed part fades in.
        const double g = 1 - (std::cos((1 - x) * std::numbers::pi) + 1) / 2;
        for (int c = 0; c < sample.Channels; ++c)
          sample.SetValue(a + i, c, float(sample.GetValue(a + i, c) * g + tail.GetValue(i, c) * (1 - g)));
      }
      if (ThreadProgress.OnProgress) ThreadProgress.OnProgress(this, count, total);
      ++count;
    }
    t += period;
  } while (!lastPass && last >= first);
  // The same beats now take less time: 120 BPM with a quarter removed becomes 160.
  if (whole && sample.Tempo > 0) sample.Tempo *= factor;
  sample.InvalidateCache();

  // The slider scales the part of the factor above 1: for 4/3, 500 gives about 1.167 and 1000 the
  // full 4/3. Compensate updates last, which the selection below relies on.
  if (TimeMulWheel->Value() > 0 && last >= first)
    Compensate(sample, first, last, (factor - 1) * TimeMulWheel->Value() / 1000 + 1, whole);
  if (own && Frame->HasSelection())
    Frame->SetSelection(Frame->FramesToTime(first), Frame->FramesToTime(double(last) + 1));
  if (Frame) Frame->DoShowHint("");
}

void TMEClawToolForm::Compensate(TWAVSample& sample, int32_t first, int32_t& last, double c, bool whole) {
  const bool own = Frame && &sample == Frame->Sample();
  const int32_t srcLen = last - first + 1;
  const int32_t method = TMEStretchToolForm::MethodOf(StretchModeSelect->Value());
  double pitch = 1;
  if (method > 0)
    ClampStretchFactors(c, pitch);
  else
    c = std::clamp(c, 0.01, 100.0);
  // The length is rounded to whole frames and the factor derived from it again, so that stretch,
  // resampling and tempo agree with the real length.
  const int32_t outLen = std::max<int32_t>(int32_t(std::lround(srcLen * c)), 1);
  c = double(outLen) / srcLen;
  if (own) Frame->ClickFreeEdges(0xF41, &sample, first, last);
  TWAVSample out;
  // Works into a separate sample, so a failure returns with the cut audio still in place. Method 0
  // passes a factor of 1 here and gets its length from the resampling below.
  if (!StretchFramesInto(sample, first, last, out, outLen, method > 0 ? c : 1, method, pitch, 128, 1)) {
    if (own) Frame->ClickFreeEdges(0x642, &sample, first, last);
    if (Frame) Frame->DoShowHint(kStretchFailedHint);
    return;
  }
  if (method == 0) {
    ThreadProgress.Caption = "Resampling...";
    out.Resample(9, c);
  }
  const bool locked = sample.LockRegions;
  sample.LockRegions = false;
  // The old range makes way for silence of the result's length, into which the result is then put.
  // last is the caller's variable.
  sample.DeleteFrames(first, last, false);
  last = first + out.Length - 1;
  sample.InsertSilence(first, last);
  sample.LockRegions = locked;
  if (own) Frame->ClickFreeEdges(0x640, &sample, first, last);
  if (own && Frame->ClickFree && method > 0 && out.Length > 0) {
    const int32_t n = std::clamp<int32_t>(int32_t(std::lround(out.MsToSamples(kClawEdgeFadeMs))), 1, out.Length);
    out.Fade(0, n - 1, 0, 4, 1, 0);
    out.Fade(out.Length - n, out.Length - 1, 0, 4, 0, 1);
  }
  int32_t at = first, end = -1;
  sample.InsertSample(out, at, 2, end);
  // Undoes the tempo rise of the cuts: 160 divided by 4/3 is 120 again.
  if (whole && sample.Tempo > 0) sample.Tempo /= c;
  sample.InvalidateCache();
}

void TMEClawToolForm::Apply(bool process, bool saveUndo) { ProcessSelection("claw machine", process, saveUndo); }

void TMEClawToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({UnitSelect, TrashSelect, SnapBox, TimeMulWheel, StretchModeSelect}, save, file);
}

void TMEClawToolForm::ResetBtnClick(TObject*) {
  for (TQuickCombo* c : {UnitSelect, TrashSelect, StretchModeSelect}) c->SetValue(c->DefaultValue(), true);
  TimeMulWheel->ResetToDefault();
  SnapBox->SetChecked(true);
}

void TMEClawToolForm::TimeMulWheelChange(TObject*) {
  if (Frame) Frame->DoShowHint(ToolNumberText(TimeMulWheel->Value() / 10.0) + "%");
}

}  // namespace kw
