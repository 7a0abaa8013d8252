/*
 * Turns volume, channel gain, panning and stereo separation controls into one gain matrix and
 * applies it to a range of a sample. The sliders pass through SliderGain into three stored gains,
 * which Matrix refreshes and combines with the two wheels before Process uses the result. Moving a
 * control refreshes the gains and shows a hint, but doesn't touch the audio.
 */
#include "ui/sampleeditor/tools/MEAmpToolForm.h"

#include <cmath>
#include <cstdio>

#include "audio/GainRamps.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

std::string PercentText(double fraction, const char* negative, const char* positive, const char* zero) {
  // Only an exact zero gets the neutral text; one wheel step, 1/256, still names a side with 0%.
  if (fraction == 0) return zero;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d%% %s", int(std::lround(std::fabs(fraction) * 100)),
                fraction < 0 ? negative : positive);
  return buf;
}

}  // namespace

TMEAmpToolForm::TMEAmpToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEAmpToolForm");
  SetCaption("Amp");
  AddLabel("Left / Right", 0, 0, 90);
  VolWheel = AddSlider("VolWheel", -512, 512, 256, 90, 0, 200);
  // WheelChange chooses its hint by Tag: 0 and 1 are the separation and panning wheels, and the
  // sliders' 2 to 4 share the decibel text.
  VolWheel->Tag = 2;
  VolWheel->SetHint("|Volume");
  AddLabel("Left", 0, 28, 90);
  LVolWheel = AddSlider("LVolWheel", -512, 512, 256, 90, 28, 200);
  LVolWheel->Tag = 3;
  LVolWheel->SetHint("|Left channel volume");
  AddLabel("Right", 0, 56, 90);
  RVolWheel = AddSlider("RVolWheel", -512, 512, 256, 90, 56, 200);
  RVolWheel->Tag = 4;
  RVolWheel->SetHint("|Right channel volume");
  AddLabel("Panning", 0, 92, 60);
  PanWheel = AddWheel("PanWheel", -256, 256, 0, 60, 84);
  PanWheel->Tag = 1;
  PanWheel->SetHint("|Panning");
  AddLabel("Stereo sep", 110, 92, 70);
  SSWheel = AddWheel("SSWheel", -256, 256, 0, 180, 84);
  SSWheel->Tag = 0;
  SSWheel->SetHint("|Stereo separation");
  CircPanBox = AddCombo("CircPanBox", {"Circular", "Triangular"}, 0, 230, 92, 100);
  CircPanBox->SetHint("|Panning law");
  for (TVectorSlider* s : {VolWheel, LVolWheel, RVolWheel}) {
    // The pauses lie at gains of -1, 0 and 1.
    s->SetPauses({-256, 0, 256});
    s->OnChange = MakeNotify<&TMEAmpToolForm::WheelChange>(this);
  }
  for (TVectorWheel* w : {PanWheel, SSWheel}) w->OnChange = MakeNotify<&TMEAmpToolForm::WheelChange>(this);
  AddButtonRow(true);
  SetContentSize(340, 134);
  ComputeGains();
}

TMEAmpToolForm::~TMEAmpToolForm() {
  if (Frame) Frame->PreviewSample(nullptr);
}

// Maps a slider position to a gain of (3^m - 1) / 2, where m is the distance from zero in units of
// 256. So 0 gives 0, 128 about 0.37, 256 exactly 1 and 512 gives 4. Negative positions give the
// same gain with inverted polarity.
double TMEAmpToolForm::SliderGain(int32_t value) {
  const double v = value / 256.0;
  double m = std::fabs(v);
  if (m != 1) m = (std::pow(3.0, m) - 1) / 2;
  return v < 0 ? -m : m;
}

void TMEAmpToolForm::ComputeGains() {
  VolGain = SliderGain(VolWheel->Value());
  LeftGain = SliderGain(LVolWheel->Value());
  RightGain = SliderGain(RVolWheel->Value());
}

// The stored gains are refreshed first, so the matrix matches the controls at the time of the
// call. Entries 0 and 2 take the left gain, 1 and 3 the right; the last four stay as
// PanMatrixSeparation left them.
std::array<float, 8> TMEAmpToolForm::Matrix() {
  ComputeGains();
  std::array<float, 8> m{};
  PanMatrixSeparation(m.data(), CircPanBox->Value() == 1, float(PanWheel->Value() / 256.0), float(VolGain),
                      float(SSWheel->Value() / 256.0));
  m[0] *= float(LeftGain);
  m[2] *= float(LeftGain);
  m[1] *= float(RightGain);
  m[3] *= float(RightGain);
  return m;
}

void TMEAmpToolForm::Process(TWAVSample& sample, int32_t first, int32_t last) {
  if (sample.IsEmpty()) return;
  TWaitCursorScope wait;
  const std::array<float, 8> m = Matrix();
  // Compared by address: only the frame's own sample gets the edge calls before and after the
  // matrix, while a copy gets the matrix alone.
  const bool own = Frame && &sample == Frame->Sample();
  if (own) Frame->ClickFreeEdges(0xE41, &sample, first, last);
  sample.ApplyMatrix(first, last, m.data());
  if (own) Frame->ClickFreeEdges(0x740, &sample, first, last);
  if (Frame) Frame->DoShowHint("");
}

void TMEAmpToolForm::Apply(bool process, bool saveUndo) { ProcessSelection("amp", process, saveUndo); }

void TMEAmpToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({SSWheel, PanWheel, VolWheel, LVolWheel, RVolWheel, CircPanBox}, save, file);
  // Loading may have moved the sliders, so the stored gains are worked out again.
  ComputeGains();
}

void TMEAmpToolForm::ResetBtnClick(TObject*) {
  for (TCustomSelector* c : std::initializer_list<TCustomSelector*>{VolWheel, LVolWheel, RVolWheel, PanWheel, SSWheel,
                                                                    CircPanBox})
    c->ResetToDefault();
  ComputeGains();
}

void TMEAmpToolForm::WheelChange(TObject* sender) {
  ComputeGains();
  if (!Frame || !sender) return;
  auto* c = static_cast<TCustomSelector*>(sender);
  std::string hint;
  switch (c->Tag) {
    case 0: hint = PercentText(c->Value() / 256.0, "separated", "merged", "Original"); break;
    case 1: hint = PercentText(c->Value() / 256.0, "left", "right", "Centered"); break;
    default: {
      const double g = SliderGain(c->Value());
      char buf[96];
      // A gain of zero is given as minus infinity instead of taking its logarithm. At position 512
      // the hint reads 12.04dB, 4.00 and 200%, the percentage being the slider's position and not
      // the gain.
      const double db = g == 0 ? -INFINITY : 20 * std::log10(std::fabs(g));
      std::snprintf(buf, sizeof buf, "^^%.2fdB  %.2f^%d%%", db, g, int(std::lround(c->Value() / 256.0 * 100)));
      hint = buf;
      break;
    }
  }
  Frame->DoShowHint(hint);
}

}  // namespace kw
