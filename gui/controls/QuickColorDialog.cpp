/*
 * Lets the user choose a colour from a hue and saturation field, a lightness bar, swatches or
 * typed hex digits. The dialog holds the choice twice, as fColour and as hue, saturation and
 * lightness, and SetColour, SetHSL and HexEditChange each update both before calling ColourChanged
 * to refresh the edit and the two surfaces. The surfaces keep no colour of their own: they read
 * the dialog when painting and report picks through SetHSL. Execute hands the result back only
 * after OK.
 */
#include "gui/controls/QuickColorDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ColorTools.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/StringList.h"
#include "platform/WinInput.h"

namespace kw {

namespace {
// The layout at 96 dpi, below the caption bar: the field, the bar right of it, two rows of
// eight swatches, then the hex edit and the buttons.
constexpr int32_t kPickMargin = 8, kPickFieldW = 192, kPickFieldH = 160, kPickBarW = 20, kPickSwatch = 20,
                  kPickSwatchStep = 28, kPickRowH = 22;

// Colours here carry red in the low byte while the DIB's pixels carry blue there, so a colour has
// to pass through this before it is drawn.
uint32_t PickPixel(uint32_t platformColour) { return SwapRBOpaque(platformColour); }

// Maps the first pixel to 0 and the last to 1: with an extent of 192, 191 gives 1. Positions
// outside are clamped, which a captured drag relies on, and an extent of 1 gives 0 instead of
// dividing by zero.
float PickUnit(int32_t v, int32_t extent) { return extent > 1 ? std::clamp(float(v) / float(extent - 1), 0.0f, 1.0f) : 0.0f; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Leaves colour untouched on failure. "#FF8000" is read as 0xFF8000 and returned as 0x0080FF, with
// red moved to the low byte; fewer or more than six digits fail.
bool ParseHexRGB(const std::string& text, uint32_t& colour) {
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (!t.empty() && t.front() == '#') t.erase(t.begin());
  if (t.size() != 6) return false;
  uint32_t rgb = 0;
  for (char c : t) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    rgb = rgb << 4 | uint32_t(d);
  }
  colour = SwapRB(rgb) & 0xFFFFFF;
  return true;
}

std::string FormatHexRGB(uint32_t colour) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", unsigned(SwapRB(colour) & 0xFFFFFF));
  return buf;
}

// ---- the picking surfaces ---------------------------------------------------------------------

TColorPickArea::TColorPickArea(TQuickColorDialog* dialog) : TQuickGraphicControl(dialog), fDialog(dialog) {}

void TColorPickArea::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft) return;
  fPicking = true;
  // Capture keeps the moves coming when the pointer leaves the surface, so a drag can run on to
  // the edge values.
  SetMouseCaptureControl(this);
  PickAt(x, y);
}

void TColorPickArea::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseMove(shift, x, y);
  if (fPicking) PickAt(x, y);
}

void TColorPickArea::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // Releasing another button does not end the pick.
  if (fPicking && button == TMouseButton::mbLeft) {
    fPicking = false;
    ReleaseMouseCaptureControl(this);
  }
  TQuickGraphicControl::MouseUp(button, shift, x, y);
}

void TColorHueSatField::Paint() {
  TDIB* dib = Canvas().DIB;
  const int32_t w = Width(), h = Height();
  if (!dib || w <= 0 || h <= 0) return;
  // The picture depends on the size alone, since lightness is fixed at one half, so it is kept
  // between paints and only the marker is drawn anew.
  if (fField.GetWidth() != w || fField.GetHeight() != h) {
    fField.SetSizeAndDepth(w, h, 32);
    for (int32_t y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(fField.GetScanLine(y));
      // HSLToColor takes lightness before saturation, unlike SetHSL; swapping them compiles but
      // gives wrong colours.
      for (int32_t x = 0; x < w; ++x) row[x] = PickPixel(HSLToColor(PickUnit(x, w), 0.5f, 1 - PickUnit(y, h)));
    }
  }
  fField.CopyTo(*dib, 0, 0, {0, 0, w, h});
  // The inverse of PickAt: hue 0.5 in a field 192 wide lands at 95.5, and full saturation lies on
  // the top row.
  const float cx = fDialog->Hue() * float(w - 1), cy = (1 - fDialog->Saturation()) * float(h - 1);
  // A black ring around a white one stays visible on both light and dark colours.
  dib->FillDiscAA(0xFF000000u, cx, cy, 3.5f, 5.5f, 1.0f);
  dib->FillDiscAA(0xFFFFFFFFu, cx, cy, 2.5f, 3.5f, 1.0f);
}

