/*
 * Draws check marks from a button's animation level and turns button clicks and keys into actions.
 * TVectorCheckBox keeps a cell size that UpdateCheckSize refreshes after loading, scaling and
 * resizing, and DrawGlyph paints an LED or a flat ring into that cell. TSysBtn finds its target
 * through Owner(), so it must be owned by the form it controls; with another owner its commands do
 * nothing. TQuickFocusBtn recolours its inner button while it has the focus and restores the saved
 * colours on leaving.
 */
#include "gui/base/SysBtn.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinCursor.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {

// Colours are mixed in platform order and converted here just before drawing. Opaque white reads
// the same in both orders, so DrawLed passes it directly.
uint32_t CheckPixel(uint32_t platformColour) { return SwapRBOpaque(platformColour); }

// The weights add up to 65536, so the shift by 16 brings the result back to 0..255. Red is the low
// byte, as in platform colours. The default CheckOffColor 0x4B4841 gives 70.
uint32_t LumaOfCheck(uint32_t c) {
  return (19595u * (c & 0xFF) + 38470u * ((c >> 8) & 0xFF) + 7471u * ((c >> 16) & 0xFF)) >> 16;
}

}  // namespace

// ---- TVectorCheckBox ---------------------------------------------------------------------------

TVectorCheckBox::TVectorCheckBox(TComponent* owner) : TQuickCheckBox(owner) {
  SetStyle(FS_VectorTransparent);
  SetOptions(Options() | tbTransparent);
  SetTransparent(true);
}

// An automatic cell follows the font row but is at least a quarter of the height and at most the
// full height: with a row of 14, heights of 10, 20 and 80 give 10, 14 and 20. CheckSize is a plain
// field, so call this after changing it.
void TVectorCheckBox::UpdateCheckSize() {
  if (CheckSize != 0) {
    fCell = CheckSize;
  } else {
    const int32_t row = int32_t(std::nearbyint(float(QuickFont().GetRowHeight(1))));
    fCell = std::min(Height(), std::max(Height() / 4, row));
  }
  // The check takes the glyph's cell, so the caption starts beside it, not over it.
  SetDrawnCell(fCell, fCell);
}

void TVectorCheckBox::Loaded() {
  // The check is drawn, never a glyph.
  if (TDIBmp* glyph = Glyph()) glyph->Clear();
  TQuickCheckBox::Loaded();
  UpdateCheckSize();
}

void TVectorCheckBox::ChangeScale(int32_t m, int32_t d) {
  // An automatic size of 0 stays 0 and so remains automatic; a fixed 16 going from 96 to 144
  // becomes 24. The product is taken in 64 bits so that it can't overflow.
  if (m != d && d != 0) CheckSize = int32_t(int64_t(CheckSize) * m / d);
  TQuickCheckBox::ChangeScale(m, d);
  UpdateCheckSize();
}

void TVectorCheckBox::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TQuickCheckBox::SetBounds(left, top, width, height);
  UpdateCheckSize();
}

void TVectorCheckBox::DrawGlyph(const TRect& rect) {
  TDIB* dib = Canvas().DIB;
  if (!dib || fCell <= 0) return;
  // Without a glyph strip the button places an empty cell: the check is centred on it.
  const float cx = (float(rect.Left) + float(rect.Right)) / 2, cy = (float(rect.Top) + float(rect.Bottom)) / 2;
  if (CheckStyle == TVectorCheckBoxCheckStyle::VCS_Flat || CheckStyle == TVectorCheckBoxCheckStyle::VCS_FlatRound)
    DrawFlat(*dib, cx, cy);
  else DrawLed(*dib, cx, cy);
}

