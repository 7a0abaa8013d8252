#include "gui/controls/WAVScope.h"

#include <algorithm>
#include <cmath>

#include "audio/DSP_Resample.h"
#include "audio/MixRoutines.h"
#include "audio/WAVMipMap.h"
#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"

namespace kw {

TCustomWAVScope::TCustomWAVScope(TComponent* owner) : TQuickGraphicControl(owner) { ControlStyle |= csOpaque; }

TCustomWAVScope::~TCustomWAVScope() { delete CacheDIB; }

void TCustomWAVScope::SetLineColor(TColor colour) {
  for (auto& lane : LineColors) lane[0] = lane[1] = colour;
}

void TCustomWAVScope::NeedCache(int bits) {
  if (CacheDIB) return;
  CacheDIB = new TDIBmp();
  CacheDIB->SetBitCount(bits);
  SizeChanged();
}

void TCustomWAVScope::SizeChanged() { SetCacheSize(Width(), Height()); }

void TCustomWAVScope::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TQuickGraphicControl::SetBounds(left, top, width, height);
  SizeChanged();
}

void TCustomWAVScope::SetCacheSize(int32_t width, int32_t halfHeight) {
  if (!CacheDIB || (width == CacheDIB->GetWidth() && halfHeight == CacheHalfHeight)) return;
  CacheHalfHeight = halfHeight;
  CacheDIB->SetSizeAndDepth(width, 2 * halfHeight, CacheDIB->BitCount());
  ClearCache();
  LimitCacheClip();
}

void TCustomWAVScope::ClearCache() {
  CacheDIB->ResetClipRect();
  CacheDIB->FillRect(CacheDIB->GetClipRect(), 0xFF000000u, 256);
}

void TCustomWAVScope::LimitCacheClip() {
  CacheDIB->ResetClipRect();
  CacheDIB->IntersectClipRect({0, 0, CacheDIB->GetWidth(), CacheHalfHeight});
}

void TCustomWAVScope::RestoreBackground() {
  const TRect clip = CacheDIB->GetClipRect();
  CacheDIB->ResetClipRect();
  CacheDIB->CopyTo(*CacheDIB, 0, 0, {0, CacheHalfHeight, CacheDIB->GetWidth(), 2 * CacheHalfHeight});
  CacheDIB->SetClipRect(clip);
}

void TCustomWAVScope::SetBackgroundColor(bool keep, TColor colour) {
  NeedCache(32);
  if (!keep) {
    CacheDIB->ResetClipRect();
    CacheDIB->FillRect({0, CacheHalfHeight, CacheDIB->GetWidth(), 2 * CacheHalfHeight},
                       SwapRBOpaque(static_cast<uint32_t>(colour)), 256);
  }
  LimitCacheClip();
  Refresh(false);
}

void TCustomWAVScope::RenderInto(TDIB* target) {
  fRenderTarget = target;
  if (OnPaint) {
    OnPaint(this);
  } else {
    Render();
  }
  fRenderTarget = nullptr;
}

void TCustomWAVScope::Refresh(bool repaint) {
  if (CacheDIB) {
    if (!OnPaint) RestoreBackground();
    RenderInto(CacheDIB);
  }
  if (repaint) Invalidate();
}

void TCustomWAVScope::Clear(bool refresh) {
  Sample = nullptr;
  if (refresh) Refresh(true);
}

void TCustomWAVScope::Paint() {
  TDIB* paint = Canvas().DIB;
  if (!paint) return;
  if (CacheDIB) {
    CacheDIB->CopyTo(*paint, 0, 0, {0, 0, CacheDIB->GetWidth(), CacheHalfHeight});
  } else {
    RenderInto(paint);
  }
}

const uint32_t RegionColors[8] = {0xFFFF0000, 0xFF71B8FF, 0xFFFFB871, 0xFFB8FF71,
                                  0xFFED71FF, 0xFF71FFF1, 0xFFF1FF71, 0xFFC0C0C0};