void TColorHueSatField::PickAt(int32_t x, int32_t y) {
  fDialog->SetHSL(PickUnit(x, Width()), 1 - PickUnit(y, Height()), fDialog->Lightness());
}

void TColorLightBar::Paint() {
  TDIB* dib = Canvas().DIB;
  const int32_t w = Width(), h = Height();
  if (!dib || w <= 0 || h <= 0) return;
  // Drawn afresh at each paint because every row depends on the current hue and saturation.
  for (int32_t y = 0; y < h; ++y)
    dib->FillRect({0, y, w, y + 1}, PickPixel(HSLToColor(fDialog->Hue(), 1 - PickUnit(y, h), fDialog->Saturation())), 256);
  const int32_t y = int32_t(std::lround((1 - fDialog->Lightness()) * float(h - 1)));
  dib->FillRect({0, y - 1, w, y + 2}, 0xFF000000u, 256);
  dib->FillRect({1, y, w - 1, y + 1}, 0xFFFFFFFFu, 256);
}

void TColorLightBar::PickAt(int32_t, int32_t y) {
  fDialog->SetHSL(fDialog->Hue(), fDialog->Saturation(), 1 - PickUnit(y, Height()));
}

// ---- swatches ----------------------------------------------------------------------------------

TColorSwatch::TColorSwatch(TComponent* owner) : TQuickGraphicControl(owner) {}

void TColorSwatch::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const TRect r{0, 0, Width(), Height()};
  dib->FillRect(r, PickPixel(Swatch), 256);
  dib->FrameRect(r, 0xFF404040u, 256, 1);
}

// ---- the dialog --------------------------------------------------------------------------------

TQuickColorDialog::TQuickColorDialog(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetCaption("Color");
  KeyPreview = true;
  // The caption bar takes up room inside the form, so everything below starts under it when there
  // is one.
  const int32_t top = NewCaption ? NewCaption->Height() + kPickMargin : kPickMargin;
  Field = new TColorHueSatField(this);
  Field->SetBounds(kPickMargin, top, kPickFieldW, kPickFieldH);
  Field->SetParent(this);
  LightBar = new TColorLightBar(this);
  LightBar->SetBounds(kPickMargin * 2 + kPickFieldW, top, kPickBarW, kPickFieldH);
  LightBar->SetParent(this);
  const int32_t swatchTop = top + kPickFieldH + kPickMargin;
  for (size_t i = 0; i < Swatches.size(); ++i) {
    auto* s = new TColorSwatch(this);
    s->Swatch = 0xFFFFFF;
    s->Tag = intptr_t(i);
    // Eight to a row: swatch 10 falls in column 2 of the second row, at x = 8 + 2 * 28 = 64.
    s->SetBounds(kPickMargin + int32_t(i % 8) * kPickSwatchStep, swatchTop + int32_t(i / 8) * kPickSwatchStep,
                 kPickSwatch, kPickSwatch);
    s->OnClick = MakeNotify<&TQuickColorDialog::SwatchClick>(this);
    s->SetParent(this);
    Swatches[i] = s;
  }
  const int32_t rowTop = swatchTop + 2 * kPickSwatchStep + kPickMargin;
  HexEdit = new TQuickEdit(this);
  HexEdit->SetBounds(kPickMargin, rowTop, 80, kPickRowH);
  // Room for a leading # and six digits.
  HexEdit->SetMaxLength(7);
  HexEdit->SetParent(this);
  HexEdit->OnChange = MakeNotify<&TQuickColorDialog::HexEditChange>(this);
  OkBtn = new TQuickBtn(this);
  OkBtn->SetCaption("OK");
  OkBtn->SetBounds(104, rowTop, 60, kPickRowH);
  OkBtn->OnClick = MakeNotify<&TQuickColorDialog::OkClick>(this);
  OkBtn->SetParent(this);
  CancelBtn = new TQuickBtn(this);
  CancelBtn->SetCaption("Cancel");
  CancelBtn->SetBounds(172, rowTop, 64, kPickRowH);
  CancelBtn->OnClick = MakeNotify<&TQuickColorDialog::CancelClick>(this);
  CancelBtn->SetParent(this);
  SetInnerSize(kPickMargin * 3 + kPickFieldW + kPickBarW, rowTop + kPickRowH + kPickMargin);
}

