/*
 * Shortens a sample's loop from the front to a whole number of pitch periods, smooths the jump
 * back and optionally blurs the loop. TuneLoop does the audio work on plain arguments, while the
 * form supplies the loop, the root period and the wheel values. Init copies the untouched sample
 * and runs once; later wheel changes restart a timer, whose tick calls Apply. Apply restores the
 * copy before each run, so results never build up on one another.
 */
#include "ui/sampleeditor/tools/MELoopToolForm.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/TensionCurve.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickTimer.h"
#include "gui/controls/VectorSlider.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEWAVPropForm.h"

namespace kw {

namespace {

// Indexed by the snap wheel: 0 and 1 mean no period snap, and 5 means multiples of 8 periods.
constexpr int32_t kSnapPeriods[8] = {0, 0, 1, 2, 4, 8, 16, 32};

// Exponential scale from 0 at the wheel's centre to 1000 at its ends; 250 gives about 4.6. The
// sign is dropped here, so a caller with a signed wheel must put it back.
double WheelTension(int32_t value) { return std::pow(1001.0, std::abs(value) / 1000.0) - 1; }

}  // namespace

double LoopBlurWeight(double x, int32_t scale) {
  const double t = WheelTension(scale);
  return TensionCurveAt(x, scale < 0 ? -t : t);
}

// Returns the given start and no crossfade when the sample is empty or its data cannot be loaded.
// Otherwise the loop end stays fixed, apart from clamping into the sample, and only the start
// moves.
TLoopTuneResult TuneLoop(TWAVSample& s, int32_t loopStart, int32_t loopEnd, double period,
                         const TLoopTuneSettings& p) {
  TLoopTuneResult r{loopStart, 0};
  if (s.IsEmpty() || !s.LoadMappedData()) return r;
  // Must come before the data pointer is taken below, since the rest reads and writes the frames
  // as floats.
  s.ConvertFormat(s.Channels, kSampleFloat32, false, false);
  loopEnd = std::clamp(loopEnd, 0, s.Length - 1);
  loopStart = std::clamp(loopStart, 0, loopEnd);
  const int32_t snap = kSnapPeriods[std::clamp(p.Snap, 0, 7)];
  // A root note without a positive period snaps to frames.
  const double step = snap == 0 || !(period > 0) ? 1.0 : snap * period;
  s.SetLoop(loopStart, loopEnd);
  const double length = double(loopEnd) - loopStart + 1;
  // Example: loop 1000..10999, Crossfade 2500, period 100 and snap 5. Of 10000 frames 7500 would
  // stay; the step is 800, so 7200 are kept and the start becomes 3800. If not even one step fits,
  // the clamp below leaves a loop of one frame at loopEnd.
  double keep = length - length / 10000 * p.Crossfade;
  keep = std::trunc(keep / step) * step;
  const int64_t kept = std::llround(keep);
  const int32_t start = int32_t(std::clamp<int64_t>(int64_t(loopEnd) - kept + 1, 0, loopEnd));
  s.Loop.RegionStart = start;
  r.Start = start;
  // A loop from the sample's first frame has no audio of its own before it to blend in.
  const int32_t xf = loopStart == 0 ? 0 : std::min(loopEnd - start, start - loopStart);
  r.Crossfade = std::max(xf, 0);
  const int ch = s.Channels;
  float* data = reinterpret_cast<float*>(s.Data);
  if (xf > 0) {
    TTensionCurveD curve;
    SetTension(curve, WheelTension(p.Tension));
    // Walks back from the loop's last frame. Near h = 1 the frame just before the new start
    // dominates, so the wrap from loopEnd to start continues as the original audio did; towards h
    // = xf the loop's own audio takes over. Halfway, a is 0.5 and both weights are equal. Since xf
    // is at most start - loopStart and loopEnd - start, reads stay at or after loopStart and
    // writes stay inside the loop.
    for (int32_t h = 1; h < xf; ++h) {
      const double a = (std::cos((1 - double(h) / xf) * std::numbers::pi) + 1) / 2;
      const float ka = float(TensionCurveValue(curve, a)), kb = float(TensionCurveValue(curve, 1 - a));
      float* end = data + size_t(loopEnd + 1 - h) * ch;
      const float* pre = data + size_t(start - h) * ch;
      for (int c = 0; c < ch; ++c) end[c] = end[c] * ka + pre[c] * kb;
    }
  }
  const int32_t order = p.BlurOrder;
  if (order > 1) {
    const int64_t frames = int64_t(loopEnd) - start + 1;
    const int64_t n = frames * ch, pre = int64_t(ch) * r.Crossfade;
    // Holds the crossfade-length pre-roll followed by the whole loop, with channels interleaved. A
    // separate buffer is needed because every copy reads the loop as it was before blurring.
    std::vector<float> b(size_t(n + pre), 0.0f);
    double d = double(frames) / order;
    // Delays are whole steps, which keeps the copies in phase: 7200 frames and order 5 give 1440,
    // cut to 800 with a step of 800.
    d = std::trunc(d / step) * step;
    double total = 0;
    // The weights are summed first so that g can scale them to a total of 1.
    for (int32_t h = 0; h < order; ++h) total += LoopBlurWeight(1 - double(h) / order, p.BlurScale);
    const double g = total != 0 ? 1 / total : 0;
    const float* loop = data + size_t(start) * ch;
    for (int32_t h = 0; h < order; ++h) {
      const float w = float(LoopBlurWeight(1 - double(h) / order, p.BlurScale) * g);
      const int64_t shift = pre + int64_t(ch) * std::llround(h * d);
      // Each copy is the loop rotated by h x d frames; the values before the loop start are
      // the loop's own circular pre-roll.
      int64_t src = ((-shift) % n + n) % n;
      // In runs up to the loop's end and on from its start, so that each run is one plain pass.
      for (int64_t e = 0; e < n + pre;) {
        const int64_t run = std::min(n - src, n + pre - e);
        float* out = b.data() + e;
        const float* in = loop + src;
        for (int64_t i = 0; i < run; ++i) out[i] += in[i] * w;
        e += run;
        src = 0;
      }
    }
    // Brings the blurred result back to the loop's peak from before the blur, then applies Amp,
    // where 128 is unity. A silent result takes the factor 1 to avoid dividing by zero.
    float peakLoop = 0, peakB = 0;
    for (int64_t i = 0; i < n; ++i) peakLoop = std::max(peakLoop, std::fabs(loop[i]));
    for (float v : b) peakB = std::max(peakB, std::fabs(v));
    const float gain = float(p.Amp) * (peakB > 0 ? peakLoop / peakB : 1.0f) / 128;
    for (float& v : b) v *= gain;
    std::copy(b.begin() + pre, b.end(), data + size_t(start) * ch);
    const int32_t f = int32_t(pre / ch);
    // Blends the blurred pre-roll into the audio before the start, so playback enters the blurred
    // loop without a jump: next to the start it is nearly all blur, f frames earlier nearly all
    // original. Without a crossfade nothing is blended.
    for (int32_t h = 1; h < f; ++h) {
      const float o = float(h) / f;
      float* v = data + size_t(start - h) * ch;
      for (int c = 0; c < ch; ++c) v[c] = v[c] * o + b[size_t(pre - int64_t(ch) * h + c)] * (1 - o);
    }
  }
  s.InvalidateCache();
  return r;
}

TMELoopToolForm::TMELoopToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MELoopToolForm");
  SetCaption("Loop tuner");
  AddLabel("Length", 0, 0, 70);
  CFWheel = AddSlider("CFWheel", 0, 5000, 2500, 70, 0, 220);
  CFWheel->Tag = 0;
  AddLabel("tension", 0, 28, 70);
  TensionWheel = AddSlider("TensionWheel", 0, 1000, 250, 70, 28, 220);
  AddLabel("snap", 0, 56, 70);
  SnapWheel = AddSlider("SnapWheel", 1, 7, 5, 70, 56, 220);
  SnapWheel->Tag = 1;
  SnapWheel->SetHint("|^^See middle note^Period snap");
  AddLabel("Order", 0, 92, 70);
  BlurOrderWheel = AddSlider("BlurOrderWheel", 1, 25, 5, 70, 92, 220);
  BlurOrderWheel->Tag = 2;
  // Opens with the blur off, as TuneLoop blurs only for an order above 1.
  BlurOrderWheel->SetValue(1, false);
  AddLabel("scale", 0, 120, 70);
  BlurWheel = AddSlider("BlurWheel", -1000, 1000, 0, 70, 120, 220);
  BlurWheel->Tag = 3;
  BlurWheel->SetValue(-250, false);
  AddLabel("amp", 0, 148, 70);
  AmpWheel = AddSlider("AmpWheel", 64, 192, 128, 70, 148, 220);
  AmpWheel->Tag = 4;
  for (TVectorSlider* w : {CFWheel, TensionWheel, SnapWheel, BlurOrderWheel, BlurWheel, AmpWheel})
    w->OnChange = MakeNotify<&TMELoopToolForm::CFWheelRelease>(this);
  UpdateTimer = new TQuickTimer(this);
  UpdateTimer->SetInterval(50);
  UpdateTimer->SetEnabled(false);
  UpdateTimer->OnTimer = MakeNotify<&TMELoopToolForm::UpdateTimerTimer>(this);
  AddButtonRow(false);
  SetContentSize(300, 176);
}

