// The button's looks: its glyph cells and their blends, its measures, its frame record and
// its painting with caption and drop-down arrow.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/base/DIBmpList.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"

namespace kw {

namespace {

// The font colour in platform order (red low), opaque.
uint32_t QuickBtnFontColor(TQuickFont& font) { return SwapRB(font.GetARGBColor()) & 0xFFFFFF; }

}  // namespace

// ---- glyph --------------------------------------------------------------------------------------

TDIBmp* TCustomQuickBtn::Glyph() {
  // A borrowed strip wins over an owned one. SetBmpList outside design mode and CopyGlyphFrom both
  // release fGlyph when they set fSharedGlyph, so a caller that edits the result may be editing a
  // picture other buttons draw too.
  if (fSharedGlyph) return fSharedGlyph;
  if (!fGlyph) {
    fGlyph = std::make_unique<TDIBmp>();
    // A change to the strip makes the button work out its cells again. Only the owning button is
    // notified; one that merely borrows this strip is not.
    fGlyph->OnChange = [this](TGraphic&) { GlyphChanged(); };
  }
  return fGlyph.get();
}

void TCustomQuickBtn::SetGlyph(const TDIBmp& bitmap) {
  if (!fGlyph) return;
  fGlyph->Assign(&bitmap);
}

void TCustomQuickBtn::GlyphChanged() { UpdateGlyphCells(); }

// A missing or empty strip counts as a single cell, so the result can be used as a divisor.
int32_t TCustomQuickBtn::NumGlyphs() const {
  const TDIBmp* g = DrawnGlyph();
  return g && !g->GetEmpty() ? g->GetCellCount() : 1;
}

void TCustomQuickBtn::SetNumGlyphs(int32_t count) {
  if (!fGlyph || count < 1) return;
  fGlyph->SetILCount(count);
  UpdateGlyphCells();
}

// The button keeps plain pointers to the list and its strip, so both must stay alive until the
// list is replaced or cleared. The default size is only provisional: UpdateGlyphCells overwrites
// it when a strip with a picture is drawn. At design time the owned strip stays and remains the
// one drawn.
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
    // Clearing the list does not bring back an owned strip released earlier; the next Glyph() call
    // starts with an empty one.
    fSharedGlyph = nullptr;
  }
  UpdateGlyphCells();
}

// Despite the name nothing is copied: the pointer is borrowed, so the source's strip must live as
// long as this button draws it. The cell offsets are taken over only when both buttons start at
// the same strip index, and a later UpdateGlyphCells derives them again from this button's own
// options.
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

// Going to the end of the chain makes the result independent of whether the buttons in between
// have already taken their strip.
void TCustomQuickBtn::ApplySourceButton() {
  TCustomQuickBtn* s = SourceButton;
  // Follows the chain to its end; a chain that comes back on itself ends where it repeats.
  for (int guard = 0; s && s->SourceButton && s->SourceButton != this && guard < 64; ++guard) s = s->SourceButton;
  if (s && s != this) CopyGlyphFrom(s);
}

