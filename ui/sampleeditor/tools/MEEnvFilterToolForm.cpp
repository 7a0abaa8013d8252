/*
 * Smooths or reshapes an envelope by filtering it with a kernel drawn as a curve, and shows the
 * result live in the frame's editor. Each run starts by restoring the curve kept in Init, so wheel
 * moves do not pile up. Wheels and shape edits go through Schedule, which applies at once or
 * restarts a short timer. The shape is copied from a shared one when the dialog is made and copied
 * back when it closes.
 */
#include "ui/sampleeditor/tools/MEEnvFilterToolForm.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "audio/CustomMEnvelope.h"
#include "audio/MMap.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickTimer.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Menus.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEDecimateToolForm.h"

namespace kw {

namespace {

std::unique_ptr<TMMap> gSharedShape;

void LoadDefaultShape(TMMap& m) {
  m.SetCenter(0);
  m.Reset();
  SaveLoadEnvelopeFile(m, EditorDataFolder() + "Maps/Env filter - Default.ziv", false);
  m.Recalculate();
}

}  // namespace

int32_t EnvFilterKernelLength(int32_t width, double* exact) {
  // This is width squared over 1000, with a floor of 3: width 500 gives 250 and a kernel of 251
  // points, width 50 gives 3. Setting the lowest bit makes the count odd, so the kernel has a
  // middle point.
  const double a = std::max(double(width) / 1000 * width / 1000 * 1000, 3.0);
  if (exact) *exact = a;
  return int32_t(std::ceil(a)) | 1;
}

void FilterEnvCurve(TCustomMEnvelope& curve, const TCustomMEnvelope& shape, int32_t width, int32_t offset,
                    int32_t decimate) {
  double a = 0;
  const int32_t n = EnvFilterKernelLength(width, &a);
  TWAVSample kernel;
  kernel.SetFormatInfo(1, kSampleFloat32);
  // If the kernel cannot be allocated the curve is left as it is.
  if (!kernel.SetLength(n, true)) return;
  // The shape spans a points of the kernel, centred in it.
  const double start = (n - a + 1) / 2;
  const double length = shape.Length != kFreeLength ? shape.Length : shape.GetLength();
  for (int32_t i = 0; i < n; ++i) {
    // The middle point falls on x = 0.5 for each kernel length. With n = 251 and a = 250, start is
    // 1 and x runs from 0 to 1 in steps of 1/250; with n = 3 the points sit at 1/6, 1/2 and 5/6.
    const double x = (i + 1 - start) / a;
    kernel.SetValue(i, 0, x < 0 || x > 1 ? 0.0f : shape.GetValueAt(x * length));
  }
  // The offset reaches half a kernel either way: 1000 with 251 points shifts by 125.5.
  curve.FilterCurve(true, &kernel, 0, 0, 0, 0, n * offset / 2000.0, float(DecimationThreshold(decimate, 0, 1000)));
  curve.Recalculate();
}

TMMap& TMEEnvFilterToolForm::SharedShape() {
  if (!gSharedShape) {
    gSharedShape = std::make_unique<TMMap>();
    gSharedShape->Flags &= 0xE0;
    LoadDefaultShape(*gSharedShape);
  }
  return *gSharedShape;
}

TMEEnvFilterToolForm::TMEEnvFilterToolForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEEnvFilterToolForm");
  SetCaption("Filter");
  fShape = std::make_unique<TMMap>();
  fShape->Flags &= 0xE0;
  // The editor works on a private copy, so the shared shape changes only when the dialog closes.
  CopyEnvelope(*fShape, SharedShape());
  fShape->Recalculate();
  AddLabel("Width", 0, 0, 70);
  WidthWheel = AddSlider("WidthWheel", 0, 1000, 500, 70, 0, 230);
  AddLabel("Offset", 0, 28, 70);
  OfsWheel = AddSlider("OfsWheel", -1000, 1000, 0, 70, 28, 230);
  AddLabel("Decimate", 0, 56, 70);
  DecimateWheel = AddSlider("DecimateWheel", 0, 1000, 500, 70, 56, 230);
  DecimateWheel->SetHint("|Decimation threshold");
  for (TVectorSlider* w : {WidthWheel, OfsWheel, DecimateWheel})
    w->OnChange = MakeNotify<&TMEEnvFilterToolForm::WheelChange>(this);
  ImpulseBox = AddLabel("Impulse", 0, 84, 100);
  ImpulseBox->SetName("ImpulseBox");
  ImpulseBox->OnMouseDown = MakeEvent<&TMEEnvFilterToolForm::ImpulseBoxMouseDown>(this);
  EnvEditor = AddShapeEditor(fShape.get(), 108, 300, 160);
  UpdateTimer = new TQuickTimer(this);
  UpdateTimer->SetInterval(50);
  UpdateTimer->SetEnabled(false);
  UpdateTimer->OnTimer = MakeNotify<&TMEEnvFilterToolForm::UpdateTimerTimer>(this);
  AddButtonRow(false);
  SetContentSize(300, 272);
}

