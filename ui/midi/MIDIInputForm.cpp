#include "ui/midi/MIDIInputForm.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "midi/GenericLinkDialog.h"
#include "midi/RemoteLinkDialog.h"

namespace kw {

namespace {

// Sizes at 96 dpi; the pop-up display scale scales the whole form.
constexpr int32_t kLinkFormWidth = 372, kLinkFormHeight = 352;
constexpr int32_t kLinkBtnWide = 76, kLinkBtnNarrow = 60;
constexpr TColor kLinkButtonColour = 0x4F4A44;
constexpr int32_t kLinkGraphTop = 124, kLinkGraphHeight = 132;

// A colour of the model as a control colour (red in the low byte).
uint32_t LinkColourToControl(const TLinkColor& c) { return uint32_t(c.R | (c.G << 8) | (c.B << 16)); }
// ... as an opaque bitmap colour (red in the third byte).
uint32_t LinkColourToDIB(const TLinkColor& c) { return 0xFF000000u | (uint32_t(c.R) << 16) | (c.G << 8) | c.B; }

template <class T>
T* LinkControl(TWinControl* parent, const char* name, int32_t l, int32_t t, int32_t w, int32_t h) {
  auto* c = new T(parent);
  c->SetName(name);
  c->SetBounds(l, t, w, h);
  c->SetParent(parent);
  return c;
}

}  // namespace

TLinkDialogForm::TLinkDialogForm(TComponent* owner, TLinkDialogModel& model, bool remote)
    : TKwBaseVectorForm(owner), fModel(model) {
  SetBounds(Left(), Top(), kLinkFormWidth, kLinkFormHeight);
  int32_t y = 36;
  PortSelect = LinkControl<TVectorDigiWheel>(this, "PortSelect", 10, y, 56, 22);
  PortSelect->SetMin(-1);
  PortSelect->SetMax(255);
  PortSelect->SetDefaultValue(-1);
  PortSelect->SetHint("|^dMIDI input port number");
  ChanSelect = LinkControl<TVectorDigiWheel>(this, "ChanSelect", 72, y, 40, 22);
  ChanSelect->NumDigits = 2;
  ChanSelect->SetMin(1);
  ChanSelect->SetMax(16);
  ChanSelect->SetDefaultValue(1);
  CtrlSelect = LinkControl<TVectorDigiWheel>(this, "CtrlSelect", 118, y, 56, 22);
  CtrlSelect->SetMin(-1);
  CtrlSelect->SetMax(999);
  CtrlSelect->SetDefaultValue(-1);
  AutoUpdateBox = LinkControl<TVectorCheckBox>(this, "AutoUpdateBox", 182, y, 96, 22);
  AutoUpdateBox->SetCaption("Auto detect");
  if (remote) {
    OmniBox = LinkControl<TVectorCheckBox>(this, "OmniBox", 286, y, 76, 22);
    OmniBox->SetCaption("Omni");
    OmniBox->SetHint("|Input goes to the selected channel / track");
  }
  for (TVectorDigiWheel* w : {PortSelect, ChanSelect, CtrlSelect})
    w->OnChange = MakeNotify<&TLinkDialogForm::MIDIControlChange>(this);
  for (TVectorCheckBox* b : {AutoUpdateBox, OmniBox})
    if (b) b->OnClick = MakeNotify<&TLinkDialogForm::CheckChange>(this);

  // The controller menu: its value sets the controller number.
  CtrlMenu = new TQuickPopupMenu(this);
  for (const TLinkMenuItem& m : TLinkDialogModel::CtrlMenuItems()) {
    auto* item = new TMenuItem(CtrlMenu);
    item->SetCaption(m.Caption);
    item->Tag = m.Value;
    if (m.Caption.empty() || m.Caption[0] != '-') item->OnClick = MakeNotify<&TLinkDialogForm::CtrlItemClick>(this);
    CtrlMenu->Items()->Add(item);
  }
  CtrlSelect->SetPopupMenu(CtrlMenu);

  y = 70;
  FormulaEdit = LinkControl<TQuickEdit>(this, "FormulaEdit", 10, y, 264, 22);
  FormulaEdit->SetHint("|Input to output mapping formula");
  FormulaEdit->SetOptions(FormulaEdit->Options() | qmSingleLine | qmUseTab);
  FormulaEdit->OnExit = MakeNotify<&TLinkDialogForm::FormulaExit>(this);
  FormulaEdit->OnKeyDown = MakeEvent<&TLinkDialogForm::FormulaKeyDown>(this);
  FormulaEdit->OnGetDisplayText = MakeEvent<&TLinkDialogForm::FormulaDisplay>(this);
  PresetsMenuBtn = LinkControl<TQuickBtn>(this, "PresetsMenuBtn", 282, y, 80, 22);
  PresetsMenuBtn->SetCaption("Presets");
  PresetsMenuBtn->OnClick = MakeNotify<&TLinkDialogForm::PresetsClick>(this);
  FormulaMenu = new TQuickPopupMenu(this);
  const auto& presets = TLinkDialogModel::FormulaMenuItems();
  for (size_t i = 0; i < presets.size(); ++i) {
    auto* item = new TMenuItem(FormulaMenu);
    item->SetCaption(presets[i].Caption);
    item->Tag = intptr_t(i);
    if (!presets[i].Formula.empty()) item->OnClick = MakeNotify<&TLinkDialogForm::FormulaItemClick>(this);
    FormulaMenu->Items()->Add(item);
  }
  ErrorLabel = LinkControl<TQuickLabel>(this, "ErrorLabel", 10, 98, 352, 18);
  ErrorLabel->SetOptions(loEndEllipsis | loTransparent);
  fLabelColour = ErrorLabel->QuickFont().Color();
  FGraph = LinkControl<TQuickPaintBox>(this, "FGraph", 10, kLinkGraphTop, 352, kLinkGraphHeight);
  FGraph->OnPaint = MakeNotify<&TLinkDialogForm::PaintGraph>(this);
  FGraph->OnMouseMove = MakeEvent<&TLinkDialogForm::GraphMouseMove>(this);

  y = kLinkGraphTop + kLinkGraphHeight + 8;
  UseSmoothingBtn = LinkControl<TVectorCheckBox>(this, "UseSmoothingBtn", 10, y, 100, 22);
  UseSmoothingBtn->SetCaption("Smoothing");
  UseSmoothingBtn->SetHint("|Enable automation smoothing");
  UseSmoothingBtn->OnClick = MakeNotify<&TLinkDialogForm::CheckChange>(this);
  SmoothSpeedWheel = LinkControl<TVectorWheel>(this, "SmoothSpeedWheel", 116, y - 2, 26, 26);
  SmoothSpeedWheel->SetMin(-1024);
  SmoothSpeedWheel->SetMax(1024);
  SmoothSpeedWheel->SetDefaultValue(kDefaultSmoothSpeed);
  SmoothSpeedWheel->SetHint("|Smoothing envelope time");
  SmoothSpeedWheel->OnChange = MakeNotify<&TLinkDialogForm::SpeedChange>(this);
  if (remote) {
    ConflictBox = LinkControl<TVectorCheckBox>(this, "ConflictBox", 182, y, 180, 22);
    ConflictBox->SetCaption("Remove conflicts");
    ConflictBox->SetHint("|Auto-remove other conflicting assignments");
    ConflictBox->OnClick = MakeNotify<&TLinkDialogForm::CheckChange>(this);
  }

  y = kLinkFormHeight - 34;
  EventLabel = LinkControl<TQuickLabel>(this, "EventLabel", 10, y + 3, 150, 18);
  EventLabel->SetOptions(loEndEllipsis | loTransparent);
  EventLabel->SetHint("|Current parameter");
  ResetBtn = LinkControl<TQuickBtn>(this, "ResetBtn", 0, y, kLinkBtnNarrow, 24);
  ResetBtn->SetCaption("Reset");
  SkipBtn = LinkControl<TQuickBtn>(this, "SkipBtn", 0, y, kLinkBtnNarrow, 24);
  SkipBtn->SetCaption("Skip");
  OkBtn = LinkControl<TQuickBtn>(this, "OkBtn", 0, y, kLinkBtnNarrow, 24);
  OkBtn->SetCaption("Accept");
  for (TQuickBtn* b : {ResetBtn, SkipBtn, OkBtn}) b->SetOptions(b->Options() & ~tbAutoSize);
  for (TQuickBtn* b : {ResetBtn, SkipBtn, OkBtn, PresetsMenuBtn}) {
    b->SetStyle(FS_Sober);
    b->SetColor(kLinkButtonColour);
  }
  ResetBtn->OnClick = MakeNotify<&TLinkDialogForm::ResetClick>(this);
  SkipBtn->OnClick = MakeNotify<&TLinkDialogForm::SkipClick>(this);
  OkBtn->OnClick = MakeNotify<&TLinkDialogForm::OkClick>(this);

  // Controller detection changes the model from the device's input: the controls follow.
  fSyncTimer = new TQuickCustomTimer(this);
  fSyncTimer->SetInterval(40);
  fSyncTimer->OnTimer = MakeNotify<&TLinkDialogForm::SyncTick>(this);
  fSyncTimer->SetEnabled(true);
}

void TLinkDialogForm::ShowModel() {
  fShowing = true;
  PortSelect->SetValue(fModel.Port, false);
  ChanSelect->SetValue(fModel.Channel, false);
  CtrlSelect->SetValue(fModel.Controller, false);
  AutoUpdateBox->SetChecked(fModel.AutoDetect);
  if (FormulaEdit->Text() != fModel.FormulaText) FormulaEdit->SetText(fModel.FormulaText);
  FormulaEdit->SetSelColor(0xFF000000u | (uint32_t(fModel.SelectionColor.R) << 16) | (fModel.SelectionColor.G << 8) |
                           fModel.SelectionColor.B);
  if (fModel.FormulaPosition >= 0) FormulaEdit->SetSelection(fModel.FormulaPosition, FormulaEdit->Length());
  ErrorLabel->SetCaption(fModel.FormulaMessage);
  ErrorLabel->SetHint("|" + fModel.FormulaMessage);
  ErrorLabel->QuickFont().SetColor(fModel.MessageIsError ? LinkColourToControl(kLinkErrorColor) : fLabelColour);
  ErrorLabel->Invalidate();
  UseSmoothingBtn->SetChecked(fModel.Smoothing);
  SmoothSpeedWheel->SetValue(fModel.SmoothSpeed, false);

  // One event: no selector and no Skip, Accept and Reset as wide as each other.
  const bool several = fModel.EventSelectVisible;
  SkipBtn->SetVisible(several);
  EventLabel->SetVisible(several);
  const int32_t w = several ? kLinkBtnNarrow : kLinkBtnWide;
  const int32_t scaledW = MulDivRound(w, PPI, 96), gap = MulDivRound(6, PPI, 96);
  int32_t right = Width() - MulDivRound(10, PPI, 96);
  for (TQuickBtn* b : {OkBtn, SkipBtn, ResetBtn}) {
    if (!b->Visible()) continue;
    b->SetBounds(right - scaledW, b->Top(), scaledW, b->Height());
    right -= scaledW + gap;
  }
  if (several && fModel.EventIndex >= 0 && fModel.EventIndex < int32_t(fModel.EventItems.size()))
    EventLabel->SetCaption(fModel.EventItems[size_t(fModel.EventIndex)]);
  FGraph->Invalidate();
  fShowing = false;
}

void TLinkDialogForm::ReadControls() {
  fModel.Port = PortSelect->Value();
  fModel.Channel = ChanSelect->Value();
  fModel.Controller = CtrlSelect->Value();
  fModel.AutoDetect = AutoUpdateBox->Checked();
  fModel.FormulaText = FormulaEdit->Text();
  fModel.Smoothing = UseSmoothingBtn->Checked();
  fModel.SmoothSpeed = SmoothSpeedWheel->Value();
}

void TLinkDialogForm::AfterStep() {
  if (fModel.Closed) {
    ModalResult = fModel.ModalOK ? mrOk : mrCancel;
    return;
  }
  ShowModel();
}

void TLinkDialogForm::PaintGraph(TObject*) {
  TDIB* dib = FGraph->Canvas().DIB;
  if (!dib) return;
  const int32_t w = FGraph->Width(), h = FGraph->Height();
  dib->FillRect({0, 0, w, h}, 0xFF26292E, 256);
  // A grid of three inner lines each way.
  const int32_t thin = std::max(1, PPI / 96);
  for (int32_t i = 1; i <= 3; ++i) {
    const int32_t x = w * i / 4, y = h * i / 4;
    dib->FillRect({x, 0, x + thin, h}, 0xFF3C4148, 256);
    dib->FillRect({0, y, w, y + thin}, 0xFF3C4148, 256);
  }
  const auto points = fModel.CurvePoints(w);
  const float line = std::max(1.0f, float(PPI) / 96.0f);
  const uint32_t colour = LinkColourToDIB(fModel.GraphColor);
  for (size_t i = 1; i < points.size(); ++i) {
    const auto& a = points[i - 1];
    const auto& b = points[i];
    dib->DrawThickLineAA(colour, 0, float(a.first * (w - 1)), float((1 - a.second) * (h - 1)), float(b.first * (w - 1)),
                         float((1 - b.second) * (h - 1)), line, 1);
  }
}

void TLinkDialogForm::GraphMouseMove(TObject*, TShiftState, int32_t x, int32_t) {
  const int32_t w = std::max(1, FGraph->Width() - 1);
  fGraphHint = fModel.CurveHoverText(std::clamp(double(x) / w, 0.0, 1.0));
  FGraph->SetHint(fGraphHint);
}

void TLinkDialogForm::FormulaExit(TObject*) {
  ReadControls();
  fModel.CompileDialogFormula();
  ShowModel();
}

// The edit is the dialog's only focusable control, so Tab leaves it by dropping the focus.
void TLinkDialogForm::FormulaKeyDown(TObject*, uint16_t& key, TShiftState shift) {
  if (key != VK_TAB || (shift & (ssAlt | ssCtrl))) return;
  key = 0;
  FormulaEdit->DropFocus();
}

void TLinkDialogForm::FormulaDisplay(TObject*, std::string& text) { text = TLinkDialogModel::FormulaDisplayText(text); }

void TLinkDialogForm::MIDIControlChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  MIDIChanged();
  ShowModel();
}

