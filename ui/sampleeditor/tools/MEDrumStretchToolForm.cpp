/*
 * Stretches and repitches drum audio slice by slice, optionally after putting audio from the
 * clipboard or a file in place of the selection. SetVariant chooses the source and has to come
 * before Init, which matches sample rates, fills the labels and decides on auto-slicing. Process
 * then runs in a fixed order: bring the replacement in, add slices, work out the time and pitch
 * factors, and hand everything to the stretcher. Replacement and Whole, set before Process runs,
 * steer its choices. Positions stay inclusive frame numbers throughout, with end as the last frame
 * to be stretched.
 */
#include "ui/sampleeditor/tools/MEDrumStretchToolForm.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "audio/DSP_BeatDetection.h"
#include "audio/DSP_DrumStretching.h"
#include "audio/SmpLoader.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/UserQuestions.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEStretchToolForm.h"

namespace kw {

namespace {

constexpr double kDrumMatchMs = 50, kDrumAutoSliceMs = 1500;
constexpr float kDrumQuietPeak = 1.0f / (1 << 20);

std::string DrumLengthText(const char* what, double value, const char* unit) {
  return std::string(what) + " \xEE\x96\xA0 (" + std::to_string(std::llround(value)) + unit + ")";
}

}  // namespace

// Falls as the wheel turns up: 4 at 0, 1 at the default 1000 and 0 at 2000.
double TMEDrumStretchToolForm::TailSlopeOf(int32_t value) { return (std::pow(3.0, 2 - value / 1000.0) - 1) * 0.5; }

TMEDrumStretchToolForm::TMEDrumStretchToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEDrumStretchToolForm");
  SetCaption("Drum(loop) stretcher");
  TimePanel = AddLabel("Amount", 0, 0, 120);
  TimeLabel = AddLabel("length", 0, 24, 200);
  TempoLabel = AddLabel("tempo", 200, 24, 150);
  AddLabel("Time mul", 0, 56, 60);
  TimeMulWheel = AddWheel("TimeMulWheel", -20000, 20000, 0, 60, 48);
  TimeMulWheel->Tag = 3;
  TimeEdit = AddEdit("TimeEdit", 110, 56, 80, true);
  TimeEdit->SetHint("|Time stretch absolute length");
  TempoEdit = AddEdit("TempoEdit", 200, 56, 80, true);
  TempoEdit->SetHint("|Target tempo");
  for (TQuickEdit* e : {TimeEdit, TempoEdit}) e->SetOptions(e->Options() | qmNoUnfocus);
  AddLabel("Pitch", 0, 98, 60);
  PitchCoarseWheel = AddSlider("PitchCoarseWheel", -12, 12, 0, 60, 98, 180);
  PitchCoarseWheel->Tag = 0;
  PitchFineWheel = AddSlider("PitchFineWheel", -100, 100, 0, 60, 124, 180);
  PitchFineWheel->Tag = 1;
  PitchMulWheel = AddWheel("PitchMulWheel", -20000, 20000, 0, 250, 100);
  PitchMulWheel->Tag = 2;
  AutoSliceBox = AddCheck("AutoSliceBox", "Auto-slice", 0, 156, 140);
  AutoSliceBox->SetHint("|Slice up before stretching");
  InsBox = AddCheck("InsBox", "Insert tails", 150, 156, 140);
  InsBox->SetChecked(true);

  FillingPanel = AddLabel("Filling", 0, 188, 120);
  FillModeSelect = AddCombo("FillModeSelect", {"None", "Echo grains", "Stretch", "Pogo"}, 1, 0, 212, 140);
  FillModeSelect->SetHint("|Filling method");
  BlurBox = AddCheck("BlurBox", "Blur", 150, 212, 70);
  BlurBox->SetChecked(true);
  BlurBox->OnClick = MakeNotify<&TMEDrumStretchToolForm::BlurBoxClick>(this);
  RandBox = AddCheck("RandBox", "Random presence", 220, 212, 130);
  LoopBox = AddCheck("LoopBox", "Loop", 150, 238, 70);

