#include "ui/mixer/MixerMeters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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

constexpr uint32_t kBoxFill = 0xFF1D262B, kUnlitTop = 0xFF4D483F, kUnlitBottom = 0xFF433D36;
constexpr uint32_t kLitTop = 0xFF40BBFD, kLitBottom = 0xFF40DCA0, kLitOver = 0xFF3078FD;
constexpr uint32_t kMasterHigh = 0xFF4EC5EE, kMasterLow = 0xFF4EDCB8;
constexpr uint32_t kTick = 0xFF747474;

// Spec opacities are of 255; the bitmap's fills take 256 for opaque.
int32_t Opacity256(int32_t a) { return (a * 256 + 127) / 255; }

// How much of a row's pixel column x (0..w) a bar of width w with rounded ends of radius r
// covers: 1 inside, the circle's coverage at the corners. Symmetric, so both channels and the
// waveform view's halves match.
float BarCoverage(int32_t x, int32_t row, int32_t w, int32_t h, float r) {
  const float cy = float(row) + 0.5f, cx = float(x) + 0.5f;
  const float dy = cy < r ? r - cy : (cy > float(h) - r ? cy - (float(h) - r) : 0.f);
  const float dx = cx < r ? r - cx : (cx > float(w) - r ? cx - (float(w) - r) : 0.f);
  if (dx <= 0 || dy <= 0) return 1.f;
  return std::clamp(r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.f, 1.f);
}

// One channel column of a cell: a rounded bar over the box fill, the bar's colour per row.
template <typename RowColour>
void PaintBar(TDIB& dib, int32_t left, int32_t w, int32_t h, RowColour colour) {
  const float r = std::max(1.f, float(w) * 0.3f);
  dib.FillRect({left, 0, left + w, h}, kBoxFill, 256);
  for (int32_t row = 0; row < h; ++row) {
    const uint32_t c = colour(row);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t a = int32_t(std::lround(BarCoverage(x, row, w, h, r) * 256));
      if (a > 0) dib.FillRect({left + x, row, left + x + 1, row + 1}, c, a);
    }
  }
}

// The lit bars' soft white highlight: strongest a third into the bar, fading to both sides.
void PaintHighlight(TDIB& dib, int32_t left, int32_t w, int32_t h) {
  const float centre = float(w) * 0.35f, reach = std::max(1.f, float(w) * 0.35f);
  const float r = std::max(1.f, float(w) * 0.3f);
  for (int32_t x = 0; x < w; ++x) {
    const float k = 1.f - std::abs(float(x) + 0.5f - centre) / reach;
    if (k <= 0) continue;
    for (int32_t row = 0; row < h; ++row) {
      const int32_t a = int32_t(std::lround(56.f * k * BarCoverage(x, row, w, h, r)));
      if (a > 0) dib.FillRect({left + x, row, left + x + 1, row + 1}, 0xFFFFFFFFu, a);
    }
  }
}

// The ruler over the unlit cell, inset by a fifth of its width; every 'step' dB from 'from' dB
// down, for at most 'count' ticks, until ticks come closer than 3 rows.
void PaintTicks(TDIB& dib, const TMeterPictureKind& k, double from, double step, int32_t count, TQuickFont* font) {
  const int32_t inset = k.Width / 5;
  int32_t last = -1000, lastLabel = -1000;
  for (int32_t i = 0; i < count; ++i) {
    const double dB = from - step * i;
    const int32_t row = MeterRowOf(std::pow(10.0, dB / 20.0), k.Height, k.Alternate);
    if (row < 0) continue;
    if (row >= k.Height || row - last < 3) break;
    dib.FillRect({inset, row, k.Width - inset, row + 1}, kTick, 128);
    if (font && dB < 0 && row - lastLabel > 9) {
      const std::string label = std::to_string(int32_t(std::lround(-dB)));
      TRect r{0, row - 6, k.Width, row + 6};
      dib.DrawText(*font, label, r, 0x1A | 0x8000, kTick, 128);
      lastLabel = row;
    }
    last = row;
  }
}

// The painted meter's columns of one channel: from the picture's unlit or lit cell.
void CopyMeterRows(TDIB& picture, TDIB& dib, int32_t cellLeft, int32_t x, int32_t y, int32_t w, int32_t row0, int32_t row1,
              int32_t opacity) {
  if (row1 <= row0) return;
  const TRect from{cellLeft, row0, cellLeft + w, row1};
  if (opacity >= 256) picture.CopyTo(dib, x, y + row0, from);
  else if (opacity > 0) picture.DrawAlpha(dib, x, y + row0, from, opacity);
}