void TCustomWAVScope::DrawFlag(TDIB& dib, int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t opacity) {
  const int32_t edge = opacity / 3;
  const TRect clip = dib.GetClipRect();
  auto soft = [&](int32_t px, int32_t py) {
    if (px >= clip.Left && px < clip.Right && py >= clip.Top && py < clip.Bottom) dib.BlendPixel(px, py, colour, edge);
  };
  if (size > 0) {
    for (int32_t j = 0; j <= size; ++j) {
      dib.FillRect({x, y + j, x + size - j, y + j + 1}, colour, opacity);
      if (j > 0) soft(x + size - j, y + j);
    }
  } else {
    for (int32_t j = 0; j <= -size; ++j) {
      dib.FillRect({x + 1 + size + j, y + j, x + 1, y + j + 1}, colour, opacity);
      if (j > 0) soft(x + size + j, y + j);
    }
  }
}

void TCustomWAVScope::DrawRegions(TDIB& dib, const TRect& rect) {
  if (!Sample || Sample->Length < 1) return;
  const int64_t frames = Sample->Length;
  const int64_t width = rect.Right - rect.Left;
  const TDispMetrics* m = GetControlDispMetrics(this);
  const float s = m ? m->Scale : 1.0f;
  const int32_t size = std::min(static_cast<int32_t>(std::floor(5 * s)),
                                std::max((rect.Bottom - rect.Top) / 16, static_cast<int32_t>(std::floor(3 * s))));
  auto marks = [&](int32_t start, int32_t end, uint32_t colour) {
    if (start < 0) return;
    const int32_t xs = rect.Left + static_cast<int32_t>(start * width / frames);
    const bool hasEnd = end != kRegionNoEnd;
    const int32_t xe = hasEnd ? rect.Left + static_cast<int32_t>((static_cast<int64_t>(end) + 1) * width / frames) - 1 : 0;
    if (colour == RegionColors[0]) {
      dib.FillRect({xs, rect.Top, xs + 1, rect.Bottom}, colour, 220);
      if (hasEnd) {
        dib.FillRect({xe, rect.Top, xe + 1, rect.Bottom}, colour, 220);
        // The span between is tinted additively so the waveform under it stays readable.
        dib.SetDrawMode(DrawModeAdd);
        dib.FillRect({xs + 1, rect.Top, xe, rect.Bottom}, ColorScale(colour, 20), 256);
        dib.SetDrawMode(DrawModeBlend);
      }
    } else {
      if (hasEnd) DrawFlag(dib, xe, rect.Top, -size, ColorAdd(colour, -40), 256);
      DrawFlag(dib, xs, rect.Top, size, colour, 256);
    }
  };
  for (const TWAVRegion& r : Sample->Regions) marks(r.RegionStart, r.RegionEnd, RegionColors[r.RegionType & 7]);
  marks(Sample->Loop.RegionStart, Sample->Loop.RegionEnd, RegionColors[0]);
}

THQWAVScope::THQWAVScope(TComponent* owner) : TCustomWAVScope(owner) {
  LineColorDIB = SwapRBOpaque(0xFFFFFF);
  fResampler = new TResampler();
  fResampler->SetPoints(256);
}

THQWAVScope::~THQWAVScope() { delete fResampler; }

void THQWAVScope::SetLineColor(TColor colour) {
  TCustomWAVScope::SetLineColor(colour);
  LineColorDIB = SwapRBOpaque(static_cast<uint32_t>(colour));
}

void THQWAVScope::Render() {
  if (!Sample || !RenderTarget()) return;
  PaintToDIB(*RenderTarget(), {0, 0, Width(), Height()}, LineColorDIB);
  DrawRegions(*RenderTarget(), {0, 0, Width(), Height()});
}

void THQWAVScope::SetStereo(bool on) {
  SplitStereo = on;
  SizeChanged();
  Refresh(true);
}

void THQWAVScope::SetGainCurve(int32_t count, float value) {
  if (count > 0) {
    GainCurve.assign(static_cast<size_t>(count), value);
  } else {
    GainCurve.clear();
  }
}

double THQWAVScope::ColumnScale(double scale, int64_t index) const {
  if (GainCurve.empty()) return scale;
  const int64_t i = std::clamp<int64_t>(index, 0, static_cast<int64_t>(GainCurve.size()) - 1);
  return scale * GainCurve[static_cast<size_t>(i)];
}

