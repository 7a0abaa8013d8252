/*
 * Removes curve points under a threshold taken from one slider, with the effect visible while the
 * slider moves. Each run starts from the curve as it was at opening, because Apply has
 * RestoreCurve put it back first; thinning therefore does not add up from one slider position to
 * the next.
 */
#include "ui/sampleeditor/tools/MEDecimateToolForm.h"

#include <cmath>
#include <string>

#include "audio/CustomMEnvelope.h"
#include "core/UserQuestions.h"
#include "gui/controls/VectorSlider.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

// An empty slider range counts as p = 0 and avoids a division by zero.
double DecimationThreshold(int32_t v, int32_t min, int32_t max) {
  const double p = max > min ? double(v - min) / (max - min) : 0;
  return (std::pow(10001.0, 1.25 * p) - 1) / 80000;
}

std::string PermilleHint(int32_t v) { return std::to_string(std::lround(v / 10.0)) + "%"; }

TMEDecimateToolForm::TMEDecimateToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEDecimateToolForm");
  SetCaption("Decimate");
  AddLabel("Threshold", 0, 0, 70);
  AmtWheel = AddSlider("AmtWheel", 0, 1000, 500, 70, 0, 220);
  AmtWheel->SetHint("|Decimation threshold");
  AmtWheel->OnChange = MakeNotify<&TMEDecimateToolForm::AmtWheelChange>(this);
  AddButtonRow(false);
  SetContentSize(290, 22);
}

void TMEDecimateToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  // The copy has to exist before the first Apply, and the stored slider value has to be loaded by
  // then.
  KeepCurve();
  StoreSettings(false);
  Apply(true, false);
}

void TMEDecimateToolForm::Apply(bool process, bool saveUndo) {
  TCustomMEnvelope* e = RestoreCurve("decimate points", saveUndo);
  if (!e) return;
  // Without process the restored curve simply stays, which is how cancelling works.
  if (process) {
    TWaitCursorScope wait;
    e->Decimate(float(DecimationThreshold(AmtWheel->Value(), AmtWheel->Min(), AmtWheel->Max())), -1, -1);
    e->Recalculate();
  }
  Frame->DoShowHint("");
  Frame->EndEnvelopeEdit();
}

void TMEDecimateToolForm::StoreControls(bool save, TQuickRegIniFile* file) { StoreControlList({AmtWheel}, save, file); }

void TMEDecimateToolForm::ResetBtnClick(TObject*) {
  AmtWheel->SetValue(AmtWheel->DefaultValue(), false);
  Apply(true, false);
}

void TMEDecimateToolForm::AmtWheelChange(TObject*) {
  // There is no frame to work on until Init has bound one.
  if (!Frame) return;
  Frame->DoShowHint(PermilleHint(AmtWheel->Value()));
  Apply(true, false);
}

}  // namespace kw