void PaintPeakMeter(TMixerTrackBtn& strip, TDIB& picture, TDIB& dib, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
  const int32_t A = std::max(1, width / 2);
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t cx = x + c * A, w = c == 0 ? A : width - A;
    const int32_t unlit = c * A, lit = width + c * A;
    const TMeterLevelRow L = MeterLevelRow(strip.MeterPos[c], height);
    CopyMeterRows(picture, dib, unlit, cx, y, w, 0, L.Row, 256);
    int32_t rows[3], opacity[3];
    const int32_t n = MeterHoldRows(strip.MeterPos[c + 2], L.Row, rows, opacity);
    for (int32_t i = 0; i < n; ++i) CopyMeterRows(picture, dib, lit, cx, y, w, rows[i], rows[i] + 1, Opacity256(opacity[i]));
    CopyMeterRows(picture, dib, lit, cx, y, w, L.Row, height, 256);
    if (L.Row > 0 && L.EdgeOpacity > 0) CopyMeterRows(picture, dib, lit, cx, y, w, L.Row - 1, L.Row, L.EdgeOpacity);
  }
}

// A pixel's four bytes spread into 16-bit lanes and back: a blend of all four at once.
inline uint64_t SpreadBytes(uint32_t v) {
  uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}
inline uint32_t PackBytes(uint64_t x) {
  x &= 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  return uint32_t(x | (x >> 16));
}

// One end pixel blended as the bitmap's fills blend, each byte (c a + d (256 - a)) >> 8. No
// lane overflows: the sum stays below 256 x 256.
inline void BlendEnd(uint8_t* d, uint32_t colour, int32_t a) {
  if (a >= 256) {
    std::memcpy(d, &colour, 4);
    return;
  }
  uint32_t v;
  std::memcpy(&v, d, 4);
  v = PackBytes((SpreadBytes(colour) * uint64_t(a) + SpreadBytes(v) * uint64_t(256 - a)) >> 8);
  std::memcpy(d, &v, 4);
}

// The waveform's rows written straight into a 32-bit bitmap in one pass per row (the unlit
// cell's row, the bar, its ends), giving the bytes the cell copy and the fills would: the
// fills' per-call clipping and dispatch cost more than the few pixels each writes. False (nothing
// drawn) for bitmaps the plain fills must handle.
template <typename BarOf>
bool WriteWaveRows(TDIB& picture, TDIB& dib, int32_t x, int32_t y, int32_t width, int32_t height, BarOf barOf) {
  if (dib.BitCount() != 32 || picture.BitCount() != 32 || dib.DrawMode() == DrawModeAdd ||
      dib.DrawMode() == DrawModeSubtract || dib.DrawMode() == DrawModeChannel || picture.GetWidth() < width ||
      picture.GetHeight() < height)
    return false;
  const TRect clip = MeetRects(dib.DrawableClip(), {x, y, x + width, y + height});
  if (RectIsEmpty(clip)) return true;
  const int32_t c0 = clip.Left - x, c1 = clip.Right - x;  // the meter's columns drawn
  uint8_t* d = dib.PixelAddress(clip.Left, clip.Top) - ptrdiff_t(c0) * 4;
  const uint8_t* s = picture.PixelAddress(0, clip.Top - y);
  const ptrdiff_t ds = dib.Stride(), ss = picture.Stride();
  for (int32_t row = clip.Top - y; row < clip.Bottom - y; ++row, d += ds, s += ss) {
    std::memcpy(d + c0 * 4, s + c0 * 4, size_t(c1 - c0) * 4);
    const TWaveBar& bar = barOf(row);
    if (!bar.Lit) continue;
    for (int32_t i = std::max<int32_t>(bar.A, c0); i < std::min<int32_t>(bar.B, c1); ++i) std::memcpy(d + i * 4, &bar.Colour, 4);
    if (bar.EdgeA > 0 && bar.A - 1 >= c0 && bar.A - 1 < c1) BlendEnd(d + (bar.A - 1) * 4, bar.Colour, bar.EdgeA);
    if (bar.EdgeB > 0 && bar.B >= c0 && bar.B < c1) BlendEnd(d + bar.B * 4, bar.Colour, bar.EdgeB);
  }
  return true;
}

