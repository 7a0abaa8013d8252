/*
 * Draws a form's title bar and lets the user move the form by it. The bar registers itself as the
 * form's CaptionBar, and its look follows a focus level from 0 (inactive) to 1 (active), which
 * sets colours or opacity and, in the sober styles, the position of the text. A left press starts
 * a drag: vector forms have their own frame drag, while other forms use the press point and moving
 * flag kept here, set by BeginCaptionDrag and read by CaptionDragMove.
 */
#include "gui/base/NewCaption.h"

#include <cmath>
#include <cstdlib>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/VectorForm.h"
#include "gui/base/WPControl.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// Left aligned, vertically centred, no prefix, an ellipsis when too long.
constexpr uint32_t kCaptionTextFlags = 32856;

// The caption drag of forms that are not vector forms (one runs at a time).
TPoint gCaptionPress;
// False from the press until the pointer has gone DragThreshold pixels, so a click with a slight
// shake doesn't move the form.
bool gCaptionMoving = false;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundNC(float v) { return int32_t(std::nearbyint(v)); }

}  // namespace

TNewCaption::TNewCaption(TComponent* owner) : TQuickCustomControl(owner) {
  ControlStyle |= csAcceptsControls;
  SetQuickFlags(QuickFlags() | qcNoFlicker | qcNoCanvasHandle);
  SetBounds(0, 0, 100, 20);
  SetAlign(TAlign::alTop);
  QuickFont().SetName("P_TitleBar");
  if (TUnpaintedWPForm* form = OwnerForm()) {
    SetCaption(form->Caption());
    form->CaptionBar = this;
  }
  // Comes last, as it needs the form found above and the colours.
  ApplyFocusLook();
}

TNewCaption::~TNewCaption() {
  // Another bar may have registered since, and its entry must stay.
  if (TUnpaintedWPForm* form = OwnerForm(); form && form->CaptionBar == this) form->CaptionBar = nullptr;
}

TUnpaintedWPForm* TNewCaption::OwnerForm() const {
  // The owner is tried before the parent chain, so a bar that has no parent yet, as in the
  // constructor, still finds its form. The result can be null.
  if (auto* f = dynamic_cast<TUnpaintedWPForm*>(Owner())) return f;
  return dynamic_cast<TUnpaintedWPForm*>(GetParentForm(const_cast<TNewCaption*>(this)));
}

// ---- looks -------------------------------------------------------------------------------------

void TNewCaption::SetActiveColor(TColor c) {
  // Outside CS_Sober, applying the look sets the level to exactly 0 or 1, which ends a blend that
  // SetFocusLevel had left in between. The same holds for the other colour setters.
  fActiveColor = c;
  ApplyFocusLook();
}
void TNewCaption::SetInactiveColor(TColor c) {
  fInactiveColor = c;
  ApplyFocusLook();
}
void TNewCaption::SetTextActiveColor(TColor c) {
  fTextActiveColor = c;
  ApplyFocusLook();
}
void TNewCaption::SetTextInactiveColor(TColor c) {
  fTextInactiveColor = c;
  ApplyFocusLook();
}

void TNewCaption::SetTextLeft(int32_t v) {
  if (v == fTextLeft) return;
  fTextLeft = v;
  Invalidate();
}

void TNewCaption::SetTextTop(int32_t v) {
  if (v == fTextTop) return;
  fTextTop = v;
  Invalidate();
}

void TNewCaption::SetStyle(TNewCaptionStyle style) {
  fStyle = style;
  const bool sober = style == TNewCaptionStyle::CS_Sober;
  SetQuickFlags(sober ? QuickFlags() | qcTransparent : QuickFlags() & ~qcTransparent);
  if (sober)
    if (TUnpaintedWPForm* form = OwnerForm()) {
      // Both bar colours are overwritten with the form's colour and stay so after a later change
      // of style, until they are set again.
      fActiveColor = form->Color();
      fInactiveColor = form->Color();
    }
  Invalidate();
}