TMEEnvFilterToolForm::~TMEEnvFilterToolForm() {
  // The timer and the callback go first, so that detaching the shape cannot start another run on a
  // form being destroyed.
  UpdateTimer->SetEnabled(false);
  EnvEditor->OnEndUpdate = TOnMEUpdate();
  EnvEditor->SetEnvelope(nullptr);
  // The shape carries over to the next filter dialog.
  CopyEnvelope(SharedShape(), *fShape);
  SharedShape().Recalculate();
}

void TMEEnvFilterToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  // The curve must be kept before the callback is hooked up and before the first Apply, which
  // begins by restoring it.
  KeepCurve();
  EnvEditor->OnEndUpdate = MakeEvent<&TMEEnvFilterToolForm::ShapeEndUpdate>(this);
  EnvEditor->OnShowHint = frame->OnShowHint;
  if (!frame->SettingsSection.empty()) EnvEditor->SettingsSection = frame->SettingsSection + "\\" + Name();
  StoreSettings(false);
  Apply(true, false);
}

void TMEEnvFilterToolForm::Apply(bool process, bool saveUndo) {
  TCustomMEnvelope* e = RestoreCurve("filter", saveUndo);
  if (!e) return;
  // Without process the restored curve simply stays; the edit is ended in both cases.
  if (process) {
    TWaitCursorScope wait;
    FilterEnvCurve(*e, *fShape, WidthWheel->Value(), OfsWheel->Value(), DecimateWheel->Value());
  }
  Frame->DoShowHint("");
  Frame->EndEnvelopeEdit();
}

void TMEEnvFilterToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({WidthWheel, OfsWheel, DecimateWheel}, save, file);
}

void TMEEnvFilterToolForm::ResetBtnClick(TObject*) {
  for (TVectorSlider* w : {WidthWheel, OfsWheel, DecimateWheel}) w->SetValue(w->DefaultValue(), false);
  // The shape's reset is a step of the embedded editor's own history; its end schedules a run.
  EnvEditor->SaveEnvelopeUndo("reset");
  EnvEditor->BeginUpdate(MEUpdate_All);
  LoadDefaultShape(*fShape);
  EnvEditor->ReattachAndEndUpdate();
  // Covers the wheels, which were set above. When the run is a delayed one, this restarts the
  // timer and the two requests merge into one.
  Schedule();
}

void TMEEnvFilterToolForm::ImpulseBoxMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  // The heading opens a shape file into the embedded editor, as its options menu's first item.
  if (button != TMouseButton::mbLeft || !EnvEditor->EnvOptionsMenu) return;
  TMenuItem* items = EnvEditor->EnvOptionsMenu->Items();
  if (items->Count() > 0) items->Items(0)->Click();
}

void TMEEnvFilterToolForm::WheelChange(TObject* sender) {
  if (auto* w = dynamic_cast<TVectorSlider*>(sender); w && Frame) Frame->DoShowHint(PermilleHint(w->Value()));
  Schedule();
}

void TMEEnvFilterToolForm::ShapeEndUpdate(TObject*, TMEUpdate) { Schedule(); }

void TMEEnvFilterToolForm::Schedule() {
  UpdateTimer->SetEnabled(false);
  // Many points or a long kernel make a slow run: it waits for the controls to rest.
  if (DecimateWheel->Value() <= 100 || WidthWheel->Value() > 50) UpdateTimer->SetEnabled(true);
  else Apply(true, false);
}

void TMEEnvFilterToolForm::UpdateTimerTimer(TObject*) {
  // Makes the timer fire once per request; left enabled, it would filter again every 50 ms.
  UpdateTimer->SetEnabled(false);
  Apply(true, false);
}

}  // namespace kw
