#include "ui/mixer/MixerMeters.h"

#include <algorithm>
#include <cmath>

#include "engine/FXTrack.h"
#include "gui/base/DIB.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

float MeterPositionOf(float level, int32_t height, bool alternate) {
  // A plugin's NaN must never round into a row: it is silence; +infinity is full scale.
  if (std::isnan(level) || level <= 0) return float(height);
  if (std::isinf(level)) return 0;
  const double f = std::min(MeterFraction(level, alternate), 1.0);
  return float(height * (1.0 - f));
}

TMeterLevelRow MeterLevelRow(float position, int32_t height) {
  if (!std::isfinite(position)) position = float(height);
  TMeterLevelRow r;
  r.Row = std::max(0, int32_t(std::ceil(position)));
  float f = float(r.Row) - position;
  if (r.Row > height) r.Row = height, f = 0;
  if (r.Row == 0) f = 0;  // no row above the top
  r.EdgeOpacity = int32_t(std::lround(std::clamp(f, 0.f, 1.f) * 256));
  return r;
}

int32_t MeterHoldRows(float hold, int32_t levelRow, int32_t rows[3], int32_t opacity[3]) {
  static constexpr int32_t k[4] = {0, 224, 224, 0};
  if (!std::isfinite(hold)) return 0;
  const int32_t h = int32_t(std::floor(hold));
  const float q = hold - float(h);
  int32_t n = 0;
  for (int32_t d = 0; d < 3; ++d) {
    const int32_t row = h + d;
    if (row < 0 || row > levelRow - 1) continue;
    const int32_t a = int32_t(std::lround(k[d] * q + k[d + 1] * (1 - q)));
    if (a == 0) continue;
    rows[n] = row;
    opacity[n++] = a;
  }
  return n;
}

namespace {

uint32_t Mix(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    const float ca = float((a >> sh) & 0xFF), cb = float((b >> sh) & 0xFF);
    out |= uint32_t(std::lround(ca + (cb - ca) * std::clamp(t, 0.f, 1.f))) << sh;
  }
  return out;
}

// Lit: green at the bottom, yellow towards the top, red in the last rows.
constexpr uint32_t kLitBottom = 0xFF3FC94F, kLitMiddle = 0xFF74E44A, kLitHigh = 0xFFE4D94A, kLitTop = 0xFFE4574A;
constexpr uint32_t kUnlitTop = 0xFF4D483F, kUnlitBottom = 0xFF433D36;

uint32_t LitColourAt(float u) {  // u: 0 at the bottom, 1 at the top
  if (u < 0.6f) return Mix(kLitBottom, kLitMiddle, u / 0.6f);
  if (u < 0.85f) return Mix(kLitMiddle, kLitHigh, (u - 0.6f) / 0.25f);
  return Mix(kLitHigh, kLitTop, (u - 0.85f) / 0.15f);
}

// Spec opacities are of 255; the bitmap's fills take 256 for opaque.
int32_t Opacity256(int32_t a) { return (a * 256 + 127) / 255; }

void FillRow(TDIB& dib, int32_t x, int32_t y, int32_t w, int32_t cell, int32_t row, int32_t height, int32_t opacity) {
  dib.FillRect({x, y + row, x + w, y + row + 1}, MeterCellColour(cell, row, height), opacity);
}

void PaintPeakMeter(TMixerTrackBtn& strip, TDIB& dib, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t A = std::max(1, width / 2);
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t cx = x + c * A, w = c == 0 ? A : width - A;
    const TMeterLevelRow L = MeterLevelRow(strip.MeterPos[c], height);
    for (int32_t row = 0; row < L.Row; ++row) FillRow(dib, cx, y, w, c, row, height, 256);
    int32_t rows[3], opacity[3];
    const int32_t n = MeterHoldRows(strip.MeterPos[c + 2], L.Row, rows, opacity);
    for (int32_t i = 0; i < n; ++i) FillRow(dib, cx, y, w, c + 2, rows[i], height, Opacity256(opacity[i]));
    for (int32_t row = L.Row; row < height; ++row) FillRow(dib, cx, y, w, c + 2, row, height, 256);
    if (L.Row > 0 && L.EdgeOpacity > 0) FillRow(dib, cx, y, w, c + 2, L.Row - 1, height, L.EdgeOpacity);
  }
}

