/*
 * Computes grid spacing and position texts for one axis from plain numbers. SetupAxisRecord fills
 * the record with the finest step, then ComputeAxisGrid picks a multiple of it that is wide enough
 * on screen and counts how many lines make a beat or a bar. GridLineKind reads those counts, so it
 * is valid only after the grid was computed for the current zoom.
 */
#include "ui/sampleeditor/MEAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/AllTools.h"

namespace kw {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int64_t RoundToInt(double v) { return std::llround(std::nearbyint(v)); }

// j divides n or n divides j: the line pattern keeps every beat and bar line on a line.
bool Nests(int64_t n, int64_t j) { return j != 0 && n != 0 && (n % j == 0 || j % n == 0); }

}  // namespace

void SetupAxisRecord(TMEAxis& axis, int32_t kind, uint8_t enabled, int32_t minorCount, double baseStep,
                     int32_t valueFormat) {
  axis.Kind = kind;
  axis.ValueFormat = valueFormat;
  axis.Enabled = kind == kAxisMusical ? kGridOn : enabled;
  axis.BeatEvery = minorCount;
  axis.BarEvery = 0;
  axis.GridStep = axis.DisplayStep = axis.BaseStep = baseStep;
  axis.BeatSpan = minorCount * baseStep;
  axis.BarSpan = 0;
  axis.Snap = baseStep > 0;
}

// A span of 32 pixels gives 0, 64 gives 32, and about 181 reaches the limit of 80; closer lines
// give negative values, down to -160.
int32_t GridLineStrength(double spanPixels) {
  const double v = (std::log2(std::max(spanPixels, 1.0)) - 5) * 32;
  return int32_t(std::min<int64_t>(RoundToInt(v), 80));
}

void ComputeAxisGrid(TMEAxis& axis, double pixelsPerUnit, int32_t minPixels, bool isTime) {
  if (axis.Enabled == kGridOff) return;
  const double base = axis.BaseStep;
  int64_t nBeat = 1, nBar = 1, e = 0;
  if (base != 0) {
    nBeat = std::max<int64_t>(RoundToInt(axis.BeatSpan / base), 1);
    nBar = std::max<int64_t>(RoundToInt(axis.BarSpan / base), 1);
    e = std::max(RoundToInt(axis.BeatSpan / base), RoundToInt(axis.BarSpan / base));
  }
  const auto acceptable = [&](int64_t j) {
    return Nests(nBeat, j) && Nests(nBar, j) && double(j) * base * pixelsPerUnit >= minPixels;
  };
  // With base 0.25, beat 1, bar 4, 20 pixels per unit and a minimum of 12, the counts are 4 and
  // 16. Steps 1 and 2 give 5 and 10 pixels, 3 does not nest, and 4 gives 20, so lines are 1 apart.
  int64_t j = e;
  if (e > 0) {
    if (acceptable(e)) {
      for (j = 1; j < e && !acceptable(j); ++j) {
      }
    } else {
      // Doubling always ends: a multiple of both spans is reached and the spacing grows. A
      // zoom without pixels (a view of no width) stops at the last representable step.
      while (!acceptable(j) && j < (int64_t(1) << 52)) j *= 2;
    }
  }
  double step = double(j) * base;
  if (step <= 0) step = kNoGridStep;
  axis.GridStep = axis.DisplayStep = step;
  if (axis.Enabled == kGridKeepsBaseStep && j > 1)
    axis.GridStep = axis.DisplayStep = axis.BeatSpan > 0 ? axis.BeatSpan : kNoGridStep;
  axis.BeatEvery = int32_t(std::max<int64_t>(RoundToInt(axis.BeatSpan / axis.GridStep), 1));
  axis.BarEvery = axis.BarSpan != 0 ? int32_t(std::max<int64_t>(RoundToInt(axis.BarSpan / axis.GridStep), 1)) : 0;
  // Only now does snapping return to the fine step: the counts above must be taken from the
  // spacing the lines are drawn at.
  if (axis.Enabled == kGridKeepsBaseStep && j > 1) axis.GridStep = base > 0 ? base : kNoGridStep;
  if (isTime) {
    axis.BeatStrength = GridLineStrength(axis.BeatSpan * pixelsPerUnit);
    axis.BarStrength = GridLineStrength(axis.BarSpan * pixelsPerUnit);
  }
}

int32_t GridLineKind(const TMEAxis& axis, int64_t i) {
  if (axis.BarEvery != 0 && i % axis.BarEvery == 0) return 2;
  if (axis.BeatEvery != 0 && i % axis.BeatEvery == 0) return 1;
  return 0;
}

// For 5.5 beats at 4 per bar, a position reads "002:02:048" and a length "001:01:048"; the
// fraction is cut to whole 96ths of a beat.
std::string FormatBarBeatTick(double beats, int32_t beatsPerBar, bool asLength) {
  const double a = std::fabs(beats);
  const int64_t b = int64_t(a);
  const int64_t per = std::max(beatsPerBar, 1);
  const int64_t bar = b / per + (asLength ? 0 : 1);
  const int64_t beat = b % per + (asLength ? 0 : 1);
  const int64_t tick = int64_t((a - double(b)) * 96);
  std::string r = beats < 0 ? "-" : "";
  r += IntToStrPad(int32_t(bar), 3, '0') + ":" + IntToStrPad(int32_t(beat), 2, '0') + ":" +
       IntToStrPad(int32_t(tick), 3, '0');
  return r;
}

std::string NoteTextOf(int32_t shiftedNote) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // A negative remainder would index before the table, so lower notes all read as note 0.
  const int32_t n = std::max(shiftedNote, 0);
  return std::string(kNames[n % 12]) + std::to_string(n / 12 - 100);
}

}  // namespace kw
