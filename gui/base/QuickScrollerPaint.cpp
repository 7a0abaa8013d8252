// How a scroller looks: the set-up of its knob and arrow buttons for a button style and a
// scroller style, the track of each style, the knob with its grip, the arrows with their
// marks, and owner drawing of each part through OnPaintKnob.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/VectorRenderer.h"

namespace kw {

namespace {

// Answers the default metrics when the control has none of its own, so callers can use the
// reference without a null check.
const TDispMetrics& ScrollerPaintMetrics(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? *m : *DefaultDispMetrics;
}

// The luma of a platform colour times f / 2^24, truncated toward zero.
int ScrollerLumaShift(uint32_t colour, int f) {
  // The weights add up to 65536, so a grey of level v gives v * f / 256: grey 128 with f = -128
  // gives -64. The sum is 64-bit because white with f = -135 already reaches about -2.26e9, past a
  // 32-bit int.
  const int64_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return int((19595 * r + 38470 * g + 7471 * b) * f / 16777216);
}

// Used twice: SetStyle derives the control's transparency from it, and SetupScrollerButton picks
// the border of the ordinary button styles by it.
bool ScrollerIsOpaque(TQuickScrollerStyle s) {
  return s == TQuickScrollerStyle::ssDefault || s == TQuickScrollerStyle::ssSimpleOpaque ||
         s == TQuickScrollerStyle::ssSoberOpaque;
}

}  // namespace

// Fades the grip in with the animation level and out on short knobs. With ScaleInt leaving numbers
// unchanged, a length of 14 or less gives 0, 16 gives half (128 at level 1) and 18 or more gives
// the full 256. The inner max keeps the divisor from being zero, the outer one turns a negative
// ramp into 0.
int32_t ScrollerGripOpacity(float level, int32_t along, const TDispMetrics& m) {
  const float ramp = std::min(1.f, float(along - m.ScaleInt(14)) / float(std::max(1, m.ScaleInt(4))));
  return std::max(0, int32_t(std::nearbyint(level * ramp * 256)));
}

// ---- set-up ----------------------------------------------------------------------------------------

void TQuickScroller::ColorChanged() {
  // The colour is resolved to plain RGB and written back just when that changes it, so a colour
  // already resolved is not set again.
  const uint32_t rgb = ColorToRGB(Color());
  if (TColor(rgb) != Color()) SetColor(TColor(rgb));
  InitColorShade(fShade, rgb, 86);
  // Setting the same style again hands the new colours to the buttons. It has to follow
  // InitColorShade, since SetupScrollerButton reads fShade.
  SetBtnStyle(fBtnStyle);
}

TColor TQuickScroller::GetBackColor() {
  if (fStyle == TQuickScrollerStyle::ssSoberOpaque) return Color();
  return GetParentBackColor(this);
}

void TQuickScroller::SetStyle(TQuickScrollerStyle value) {
  // The style is stored before SetBtnStyle runs, because the corners, button colours and borders
  // chosen there depend on fStyle.
  fStyle = value;
  SetTransparent(!ScrollerIsOpaque(value));
  SetBtnStyle(fBtnStyle);
  Invalidate();
}

void TQuickScroller::SetBtnStyle(TBtnFrameStyle value) {
  // FS_Transparent is folded into FS_VectorTransparent here, so the set-up and painting code has
  // one transparent style to test for.
  fBtnStyle = value == FS_Transparent ? FS_VectorTransparent : value;
  uint8_t corner = BC_Square;
  if (fStyle == TQuickScrollerStyle::ssArrowEnds) corner = Vertical() ? BC_Arrow_Out_V : BC_Arrow_Out_H;
  else if (fStyle == TQuickScrollerStyle::ssRoundedEnds) corner = Vertical() ? BC_Rounded_Full_V : BC_Rounded_Full_H;
  // The parts are checked for null, so a style can be set while some of them do not exist. The
  // corner is passed for the knob too, but is applied to arrows alone.
  if (fStartArrow) SetupScrollerButton(fStartArrow, true, true, corner);
  if (fEndArrow) SetupScrollerButton(fEndArrow, true, false, corner);
  if (fKnob) SetupScrollerButton(fKnob, false, false, corner);
  Invalidate();
}

void TQuickScroller::SetupScrollerButton(TQuickBtn* b, bool arrow, bool start, uint8_t corner) {
  // Outside ssDefault the buttons get a shade derived from the scroller's colour instead of the
  // colour itself, so fShade must be up to date.
  b->SetColor(fStyle != TQuickScrollerStyle::ssDefault ? TColor(ShadeColor(fShade, 1.35f)) : Color());
  b->SetStyle(fBtnStyle);
  // The pressed look is cleared first and added back by the styles that want it, so nothing is
  // left over from the style before.
  TTransBtnOptions o = b->Options() & ~tbShowPressed;
  if (fBtnStyle == FS_PellFlat2) {
    b->SetBorderStyle(bsBlack);
    o |= tbShowPressed;
  } else {
    b->SetFXType(TFXType::FX_Color);
    b->FXWhen = TFXWhen::FX_OnOver;
    b->FXAttack = 96;
    b->FXRelease = 48;
    if (fBtnStyle == FS_VectorTransparent) {
      b->SetBorderStyle(bsNone);
    } else if (fBtnStyle == FS_SoberGlass) {
      b->SetBorderStyle(bsRoomSingle);
    } else {
      b->SetBorderStyle(ScrollerIsOpaque(fStyle) ? bsRoomSingle : bsMiterSingle);
      if (fBtnStyle != FS_SoberLight && fBtnStyle != FS_SoberLightFill) o |= tbShowPressed;
    }
  }
  b->SetOptions(o);
  if (arrow) {
    // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    int a, c;
    // Picks the two corners at the outer end of the scroller: the top pair for the upper arrow,
    // the bottom pair for the lower, the left pair for the left one and the right pair for the
    // right. The corners facing the track are not touched.
    if (Vertical()) start ? (a = 0, c = 1) : (a = 2, c = 3);
    else start ? (a = 3, c = 0) : (a = 1, c = 2);
    b->SetCorner(a, corner);
    b->SetCorner(c, corner);
  }
  // Depends on the order of the TBtnFrameStyle values: FS_VectorTransparent and whatever follows
  // it count as transparent.
  b->SetTransparent(fBtnStyle >= FS_VectorTransparent);
}

// ---- colours -----------------------------------------------------------------------------------------

uint32_t TQuickScroller::KnobColor(float level) {
  // The resting colour is the scroller's own, shifted by minus half its luma: grey 200 gets a
  // shift of -100. A rising level blends the font colour in, with 256 as the full weight. The top
  // byte is cleared, so callers put in the alpha themselves.
  const uint32_t colour = ColorToRGB(Color());
  const uint32_t c = ColorAdd(colour, ScrollerLumaShift(colour, -128));
  if (level == 0) return c & 0xFFFFFF;
  const uint32_t font = SwapRB(QuickFont().GetARGBColor()) & 0xFFFFFF;
  return ColorBlend(font, c, int(std::nearbyint(256 * level))) & 0xFFFFFF;
}

// ---- the track ----------------------------------------------------------------------------------

TRect TQuickScroller::TrackRect() {
  // Reaches one line width past both ends of the track and covers the full client size across it.
  // A track from 17 with length 100 and a line width of 1 gives 16 to 118.
  const TRect c = ClientRect();
  const int32_t lw = LineW();
  if (Vertical()) return {0, fTrackStart - lw, c.Right, fTrackStart + fTrackLength + lw};
  return {fTrackStart - lw, 0, fTrackStart + fTrackLength + lw, c.Bottom};
}

void TQuickScroller::Paint() {
  if (TDIB* dib = Canvas().DIB) PaintTrack(*dib);
}

void TQuickScroller::PaintTrack(TDIB& dib) {
  TRect t = TrackRect();
  // The owner replaces the whole track, not just a layer of it. Part -1 stands for the track, and
  // the last argument tells the focus.
  if (OnPaintKnob && (fOptions & nbPaint_Background)) {
    OnPaintKnob(this, &Canvas(), t, -1, Focused() ? 1 : 0);
    return;
  }
  const TDispMetrics& m = ScrollerPaintMetrics(this);
  const int32_t lw = m.LineWidth;
  const TRect client = ClientRect();
  // From here on s and k are the knob's start and length along the scroller, whichever way it
  // runs.
  const bool knob = fKnob->Visible();
  const int32_t s = Vertical() ? fKnob->Top() : fKnob->Left();
  const int32_t k = Vertical() ? fKnob->Height() : fKnob->Width();
  const bool focused = Focused();
  switch (fStyle) {
    case TQuickScrollerStyle::ssDefault: {
      const uint32_t p = SwapRBOpaque(focused ? ShadeColor(fShade, -0.5f) : fShade.Dark);
      dib.FrameRect(t, 0xFF000000, 256, lw);
      // Drawn inside the black frame, so the fills below cannot paint over it.
      t = {t.Left + lw, t.Top + lw, t.Right - lw, t.Bottom - lw};
      const uint32_t e = ColorScale(p, 220) | 0xFF000000;
      // The track is filled in two sections that leave out the knob's place. With a hidden knob
      // the first section takes the whole track and the second is empty.
      TRect before = t, after = t;
      if (Vertical()) {
        before.Bottom = knob ? s : t.Bottom;
        after.Top = knob ? s + k : t.Bottom;
      } else {
        before.Right = knob ? s : t.Right;
        after.Left = knob ? s + k : t.Right;
      }
      // A knob sitting at one end leaves an empty or negative section there, which is skipped.
      if (before.Right > before.Left && before.Bottom > before.Top) dib.FillFramedRect(before, e, p, 256, lw);
      if (after.Right > after.Left && after.Bottom > after.Top) dib.FillFramedRect(after, e, p, 256, lw);
      break;
    }
    case TQuickScrollerStyle::ssSimple:
    case TQuickScrollerStyle::ssSimpleOpaque:
    case TQuickScrollerStyle::ssSimpleTransparent: {
      const uint32_t c = SwapRBOpaque(fShade.Base);
      // ssSimpleTransparent gets no fill at all, just the page marks below; ssSimple lets a little
      // of the background through.
      if (fStyle != TQuickScrollerStyle::ssSimpleTransparent) {
        const int opacity = fStyle == TQuickScrollerStyle::ssSimple ? 224 : 256;
        if (fKnob->BorderStyle() == bsBlack) dib.FillFramedRect(client, 0xFF000000, c, opacity, lw);
        else dib.FillRect(client, c, opacity);
      }
      // Draws a mark for every page position from 0 to n, so fMax 100 with a PageSize of 20 gives
      // n = 5 and six marks. The test for zero protects the division.
      if ((fOptions & nbPages) && PageSize != 0) {
        const float pp = float(fPagePixels);
        const float r = pp / 3 + 0.5f;
        const int32_t n = int32_t(std::nearbyint(fMax / PageSize));
        for (int32_t i = 0; i <= n; ++i) {
          // Centres lie in the middle of each page step, less half a pixel: with a track starting
          // at 16 and 30 pixels per page they are 30.5, 60.5 and so on. The outer radius is then
          // 10.5.
          const float along = float(Vertical() ? t.Top : t.Left) + pp / 2 - 0.5f + float(i) * pp;
          const float mid = Vertical() ? float(t.Left + t.Right - 1) / 2 : float(t.Top + t.Bottom - 1) / 2;
          dib.FillDiscAA(0xFF000000, Vertical() ? mid : along, Vertical() ? along : mid, r - 1.2f * lw, r, 0.21875f);
        }
      }
      break;
    }
    case TQuickScrollerStyle::ssSoberOpaque: {
      const uint32_t p = SwapRBOpaque(focused ? ShadeColor(fShade, 0.5f) : fShade.Base);
      const uint32_t q = fKnob->BorderStyle() == bsBlack ? 0xFF000000 : SwapRBOpaque(ShadeColor(fShade, -1.2f));
      dib.FrameRect(client, q, 256, lw);
      // The clip is saved here and must be restored before leaving the case, or later drawing into
      // this DIB would stay cut. The narrower clip keeps the sections off the outer frame.
      const TRect kept = dib.GetClipRect();
      dib.IntersectClipRect({client.Left + lw, client.Top + lw, client.Right - lw, client.Bottom - lw});
      TRect a = Vertical() ? TRect{t.Left + lw, t.Top, t.Right - lw, t.Bottom}
                           : TRect{t.Left, t.Top + lw, t.Right, t.Bottom - lw};
      auto sober = [&](TRect sec) {
        if (sec.Right <= sec.Left || sec.Bottom <= sec.Top) return;
        // The origin comes from the whole track, not from the section, so the pattern lines up on
        // both sides of the knob and does not crawl when the knob moves. For a vertical track the
        // two coordinates are given in swapped order.
        if (Vertical()) dib.SetPatternOrigin(a.Top, a.Left);
        else dib.SetPatternOrigin(a.Left, a.Top);
        dib.FillPattern(sec, ColorScale(p, 271) | 0xFF000000, ColorScale(p, 242) | 0xFF000000,
                        ColorScale(p, 253) | 0xFF000000, m.WholeScale > 1 ? 1 : 0);
        dib.ResetPatternOrigin();
        if (Vertical()) {
          dib.FillRect({sec.Left, sec.Top, sec.Left + 1, sec.Bottom}, q, 80);
          dib.FillRect({sec.Right - 1, sec.Top, sec.Right, sec.Bottom}, q, 80);
          // The min and max keep the end strips inside a section that is shorter than one line
          // width.
          dib.FillRect({sec.Left, sec.Top, sec.Right, std::min(sec.Bottom, sec.Top + lw)}, q, 132);
          dib.FillRect({sec.Left, std::max(sec.Top, sec.Bottom - lw), sec.Right, sec.Bottom}, q, 132);
        } else {
          dib.FillRect({sec.Left, sec.Top, sec.Right, sec.Top + 1}, q, 80);
          dib.FillRect({sec.Left, sec.Bottom - 1, sec.Right, sec.Bottom}, q, 80);
          dib.FillRect({sec.Left, sec.Top, std::min(sec.Right, sec.Left + lw), sec.Bottom}, q, 132);
          dib.FillRect({std::max(sec.Left, sec.Right - lw), sec.Top, sec.Right, sec.Bottom}, q, 132);
        }
      };
      if (knob) {
        // Both sections run one line width under the knob's edges: a knob at 40 with length 20 and
        // a line width of 1 ends the first at 41 and starts the second at 59.
        TRect first = a, second = a;
        if (Vertical()) first.Bottom = s + lw, second.Top = s + k - lw;
        else first.Right = s + lw, second.Left = s + k - lw;
        sober(first);
        sober(second);
      } else {
        sober(a);
      }
      dib.RestoreClipRect(kept);
      break;
    }
    default: {  // ssSober, ssArrowEnds, ssRoundedEnds
      // A track no larger than its two border lines has no inside, so no frame is painted.
      if (t.Width() <= 2 * lw || t.Height() <= 2 * lw) break;
      TBtnFrameParams f;
      f.Color = focused ? ShadeColor(fShade, 0.5f) : fShade.Base;
      f.OuterColor = ColorToRGB(Color());
      f.State = 1;
      f.Glow = 0;
      f.Rect = {float(t.Left), float(t.Top), float(t.Right), float(t.Bottom)};
      SetFrameCorners(f.Corners, (fOptions & nbHideArrows) ? BC_Square : BC_Rounded_Light);
      // The groove takes the knob's button style so that both match. It is one frame over the
      // whole track and runs on beneath the knob, unlike the split fills above.
      f.Style = fKnob->Style();
      f.BorderFlags = bsxSingle | bsxOpaque;
      f.Metrics = &m;
      PaintBtnFrame(f, dib);
      break;
    }
  }
}

// ---- the knob ------------------------------------------------------------------------------------

void TQuickScrollerHandle::Paint() {
  if (TDIB* dib = Canvas().DIB) fScroller->PaintKnobPart(*this, *dib);
}

void TQuickScroller::PaintKnobPart(TQuickScrollerHandle& knob, TDIB& dib) {
  if (OnPaintKnob && (fOptions & nbPaint_Handle)) {
    // Part -2 stands for the knob, and the last argument is 1 while it is held down. The rectangle
    // is in the knob's own coordinates.
    OnPaintKnob(this, &knob.Canvas(), {0, 0, knob.Width(), knob.Height()}, -2, knob.Down() ? 1 : 0);
    return;
  }
  const TDispMetrics& m = ScrollerPaintMetrics(&knob);
  const float level = knob.GetAnimPosition();
  const bool captionless = knob.Caption().empty();
  if (knob.Style() == FS_VectorTransparent && captionless) {
    const float d = float(Vertical() ? knob.Width() : knob.Height());
    TBtnFrameParams f;
    f.Metrics = &m;
    TRectF r{0, 0, float(knob.Width()), float(knob.Height())};
    if (fOptions & nbPages) {
      // Sizes the knob to sit inside a page mark: the inset leaves a third of a page step, less
      // the scaled 3, as radius. A thickness of 40 with 30 pixels per page gives an inset of 13
      // and a radius of 7, within the mark's 10.5.
      const float inset = float(m.ScaleInt(3)) + d / 2 - float(fPagePixels) / 3;
      r = {r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset};
      SetFrameCorners(f.Corners, BC_Rounded_Full);
    } else {
      const float two = m.ScaleF(2);
      // Insets the bar by 41 percent per side, but keeps a thickness of 2.5 scaled pixels where it
      // can. At scale 1 a knob 12 thick would get 4.92, so (12 - 2.5) / 2 = 4.75 is taken. The
      // inset itself is never below 2.
      const float i = 0.41f * d < two ? two : std::min(0.41f * d, (d - m.ScaleF(2.5f)) / 2);
      if (Vertical()) r = {r.Left + i, r.Top, r.Right - i, r.Bottom};
      else r = {r.Left, r.Top + i, r.Right, r.Bottom - i};
      SetFrameCorners(f.Corners, Vertical() ? BC_Drop_V : BC_Drop_H);
    }
    f.Rect = r;
    PathFrameShape(f, dib);
    if (TVectorRenderer* vr = dib.GetVectorRenderer()) {
      vr->SetFillColor(KnobColor(level) | 0xFF000000);
      vr->Render(0);
    }
  } else {
    knob.PaintButton({0, 0, knob.Width(), knob.Height()});
  }
  // A caption takes the place of the grip, and the vector knob has no button face to carry one.
  if ((fOptions & nbNoGrip) || !captionless || knob.Style() == FS_VectorTransparent) return;
  const int32_t w = knob.Width(), h = knob.Height();
  if (knob.Style() == FS_PellFlat2) {
    const int32_t dd = knob.Down() ? 1 : 0;
    TColorShade shade;
    // Red and blue are swapped before the shade is built, so its colours go into the DIB without
    // another swap.
    InitColorShade(shade, SwapRB(ColorToRGB(knob.Color())), 86);
    const uint32_t dark = shade.Dark | 0xFF000000, light = shade.Light | 0xFF000000;
    if (Vertical()) {
      // Ribs repeat every 3 pixels, a dark line with a light one below: a height of 20 gives ribs
      // at 4, 7, 10 and 13. While pressed, the dark lines move by one pixel both ways and the
      // light ones are left out.
      for (int32_t y = 4; y < h - 4; y += 3) {
        dib.FillRect({3 + dd, y + dd, w - 4 + dd, y + dd + 1}, dark, 256);
        if (!dd) dib.FillRect({3, y + 1, w - 3, y + 2}, light, 256);
      }
    } else {
      for (int32_t x = 4; x < w - 4; x += 3) {
        dib.FillRect({x + dd, 2 + dd, x + dd + 1, h - 3 + dd}, dark, 256);
        if (!dd) dib.FillRect({x + 1, 3, x + 2, h - 2}, light, 256);
      }
    }
    return;
  }
  const uint32_t kc = ColorToRGB(knob.Color());
  const int32_t dd = knob.Down() ? 1 : 0;
  // For most styles the grip is lighter than the knob at rest and darker when pressed: grey 128 is
  // shifted by 27 and then by -40. FS_SoberLight stays lighter in both states, with 60 and 125.
  const int f = knob.Style() == FS_SoberLight ? 60 + 65 * dd : 55 - 135 * dd;
  const uint32_t grip = SwapRBOpaque(ColorAdd(kc, ScrollerLumaShift(kc, f)));
  const int32_t tw = m.ThinLineWidth, lw = m.LineWidth;
  const TRect kr{tw, tw, w - tw, h - tw};
  const int32_t along = Vertical() ? kr.Height() : kr.Width();
  const int32_t across = Vertical() ? kr.Width() : kr.Height();
  const int32_t v = m.ScaleInt(2);
  const int32_t g = std::max(m.ScaleInt(3), int32_t(std::nearbyint(across / 3.0)));
  // With nbCanSelect the two bars sit near the knob's ends, otherwise side by side at its middle.
  // For along 40, v 2 and lw 1, o is 17, so the bars cover 17 to 19 and 21 to 23, counted from s0.
  const int32_t o = (fOptions & nbCanSelect) ? m.ScaleInt(3) : along / 2 - v - lw;
  const int32_t opacity = ScrollerGripOpacity(level, along, m);
  if (opacity <= 0) return;
  auto bar = [&](int32_t a0, int32_t a1) {
    const TRectF r = Vertical() ? TRectF{float(kr.Left + g), float(a0), float(kr.Right - g), float(a1)}
                                : TRectF{float(a0), float(kr.Top + g), float(a1), float(kr.Bottom - g)};
    dib.FillRectAA(r, grip, opacity, 0);
  };
  const int32_t s0 = Vertical() ? kr.Top : kr.Left, s1 = Vertical() ? kr.Bottom : kr.Right;
  bar(s0 + o, s0 + o + v);
  bar(s1 - o - v, s1 - o);
}

// ---- the arrows -----------------------------------------------------------------------------------

void TQuickScrollerBtn::Paint() {
  if (TDIB* dib = Canvas().DIB) fScroller->PaintArrowPart(*this, *dib);
}

void TQuickScroller::PaintArrowPart(TQuickScrollerBtn& arrow, TDIB& dib) {
  if (OnPaintKnob && (fOptions & nbPaint_Arrows)) {
    // An arrow's part number is its Tag, which also decides its axis and direction below.
    OnPaintKnob(this, &arrow.Canvas(), {0, 0, arrow.Width(), arrow.Height()}, int32_t(arrow.Tag),
                arrow.DownMemory() == 1 ? 1 : 0);
    return;
  }
  arrow.PaintButton({0, 0, arrow.Width(), arrow.Height()});
  const TDispMetrics& m = ScrollerPaintMetrics(&arrow);
  const float level = arrow.GetAnimPosition();
  const int32_t w = arrow.Width(), h = arrow.Height();
  const float cx = float(w - 1) / 2, cy = float(h - 1) / 2;
  float x = cx, y = cy;
  const int32_t tag = int32_t(arrow.Tag);
  if (tag == 0 || tag == 1) {
    // Moves the mark outward by one line width as the level rises. For w = 17, cx is 8 and 7.6
    // rounds to 8; at level 1 and a line width of 1 u is 7, and tag 1 mirrors it to 9.
    const float u = std::nearbyint(0.95f * cx) - m.LineWidthF * level;
    x = tag == 1 ? float(w - 1) - u : u;
  } else {
    const float u = std::nearbyint(0.95f * cy) - m.LineWidthF * level;
    y = tag == 3 ? float(h - 1) - u : u;
  }
  const TPoint off = arrow.GetPressedOffset();
  x += float(off.X);
  y += float(off.Y);
  const float size = std::max(float(m.ScaleInt(6)), float(std::min(w, h)) / 3);
  int flags = 0;
  float base = 0;
  if (fBtnStyle != FS_PellFlat2) {
    flags = 1;
    base = std::max(0.15f * size, 1.1f);
    // A button that does not show the pressed state by itself gets a heavier mark while held down.
    if (arrow.Down() && !(arrow.Options() & tbShowPressed)) base *= 1.25f;
    base *= 1 + 0.25f * level;
  }
  const float angles[4] = {std::numbers::pi_v<float>, 0, std::numbers::pi_v<float> / 2,
                           1.5f * std::numbers::pi_v<float>};
  // The clamp keeps a Tag outside 0 to 3 from reading past the table.
  const float angle = angles[std::clamp(tag, 0, 3)];
  // A white copy one pixel lower gives the mark a light edge. Its alpha falls from 64 at rest to
  // 32 at half level and 0 at full level. It is drawn first so that the real mark covers it.
  if (m.LineWidth > 1 && arrow.Style() == FS_Sober) {
    const int a = 0x40 - int(std::nearbyint(64 * level));
    if (a > 0) DrawVectorArrow(dib, 0xFFFFFF | (uint32_t(a) << 24), flags, x, y + 1, size, 1, base, angle);
  }
  DrawVectorArrow(dib, KnobColor(level) | 0xFF000000, flags, x, y, size, 1, base, angle);
}

// ---- owner drawing ---------------------------------------------------------------------------------

void TQuickScroller::PaintDefaultPart(int32_t drawWhat) {
  // The handler is taken away while the part paints. Otherwise the part would call it again, and a
  // handler that asks for the default look would recurse without end. It is put back on the way
  // out.
  const TOnPaintEvent kept = OnPaintKnob;
  OnPaintKnob = {};
  switch (drawWhat) {
    case 0:
    case 2:
      if (fStartArrow && fStartArrow->Canvas().DIB) PaintArrowPart(*fStartArrow, *fStartArrow->Canvas().DIB);
      break;
    case 1:
    case 3:
      if (fEndArrow && fEndArrow->Canvas().DIB) PaintArrowPart(*fEndArrow, *fEndArrow->Canvas().DIB);
      break;
    case -2:
      if (fKnob->Canvas().DIB) PaintKnobPart(*fKnob, *fKnob->Canvas().DIB);
      break;
    // Whatever is not an arrow or the knob, -1 included, paints the track.
    default:
      if (Canvas().DIB) PaintTrack(*Canvas().DIB);
      break;
  }
  OnPaintKnob = kept;
}

}  // namespace kw
