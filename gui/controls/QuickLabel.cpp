/*
 * Shows a caption and keeps the label's size and painted area in step with it. SetOptions folds
 * options and alignment into one set of text flags, which measuring and drawing share. Changes of
 * text, font, options or scale lead to AutoSizeToText, which may resize the control and then has
 * UpdateVisibleRect work out the area the text really covers, as it can reach past the bounds.
 */
#include "gui/controls/QuickLabel.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickFont.h"

namespace kw {

namespace {

constexpr int32_t kLabelFar = 1 << 20;  // "unbounded" on the sides the alignment leaves free

}  // namespace

TQuickLabel::TQuickLabel(TComponent* owner) : TQuickGraphicControl(owner) {
  SetNoFlicker(true);
  SetBounds(Left(), Top(), 64, 16);
  // The skin's look of a label: its text on whatever it stands on, in the font's colour. A
  // label that wants a box of its own says so by leaving loTransparent out of its options.
  SetOptions(loAutoSize | loTransparent);
}

void TQuickLabel::SetOptions(TQuickLabelOptions value) {
  fOptions = value;
  SetTransparent(value & loTransparent);
  SetSolid(!(value & loNoClicks));
  // loHCenter overwrites the stored alignment, so while it is set SetAlignment cannot move the
  // text away from the centre, and clearing it leaves the label centred.
  if (value & loHCenter) fAlignment = TAlignment::taCenter;
  uint32_t f = 0x8000;
  f |= fAlignment == TAlignment::taRightJustify ? 1 : fAlignment == TAlignment::taCenter ? 2 : 0;
  if (value & loWordWrap) f |= 0x800;
  if (value & loEndEllipsis) f |= 0x40;
  if (value & loPathEllipsis) f |= 0x100;
  if (value & loVCenterUpper) f |= 0x20;
  else if (value & loVCenter) f |= 0x18;
  if ((value & loKeepInside) && fAlignment != TAlignment::taCenter) f |= 0x2000000;
  // Stored before the sizing below, which reads it.
  fTextFlags = f;
  Invalidate();
  AutoSizeToText();
}

void TQuickLabel::SetAlignment(TAlignment value) {
  if (value == fAlignment) return;
  fAlignment = value;
  SetOptions(fOptions);
}

void TQuickLabel::SetLayout(TTextLayout value) {
  if (value == fLayout) return;
  fLayout = value;
  Invalidate();
}

void TQuickLabel::SetTextOffset(float x) {
  fTextOffset = x;
  Invalidate();
}

void TQuickLabel::AutoSizeToText() {
  // An empty caption or a font without a path keeps the present size; loading and scaling finish
  // with a call of their own.
  if (Sizing() && !IsLoading() && !fScaling && !QuickFont().FontPath().empty() && !Caption().empty()) {
    int32_t w = 0, h = 0;
    QuickFont().MeasureText(Caption(), w, h, 0x308000 | (fTextFlags & 0x2000000));
    if (!(fOptions & loAutoSize)) h = Height();
    if (fOptions & loShowDisabled) ++h;
    int32_t left = Left();
    // Growth goes away from the aligned edge: at left 100 and width 60, a text 80 wide moves left
    // to 80 when right-aligned and to 90 when centred.
    if (fAlignment == TAlignment::taRightJustify) left = Left() + Width() - w;
    else if (fAlignment == TAlignment::taCenter) left = Left() - (w - Width()) / 2;
    if (left != Left() || w != Width() || h != Height()) SetBounds(left, Top(), w, h);
  }
  UpdateVisibleRect();
}

TRect TQuickLabel::ComputeVisibleRect() {
  const TRect client{0, 0, Width(), Height()};
  TRect r{-1, 0, Width() + 1, Height()};
  if (Sizing() && !Caption().empty() && !QuickFont().FontPath().empty()) {
    double w = 0, h = 0;
    const uint32_t flags = fTextFlags | ((fOptions & loAutoSize) ? 0x380000 : 0x280000);
    QuickFont().MeasureTextF(Caption(), w, h, flags);
    double left = 0, top = 0;
    if (fAlignment == TAlignment::taRightJustify) left = Width() - w;
    else if (fAlignment == TAlignment::taCenter) left = (Width() - w) / 2;
    const uint32_t v = fTextFlags & 0x38;
    if (v == 16) top = Height() - h;
    else if (v != 0) top = (Height() - h) / 2;
    // Rounded outwards so partly covered pixels count: a centred text 80.5 wide in a width of 60
    // runs from -10.25 to 70.25 and gives -11 to 71.
    r = {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(left + w)),
         int32_t(std::ceil(top + h)) + ((fOptions & loShowDisabled) ? 1 : 0)};
  }
  if (!(fOptions & loTransparent))
    r = {std::min(r.Left, client.Left), std::min(r.Top, client.Top), std::max(r.Right, client.Right),
         std::max(r.Bottom, client.Bottom)};
  return r;
}