void TQuickColorDialog::SetColour(uint32_t colour) {
  fColour = colour & 0xFFFFFF;
  ColorToHSL(fColour, fHue, fLight, fSat);
  ColourChanged(false);
}

// Keeps the three values as given instead of deriving them back from the rounded colour. At
// lightness 0 the colour is black whatever the hue, so deriving would lose the hue in the middle
// of a drag.
void TQuickColorDialog::SetHSL(float hue, float saturation, float lightness) {
  fHue = std::clamp(hue, 0.0f, 1.0f);
  fSat = std::clamp(saturation, 0.0f, 1.0f);
  fLight = std::clamp(lightness, 0.0f, 1.0f);
  fColour = HSLToColor(fHue, fLight, fSat) & 0xFFFFFF;
  ColourChanged(false);
}

// With fromEdit set the text is left alone, so typing is not reformatted under the user's hands.
void TQuickColorDialog::ColourChanged(bool fromEdit) {
  if (!fromEdit) {
    // Makes HexEditChange ignore a change raised by SetText, which would otherwise parse the text
    // and replace the exact hue, saturation and lightness with rounded ones.
    fShowingHex = true;
    HexEdit->SetText(FormatHexRGB(fColour));
    fShowingHex = false;
  }
  HexEdit->SetColor(TColor(fColour));
  HexEdit->QuickFont().SetColor(ColorLuma(fColour) < 128 ? 0xFFFFFF : 0);
  Field->Invalidate();
  LightBar->Invalidate();
}

void TQuickColorDialog::HexEditChange(TObject*) {
  if (fShowingHex) return;
  uint32_t c = 0;
  // Half-typed text changes nothing, so OK then returns the last valid colour.
  if (!ParseHexRGB(HexEdit->Text(), c)) return;
  fColour = c;
  ColorToHSL(fColour, fHue, fLight, fSat);
  ColourChanged(true);
}

void TQuickColorDialog::SetCustomColors(const TStrings& lines) {
  for (size_t i = 0; i < Swatches.size(); ++i) {
    const std::string value = lines.Values(std::string("Color") + char('A' + i));
    uint32_t c = 0xFFFFFF;
    // These digits are already in the internal byte order, so nothing is swapped as in
    // ParseHexRGB: "000080FF" gives 0x0080FF, red FF and green 80. The top byte is dropped.
    if (value.size() == 8) {
      uint32_t v = 0;
      bool ok = true;
      for (char ch : value) {
        const int d = HexDigitValue(ch);
        if (d < 0) ok = false;
        v = v << 4 | uint32_t(std::max(d, 0));
      }
      if (ok) c = v & 0xFFFFFF;
    }
    Swatches[i]->Swatch = c;
    Swatches[i]->Invalidate();
  }
}

// The cast is unchecked, so this handler may be attached to swatches only.
void TQuickColorDialog::SwatchClick(TObject* sender) { SetColour(static_cast<TColorSwatch*>(sender)->Swatch); }

void TQuickColorDialog::OkClick(TObject*) { ModalResult = mrOk; }

void TQuickColorDialog::CancelClick(TObject*) { ModalResult = mrCancel; }

void TQuickColorDialog::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN: ModalResult = mrOk; break;
    case VK_ESCAPE: ModalResult = mrCancel; break;
    default: TKwBaseVectorForm::KeyDown(key, shift); return;
  }
  // A zeroed key counts as handled, so Enter and Escape go no further; other keys have returned
  // above with the base class's result.
  key = 0;
}

bool TQuickColorDialog::Execute(uint32_t& colour) {
  SetColour(colour);
  // On cancel the caller's colour keeps its value, although fColour may have moved.
  if (ShowModal() != mrOk) return false;
  colour = fColour;
  return true;
}

}  // namespace kw
