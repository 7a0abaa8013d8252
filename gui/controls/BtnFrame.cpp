/*
 * Draws button frames, arrows and level bars through a bitmap's vector renderer. One corner byte
 * per corner becomes a path, and the same path builder serves painting, hit testing and content
 * spans, so they agree on the outline. PaintBtnFrame turns style, state and border flags into
 * colours, paints the border and then the body, and replaces the caller's rectangle with the
 * content rectangle; the frame rectangle must be set again before another paint. Path, colours and
 * line settings live in the renderer, so the order of calls matters and each routine replaces the
 * path left there.
 */
#include "gui/controls/BtnFrame.h"

#include <algorithm>
#include <cmath>

#include "gui/base/DispMetrics.h"
#include "gui/base/VectorRenderer.h"

namespace kw {

namespace {

// Half the diagonal of a pixel. The literals 0.6071 and 0.4071 further down are this value less
// 0.1 and less 0.3.
constexpr float kHalfSqrt2 = 0.70710678118f;
constexpr float kEps = 1.0f / 65536;

// DefaultDispMetrics is dereferenced when the parameters bring no metrics, so it must be set up
// before such a frame is used.
const TDispMetrics& MetricsOf(const TBtnFrameParams& p) { return p.Metrics ? *p.Metrics : *DefaultDispMetrics; }

// Alpha is the top byte. It is clamped rather than wrapped, so 300 gives 255 and not 44.
uint32_t WithAlpha(uint32_t c, int alpha) { return (c & 0xFFFFFFu) | (uint32_t(std::clamp(alpha, 0, 255)) << 24); }
uint32_t Add(uint32_t c, float amount) { return ColorAdd(c, int(std::lround(amount))); }

// The table of border styles and their flags words, in the styles' order.
constexpr TQuickBorderStyleEx kBorderFlags[] = {0,    0,    0x400, 0x1001, 0x101, 0x1,  0x801, 0x21, 0x81, 0xA1,
                                                0x41, 0xC1, 0x11,  0x2,    0x802, 0x22, 0x82,  0x42, 0x28, 0x24};

bool IsBean(uint8_t c) { return c == BC_Bean || c == BC_Bean_H || c == BC_Bean_V || c == BC_Bean_Alt_H; }

}  // namespace

// ---- border table and corners --------------------------------------------------------------------

TQuickBorderStyleEx BorderStyleFlags(TQuickBorderStyle style) {
  // The cast turns a negative style into a huge number, so one comparison rejects values on both
  // sides of the table.
  return size_t(style) < std::size(kBorderFlags) ? kBorderFlags[style] : 0;
}

// The first match wins. Flags 0 stand in the table's first two rows, so they give back the style
// with value 0.
TQuickBorderStyle BorderStyleOfFlags(TQuickBorderStyleEx flags) {
  for (size_t i = 0; i < std::size(kBorderFlags); ++i)
    if (kBorderFlags[i] == flags) return TQuickBorderStyle(i);
  return bsUnknown;
}

// A width in lines, not pixels. The single flag is tested first and wins over the double ones.
int BorderWidthOfFlags(TQuickBorderStyleEx flags) {
  if (flags & bsxSingle) return 1;
  return (flags & (bsxDouble | bsxDoubleAlt | bsxDoubleOutline)) ? 2 : 0;
}

void SetFrameCorners(uint8_t corners[4], uint8_t style) { std::fill(corners, corners + 4, style); }
void SetFrameCorner(uint8_t corners[4], int index, uint8_t style) {
  if (index >= 0 && index < 4) corners[index] = style;
}
void ClearFrameCorners(uint8_t corners[4]) { SetFrameCorners(corners, BC_Square); }

namespace {

// Turns each corner byte into two radii, a curve kind and a factor. Without metrics the scale is 1
// and lengths are rounded down.
void BuildShape(const TRectF& rect, const uint8_t corners[4], const TDispMetrics* metrics, TRoundRectPath& s) {
  s = {};
  s.Left = rect.Left, s.Top = rect.Top, s.Right = rect.Right, s.Bottom = rect.Bottom;
  const float hw = (rect.Right - rect.Left) / 2, hh = (rect.Bottom - rect.Top) / 2;
  // These limits keep radii within half the rectangle, so opposite corners do not overlap. A 90 by
  // 60 rectangle has hw 45 and hh 30, which gives m 30, u 20 and v 30.
  const float m = std::min(hw, hh), u = std::min(hw, hh * 2 / 3), v = std::min(hh, hw * 2 / 3);
  const float q = std::min(hw, 0.4f * hh), r = std::min(hw, 0.5f * hh);
  const float scale = metrics ? metrics->Scale : 1.f;
  auto scaleInt = [&](float x) { return metrics ? float(metrics->ScaleInt(x)) : std::floor(x); };
  for (int i = 0; i < 4; ++i) {
    // Taken from the shape and not from rect, so a skewed corner sees the edges that earlier
    // inward corners have already moved.
    const float width = s.Right - s.Left, height = s.Bottom - s.Top;
    float rx = 0, ry = 0, f = 1;
    int kind = 0;
    auto set = [&](float x, float y, int k, float c) { rx = x, ry = y, kind = k, f = c; };
    switch (corners[i]) {
      case BC_Rounded_Light: set(scale / 3, scale / 3, 1, 1); break;
      case BC_Rounded_Medium: set(3.5f * scale, 3.5f * scale, 1, 1); break;
      case BC_Rounded_Full:
      case BC_Rounded_Full_MoreRoom: set(m, m, 1, 1); break;
      case BC_Rounded_Full_H: set(hh, hh, 1, 1); break;
      case BC_Rounded_Full_V: set(hw, hw, 1, 1); break;
      case BC_Rounded_Rel_Light: set(m / 16, m / 16, 1, 1); break;
      case BC_Balloon_Light: set(m / 3, m / 3, 1, 0); break;
      case BC_Balloon_Medium: set(2 * m / 3, 2 * m / 3, 1, 0); break;
      case BC_Balloon_Full: set(hw, hh, 1, 0.5f); break;
      case BC_CRT: set(hw, hh, 1, 0); break;
      case BC_Pad_Soft: set(m - scaleInt(1), m - scaleInt(1), 12, 0.92f); break;
      case BC_Pad_Light: set(m - scaleInt(1), m - scaleInt(1), 13, 0.92f); break;
      case BC_Pad_Medium: set(m - scaleInt(1), m - scaleInt(1), 13, 0.84f); break;
      case BC_Pad_Full: set(m - scaleInt(1), m - scaleInt(1), 13, 0.76f); break;
      case BC_Pad_Cut: set(0.4f * m, 0.4f * m, 12, 1.f / 3); break;
      case BC_Bulge_H: set(scaleInt(4), m, 1, 2.f / 3); break;
      case BC_Bulge_V: set(m, scaleInt(4), 1, 2.f / 3); break;
      case BC_Drop_H: set(u, hh, 1, 1); break;
      case BC_Drop_V: set(hw, v, 1, 1); break;
      case BC_Bean: set(hw, hh, 1, 0.15f); break;
      case BC_Bean_H: set(u, hh, 1, 0.15f); break;
      case BC_Bean_V: set(hw, v, 1, 0.15f); break;
      case BC_Bean_Alt_H: set(std::min(m, 11 * scale), std::min(hh, 11 * scale), 1, 0.15f); break;
      case BC_Cushion_Light_H: set(q, hh, 1, 0); break;
      case BC_Cushion_Medium_H: set(r, hh, 1, 0.1f); break;
      // A negative radius marks an inward corner; the edge adjustment after the switch relies on
      // that sign.
      case BC_Drop_In_H: set(-u, hh, 1, 1); break;
      // With hh 20 the product -7.4 rounds to -7 and ends as -6.85. With hh 1 it rounds to 0 and
      // ends as +0.15, which leaves the edge where it is.
      case BC_Arrow_In_H: set(std::round(-0.3709171875f * hh) + 0.15f, hh, 4, 0.45f); break;
      case BC_Arrow_In_V: set(hw, std::round(-0.3709171875f * hw) + 0.15f, 5, 0.45f); break;
      case BC_Arrow_Out_H: set(std::round(0.8242604166666667f * hh), hh, 2, 0.225f); break;
      case BC_Arrow_Out_V: set(hw, std::round(0.8242604166666667f * hw), 3, 0.225f); break;
      case BC_Skew_H: set(0.6590990257655f * height, height, 8, 0.3f); break;
      case BC_Skew_V: set(width, 0.6590990257655f * width, 9, 0.3f); break;
      case BC_AltSkew_H: set(0.712132034354f * height, height, 10, 0.3f); break;
      case BC_AltSkew_V: set(width, 0.712132034354f * width, 11, 0.3f); break;
      case BC_SharpSkew_H: set(0.5f * height, height, 0, 1); break;
      case BC_SharpSkew_V: set(width, 0.5f * width, 0, 1); break;
      default: break;  // square, and any unknown byte
    }
    s.RadiusX[i] = rx, s.RadiusY[i] = ry, s.Factor[i] = f, s.Kind[i] = uint8_t(kind);
    // Inward corners pull their edge in by their radius.
    const uint8_t c = corners[i];
    // Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom
    // left.
    const bool right = i == 1 || i == 2, bottom = i == 2 || i == 3;
    if ((c == BC_Drop_In_H || c == BC_Arrow_In_H) && rx < 0) {
      // Each pull is measured from the original rectangle and the furthest one is kept, so two
      // inward corners on a side move the edge once and not twice.
      if (right) s.Right = std::min(s.Right, rect.Right + rx);
      else s.Left = std::max(s.Left, rect.Left - rx);
    } else if (c == BC_Arrow_In_V && ry < 0) {
      if (bottom) s.Bottom = std::min(s.Bottom, rect.Bottom + ry);
      else s.Top = std::max(s.Top, rect.Top - ry);
    }
  }
}

}  // namespace

void BuildFrameShape(const TBtnFrameParams& params, TRoundRectPath& shape) {
  BuildShape(params.Rect, params.Corners, &MetricsOf(params), shape);
}

void PathFrameShape(const TBtnFrameParams& params, TDIB& dib) {
  TRoundRectPath shape;
  BuildFrameShape(params, shape);
  dib.PathRoundRect(shape);
}

// The test replaces the renderer's current path with this frame's, so a path still needed for
// painting must be built again afterwards.
bool PointInFrameShape(const TBtnFrameParams& params, TDIB& dib, float x, float y) {
  PathFrameShape(params, dib);
  return dib.GetVectorRenderer()->PointInPath(x, y, 0);
}

// No metrics are passed on, so corner sizes with a fixed length are not scaled for the display
// here.
void FillFrameShape(TDIB& dib, const TRectF& rect, const uint8_t corners[4], uint32_t colour, int amount) {
  TRoundRectPath shape;
  BuildShape(rect, corners, nullptr, shape);
  dib.PathRoundRect(shape);
  TVectorRenderer* r = dib.GetVectorRenderer();
  r->SetFillColor(ColorScaleARGB(colour, amount));
  r->Render(0);
}

// Each corner asks for an inset on its two sides, and a side uses the larger request of its two
// corners. A 100 by 40 rectangle with four BC_Rounded_Full corners has m 20, so each side moves in
// by 5 and about 90 by 30 remains.
void ShrinkToFrameContent(TBtnFrameParams& p) {
  TRectF& rc = p.Rect;
  const float hw = (rc.Right - rc.Left) / 2, hh = (rc.Bottom - rc.Top) / 2, m = std::min(hw, hh);
  const float width = rc.Right - rc.Left, height = rc.Bottom - rc.Top;
  float ax[4] = {}, ay[4] = {};
  for (int i = 0; i < 4; ++i) {
    switch (p.Corners[i]) {
      case BC_Rounded_Full: ax[i] = ay[i] = m / 4; break;
      case BC_Rounded_Full_MoreRoom: ax[i] = ay[i] = m / 10; break;
      case BC_Rounded_Full_H:
      case BC_Arrow_Out_H: ax[i] = hh / 4; break;
      case BC_Rounded_Full_V:
      case BC_Arrow_Out_V: ay[i] = hw / 3; break;
      case BC_Drop_H: ax[i] = m / 6; break;
      case BC_Drop_V: ay[i] = m / 6; break;
      case BC_Drop_In_H: ax[i] = 2 * m / 3; break;
      case BC_Arrow_In_H: ax[i] = std::round(0.3709171875f * hh); break;
      case BC_Arrow_In_V: ay[i] = std::round(0.3709171875f * hw); break;
      case BC_Skew_H:
      case BC_AltSkew_H:
      case BC_SharpSkew_H: ax[i] = 0.3f * height; break;
      case BC_Skew_V:
      case BC_AltSkew_V:
      case BC_SharpSkew_V: ay[i] = 0.3f * width; break;
      default: break;
    }
  }
  // The tiny extra amount moves each edge just inside its value, even where both corners are
  // square.
  rc.Left += std::max(ax[0], ax[3]) + kEps;
  rc.Right -= std::max(ax[1], ax[2]) + kEps;
  rc.Top += std::max(ay[0], ay[1]) + kEps;
  rc.Bottom -= std::max(ay[2], ay[3]) + kEps;
}

// Axis 0 gives the horizontal span from the two bottom corners; any other axis gives the vertical
// span from the two right-hand corners. The remaining corners are not looked at.
void GetFrameContentSpan(const TBtnFrameParams& params, int axis, float& start, float& end) {
  TRoundRectPath s;
  BuildFrameShape(params, s);
  auto room = [&](int corner, bool horizontal) {
    const uint8_t c = params.Corners[corner];
    // Bean corners have radii of up to half the frame, so reserving them in full could leave no
    // span; they take no room instead.
    if (IsBean(c)) return 0.f;
    const float r = horizontal ? s.RadiusX[corner] : s.RadiusY[corner];
    return c == BC_Arrow_Out_H ? 0.85f * r : r;
  };
  if (axis == 0) {
    start = params.Rect.Left + room(3, true);
    end = params.Rect.Right - room(2, true);
  } else {
    start = params.Rect.Top + room(1, false);
    end = params.Rect.Bottom - room(2, false);
  }
}

// ---- the vector painter ----------------------------------------------------------------------------

namespace {

// The weights add up to 16384, so white gives 255 * 16384. The lowest byte carries the red weight.
// Staying in integers keeps the later shifts exact.
int64_t Luma14(uint32_t c) { return 4899 * int64_t(c & 0xFF) + 9617 * int64_t((c >> 8) & 0xFF) + 1868 * int64_t((c >> 16) & 0xFF); }

}  // namespace

void PaintBtnFrame(TBtnFrameParams& p, TDIB& dib) {
  const int style = p.Style;
  // Lower styles are not vector styles: nothing is painted and the rectangle stays as it was.
  if (style < FS_VectorTransparent) return;
  const TDispMetrics& dm = MetricsOf(p);
  const float S = dm.Scale, Wf = dm.LineWidthF;
  const int Wi = dm.LineWidth;
  const float st = p.State;
  const bool up = st < 1;
  uint32_t F = WithAlpha(p.Color, 255);
  const uint32_t O0 = p.OuterColor;
  // Brightness from 0 to just under 1. It scales the shading through k, so a black body has k 0
  // and the offsets multiplied by k vanish.
  const float Y = (0.299f * (p.Color & 0xFF) + 0.587f * ((p.Color >> 8) & 0xFF) + 0.114f * ((p.Color >> 16) & 0xFF)) / 256;
  float k = 3.85f * Y;
  // Here e is the first width of the body's line band, M that of the outer border and g the shift
  // of a second, fainter border line. hi and lo are brightness offsets from the body colour; cb
  // and cl are border contrasts out of 256.
  float e = Wf, hi = 0, lo = 0, gc = 0, cb = 60, cl = 60, g = 0, M = 0;
  // The room kept for the border between the frame edge and the body's line.
  int d = Wi;
  bool border = true, ownBorder = false;
  uint32_t B = 0, B2 = 0;
  bool hasB2 = false;
  const TQuickBorderStyleEx K = p.BorderFlags;
  const bool doubled = K & (bsxDouble | bsxDoubleAlt | bsxDoubleOutline);
  const TRectF frame = p.Rect;

  // The content rectangle alone (no border room), for styles that paint nothing now.
  auto contentOnly = [&]() {
    // The corners are measured from inside the line, then the line's width is given back. With
    // square corners the result is the frame itself, less the tiny inward nudge.
    p.Rect = {frame.Left + Wf, frame.Top + Wf, frame.Right - Wf, frame.Bottom - Wf};
    ShrinkToFrameContent(p);
    p.Rect.Left -= Wf, p.Rect.Top -= Wf, p.Rect.Right += Wf, p.Rect.Bottom += Wf;
  };

  // 1. Style set-up.
  switch (style) {
    case FS_SoberCombo:
      gc = 16 * st, lo = k * (16 * st + 43.44f), hi = k * (16 * st + 19.7f), cl = 50, cb = 50;
      break;
    case FS_SoberDarkBottom:
      if (up) gc = -5, lo = 18.4f * k, hi = -22 * k, e = std::max(Wf, 1.1f);
      else lo = -18 * k, hi = -26 * k, e = 1.2f * Wf;
      cb = (K & bsxGradient) ? 85 : 35;
      break;
    case FS_SoberFlat:
      if (up) hi = 14.4f * k, cb = 60;
      else F = Add(p.Color, -5 * k) | 0xFF000000u, hi = -14 * k, cb = 35;
      break;
    case FS_SoberLight:
      if (st > 0) {
        F = Add(F, 10 * k * st);
        // k grows before hi is taken from it, so the line shading strengthens with the state as
        // well: by half at state 1.
        k = k * (1 + st / 2);
      }
      hi = 14.4f * k, cb = 60;
      break;
    // An e of 0 means no line round the body; step 6 then does a plain fill.
    case FS_SoberLightFill: F = ColorScaleARGB(p.Color | 0xFF000000u, int(std::lround(128 * st)) + 256), e = 0, cb = 60; break;
    // This makes e + kHalfSqrt2, the second value of the body's line band, come to Wf + 0.1.
    case FS_SoberGlass: e = Wf - 0.60710678118f, F = Add(p.Color, 20 * st) | 0xFF000000u, hi = 14.4f * k, cb = 60; break;
    case FS_SoberPlain: F = Add(p.Color, -5 * k * st) | 0xFF000000u, e = 0, cb = 60; break;
    case FS_Pad: break;
    case FS_TitleBar: e = 0, border = false, d = 0; break;
    case FS_DigiWheel:
    case FS_SoberSunken: hi = -20 * k, cb = 60; break;
    case FS_SoberOutline:
    case FS_SoberOutlineColor:
    case FS_SoberOutlineTransparent:
    case FS_SoberOutlineSwitch:
    case FS_SoberOutlineFill: break;
    case FS_SoberPlainFadeIn:
      // At state 0 the body would be fully transparent, so just the content rectangle is worked
      // out.
      if (st == 0) {
        d = 0;
        contentOnly();
        return;
      }
      F = WithAlpha(F, int(std::lround(255 * st))), e = 0, cb = 60;
      break;
    case FS_Channel:
      if (up) gc = -5, lo = 11.2f * k, hi = -19.4f * k;
      else lo = -20.4f * k, hi = -23.6f * k, e = 1.2f * Wf;
      cl = 70, cb = 60;
      break;
    case FS_PanelTab: e = 0, cb = st != 0 ? 60 : 43; break;
    default:  // the vector-transparent and sober look, and any style without its own row
      if (up) gc = -5, lo = 18.4f * k, hi = -6 * k, cb = 60;
      else lo = -18 * k, hi = -22 * k, e = 1.1f * Wf, cb = 35;
      break;
  }

  // 2. Styles with their own border.
  const bool outline = style >= FS_SoberOutline && style <= FS_SoberOutlineFill;
  if (style == FS_Pad) {
    ownBorder = true;
    M = std::round(0.8f * Wf);
    if (doubled) {
      // The rim grows with the longer side: a 200 by 100 frame with a line width of 1 gives
      // round(0.04 * 199) + 1, which is 9.
      e = std::round(0.04f * (std::max(frame.Right - frame.Left, frame.Bottom - frame.Top) - Wf)) + Wf;
      B = Add(F, -k * (18 * st + 6));
    } else {
      e = std::round(Wf - M) * st + Wf + 0.15f;
      B = Add(F, -k * (4 * st + 20));
    }
  } else if (outline) {
    if (K == 0) return;  // nothing to outline: nothing painted, the rectangle stays
    // This style fades from alpha 255 at state 0 to 95 at state 1, while the ones below fade in
    // from nothing.
    if (style == FS_SoberOutline) F = WithAlpha(F, 255 - int(std::lround(160 * st)));
    else if (style != FS_SoberOutlineColor) {
      if (st == 0) {
        d = 0;
        contentOnly();
        return;
      }
      F = WithAlpha(F, int(std::lround(255 * st)));
    }
    // For a single line the band's second value, e + kHalfSqrt2, comes to Wf + 0.3.
    e = (K & bsxDouble) ? S * 1.6f - kHalfSqrt2 : Wf - 0.40710678118f;
    // Step 5 is skipped for outline styles, as their line is drawn by the body pass. With d at 0
    // it sits at the frame edge.
    border = false, M = 0, d = 0;
  }

  // 3. Border colour from the flags word.
  TVectorRenderer* r = dib.GetVectorRenderer();
  uint32_t O = O0;
  if (!ownBorder && !outline && border) {
    if (K == 0) {
      // Clearing d as well lets the body reach into the room the border would have taken.
      border = false, M = 0, d = 0;
    } else if (K & (bsxRoom | bsxBlackFill)) {
      // No border is stroked, but d keeps its value, so the body still leaves space for one.
      border = false;
      M = BorderWidthOfFlags(K) * Wf;
      if (K & bsxBlackFill) {
        const TRect px{int(std::lround(frame.Left)), int(std::lround(frame.Top)), int(std::lround(frame.Right)),
                       int(std::lround(frame.Bottom))};
        // The black rectangle goes down before the path is painted, so the body lies on top of it.
        dib.FillRect(px, 0xFF000000u, 256);
      }
    } else {
      uint32_t T = Add(F, hi);
      // After the swap the border is derived from the shaded body colour and measured against the
      // outer colour, instead of the other way round.
      if (K & bsxColor) std::swap(O, T);
      const int64_t P = Luma14(O), Q = Luma14(T);
      // The border must be darker than both neighbours: by cb/256 than T and by cl/256 than O. The
      // lower of the two limits decides.
      const int64_t mm = std::min(Q * int64_t(256 - cb), P * int64_t(256 - cl));
      const int64_t D = 256 * P - mm;
      if (K & (bsxOpaque | bsxColor)) {
        // Shifting by 22 removes the factor 256 and the luma scale of 16384. With both colours
        // white and both contrasts 60, D is 60 * P and the border becomes 59 darker.
        B = ColorAdd(O, -int(D >> 22)) | 0xFF000000u;
        if (K & bsxGradient) {
          // The same calculation with lo in place of hi gives the second colour of the border
          // gradient.
          const int64_t Q2 = Luma14(Add(F, lo));
          const int64_t m2 = std::min(Q2 * int64_t(256 - cb), P * int64_t(256 - cl));
          B2 = ColorAdd(O, -int((256 * P - m2) >> 22)) | 0xFF000000u;
          hasB2 = true;
        }
      } else {
        // A border that is not opaque is black with the darkening as its alpha, 60 in the example
        // above. A black O has P 0, and the lower bound of 1 then avoids a division by zero.
        B = WithAlpha(0, int(std::min<int64_t>(255, std::max<int64_t>(0, D / std::max<int64_t>(1, P)))));
      }
      M = Wf;
      if (doubled) {
        d = 2 * Wi;
        if (K & bsxDoubleOutline) M = 2 * Wf;
        else if (st == 0 || style == FS_SoberCombo) {
          // M and g always add up to two line widths, 1.2 + 0.8 or 1.75 + 0.25, so both kinds of
          // double border reach equally far.
          M = Wf * ((K & bsxDoubleAlt) ? 1.2f : 1.75f);
          g = Wf * ((K & bsxDoubleAlt) ? 0.8f : 0.25f);
        }
      }
    }
  }
  if (ownBorder) border = true;

  // 4. Geometry.
  const float in = e + d;
  TBtnFrameParams body = p;
  // With e, d and the line width all 1, a 100 by 40 frame gets a path inset by 2 on each side, 96
  // by 36.
  body.Rect = {frame.Left + in, frame.Top + in, frame.Right - in, frame.Bottom - in};
  // If the caller has already set a path in the renderer it is used as it stands, so it must fit
  // this inset.
  if (!p.CornersPathSet()) PathFrameShape(body, dib);
  // The content rectangle depends on Wf and d but not on e, so a line that thickens with the state
  // does not shift the content.
  p.Rect = {frame.Left + Wf + d, frame.Top + Wf + d, frame.Right - Wf - d, frame.Bottom - Wf - d};
  ShrinkToFrameContent(p);
  p.Rect.Left -= Wf, p.Rect.Top -= Wf, p.Rect.Right += Wf, p.Rect.Bottom += Wf;
  const float axisX = body.Rect.Left, axisY1 = body.Rect.Top - e / 2, axisY2 = body.Rect.Bottom + e / 2;
  const float chw = (p.Rect.Right - p.Rect.Left) / 2, chh = (p.Rect.Bottom - p.Rect.Top) / 2;
  const float ccx = (p.Rect.Left + p.Rect.Right) / 2, ccy = (p.Rect.Top + p.Rect.Bottom) / 2;
  // The factor of the square root of two carries the circle out to the corners of a square, and
  // stretch widens it to the content's proportions. The lower bound of 0.5 keeps the radius
  // positive for very flat frames.
  const float radius = std::max(0.5f, (chh - e / 2) * 1.41421356f);
  const float stretch = (chh - e / 2) > 0 ? (chw - e / 2) / (chh - e / 2) : 1.f;
  // Table 0 colours the line and table 1 the fill. A table has to be filled with its fade before
  // the paint that uses it.
  auto vertical = [&](int table) { r->SetLinearGradient(axisX, axisY1, axisX, axisY2, table); };
  auto radial = [&](int table) { r->SetRadialGradient(ccx, ccy, radius, 0, stretch, table); };

  // 5. Border pass.
  if (border) {
    if (K & bsxDoubleOutline) {
      const int lum = int((19595 * (O0 & 0xFF) + 38470 * ((O0 >> 8) & 0xFF) + 7471 * ((O0 >> 16) & 0xFF)) >> 16);
      // The second outline is lighter in proportion to the outer colour: white adds 119, black
      // adds nothing.
      r->SetLineColor(ColorAdd(O0, 120 * lum / 256) | 0xFF000000u);
      r->SetLineBand(M + e, M + kHalfSqrt2 + g + 4);
      r->Render(1);
    } else {
      // A single border gets the sharp join at once. A double one gets it after the faint line is
      // drawn, so that line keeps the join set before. The last step of the function sets the join
      // back to 2.
      if ((K & bsxMiter) && !doubled) r->SetLineJoin(0);
      if (g > 0) {
        const int a = int(B >> 24);
        // The faint line takes its alpha from B before B itself is reduced: an alpha of 60 gives
        // 22 for the faint line and 45 for the main one.
        const uint32_t shadow = WithAlpha(B, a * 3 / 8);
        if (a != 255) B = WithAlpha(B, a * 3 / 4);
        if (hasB2) {
          const uint32_t shadow2 = WithAlpha(B2, int(B2 >> 24) * 3 / 8);
          if ((B2 >> 24) != 255) B2 = WithAlpha(B2, int(B2 >> 24) * 3 / 4);
          dib.FillPathGradient(shadow2, shadow, 0, 0, 0);
          r->SetLinearGradient(frame.Left, frame.Top, frame.Left, frame.Bottom, 0);
        } else {
          r->SetLineColor(shadow);
        }
        r->SetLineBand(M + e, M + kHalfSqrt2 + g);
        r->Translate(0, g);
        r->Render(1);
        // The shift has to be undone because the main border line and the body use the same path.
        r->Translate(0, -g);
      }
      if ((K & bsxMiter) && doubled) r->SetLineJoin(0);
    }
    if (!(K & bsxDoubleOutline) || ownBorder) {
      if (style == FS_SoberCombo && st > 0) {
        dib.FillPathGradient(B, Add(F, -48 * k), 1, 2, 0);
        r->SetLinearGradient(frame.Left, frame.Top, frame.Left, frame.Bottom, 0);
      } else if (hasB2) {
        dib.FillPathGradient(B2, B, 0, 0, 0);
        r->SetLinearGradient(frame.Left, frame.Top, frame.Left, frame.Bottom, 0);
      } else {
        r->SetLineColor(B);
      }
      r->SetLineBand(Wf + e, Wf + kHalfSqrt2);
      r->Render(1);
    }
  }

  // 6. Body pass.
  if (e != 0) {
    r->SetLineBand(e, e + kHalfSqrt2);
    switch (style) {
      case FS_SoberCombo:
        dib.FillPathFade(F, 0, lo, hi, 0, 0);
        dib.FillPathFade(F, 0, (gc + 9) * k, (gc - 9) * k, 0, 1);
        vertical(0), vertical(1);
        r->SetLineJoin(0);
        r->Render(5);
        break;
      case FS_SoberFlat:
      case FS_SoberLight:
        r->SetFillColor(F);
        r->SetLineColor(Add(F, hi));
        r->SetLineJoin(0);
        r->Render(5);
        break;
      case FS_SoberGlass:
        // The fill becomes partly transparent, while the line colour is still taken from the
        // opaque F.
        r->SetFillColor(WithAlpha(F, 0xC0));
        r->SetLineColor(Add(F, (st / 2 + 1.f / 3) * hi));
        r->SetLineJoin(0);
        r->Render(5);
        break;
      case FS_Pad: {
        dib.FillPathFade(F, 0, (24 * st + 24) * k, -6 * k, 1.f / 3, 1);
        if (K & bsxDouble) dib.FillPathFade(F, 1, (132 * st + 56) * k, 26 * (1 - st) * k, 0, 0);
        else {
          const float s = (K & bsxSingle) ? 172 : 32;
          dib.FillPathFade(F, 1, (s * st + 32) * k, (11 * st - 14) * k, 0, 0);
        }
        radial(0), radial(1);
        r->Render(5);
        break;
      }
      case FS_DigiWheel:
        dib.FillPathFade(F, 0, 12 * p.Glow + 18, 0, 0, 1);
        r->SetRadialGradient(p.Rect.Left, ccy, radius, 0, 2 * stretch, 1);
        if (p.Glow != 0) {
          dib.FillPathFadeFrom(F, 179, hi + p.Glow * (p.Glow * (16 * st + 16 - hi)), hi, -1.5f * p.Glow, 0);
          radial(0);
        } else {
          r->SetLineColor(Add(F, hi));
        }
        r->SetLineJoin(0);
        // The line is drawn first and the fill second, so the fill covers the line where they
        // meet.
        r->Render(1);
        r->Render(0);
        break;
      case FS_SoberSunken: {
        const float c = -4 * k * st;
        dib.FillPathFade(F, 1, c + 6 * k, c, 0, 1);
        radial(1);
        r->SetLineColor(Add(F, c + hi));
        r->SetLineJoin(0);
        r->Render(5);
        break;
      }
      case FS_SoberOutline:
      case FS_SoberOutlineColor:
      case FS_SoberOutlineTransparent:
      case FS_SoberOutlineSwitch:
        r->SetLineJoin(0);
        // The band's first value drops by one line width as the state goes from 0 to 1, so the
        // outline changes gradually.
        r->SetLineBand(e - st * Wf, e + kHalfSqrt2);
        r->SetLineColor(F);
        r->Render(1);
        break;
      case FS_SoberOutlineFill:
        r->SetLineJoin(0);
        r->SetLineBand(-st * Wf, -1);
        // The broad band in the outer colour shares the fading alpha of F and is painted first, so
        // that the outline stays visible over it.
        r->SetLineColor(WithAlpha(O0, int(F >> 24)));
        r->Render(1);
        r->SetLineBand(e - st * Wf, e + kHalfSqrt2);
        r->SetLineColor(F);
        r->Render(1);
        break;
      case FS_Channel:
      default: {
        // The channel style is the default body with a narrower, flatter shine.
        const bool channel = style == FS_Channel;
        const float spread = channel ? 5.4f : 9.0f;
        // Below state 1 the fill fades around gc. At state 1 both fill offsets are negative for a
        // body that is not black, so it darkens throughout.
        if (up) {
          dib.FillPathFade(F, 0, lo, hi, channel ? 0.0f : -0.2f, 0);
          dib.FillPathFade(F, 0, (gc + spread) * k, (gc - spread) * k, channel ? 0.0f : 0.1f, 1);
          r->SetLineJoin(0);
        } else {
          dib.FillPathFade(F, 0, lo, hi, -0.1f, 0);
          dib.FillPathFade(F, 0, (channel ? -6.4f : -4.0f) * k, (channel ? -13.6f : -16.0f) * k, 0.2f, 1);
        }
        vertical(0), vertical(1);
        r->Render(5);
        break;
      }
    }
  } else if (style == FS_TitleBar) {
    // At state 0 both offsets are -24 * k, an even darker tone; at state 1 they run from 40 * k to
    // 0.
    dib.FillPathFade(F, 0, (64 * st - 24) * k, 24 * (st - 1) * k, 0.4f, 1);
    radial(1);
    r->Render(0);
  } else {
    r->SetFillColor(F);
    r->Render(0);
  }
  // 7.
  r->SetLineJoin(2);
}

// ---- arrow and level bar -----------------------------------------------------------------------------

void DrawVectorArrow(TDIB& dib, uint32_t colour, int flags, float cx, float cy, float size, float widthFactor,
                     float baseFactor, float angle) {
  // Flag 1 strokes an open arrow instead of filling it, 2 keeps a fractional size, and 4 uses the
  // colour or gradient already set in the renderer.
  const bool half = flags & 2;
  // Size 9 gives a length of 5 with the base at -2.5 and the tip at 2.5; on the fractional path it
  // gives 4.5, from -2.25 to 2.25.
  const float l = half ? size / 2 : float(int(std::lround(size + 1)) / 2);
  const float y0 = half ? -l / 2 : -0.5f - float((int(l) - 1) / 2);
  const float h = widthFactor * l;
  // At angle 0 the cosine is 0 and the sine 1, so the tip points towards larger x.
  const double a = double(angle) - 3 * 3.14159265358979323846 / 2, ca = std::cos(a), sa = std::sin(a);
  auto px = [&](float x, float y) { return cx + 0.5 - ca * x + sa * y; };
  auto py = [&](float x, float y) { return cy + 0.5 + sa * x + ca * y; };
  TVectorRenderer* r = dib.GetVectorRenderer();
  r->NewPath();
  r->MoveTo(px(h, y0), py(h, y0));
  // Both control points coincide beside the tip, which bends the sides and softens the point.
  r->CurveTo(px(0.12f * h, y0 + l), py(0.12f * h, y0 + l), px(0.12f * h, y0 + l), py(0.12f * h, y0 + l), px(0, y0 + l),
             py(0, y0 + l));
  r->CurveTo(px(-0.12f * h, y0 + l), py(-0.12f * h, y0 + l), px(-0.12f * h, y0 + l), py(-0.12f * h, y0 + l),
             px(-h, y0), py(-h, y0));
  // For a stroked arrow baseFactor is the line width, so half of it goes to the band. The path
  // stays open at the base.
  if (flags & 1) {
    if (!(flags & 4)) r->SetLineColor(colour);
    r->SetLineBand(baseFactor / 2, -1);
    r->Render(1);
    return;
  }
  // Here baseFactor is the depth of the base: 0 gives a straight edge, and larger values pull the
  // curve towards the tip.
  if (baseFactor != 0) r->QuadTo(px(0, y0 + l * baseFactor), py(0, y0 + l * baseFactor), px(h, y0), py(h, y0));
  else r->LineTo(px(h, y0), py(h, y0));
  r->ClosePath();
  if (!(flags & 4)) r->SetFillColor(colour);
  r->Render(0);
}

void DrawLevelBar(TDIB& dib, const TRect& rect, float value, float maximum, uint32_t colour, int flags) {
  // For a 22 pixel high rectangle 8 are cut at the top and bottom, which leaves a bar of 6 with
  // radius 2 and line width 2.
  const int cut = int(std::lround(4.0 * rect.Height() / 11));
  const TRect bar{rect.Left, rect.Top + cut, rect.Right, rect.Bottom - cut};
  if (bar.Height() <= 0 || bar.Width() <= 0) return;
  const float radius = std::round(bar.Height() / 3.f);
  const float width = std::max(1.f, std::round(bar.Height() / 4.f));
  auto path = [&](float left, float right) {
    TRoundRectPath s;
    s.Left = left, s.Top = float(bar.Top), s.Right = right, s.Bottom = float(bar.Bottom);
    for (int i = 0; i < 4; ++i) s.RadiusX[i] = s.RadiusY[i] = radius, s.Kind[i] = 1;
    dib.PathRoundRect(s);
  };
  TVectorRenderer* r = dib.GetVectorRenderer();
  const int alpha = int(colour >> 24);
  path(float(bar.Left), float(bar.Right));
  // The outline has a quarter of the colour's alpha, so 255 becomes 63.
  r->SetLineColor(WithAlpha(colour, alpha * 64 / 256));
  r->SetLineBand(width / 2, -1);
  r->Render(1);
  // Without flag 1 the empty outline is the whole picture. The test of maximum also guards the
  // division that follows.
  if (!(flags & 1) || maximum <= 0) return;
  // A value of 30 out of 120 on a bar 200 wide fills 50 pixels.
  float left = float(bar.Left), right = float(bar.Left) + std::round(value * bar.Width() / maximum);
  if (flags & 2) {
    const float mid = (bar.Left + bar.Right) / 2.f;
    left = std::min(mid, right), right = std::max(mid, right);
    // Flag 2 measures from the middle: on that bar the fill runs from 50 to 101. One pixel on each
    // side of the middle is kept, so a centred value still shows a mark.
    left = std::min(left, mid - 1), right = std::max(right, mid + 1);
  }
  // Without flag 2 a value of 0 gives an empty fill, and just the outline remains.
  if (right <= left) return;
  path(left, right);
  r->SetFillColor(colour);
  r->Render(0);
}

}  // namespace kw
