/*
 * Computes mixer measures from layout mode, scale and available room, keeping no state between
 * calls. The slot panel and EQ functions build each measure on earlier ones, so their assignment
 * order matters. Meter levels pass through a logarithmic curve and its inverse, while a splitter
 * drag changes an aspect that is then turned into a meter bottom.
 */
#include "ui/mixer/MixerLayout.h"

#include <algorithm>
#include <cmath>

namespace kw {

const char* const kMixerLayoutNames[kMixerLayoutCount] = {"Compact", "Compact 2", "Wide", "Wide 2", "Wide 3",
                                                          "Extra large"};

int32_t MixerScaled(float n, float s) { return int32_t(n * s); }

namespace {

// The base width: 20 scaled pixels (22 in the two largest layouts), rounded up to even.
int32_t BaseWidth(int32_t mode, float s) {
  const int32_t b = MixerScaled(mode >= mlWide3 ? 22.f : 20.f, s);
  return b + (b & 1);
}

}  // namespace

int32_t StripWidth(int32_t mode, float s) {
  const int32_t b = BaseWidth(mode, s);
  if (mode == mlCompact) return b;
  if (mode == mlCompact2) return b + 2;
  // The factor is 2, 1, 2 and 10 for the four wide modes in order, so at scale 1 the strips are
  // 44, 42, 48 and 64 pixels wide.
  const int32_t k = MixerScaled(float((mode == mlWide) + 1 + (mode > mlWide2) + 8 * (mode > mlWide3)), s);
  return 2 * b + 2 * k;
}

int32_t StripGroupGap(int32_t mode, float s) { return MixerScaled(mode >= mlWide ? 6.f : 5.f, s); }

std::string StripCaption(int32_t track, int32_t mode) {
  const bool words = mode == mlWide3;
  if (track == 0) return words ? "Master" : "M";
  if (track == 104) return words ? "Current" : "C";
  return std::to_string(track);
}

int32_t StripSlotRows(int32_t largestCount, bool compactList) {
  return std::clamp(largestCount + (compactList ? 0 : 1), 1, 10);
}

int32_t StripSlotCount(const bool loaded[10], bool compactList) {
  int32_t n = 0;
  // With slots 0 and 3 loaded, a compact list counts 2, while the other keeps the empty rows
  // between and counts 4.
  for (int32_t i = 0; i < 10; ++i)
    if (loaded[i]) n = compactList ? n + 1 : i + 1;
  return n;
}

bool StripHasLatencyButton(int32_t track, int32_t mode, int32_t h, float s) {
  return track != 104 && (mode >= mlWide || h > MixerScaled(420.f, s));
}

bool StripHasStereoControls(bool viewed, int32_t mode, int32_t h, float s) {
  return viewed && (mode >= mlWide || h > MixerScaled(460.f, s));
}

TSlotPanelMetrics SlotPanelMetrics(int32_t a, float s) {
  TSlotPanelMetrics m;
  m.Gap = std::clamp(int32_t(std::lround(0.008 * (a - 400.0 * s))), 1, std::max(1, MixerScaled(40.f, s)));
  // Ten rows share what is left after 260 scaled pixels. For a = 500 at scale 1 the gap is 1 and
  // this gives 23, so the knob is 22, the pitch 23 and the height 231.
  const double f = std::clamp((a - 260.0 * s) / 10.0 - m.Gap, 18.0 * s, 28.0 * s);
  const int32_t even = int32_t(f) & ~1;
  m.Pitch = m.Gap + even;
  m.Knob = m.Pitch - m.Gap;
  m.Height = m.Gap + 10 * m.Pitch;
  // The scaled cap is applied last, so at small scales it wins over the minimum of 13.
  m.FontSize = std::min(std::max(int32_t(std::lround(0.65 * m.Knob)), 13), MixerScaled(17.f, s));
  return m;
}

TEQAreaMetrics EQAreaMetrics(int32_t a, int32_t slotBottom, int32_t bottomMargins, int32_t panelMargin,
                             int32_t knob, int32_t border, float s, bool largeEQ) {
  auto px = [s](double n) { return int32_t(std::lround(n * s)); };
  TEQAreaMetrics m;
  m.Top = slotBottom + panelMargin;
  m.Room = a - bottomMargins - m.Top - panelMargin;
  m.Compact = largeEQ || m.Room < 160.0 * s;
  m.Height = std::min(px(234), m.Room);
  // The knob rows stand at the bottom of the EQ. The sliders end above them wherever the
  // knobs show, however little room there is (they would run into the knobs otherwise); only
  // the large EQ, which hides the knobs, gives its band display the whole height.
  m.WidthRow = m.Top + m.Height - knob - px(3);
  m.FreqRow = m.WidthRow - (knob + px(3));
  const int32_t h = largeEQ ? m.Height : m.FreqRow - px(3) - m.Top;
  // Takes the largest even number below h, then adds the border's parity: h = 100 gives 98, or 99
  // with an odd border. Without room it falls to 0 or 1.
  m.SliderHeight = std::max(0, (h - 1) & ~1) + (border & 1);
  m.RulerSmall = 100.0 * s < m.SliderHeight ? 2 : 0;
  return m;
}

int32_t InspectorFontSize(int32_t displayHeight, float s) {
  const int32_t lo = int32_t(std::lround(9.0 * s)), hi = int32_t(std::lround(12.0 * s));
  return std::clamp(int32_t(std::lround(0.13 * displayHeight)), lo, hi);
}

double MeterFraction(double level, bool alternate) {
  const double a = alternate ? 2.0 : 41.0;
  // Negative levels count as 0 and level 1 gives exactly 1; louder levels exceed 1, so callers
  // must limit the result themselves.
  return std::log1p(a * std::max(level, 0.0)) / std::log1p(a);
}

double MeterLevelAtFraction(double fraction, bool alternate) {
  const double a = alternate ? 2.0 : 41.0;
  return (std::exp(std::log1p(a) * fraction) - 1.0) / a;
}

double FaderMarkPosition(double gain) { return std::log1p(10.0 * gain) / std::log(11.0) * (12800.0 / 16000.0); }

int32_t MeterBottomForAspect(int32_t top, int32_t floor, double aspect) {
  // A non-finite aspect counts as the full share; 1/6 is half the default and gives half the room.
  const double share = std::isfinite(aspect) ? std::clamp(aspect / kDefaultMetersAspect, 0.0, 1.0) : 1.0;
  return top + int32_t(std::lround(std::max(0, floor - top) * share));
}

double DragMetersAspect(double aspect, int32_t lockDelta, int32_t h) {
  // Dragging by the full height h changes the aspect by 1/3, the whole range over which the meters
  // shorten. The minimum divisor covers a zero height.
  return aspect - double(lockDelta) / std::max(3 * h, 1);
}

}  // namespace kw