void TLinkDialogForm::CheckChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  ShowModel();
}

void TLinkDialogForm::SpeedChange(TObject*) {
  if (fShowing) return;
  ReadControls();
  fModel.SetSmoothSpeed(SmoothSpeedWheel->Value());
  ShowModel();
}

void TLinkDialogForm::PresetsClick(TObject*) {
  const TPoint p = PresetsMenuBtn->ClientToScreen({0, PresetsMenuBtn->Height()});
  FormulaMenu->PopupAt(p.X, p.Y, nullptr, PresetsMenuBtn);
}

void TLinkDialogForm::FormulaItemClick(TObject* sender) {
  ReadControls();
  fModel.FormulaMenuClick(int32_t(static_cast<TMenuItem*>(sender)->Tag));
  ShowModel();
}

void TLinkDialogForm::CtrlItemClick(TObject* sender) {
  ReadControls();
  const auto items = TLinkDialogModel::CtrlMenuItems();
  const int32_t value = int32_t(static_cast<TMenuItem*>(sender)->Tag);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Value == value && items[i].Caption == static_cast<TMenuItem*>(sender)->Caption()) {
      fModel.CtrlMenuClick(int32_t(i));
      break;
    }
  MIDIChanged();
  ShowModel();
}

void TLinkDialogForm::OkClick(TObject*) {
  ReadControls();
  DoAccept();
  AfterStep();
}

