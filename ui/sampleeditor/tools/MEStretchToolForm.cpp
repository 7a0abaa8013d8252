/*
 * Gives a range of frames a new length and pitch, or fits the clipboard's audio to that range, by
 * resampling or through TTimeStretcher. Process turns the controls into a time and a pitch factor,
 * has StretchFramesInto build the result in a separate sample, and only then makes room in the
 * target and inserts it. SetVariant belongs before Init, since Init and Process both branch on the
 * variant. Process may also be given a sample other than the frame's own; the frame's selection
 * and click-free edges are then left alone.
 */
#include "ui/sampleeditor/tools/MEStretchToolForm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/DSP_Stretching.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

const char* const kStretchFailedHint = "Stretching failed: the time-stretching library is missing or refused the method";

namespace {

// Indexed by the selector's value, with the two heading rows of FillMethods not counted: value 0
// is "Resample", 1 is "e3 generic" and 3 is "e2 generic", method 6.
constexpr int32_t kStretchMethods[] = {0, 1, 2, 6, 7, 8, 9};
constexpr double kStretchEdgeFadeMs = 25;

// 10000 wheel steps are one doubling: 0 gives 1, 10000 gives 2 and -20000 gives 0.25.
double StretchWheelFactor(int32_t value) { return std::exp2(value / 10000.0); }
// Both parts are summed in cents, 1200 to the octave: 7 semitones and -50 cents make 650 cents, a
// factor of about 1.456.
double StretchSemitoneFactor(int32_t coarse, int32_t fine) { return std::exp2((coarse * 100.0 + fine) / 1200.0); }

// A region of the source range at its place in the output; a start outside the range drops it.
void MoveStretchedRegion(TWAVRegion& r, int32_t first, int32_t last, double factor) {
  // A start of -1 marks the region as dropped; StretchFramesInto tests for it on the loop.
  if (r.RegionStart < first || r.RegionStart > last) {
    r.RegionStart = -1;
    return;
  }
  r.RegionStart = int32_t(std::lround((r.RegionStart - first) * factor));
  // The end is inclusive, so the exclusive end is scaled and one taken off again. With first 1000
  // and factor 2, a region 1500..1999 becomes 1000..1999, twice its 500 frames. The no-end marker
  // must pass through unscaled.
  if (r.RegionEnd != kRegionNoEnd) r.RegionEnd = int32_t(std::lround((double(r.RegionEnd) - first + 1) * factor)) - 1;
}

}  // namespace

std::string PitchStepHint(int32_t value, bool semitones) {
  // Zero counts as positive and singular, giving "+0 semitone".
  std::string s = (value >= 0 ? "+" : "") + std::to_string(value) + (semitones ? " semitone" : " cent");
  if (std::abs(value) > 1) s += "s";
  return s;
}

int32_t TMEStretchToolForm::MethodOf(int32_t selectValue) {
  // The clamp keeps a value outside the table, such as one from stored settings, on its first or
  // last method.
  return kStretchMethods[std::clamp(selectValue, 0, int32_t(std::size(kStretchMethods)) - 1)];
}

void TMEStretchToolForm::FillMethods(TQuickCombo* select, bool lowerHeadings) {
  // Rows and hints are parallel lists of nine; the headings start with a dash and carry an empty
  // hint to keep the two aligned.
  const char* const rows[] = {"Resample",   lowerHeadings ? "-elastique" : "-Elastique", "e3 generic",
                              "e3 mono",    lowerHeadings ? "-legacy elastique" : "-Legacy elastique",
                              "e2 generic", "e2 transient", "e2 mono", "e2 speech"};
  const char* const hints[] = {"Basic resampling", "", "elastique version 3, default mode",
                               "elastique version 3, monophonic mode", "", "elastique version 2, default mode",
                               "elastique version 2, transient mode", "elastique version 2, monophonic mode",
                               "elastique version 2, speech mode"};
  select->Items().Clear();
  select->Hints().Clear();
  for (const char* r : rows) select->Items().Add(r);
  for (const char* h : hints) select->Hints().Add(h);
  // Value 1 is method 1, "e3 generic", the same value ResetBtnClick returns to.
  select->SetDefaultValue(1);
  select->SetValue(1, false);
}