void TVectorCheckBox::DrawLed(TDIB& dib, float cx, float cy) {
  const float x = float(Level()) / kBtnLevelFull;
  const float wf = GetControlDispMetrics(this)->LineWidthF;
  const float r = float(fCell) / 2;
  // The rim is about a seventh of the cell, at least 2 but capped at three line widths. With a
  // line width of 1, a cell of 14 gives 2 and a cell of 28 gives 3 instead of 4.
  const float w = std::min(std::max(2.0f, std::nearbyint(r * 2 / 7)), 3 * wf);
  const uint32_t d = ColorBlend(uint32_t(CheckOnColor), uint32_t(CheckOffColor), Level() / 48) | 0xFF000000u;
  const float edge = std::max(w / 2 + 0.25f, 1.5f);
  dib.FillDiscAA(CheckPixel(ColorAdd(d, -176)), cx, cy, r - w - 0.61f, r - edge + 0.5f, 0.8f);
  dib.FillDiscAA(CheckPixel(ColorAdd(d, -8)), cx, cy, 0, r - w + 0.1f, 1);
  dib.FillDiscAA(0xFFFFFFFFu, cx, cy, r - edge, r, 0.3f);
  const float h = r - w - 1;
  // No room is left for the lens in a tiny cell: with a line width of 1, a cell of 6 has r = 3 and
  // w = 2, so h is 0 and just the rim and base are drawn.
  if (h <= 0) return;
  const uint32_t off = uint32_t(CheckOffColor);
  const uint32_t gloss = ColorBlend(uint32_t(CheckGlossColor), ColorAdd(off, int(LumaOfCheck(off))), Level() / 48);
  if (CheckStyle == TVectorCheckBoxCheckStyle::VCS_RoundLed) {
    dib.FillEllipseAA(CheckPixel(d), cx, cy, 0.95f * h, h, 1);
    const float h2 = h - 0.22f, k = std::max(0.065f * h2, 0.5f);
    dib.FillEllipseAA(CheckPixel(gloss), cx, cy + k, 0.95f * h2, h2 - k, 0.35f);
  } else {
    const float h2 = h - 0.22f;
    dib.FillEllipseAA(CheckPixel(d), cx, cy, 0.95f * h2, h2, 1);
    const uint32_t light = ColorAdd(d, 64 + int(std::nearbyint(x * 160)));
    // The highlight sits in the upper half of the lens: with h = 4 it is centred 2 above the
    // middle and reaches 1.89 up and down, stopping just short of the centre line.
    dib.FillEllipseAA(CheckPixel(light), cx, cy - h / 2, 0.8f * h2, h2 / 2, 0.4f);
  }
}

void TVectorCheckBox::DrawFlat(TDIB& dib, float cx, float cy) {
  const float x = float(Level()) / kBtnLevelFull;
  const float wf = GetControlDispMetrics(this)->LineWidthF;
  const float f = float(fCell);
  // As the level rises the ring draws in by j while the disc grows. For a cell of 20 and a line
  // width of 1, stroke is 2 and e is 1: the ring spans 8 to 10 when off and 7 to 9 when fully on,
  // where the disc radius is 4.5.
  const float e = std::nearbyint(0.8f * wf), j = x * e;
  const float stroke = std::max(f / 10, 1.2f);
  const uint32_t outline =
      CheckPixel(ColorBlend(uint32_t(CheckOffColor), uint32_t(CheckOnColor), int(std::nearbyint(64 + 192 * x))));
  const float rOut = f / 2 - j;
  dib.FillDiscAA(outline, cx, cy, std::max(0.0f, rOut - stroke), rOut, 1);
  const float disc = (0.8f + 0.2f * x) * (f - 5 * stroke - 2 * e) / 2 + 0.5f;
  if (x > 0 && disc > 0) dib.FillDiscAA(CheckPixel(uint32_t(CheckOnColor)), cx, cy, 0, disc, x);
}

// ---- TSysBtn -----------------------------------------------------------------------------------

TSysBtn::TSysBtn(TComponent* owner) : TQuickBtn(owner) {
  // A push button.
  SetStayDown(false);
  // The field already holds this value; the call is needed for the double-click style that goes
  // with it.
  SetSysCommand(TSysCommand::scSystemMenu);
}

void TSysBtn::SetSysCommand(TSysCommand value) {
  fSysCommand = value;
  // DblClick has an action of its own for scSystemMenu alone, so the other commands don't ask for
  // double clicks.
  if (value == TSysCommand::scSystemMenu) ControlStyle |= csDoubleClicks;
  else ControlStyle &= ~csDoubleClicks;
}