TMELoopToolForm::~TMELoopToolForm() { UpdateTimer->SetEnabled(false); }

TLoopTuneSettings TMELoopToolForm::Settings() const {
  return {CFWheel->Value(),        TensionWheel->Value(), SnapWheel->Value(),
          BlurOrderWheel->Value(), BlurWheel->Value(),    AmpWheel->Value()};
}

// Takes the loop from the sample's own region if there is one, otherwise from the selection. The
// copy, the bounds, the period and the stored wheel values must all be ready before the closing
// Apply, which uses them.
void TMELoopToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  TWAVSample& s = *frame->Sample();
  SetCaption("Loop tuner - " + TMEWAVPropForm::NoteName(std::clamp(s.RootNote, 0, 127)));
  s.LoadMappedData();
  fCopy = std::make_unique<TWAVSample>(s, true);
  fSelStart = frame->SelStart;
  fSelEnd = frame->SelEnd;
  if (s.Loop.RegionStart >= 0) {
    LoopStart = s.Loop.RegionStart;
    LoopEnd = s.GetRegionEnd(-1);
  } else {
    frame->GetSelectionFrames(LoopStart, LoopEnd);
  }
  frame->ZoomTime(frame->FramesToTime(LoopStart), frame->FramesToTime(double(LoopEnd) + 1));
  frame->Dispatch(2, 0, 0);
  frame->Dispatch(0, 0, 1);
  frame->Dispatch(1, 0, 1);
  Period = s.GetRootPeriod();
  StoreSettings(false);
  Apply(true, false);
}