TMEStretchToolForm::TMEStretchToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEStretchToolForm");
  SetCaption("Time stretcher / pitch shifter");
  AddLabel("Method", 0, 0, 70);
  StretchModeSelect = AddCombo("StretchModeSelect", {}, 1, 70, 0, 160);
  FillMethods(StretchModeSelect, false);
  StretchModeSelect->SetHint("|Stretching method");
  StretchModeSelect->OnChange = MakeNotify<&TMEStretchToolForm::StretchModeSelectChange>(this);

  TimePanel = AddLabel("Amount", 0, 30, 120);
  TimeLabel = AddLabel("length", 0, 54, 240);
  AddLabel("Time", 0, 86, 50);
  TimeMulWheel = AddWheel("TimeMulWheel", -20000, 20000, 0, 50, 78);
  // The tags tell CFWheelRelease which hint to show and whether to cast to a slider or a wheel, so
  // they must match the control's type.
  TimeMulWheel->Tag = 3;
  TimeEdit = AddEdit("TimeEdit", 100, 86, 90, true);
  TimeEdit->SetHint("|Time stretch absolute length");
  // Enter in the field accepts the dialog with the length typed.
  TimeEdit->SetOptions(TimeEdit->Options() | qmNoUnfocus);
  AddLabel("ms", 194, 86, 30);
  AddLabel("Pitch", 0, 128, 50);
  PitchCoarseWheel = AddSlider("PitchCoarseWheel", -12, 12, 0, 50, 128, 180);
  PitchCoarseWheel->Tag = 0;
  PitchFineWheel = AddSlider("PitchFineWheel", -100, 100, 0, 50, 154, 180);
  PitchFineWheel->Tag = 1;
  PitchMulWheel = AddWheel("PitchMulWheel", -20000, 20000, 0, 240, 132);
  PitchMulWheel->Tag = 2;
  InsBox = AddCheck("InsBox", "Insert", 0, 186, 120);
  InsBox->SetChecked(true);
  InsBox->SetHint("|Insert or paste over");

  FormantPanel = AddLabel("Formant preservation", 0, 218, 200);
  FPCoarseWheel = AddSlider("FPCoarseWheel", -12, 12, 0, 50, 242, 180);
  FPCoarseWheel->Tag = 4;
  FPCoarseWheel->SetHint("|Envelope factor coarse (semitones)");
  FPFineWheel = AddSlider("FPFineWheel", -100, 100, 0, 50, 268, 180);
  FPFineWheel->Tag = 5;
  FPFineWheel->SetHint("|Envelope factor fine (cents)");
  FPMulWheel = AddWheel("FPMulWheel", -20000, 20000, 0, 240, 246);
  FPMulWheel->Tag = 6;
  FPMulWheel->SetHint("|Envelope factor multiplicator");
  FPOrderWheel = AddWheel("FPOrderWheel", 8, 512, 128, 290, 246);
  FPOrderWheel->Tag = 7;
  CopyFromPitchBtn = AddButton("CopyFromPitchBtn", "Copy from pitch", 0, 296, 130);
  CopyFromPitchBtn->OnClick = MakeNotify<&TMEStretchToolForm::CopyFromPitchBtnClick>(this);
  // The pauses sit at the factors 0.5, 1 and 2.
  for (TVectorWheel* w : {TimeMulWheel, PitchMulWheel, FPMulWheel}) w->SetPauses({-10000, 0, 10000});
  for (TVectorWheel* w : {TimeMulWheel, PitchMulWheel, FPMulWheel, FPOrderWheel})
    w->OnChange = MakeNotify<&TMEStretchToolForm::CFWheelRelease>(this);
  for (TVectorSlider* s : {PitchCoarseWheel, PitchFineWheel, FPCoarseWheel, FPFineWheel})
    s->OnChange = MakeNotify<&TMEStretchToolForm::CFWheelRelease>(this);
  AddButtonRow(true);
  SetContentSize(340, 320);
  // Sets the formant controls' enabled state for the default method; it comes last because it
  // touches controls created above.
  StretchModeSelectChange(nullptr);
}

