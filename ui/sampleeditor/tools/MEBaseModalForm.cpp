/*
 * Gives the sample editor's tool dialogs their common frame: the button row, scaled layout, stored
 * settings, preview, undo and helpers that make controls. RunToolForm drives a dialog in a fixed
 * order: Init, ShowModal, Apply with the outcome, then StoreSettings. Audio tools supply Process,
 * which ProcessSelection runs on the real selection and the preview on a copy. Curve tools instead
 * take a copy with KeepCurve in Init and go back to it through RestoreCurve.
 */
#include "ui/sampleeditor/tools/MEBaseModalForm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "audio/CustomMEnvelope.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "core/AllTools.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/SaveToReg.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/WinTypes.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

// Set by RunToolForm while its dialog runs and cleared afterwards; the destructor clears it too,
// so it does not outlive the form.
TMEBaseModalForm* ActiveToolForm = nullptr;

namespace {

// Sizes at 96 dpi; the pop-up display scale scales the whole dialog.
constexpr int32_t kToolMargin = 8, kToolBtnWidth = 74, kToolBtnHeight = 24, kToolRowHeight = 22,
                  kToolCaptionHeight = 26;
constexpr TColor kToolTextColour = 0xD3CFC9;
// The lowest int32_t, written this way because 2147483648 itself does not fit the type. It marks a
// missing "Left" entry, as 0 and negative positions can be real places.
constexpr int32_t kNoPlace = -2147483647 - 1;

}  // namespace

TMEBaseModalForm::TMEBaseModalForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetName("MEBaseModalForm");
  Position = TPosition::poScreenCenter;
  // The form sees keys before the focused control, which lets FormKeyDown take Enter.
  KeyPreview = true;
  OnKeyDown = MakeEvent<&TMEBaseModalForm::FormKeyDown>(this);
  OnShow = MakeNotify<&TMEBaseModalForm::FormShow>(this);
  MaxBtn->Margins().SetRight(-2);
  ApplyStyle(3);
}

TMEBaseModalForm::~TMEBaseModalForm() {
  if (ActiveToolForm == this) ActiveToolForm = nullptr;
}

// Makes the buttons without a place: FormAlignPosition puts them on the bottom line by their tags.
// Without reset or preview the matching pointer is left untouched, so a dialog can add buttons of
// its own.
void TMEBaseModalForm::AddButtonRow(bool preview, bool reset) {
  const auto make = [this](const char* name, const char* caption, int32_t tag, TSysCommand command, uint8_t accel) {
    auto* b = new TSysBtn(this);
    b->SetName(name);
    b->SetSysCommand(command);
    b->SetCaption(caption);
    b->Tag = tag;
    b->AccelKey = accel;
    b->SetOptions(b->Options() & ~tbAutoSize);
    b->SetBounds(0, 0, kToolBtnWidth, kToolBtnHeight);
    b->SetAlign(TAlign::alCustom);
    b->SetParent(this);
    return b;
  };
  OkBtn = make("OkBtn", "Accept", kToolOkTag, TSysCommand::scModalOk, 13);
  if (reset) {
    ResetBtn = make("ResetBtn", "Reset", kToolResetTag, TSysCommand::scNone, 255);
    ResetBtn->OnClick = MakeNotify<&TMEBaseModalForm::ResetBtnClick>(this);
  }
  if (preview) {
    PrevBtn = make("PrevBtn", "Preview", kToolPreviewTag, TSysCommand::scNone, ' ');
    PrevBtn->OnClick = MakeNotify<&TMEBaseModalForm::PrevBtnClick>(this);
  }
}

// Takes the size at 96 dpi without margins, caption or button row: a content of 512 x 262 gives a
// client area of 528 x 336. Call it after adding the controls, since the layout and scaling are
// done here.
void TMEBaseModalForm::SetContentSize(int32_t width, int32_t height) {
  // The limits are opened first so that earlier ones cannot hold back the new size.
  SetMinMax({0, 0, kMaxFormInnerSize, kMaxFormInnerSize});
  SetClientSize(width + 2 * kToolMargin, kToolCaptionHeight + height + 2 * kToolMargin + kToolBtnHeight + kToolMargin);
  Realign();
  ApplyPopupDispMetrics(this);
  LockSize();
  // Taken after scaling, so that StoreSettings compares sizes in the same units.
  SetDesignedSize();
}

