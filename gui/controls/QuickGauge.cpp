/*
 * Draws a progress bar whose length is the value's share of the maximum. The setters store their
 * input and ask for a repaint, and value changes pass through one clamp, so the stored value stays
 * between 0 and the maximum. BarEnd turns the value into a pixel position, and both painters
 * arrange the rest around it: the trough, the tip and the colour of the text. Later parts lie over
 * earlier ones, so the drawing order counts.
 */
#include "gui/controls/QuickGauge.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/VectorRenderer.h"
#include "gui/controls/BtnFrame.h"

namespace kw {

namespace {

const TDispMetrics& GaugeMetrics(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? *m : *DefaultDispMetrics;
}

// The frame record every part of a gauge is painted with: the sober style, fully on, the
// given corners on the left and on the right.
TBtnFrameParams GaugeFrame(const TControl* gauge, TRectF r, uint32_t colour, TQuickBorderStyleEx border, uint8_t left,
                           uint8_t right) {
  TBtnFrameParams p;
  p.Metrics = &GaugeMetrics(gauge);
  p.Glow = 0;
  p.State = 1;
  p.Style = FS_Sober;
  p.Rect = r;
  p.Corners[0] = p.Corners[3] = left;
  p.Corners[1] = p.Corners[2] = right;
  p.BorderFlags = border;
  p.Color = colour;
  p.OuterColor = ColorToRGB(GetParentBackColor(gauge));
  return p;
}

}  // namespace

TQuickGauge::TQuickGauge(TComponent* owner) : TQuickGraphicControl(owner) {
  SetNoFlicker(true);
  SetTransparent(true);
}

// Sends the stored value through the clamp again: with 70 of 100, a new maximum of 40 leaves 40 of
// 40, and raising the maximum later does not bring the 70 back.
void TQuickGauge::SetMax(int32_t value) {
  fMax = value;
  SetValueAndText(fValue, fValueText);
}

void TQuickGauge::SetValueAndText(int32_t value, const std::string& text) {
  // The inner max keeps the upper bound at 0 or more, as std::clamp requires.
  fValue = std::clamp(value, 0, std::max(0, fMax));
  if (fOptions & qgShowPercents) {
    // An empty range shows 0 %.
    fValueText = std::to_string(fMax > 0 ? int64_t(std::nearbyint(double(fValue) * 100 / fMax)) : 0);
  } else {
    fValueText = text;
  }
  Invalidate();
}

void TQuickGauge::SetValueText(const std::string& text) {
  if (text == fValueText) return;
  fValueText = text;
  Invalidate();
}

void TQuickGauge::SetMaxText(const std::string& text) {
  if (text == fMaxText) return;
  fMaxText = text;
  Invalidate();
}

void TQuickGauge::SetStyle(TQuickGaugeStyle style) {
  fStyle = style;
  Invalidate();
}

void TQuickGauge::SetOptions(TQuickGaugeOptions options) {
  fOptions = options;
  SetValueAndText(fValue, fValueText);
}

void TQuickGauge::ChangeScale(int32_t m, int32_t d) {
  if (d != 0) ValueTextWidth = int32_t(int64_t(ValueTextWidth) * m / d);
  TQuickGraphicControl::ChangeScale(m, d);
}

double TQuickGauge::BarEnd() {
  // With no range there is no bar.
  if (fMax <= 0) return 0;
  const double width = Width(), h = std::max(1, Height());
  const TDispMetrics& m = GaugeMetrics(this);
  switch (fStyle) {
    case TQuickGaugeStyle::QGS_Classic: {
      // The start offset makes even the value 1 visible, and the full value lands on the right
      // edge. At height 22, width 200 and line scale 1, w is 2.2 and a is 3.96, so 50 of 100 ends
      // at 6.16 + 96.92 = 103.08.
      const double w = 2.2 * m.LineScale, a = (h - w) * 0.2;
      return fValue >= 1 ? w + a + fValue * (width - a - w) / fMax : 0;
    }
    case TQuickGaugeStyle::QGS_Meter: {
      const double W = m.LineWidthF;
      return W + (width - 2 * W) * fValue / fMax;
    }
    default: return width * fValue / fMax;
  }
}

void TQuickGauge::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  if (fStyle == TQuickGaugeStyle::QGS_Classic) PaintClassic(*dib);
  else PaintMeter(*dib, fStyle == TQuickGaugeStyle::QGS_FlatMeter);
}