// The display history catches up with the engine's ring, then newest first one row per entry.
void PaintWaveform(TMixerTrackBtn& strip, int32_t track, TDIB& dib, int32_t x, int32_t y, int32_t width, int32_t height) {
  for (int32_t row = 0; row < height; ++row) FillRow(dib, x, y, width, 0, row, height, 256);
  TAudioMeter& meter = FXTracks[track].Meter;
  const int32_t len = meter.HistoryLength.load(std::memory_order_acquire);
  const bool alternate = FXForm && FXForm->AlternateMeterScale;
  auto& wave = strip.Wave;
  if (wave.empty()) return;
  const int32_t n = int32_t(wave.size());
  if (len > 0 && meter.History) {
    if (meter.HistoryMark.exchange(1, std::memory_order_acq_rel) == 0) strip.WaveEngineRead = 0;
    const int32_t at = meter.HistoryIndex.load(std::memory_order_acquire);
    int32_t fresh = ((at - strip.WaveEngineRead) % len + len) % len;
    const int32_t res = std::max(1, strip.WaveResolution);
    while (fresh >= res) {
      float l = 0, r = 0;
      for (int32_t i = 0; i < res; ++i) {
        strip.WaveEngineRead = (strip.WaveEngineRead + 1) % len;
        const TAudioMeterPair& p = meter.History[size_t(strip.WaveEngineRead)];
        const float pl = p.L.load(std::memory_order_relaxed), pr = p.R.load(std::memory_order_relaxed);
        l = std::max(l, std::isnan(pl) ? 0.f : pl);
        r = std::max(r, std::isnan(pr) ? 0.f : pr);
      }
      fresh -= res;
      strip.WaveIndex = (strip.WaveIndex + 1) % n;
      wave[size_t(strip.WaveIndex)] = {float(std::min(MeterFraction(l, alternate), 1.0)),
                                       float(std::min(MeterFraction(r, alternate), 1.0))};
    }
  }
  const float m = width * 0.5f;
  for (int32_t row = 0; row < std::min(height, n); ++row) {
    const auto [l, r] = wave[size_t(((strip.WaveIndex - row) % n + n) % n)];
    if (l <= 0 && r <= 0) continue;
    const uint32_t colour = WaveformColour(std::max(l, r));
    const float a = m - m * l, b = m + m * r;
    const int32_t ia = int32_t(std::ceil(a)), ib = int32_t(std::floor(b));
    const int32_t yy = y + row;
    if (ib > ia) dib.FillRect({x + ia, yy, x + ib, yy + 1}, colour, 256);
    // The bar's two ends blended by how much of their pixel they cover.
    const int32_t ea = int32_t(std::lround((float(ia) - a) * 256)), eb = int32_t(std::lround((b - float(ib)) * 256));
    if (ia > 0 && ea > 0) dib.FillRect({x + ia - 1, yy, x + ia, yy + 1}, colour, ea);
    if (ib < width && eb > 0) dib.FillRect({x + ib, yy, x + ib + 1, yy + 1}, colour, eb);
  }
}

}  // namespace

uint32_t MeterCellColour(int32_t cell, int32_t row, int32_t height) {
  const float u = height > 1 ? 1.f - float(row) / float(height - 1) : 0.f;
  if (cell < 2) return Mix(kUnlitBottom, kUnlitTop, u);
  return LitColourAt(u);
}

uint32_t WaveformColour(float level) { return LitColourAt(std::clamp(level, 0.f, 1.f)); }

void PaintTrackMeter(TMixerTrackBtn& strip, int32_t track, TDIB& dib, int32_t x, int32_t y) {
  const int32_t width = strip.MeterRect.Right - strip.MeterRect.Left, height = strip.MeterRect.Bottom - strip.MeterRect.Top;
  if (width <= 0 || height <= 0) return;
  if (strip.WaveformShown()) PaintWaveform(strip, track, dib, x, y, width, height);
  else PaintPeakMeter(strip, dib, x, y, width, height);
  if (!FXTracks[track].Enabled)
    for (int32_t row = 0; row < height; ++row) FillRow(dib, x, y, width, 0, row, height, Opacity256(kDisabledMeterOpacity));
}

}  // namespace kw