void TQuickLabel::UpdatePaintBounds() { SetPaintBoundsRect(fVisible.Right > fVisible.Left ? fVisible : TRect{0, 0, Width(), Height()}); }

void TQuickLabel::UpdateVisibleRect() {
  const TRect r = ComputeVisibleRect();
  if (r == fVisible) return;
  // Invalidating before and after the change repaints the area the text leaves as well as the one
  // it takes.
  Invalidate();
  fVisible = r;
  UpdatePaintBounds();
  Invalidate();
}

void TQuickLabel::Resize() {
  TQuickGraphicControl::Resize();
  UpdateVisibleRect();
}

void TQuickLabel::Loaded() {
  TQuickGraphicControl::Loaded();
  Invalidate();
  AutoSizeToText();
}

void TQuickLabel::ChangeScale(int32_t m, int32_t d) {
  // Scaling can send font changes through Dispatch; the flag holds sizing back until the base
  // class has finished scaling.
  fScaling = true;
  TQuickGraphicControl::ChangeScale(m, d);
  fScaling = false;
  Invalidate();
  AutoSizeToText();
}

void TQuickLabel::Dispatch(TMessage& m) {
  TQuickGraphicControl::Dispatch(m);
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
    Invalidate();
    AutoSizeToText();
  }
}

void TQuickLabel::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const TRect client{0, 0, Width(), Height()};
  if (!(fOptions & loTransparent)) dib->FillRect(client, SwapRBOpaque(ColorToRGB(Color())), 256);
  TRectD r{0, 0, double(Width()), double(Height())};
  // The free side is opened so overflowing text is not cut at the bounds; centred text keeps both
  // edges, as its middle comes from them.
  if (Sizing()) {
    if (fAlignment == TAlignment::taLeftJustify) r.Right = kLabelFar;
    else if (fAlignment == TAlignment::taRightJustify) r.Left = -kLabelFar;
  }
  if (fOptions & loShowDisabled) r.Bottom -= 1;
  if (!(fOptions & loNoMoveUp)) r.Top -= 1;
  r.Left += fTextOffset;
  r.Right += fTextOffset;
  const std::string text = Caption();
  TQuickFont& font = QuickFont();
  if (fOptions & loShowDisabled) {
    uint32_t dark = 0, light = 0;
    ColorShadePair2(ColorToRGB(Color()), dark, light, 86, 60);
    // The light copy, shifted two thirds of a pixel right and one down, goes first so the dark
    // text lies on top.
    TRectD lit{r.Left + 2.0 / 3, r.Top + 1, r.Right + 2.0 / 3, r.Bottom + 1};
    dib->DrawTextF(font, text, lit, fTextFlags, SwapRBOpaque(light), 256);
    dib->DrawTextF(font, text, r, fTextFlags, SwapRBOpaque(dark), TextOpacity);
    return;
  }
  dib->DrawTextF(font, text, r, fTextFlags, font.GetARGBColor(), TextOpacity);
}

}  // namespace kw
