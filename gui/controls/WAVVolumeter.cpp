/*
 * Turns input levels into bar lengths and paints them by copying parts of a three-cell strip, so
 * no gradient is computed while painting. UpdateLevels and SetClipState set fMarked when something
 * visible changes, and FlushMark turns that mark into one Invalidate. Paint then reads BarLengths,
 * HoldPositions and ClipCounters, picks the lit or the clipping cell, and limits both lengths to
 * the strip. BmpList must hold a strip of at least three cells, such as the one BuildMeterStrip
 * draws, before anything shows.
 */
#include "gui/controls/WAVVolumeter.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/VectorRenderer.h"
#include "gui/vcl/Messages.h"

namespace kw {

namespace {
// Round(x - 0.49999997) and Round(x + 0.49999997): down and up for single values.
int32_t MeterRoundDown(double x) { return int32_t(std::nearbyint(x - 0.49999997)); }
int32_t MeterRoundUp(double x) { return int32_t(std::nearbyint(x + 0.49999997)); }
// Opacities out of 256 for the hold marker, with zero at both ends; Paint interpolates between
// neighbours to place the marker at fractions of a pixel.
constexpr int32_t kMeterMarker[4] = {0, 192, 192, 0};
}  // namespace

TWAVVolumeter::TWAVVolumeter(TComponent* owner) : TQuickGraphicControl(owner) {
  ControlStyle |= csOpaque;
  Recompute();
}

void TWAVVolumeter::Recompute() {
  fBarLength = fOrientation == TTrackBarOrientation::trHorizontal ? Width() : Height();
  fPixelScale = float(fBarLength) / float(fMax <= 0 ? 1 : fMax);
}

void TWAVVolumeter::SetMax(int32_t value) {
  fMax = value;
  Recompute();
}

void TWAVVolumeter::SetOrientation(TTrackBarOrientation orientation) {
  fOrientation = orientation;
  Recompute();
}

void TWAVVolumeter::Dispatch(TMessage& message) {
  TQuickGraphicControl::Dispatch(message);
  // Setting the same orientation again runs Recompute, so the bar length and pixel scale follow a
  // new size.
  if (message.Msg == WM_WINDOWPOSCHANGED) SetOrientation(fOrientation);
}

void TWAVVolumeter::ChangeScale(int32_t m, int32_t d) {
  TQuickGraphicControl::ChangeScale(m, d);
  if (m == d || !BmpList) return;
  const TDispMetrics* metrics = GetControlDispMetrics(this);
  BmpList->SetPixelsPerInch(metrics ? metrics->PPI : 96);
}

float TWAVVolumeter::LevelToPixels(float level) const {
  // A level that is not a number (a plugin's NaN reaching the master) counts as silence.
  if (std::isnan(level) || level <= 0) return 0;
  if (std::isinf(level)) return float(fBarLength);
  float p = fPixelScale * level;
  // Snap makes the bar move in steps, which also saves repaints because UpdateLevels compares the
  // snapped length: with 3, 10.2 pixels becomes 9 and 10.6 becomes 12.
  if (Snap >= 2) p = float(std::nearbyint(p / Snap) * Snap);
  return p;
}

void TWAVVolumeter::FlushMark() {
  if (!fMarked) return;
  fMarked = false;
  Invalidate();
}

void TWAVVolumeter::UpdateLevels() {
  for (int32_t i = 0; i < (Stereo ? 2 : 1); ++i) {
    const float p = LevelToPixels(InputLevels[i]);
    if (p != BarLengths[i]) {
      BarLengths[i] = p;
      fMarked = true;
    }
  }
  FlushMark();
}

void TWAVVolumeter::SetClipState(int32_t channel, bool on) {
  if (channel < 0 || channel > 1) return;
  int32_t& c = ClipCounters[channel];
  if (on) {
    if (c == 0) fMarked = true;
    // A call with on refills the counter and a call without takes one off, so with a ClipDuration
    // of 3 the clip cell goes out on the third call without.
    c = ClipDuration;
  } else if (c > 0) {
    if (--c == 0) fMarked = true;
  }
  FlushMark();
}

void TWAVVolumeter::ResetMeter() {
  for (int32_t i = 0; i < 2; ++i) {
    InputLevels[i] = SecondLevels[i] = BarLengths[i] = HoldPositions[i] = 0;
    ClipCounters[i] = HoldCounters[i] = 0;
  }
  // There is no Invalidate here: the mark waits for the next UpdateLevels or SetClipState, whose
  // FlushMark repaints.
  fMarked = true;
}

void TWAVVolumeter::Paint() {
  TDIB* dib = Canvas().DIB;
  TDIBmp* strip = BmpList ? BmpList->Glyph() : nullptr;
  if (!dib || !strip || strip->GetEmpty() || strip->GetCellCount() < 3) return;
  const bool vertical = fOrientation == TTrackBarOrientation::trVertical;
  const int32_t W = strip->GetCellWidth(), H = strip->GetHeight();
  // With wvFullImage a vertical meter splits each cell down the middle, left half for channel 0
  // and right half for channel 1; otherwise both channels use the whole cell.
  const bool half = Options & wvFullImage;
  // Bar length and its "across" size in strip pixels; the vertical bar's rows are the strip's
  // rows, the horizontal bar's columns are its columns (a cell is the whole length).
  const int32_t L = vertical ? H : W;
  int32_t place = 0;
  for (int32_t ch = 0; ch < (Stereo ? 2 : 1); ++ch) {
    float length = BarLengths[ch];
    if (std::isnan(length)) length = 0;
    length = std::clamp(length, 0.f, float(L));
    float hold = HoldPositions[ch];
    if (std::isnan(hold)) hold = 0;
    hold = std::clamp(hold, 0.f, float(L));
    const int32_t lit = ClipCounters[ch] > 0 ? 2 : 1;
    // The part of the cells this channel uses: across x (vertical) or y (horizontal).
    const int32_t across = vertical ? (half ? W / 2 : W) : H;
    const int32_t offset = vertical && half ? ch * (W / 2) : 0;
    const int32_t unlitX = offset, litX = lit * W + offset;
    // c: the first lit row counted from the far end (from the top, or from the right).
    const int32_t c = std::clamp(MeterRoundUp(double(L) - length), 0, L);
    // One strip line (a row of a vertical bar, a column of a horizontal one) at distance j
    // from the far end, from a cell, at an opacity.
    auto line = [&](int32_t cellX, int32_t j, int32_t opacity) {
      TRect src;
      int32_t dx, dy;
      if (vertical) {
        src = {cellX, j, cellX + across, j + 1};
        dx = place;
        dy = j;
      } else {
        const int32_t col = L - 1 - j;
        src = {cellX + col, 0, cellX + col + 1, H};
        dx = col;
        dy = place;
      }
      if (opacity >= 256)
        strip->CopyTo(*dib, dx, dy, src);
      else if (opacity > 0)
        strip->DrawAlpha(*dib, dx, dy, src, opacity);
    };
    auto block = [&](int32_t cellX, int32_t from, int32_t to) {
      if (to <= from) return;
      if (vertical)
        strip->CopyTo(*dib, place, from, {cellX, from, cellX + across, to});
      else
        strip->CopyTo(*dib, L - to, place, {cellX + L - to, 0, cellX + L - from, H});
    };
    block(unlitX, 0, c);
    const double fromEnd = double(L) - hold;
    const int32_t k = MeterRoundDown(fromEnd);
    // g is how far the marker sits past row k. At g = 0.25 the rows k, k + 1 and k + 2 get
    // opacities 144, 192 and 48. The loop ends before c, so the marker shows in the unlit part
    // alone, and a hold of 0 gives k = L and draws nothing.
    const double g = fromEnd - k;
    for (int32_t j = std::max(k, 0); j <= std::min(c - 1, k + 2); ++j) {
      const int32_t o =
          std::min(256, int32_t(std::nearbyint(g * kMeterMarker[j - k] + (1 - g) * kMeterMarker[j - k + 1])));
      line(litX, j, o);
    }
    block(litX, c, L);
    // The partial row at the edge gets its fraction as opacity: L = 100 and length 10.3 give c =
    // 90 and 0.3 * 256, about 77, on row 89. A whole length gives 0 and draws nothing.
    if (c > 0) line(litX, c - 1, std::min(256, int32_t(std::nearbyint((c - (double(L) - length)) * 256))));
    place += vertical ? across : H;
  }
}

void BuildMeterStrip(TWAVVolumeter& meter, TColor background, TColor startColour, TColor middleColour, TColor endColour,
                     int32_t margin) {
  if (!meter.BmpList || !meter.BmpList->Glyph()) return;
  TDIBmp& strip = *meter.BmpList->Glyph();
  // Paint stacks the two channels of a horizontal meter, so a cell is half the height, rounded up:
  // 41 gives 21.
  const int32_t W = meter.Width(), Hc = (meter.Height() + 1) / 2;
  if (W <= 0 || Hc <= 0) return;
  strip.SetSizeAndDepth(3 * W, Hc, 32);
  strip.SetILCount(3);
  strip.FillRect({0, 0, 3 * W, Hc}, SwapRBOpaque(uint32_t(background)), 256);
  const TDispMetrics* metrics = GetControlDispMetrics(&meter);
  const int32_t lineWidth = metrics ? metrics->LineWidth : 1;
  TVectorRenderer* rr = strip.InitVectorRenderer();
  uint32_t middle = uint32_t(middleColour), end = uint32_t(endColour);
  for (int32_t cell = 1; cell <= 2; ++cell) {
    const double l = cell * W + 0.2, r = (cell + 1) * W - 0.2, t = 0.2, b = Hc - margin - 0.3;
    strip.FillPathGradient3((uint32_t(startColour) & 0xFFFFFFu) | 0xFF000000u, (middle & 0xFFFFFFu) | 0xFF000000u,
                            (end & 0xFFFFFFu) | 0xFF000000u, 208, cell == 1 ? 0.5f : 0.f, 0.5f, 0, SourceFill);
    rr->SetLinearGradient(l, t, r, t, SourceFill);
    RenderRectPath(rr, l, t, r, b);
    // A thin highlight line, brightest in the middle.
    const TRect saved = strip.GetClipRect();
    // The clip confines the glow to a band one line width high, starting at row 1; it is undone
    // before the next cell is filled.
    strip.IntersectClipRect({cell * W, 1, (cell + 1) * W, 1 + lineWidth});
    strip.SetDrawMode(DrawModeAdd);
    strip.FillGlowRingAA(0x202020u, cell * W + W / 2.f, 1, 0, W / 2.f, 1, 5);
    strip.SetDrawMode(DrawModeBlend);
    strip.RestoreClipRect(saved);
    rr = strip.InitVectorRenderer();
    if (cell == 1) {
      // The clipping cell is drawn second with lighter middle and end colours; the start colour
      // stays the same in both.
      middle = LightenColor(middle);
      end = LightenColor(end);
    }
  }
  strip.FreeVectorRenderer();
  strip.SetILCount(3);
  meter.Invalidate();
}

}  // namespace kw
