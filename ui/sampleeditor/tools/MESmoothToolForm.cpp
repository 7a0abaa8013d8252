/*
 * Smooths the frame's envelope curve while the dialog is open, following its controls as they
 * move. A control change ends in Schedule, which either runs Apply at once or arms a timer that
 * runs it a moment later. Apply fetches the kept curve through RestoreCurve, so runs do not pile
 * up on one another, and passes it with the packed control values to SmoothUpCurve. Init has to
 * keep the curve and load the stored settings before its first Apply.
 */
#include "ui/sampleeditor/tools/MESmoothToolForm.h"

#include <initializer_list>
#include <string>

#include "audio/CustomMEnvelope.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickTimer.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEDecimateToolForm.h"

namespace kw {

void SmoothUpCurve(TCustomMEnvelope& curve, const TSmoothUpSettings& p) {
  // Squaring gives the lower part of the travel finer steps: 100 becomes 10, 500 becomes 250 and
  // 1000 stays 1000.
  const auto squared = [](int32_t v) { return double(v) / 1000 * v / 1000 * 1000; };
  // The slopes go in as 0..1, and the offset's -1000..1000 becomes -250..250.
  curve.FilterCurve(false, nullptr, squared(p.Attack), p.AttackSlope / 1000.0, squared(p.Release),
                    p.ReleaseSlope / 1000.0, p.Offset / 4.0, float(DecimationThreshold(p.Decimate, 0, 1000)));
  curve.Recalculate();
}

TMESmoothToolForm::TMESmoothToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MESmoothToolForm");
  SetCaption("Smooth up");
  AddLabel("Attack", 0, 0, 70);
  AttWheel = AddSlider("AttWheel", 0, 1000, 500, 70, 0, 170);
  AttSlopeWheel = AddWheel("AttSlopeWheel", 0, 1000, 500, 250, 0);
  AddLabel("Release", 0, 44, 70);
  DecWheel = AddSlider("DecWheel", 0, 1000, 500, 70, 44, 170);
  DecSlopeWheel = AddWheel("DecSlopeWheel", 0, 1000, 500, 250, 44);
  LinkBox = AddButton("LinkBox", "Link", 300, 22, 50);
  LinkBox->SetStayDown(true);
  LinkBox->SetDown(true);
  LinkBox->SetHint("|Link attack & release controls");
  AddLabel("Offset", 0, 88, 70);
  OfsWheel = AddSlider("OfsWheel", -1000, 1000, 0, 70, 88, 220);
  AddLabel("Decimate", 0, 116, 70);
  DecimateWheel = AddSlider("DecimateWheel", 0, 1000, 500, 70, 116, 220);
  // Wired only after LinkBox exists, because AttWheelChange reads it.
  for (TCustomSelector* w : std::initializer_list<TCustomSelector*>{AttWheel, AttSlopeWheel, DecWheel, DecSlopeWheel})
    w->OnChange = MakeNotify<&TMESmoothToolForm::AttWheelChange>(this);
  for (TCustomSelector* w : std::initializer_list<TCustomSelector*>{OfsWheel, DecimateWheel})
    w->OnChange = MakeNotify<&TMESmoothToolForm::DecimateWheelChange>(this);
  // The timer starts disabled and is armed by Schedule alone, so building the dialog triggers no
  // run.
  UpdateTimer = new TQuickTimer(this);
  UpdateTimer->SetInterval(50);
  UpdateTimer->SetEnabled(false);
  UpdateTimer->OnTimer = MakeNotify<&TMESmoothToolForm::UpdateTimerTimer>(this);
  AddButtonRow(false);
  SetContentSize(350, 138);
}

TMESmoothToolForm::~TMESmoothToolForm() { UpdateTimer->SetEnabled(false); }

TSmoothUpSettings TMESmoothToolForm::Settings() const {
  // The values are positional and must follow the field order of TSmoothUpSettings, not the order
  // of the controls on the form.
  return {DecimateWheel->Value(), OfsWheel->Value(),      AttWheel->Value(),
          DecWheel->Value(),      AttSlopeWheel->Value(), DecSlopeWheel->Value()};
}

void TMESmoothToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  KeepCurve();
  StoreSettings(false);
  Apply(true, false);
}

void TMESmoothToolForm::Apply(bool process, bool saveUndo) {
  // Starts from the kept curve again; with process false the restored curve is all that remains,
  // which undoes the effect.
  TCustomMEnvelope* e = RestoreCurve("smooth up", saveUndo);
  if (!e) return;
  if (process) {
    TWaitCursorScope wait;
    SmoothUpCurve(*e, Settings());
  }
  Frame->DoShowHint("");
  Frame->EndEnvelopeEdit();
}

void TMESmoothToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({LinkBox, AttWheel, AttSlopeWheel, DecWheel, DecSlopeWheel, OfsWheel, DecimateWheel}, save, file);
}

void TMESmoothToolForm::ResetBtnClick(TObject*) {
  for (TCustomSelector* w : std::initializer_list<TCustomSelector*>{AttWheel, AttSlopeWheel, DecWheel, DecSlopeWheel,
                                                                     OfsWheel, DecimateWheel})
    w->SetValue(w->DefaultValue(), false);
  // The link comes back down with the defaults, and the single Schedule below covers the six
  // controls reset above.
  LinkBox->SetDown(true);
  Schedule();
}

void TMESmoothToolForm::AttWheelChange(TObject* sender) {
  auto* w = dynamic_cast<TCustomSelector*>(sender);
  if (!w) return;
  if (LinkBox->Down()) {
    // The last branch takes any sender that is none of the first three to be DecSlopeWheel, so a
    // further control on this handler needs its own case.
    TCustomSelector* partner = w == AttWheel ? static_cast<TCustomSelector*>(DecWheel)
                               : w == DecWheel ? static_cast<TCustomSelector*>(AttWheel)
                               : w == AttSlopeWheel ? static_cast<TCustomSelector*>(DecSlopeWheel)
                                                    : static_cast<TCustomSelector*>(AttSlopeWheel);
    partner->SetValue(w->Value(), false);
  }
  if (Frame) Frame->DoShowHint(PermilleHint(w->Value()));
  Schedule();
}

void TMESmoothToolForm::DecimateWheelChange(TObject* sender) {
  if (auto* w = dynamic_cast<TCustomSelector*>(sender); w && Frame) Frame->DoShowHint(PermilleHint(w->Value()));
  Schedule();
}

void TMESmoothToolForm::Schedule() {
  // Disabling and enabling again restarts the 50 ms wait, so a moving control keeps postponing the
  // slow run. A decimation of exactly 100 still waits; 101 runs at once.
  UpdateTimer->SetEnabled(false);
  // A high threshold keeps few points and runs fast enough to follow the control.
  if (DecimateWheel->Value() > 100) Apply(true, false);
  else UpdateTimer->SetEnabled(true);
}

void TMESmoothToolForm::UpdateTimerTimer(TObject*) {
  // Stopped first so that one arming gives one run, however long Apply takes.
  UpdateTimer->SetEnabled(false);
  Apply(true, false);
}

}  // namespace kw