void THQWAVScope::PaintToDIB(TDIB& dib, const TRect& rect, uint32_t colour) {
  if (!Sample || rect.Right <= rect.Left) return;
  const double framesPerPixel = static_cast<double>(Sample->Length) / (rect.Right - rect.Left);
  const bool split = SplitStereo && Sample->Channels == 2;
  double h = static_cast<double>((rect.Bottom - rect.Top - 1) / 2);
  if (split) h = (h - 1) * 0.5;
  const double centres[2] = {rect.Top + h, rect.Bottom - 1 - h};
  for (int lane = 0; lane < (split ? 2 : 1); ++lane) {
    const uint8_t channel = split ? static_cast<uint8_t>(lane) : uint8_t{255};
    if (framesPerPixel >= CurveThreshold) {
      DrawPeaks(dib, colour, rect.Left, framesPerPixel, centres[lane], h, PeakOpacity, channel);
    } else {
      DrawCurve(dib, colour, rect.Left, framesPerPixel, centres[lane], h, PeakOpacity, channel);
    }
  }
}

void THQWAVScope::DrawSampleRings(TDIB& dib, uint32_t colour, int64_t left, double framesPerPixel, double centre,
                                  double halfHeight, double radius, int32_t opacity, uint8_t channel) {
  if (!Sample || Sample->Length < 1 || framesPerPixel <= 0 || !Sample->Data) return;
  const double pixelsPerFrame = 1 / framesPerPixel;
  const TRect clip = dib.GetClipRect();
  const int64_t r = std::llround(radius);
  int64_t frame = 0;
  const int64_t from = std::llround((clip.Left - r - left) * framesPerPixel);
  if (from > 0) frame = from;
  const int lane = Sample->Channels == 2 && channel == 1 ? 1 : 0;
  for (; frame < Sample->Length; ++frame) {
    const double x = left + frame * pixelsPerFrame;
    if (x >= r + clip.Right) break;
    const int32_t f = static_cast<int32_t>(frame);
    const double value = Sample->Channels == 2 && channel == 255
                             ? (Sample->GetValue(f, 0) + Sample->GetValue(f, 1)) * 0.5
                             : Sample->GetValue(f, lane);
    // Rings index the gain curve by the absolute column.
    const double g = ColumnScale(halfHeight * Gain, std::llround(x));
    dib.FillDiscAA(colour, static_cast<float>(x), static_cast<float>(centre - value * g),
                   static_cast<float>(radius - 0.9), static_cast<float>(radius), opacity / 256.0f);
  }
}

void THQWAVScope::DrawCurve(TDIB& dib, uint32_t colour, int64_t left, double framesPerPixel, double centre,
                            double halfHeight, int32_t opacity, uint8_t channel) {
  if (!Sample || Sample->Length < 1 || framesPerPixel <= 0) return;
  const double scale = halfHeight * Gain;
  const TRect clip = dib.GetClipRect();
  int64_t skip = 0;
  int64_t first = left;
  if (clip.Left - 1 > left) {
    skip = clip.Left - 1 - left;
    first = clip.Left - 1;
  }
  const int32_t n = static_cast<int32_t>((clip.Right - first + 2) & 0xFFFFF);
  if (n < 1) return;
  fCurveFrames.assign(static_cast<size_t>(n) * 2, 0.0f);
  float* frames = fCurveFrames.data();
  fResampler->SetSample(Sample, false);
  fResampler->SetSpeed(framesPerPixel);
  fResampler->Position = 0;
  if (skip > 1) fResampler->Skip(static_cast<double>(skip - 1) * framesPerPixel);
  fResampler->ReadMapped(frames, n, true);
  if (Sample->Channels == 2 && channel == 255) {
    MixRoutines.MixToMonoScaled(frames, frames, n, 0.5f);
  } else {
    // Stereo output: the channel's value of each frame moves to the front.
    const int lane = Sample->Channels == 2 && channel == 1 ? 1 : 0;
    for (int32_t i = 0; i < n; ++i) frames[i] = frames[i * 2 + lane];
  }
  const int64_t g0 = std::max<int64_t>(clip.Left, left) - 2;
  auto gainAt = [&](int64_t col) { return ColumnScale(scale, col - g0); };
  TPeakRange range;
  const float y0 = static_cast<float>(centre - frames[0] * gainAt(first - 1));
  range.PrevTop = range.Top = range.PrevBottom = range.Bottom = y0;
  range.LastA = range.LastB = y0;
  for (int32_t i = 1; i < n; ++i) {
    const int64_t col = first - 1 + i;
    const float y = static_cast<float>(centre - frames[i] * gainAt(col));
    UpdatePeakRange(range, 0, 0, y, y);
    DrawWaveColumnAA(dib, static_cast<int>(col), colour, range.PrevTop, range.Top, range.PrevBottom, range.Bottom,
                     CoverageCurve & 3, opacity);
  }
}