// With process false this only puts back the original audio and selection. The undo step is saved
// after that restore and before tuning, so it records the untouched sample.
void TMELoopToolForm::Apply(bool process, bool saveUndo) {
  if (!Frame || !Frame->Sample() || !fCopy) return;
  TWAVSample& s = *Frame->Sample();
  Frame->BeginUpdate(MEUpdate_All);
  s.CopyFrom(*fCopy, kCopyEverything);
  Frame->SetSelection(fSelStart, fSelEnd);
  if (saveUndo) Frame->SaveAudioUndo("tune loop", 0);
  if (process) {
    TWaitCursorScope wait;
    Last = TuneLoop(s, LoopStart, LoopEnd, Period, Settings());
    Frame->SetSelection(Frame->FramesToTime(Last.Start), Frame->FramesToTime(double(LoopEnd) + 1));
  }
  Frame->RefreshMetrics();
  Frame->EndUpdate(true);
}

void TMELoopToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({CFWheel, TensionWheel, SnapWheel, BlurOrderWheel, BlurWheel, AmpWheel}, save, file);
}

void TMELoopToolForm::ResetBtnClick(TObject*) {
  for (TVectorSlider* w : {CFWheel, TensionWheel, SnapWheel, BlurOrderWheel, BlurWheel, AmpWheel}) w->ResetToDefault();
  CFWheelRelease(nullptr);
}

// Disabling and enabling the timer restarts its interval, so a quick series of changes leads to
// one run. A null sender, as from ResetBtnClick, still schedules the run but shows no hint.
void TMELoopToolForm::CFWheelRelease(TObject* sender) {
  UpdateTimer->SetEnabled(false);
  UpdateTimer->SetEnabled(true);
  if (!Frame || !sender) return;
  auto* w = static_cast<TVectorSlider*>(sender);
  const int32_t v = w->Value();
  std::string hint;
  switch (w->Tag) {
    case 0: hint = ToolNumberText(v / 100.0) + "%"; break;
    case 1: hint = v <= 1 ? "None" : std::to_string(kSnapPeriods[std::clamp(v, 0, 7)]) + "x"; break;
    // Order counts the undelayed copy too, so the hint shows one less: the number of delayed
    // copies.
    case 2: hint = v <= 1 ? "None" : std::to_string(v - 1); break;
    case 3: hint = ToolNumberText(v / 10.0) + "%"; break;
    case 4: hint = std::to_string(v * 100 / 128) + "%"; break;
    default: break;
  }
  Frame->DoShowHint(hint);
}

void TMELoopToolForm::UpdateTimerTimer(TObject*) {
  // Makes the timer fire once per change instead of repeating every 50 ms.
  UpdateTimer->SetEnabled(false);
  Apply(true, false);
}

}  // namespace kw