TMEStretchToolForm::~TMEStretchToolForm() {
  if (Frame) Frame->PreviewSample(nullptr);
}

void TMEStretchToolForm::SetVariant(int32_t variant) {
  Variant = variant;
  // The other variant keeps the name, caption and undo text it was built with.
  if (variant != 1) return;
  SetCaption("Paste stretch");
  SetName("MEPasteStretchToolForm");
  UndoText = "paste stretch";
  ClipSample = std::make_unique<TWAVSample>();
  // An empty clipboard gives an empty source.
  if (!TWAVSample::ClipboardHasAudio() || ClipSample->PasteFromClipboard() != 0) ClipSample->Clear(false);
  // Converted to float here because Process hands the clip to StretchFramesInto as its source, and
  // that reads 32-bit float frames.
  if (ClipSample->LoadMappedData())
    ClipSample->ConvertFormat(ClipSample->Channels, kSampleFloat32, false, false);
}

void TMEStretchToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  // Loaded before the next call, so the formant controls follow the stored method rather than the
  // default.
  StoreSettings(false);
  StretchModeSelectChange(nullptr);
  // The higher of the two rates wins: a clip with the lower rate is brought up to the sample's
  // here, while one with the higher rate is left for Process, which converts the sample instead.
  if (Variant == 1 && ClipSample && frame->Sample() && ClipSample->SampleRate < frame->Sample()->SampleRate) {
    const double rate = frame->Sample()->SampleRate;
    ThreadProgress.Caption = "Resampling to " + std::to_string(std::llround(rate)) + "Hz";
    ClipSample->SetSampleRate(9, rate);
    frame->DoShowHint("");
  }
  if (Variant == 1) {
    fReference = ClipSample ? ClipSample->Length : 0;
  } else {
    // The range 0..-1 counts as zero frames if the call leaves it untouched.
    int32_t first = 0, last = -1;
    frame->GetSelectionFrames(first, last);
    fReference = last - first + 1;
  }
  const double rate = frame->Sample() ? frame->Sample()->SampleRate : 44100;
  // The clip may still run at a different rate from the sample, so its frames are turned into
  // milliseconds at its own rate.
  const double rateOfReference = Variant == 1 && ClipSample ? ClipSample->SampleRate : rate;
  TimeLabel->SetCaption(std::string("length \xEE\x96\xA0 (") +
                        std::to_string(std::llround(fReference * 1000.0 / rateOfReference)) + "ms)");
}