void THQWAVScope::DrawPeaks(TDIB& dib, uint32_t colour, int64_t left, double framesPerPixel, double centre,
                            double halfHeight, int32_t opacity, uint8_t channel) {
  if (!Sample || Sample->Length < 1 || framesPerPixel <= 0) return;
  const int32_t frames = Sample->Length;
  const double scale = halfHeight * Gain / 16383.0;
  int64_t step = 4096;
  double framesPerStep = framesPerPixel;
  int row = CoverageCurve & 3;
  if (HalfSteps) {
    step = 2048;
    framesPerStep = framesPerPixel * 0.5;
    row = FillToCentre ? row : 0;
  }
  const uint8_t selector = channel == 255 ? kPeakBothChannels : channel;
  TWAVMipMap* level = nullptr;
  bool rough = false;
  if (MipBlock != 0) {
    const int32_t b = std::abs(MipBlock);
    const int64_t perStep = std::llround(framesPerStep);
    if (perStep >= static_cast<int64_t>(b) * 5 / 4) level = Sample->GetMipMap(b, selector);
    rough = MipBlock < 0 && perStep >= 3LL * b;
  }
  const TRect clip = dib.GetClipRect();
  const int64_t g0 = std::max<int64_t>(clip.Left, left) - 2;
  const int64_t stepsPerPixel = 4096 / step;
  int64_t counter = 0;
  int64_t column = left;
  if (clip.Left - 1 > left) {
    counter = (clip.Left - 1 - left) * stepsPerPixel;
    column = clip.Left - 1;
  }
  auto gainAt = [&](int64_t col) { return ColumnScale(scale, col - g0); };
  int64_t x = column * 4096 - step;
  const int64_t end = static_cast<int64_t>(clip.Right) * 4096;
  int64_t first = std::llround(counter * framesPerStep - 0.5);
  first = std::clamp<int64_t>(first, 0, frames - 1);
  int32_t pair = kEmptyPeakPair;
  Sample->GetPeakRange(static_cast<int32_t>(first), 1, true, nullptr, pair, selector);
  TPeakRange range;
  double s = gainAt(x >> 12);
  UpdatePeakRange(range, -1, 1, static_cast<float>(centre - PeakPairMax(pair) * s),
                  static_cast<float>(centre - PeakPairMin(pair) * s));
  int64_t previousEnd = first + 1;
  while (x < end && previousEnd <= frames) {
    ++counter;
    int64_t next = std::llround(counter * framesPerStep - 0.5);
    int64_t start = previousEnd;
    int64_t count = std::max<int64_t>(1, next - previousEnd);
    if (start + count > frames) {
      count = std::max<int64_t>(1, frames - previousEnd);
      start = frames - count;
    }
    pair = kEmptyPeakPair;
    Sample->GetPeakRange(static_cast<int32_t>(start), static_cast<int32_t>(count), rough, level, pair, selector);
    previousEnd = start + count + (start + count >= frames ? 1 : 0);
    const int64_t col = x >= 0 ? x / 4096 : -((-x + 4095) / 4096);
    s = gainAt(col);
    UpdatePeakRange(range, -1, 0, static_cast<float>(centre - PeakPairMax(pair) * s),
                    static_cast<float>(centre - PeakPairMin(pair) * s));
    if (FillToCentre) {
      range.PrevTop = static_cast<float>(centre);
      range.PrevBottom = static_cast<float>(centre);
    }
    const int64_t part = (x - col * 4096) * opacity / 4096;
    if (part > 0)
      DrawWaveColumnAA(dib, static_cast<int>(col + 1), colour, range.PrevTop, range.Top, range.PrevBottom,
                       range.Bottom, row, CoverageCurves[row][std::min<int64_t>(part, 256)]);
    if (part < opacity)
      DrawWaveColumnAA(dib, static_cast<int>(col), colour, range.PrevTop, range.Top, range.PrevBottom,
                       range.Bottom, row, CoverageCurves[row][std::min<int64_t>(opacity - part, 256)]);
    x += step;
  }
}

}  // namespace kw
