/*
 * Convolves a range of a sample with an impulse and mixes the wet result over the scaled dry
 * audio. The impulse lives in ImpulseSample, which the embedded editor displays and edits, and
 * Process reads it from there on each run. The path of the last impulse outlives the dialog in a
 * static string: the constructor loads from it and the destructor writes it back. Init must supply
 * the frame before hints, previews or edge handling can reach the host editor.
 */
#include "ui/sampleeditor/tools/MEReverbToolForm.h"

#include <algorithm>
#include <cmath>

#include "audio/DSP_FFTFilter.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/VectorSlider.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Length of the fade at each end of the wet output when the frame's click-free option is on.
constexpr double kReverbEdgeFadeMs = 25;

std::string DefaultImpulseFile() { return EditorDataFolder() + "Reverb/Default.wav"; }

}  // namespace

// Returned by reference because the constructor and destructor assign through it.
std::string& TMEReverbToolForm::LastImpulseFile() {
  static std::string file;
  return file;
}

TMEReverbToolForm::TMEReverbToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEReverbToolForm");
  SetCaption("Convolution reverb");
  AddLabel("Offset", 0, 0, 70);
  DelayWheel = AddSlider("DelayWheel", -1000, 1000, 0, 70, 0, 230);
  DelayWheel->Tag = 0;
  AddLabel("Dry", 0, 28, 70);
  DryWheel = AddSlider("DryWheel", 0, 256, 256, 70, 28, 230);
  DryWheel->Tag = 1;
  AddLabel("Wet", 0, 56, 70);
  WetWheel = AddSlider("WetWheel", 0, 256, 64, 70, 56, 230);
  WetWheel->Tag = 2;
  for (TVectorSlider* w : {DelayWheel, DryWheel, WetWheel})
    w->OnChange = MakeNotify<&TMEReverbToolForm::CFWheelRelease>(this);
  UseOutsideBox = AddCheck("UseOutsideBox", "Use data outside selection", 0, 84, 200);
  UseOutsideBox->SetChecked(true);
  AddTailBox = AddCheck("AddTailBox", "Add tail", 200, 84, 100);
  AddTailBox->SetChecked(true);
  AddLabel("Impulse", 0, 112, 300);
  ImpulseSample = std::make_unique<TWAVSample>();
  WAVEditor = new TMEnvEditor(this);
  WAVEditor->SetName("WAVEditor");
  WAVEditor->SetParent(this);
  WAVEditor->OnShowHint = HintBarShowHint();
  WAVEditor->SetBounds(8, 26 + 8 + 136, 300, 160);
  WAVEditor->SlideBtn->SetDown(false);
  WAVEditor->SnapBtn->SetDown(false);
  WAVEditor->AlternateColours = true;
  WAVEditor->ApplyCurveColourSet();
  WAVEditor->SetViewSetting("ViewGradient", true);
  WAVEditor->ShowRegions = false;
  WAVEditor->OnDispatcher = MakeEvent<&TMEReverbToolForm::EditorDispatch>(this);
  // The sample has to be attached before LoadImpulse, which loads through the editor.
  WAVEditor->SetSample(ImpulseSample.get());
  if (LastImpulseFile().empty()) LastImpulseFile() = DefaultImpulseFile();
  LoadImpulse(LastImpulseFile());
  WAVEditor->SetViewMode(1);
  AddButtonRow(true);
  SetContentSize(300, 300);
}

TMEReverbToolForm::~TMEReverbToolForm() {
  // An impulse without a file name leaves the remembered path as it was.
  if (!ImpulseSample->FileName.empty()) LastImpulseFile() = ImpulseSample->FileName;
  // ImpulseSample is destroyed right after this body, before the base class, so the editor must
  // let go of its pointer first.
  WAVEditor->SetSample(nullptr);
  if (Frame) Frame->PreviewSample(nullptr);
}

bool TMEReverbToolForm::LoadImpulse(const std::string& fileName) { return WAVEditor->LoadFile(fileName); }

void TMEReverbToolForm::EditorDispatch(TObject*, int32_t id, int32_t index, intptr_t value, int32_t& answer) {
  // Only the impulse's own preview reaches the host, through the frame the dialog works on.
  answer = id == 9 && Frame ? Frame->Dispatch(id, index, value) : 0;
}

void TMEReverbToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  WAVEditor->OnShowHint = frame->OnShowHint;
  int32_t first = 0, last = -1;
  frame->GetSelectionFrames(first, last);
  // A selection covering the whole sample has no data outside it, so the choice is disabled;
  // Process then treats the box as unchecked, whatever its tick says.
  UseOutsideBox->SetEnabled(!(first == 0 && last == frame->Sample()->Length - 1));
  StoreSettings(false);
}

// The wet signal is computed first, then the range is scaled to the dry level, and only then are
// the two mixed. Amplifying before filter.Process would make the wet level depend on the Dry
// wheel.
void TMEReverbToolForm::Process(TWAVSample& sample, int32_t first, int32_t last) {
  if (sample.IsEmpty()) return;
  TWaitCursorScope wait;
  TFFTFilter filter;
  filter.SetTarget(&sample);
  if (!ImpulseSample->IsEmpty()) filter.SetImpulse(*ImpulseSample, 0);
  // Adds the offset to the latency the filter already has. The wheel is in milliseconds, so -100
  // at 48 kHz contributes -4800 frames.
  filter.Latency += int32_t(std::lround(sample.MsToSamples(DelayWheel->Value())));
  // Both levels use 256 as unity, so a Wet of 64 gives 0.25.
  const float dry = float(DryWheel->Value() / 256.0);
  filter.WetLevel = float(WetWheel->Value() / 256.0);
  const bool inside = !(UseOutsideBox->Checked() && UseOutsideBox->Enabled());
  filter.ClearBefore = filter.ClearAfter = inside;
  filter.AddTail = AddTailBox->Checked();
  // The sample passed in need not be the frame's own; the frame's edge handling is applied only
  // when it is.
  const bool own = Frame && &sample == Frame->Sample();
  const bool clickFree = own && Frame->ClickFree;
  if (own) Frame->ClickFreeEdges(inside ? 0xF41 : 0xE41, &sample, first, last);
  filter.Process(first, last);
  if (dry != 1) sample.Amplify(first, last, dry);
  // The range holds the dry audio now; the mix adds the wet output onto it.
  filter.DryLevel = 1;
  if (clickFree) {
    Frame->ClickFreeEdges(inside ? 0x640 : 0x740, &sample, first, last);
    if (!filter.Output.IsEmpty()) {
      // At 48 kHz this is 1200 frames. The limits below keep both fades within a shorter output:
      // one of 500 frames gets each fade over its full length 0..499.
      const int32_t n = std::max<int32_t>(1, int32_t(std::lround(sample.MsToSamples(kReverbEdgeFadeMs))));
      const int32_t end = filter.Output.Length - 1;
      filter.Output.Fade(0, std::min(n - 1, end), 0, 4, 1, 0);
      filter.Output.Fade(std::max(end - n + 1, 0), end, 0, 4, 0, 1);
    }
  }
  filter.Mix(first, last);
  filter.MixTail(first, last);
  if (Frame) Frame->DoShowHint("");
}

void TMEReverbToolForm::Apply(bool process, bool saveUndo) { ProcessSelection("reverb", process, saveUndo); }

void TMEReverbToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({DelayWheel, DryWheel, WetWheel, UseOutsideBox, AddTailBox}, save, file);
}

// Also reloads the default impulse, which replaces the user's choice and, once loaded, is the file
// the destructor remembers.
void TMEReverbToolForm::ResetBtnClick(TObject*) {
  for (TVectorSlider* w : {DelayWheel, DryWheel, WetWheel}) w->ResetToDefault();
  UseOutsideBox->SetChecked(true);
  AddTailBox->SetChecked(true);
  LoadImpulse(DefaultImpulseFile());
}

void TMEReverbToolForm::CFWheelRelease(TObject* sender) {
  if (!Frame || !sender) return;
  auto* w = static_cast<TVectorSlider*>(sender);
  // The offset is shown in milliseconds, the two levels as whole percentages: 64 x 100 / 256 gives
  // 25%.
  Frame->DoShowHint(w->Tag == 0 ? std::to_string(w->Value()) + "ms" : std::to_string(w->Value() * 100 / 256) + "%");
}

}  // namespace kw