  TailPanel = AddLabel("Tail envelope", 0, 270, 120);
  EnvModeSelect = AddCombo("EnvModeSelect", {"None", "Smooth fade", "Append"}, 1, 0, 294, 140);
  EnvModeSelect->SetHint("|Envelope method");
  EnvModeSelect->OnChange = MakeNotify<&TMEDrumStretchToolForm::EnvModeSelectChange>(this);
  TransWheel = AddWheel("TransWheel", 0, 1000, 700, 150, 286);
  TransWheel->Tag = 4;
  TailSlopeWheel = AddWheel("TailSlopeWheel", 0, 2000, 1000, 200, 286);
  TailSlopeWheel->Tag = 5;
  TailSmoothWheel = AddWheel("TailSmoothWheel", 50, 2000, 250, 250, 286);
  TailSmoothWheel->Tag = 6;
  for (TVectorWheel* w : {TimeMulWheel, PitchMulWheel}) w->SetPauses({-10000, 0, 10000});
  for (TVectorWheel* w : {TimeMulWheel, PitchMulWheel, TransWheel, TailSlopeWheel, TailSmoothWheel})
    w->OnChange = MakeNotify<&TMEDrumStretchToolForm::CFWheelRelease>(this);
  for (TVectorSlider* s : {PitchCoarseWheel, PitchFineWheel})
    s->OnChange = MakeNotify<&TMEDrumStretchToolForm::CFWheelRelease>(this);
  AddButtonRow(true);
  SetContentSize(340, 330);
  // BlurBox was checked before its handler was attached, so the state of RandBox is set by hand.
  BlurBoxClick(nullptr);
}

TMEDrumStretchToolForm::~TMEDrumStretchToolForm() {
  if (Frame) Frame->PreviewSample(nullptr);
}

// Variant 0 works on the selection itself, 1 takes the clipboard and other values load the named
// file. The form's name changes with the variant, and since settings are stored under that name,
// each variant keeps its own. False means there is no audio to put in: a failed read is cleared to
// length 0.
bool TMEDrumStretchToolForm::SetVariant(int32_t variant, const std::string& fileName) {
  Variant = variant;
  if (variant == 0) return true;
  Replacement = std::make_unique<TWAVSample>();
  bool read = false;
  if (variant == 1) {
    SetCaption("Paste replace drum");
    SetName("MEPasteReplaceDrumToolForm");
    UndoText = "paste replace drum";
    read = TWAVSample::ClipboardHasAudio() && Replacement->PasteFromClipboard() == 0;
  } else {
    SetCaption("Drop replace drum");
    SetName("MEDropReplaceDrumToolForm");
    UndoText = "drop replace drum";
    read = LoadSampleFile(*Replacement, fileName) == 0;
  }
  if (!read || !Replacement->LoadMappedData()) Replacement->Clear(false);
  Replacement->ConvertFormat(Replacement->Channels, kSampleFloat32, false, false);
  return Replacement->Length > 0;
}

void TMEDrumStretchToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  StoreSettings(false);
  TWAVSample* s = frame->Sample();
  // The higher rate wins: a replacement below the frame's rate is brought up here, while for one
  // above it Process raises the sample's rate.
  if (Replacement && s && Replacement->SampleRate < s->SampleRate) {
    ThreadProgress.Caption = "Resampling to " + std::to_string(std::llround(s->SampleRate)) + "Hz";
    Replacement->SetSampleRate(9, s->SampleRate);
    frame->DoShowHint("");
  }
  int32_t first = 0, last = -1;
  frame->GetSelectionFrames(first, last);
  Whole = s && first == 0 && last == s->Length - 1;
  // A target tempo makes sense for the whole sample alone, as stretching a part would leave the
  // rest at the old tempo.
  const bool tempo = Whole && s->Tempo > 0;
  if (tempo) TempoLabel->SetCaption(DrumLengthText("tempo", s->Tempo, "BPM"));
  TempoLabel->SetVisible(tempo);
  TempoEdit->SetVisible(tempo);
  // The reference: the replacing audio, or the selection.
  int32_t frames = last - first + 1, regions = 0;
  double rate = s ? s->SampleRate : 44100;
  if (Replacement) {
    frames = Replacement->Length;
    rate = Replacement->SampleRate;
    regions = int32_t(Replacement->Regions.size());
  } else if (s) {
    // Counts the markers inside the selection; the comparison adds 0 or 1.
    for (const TWAVRegion& r : s->Regions) regions += r.RegionStart >= first && r.RegionStart <= last;
  }
  const double ms = frames * 1000.0 / std::max(rate, 1.0);
  TimeLabel->SetCaption(DrumLengthText("length", ms, "ms"));
  // Long audio with few markers is probably an unsliced loop: 2000 ms without markers turns
  // slicing on, an 800 ms hit does not. The box is not among the stored controls, so this choice
  // is not overridden by an earlier session.
  AutoSliceBox->SetChecked(regions <= 3 && ms > kDrumAutoSliceMs);
}