// Builds the result in `out` and leaves the source frames unmodified. The source must already be
// 32-bit float, since its frames are copied or stretched without conversion.
bool StretchFramesInto(TWAVSample& source, int32_t first, int32_t last, TWAVSample& out, int32_t outLength,
                       double factor, int32_t method, double pitch, int32_t formantOrder, double formantFactor) {
  const int32_t srcLen = last - first + 1;
  TTimeStretcher stretcher;
  // Started before `out` is cleared, so a refused method leaves the output sample as it was.
  if (method > 0 && stretcher.Init(256, source.Channels, source.SampleRate, method) != 0) return false;
  out.Clear(false);
  out.SetFormatInfo(source.Channels, kSampleFloat32);
  // Method 0 keeps the source length because the caller resamples afterwards; the others write
  // their final length directly.
  if (!out.SetLength(method > 0 ? outLength : srcLen, true)) return false;
  out.CopyFrom(source, kCopyRate | kCopyLoop | kCopyRegions | kCopyTempo);
  // The regions arrive with the positions they had in the source, so they are shifted to the start
  // of the range and scaled here.
  for (TWAVRegion& r : out.Regions) MoveStretchedRegion(r, first, last, factor);
  MoveStretchedRegion(out.Loop, first, last, factor);
  if (out.Loop.RegionStart < 0) out.Loop = TWAVRegion();
  out.CheckRegions(false, false, kCheckAllRegions);
  if (method == 0) {
    // The shift turns a frame count into bytes, which holds only while source and output share
    // channel count and sample type.
    std::memcpy(out.Data, source.GetFramePtr(first), size_t(srcLen) << out.FrameShift);
    return true;
  }
  ThreadProgress.Caption = "Stretching...";
  // The same two methods for which StretchModeSelectChange enables the formant controls.
  if (method == 1 || method == 6) stretcher.SetFormant(formantOrder, formantFactor);
  stretcher.ProgressOffset = 0;
  stretcher.ProgressTotal = outLength;
  stretcher.Stretch(source.GetFramePtr(first), reinterpret_cast<float*>(out.Data), srcLen, outLength, pitch,
                    source.Channels, kSampleFloat32);
  return true;
}