// The display history catches up with the engine's ring, then newest first one row per entry.
void PaintWaveform(TMixerTrackBtn& strip, int32_t track, TDIB& picture, TDIB& dib, int32_t x, int32_t y, int32_t width,
                   int32_t height) {
  TAudioMeter& meter = FXTracks[track].Meter;
  const int32_t len = meter.HistoryLength.load(std::memory_order_acquire);
  const bool alternate = FXForm && FXForm->AlternateMeterScale;
  auto& wave = strip.Wave;
  if (wave.empty()) {
    CopyMeterRows(picture, dib, 0, x, y, width, 0, height, 256);
    return;
  }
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
      strip.SetWaveEntry(strip.WaveIndex, float(std::min(MeterFraction(l, alternate), 1.0)),
                         float(std::min(MeterFraction(r, alternate), 1.0)));
    }
  }
  // Each entry's bar is worked out when the entry is written; all of them again only for a
  // new history or meter width.
  if (strip.WaveBars.size() != wave.size() || strip.WaveBarsWidth != width) {
    strip.WaveBarsWidth = width;
    strip.WaveBars.resize(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) strip.WaveBars[i] = WaveBarOf(wave[i].first, wave[i].second, width);
  }
  const int32_t index = ((strip.WaveIndex % n) + n) % n;
  const TWaveBar* bars = strip.WaveBars.data();
  auto barOf = [&](int32_t row) -> const TWaveBar& {
    static const TWaveBar none;
    if (row >= n) return none;
    return bars[index - row < 0 ? index - row + n : index - row];
  };
  if (WriteWaveRows(picture, dib, x, y, width, height, barOf)) return;
  CopyMeterRows(picture, dib, 0, x, y, width, 0, height, 256);
  for (int32_t row = 0; row < std::min(height, n); ++row) {
    const TWaveBar& bar = barOf(row);
    if (!bar.Lit) continue;
    const int32_t yy = y + row;
    if (bar.B > bar.A) dib.FillRect({x + bar.A, yy, x + bar.B, yy + 1}, bar.Colour, 256);
    if (bar.EdgeA > 0) dib.FillRect({x + bar.A - 1, yy, x + bar.A, yy + 1}, bar.Colour, bar.EdgeA);
    if (bar.EdgeB > 0) dib.FillRect({x + bar.B, yy, x + bar.B + 1, yy + 1}, bar.Colour, bar.EdgeB);
  }
}

}  // namespace

int32_t MeterRowOf(double level, int32_t height, bool alternate) {
  return int32_t(std::lround(height * (1.0 - MeterFraction(level, alternate))));
}

void RenderMeterPicture(TDIB& dib, const TMeterPictureKind& k, TQuickFont* font) {
  const int32_t W = std::max(1, k.Width), H = std::max(1, k.Height), A = std::max(1, W / 2);
  if (dib.GetWidth() != 2 * W || dib.GetHeight() != H || dib.BitCount() != 32) dib.SetSizeAndDepth(2 * W, H, 32);
  dib.ResetClipRect();
  const int32_t zero = std::clamp(MeterRowOf(1.0, H, k.Alternate), 0, H);
  const int32_t minus6 = std::clamp(MeterRowOf(0.5011872336, H, k.Alternate), zero, H);
  auto unlit = [&](int32_t row) { return Mix(kUnlitTop, kUnlitBottom, H > 1 ? float(row) / float(H - 1) : 0.f); };
  auto lit = [&](int32_t row) {
    if (row < zero) return kLitOver;
    if (!k.Master) return Mix(kLitTop, kLitBottom, H - zero > 1 ? float(row - zero) / float(H - zero - 1) : 0.f);
    if (row < minus6) return Mix(kLitTop, kMasterHigh, minus6 - zero > 1 ? float(row - zero) / float(minus6 - zero - 1) : 0.f);
    return Mix(kMasterLow, kLitBottom, H - minus6 > 1 ? float(row - minus6) / float(H - minus6 - 1) : 0.f);
  };
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t left = c * A, w = c == 0 ? A : W - A;
    PaintBar(dib, left, w, H, unlit);
    PaintBar(dib, W + left, w, H, lit);
    PaintHighlight(dib, W + left, w, H);
  }
  if (k.Master) PaintTicks(dib, k, k.Alternate ? 0.0 : 3.0, 3.0, 21, font);
  else if (k.Ticks) PaintTicks(dib, k, 0.0, 6.0, 64, nullptr);
}

TWaveBar WaveBarOf(float left, float right, int32_t width) {
  TWaveBar bar;
  if (left <= 0 && right <= 0) return bar;
  const float m = float(width) * 0.5f;
  bar.Colour = WaveformColour(std::max(left, right));
  const float a = m - m * left, b = m + m * right;
  const int32_t ia = int32_t(std::ceil(a)), ib = int32_t(std::floor(b));
  bar.A = int16_t(ia), bar.B = int16_t(ib);
  // The bar's two ends blended by how much of their pixel they cover.
  bar.EdgeA = int16_t(ia > 0 ? std::lround((float(ia) - a) * 256) : 0);
  bar.EdgeB = int16_t(ib < width ? std::lround((b - float(ib)) * 256) : 0);
  bar.Lit = true;
  return bar;
}

uint32_t WaveformColour(float level) { return Mix(kLitBottom, kLitTop, std::clamp(level, 0.f, 1.f)); }

void PaintTrackMeter(TMixerTrackBtn& strip, int32_t track, TDIB& dib, int32_t x, int32_t y) {
  const int32_t width = strip.MeterRect.Right - strip.MeterRect.Left, height = strip.MeterRect.Bottom - strip.MeterRect.Top;
  if (width <= 0 || height <= 0 || !FXForm) return;
  TDIB& picture = FXForm->MeterPicture(track == kCurrentTrack, width, height);
  if (strip.WaveformShown()) PaintWaveform(strip, track, picture, dib, x, y, width, height);
  else PaintPeakMeter(strip, picture, dib, x, y, width, height);
  if (!FXTracks[track].Enabled) CopyMeterRows(picture, dib, 0, x, y, width, 0, height, Opacity256(kDisabledMeterOpacity));
}

}  // namespace kw