void TLinkDialogForm::SkipClick(TObject*) {
  ReadControls();
  DoSkip();
  AfterStep();
}

void TLinkDialogForm::ResetClick(TObject*) {
  ReadControls();
  DoReset();
  ShowModel();
}

void TLinkDialogForm::SyncTick(TObject*) {
  if (fModel.Closed) {
    AfterStep();
    return;
  }
  if (PortSelect->Value() != fModel.Port || ChanSelect->Value() != fModel.Channel ||
      CtrlSelect->Value() != fModel.Controller) {
    // A formula being typed stays in the edit.
    if (FormulaEdit->Focused()) fModel.FormulaText = FormulaEdit->Text();
    ShowModel();
  }
}

// ---- "Remote control settings"

TMIDIInputForm::TMIDIInputForm(TComponent* owner, TRemoteLinkDialog& dialog)
    : TLinkDialogForm(owner, dialog, true), fDialog(dialog) {
  SetName("MIDIInputForm");
  SetCaption("Remote control settings");
}

void TMIDIInputForm::ShowModel() {
  TLinkDialogForm::ShowModel();
  OmniBox->SetEnabled(fDialog.OmniUsable);
  OmniBox->SetChecked(fDialog.Omni);
  ConflictBox->SetChecked(fDialog.RemoveConflicts);
  ConflictBox->QuickFont().SetColor(fDialog.ConflictShown ? LinkColourToControl(kLinkErrorColor) : fLabelColour);
  ConflictBox->Invalidate();
  if (fDialog.ConflictFlashes != fSeenConflictFlashes) {
    fSeenConflictFlashes = fDialog.ConflictFlashes;
    ConflictBox->Pulse();
  }
}