void TNewCaption::ApplyFocusLook() {
  TUnpaintedWPForm* form = OwnerForm();
  const bool active = form && form->Active();
  if (fStyle == TNewCaptionStyle::CS_Sober) {
    // This style shows focus by opacity, so the text keeps its active colour and the level is left
    // as it is.
    QuickFont().SetColor(uint32_t(ColorToRGB(fTextActiveColor)));
    return;
  }
  SetFocusLevel(active ? 1 : 0);
}

void TNewCaption::SetFocusLevel(float x) {
  fFocusLevel = x;
  const int32_t amount = RoundNC(x * 256);
  if (fStyle == TNewCaptionStyle::CS_Sober) {
    // Opacity runs from 128 at level 0 to 256 at level 1; the sign is dropped, so -0.5 gives 192
    // just as 0.5 does.
    SetControlOpacity(this, RoundNC(std::fabs(x) * 128) + 128);
  } else {
    if (fStyle == TNewCaptionStyle::CS_Normal)
      SetColor(TColor(ColorBlend(ColorToRGB(fActiveColor), ColorToRGB(fInactiveColor), amount) & 0xFFFFFF));
    const uint32_t text = ColorBlend(ColorToRGB(fTextActiveColor), ColorToRGB(fTextInactiveColor), amount) & 0xFFFFFF;
    if (QuickFont().Color() != text) QuickFont().SetColor(text);
  }
  // In this one case the level doesn't move the text, so no repaint is asked for here.
  if (!(fStyle == TNewCaptionStyle::CS_Sober && (Options & NC_NoTextAnim))) Invalidate();
}

int32_t TNewCaption::GetTextWidth() {
  double w = 0, h = 0;
  QuickFont().MeasureTextF(Caption(), w, h, 0);
  // Measured from the bar's left edge, so it includes the text's indent but not TextRightGap.
  return RoundNC(float(w)) + fTextLeft;
}

TRect TNewCaption::TextRect() {
  // fTextTop moves the whole band down without making it shorter, so the centred text moves by the
  // same amount.
  TRect r{fTextLeft, fTextTop, Width() - TextRightGap, fTextTop + Height()};
  const bool sober = fStyle == TNewCaptionStyle::CS_Sober || fStyle == TNewCaptionStyle::CS_SoberAlt;
  if (!sober) {
    // Makes the bottom odd: 20 becomes 21, and 21 stays.
    r.Bottom |= 1;
  } else if (!(Options & NC_NoTextAnim)) {
    // An inactive caption's text sits a little to the left and slides in as the form activates.
    const int32_t shift = int32_t((fFocusLevel - 1) * QuickFont().Height() * 3 / 22);
    r.Left += shift;
    r.Right += shift;
  }
  return r;
}

void TNewCaption::Paint() {
  TDIB* dib = Canvas().DIB;
  // Without a bitmap to draw on, or in the owner-drawn style, OnPaint does all the painting;
  // otherwise it runs last and can draw over the text.
  if (!dib || fStyle == TNewCaptionStyle::CS_OwnerDraw) {
    if (OnPaint) OnPaint(this);
    return;
  }
  if (fStyle == TNewCaptionStyle::CS_Normal) dib->FillRect(dib->GetClipRect(), ColorToPixel(Color()), 256);
  TRect r = TextRect();
  const std::string text = Caption();
  if (!text.empty()) dib->DrawText(QuickFont(), text, r, kCaptionTextFlags, QuickFont().GetARGBColor(), 256);
  if (OnPaint) OnPaint(this);
}

// ---- input -------------------------------------------------------------------------------------