void TMEStretchToolForm::Process(TWAVSample& sample, int32_t first, int32_t last) {
  const bool paste = Variant == 1;
  // An empty sample can still receive a paste, but offers nothing to stretch.
  if (sample.IsEmpty() && !paste) return;
  TWaitCursorScope wait;
  // Tells an edit of the frame's own sample from work on another one; selection and edge handling
  // below depend on it.
  const bool own = Frame && &sample == Frame->Sample();
  const int32_t method = MethodOf(StretchModeSelect->Value());
  // A stretcher that cannot start leaves everything as it was: checked before anything moves.
  if (method > 0) {
    TTimeStretcher probe;
    // An empty paste target may have no channels, and the probe needs at least one.
    if (probe.Init(256, std::max<int32_t>(sample.Channels, 1), sample.SampleRate, method) != 0) {
      if (Frame) Frame->DoShowHint(kStretchFailedHint);
      return;
    }
  }
  if (!sample.LoadMappedData()) return;
  sample.ConvertFormat(sample.Channels, kSampleFloat32, false, false);

  TWAVSample* source = &sample;
  // `a` is the length that a typed time or a fitted selection is measured against; it can differ
  // from the number of frames processed.
  int32_t srcFirst = first, srcLast = last, a = last - first + 1;
  // Declared outside the block below because `source` may point to it for the rest of the method.
  TWAVSample empty;
  if (paste) {
    TWAVSample& clip = ClipSample ? *ClipSample : empty;
    if (clip.SampleRate != sample.SampleRate && sample.SampleRate > 0 && sample.Length > 0) {
      // Taken before the resampling changes the sample's rate. From 22050 to 44100 the ratio is 2,
      // so a range starting at frame 1000 then starts at 2000.
      const double ratio = clip.SampleRate / sample.SampleRate;
      ThreadProgress.Caption = "Resampling to " + std::to_string(std::llround(clip.SampleRate)) + "Hz";
      sample.SetSampleRate(9, clip.SampleRate);
      first = std::clamp(int32_t(std::lround(first * ratio)), 0, std::max(sample.Length - 1, 0));
      last = std::clamp(int32_t(std::lround(last * ratio)), first, std::max(sample.Length - 1, first));
    }
    source = &clip;
    srcFirst = 0;
    srcLast = clip.Length - 1;
    a = clip.Length;
  } else if (!own && Frame) {
    // Another sample may hold just a part of the selection, so the typed length is still related
    // to the whole. With 88200 frames selected at 44100 Hz, 1000 ms gives 0.5, and a piece of
    // 22050 frames becomes 11025.
    int32_t f = 0, l = -1;
    Frame->GetSelectionFrames(f, l);
    a = l - f + 1;
  }
  const int32_t srcLen = srcLast - srcFirst + 1;
  if (srcLen < 1 || a < 1) {
    if (Frame) Frame->DoShowHint("");
    return;
  }

  double time = StretchWheelFactor(TimeMulWheel->Value());
  double ms = 0;
  // A typed length takes precedence over fitting the selection, and the wheel still multiplies
  // either. 500 ms at 44100 Hz is 22050 frames; over a range of 44100 with the wheel at 2 the
  // factor is 1.
  if (ParseToolNumber(TimeEdit->Text(), ms) && ms > 0)
    time = source->MsToSamples(ms) * time / a;
  else if (paste && Frame && Frame->HasSelection())
    time = (last - first + 1) * time / a;
  double pitch = StretchSemitoneFactor(PitchCoarseWheel->Value(), PitchFineWheel->Value()) * StretchWheelFactor(PitchMulWheel->Value());
  // Resampling has a single factor, so raising the pitch shortens the audio: time 1 and pitch 2
  // give 0.5.
  if (method > 0)
    ClampStretchFactors(time, pitch);
  else
    time = std::clamp(time / pitch, 0.01, 100.0);
  const int32_t outLen = std::max<int32_t>(int32_t(std::lround(srcLen * time)), 1);
  // Taken back from the rounded length so that regions and tempo match the frames really made: 3
  // frames at 0.5 round to 2, a factor of 0.667.
  time = double(outLen) / srcLen;

  if (own) Frame->ClickFreeEdges(0xF41, &sample, first, last);
  TWAVSample out;
  const double formant =
      StretchSemitoneFactor(FPCoarseWheel->Value(), FPFineWheel->Value()) * StretchWheelFactor(FPMulWheel->Value());
  // Method 0 passes a factor of 1 because its length changes only in the Resample below.
  if (!StretchFramesInto(*source, srcFirst, srcLast, out, outLen, method > 0 ? time : 1, method, pitch,
                         FPOrderWheel->Value(), formant)) {
    if (own) Frame->ClickFreeEdges(0x642, &sample, first, last);
    if (Frame) Frame->DoShowHint(kStretchFailedHint);
    return;
  }
  if (method == 0) {
    ThreadProgress.Caption = "Resampling...";
    out.Resample(9, time);
  }

  if (paste && InsBox->Checked() && own) {
    Frame->ClickFreeEdges(0x642, &sample, first, last);
    Frame->ClickFreeEdges(0x641, &sample, first - 1, first);
  }
  // The regions of the range come back scaled with the output; those after it follow the audio.
  const bool locked = sample.LockRegions;
  // Lifted while frames are removed and the gap is opened, and put back before the result is
  // inserted.
  sample.LockRegions = false;
  // The old range can go now because the result already lives in `out`.
  if (!paste) sample.DeleteFrames(first, last, false);
  // With Insert the gap takes the result's length; without it a stretch reopens just the length it
  // deleted. For a range of 1000 frames and a result of 1500 the gap is 1500 or 1000. A paste
  // without Insert opens none.
  if (InsBox->Checked()) last = first + out.Length - 1;
  if (!paste || InsBox->Checked()) sample.InsertSilence(first, last);
  sample.LockRegions = locked;
  if (own) Frame->ClickFreeEdges(0x640, &sample, first, last);
  if (own && Frame->ClickFree && method > 0 && out.Length > 0) {
    // Held to 1..Length so that a very short result still gets a valid fade; at 48000 Hz the 25 ms
    // are 1200 frames.
    const int32_t n = std::clamp<int32_t>(int32_t(std::lround(out.MsToSamples(kStretchEdgeFadeMs))), 1, out.Length);
    // An edge is faded only where other audio adjoins it, not at the sample's own start or end.
    if (first > 0) out.Fade(0, n - 1, 0, 4, 1, 0);
    if (last < sample.Length - 1) out.Fade(out.Length - n, out.Length - 1, 0, 4, 0, 1);
  }
  int32_t at = first, end = -1;
  sample.InsertSample(out, at, 2, end);
  // Only a stretch across the whole sample changes its tempo: twice the length turns 120 into 60.
  if (!paste && first == 0 && last == sample.Length - 1 && sample.Tempo > 0) sample.Tempo /= time;
  sample.InvalidateCache();
  // `last` is inclusive, so the selection ends at the time of the frame after it.
  if (own && (Frame->HasSelection() || paste))
    Frame->SetSelection(Frame->FramesToTime(first), Frame->FramesToTime(double(last) + 1));
  if (Frame) Frame->DoShowHint("");
}