void TMEBaseModalForm::SetDesignedSize() {
  fDesignedWidth = Width();
  fDesignedHeight = Height();
}

void TMEBaseModalForm::FormAlignPosition(TWinControl*, TControl* control, int32_t& left, int32_t& top, int32_t& width,
                                         int32_t&, TRect& alignRect, const TAlignInfo&) {
  // Only custom-aligned controls tagged 90 to 130 belong to the row; others keep the place they
  // came with.
  if (control->Align() != TAlign::alCustom || control->Tag < 90 || control->Tag > 130) return;
  const TDispMetrics* m = GetControlDispMetrics(this);
  const int32_t inset = int32_t(kToolMargin * (m ? m->Scale : 1.f));
  // The row sits on the bottom line: "Reset" from the left, "Accept" and "Preview" from the
  // right, each taking its width off the rectangle.
  top = alignRect.Bottom - control->Height() - inset;
  if (control->Tag > 100) {
    // At scale 1 with a right edge of 528, the first button of width 74 goes to 446 and moves the
    // edge to 438, so the next one goes to 356.
    left = alignRect.Right - inset - width;
    alignRect.Right = left - inset;
  } else {
    left = alignRect.Left + inset;
    alignRect.Left = left + width;
  }
}

std::string TMEBaseModalForm::ToolSection() const {
  // Built from the dialog's own name, so each tool has its own section below the editor's.
  return (Frame ? Frame->SettingsSection : std::string()) + "\\Tools\\" + Name();
}

// Loads when the dialog opens and saves when it closes. The place is saved on a cancel too, but
// the control values only after an accept. Without a frame, a section name or a store it does
// nothing.
void TMEBaseModalForm::StoreSettings(bool save) {
  if (!Frame || Frame->SettingsSection.empty() || !SettingsStore) return;
  try {
    TQuickRegIniFile* file = SettingsStore;
    const std::string prefix = Frame->SettingsSection + "\\Tools";
    if (save) {
      // A dialog still at its own size keeps only its place.
      const bool resized = fDesignedWidth >= 0 && (Width() != fDesignedWidth || Height() != fDesignedHeight);
      // Back to the normal state first, so the size saved is not that of the maximized window.
      if (resized && WindowState() == TWindowState::wsMaximized) SetWindowState(TWindowState::wsNormal);
      SaveFormPlacement(this, file, prefix, resized ? sfpPosition | sfpSize : sfpPosition);
      if (ModalResult == mrOk) StoreControls(true, file);
    } else {
      // Without a stored place the dialog stays centred on the screen; with one, Position is
      // changed so that centring does not override it.
      if (file->ReadInteger(ToolSection(), "Left", kNoPlace) != kNoPlace) {
        LoadFormPlacement(this, file, prefix);
        Position = TPosition::poDesigned;
        fPlaced = true;
      }
      StoreControls(false, file);
    }
  } catch (const std::exception&) {
    // The dialog then keeps its designed values.
  }
}

void TMEBaseModalForm::StoreControls(bool, TQuickRegIniFile*) {}

void TMEBaseModalForm::StoreControlList(const std::vector<TControl*>& controls, bool save, TQuickRegIniFile* file) {
  LoadOrSaveControl(controls, int32_t(controls.size()) - 1, file, save, ToolSection());
}

// An override that does not call this one must set Frame and load the settings itself, as later
// methods rely on both.
void TMEBaseModalForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  StoreSettings(false);
}

void TMEBaseModalForm::Apply(bool, bool) {}

void TMEBaseModalForm::Process(TWAVSample&, int32_t, int32_t) {}

// The undo step is saved before the samples change. With both flags false, as after a cancel,
// nothing is altered.
void TMEBaseModalForm::ProcessSelection(const char* undoName, bool process, bool saveUndo) {
  if (!Frame || !Frame->Sample()) return;
  if (saveUndo) Frame->SaveAudioUndo(undoName, 0);
  if (!process) return;
  Frame->BeginUpdate(MEUpdate_All);
  // Starts as an empty range; last is inclusive, so a single frame has last == first.
  int32_t first = 0, last = -1;
  Frame->GetSelectionFrames(first, last);
  if (last >= first) Process(*Frame->Sample(), first, last);
  Frame->RefreshMetrics();
  Frame->EndUpdate(true);
}

