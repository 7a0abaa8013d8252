/*
 * Rescales the levels of an envelope's points around a centre, live while the wheels move. Init
 * keeps the starting curve, and Apply goes back to it before each scaling, so the wheels describe
 * one change to the original curve and not a chain of changes. All four wheels count in 1/8192
 * units, with 8192 as 100%.
 */
#include "ui/sampleeditor/tools/MEScaleToolForm.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/CustomMEnvelope.h"
#include "core/UserQuestions.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "song/NoteToolsShape.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Both ends are included when the step meets them: -6144 to 6144 by 2048 gives seven stops, 0
// among them. The step must be positive or the loop would not end.
std::vector<int32_t> PausesEvery(int32_t from, int32_t to, int32_t step) {
  std::vector<int32_t> v;
  for (int32_t x = from; x <= to; x += step) v.push_back(x);
  return v;
}

}  // namespace

void ScaleCurveLevels(TCustomMEnvelope& curve, int32_t center, int32_t mul, int32_t offset, int32_t tension) {
  const TLevelScaleSettings settings{center, mul, offset, tension};
  for (TMEnvPoint& p : curve.Points) p.Value = float(ScaleLevel(p.Value, settings));
  // The point values were written directly, so the curve has to be recalculated from them.
  curve.Recalculate();
}

TMEScaleToolForm::TMEScaleToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEScaleToolForm");
  SetCaption("Level scaling");
  AddLabel("Center", 0, 0, 70);
  CenterWheel = AddSlider("CenterWheel", 0, 8192, 0, 70, 0, 220);
  CenterWheel->SetPauses({2048, 4096, 6144});
  AddLabel("Multiplier", 0, 28, 70);
  MulWheel = AddSlider("MulWheel", -16384, 16384, 8192, 70, 28, 220);
  MulWheel->SetPauses(PausesEvery(-14336, 14336, 2048));
  AddLabel("Offset", 0, 56, 70);
  OfsWheel = AddSlider("OfsWheel", -8192, 8192, 0, 70, 56, 220);
  OfsWheel->SetPauses(PausesEvery(-6144, 6144, 2048));
  AddLabel("Tension", 0, 84, 70);
  TensionWheel = AddWheel("TensionWheel", -8192, 8192, 0, 70, 84);
  for (TBaseVectorWheel* w : std::initializer_list<TBaseVectorWheel*>{CenterWheel, MulWheel, OfsWheel, TensionWheel})
    w->OnChange = MakeNotify<&TMEScaleToolForm::WheelChange>(this);
  AddButtonRow(false);
  SetContentSize(290, 124);
}

// The curve must be kept before the closing Apply, which restores it. A centre of 0.5 puts the
// wheel at 4096, and this also becomes its default, so a reset returns to the curve's own centre.
void TMEScaleToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  KeepCurve();
  // The centre starts at the curve's own (0, or 0.5 for a bipolar curve).
  const int32_t c = frame->Envelope() ? int32_t(std::lround(frame->Envelope()->Center * 8192)) : 0;
  CenterWheel->SetDefaultValue(c);
  CenterWheel->SetValue(c, false);
  StoreSettings(false);
  Apply(true, false);
}

void TMEScaleToolForm::FormShow(TObject* sender) {
  TMEBaseModalForm::FormShow(sender);
  // A pixel of travel then stands for the same value everywhere on a slider.
  const struct {
    TVectorSlider* Slider;
    float Step;
  } snaps[] = {{MulWheel, 0.0625f}, {OfsWheel, 0.0625f}, {CenterWheel, 0.125f}};
  for (const auto& s : snaps) {
    int32_t count = 0;
    s.Slider->SnapTravelToSteps(count, 0.5f, s.Step);
  }
}

// Does nothing if there is no curve to restore. With process false the edit ends on the restored
// curve, without scaling.
void TMEScaleToolForm::Apply(bool process, bool saveUndo) {
  TCustomMEnvelope* e = RestoreCurve("scale levels", saveUndo);
  if (!e) return;
  if (process)
    ScaleCurveLevels(*e, CenterWheel->Value(), MulWheel->Value(), OfsWheel->Value(), TensionWheel->Value());
  Frame->EndEnvelopeEdit();
}

// CenterWheel is left out because Init derives it from each curve; a stored value would overwrite
// that.
void TMEScaleToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({TensionWheel, MulWheel, OfsWheel}, save, file);
}

void TMEScaleToolForm::ResetBtnClick(TObject*) {
  for (TBaseVectorWheel* w : std::initializer_list<TBaseVectorWheel*>{CenterWheel, MulWheel, OfsWheel, TensionWheel})
    w->SetValue(w->DefaultValue(), false);
  // One run after all four wheels are set, so the curve is scaled with the complete set of
  // defaults.
  Apply(true, false);
}

// Changes before Init are ignored, as there is no frame yet. The hint turns 16384 into 200% and
// -4096 into -50%.
void TMEScaleToolForm::WheelChange(TObject* sender) {
  if (!Frame) return;
  if (auto* w = dynamic_cast<TBaseVectorWheel*>(sender))
    Frame->DoShowHint(std::to_string(std::lround(w->Value() / 8192.0 * 100)) + "%");
  Apply(true, false);
}

}  // namespace kw