void TMEStretchToolForm::Apply(bool process, bool saveUndo) { ProcessSelection(UndoText.c_str(), process, saveUndo); }

void TMEStretchToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  // TimeEdit is left out, so a typed length is not kept with the settings.
  StoreControlList({PitchCoarseWheel, PitchFineWheel, PitchMulWheel, TimeMulWheel, StretchModeSelect, InsBox,
                    FPCoarseWheel, FPFineWheel, FPMulWheel, FPOrderWheel},
                   save, file);
}

void TMEStretchToolForm::ResetBtnClick(TObject*) {
  for (TVectorWheel* w : {TimeMulWheel, PitchMulWheel, FPMulWheel, FPOrderWheel}) w->ResetToDefault();
  for (TVectorSlider* s : {PitchCoarseWheel, PitchFineWheel, FPCoarseWheel, FPFineWheel}) s->ResetToDefault();
  StretchModeSelect->SetValue(1, true);
  InsBox->SetChecked(true);
  // A length left in the field would override the time wheel just reset.
  TimeEdit->SetText("");
  StretchModeSelectChange(nullptr);
}

void TMEStretchToolForm::CopyFromPitchBtnClick(TObject*) {
  // Each pair has the same range, so the values carry over unscaled.
  FPCoarseWheel->SetValue(PitchCoarseWheel->Value(), true);
  FPFineWheel->SetValue(PitchFineWheel->Value(), true);
  FPMulWheel->SetValue(PitchMulWheel->Value(), true);
}

void TMEStretchToolForm::StretchModeSelectChange(TObject*) {
  // Only the generic modes keep the formants.
  const int32_t m = MethodOf(StretchModeSelect->Value());
  const bool formants = m == 1 || m == 6;
  for (TControl* c : std::initializer_list<TControl*>{FormantPanel, FPCoarseWheel, FPFineWheel, FPMulWheel,
                                                      FPOrderWheel, CopyFromPitchBtn})
    c->SetEnabled(formants);
}

void TMEStretchToolForm::CFWheelRelease(TObject* sender) {
  if (!Frame || !sender) return;
  const auto* c = static_cast<TControl*>(sender);
  const int32_t tag = int32_t(c->Tag);
  int32_t v = 0;
  // These four tags belong to sliders and the rest to wheels; the static casts rely on it.
  if (tag == 0 || tag == 1 || tag == 4 || tag == 5)
    v = static_cast<const TVectorSlider*>(sender)->Value();
  else
    v = static_cast<const TVectorWheel*>(sender)->Value();
  char buf[32];
  switch (tag) {
    case 0:
    case 4: Frame->DoShowHint(PitchStepHint(v, true)); break;
    case 1:
    case 5: Frame->DoShowHint(PitchStepHint(v, false)); break;
    // The order is shown as a frequency at a fixed 44100 Hz: 128 gives 345Hz. The lower bound of 1
    // avoids a division by zero.
    case 7: Frame->DoShowHint(std::to_string(std::lround(44100.0 / std::max(v, 1))) + "Hz"); break;
    default:
      // The remaining tags are the multiplier wheels, shown as a percentage: 5000 gives 141.42%.
      std::snprintf(buf, sizeof buf, "%.2f%%", StretchWheelFactor(v) * 100);
      Frame->DoShowHint(buf);
      break;
  }
}

}  // namespace kw