void TMEBaseModalForm::ResetBtnClick(TObject*) {}

bool TMEBaseModalForm::KeepCurve() {
  // Cleared first, so that a failed call leaves no older copy for RestoreCurve to bring back.
  fCurveCopy.clear();
  TCustomMEnvelope* e = Frame ? Frame->Envelope() : nullptr;
  if (!e) return false;
  TMemoryStream m;
  e->Write(m);
  fCurveCopy.assign(m.Memory(), m.Memory() + m.Size());
  return true;
}

// Returns null and opens no update when there is no curve or no copy. Otherwise the update stays
// open and the caller must end it.
TCustomMEnvelope* TMEBaseModalForm::RestoreCurve(const char* undoText, bool saveUndo) {
  TCustomMEnvelope* e = Frame ? Frame->Envelope() : nullptr;
  if (!e || fCurveCopy.empty()) return nullptr;
  Frame->BeginUpdate(MEUpdate_All);
  TMemoryStream m;
  m.WriteBuffer(fCurveCopy.data(), int64_t(fCurveCopy.size()));
  // Writing left the position at the end, so the stream must be rewound before the curve reads it.
  m.SetPosition(0);
  e->Serialize(m, false);
  e->Recalculate();
  // The step holds the curve as it was before the tool.
  if (saveUndo) Frame->SaveEnvelopeUndo(undoText);
  return e;
}

// Runs the tool on a copy of the selection, so the sample itself stays as it is and no undo step
// is needed.
void TMEBaseModalForm::PrevBtnClick(TObject*) {
  if (!Frame || !Frame->Sample() || Frame->Sample()->IsEmpty()) return;
  TWAVSample* copy = Frame->CopySelection(5);
  if (!copy) return;
  if (copy->Length > 0) Process(*copy, 0, copy->Length - 1);
  Frame->PreviewSample(copy);
}

void TMEBaseModalForm::FormKeyDown(TObject*, uint16_t& key, TShiftState) {
  if (key == VK_RETURN) {
    ModalResult = mrOk;
    // The key is used up here, so the focused control does not act on Enter as well.
    key = 0;
  }
}

void TMEBaseModalForm::FormShow(TObject*) {}

TQuickLabel* TMEBaseModalForm::AddLabel(const std::string& caption, int32_t x, int32_t y, int32_t w) {
  auto* l = new TQuickLabel(this);
  l->SetParent(this);
  l->SetCaption(caption);
  l->QuickFont().SetColor(uint32_t(kToolTextColour));
  // As in the other helpers, x and y count from the content's corner: 0, 0 lies at 8, 34 in the
  // form, below the caption.
  l->SetBounds(kToolMargin + x, kToolCaptionHeight + kToolMargin + y, w, kToolRowHeight);
  return l;
}

TMEnvEditor* TMEBaseModalForm::AddShapeEditor(TCustomMEnvelope* shape, int32_t y, int32_t w, int32_t h) {
  auto* e = new TMEnvEditor(this);
  e->SetName("EnvEditor");
  e->SetParent(this);
  e->OnShowHint = HintBarShowHint();
  e->SetBounds(kToolMargin, kToolCaptionHeight + kToolMargin + y, w, h);
  e->SetStyle(TMEStyle::MES_Alone);
  e->AlternateColours = true;
  e->ApplyCurveColourSet();
  e->SetViewSetting("ViewGradient", false);
  e->SlideBtn->SetDown(false);
  e->SnapBtn->SetDown(true);
  e->SetEnvelope(shape);
  return e;
}

TQuickEdit* TMEBaseModalForm::AddEdit(const char* name, int32_t x, int32_t y, int32_t w, bool numerical) {
  auto* e = new TQuickEdit(this);
  e->SetName(name);
  e->SetParent(this);
  e->SetOptions(e->Options() | qmSingleLine | (numerical ? qmNumerical : 0));
  e->SetBounds(kToolMargin + x, kToolCaptionHeight + kToolMargin + y, w, kToolRowHeight);
  return e;
}

TQuickCombo* TMEBaseModalForm::AddCombo(const char* name, const std::vector<std::string>& rows, int32_t value, int32_t x,
                                        int32_t y, int32_t w) {
  auto* c = new TQuickCombo(this);
  c->SetName(name);
  c->SetParent(this);
  // The rows go in before the value, which is an index into them.
  for (const std::string& row : rows) c->Items().Add(row);
  c->SetDefaultValue(value);
  c->SetValue(value, false);
  c->SetBounds(kToolMargin + x, kToolCaptionHeight + kToolMargin + y, w, kToolRowHeight);
  return c;
}

