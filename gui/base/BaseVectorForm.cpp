/*
 * Builds the caption bar and system buttons that dialogs inherit, and places the controls aligned
 * in such a form. The constructor sets the form's look and size, hooks up the two alignment
 * handlers, creates the caption, fills it through MakeCaptionSysBtn and locks the size last. Only
 * the close button starts out visible; a dialog shows the others it needs. During alignment the
 * handlers go by the Tag of the controls.
 */
#include "gui/base/BaseVectorForm.h"

#include "gui/base/DispMetrics.h"

namespace kw {

namespace {

// The dialog template, at 96 PPI (platform colours, red in the low byte).
constexpr TColor kDialogColor = 0x3B3731;
constexpr TColor kDialogTextActive = 0xD3CFC9, kDialogTextInactive = 0x938F89;
constexpr int32_t kDialogClientWidth = 322, kDialogClientHeight = 253, kDialogCaptionHeight = 26;
constexpr int32_t kSysBtnSize = 21;

}  // namespace

TSysBtn* MakeCaptionSysBtn(TComponent* form, TNewCaption* caption, TAlign align, const char* name, const char* hint,
                           const char* glyph, TSysCommand command, TColor colour, bool visible) {
  auto* b = new TSysBtn(form);
  b->SetName(name);
  // Auto-sizing is cleared so that the button keeps the square size given next.
  b->SetOptions((b->Options() & ~tbAutoSize) | tbTransparent);
  b->SetBounds(0, 0, kSysBtnSize, kSysBtnSize);
  b->SetAlignWithMargins(true);
  b->Margins().SetBounds(0, 1, 0, 1);
  b->SetAlign(align);
  b->SetStyle(FS_SoberOutlineTransparent);
  b->SetFXType(TFXType::FX_Blend);
  b->FXWhen = TFXWhen::FX_OnOver;
  b->SetAllCorners(BC_Bean);
  SetQuickControlFlags(b, b->QuickFlags() | qcHotMargins);
  b->SetHint(hint);
  b->SetCaption(glyph);
  // A button without a glyph, such as MenuBtn, keeps its font here; the constructor sets one for
  // it afterwards.
  if (*glyph) b->QuickFont().SetName("P_QmGlyphs");
  b->SetSysCommand(command);
  b->SetColor(colour);
  b->SetVisible(visible);
  // The parent comes last, so the button joins the caption with its size, alignment and visibility
  // already set.
  b->SetParent(caption);
  return b;
}

TKwBaseVectorForm::TKwBaseVectorForm(TComponent* owner) : TVectorForm(owner) {
  BorderIcons = 0;
  SetColor(kDialogColor);
  Position = TPosition::poDesigned;
  SetClientSize(kDialogClientWidth, kDialogClientHeight);
  // Bound before the first child is created, so the handlers are in place when controls start to
  // be aligned.
  OnAlignInsertBefore = MakeEvent<&TKwBaseVectorForm::FormAlignInsertBefore>(this);
  OnAlignPosition = MakeEvent<&TKwBaseVectorForm::FormAlignPosition>(this);

  NewCaption = new TNewCaption(this);
  NewCaption->SetName("NewCaption");
  NewCaption->SetAlignWithMargins(true);
  NewCaption->Margins().SetBounds(0, 0, 0, 0);
  NewCaption->SetHeight(kDialogCaptionHeight);
  NewCaption->SetAlign(TAlign::alTop);
  NewCaption->SetStyle(TNewCaptionStyle::CS_Sober);
  NewCaption->SetActiveColor(kDialogColor);
  NewCaption->SetInactiveColor(kDialogColor);
  NewCaption->SetTextActiveColor(kDialogTextActive);
  NewCaption->SetTextInactiveColor(kDialogTextInactive);
  NewCaption->SetTextLeft(4);
  NewCaption->TextRightGap = 18;
  NewCaption->Padding().SetBounds(1, 1, 1, 2);
  NewCaption->QuickFont().SetName("P_LargeTitleBar");
  NewCaption->QuickFont().SetColor(uint32_t(kDialogTextActive));
  NewCaption->SetParent(this);
  // From the right edge: close, maximize, minimize, captionize.
  CloseBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "CloseBtn", "|^^Escape^Close", "m",
                               TSysCommand::scClose, kCaptionBtnBlue, true);
  // 27 is the code of the Escape key, which the hint names too.
  CloseBtn->AccelKey = 27;
  MaxBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "MaxBtn", "|Maximize / restore", "o",
                             TSysCommand::scMaximize, kCaptionBtnOrange, false);
  MinBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "MinBtn", "|Minimize", "n", TSysCommand::scMinimize,
                             kCaptionBtnOrange, false);
  CaptionizeBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "CaptionizeBtn", "|Captionize", "q",
                                    TSysCommand::scCaptionize, kCaptionBtnOrange, false);
  MenuBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alLeft, "MenuBtn", "|Options", "", TSysCommand::scNone,
                              kCaptionBtnBlue, false);
  MenuBtn->Margins().SetBounds(0, 1, 1, 1);
  MenuBtn->QuickFont().SetName("P_LargeTitleBar");
  MenuBtn->PopupAlign = TPopupAlign::Popup_Bottom;
  MenuBtn->PopupButton = TMouseButton::mbLeft;
  MenuBtn->SetOptions(MenuBtn->Options() | tbDirectClick | tbDownArrow);
  // Dialogs have a fixed size.
  LockSize();
}

void TKwBaseVectorForm::FormAlignInsertBefore(TWinControl*, TControl* c1, TControl* c2, bool& before) {
  // Equal tags answer false both ways, so neither control is put before the other.
  before = c1->Tag < c2->Tag;
}

void TKwBaseVectorForm::FormAlignPosition(TWinControl*, TControl* control, int32_t& left, int32_t& top, int32_t& width,
                                          int32_t&, TRect& alignRect, const TAlignInfo&) {
  // Other controls return early and keep the position that was passed in.
  if (control->Align() != TAlign::alCustom || control->Tag < 100 || control->Tag > 130) return;
  // The top moves up by one LineWidth. With an align rectangle from 0 to 322 and a width of 80,
  // tag 100 gets a left of 0 and tag 110 gets 322 - 80 = 242.
  top = alignRect.Top - GetControlDispMetrics(this)->LineWidth;
  left = control->Tag == 100 ? alignRect.Left : alignRect.Right - width;
}

}  // namespace kw
