#include "gui/base/QuickBtn.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "gui/base/AnimTimer.h"
#include "gui/base/DIBmpList.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickFont.h"
#include "gui/base/TouchInput.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"

namespace kw {

namespace {

// The styles painted by the frame painter's vector path start here; below are the older
// pixel-exact ones.
constexpr int kFirstVectorStyle = FS_VectorTransparent;

bool QuickBtnInside(const TControl* c, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < c->Width() && y < c->Height();
}

const TDispMetrics& QuickBtnMetrics(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? *m : *DefaultDispMetrics;
}

// The font colour in platform order (red low), opaque.
uint32_t QuickBtnFontColor(TQuickFont& font) { return SwapRB(font.GetARGBColor()) & 0xFFFFFF; }

// The "&" accelerator of a caption, upper-cased; 0 without one ("&&" is a plain ampersand).
char32_t CaptionAccelerator(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return char32_t(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------

TCustomQuickBtn::TCustomQuickBtn(TComponent* owner) : TCustomSelector(owner) {
  SetBounds(0, 0, 32, 32);
  SetRange(1, 1);
  fDefaultValue = 0;
  // The button raises its clicks itself.
  ControlStyle &= ~(csClickEvents | csDoubleClicks);
  RebuildShade();
}

TCustomQuickBtn::~TCustomQuickBtn() {
  AnimTimerRemoveObject(this);
  fSharedGlyph = nullptr;
  fGlyph.reset();
}

void TCustomQuickBtn::RebuildShade() { InitColorShade(fShade, ColorToRGB(Color()), 86); }

TColorShade TCustomQuickBtn::PixelShade() const {
  TColorShade s;
  InitColorShade(s, SwapRB(ColorToRGB(const_cast<TCustomQuickBtn*>(this)->Color())), 86);
  return s;
}

TDIB* TCustomQuickBtn::TargetDIB() { return Canvas().DIB; }

// ---- settings ----------------------------------------------------------------------------------

void TCustomQuickBtn::SetSpacing(int32_t value) {
  fSpacing = value;
  Invalidate();
}

void TCustomQuickBtn::SetStyle(TBtnFrameStyle value) {
  fStyle = value;
  const bool transparent =
      (fOptions & tbTransparent) || value == FS_Transparent || value == FS_VectorTransparent;
  SetTransparent(transparent);
  const uint32_t f = QuickFlags();
  SetQuickControlFlags(this, value >= kFirstVectorStyle ? f | qcNoCanvasHandle : f & ~qcNoCanvasHandle);
  Invalidate();
}

void TCustomQuickBtn::SetTextAlign(TTextAlign value) {
  fTextAlign = value;
  Invalidate();
}

void TCustomQuickBtn::SetOptions(TTransBtnOptions value) {
  const TTransBtnOptions old = fOptions;
  fOptions = value;
  if ((old ^ value) & tbTransparent) SetStyle(fStyle);
  if ((old ^ value) & (tbHasDownGlyph | tbHasDisabledGlyph | tbHasOnOverGlyph | tbAutoSize)) UpdateGlyphCells();
  Invalidate();
}

void TCustomQuickBtn::SetBorderStyleEx(TQuickBorderStyleEx flags) {
  fBorderStyleEx = flags;
  Invalidate();
}

void TCustomQuickBtn::SetBorderStyle(TQuickBorderStyle style) {
  if (style == bsUnknown) return;
  SetBorderStyleEx(BorderStyleFlags(style));
}

void TCustomQuickBtn::SetFXType(TFXType value) {
  if (value == fFXType) return;
  fFXType = value;
  UpdateGlyphCells();
  Invalidate();
  if (fDown) fLevel = kBtnLevelFull;
}

void TCustomQuickBtn::SetCorner(int index, uint8_t style) {
  fCorners[index & 3] = style;
  Invalidate();
}

void TCustomQuickBtn::SetAllCorners(uint8_t style) {
  for (uint8_t& c : fCorners) c = style;
  Invalidate();
}

void TCustomQuickBtn::SetILIndex(int32_t value) {
  if (value == fILIndex) return;
  fILIndex = value;
  Invalidate();
}

void TCustomQuickBtn::SetLookEnabled(bool on) {
  const TTransBtnOptions o = on ? fOptions & ~tbShowDisabled : fOptions | tbShowDisabled;
  if (o == fOptions) return;
  fOptions = o;
  Invalidate();
}

// ---- glyph --------------------------------------------------------------------------------------

TDIBmp* TCustomQuickBtn::Glyph() {
  if (fSharedGlyph) return fSharedGlyph;
  if (!fGlyph) {
    fGlyph = std::make_unique<TDIBmp>();
    fGlyph->OnChange = [this](TGraphic&) { GlyphChanged(); };
  }
  return fGlyph.get();
}

void TCustomQuickBtn::SetGlyph(const TDIBmp& bitmap) {
  if (!fGlyph) return;
  fGlyph->Assign(&bitmap);
}

void TCustomQuickBtn::GlyphChanged() { UpdateGlyphCells(); }

int32_t TCustomQuickBtn::NumGlyphs() const {
  const TDIBmp* g = DrawnGlyph();
  return g && !g->GetEmpty() ? g->GetCellCount() : 1;
}

void TCustomQuickBtn::SetNumGlyphs(int32_t count) {
  if (!fGlyph || count < 1) return;
  fGlyph->SetILCount(count);
  UpdateGlyphCells();
}

void TCustomQuickBtn::SetBmpList(TDIBmpList* list) {
  fBmpList = list;
  if (list && list->Glyph()) {
    fCellWidth = list->DefaultWidth;
    fCellHeight = list->DefaultHeight;
    if (!IsDesigning()) {
      fGlyph.reset();
      fSharedGlyph = list->Glyph();
    }
  } else {
    fSharedGlyph = nullptr;
  }
  UpdateGlyphCells();
}

void TCustomQuickBtn::CopyGlyphFrom(TCustomQuickBtn* source) {
  TDIBmp* g = source->DrawnGlyph();
  if (!g) return;
  fGlyph.reset();
  fSharedGlyph = g;
  if (source->fILIndex == fILIndex) {
    fDownCell = source->fDownCell;
    fDisabledCell = source->fDisabledCell;
    fHoverCell = source->fHoverCell;
  }
  fCellWidth = source->fCellWidth;
  fCellHeight = source->fCellHeight;
}

void TCustomQuickBtn::ApplySourceButton() {
  TCustomQuickBtn* s = SourceButton;
  // Follows the chain to its end; a chain that comes back on itself ends where it repeats.
  for (int guard = 0; s && s->SourceButton && s->SourceButton != this && guard < 64; ++guard) s = s->SourceButton;
  if (s && s != this) CopyGlyphFrom(s);
}

void TCustomQuickBtn::UpdateGlyphCells() {
  int32_t next = 1;
  fDownCell = fDisabledCell = fHoverCell = 0;
  if (fOptions & tbHasDownGlyph) fDownCell = next++;
  if (fOptions & tbHasDisabledGlyph) fDisabledCell = next++;
  if (fOptions & tbHasOnOverGlyph) {
    fHoverCell = next++;
    if (!(fOptions & tbHasDownGlyph)) fDownCell = fHoverCell;
  }
  TDIBmp* g = DrawnGlyph();
  if (g && !g->GetEmpty()) {
    const int ppi = QuickBtnMetrics(this).PPI;
    const int stripPPI = g->PixelsPerInch() > 0 ? g->PixelsPerInch() : ppi;
    fCellWidth = int32_t(int64_t(g->GetCellWidth()) * ppi / stripPPI);
    fCellHeight = int32_t(int64_t(g->GetHeight()) * ppi / stripPPI);
    if (!IsDesigning() && (fFXType == TFXType::FX_Blend || fFXType == TFXType::FX_HRasterBlend) &&
        g->BitCount() < 24) {
      // Blending needs true colours; the change notification must not come back here.
      auto keep = std::move(g->OnChange);
      g->SetBitCount(24);
      g->OnChange = std::move(keep);
    }
    if (fStyle == FS_Bitmap && (fOptions & tbAutoSize) && !fBoundsLocked)
      SetBounds(Left(), Top(), fCellWidth, fCellHeight);
  }
  ShrinkToGlyph();
  Invalidate();
}

void TCustomQuickBtn::ShrinkToGlyph() {
  if (IsDesigning() || IsLoading() || fBoundsLocked) return;
  if (!(fOptions & tbTransparent) || (fOptions & (tbShowPressed | tbBorder))) return;
  if (fStyle != FS_Bitmap && fStyle != FS_Transparent && fStyle != FS_VectorTransparent) return;
  if (!Caption().empty()) return;
  const TRect full{0, 0, Width(), Height()};
  TRect g = GlyphRect(full);
  g = {std::max(g.Left, 0), std::max(g.Top, 0), std::min(g.Right, full.Right), std::min(g.Bottom, full.Bottom)};
  if (g.Right <= g.Left || g.Bottom <= g.Top) return;
  fOptions &= ~tbTransparent;
  fStyle = FS_Bitmap;
  SetTransparent(false);
  // The glyph keeps its place on the screen: the bounds become the glyph's rectangle.
  SetBounds(Left() + g.Left, Top() + g.Top, g.Width(), g.Height());
  fBoundsLocked = true;
}

TRect TCustomQuickBtn::GlyphRect(const TRect& content) const {
  if (fBoundsLocked) return {0, 0, fCellWidth, fCellHeight};
  int32_t x, y;
  const int a = fTextAlign;
  if (a >= ttaBottomRight && a <= ttaBottomLeft) y = content.Top + fSpacing;
  else if (a <= ttaTopRight) y = content.Bottom - fCellHeight - fSpacing;
  else y = content.Top + (content.Height() - fCellHeight) / 2;
  if (a == ttaRight || a == ttaBitmapRight) x = content.Left + fSpacing;
  else if (a == ttaLeft || a == ttaBitmapLeft) x = content.Right - fCellWidth - fSpacing;
  else x = content.Left + (content.Width() - fCellWidth) / 2;
  return {x, y, x + fCellWidth, y + fCellHeight};
}

void TCustomQuickBtn::DrawGlyph(const TRect& rect) {
  TDIBmp* g = DrawnGlyph();
  TDIB* dst = TargetDIB();
  if (!g || g->GetEmpty() || !dst) return;
  const bool disabled = !Enabled() || (fOptions & tbShowDisabled);
  const int32_t x = rect.Left, y = rect.Top;
  if (fFXType == TFXType::FX_Blend) {
    int32_t target = fILIndex + fDownCell;
    int32_t c = fLevel / 48;
    if (disabled && fDisabledCell) {
      target = fILIndex + fDisabledCell;
      c = 256;
    }
    const TRect base = g->GetCellRect(fILIndex), top = g->GetCellRect(target);
    if (g->BitCount() == 32) {
      if (c <= 0) {
        g->DrawAlpha(*dst, x, y, base, 256);
      } else if (c >= 256) {
        g->DrawAlpha(*dst, x, y, top, 256);
      } else {
        TDIB* tmp = AcquireTempDIB(base.Width(), base.Height(), true);
        g->CopyTo(*tmp, 0, 0, base);
        g->BlendTo(*tmp, 0, 0, top, c);
        tmp->DrawAlpha(*dst, x, y, {0, 0, base.Width(), base.Height()}, 256);
        ReleaseTempDIB(tmp);
      }
    } else {
      if (c < 256) g->CopyTo(*dst, x, y, base);
      if (c >= 256) g->CopyTo(*dst, x, y, top);
      else if (c > 0) g->BlendTo(*dst, x, y, top, c);
    }
    return;
  }
  if (fFXType == TFXType::FX_HRasterBlend) {
    g->DrawCell(*dst, x, y, fILIndex);
    int32_t target = fILIndex + fDownCell;
    double o = double(fLevel) / kBtnLevelFull;
    if (disabled && fDisabledCell) {
      target = fILIndex + fDisabledCell;
      o = 1;
    }
    const TRect cell = g->GetCellRect(target);
    const int32_t h = cell.Height();
    for (int32_t l = 0; l < h; ++l) {
      const double t = std::clamp((5.0 * l / (4.0 * h) + 0.25 - 1.5 * (1 - o)) * std::numbers::pi, 0.0, std::numbers::pi);
      const int32_t a = int32_t(std::nearbyint((std::pow(3.0, std::sin(t)) - 1) * o * 0.5 * 255));
      if (a <= 0) continue;
      const TRect row{cell.Left, cell.Top + l, cell.Right, cell.Top + l + 1};
      if (a >= 255) g->CopyTo(*dst, x, y + l, row);
      else g->BlendTo(*dst, x, y + l, row, a);
    }
    return;
  }
  int32_t cell = fILIndex;
  if (disabled && fDisabledCell) cell += fDisabledCell;
  else if (fDown) cell += fDownCell;
  else if (fHovered && fHoverCell) cell += fHoverCell;
  g->DrawCell(*dst, x, y, cell);
}

// ---- state ---------------------------------------------------------------------------------------

void TCustomQuickBtn::SetValue(int32_t value, bool notify) {
  SetDownAndClick(value > 0, notify);
  fValue = fDown ? 1 : 0;
}

void TCustomQuickBtn::SetDownAndClick(bool value, bool click) {
  if (value == fDown) return;
  SetDown(value);
  if (click) Click();
}

void TCustomQuickBtn::SetDown(bool value) {
  if (value == fDown) return;
  fDown = value;
  fDownMemory = value;
  if (value && (fOptions & tbDownArrow)) Pulse();
  if (fFXType == TFXType::FX_None || FXWhen != TFXWhen::FX_OnPress) {
    Invalidate();
    return;
  }
  if (!value) fLevel = kBtnLevelFull;
  AnimateDown(value, false);
}

void TCustomQuickBtn::SetDownNow(bool value) {
  if (fLevel > 0 && fLevel < kBtnLevelFull) {
    SetDown(value);
    return;
  }
  const TFXType kept = fFXType;
  fFXType = TFXType::FX_None;
  SetDown(value);
  fTarget = value;
  fLevel = value ? kBtnLevelFull : 0;
  fFXType = kept;
}

// ---- animation ----------------------------------------------------------------------------------

bool TCustomQuickBtn::CanAnimate() const {
  if (IsLoading() || !Parent() || !Parent()->Showing()) return false;
  if (fOptions & tbHiddenAnim) return true;
  return Visible() && Parent()->Visible();
}

void TCustomQuickBtn::AnimateDown(bool target, bool toggleBack) {
  if (fFXType == TFXType::FX_None) return;
  if (fToggleBack && uint8_t(target) != fTarget) return;
  fTarget = target;
  fToggleBack = toggleBack;
  if (!CanAnimate() || FancyAnimationsLevel <= 0) {
    if (fToggleBack) {
      fTarget ^= 1;
      fToggleBack = false;
    }
    fLevel = fTarget * kBtnLevelFull;
    Invalidate();
    return;
  }
  AnimTimerAdd(true, MakeProc<&TCustomQuickBtn::AnimationStep>(this));
}

void TCustomQuickBtn::AnimateTo(bool target) {
  if (uint8_t(target) != fTarget) AnimateDown(target, false);
}

void TCustomQuickBtn::SnapAnimation() {
  fLevel = fTarget * kBtnLevelFull;
  AnimationStep();
}

void TCustomQuickBtn::Pulse() {
  if (FancyAnimationsLevel <= 1) return;
  fPulse = 1;
  AnimTimerAdd(false, MakeProc<&TCustomQuickBtn::AnimationStep>(this));
}

void TCustomQuickBtn::AnimationStep() {
  const int32_t n = std::max(1, AnimTimerPendingSteps());
  bool levelDone = true;
  if (fFXType != TFXType::FX_None) {
    const bool blink = (FXBlink == TFXBlink::FX_BlinkOnPress && fDown) ||
                       (FXBlink == TFXBlink::FX_BlinkOnOver && fHovered) || fToggleBack;
    levelDone = false;
    if (fTarget == 1) {
      fLevel += n * FXAttack;
      if (fLevel >= kBtnLevelFull) {
        fLevel = kBtnLevelFull;
        if (blink) {
          fTarget = 0;
          fToggleBack = false;
        } else {
          levelDone = true;
        }
      }
    } else {
      fLevel -= n * FXRelease;
      if (fLevel <= 0) {
        fLevel = 0;
        if (blink) {
          fTarget = 1;
          fToggleBack = false;
        } else {
          levelDone = true;
        }
      }
    }
  }
  bool pulsing = false;
  if (fPulse > 0) {
    fPulse = float(fPulse * AnimDecayFactor(650));
    if (fPulse <= 1.0f / 4096) fPulse = 0;
    else pulsing = true;
  }
  Invalidate();
  if (levelDone && !pulsing) AnimTimerRemove(MakeProc<&TCustomQuickBtn::AnimationStep>(this));
}

// ---- measuring ------------------------------------------------------------------------------------

int32_t TCustomQuickBtn::GetTextWidth() {
  int32_t w = 0, h = 0;
  QuickFont().MeasureText(Caption(), w, h, 0);
  return w;
}

int32_t TCustomQuickBtn::GetAutoWidth() {
  int32_t w = GetTextWidth() + 2 * fSpacing;
  if (fOptions & tbDownArrow)
    w += 2 * int32_t(std::nearbyint((QuickFont().GetTextHeightF() + 2) / 2)) + fSpacing;
  return w;
}

int32_t TCustomQuickBtn::GetBorderWidth() const {
  if (!(fOptions & tbBorder)) return 0;
  int32_t b = BorderWidthOfFlags(fBorderStyleEx);
  if (fStyle >= kFirstVectorStyle) b *= QuickBtnMetrics(this).LineWidth;
  return b;
}

void TCustomQuickBtn::FillFrameParams(TBtnFrameParams& p, const TRect& rect) {
  p.Metrics = &QuickBtnMetrics(this);
  p.Glow = 0;
  p.State = fFXType == TFXType::FX_Blend ? float(fLevel) / kBtnLevelFull : (fDown ? 1.f : 0.f);
  p.Color = ColorToRGB(Color());
  p.OuterColor = (fStyle >= FS_SoberOutline && fStyle <= FS_SoberOutlineFill) ? ExtraColor
                                                                                : ColorToRGB(GetParentBackColor(this));
  const uint32_t font = QuickBtnFontColor(QuickFont());
  if (fStyle == FS_SoberOutlineSwitch && !fDown) p.Color = font;
  if (fStyle == FS_Pad || fStyle == FS_TitleBar || fStyle == FS_SoberOutlineColor)
    p.Color = ColorBlend(p.Color, ColorAdd(font, -144), int(std::nearbyint(p.State * 256)));
  p.Rect = {float(rect.Left), float(rect.Top), float(rect.Right), float(rect.Bottom)};
  for (int i = 0; i < 4; ++i) p.Corners[i] = fCorners[i];
  p.Style = fStyle;
  p.BorderFlags = fBorderStyleEx;
}

TPoint TCustomQuickBtn::GetPressedOffset() const {
  if (!fDown || !(fOptions & tbShowPressed)) return {0, 0};
  const int32_t lw = QuickBtnMetrics(this).LineWidth;
  const bool older = fStyle < kFirstVectorStyle || fStyle > FS_PanelTab;
  return {older ? 1 : 0, (lw + 1) / 2};
}

void TCustomQuickBtn::GetPopupSpan(TPopupAlign align, int32_t& offset, int32_t& width) {
  int32_t b = GetBorderWidth();
  if (fStyle <= kFirstVectorStyle) {
    offset = std::max(b - 1, 0);
    width = Width() - 2 * offset;
    return;
  }
  const TDispMetrics& m = QuickBtnMetrics(this);
  if (b == 0) b = m.LineWidth;
  TBtnFrameParams p;
  FillFrameParams(p, {0, 0, Width(), Height()});
  float start = 0, end = 0;
  GetFrameContentSpan(p, align == TPopupAlign::Popup_Bottom ? 1 : 0, start, end);
  offset = b + int32_t(std::nearbyint(start - 0.5f)) - m.LineWidth;
  width = int32_t(std::nearbyint(end + 0.5f)) + m.LineWidth - b - offset;
}

// ---- painting ------------------------------------------------------------------------------------

void TCustomQuickBtn::DrawCaption(const TRect& content, const TRect& glyph, uint32_t colour) {
  TDIB* dib = TargetDIB();
  if (!dib) return;
  // Drawn without the "measure only" bit: with it no caption would ever show.
  uint32_t flags = (fOptions & tbTextMidEllipsis) ? 0x100 : 0x40;
  if (fOptions & tbTextFillWidth) flags |= 0x2000;
  const uint32_t v = (fOptions & tbTextCenterGlyph) ? 40 : (fOptions & tbTextCenterUpper) ? 32 : 24;
  TRect r{content.Left + fSpacing, content.Top + fSpacing, content.Right - fSpacing, content.Bottom - fSpacing};
  switch (fTextAlign) {
    case ttaTopLeft:
    case ttaTop:
    case ttaTopRight:
      r.Bottom = glyph.Top - fSpacing;
      flags |= fTextAlign == ttaTop ? 2 : fTextAlign == ttaTopRight ? 1 : 0;
      break;
    case ttaRight: flags |= v | 1; break;
    case ttaBottomRight: flags |= 0x11; break;
    case ttaBottom: flags |= 0x12; break;
    case ttaBottomLeft: flags |= 0x10; break;
    case ttaLeft: flags |= v; break;
    case ttaBitmapLeft:
      r.Right = glyph.Left - fSpacing;
      flags |= v | 1;
      break;
    case ttaBitmapRight:
      r.Left = glyph.Right + fSpacing;
      flags |= v;
      break;
    default: flags |= v | 2; break;
  }
  const bool disabled = !Enabled() || (fOptions & tbShowDisabled);
  const std::string text = Caption();
  TQuickFont& font = QuickFont();
  if (disabled) {
    if (fStyle > FS_PellFlatOld || fStyle == FS_Glass) {
      TRect t = r;
      dib->DrawText(font, text, t, flags, SwapRBOpaque(colour), 100);
      return;
    }
    uint32_t dark = 0, light = 0;
    ColorShadePair2(fShade.Base, dark, light, 96, 60);
    const TDispMetrics& m = QuickBtnMetrics(this);
    const int32_t dx = int32_t(m.Scale / 3), dy = (m.LineWidth + 1) / 2;
    TRect t{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    dib->DrawText(font, text, t, flags, SwapRBOpaque(light), 272);
    t = r;
    dib->DrawText(font, text, t, flags, SwapRBOpaque(dark), 272);
    return;
  }
  if (((fOptions & tbHighlight) && (fDown || (fHovered && (fOptions & tbOnOver)))) ||
      ((fOptions & tbDownArrow) && fDown && fStyle != FS_Pad))
    colour = ColorBlend(colour, ColorToRGB(Color()), 352);
  TRect t = r;
  dib->DrawText(font, text, t, flags, SwapRBOpaque(colour), 272);
}

void TCustomQuickBtn::PaintButton(const TRect& rect) {
  TDIB* dib = TargetDIB();
  if (!dib) return;
  const TDispMetrics& m = QuickBtnMetrics(this);
  const int32_t lw = m.LineWidth;
  TRect r = rect;
  if (fStyle < kFirstVectorStyle) {
    const int32_t b = GetBorderWidth();
    if (b > 0) {
      TColorShade parent;
      InitColorShade(parent, SwapRB(ColorToRGB(GetParentBackColor(this))), 86);
      DrawLegacyBorder(BorderStyle(), *dib, r, parent);
      r = {r.Left + b, r.Top + b, r.Right - b, r.Bottom - b};
    }
    DrawLegacyFrame(fStyle, *dib, r, fDown ? 1 : 0, PixelShade());
    if (fStyle == FS_Bitmap) {
      DrawGlyph(GlyphRect(r));
      return;
    }
  } else if (fStyle > kFirstVectorStyle) {
    TBtnFrameParams p;
    FillFrameParams(p, r);
    PaintBtnFrame(p, *dib);
    if (!(fOptions & tbNoAutoMargins))
      r = {int32_t(std::floor(p.Rect.Left)), int32_t(std::floor(p.Rect.Top)), int32_t(std::ceil(p.Rect.Right)),
           int32_t(std::ceil(p.Rect.Bottom))};
  }
  const TPoint off = GetPressedOffset();
  r = {r.Left + off.X, r.Top + off.Y, r.Right + off.X, r.Bottom + off.Y};
  const TRect glyph = GlyphRect(r);
  DrawGlyph(glyph);

  // Room for the drop-down arrow.
  const bool vector = fStyle >= kFirstVectorStyle;
  const float level = float(fLevel) / kBtnLevelFull;
  float arrowSize = 0;
  TRect free = r;
  const bool arrow = (fOptions & tbDownArrow) && Enabled();
  if (arrow) {
    int32_t gap;
    if (vector) {
      arrowSize = std::nearbyint(std::max(QuickFont().GetTextHeightF() + 1, 9 * m.Scale));
      gap = fSpacing;
    } else {
      arrowSize = (r.Width() >= 16 * m.Scale ? 8 : 6) * m.Scale;
      gap = int32_t(4 * m.Scale);
    }
    float loss = arrowSize + gap - lw;
    if (fTextAlign == ttaLeft) loss *= 1 - std::pow(1 - level, 3.f);
    if (fTextAlign == ttaBitmapTop) {
      free = {r.Left, r.Bottom - int32_t(arrowSize + gap), r.Right, r.Bottom};
      r.Bottom -= int32_t(loss);
    } else {
      free = {r.Right - int32_t(arrowSize + gap), r.Top, r.Right, r.Bottom};
      r.Right -= int32_t(loss);
    }
  }

  // Caption colour.
  uint32_t colour = QuickBtnFontColor(QuickFont());
  if (fStyle == FS_SoberOutlineSwitch && fDown) {
    colour = ColorToRGB(Color());
  } else if (fStyle == FS_Pad || fStyle == FS_TitleBar || fStyle == FS_SoberOutlineColor ||
             fStyle == FS_SoberOutlineTransparent || fStyle == FS_SoberOutlineFill) {
    const bool outline = fStyle >= FS_SoberOutline;
    const uint32_t base = outline ? ColorToRGB(Color()) : ColorAdd(ColorToRGB(Color()), -68);
    float f = level;
    if (outline && fDown && StayDown() && FXWhen == TFXWhen::FX_OnOver) f = 1;
    colour = ColorBlend(base, colour, int(std::nearbyint(f * 256)));
  }
  if (!Caption().empty()) DrawCaption(r, glyph, colour);

  if (!arrow) return;
  float angle = 1.5f * std::numbers::pi_v<float>;
  if (vector) {
    const bool still = fFXType == TFXType::FX_None || fTextAlign == ttaBitmapTop;
    const float turn = still ? -std::numbers::pi_v<float> / 2 : -level * (std::numbers::pi_v<float> / 2);
    if (PopupAlign == TPopupAlign::Popup_Right) angle = 1.5f * std::numbers::pi_v<float> - turn;
    else if (PopupAlign == TPopupAlign::Popup_Top) angle = 2 * std::numbers::pi_v<float> - turn;
  }
  if (std::min(free.Width(), free.Height()) < arrowSize && fLevel == 0) return;
  float cx = (free.Left + free.Right) * 0.5f, cy = (free.Top + free.Bottom) * 0.5f;
  if (vector) {
    cx += 0.09f * arrowSize * std::cos(angle);
    cy -= 0.09f * arrowSize * std::sin(angle);
  }
  if (fPulse > 0) {
    const float d = 3.3f * m.Scale * (0.5f - std::fabs(fPulse - 0.5f));
    if (PopupAlign == TPopupAlign::Popup_Right) cx += d;
    else cy += d;
  }
  int alpha = 112 + int(132 * level);
  if (vector && Caption().empty()) alpha = 244;
  if (!Enabled() || (fOptions & tbShowDisabled)) alpha = 0;
  if (alpha <= 0) return;
  float size = arrowSize;
  if (vector) size *= 1 - 0.1f * level;
  DrawVectorArrow(*dib, (colour & 0xFFFFFF) | (uint32_t(alpha) << 24), 0, cx, cy, size, 1, 0, angle);
}

void TCustomQuickBtn::Paint() {
  PaintButton({0, 0, Width(), Height()});
  if (OnPaint) OnPaint(this);
}

void TCustomQuickBtn::UpdatePaintBounds() {
  if (fBoundsLocked) {
    SetPaintBoundsRect({0, 0, Width(), Height()});
    return;
  }
  TCustomSelector::UpdatePaintBounds();
}

void TCustomQuickBtn::ChangeScale(int32_t m, int32_t d) {
  if (d != 0 && m != d) {
    fSpacing = int32_t(int64_t(fSpacing) * m / d);
    const int ppi = QuickBtnMetrics(this).PPI * m / d;
    if (fBmpList) fBmpList->SetPixelsPerInch(ppi);
    else if (fGlyph && !fGlyph->GetEmpty()) fGlyph->SetPixelsPerInch(ppi);
  }
  TCustomSelector::ChangeScale(m, d);
}

void TCustomQuickBtn::Loaded() {
  TCustomSelector::Loaded();
  if (IsDesigning()) {
    fOptions &= ~tbTrashGlyph;
    return;
  }
  ApplySourceButton();
  if ((fOptions & tbDownArrow) && fFXType == TFXType::FX_None) {
    fFXType = TFXType::FX_Color;
    FXWhen = TFXWhen::FX_OnOver;
    FXAttack = 85;
    FXRelease = 64;
    fOptions &= ~tbOnOver;
  }
  if (fStyle >= kFirstVectorStyle && fGlyph) {
    fGlyph.reset();
    fCellWidth = fCellHeight = 0;
  }
  UpdateGlyphCells();
  if (OnGetText) {
    // The caption follows the state the form stored.
    std::string text = Caption();
    OnGetText(this, fValue, text);
    SetCaption(text);
  }
}

// ---- input ----------------------------------------------------------------------------------------

void TCustomQuickBtn::SetHover(bool on) {
  const HWND capture = GetCapture();
  const bool captureOk = !capture || (Parent() && Parent()->HandleAllocated() && capture == Parent()->Handle());
  on = on && Enabled() && captureOk;
  if (on == fHovered) return;
  fHovered = on;
  if (FXWhen == TFXWhen::FX_OnOver) AnimateDown(on, false);
  if (fOptions & tbOnOver) Invalidate();
}

void TCustomQuickBtn::DoMouseEnter() {
  TCustomSelector::DoMouseEnter();
  SetHover(true);
}

void TCustomQuickBtn::DoMouseLeave() {
  TCustomSelector::DoMouseLeave();
  SetHover(false);
}

void TCustomQuickBtn::DoContextPopup(TPoint mousePos, bool& handled) {
  SetHover(false);
  TCustomSelector::DoContextPopup(mousePos, handled);
}

void TCustomQuickBtn::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomSelector::MouseDown(button, shift, x, y);
  if (fPressHandling) Press(button, shift, x, y);
}

void TCustomQuickBtn::Press(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const bool popupButton =
      button == PopupButton ||
      (PopupButton == TMouseButton::mbLeft && (shift & (ssTouch | ssPen)) && button == TMouseButton::mbLeft);
  if (popupButton && (PopupMenu() || BeforePopup)) {
    if (PopupAlign != TPopupAlign::Popup_Normal) ShowPopupMenu(PopupMenu(), PopupAlign, 0);
    return;
  }
  if (button != TMouseButton::mbLeft) return;
  if ((fOptions & tbFocusParent) && Parent() && Parent()->CanFocus()) Parent()->SetFocus();
  fPressState = fDown ? 1 : 0;
  if ((fOptions & tbNoRelease) && fDown) {
    fPressState = 2;
    SetMouseCapture(false);
    return;
  }
  SetDown(!fPressState);
  SetHover(true);
  if (fOptions & tbDirectClick) {
    if (StayDown()) {
      fPressState = 2;
      SetMouseCapture(false);
    } else if ((shift & ssTouch) && FXWhen == TFXWhen::FX_OnOver) {
      PulseDown(true);
    }
    Click();
  }
  if (shift & (ssTouch | ssPen)) SetHover(true);
}

void TCustomQuickBtn::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomSelector::MouseMove(shift, x, y);
  if (fPressState == 2 || (fOptions & tbNoLostFocus)) return;
  const bool inside = QuickBtnInside(this, x, y);
  SetDown(inside != (fPressState == 1));
  SetHover(inside);
}

void TCustomQuickBtn::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // Only a press of this button clicks it: a release after a refused press does not.
  if (button == TMouseButton::mbLeft && !(fOptions & tbDirectClick) && fHovered && fPressState != 2) {
    if ((shift & ssTouch) && !StayDown() && FXWhen == TFXWhen::FX_OnOver) PulseDown(true);
    Click();
  }
  TCustomSelector::MouseUp(button, shift, x, y);
  if (!Enabled() || fPressState == 2) return;
  fPressState = 2;
  if (!StayDown() && !(fOptions & tbOnOver)) SetDown(false);
  if (shift & (ssTouch | ssPen)) SetHover(false);
  ReleaseMouseCaptureControl(this);
}

void TCustomQuickBtn::DoTouch(int32_t count) {
  TCustomSelector::DoTouch(count);
  if (!TouchEngine || count < 1) return;
  TTouchContact* c = TouchEngine->GetTouchContact(0);
  if (!c || !TouchContactWatched(*c)) return;
  const int32_t x = int32_t(std::floor(c->X)), y = int32_t(std::floor(c->Y));
  const TShiftState shift = TouchShiftState();
  if (TouchContactIsDown(*c)) MouseDown(TMouseButton::mbLeft, shift, x, y);
  else if (TouchContactIsUp(*c)) MouseUp(TMouseButton::mbLeft, shift, x, y);
  else MouseMove(shift, x, y);
}

TPopupMenu* TCustomQuickBtn::GetPopupMenu() {
  // The platform's context menu shows the button's menu only where it is not the button's own.
  if (PopupAlign != TPopupAlign::Popup_Normal) return nullptr;
  return TCustomSelector::GetPopupMenu();
}

bool TCustomQuickBtn::HandleAccel(TMessage& m) {
  if (AccelKey == 255) return false;
  if (m.LParam & (intptr_t(1) << 30)) return false;  // a repeat
  if (GetCapture()) return false;
  const char32_t key = char32_t(m.WParam);
  const char32_t upper = key < 128 ? char32_t(std::toupper(int(key))) : key;
  const char32_t accel = CaptionAccelerator(Caption());
  if (upper != char32_t(AccelKey) && key != char32_t(AccelKey) && !(accel && upper == accel)) return false;
  if (Enabled()) {
    if (StayDown()) SetDownAndClick(!fDown, true);
    else Click();
  }
  return true;
}

void TCustomQuickBtn::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_HITTEST:
      if ((QuickFlags() & qcPreciseHitTest) && fStyle > kFirstVectorStyle && (QuickFlags() & qcSolid)) {
        const TPoint p = LParamToPoint(m.LParam);
        TDIB* tmp = AcquireTempDIB(std::max(1, Width()), std::max(1, Height()), true);
        TBtnFrameParams params;
        FillFrameParams(params, {0, 0, Width(), Height()});
        const bool in = PointInFrameShape(params, *tmp, float(p.X), float(p.Y));
        ReleaseTempDIB(tmp);
        m.Result = in ? HTCLIENT : HTNOWHERE;
        return;
      }
      break;
    case CM_TEXTCHANGED:
      TCustomSelector::Dispatch(m);
      Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TCustomSelector::Dispatch(m);
      if (!Enabled()) {
        SetDownNow(false);
        fHovered = false;
      }
      Invalidate();
      return;
    case CM_COLORCHANGED:
      TCustomSelector::Dispatch(m);
      RebuildShade();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (HandleAccel(m)) {
        m.Result = 1;
        return;
      }
      break;
    case WM_CONTEXTMENU:
      TCustomSelector::Dispatch(m);
      m.Result = 1;
      return;
    case CM_REFUSETOUCH:
      m.Result = PopupMenu() && PopupButton != TMouseButton::mbRight ? 1 : 0;
      return;
    default: break;
  }
  TCustomSelector::Dispatch(m);
}