void TQuickGauge::PaintClassic(TDIB& dib) {
  const TDispMetrics& m = GaugeMetrics(this);
  const float h = float(std::max(1, Height())), W = m.LineWidthF, width = float(Width());
  const float w = 2.2f * m.LineScale, a = (h - w) * 0.2f;
  const float c = float(BarEnd());
  TQuickFont& font = QuickFont();
  const uint32_t fontColour = font.GetARGBColor();
  auto frame = [&](TRectF r, uint32_t colour, TQuickBorderStyleEx border) {
    return GaugeFrame(this, r, colour, border, BC_Cushion_Light_H, BC_Arrow_Out_H);
  };
  float emptyRight = width;
  if (c < width) {
    // The trough starts half a height behind the tip, so the arrow overlaps it, but no further
    // right than 0.75 heights before the edge.
    const float f = std::max(0.f, std::min(c - h / 2, width - 0.75f * h));
    const float i = 2.1f * W;
    TBtnFrameParams p = frame({f + i, i, width - i, h - i}, ColorToRGB(BackColor), bsxSingle | bsxOpaque);
    PaintBtnFrame(p, dib);
    emptyRight = width - i;
  }
  if (!fMaxText.empty()) {
    TRectD r{0, 0, emptyRight - 0.4 * h, h};
    dib.DrawTextF(font, fMaxText, r, 33, fontColour, 272);
  }
  if (c > 0) {
    const float i = 1.1f * W;
    TBtnFrameParams p = frame({i, i, c - i, h - i}, ColorToRGB(Color()), 0);
    TRoundRectPath shape;
    BuildFrameShape(p, shape);
    shape.RadiusX[0] = shape.RadiusX[3] = a;
    // A bar shorter than its arrow gets smaller right radii: with h 22, a 3.96 and c 15, l is
    // about 0.5 and halves them, while qgFastFullArrow doubles l and keeps the full arrow.
    float l = (c - a) / h;
    if (fOptions & qgFastFullArrow) l *= 2;
    if (l < 1) shape.RadiusX[1] *= std::max(l, 0.f), shape.RadiusX[2] *= std::max(l, 0.f);
    dib.PathRoundRect(shape);
    for (uint8_t& k : p.Corners) k = 255;
    PaintBtnFrame(p, dib);
    if (GlowPos > 0) {
      // The band is 16 heights wide and ends its sweep beyond the bar: for width 200 and h 20,
      // GlowPos 0.25 spans -110 to 210, and 1 spans 520 to 840.
      const float end = (width + 32 * h) * GlowPos;
      if (TVectorRenderer* vr = dib.GetVectorRenderer()) {
        dib.PathRoundRect(shape);
        vr->SetLinearGradient(end - 16 * h, 0, end, 0, 1);
        const uint32_t g = ColorToRGB(GlowColor);
        dib.FillPathGradient3(g & 0xFFFFFF, g | 0xFF000000, g & 0xFFFFFF, 128, 1, 1, 1, 1);
      }
    }
  }
  if (!fValueText.empty()) {
    int32_t tw = ValueTextWidth, th = 0;
    if (tw == 0) font.MeasureText(fValueText, tw, th, 0);
    // Text that fits goes inside the bar, right-aligned behind the tip; otherwise it follows the
    // tip in the font's colour. A fixed ValueTextWidth keeps this switch at one bar length
    // whatever the digits.
    if (c >= tw) {
      TRectD r{0, 0, c - 0.4 * h, h};
      dib.DrawTextF(font, fValueText, r, 33, SwapRBOpaque(ColorAdd(ColorToRGB(Color()), -144)), 272);
    } else {
      TRectD r{c + 0.3 * h, 0, width, h};
      dib.DrawTextF(font, fValueText, r, 32, fontColour, 272);
    }
  }
}

void TQuickGauge::PaintMeter(TDIB& dib, bool flat) {
  const TDispMetrics& m = GaugeMetrics(this);
  const float h = float(std::max(1, Height())), W = m.LineWidthF, width = float(Width());
  TQuickFont& font = QuickFont();
  const uint32_t back = ColorToRGB(BackColor);
  const TRect client{0, 0, Width(), Height()};
  float textRight;
  if (flat) {
    dib.FillRect(client, SwapRBOpaque(back), 256);
    textRight = width - 0.15f * h;
  } else {
    TBtnFrameParams p = GaugeFrame(this, {2 * W, 2 * W, width - 2 * W, h - 2 * W}, back, bsxSingle | bsxOpaque,
                                   BC_Cushion_Light_H, BC_Cushion_Light_H);
    PaintBtnFrame(p, dib);
    textRight = width - 2 * W - 0.1f * h;
  }
  auto text = [&](uint32_t colour) {
    if (fValueText.empty()) return;
    TRectD r{0, 0, textRight, h};
    dib.DrawTextF(font, fValueText, r, 33, colour, 272);
  };
  // The text is drawn twice in the same rectangle: here in full, and again over the bar under its
  // clip, so the colour changes exactly where the bar ends, even inside a letter.
  text(font.GetARGBColor());
  const double x = BarEnd();
  if (x <= 0) return;
  const int32_t end = int32_t(std::ceil(x));
  const TRect kept = dib.GetClipRect();
  dib.IntersectClipRect({0, 0, end, Height()}, 1);
  // The column at the end is kept and laid back over at the part the bar does not cover.
  TDIB* column = AcquireTempDIB(1, std::max(1, Height()), true);
  const bool haveColumn = end - 1 >= 0 && end - 1 < Width();
  if (haveColumn) dib.CopyTo(*column, 0, 0, {end - 1, 0, end, Height()});
  if (flat) {
    dib.FillRectAA({0.5f, 0.5f, float(x) - 0.5f, h - 0.5f}, SwapRBOpaque(ColorToRGB(Color())), 256, 2);
    const TRect band = dib.GetClipRect();
    dib.IntersectClipRect({0, 1, end, 1 + m.LineWidth}, 1);
    dib.FillGlowRingAA(SwapRBOpaque(ColorAdd(ColorToRGB(Color()), 64)), width / 2, 0, 0, width / 2, 1, 5);
    dib.RestoreClipRect(band, 1);
  } else {
    // The frame spans the full width and the clip cuts it at the value, so the rounded right end
    // shows only near the maximum.
    TBtnFrameParams p = GaugeFrame(this, {2 * W, 1.75f * W, width - 2 * W, h - 1.75f * W}, ColorToRGB(Color()), 0,
                                   BC_Cushion_Light_H, BC_Cushion_Light_H);
    PaintBtnFrame(p, dib);
  }
  text(SwapRBOpaque(ColorAdd(back, -32)));
  // The kept column returns with the uncovered share as its weight: x 100.25 gives end 101 and
  // 0.75 * 256 = 192, which leaves the bar a quarter of that column.
  if (haveColumn) column->BlendTo(dib, end - 1, 0, {0, 0, 1, Height()}, int(std::nearbyint((end - x) * 256)));
  ReleaseTempDIB(column);
  dib.RestoreClipRect(kept, 1);
}

}  // namespace kw