void TMEDrumStretchToolForm::Process(TWAVSample& sample, int32_t first, int32_t last) {
  if (sample.IsEmpty() && !Replacement) return;
  TWaitCursorScope wait;
  const bool own = Frame && &sample == Frame->Sample();
  if (!sample.LoadMappedData()) return;
  sample.ConvertFormat(sample.Channels, kSampleFloat32, false, false);
  // a is the length that the time factor refers to. It is replaced below when the audio to be
  // stretched has another reference length.
  int32_t end = last, a = last - first + 1;
  if (Replacement) {
    TWAVSample& r = *Replacement;
    if (r.SampleRate != sample.SampleRate && sample.SampleRate > 0 && sample.Length > 0) {
      // The resampling moves every frame, so the range is scaled along with it: at a ratio of 2,
      // frame 1000 becomes 2000. The clamps keep rounding from leaving the sample.
      const double ratio = r.SampleRate / sample.SampleRate;
      ThreadProgress.Caption = "Resampling to " + std::to_string(std::llround(r.SampleRate)) + "Hz";
      sample.SetSampleRate(9, r.SampleRate);
      first = std::clamp(int32_t(std::lround(first * ratio)), 0, std::max(sample.Length - 1, 0));
      last = std::clamp(int32_t(std::lround(last * ratio)), first, std::max(sample.Length - 1, first));
    }
    const int32_t rLen = r.Length;
    end = first + rLen - 1;
    // Makes room for exactly the replacement's frames: silence is inserted behind a shorter
    // selection, and the surplus of a longer one is deleted.
    if (end > last) {
      sample.InsertSilence(last + 1, end);
      last = end;
    } else if (end < last) {
      sample.DeleteFrames(end + 1, last, false);
    }
    // The replacing audio starts as loud as what it replaces, within 0.1 .. 10 times.
    const int32_t u = std::min(rLen, last - first + 1);
    const int32_t m = std::max(std::min(int32_t(std::lround(sample.MsToSamples(kDrumMatchMs))), u), 1);
    // Peaks of the first 50 ms are compared before the paste, while the old hit is still there. An
    // old peak of 0.5 against a new one of 0.25 gives a gain of 2. The lower limit on the new peak
    // avoids dividing by zero for silent audio.
    float peak = r.GetPeak(0, m - 1);
    if (!(peak > kDrumQuietPeak)) peak = kDrumQuietPeak;
    const float gain = std::clamp(sample.GetPeak(first, std::min(first + m - 1, sample.Length - 1)) / peak, 0.1f, 10.f);
    int32_t at = first, to = end;
    sample.PasteFrom(r, 0, false, 1, at, to);
    sample.Amplify(first, end, gain);
    a = end - first + 1;
  } else if (!own && Frame) {
    // A preview copy can be shorter than the selection. Measuring the full selection gives a typed
    // length the same factor in the preview as on accept.
    int32_t f = 0, l = -1;
    Frame->GetSelectionFrames(f, l);
    a = l - f + 1;
  }
  if (AutoSliceBox->Checked()) {
    ThreadProgress.Caption = "Slicing...";
    TBeatDetector detector;
    detector.LowSensitivity = detector.HighSensitivity = 1.0f;
    // The whole sample is analyzed, but slices are added just within the range, ahead of the
    // stretcher that works on them.
    detector.Analyze(&sample);
    detector.FindSlices();
    detector.AddSlicesInRange(sample, first, end);
  }
  // 10000 wheel steps are one doubling: 10000 gives 2, -10000 gives 0.5, and the ends give 4 and
  // 0.25.
  double r = std::exp2(TimeMulWheel->Value() / 10000.0);
  double ms = 0, tempo = 0;
  // A typed length sets the base and the wheel still multiplies it: 1500 ms for a 1000 ms
  // selection is 1.5 with the wheel at 0. Otherwise a replacement shorter than the selection is
  // stretched to fill it, since last still marks the old end: 1000 frames in place of 2000 give 2.
  // Text that is no number, or not above zero, is ignored.
  if (ParseToolNumber(TimeEdit->Text(), ms) && ms > 0)
    r = sample.MsToSamples(ms) * r / std::max(a, 1);
  else if (Replacement && Frame && Frame->HasSelection())
    r = double(last - first + 1) * r / std::max(a, 1);
  // A slower target needs longer audio: from 120 BPM to 60 doubles the factor. This comes on top
  // of a typed length.
  if (TempoEdit->Visible() && ParseToolNumber(TempoEdit->Text(), tempo) && tempo > 0) r = r * sample.Tempo / tempo;
  // Semitones and cents are added up before the power, so 7 semitones give about 1.498. The wheel
  // multiplies that, with 10000 steps to the octave.
  const double p = std::exp2((PitchCoarseWheel->Value() * 100.0 + PitchFineWheel->Value()) / 1200.0) *
                   std::exp2(PitchMulWheel->Value() / 10000.0);

  TDrumStretcher stretcher;
  stretcher.TailSlope = float(TailSlopeOf(TailSlopeWheel->Value()));
  stretcher.TailSmoothing = float(TailSmoothWheel->Value() * 0.1);
  stretcher.TransientFactor = float(TransWheel->Value() * 0.001);
  stretcher.NoiseSeed = RandBox->Checked() ? INT32_MAX : 0;
  stretcher.KeepLength = !InsBox->Checked();
  stretcher.FillMode = FillModeSelect->Value();
  stretcher.EnvelopeMode = EnvModeSelect->Value();
  stretcher.Blur = BlurBox->Checked();
  if (LoopBox->Checked()) stretcher.LoopPoint = 0.5;
  stretcher.SetSample(&sample);
  stretcher.TimeFactor = r;
  stretcher.PitchFactor = p;
  // The tempo belongs to the whole sample, so it is left alone when a part is stretched.
  stretcher.ScaleTempo = Whole;
  if (end >= first) stretcher.StretchSlices(first, end);
  sample.InvalidateCache();
  // A replacement gets selected even if nothing was selected before. The selection's end time is
  // that of the frame after the last one.
  if (own && (Frame->HasSelection() || Replacement))
    Frame->SetSelection(Frame->FramesToTime(first), Frame->FramesToTime(double(end) + 1));
  if (Frame) Frame->DoShowHint("");
}