void TSysBtn::Execute() {
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  auto* wp = dynamic_cast<TCustomWPForm*>(Owner());
  switch (fSysCommand) {
    case TSysCommand::scMinimize:
      // This minimizes the application as a whole, so it is limited to a form that Application
      // owns directly.
      if (Owner() && Application && Owner()->Owner() == Application) Application->Minimize();
      break;
    case TSysCommand::scMaximize:
      if (wp) wp->SetMaximized(!wp->Maximized());
      break;
    case TSysCommand::scCaptionize:
      if (wp) wp->DoSetCaptionized(!wp->Captionized(), true);
      break;
    case TSysCommand::scHelp:
      // Help is the HTML pages: the form decides what the command shows.
      if (form && form->HandleAllocated()) PostMessage(form->Handle(), WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
      break;
    case TSysCommand::scClose:
      if (form) form->Close();
      break;
    case TSysCommand::scModalOk:
      if (form) form->ModalResult = mrOk;
      break;
    case TSysCommand::scNone:
    case TSysCommand::scSystemMenu: break;
  }
}

void TSysBtn::Click() {
  Execute();
  TQuickBtn::Click();
}

void TSysBtn::DblClick() {
  if (fSysCommand == TSysCommand::scSystemMenu)
    if (auto* form = dynamic_cast<TCustomForm*>(Owner())) form->Close();
  TQuickBtn::DblClick();
}

void TSysBtn::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // The right button toggles the same state as a click does, but passes false as the second
  // argument where Execute passes true.
  if (button == TMouseButton::mbRight && fSysCommand == TSysCommand::scCaptionize)
    if (auto* wp = dynamic_cast<TCustomWPForm*>(Owner())) wp->DoSetCaptionized(!wp->Captionized(), false);
  TQuickBtn::MouseUp(button, shift, x, y);
  if (fSysCommand == TSysCommand::scMaximize || fSysCommand == TSysCommand::scCaptionize) {
    // The window under the cursor changed size: hover from where the cursor is now.
    TPoint p;
    GetCursorPos(p);
    const TPoint c = ScreenToClient(p);
    SetHover(c.X >= 0 && c.Y >= 0 && c.X < Width() && c.Y < Height());
    SnapAnimation();
  }
}

// ---- TQuickFocusBtn ----------------------------------------------------------------------------

TQuickFocusBtn::TQuickFocusBtn(TComponent* owner) : TQuickCustomControl(owner) {
  SetQuickFlags(QuickFlags() | qcTransparent);
  // The inner button is both owned by this control and parented to it, and fills it, so the
  // wrapper itself has nothing to paint here.
  fBtn = new TQuickBtn(this);
  fBtn->SetAlign(TAlign::alClient);
  fBtn->SetParent(this);
  SetTabStop(true);
}

void TQuickFocusBtn::DoEnter() {
  // The colours are saved at each entry, so changes made to the button before it takes the focus
  // are kept. Changes made while it has the focus are overwritten on exit.
  fSavedColor = fBtn->Color();
  fSavedFontColor = fBtn->QuickFont().Color();
  fBtn->SetColor(FocusColor);
  // The focus colour may be a system colour such as the default clHighlightText, so it is resolved
  // first. The saved font colour was read from the font and goes back as it is.
  fBtn->QuickFont().SetColor(ColorToRGB(FocusFontColor));
  fBtn->Invalidate();
  TQuickCustomControl::DoEnter();
}

void TQuickFocusBtn::DoExit() {
  fBtn->SetColor(fSavedColor);
  fBtn->QuickFont().SetColor(fSavedFontColor);
  fBtn->Invalidate();
  TQuickCustomControl::DoExit();
}

void TQuickFocusBtn::KeyDown(uint16_t& key, TShiftState shift) {
  // The key is left unchanged, so the base class still receives it after the click.
  if (key == VK_RETURN || key == VK_SPACE) fBtn->Click();
  TQuickCustomControl::KeyDown(key, shift);
}

}  // namespace kw