void TNewCaption::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // A press on the caption gives the window the keyboard, as a press inside it does: a child
  // window of a panel is not activated by the system (its top-level window is active already).
  if (TUnpaintedWPForm* form = OwnerForm(); form && form->Parent() && form->HandleAllocated()) {
    const HWND focus = GetFocus();
    // Focus already on the form or on a control inside it is left alone, so a press on the bar
    // doesn't take it from an edit field.
    if (focus != form->Handle() && !IsChild(form->Handle(), focus)) form->ActivateChildForm();
  }
  // The second press of a double click starts no drag, as DblClick may maximize the form.
  if (button == TMouseButton::mbLeft && !(shift & ssDouble) && EasyMove) {
    if (auto* vector = dynamic_cast<TVectorForm*>(OwnerForm())) BeginFormFrameDrag(vector, this, shift, 0, x, y);
    else BeginCaptionDrag(x, y);
  }
  TQuickCustomControl::MouseDown(button, shift, x, y);
}

void TNewCaption::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (EasyMove && !dynamic_cast<TVectorForm*>(OwnerForm()))
    if (TCustomForm* form = GetParentForm(this)) CaptionDragMove(form, this, shift, x, y);
  TQuickCustomControl::MouseMove(shift, x, y);
}

void TNewCaption::DblClick() {
  TUnpaintedWPForm* form = OwnerForm();
  // Both limits must be above 8191; otherwise the form keeps its state and only the base handler
  // runs.
  if (form && form->MinMax().Right > 8191 && form->MinMax().Bottom > 8191) form->SetMaximized(!form->Maximized());
  TQuickCustomControl::DblClick();
}

void TNewCaption::DoGesture(const TGestureEventInfo& info, bool& handled) {
  if (auto* vector = dynamic_cast<TVectorForm*>(OwnerForm())) {
    // A copy is forwarded because the incoming record is const.
    TGestureEventInfo forwarded = info;
    ForwardGestureEvent(vector, this, forwarded, handled);
    return;
  }
  TQuickCustomControl::DoGesture(info, handled);
}

void TNewCaption::ChangeScale(int32_t m, int32_t d) {
  if (m != d && d != 0) {
    // The 64-bit product can't overflow before the division. Results are cut towards zero, so
    // scaling there and back may lose a pixel: 7 * 120 / 96 gives 8, and 8 * 96 / 120 gives 6.
    fTextLeft = int32_t(int64_t(fTextLeft) * m / d);
    fTextTop = int32_t(int64_t(fTextTop) * m / d);
    TextRightGap = int32_t(int64_t(TextRightGap) * m / d);
  }
  TQuickCustomControl::ChangeScale(m, d);
}

void TNewCaption::Dispatch(TMessage& m) {
  if (m.Msg == CM_TEXTCHANGED && fStyle != TNewCaptionStyle::CS_OwnerDraw) {
    // Only the text's band repaints (the default handler would repaint the whole bar as well).
    if (Parent() && Parent()->Visible()) InvalidateRect({fTextLeft - 1, 0, Width() - TextRightGap + 1, Height()});
    return;
  }
  TQuickCustomControl::Dispatch(m);
}

void BeginCaptionDrag(int32_t x, int32_t y) {
  gCaptionPress = {x, y};
  gCaptionMoving = false;
}

void CaptionDragMove(TCustomForm* form, TNewCaption* bar, TShiftState shift, int32_t x, int32_t y) {
  // Moves only with the left button down, the mouse captured by the bar and the form neither
  // minimized nor maximized.
  if (!(shift & ssLeft) || !bar->MouseCapture() || form->WindowState() != TWindowState::wsNormal) return;
  if (!gCaptionMoving) {
    // The move that crosses the threshold only sets the flag; the form follows from the next one.
    if (std::abs(x - gCaptionPress.X) >= DragThreshold || std::abs(y - gCaptionPress.Y) >= DragThreshold)
      gCaptionMoving = true;
    return;
  }
  // x and y are relative to the bar, which travels with the form, so the press point stays valid
  // throughout. With Left 100, a press at 30 and the pointer at 45, the form goes to 115 and the
  // pointer is back at 30 on the bar.
  TPoint to{form->Left() + x - gCaptionPress.X, form->Top() + y - gCaptionPress.Y};
  if (auto* wp = dynamic_cast<TCustomWPForm*>(form)) SnapFormMove(wp, to);
  form->SetBounds(to.X, to.Y, form->Width(), form->Height());
}

}  // namespace kw