void TMEDrumStretchToolForm::Apply(bool process, bool saveUndo) {
  ProcessSelection(UndoText.c_str(), process, saveUndo);
}

void TMEDrumStretchToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({EnvModeSelect, PitchCoarseWheel, PitchFineWheel, PitchMulWheel, TimeMulWheel, InsBox,
                    FillModeSelect, BlurBox, RandBox, LoopBox, TransWheel, TailSlopeWheel, TailSmoothWheel},
                   save, file);
  // Loading can change BlurBox, so RandBox is enabled or disabled to match.
  if (!save) BlurBoxClick(nullptr);
}

void TMEDrumStretchToolForm::ResetBtnClick(TObject*) {
  for (TVectorWheel* w : {TimeMulWheel, PitchMulWheel, TransWheel, TailSlopeWheel, TailSmoothWheel})
    w->ResetToDefault();
  for (TVectorSlider* s : {PitchCoarseWheel, PitchFineWheel}) s->ResetToDefault();
  // Empty fields do not parse as numbers, which leaves the time factor to the wheel.
  TimeEdit->SetText("");
  TempoEdit->SetText("");
  InsBox->SetChecked(true);
  BlurBox->SetChecked(true);
  for (TVectorCheckBox* b : {RandBox, LoopBox, AutoSliceBox}) b->SetChecked(false);
  FillModeSelect->SetValue(1, true);
  EnvModeSelect->SetValue(1, false);
  BlurBoxClick(nullptr);
}

void TMEDrumStretchToolForm::EnvModeSelectChange(TObject*) {
  // Without a tail envelope only stretched material joins the hit without a step.
  if (EnvModeSelect->Value() != 0) return;
  // Row 2 is "Stretch". The user can still pick another filling afterwards, as this runs when the
  // envelope mode changes.
  FillModeSelect->SetValue(2, true);
  BlurBox->SetChecked(false);
  BlurBoxClick(nullptr);
}

void TMEDrumStretchToolForm::BlurBoxClick(TObject*) { RandBox->SetEnabled(BlurBox->Checked()); }

void TMEDrumStretchToolForm::CFWheelRelease(TObject* sender) {
  if (!Frame || !sender) return;
  const auto* c = static_cast<TControl*>(sender);
  // The tag tells the control's class and so decides the cast: 0 and 1 are the pitch sliders, the
  // rest are wheels. Tags 2 and 3 show a factor, with 10000 as "200.00%". The others show the
  // place within the wheel's range in whole percent, rounded down: 250 in 50..2000 is "10%".
  const int32_t tag = int32_t(c->Tag);
  if (tag <= 1) {
    Frame->DoShowHint(PitchStepHint(static_cast<const TVectorSlider*>(sender)->Value(), tag == 0));
    return;
  }
  const auto* w = static_cast<const TVectorWheel*>(sender);
  char buf[32];
  if (tag <= 3)
    std::snprintf(buf, sizeof buf, "%.2f%%", std::exp2(w->Value() / 10000.0) * 100);
  else
    std::snprintf(buf, sizeof buf, "%d%%", (w->Value() - w->Min()) * 100 / std::max(w->Max() - w->Min(), 1));
  Frame->DoShowHint(buf);
}

}  // namespace kw