// Numbers the state cells in strip order, as offsets from fILIndex; 0 means the state has no
// picture of its own. With down, disabled and hover glyphs they become 1, 2 and 3; with only
// disabled and hover, disabled is 1 and hover is 2.
void TCustomQuickBtn::UpdateGlyphCells() {
  int32_t next = 1;
  fDownCell = fDisabledCell = fHoverCell = 0;
  if (fOptions & tbHasDownGlyph) fDownCell = next++;
  if (fOptions & tbHasDisabledGlyph) fDisabledCell = next++;
  if (fOptions & tbHasOnOverGlyph) {
    fHoverCell = next++;
    // Without a down picture the hover picture also serves as the down state, so pressing still
    // shows a change.
    if (!(fOptions & tbHasDownGlyph)) fDownCell = fHoverCell;
  }
  TDIBmp* g = DrawnGlyph();
  if (g && !g->GetEmpty()) {
    const int ppi = ControlDispMetrics(this).PPI;
    const int stripPPI = g->PixelsPerInch() > 0 ? g->PixelsPerInch() : ppi;
    // Scales from the strip's resolution to the control's: a 16 pixel cell drawn for 96 PPI
    // becomes 24 at 144 PPI. The 64-bit product cannot overflow before the division, which rounds
    // down.
    fCellWidth = int32_t(int64_t(g->GetCellWidth()) * ppi / stripPPI);
    fCellHeight = int32_t(int64_t(g->GetHeight()) * ppi / stripPPI);
    // The conversion is done in place, so a borrowed strip changes for its other users as well.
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
  // Must follow the size calculation above, because the shrink places the glyph by the cell size.
  ShrinkToGlyph();
  Invalidate();
}

// The size given here survives UpdateGlyphCells as long as no strip with a picture is present.
void TCustomQuickBtn::SetDrawnCell(int32_t width, int32_t height) {
  if (width == fCellWidth && height == fCellHeight) return;
  fCellWidth = width;
  fCellHeight = height;
  Invalidate();
}

// Reduces a button that shows nothing but its glyph to the glyph's own rectangle. It happens at
// most once, since fBoundsLocked is set at the end and checked at the start. A caption, a border,
// a pressed offset or a style with a visible frame rules it out, as each needs the area around the
// glyph.
void TCustomQuickBtn::ShrinkToGlyph() {
  if (IsDesigning() || IsLoading() || fBoundsLocked) return;
  if (!(fOptions & tbTransparent) || (fOptions & (tbShowPressed | tbBorder))) return;
  if (fStyle != FS_Bitmap && fStyle != FS_Transparent && fStyle != FS_VectorTransparent) return;
  if (!Caption().empty()) return;
  const TRect full{0, 0, Width(), Height()};
  TRect g = GlyphRect(full);
  g = {std::max(g.Left, 0), std::max(g.Top, 0), std::min(g.Right, full.Right), std::min(g.Bottom, full.Bottom)};
  // A cell without size, or one wholly outside the button, leaves the bounds as they are.
  if (g.Right <= g.Left || g.Bottom <= g.Top) return;
  fOptions &= ~tbTransparent;
  fStyle = FS_Bitmap;
  ApplyStyleLook();
  // The glyph keeps its place on the screen: the bounds become the glyph's rectangle.
  SetBounds(Left() + g.Left, Top() + g.Top, g.Width(), g.Height());
  // Set last, because GlyphRect above still had to find the glyph inside the old bounds. From now
  // on it answers with the origin, and UpdateGlyphCells no longer resizes the button.
  fBoundsLocked = true;
}

// The alignment describes the text, so the glyph goes to the opposite side: ttaLeft with content
// from 0 to 100, a 16 pixel cell and spacing 2 puts it at 82. The vertical tests compare ranges
// and depend on the order of the TTextAlign values.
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
    // Maps the level 0..12288 to a blend amount 0..256; 6144 gives 128. Without a down cell the
    // target is the base cell itself and the blend changes nothing.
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
        // Cells with alpha are mixed with each other first and then laid over the target once.
        // Drawing them one after the other would composite with the background twice. The
        // temporary bitmap has to be released afterwards.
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
      // Gives each row its own blend amount, a sine hump that moves up the glyph as the level
      // rises. At half level it peaks at four fifths of the height with 128; at full level it
      // peaks at one fifth with 255. Rows where the amount is 0 keep the base cell.
      const double t = std::clamp((5.0 * l / (4.0 * h) + 0.25 - 1.5 * (1 - o)) * std::numbers::pi, 0.0, std::numbers::pi);
      const int32_t a = int32_t(std::nearbyint((std::pow(3.0, std::sin(t)) - 1) * o * 0.5 * 255));
      if (a <= 0) continue;
      const TRect row{cell.Left, cell.Top + l, cell.Right, cell.Top + l + 1};
      if (a >= 255) g->CopyTo(*dst, x, y + l, row);
      else g->BlendTo(*dst, x, y + l, row, a);
    }
    return;
  }
  // Without a blend effect the first matching state wins: disabled, then down, then hovered. A
  // disabled button lacking a disabled cell still shows its down cell.
  int32_t cell = fILIndex;
  if (disabled && fDisabledCell) cell += fDisabledCell;
  else if (fDown) cell += fDownCell;
  else if (fHovered && fHoverCell) cell += fHoverCell;
  g->DrawCell(*dst, x, y, cell);
}

// ---- measuring ------------------------------------------------------------------------------------

int32_t TCustomQuickBtn::GetTextWidth() {
  int32_t w = 0, h = 0;
  CaptionFont().MeasureText(Caption(), w, h, 0);
  return w;
}

// Text plus spacing on both sides, then room for the arrow. A 60 pixel text with spacing 2 gives
// 64; with an arrow and a text height of 14 another 16 + 2 are added, giving 82. Halving, rounding
// and doubling keeps the arrow's share even.
int32_t TCustomQuickBtn::GetAutoWidth() {
  int32_t w = GetTextWidth() + 2 * fSpacing;
  if (fOptions & tbDownArrow)
    w += 2 * int32_t(std::nearbyint((QuickFont().GetTextHeightF() + 2) / 2)) + fSpacing;
  return w;
}

int32_t TCustomQuickBtn::GetBorderWidth() const {
  if (!(fOptions & tbBorder)) return 0;
  int32_t b = BorderWidthOfFlags(fBorderStyleEx);
  // Vector styles count borders in scaled lines, the older styles in plain pixels.
  if (fStyle >= kFirstVectorFrameStyle) b *= ControlDispMetrics(this).LineWidth;
  return b;
}