void TMIDIInputForm::ReadControls() {
  TLinkDialogForm::ReadControls();
  fDialog.Omni = OmniBox->Checked();
  fDialog.RemoveConflicts = ConflictBox->Checked();
}

void TMIDIInputForm::DoAccept() { fDialog.Accept(); }
void TMIDIInputForm::DoSkip() { fDialog.Skip(); }
void TMIDIInputForm::DoReset() { fDialog.Reset(); }
void TMIDIInputForm::MIDIChanged() { fDialog.MIDIPanelChanged(); }

// ---- "Generic link settings"

TMIDIInputForm_Generic::TMIDIInputForm_Generic(TComponent* owner, TGenericLinkDialog& dialog)
    : TLinkDialogForm(owner, dialog, false), fDialog(dialog) {
  SetName("MIDIInputForm_Generic");
  SetCaption("Generic link settings");
}

void TMIDIInputForm_Generic::DoAccept() { fDialog.Accept(); }
void TMIDIInputForm_Generic::DoSkip() { fDialog.Skip(); }
void TMIDIInputForm_Generic::DoReset() { fDialog.Reset(); }

// ---- The presenter

namespace {

template <class F, class D>
bool ShowLinkForm(TLinkDialogWindows& windows, D& dialog) {
  F form(nullptr, dialog);
  ApplyPopupDispMetrics(&form);
  form.ShowModel();
  windows.Current = &form;
  const TModalResult result = form.ShowModal();
  windows.Current = nullptr;
  // Closed by the system button: nothing more is stored.
  if (result != mrOk) dialog.ModalOK = false;
  return true;
}

}  // namespace

bool TLinkDialogWindows::ShowRemoteDialog(TRemoteLinkDialog& dialog) {
  return ShowLinkForm<TMIDIInputForm>(*this, dialog);
}

bool TLinkDialogWindows::ShowGenericDialog(TGenericLinkDialog& dialog) {
  return ShowLinkForm<TMIDIInputForm_Generic>(*this, dialog);
}

TLinkDialogWindows& LinkDialogWindows() {
  static TLinkDialogWindows windows;
  return windows;
}

}  // namespace kw