// ---- menus ----------------------------------------------------------------------------------------

void TCustomQuickBtn::PopupMenuAtCursor(bool atCursor) {
  if (!PopupMenu() && !BeforePopup) return;
  if (!PopupMenu()) return;
  if (atCursor) {
    TPoint p;
    GetCursorPos(p);
    p = ScreenToClient(p);
    if (BeforePopup) BeforePopup(this, p);
    OpenPopup(PopupMenu(), ClientToScreen(p), PopupButton == TMouseButton::mbLeft);
    return;
  }
  const TMouseButton kept = PopupButton;
  PopupButton = TMouseButton::mbLeft;
  Press(TMouseButton::mbLeft, 0, 0, 0);
  PopupButton = kept;
}

void TCustomQuickBtn::ShowPopupMenu(TPopupMenu* menu, TPopupAlign align, uint32_t flags) {
  uint8_t kept[4];
  std::copy(std::begin(fCorners), std::end(fCorners), kept);
  if ((fOptions & tbFlatCornersOnPopup) &&
      (align == TPopupAlign::Popup_Right || align == TPopupAlign::Popup_Bottom)) {
    const int a = align == TPopupAlign::Popup_Right ? 1 : 3;  // top-right or bottom-left
    bool changed = false;
    for (int i : {2, a}) {
      const uint8_t c = fCorners[i];
      if (c != BC_Square && c != BC_Bulge_H && c != BC_Arrow_Out_H) {
        fCorners[i] = BC_Square;
        changed = true;
      }
    }
    if (changed) Invalidate();
  }
  const bool wasDown = fDown;
  SetDown(true);
  const int32_t border = GetBorderWidth();
  int32_t offset = 0, width = Width();
  GetPopupSpan(align, offset, width);
  TPoint p;
  if (align == TPopupAlign::Popup_Right) {
    p = {Width() - border, offset};
  } else {
    p.X = offset;
    if (menu && menu->Alignment == TPopupAlignment::paRight) p.X = Width() - 1;
    else if (menu && menu->Alignment == TPopupAlignment::paCenter) p.X = Width() / 2;
    p.Y = align == TPopupAlign::Popup_Top ? border : Height() - border;
  }
  // The own menu's minimum width (flags bit 0) and its look while open belong to the popup
  // menus; the platform menu here takes neither.
  const TFXWhen keptWhen = FXWhen;
  const TFXBlink keptBlink = FXBlink;
  const bool overAnim = FXWhen == TFXWhen::FX_OnOver;
  if (overAnim) {
    FXWhen = TFXWhen::FX_OnPress;
    FXBlink = TFXBlink::FX_NoBlink;
    AnimateTo(true);
  }
  if (BeforePopup) BeforePopup(this, p);
  if (menu) OpenPopup(menu, ClientToScreen(p), PopupButton == TMouseButton::mbLeft);
  if (overAnim) {
    FXWhen = keptWhen;
    FXBlink = keptBlink;
    AnimateTo(false);
    if (Parent() && Parent()->HandleAllocated()) SendMouseMoveAtCursor(Parent()->Handle());
  }
  std::copy(std::begin(kept), std::end(kept), fCorners);
  Invalidate();
  SetDown(wasDown);
  (void)flags;
}

void TCustomQuickBtn::OpenPopup(TPopupMenu* menu, TPoint p, bool) {
  // Until the own popup menus come, the button opens its menu through the platform menu.
  menu->PopupComponent = this;
  menu->Popup(p.X, p.Y);
}

// ---- TQuickBtn, TQuickCheckBox ------------------------------------------------------------------

void TQuickBtn::SetDown(bool value) {
  TCustomQuickBtn::SetDown(value);
  if (fValue == int32_t(Down())) return;
  fValue = Down() ? 1 : 0;
  if (OnGetText) {
    std::string text = Caption();
    OnGetText(this, fValue, text);
    SetCaption(text);
  }
}

TQuickCheckBox::TQuickCheckBox(TComponent* owner) : TCustomQuickBtn(owner) {
  SetStyle(FS_Plain);
  SetTextAlign(ttaBitmapRight);
  SetSpacing(4);
  PopupAlign = TPopupAlign::Popup_Normal;
}

void TQuickCheckBox::SetDown(bool value) {
  TCustomQuickBtn::SetDown(value);
  if (fValue != int32_t(Down())) fValue = Down() ? 1 : 0;
}

}  // namespace kw