void TCustomQuickBtn::FillFrameParams(TBtnFrameParams& p, const TRect& rect) {
  p.Metrics = &ControlDispMetrics(this);
  p.Glow = 0;
  // Only FX_Blend passes the frame intermediate states; with the other effects it jumps between up
  // and down. The colour mix below reads this value, so it has to be set first.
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

// The older styles also move one pixel to the right. The downward step follows the line width: 1
// for widths 1 and 2, 2 for width 3.
TPoint TCustomQuickBtn::GetPressedOffset() const {
  if (!fDown || !(fOptions & tbShowPressed)) return {0, 0};
  const int32_t lw = ControlDispMetrics(this).LineWidth;
  const bool older = fStyle < kFirstVectorFrameStyle || fStyle > FS_PanelTab;
  return {older ? 1 : 0, (lw + 1) / 2};
}

void TCustomQuickBtn::GetPopupSpan(TPopupAlign align, int32_t& offset, int32_t& width) {
  int32_t b = GetBorderWidth();
  // Without a vector frame the span overlaps the border by one pixel: border 2 on a 100 pixel
  // button gives offset 1 and width 98.
  if (fStyle <= kFirstVectorFrameStyle) {
    offset = std::max(b - 1, 0);
    width = Width() - 2 * offset;
    return;
  }
  const TDispMetrics& m = ControlDispMetrics(this);
  if (b == 0) b = m.LineWidth;
  TBtnFrameParams p;
  FillFrameParams(p, {0, 0, Width(), Height()});
  float start = 0, end = 0;
  GetFrameContentSpan(p, align == TPopupAlign::Popup_Bottom ? 1 : 0, start, end);
  // The half pixels turn the frame's float edges into whole pixels. With no border, line width 1
  // and a span from 0 to 100, b is 1 and the result is offset 0 and width 100.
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
  // The vertical placement counts only for alignments without a top or bottom row; centring on the
  // glyph takes precedence over the upper centre.
  const uint32_t v = (fOptions & tbTextCenterGlyph) ? 40 : (fOptions & tbTextCenterUpper) ? 32 : 24;
  TRect r{content.Left + fSpacing, content.Top + fSpacing, content.Right - fSpacing, content.Bottom - fSpacing};
  switch (fTextAlign) {
    case ttaTopLeft:
    case ttaTop:
    case ttaTopRight:
      // GlyphRect puts the glyph at the bottom for these alignments, so the text must end above
      // it.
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
  TQuickFont& font = CaptionFont();
  if (disabled) {
    // These styles draw disabled text once, fainter. The others emboss it below: a light copy
    // first, shifted down, then the dark text over it, an order that must stay. At scale 1 and
    // line width 1 the shift is 0 across and 1 down.
    if (fStyle > FS_PellFlatOld || fStyle == FS_Glass) {
      TRect t = r;
      dib->DrawText(font, text, t, flags, SwapRBOpaque(colour), 100);
      return;
    }
    uint32_t dark = 0, light = 0;
    ColorShadePair2(fShade.Base, dark, light, 96, 60);
    const TDispMetrics& m = ControlDispMetrics(this);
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

// Works inwards: border and frame, glyph, room for the arrow, caption, arrow, with r narrowed on
// the way. The first vector style itself matches neither frame branch, so it gets no frame.
void TCustomQuickBtn::PaintButton(const TRect& rect) {
  TDIB* dib = TargetDIB();
  if (!dib) return;
  const TDispMetrics& m = ControlDispMetrics(this);
  const int32_t lw = m.LineWidth;
  TRect r = rect;
  if (fStyle < kFirstVectorFrameStyle) {
    const int32_t b = GetBorderWidth();
    if (b > 0) {
      TColorShade parent;
      InitColorShade(parent, SwapRB(ColorToRGB(GetParentBackColor(this))), 86);
      DrawLegacyBorder(BorderStyle(), *dib, r, parent);
      r = {r.Left + b, r.Top + b, r.Right - b, r.Bottom - b};
    }
    DrawLegacyFrame(fStyle, *dib, r, fDown ? 1 : 0, PixelShade());
    // This style is its glyph alone: pressed offset, caption and arrow are all skipped.
    if (fStyle == FS_Bitmap) {
      DrawGlyph(GlyphRect(r));
      return;
    }
  } else if (fStyle > kFirstVectorFrameStyle) {
    TBtnFrameParams p;
    FillFrameParams(p, r);
    PaintBtnFrame(p, *dib);
    // The content area is read from p.Rect after the frame was painted and rounded outwards, so
    // 2.4 to 97.6 becomes 2 to 98. With tbNoAutoMargins the full rectangle is kept.
    if (!(fOptions & tbNoAutoMargins))
      r = {int32_t(std::floor(p.Rect.Left)), int32_t(std::floor(p.Rect.Top)), int32_t(std::ceil(p.Rect.Right)),
           int32_t(std::ceil(p.Rect.Bottom))};
  }
  const TPoint off = GetPressedOffset();
  r = {r.Left + off.X, r.Top + off.Y, r.Right + off.X, r.Bottom + off.Y};
  // Taken before the arrow claims its room, so the glyph stays put while that room grows with the
  // animation.
  const TRect glyph = GlyphRect(r);
  DrawGlyph(glyph);

  // Room for the drop-down arrow.
  const bool vector = fStyle >= kFirstVectorFrameStyle;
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
    // A left-aligned caption has the full width at rest and yields it quickly as the level rises:
    // nothing at 0, 87.5 percent at half, all of it at full level.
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
  // Matches the frame colour chosen in FillFrameParams: the font colour while up, the control's
  // colour while down.
  if (fStyle == FS_SoberOutlineSwitch && fDown) {
    colour = ColorToRGB(Color());
  } else if (fStyle == FS_Pad || fStyle == FS_TitleBar || fStyle == FS_SoberOutlineColor ||
             fStyle == FS_SoberOutlineTransparent || fStyle == FS_SoberOutlineFill) {
    const bool outline = fStyle >= FS_SoberOutline;
    const uint32_t base = outline ? ColorToRGB(Color()) : ColorAdd(ColorToRGB(Color()), -68);
    float f = level;
    // Under FX_OnOver a button that stays down keeps the full font colour, whatever the current
    // level.
    if (outline && fDown && StayDown() && FXWhen == TFXWhen::FX_OnOver) f = 1;
    colour = ColorBlend(base, colour, int(std::nearbyint(f * 256)));
  }
  if (!Caption().empty()) DrawCaption(r, glyph, colour);

  if (!arrow) return;
  // At 1.5 pi the arrow's nudge below goes down, at 2 pi to the right. With Popup_Right the angle
  // runs from the first to the second as the level rises; without an effect it sits at the end
  // position at once.
  float angle = 1.5f * std::numbers::pi_v<float>;
  if (vector) {
    const bool still = fFXType == TFXType::FX_None || fTextAlign == ttaBitmapTop;
    const float turn = still ? -std::numbers::pi_v<float> / 2 : -level * (std::numbers::pi_v<float> / 2);
    if (PopupAlign == TPopupAlign::Popup_Right) angle = 1.5f * std::numbers::pi_v<float> - turn;
    else if (PopupAlign == TPopupAlign::Popup_Top) angle = 2 * std::numbers::pi_v<float> - turn;
  }
  // An arrow that does not fit is left out only at rest; once the level has risen it is drawn
  // anyway.
  if (std::min(free.Width(), free.Height()) < arrowSize && fLevel == 0) return;
  float cx = (free.Left + free.Right) * 0.5f, cy = (free.Top + free.Bottom) * 0.5f;
  if (vector) {
    cx += 0.09f * arrowSize * std::cos(angle);
    cy -= 0.09f * arrowSize * std::sin(angle);
  }
  if (fPulse > 0) {
    // The pulse moves the arrow out and back: no shift at 0 and 1, and 1.65 pixels at 0.5 with
    // scale 1.
    const float d = 3.3f * m.Scale * (0.5f - std::fabs(fPulse - 0.5f));
    if (PopupAlign == TPopupAlign::Popup_Right) cx += d;
    else cy += d;
  }
  // Runs from 112 at rest to 244 at full level; a vector arrow without a caption is at 244
  // throughout.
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
    // The resolution is set as an absolute value, so several buttons sharing one list do not
    // multiply its scale.
    const int ppi = ControlDispMetrics(this).PPI * m / d;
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
  // The source's strip has to be in place before UpdateGlyphCells below, which takes the cell size
  // from it.
  ApplySourceButton();
  // An arrow button stored without an effect gets one here, replacing its stored trigger and
  // speeds, because the arrow's turn and strength follow the level.
  if ((fOptions & tbDownArrow) && fFXType == TFXType::FX_None) {
    fFXType = TFXType::FX_Color;
    FXWhen = TFXWhen::FX_OnOver;
    FXAttack = 85;
    FXRelease = 64;
    fOptions &= ~tbOnOver;
  }
  // Affects only an owned strip; a borrowed one stays, since borrowing has already emptied fGlyph.
  if (fStyle >= kFirstVectorFrameStyle && fGlyph) {
    fGlyph.reset();
    fCellWidth = fCellHeight = 0;
  }
  UpdateGlyphCells();
  if (OnGetText) {
    // The caption follows the state the form stored.
    std::string text = Caption();
    // The handler starts from the current caption and may edit it in place; if it leaves the text
    // alone, the caption stays.
    OnGetText(this, fValue, text);
    SetCaption(text);
  }
}

}  // namespace kw
