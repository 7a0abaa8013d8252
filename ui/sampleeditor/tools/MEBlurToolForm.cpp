/*
 * Makes a noise impulse as long as the amount slider asks, multiplies it by the shared shape
 * curve, convolves the selection with it and mixes the result with the dry sound. Init binds the
 * frame and loads the settings; Apply leaves the run to ProcessSelection, which calls Process.
 * Process reads the controls at the moment it runs. The shape sits in one process-wide map that
 * the embedded editor works on directly; ImpulseMap creates it, so it has to run before
 * ResetImpulseMap, and the constructor sees to that.
 */
#include "ui/sampleeditor/tools/MEBlurToolForm.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "audio/DSP_FFTFilter.h"
#include "audio/MMap.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorSlider.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

std::unique_ptr<TMMap> gImpulseMap;

}  // namespace

TMMap& TMEBlurToolForm::ImpulseMap() {
  if (!gImpulseMap) {
    gImpulseMap = std::make_unique<TMMap>();
    gImpulseMap->Flags &= 0xE0;
    ResetImpulseMap();
  }
  return *gImpulseMap;
}

void TMEBlurToolForm::ResetImpulseMap() {
  TMMap& m = *gImpulseMap;
  // The default file's shape; without it a flat shape at full level, the plain noise burst.
  m.SetCenter(0);
  m.Reset();
  SaveLoadEnvelopeFile(m, EditorDataFolder() + "Maps/Blur - Default.ziv", false);
  m.Recalculate();
}

// Exponential, so the slider moves in finer steps at short lengths. At 5000 the power is about
// 9.476, and 8.476 * 112.05 + 50 gives about 999.8 ms.
double TMEBlurToolForm::BlurLength(int32_t amount) {
  return (std::pow(89.8, amount / 10000.0) - 1) * 112.04954954954954954 + 50;
}

TMEBlurToolForm::TMEBlurToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEBlurToolForm");
  SetCaption("Blur");
  AddLabel("Amount", 0, 0, 70);
  AmountWheel = AddSlider("AmountWheel", 0, 10000, 5000, 70, 0, 230);
  AmountWheel->Tag = 0;
  AmountWheel->SetHint("|Blur amount");
  AddLabel("Offset", 0, 28, 70);
  DelayWheel = AddSlider("DelayWheel", -2000, 2000, 0, 70, 28, 230);
  DelayWheel->Tag = 1;
  DelayWheel->SetPauses({-1500, -1000, -500, 0, 500, 1000, 1500});
  AddLabel("Mix", 0, 56, 70);
  MixWheel = AddSlider("MixWheel", 0, 256, 256, 70, 56, 230);
  MixWheel->Tag = 2;
  for (TVectorSlider* w : {AmountWheel, DelayWheel, MixWheel})
    w->OnChange = MakeNotify<&TMEBlurToolForm::CFWheelRelease>(this);
  UseOutsideBox = AddCheck("UseOutsideBox", "Use data outside selection", 0, 84, 300);
  UseOutsideBox->SetChecked(true);
  AddLabel("Impulse", 0, 112, 100);
  EnvEditor = AddShapeEditor(&ImpulseMap(), 136, 300, 160);
  AddButtonRow(true);
  SetContentSize(300, 300);
}

TMEBlurToolForm::~TMEBlurToolForm() {
  // The map outlives the dialog, so the editor lets go of it here.
  EnvEditor->SetEnvelope(nullptr);
  if (Frame) Frame->PreviewSample(nullptr);
}

int32_t TMEBlurToolForm::ImpulseFrames(double rate) const {
  // Rounded to whole frames and at least one: amount 0 is 50 ms, which makes 2205 frames at 44100
  // Hz.
  return std::max<int32_t>(1, int32_t(std::lround(BlurLength(AmountWheel->Value()) * rate / 1000)));
}

void TMEBlurToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  EnvEditor->OnShowHint = frame->OnShowHint;
  int32_t first = 0, last = -1;
  frame->GetSelectionFrames(first, last);
  // With the whole sample selected there is no data outside it, so the box is disabled, and
  // Process then ignores its check mark.
  UseOutsideBox->SetEnabled(!(first == 0 && last == frame->Sample()->Length - 1));
  StoreSettings(false);
}

void TMEBlurToolForm::Process(TWAVSample& sample, int32_t first, int32_t last) {
  if (sample.IsEmpty()) return;
  TWaitCursorScope wait;
  TFFTFilter filter;
  filter.SetTarget(&sample);
  const int32_t n = ImpulseFrames(sample.SampleRate);
  filter.SetNoiseImpulse(n, NoiseSeed >= 0 ? NoiseSeed : int32_t(std::random_device()() & 0x7FFFFFFE));
  // The offset counts in thousandths of the impulse: 500 with 44100 frames adds 22050. The product
  // is 64-bit because 1920000 frames times 2000 would overflow 32 bits.
  filter.Latency += int32_t(int64_t(n) * DelayWheel->Value() / 1000);
  filter.WetLevel = float(MixWheel->Value() / 256.0);
  filter.DryLevel = 1 - filter.WetLevel;
  filter.ClearBefore = filter.ClearAfter = !(UseOutsideBox->Checked() && UseOutsideBox->Enabled());
  // The shape over the impulse's frames, on every channel.
  TWAVSample& impulse = filter.Impulse;
  std::vector<float> shape(size_t(std::max(impulse.Length, 1)));
  // The step is the curve's length divided by the frame count, so the curve spans the whole
  // impulse whatever its duration.
  ImpulseMap().RenderSingles(shape.data(), impulse.Length, ImpulseMap().Length / std::max(impulse.Length, 1));
  for (int32_t i = 0; i < impulse.Length; ++i)
    for (int c = 0; c < impulse.Channels; ++c) impulse.SetValue(i, c, impulse.GetValue(i, c) * shape[size_t(i)]);
  // The edge treatment brackets the filter, once before and once after, and applies to the frame's
  // own sample; a preview copy goes without it.
  const bool own = Frame && &sample == Frame->Sample();
  if (own) Frame->ClickFreeEdges(0xE41, &sample, first, last);
  filter.Process(first, last);
  filter.Mix(first, last);
  if (own) Frame->ClickFreeEdges(0x740, &sample, first, last);
  if (Frame) Frame->DoShowHint("");
}

void TMEBlurToolForm::Apply(bool process, bool saveUndo) { ProcessSelection("blur", process, saveUndo); }

void TMEBlurToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({AmountWheel, DelayWheel, MixWheel, UseOutsideBox}, save, file);
}

void TMEBlurToolForm::ResetBtnClick(TObject*) {
  for (TVectorSlider* w : {AmountWheel, DelayWheel, MixWheel}) w->ResetToDefault();
  UseOutsideBox->SetChecked(true);
  // The undo step is taken while the old curve is still there, and the shared map is then changed
  // inside the editor's update bracket.
  EnvEditor->SaveEnvelopeUndo("reset");
  EnvEditor->BeginUpdate(MEUpdate_All);
  ResetImpulseMap();
  EnvEditor->ReattachAndEndUpdate();
}

void TMEBlurToolForm::CFWheelRelease(TObject* sender) {
  if (!Frame || !sender) return;
  auto* w = static_cast<TVectorSlider*>(sender);
  switch (w->Tag) {
    case 0: Frame->DoShowHint(std::to_string(std::lround(BlurLength(w->Value()))) + "ms"); break;
    case 1: Frame->DoShowHint(ToolNumberText(w->Value() / 10.0) + "%"); break;
    default: Frame->DoShowHint(std::to_string(w->Value() * 100 / 256) + "%"); break;
  }
}

}  // namespace kw