TQuickBtn* TMEBaseModalForm::AddButton(const char* name, const std::string& caption, int32_t x, int32_t y, int32_t w) {
  auto* b = new TQuickBtn(this);
  b->SetName(name);
  b->SetParent(this);
  b->SetCaption(caption);
  b->SetStayDown(false);
  // Without this the button could fit itself to its caption and lose the width asked for.
  b->SetOptions(b->Options() & ~tbAutoSize);
  b->SetBounds(kToolMargin + x, kToolCaptionHeight + kToolMargin + y, w, kToolRowHeight);
  return b;
}

TVectorCheckBox* TMEBaseModalForm::AddCheck(const char* name, const std::string& caption, int32_t x, int32_t y,
                                            int32_t w) {
  auto* b = new TVectorCheckBox(this);
  b->SetName(name);
  b->SetParent(this);
  b->SetCaption(caption);
  b->SetBounds(kToolMargin + x, kToolCaptionHeight + kToolMargin + y, w, kToolRowHeight);
  return b;
}

TVectorSlider* TMEBaseModalForm::AddSlider(const char* name, int32_t min, int32_t max, int32_t value, int32_t x,
                                           int32_t y, int32_t w) {
  auto* s = new TVectorSlider(this);
  s->SetName(name);
  s->SetParent(this);
  s->SetMin(min);
  s->SetMax(max);
  s->SetDefaultValue(value);
  s->SetValue(value, false);
  s->SetBounds(kToolMargin + x, kToolCaptionHeight + kToolMargin + y, w, kToolRowHeight);
  return s;
}

TVectorWheel* TMEBaseModalForm::AddWheel(const char* name, int32_t min, int32_t max, int32_t value, int32_t x,
                                         int32_t y) {
  auto* s = new TVectorWheel(this);
  s->SetName(name);
  s->SetParent(this);
  // The range is set before the value, so the value is not measured against the old limits. The
  // default is kept apart because a reset goes back to it.
  s->SetMin(min);
  s->SetMax(max);
  s->SetDefaultValue(value);
  s->SetValue(value, false);
  s->SetBounds(kToolMargin + x, kToolCaptionHeight + kToolMargin + y, 40, 40);
  return s;
}

// The whole text must be a number: " 12.5 " gives 12.5, while "12 dB" fails because strtod stops
// before the end. On failure value keeps what it had, so the caller can hold on to the last good
// number.
bool ParseToolNumber(const std::string& text, double& value) {
  const std::string t = TrimSpacesAndTabs(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // An overflow such as 1e999 comes back as infinity and is refused here, as are typed "inf" and
  // "nan".
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string ToolNumberText(double value) {
  char buf[40];
  // Fifteen digits hide binary rounding, so 0.1 + 0.2 reads 0.3. The longest result has 22
  // characters and fits the buffer.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return buf;
}

TMEResModule& TMEResModule::Instance() {
  static TMEResModule module;
  return module;
}

bool RunToolForm(TMEnvEditor* frame, std::unique_ptr<TMEBaseModalForm> form) {
  // The form is owned here and destroyed on return, after its settings are stored. A null form
  // counts as not accepted.
  return form && RunToolForm(frame, *form);
}

bool RunToolForm(TMEnvEditor* frame, TMEBaseModalForm& form) {
  if (!frame) return false;
  TMEResModule::Instance();
  bool ok = false;
  ActiveToolForm = &form;
  try {
    form.Init(frame);
    ok = form.ShowModal() == mrOk;
    // Any other result becomes a cancel, so StoreSettings has one value to test.
    form.ModalResult = ok ? mrOk : mrCancel;
    // Also called after a cancel, with both flags false, so that a live tool can take its changes
    // back.
    form.Apply(ok, ok);
  } catch (const std::exception&) {
    // A tool that failed leaves what its last apply made; nothing crosses the menu.
    ok = false;
  }
  // Reached after an exception too, so the dialog's place is still saved and ActiveToolForm
  // cleared.
  form.StoreSettings(true);
  ActiveToolForm = nullptr;
  return ok;
}

}  // namespace kw
