/*
 * Draws an audio sample as peaks, a resampled curve or a spectrogram, with its regions marked on
 * top. The base control can hold a cache bitmap twice the control's height: the upper half is the
 * picture shown, the lower half the background that Refresh copies up before drawing. Rendering
 * goes from Refresh or Paint through RenderInto to Render, or to the OnPaint handler, and
 * PaintToDIB then picks the drawing by zoom and view. For a spectrogram the FFT bank must exist
 * before the band table is built; columns are measured into a keyed store, by thread jobs where
 * chosen, and then coloured. Large measurements are put off to a timer, which works in batches and
 * then notifies the owner.
 */
#include "gui/controls/WAVScope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/DSP_FFT.h"
#include "audio/DSP_Resample.h"
#include "audio/FreqScale.h"
#include "audio/MixRoutines.h"
#include "audio/PeakEpoch.h"
#include "audio/WAVMipMap.h"
#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "core/SysTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickTimer.h"
#include "gui/vcl/Canvas.h"

namespace kw {

TCustomWAVScope::TCustomWAVScope(TComponent* owner) : TQuickGraphicControl(owner) { ControlStyle |= csOpaque; }

TCustomWAVScope::~TCustomWAVScope() { delete CacheDIB; }

void TCustomWAVScope::SetLineColor(TColor colour) {
  for (auto& lane : LineColors) lane[0] = lane[1] = colour;
}

// The first caller decides the bit depth, since a later call finds the bitmap and returns. The
// pointer is set before SizeChanged because SetCacheSize does nothing while there is no cache.
void TCustomWAVScope::NeedCache(int bits) {
  if (CacheDIB) return;
  CacheDIB = new TDIBmp();
  CacheDIB->SetBitCount(bits);
  SizeChanged();
}

// The control's full height is passed as the half height of the cache: a 100 x 40 control gets a
// 100 x 80 bitmap.
void TCustomWAVScope::SizeChanged() { SetCacheSize(Width(), Height()); }

void TCustomWAVScope::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TQuickGraphicControl::SetBounds(left, top, width, height);
  SizeChanged();
}

// An unchanged size returns early and keeps the picture. A real change turns both halves opaque
// black, the stored background included, so a background has to be set again after a resize.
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

// Leaves the clip on the upper half, so that drawing which runs past the bottom of the picture
// cannot reach the background stored below it.
void TCustomWAVScope::LimitCacheClip() {
  CacheDIB->ResetClipRect();
  CacheDIB->IntersectClipRect({0, 0, CacheDIB->GetWidth(), CacheHalfHeight});
}

// Copies the lower half over the upper one within the same bitmap. The clip is opened for the copy
// and then put back, so the caller's limit still holds for the drawing that follows.
void TCustomWAVScope::RestoreBackground() {
  const TRect clip = CacheDIB->GetClipRect();
  CacheDIB->ResetClipRect();
  CacheDIB->CopyTo(*CacheDIB, 0, 0, {0, CacheHalfHeight, CacheDIB->GetWidth(), 2 * CacheHalfHeight});
  CacheDIB->SetClipRect(clip);
}

// Fills the lower half from a graphic, or from what the parent paints behind the scope; with
// neither, the stored background stays. The clip is set to the lower half while painting and moved
// back to the upper half before Refresh. The refresh updates the cache but does not invalidate the
// control.
void TCustomWAVScope::SetBackground(const TGraphic* graphic) {
  NeedCache(32);
  const TRect back{0, CacheHalfHeight, CacheDIB->GetWidth(), 2 * CacheHalfHeight};
  CacheDIB->ResetClipRect();
  CacheDIB->IntersectClipRect(back);
  if (graphic) {
    TCanvas canvas;
    canvas.SetBitmap(CacheDIB);
    canvas.Draw(0, CacheHalfHeight, *graphic);
    canvas.SetBitmap(nullptr);
  } else if (Parent()) {
    // The parent paints what lies behind the scope only while the scope itself is hidden.
    const bool shown = Visible();
    if (shown) SetVisible(false);
    // The offset puts the scope's own corner at the start of the lower half. For a scope at (30,
    // 10) of height 40 the parent is painted at (-30, 30), so its point (30, 10) lands on (0, 40).
    PaintWindowControlInto(Parent(), *CacheDIB, -Left(), CacheHalfHeight - Top());
    if (shown) SetVisible(true);
  }
  LimitCacheClip();
  Refresh(false);
}

// With keep set, the stored background is left alone and just the cache creation, the clip and the
// redraw take place.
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

// The target is set for the length of one call; Render reads it through RenderTarget and does
// nothing when it is null. An OnPaint handler replaces Render entirely, so it has to call for the
// waveform itself if it wants one.
void TCustomWAVScope::RenderInto(TDIB* target) {
  fRenderTarget = target;
  if (OnPaint) {
    OnPaint(this);
  } else {
    Render();
  }
  fRenderTarget = nullptr;
}

// With an OnPaint handler the background is not copied up, so the handler starts from the previous
// picture. Without a cache there is nothing to redraw here, and the drawing happens in Paint.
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

// With a cache, painting is just a copy of its upper half: a change to the sample or a setting
// shows after Refresh, not after a mere Invalidate.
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

// Draws a right-angled triangle whose upright edge is at x, pointing right for a positive size and
// left for a negative one. Row j is |size| - j pixels wide: with size 5 row 0 covers x to x + 4,
// with -5 it covers x - 4 to x. From row 1 on, one pixel at a third of the opacity softens the
// slanted edge.
void TCustomWAVScope::DrawFlag(TDIB& dib, int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t opacity) {
  const int32_t edge = opacity / 3;
  const TRect clip = dib.GetClipRect();
  auto soft = [&](int32_t px, int32_t py) {
    // The clip is tested here before each single pixel is blended.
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

// Maps frames to pixels in 64 bits, because frame times width can exceed 32. A region's end is
// inclusive, so its mark sits one pixel before the start of the following frame: with 1000 frames
// over 100 pixels, region 200 to 299 gives xs = 20 and xe = 300 * 100 / 1000 - 1 = 29.
void TCustomWAVScope::DrawRegions(TDIB& dib, const TRect& rect) {
  if (!Sample || Sample->Length < 1) return;
  const int64_t frames = Sample->Length;
  const int64_t width = rect.Right - rect.Left;
  const TDispMetrics* m = GetControlDispMetrics(this);
  const float s = m ? m->Scale : 1.0f;
  // The flag is a sixteenth of the height, held between 3 and 5 scaled pixels. At scale 1 a height
  // of 40 gives 2, raised to 3; a height of 200 gives 12, cut to 5.
  const int32_t size = std::min(static_cast<int32_t>(std::floor(5 * s)),
                                std::max((rect.Bottom - rect.Top) / 16, static_cast<int32_t>(std::floor(3 * s))));
  auto marks = [&](int32_t start, int32_t end, uint32_t colour) {
    if (start < 0) return;
    const int32_t xs = rect.Left + static_cast<int32_t>(start * width / frames);
    const bool hasEnd = end != kRegionNoEnd;
    const int32_t xe = hasEnd ? rect.Left + static_cast<int32_t>((static_cast<int64_t>(end) + 1) * width / frames) - 1 : 0;
    // The colour selects the style: entry 0 gives full-height lines and a tint, the others give
    // corner flags. A region whose type has its low three bits clear is therefore drawn just like
    // the loop.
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
      // The end flag goes first, so the start flag stays on top where a short region makes them
      // overlap.
      if (hasEnd) DrawFlag(dib, xe, rect.Top, -size, ColorAdd(colour, -40), 256);
      DrawFlag(dib, xs, rect.Top, size, colour, 256);
    }
  };
  for (const TWAVRegion& r : Sample->Regions) marks(r.RegionStart, r.RegionEnd, RegionColors[r.RegionType & 7]);
  // The loop is drawn after the regions, so its lines lie over their flags.
  marks(Sample->Loop.RegionStart, Sample->Loop.RegionEnd, RegionColors[0]);
}

THQWAVScope::THQWAVScope(TComponent* owner) : TCustomWAVScope(owner) {
  LineColorDIB = SwapRBOpaque(0xFFFFFF);
  // Its 256-point kernel is set when the first curve is drawn: a scope that only ever shows
  // peaks (the main window's master scope at start) never builds that sinc table.
  fResampler = new TResampler();
}

THQWAVScope::~THQWAVScope() {
  delete fSpecTimer;  // no step may run on what goes next
  // The thread jobs are released before the FFT bank is freed, because the columns they render
  // read that bank.
  SetThreading(0);
  SetFFTSize(0, 0);
  delete fResampler;
}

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

// A count of zero or less empties the curve, which makes ColumnScale return the plain scale again.
void THQWAVScope::SetGainCurve(int32_t count, float value) {
  if (count > 0) {
    GainCurve.assign(static_cast<size_t>(count), value);
  } else {
    GainCurve.clear();
  }
}

// Columns outside the curve use its nearest end: with three entries, index 7 takes the last one
// and index -2 the first.
double THQWAVScope::ColumnScale(double scale, int64_t index) const {
  if (GainCurve.empty()) return scale;
  const int64_t i = std::clamp<int64_t>(index, 0, static_cast<int64_t>(GainCurve.size()) - 1);
  return scale * GainCurve[static_cast<size_t>(i)];
}

// The spectrogram takes the whole rectangle and ignores both the colour and the stereo split.
// Otherwise the zoom decides: at CurveThreshold frames per pixel or more each column covers a
// range of peaks, below it the signal is interpolated. Channel 255 stands for both channels
// together.
void THQWAVScope::PaintToDIB(TDIB& dib, const TRect& rect, uint32_t colour) {
  if (!Sample || rect.Right <= rect.Left) return;
  const double framesPerPixel = static_cast<double>(Sample->Length) / (rect.Right - rect.Left);
  if (SpectrumView != 0) {
    PaintSpectrum(dib, rect.Top, rect.Left, framesPerPixel, rect.Bottom - rect.Top);
    return;
  }
  const bool split = SplitStereo && Sample->Channels == 2;
  // Lanes are sized so that one row stays free between them. For a height of 101 the half height
  // is 50; split, it becomes 24.5 with centres at 24.5 and 75.5, so the lanes cover rows 0 to 49
  // and 51 to 100.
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

// Marks each sample frame with a ring at its value, for zooms where frames lie apart. A ring may
// stick into the clip from a frame outside it, so both the first frame and the stopping test are
// widened by the radius.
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
    // A stereo sample shown as one lane uses the mean of both channels, matching the 0.5 mix that
    // DrawCurve draws, so the rings sit on its line.
    const double value = Sample->Channels == 2 && channel == 255
                             ? (Sample->GetValue(f, 0) + Sample->GetValue(f, 1)) * 0.5
                             : Sample->GetValue(f, lane);
    // Rings index the gain curve by the absolute column.
    const double g = ColumnScale(halfHeight * Gain, std::llround(x));
    dib.FillDiscAA(colour, static_cast<float>(x), static_cast<float>(centre - value * g),
                   static_cast<float>(radius - 0.9), static_cast<float>(radius), opacity / 256.0f);
  }
}

// Resamples the sample to one value per pixel column and joins neighbouring values into an
// antialiased line. Columns left of the clip are skipped, not computed, apart from the few needed
// to join the first visible one.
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
  // The values run from column first - 1 to column clip.Right, one beyond the visible part on each
  // side. With left 0 and a clip of 0 to 100 that is n = 102, for columns -1 to 100.
  const int32_t n = static_cast<int32_t>((clip.Right - first + 2) & 0xFFFFF);
  if (n < 1) return;
  // Two floats per column, because the resampler delivers interleaved stereo that is reduced to
  // one value each below.
  fCurveFrames.assign(static_cast<size_t>(n) * 2, 0.0f);
  float* frames = fCurveFrames.data();
  if (!fKernelSet) fResampler->SetPoints(256);
  fKernelSet = true;
  fResampler->SetSample(Sample, false);
  fResampler->SetSpeed(framesPerPixel);
  fResampler->Position = 0;
  // When the left part is clipped, the first value read belongs to column first - 1, which is left
  // + skip - 1. That is why one column less than skip is passed over.
  if (skip > 1) fResampler->Skip(static_cast<double>(skip - 1) * framesPerPixel);
  fResampler->ReadMapped(frames, n, true);
  if (Sample->Channels == 2 && channel == 255) {
    MixRoutines.MixToMonoScaled(frames, frames, n, 0.5f);
  } else {
    // Stereo output: the channel's value of each frame moves to the front.
    const int lane = Sample->Channels == 2 && channel == 1 ? 1 : 0;
    // Reducing in place works because the read index i * 2 + lane is at or ahead of the write
    // index i, so no value is overwritten before it is read. Running the loop backwards would
    // break this.
    for (int32_t i = 0; i < n; ++i) frames[i] = frames[i * 2 + lane];
  }
  // The gain curve is indexed from two columns left of the first visible one, so that column takes
  // entry 2. DrawPeaks uses the same origin.
  const int64_t g0 = std::max<int64_t>(clip.Left, left) - 2;
  auto gainAt = [&](int64_t col) { return ColumnScale(scale, col - g0); };
  TPeakRange range;
  const float y0 = static_cast<float>(centre - frames[0] * gainAt(first - 1));
  // The range starts collapsed on the value before the first drawn column, so that column is
  // joined to its left neighbour instead of to an empty range.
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

// Walks the sample in steps of one pixel, or half a pixel with HalfSteps, and draws the minimum
// and maximum of each step joined to the step before. Horizontal positions are fixed point with
// 4096 units to the pixel. A step that falls between two columns shares its opacity between them.
void THQWAVScope::DrawPeaks(TDIB& dib, uint32_t colour, int64_t left, double framesPerPixel, double centre,
                            double halfHeight, int32_t opacity, uint8_t channel) {
  if (!Sample || Sample->Length < 1 || framesPerPixel <= 0) return;
  const int32_t frames = Sample->Length;
  // Peak values are scaled so that 16383 reaches the half height at a Gain of 1.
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
    // A mip map is used when a step covers at least a block and a quarter, so for blocks of 256
    // from 320 frames on. A negative MipBlock also allows the rough reading, from three blocks per
    // step: 768 frames here.
    if (perStep >= static_cast<int64_t>(b) * 5 / 4) level = Sample->GetMipMap(b, selector);
    rough = MipBlock < 0 && perStep >= 3LL * b;
  }
  const TRect clip = dib.GetClipRect();
  const int64_t g0 = std::max<int64_t>(clip.Left, left) - 2;
  const int64_t stepsPerPixel = 4096 / step;
  int64_t counter = 0;
  int64_t column = left;
  // Counts the steps left of the clip without reading them, keeping one column of margin. With
  // left 0, clip.Left 101 and half steps, the counter starts at 200 and the column at 100.
  if (clip.Left - 1 > left) {
    counter = (clip.Left - 1 - left) * stepsPerPixel;
    column = clip.Left - 1;
  }
  auto gainAt = [&](int64_t col) { return ColumnScale(scale, col - g0); };
  int64_t x = column * 4096 - step;
  const int64_t end = static_cast<int64_t>(clip.Right) * 4096;
  int64_t first = std::llround(counter * framesPerStep - 0.5);
  first = std::clamp<int64_t>(first, 0, frames - 1);
  // The peaks of this sample, zoom and first step as read before, when kept.
  std::vector<int32_t>* kept = nullptr;
  // Kept peaks are a plain list in reading order, with no positions stored. They can be replayed
  // because the key fixes which range each successive read asks for; a wider clip merely appends
  // more reads. Whatever newly influences the ranges or the way they are read has to join the key.
  if (KeepPeaks) {
    const int32_t block = level ? level->BlockSize : 0;
    TKeptPeaks* entry = nullptr;
    for (TKeptPeaks& k : fKeptPeaks)
      if (k.Sample == Sample && k.FramesPerStep == framesPerStep && k.FirstStep == counter && k.Selector == selector &&
          k.Rough == rough && k.Block == block)
        entry = &k;
    const uint32_t epoch = PeakEpoch();
    // A changed epoch or length means the sample's contents may differ, so the list is emptied
    // while its slot is reused.
    if (entry && (entry->Epoch != epoch || entry->Length != frames)) entry->Pairs.clear();
    if (!entry) {
      constexpr size_t kKeptRuns = 16;
      if (fKeptPeaks.size() < kKeptRuns) {
        entry = &fKeptPeaks.emplace_back();
      } else {
        // With all slots taken, the run that has gone unused the longest gives up its place.
        entry = &*std::min_element(fKeptPeaks.begin(), fKeptPeaks.end(),
                                   [](const TKeptPeaks& a, const TKeptPeaks& b) { return a.LastUse < b.LastUse; });
        entry->Pairs.clear();
      }
      entry->Sample = Sample;
      entry->FramesPerStep = framesPerStep;
      entry->FirstStep = counter;
      entry->Selector = selector;
      entry->Rough = rough;
      entry->Block = block;
    }
    entry->Epoch = epoch;
    entry->Length = frames;
    entry->LastUse = ++fKeptUse;
    // This points into the container's entry, so nothing may be added to or removed from
    // fKeptPeaks until the drawing ends.
    kept = &entry->Pairs;
  }
  size_t reads = 0;
  // The pair of the next read: kept, or read and kept.
  auto peaksOf = [&](int64_t start, int64_t count, bool outward, const TWAVMipMap* from) {
    // Reads beyond what is kept fall through to the sample and are appended, which leaves the list
    // complete up to the furthest step drawn so far.
    if (kept && reads < kept->size()) return (*kept)[reads++];
    int32_t p = kEmptyPeakPair;
    Sample->GetPeakRange(static_cast<int32_t>(start), static_cast<int32_t>(count), outward, from, p, selector);
    if (kept) {
      kept->push_back(p);
      ++reads;
    }
    return p;
  };
  // A single exact frame seeds the range, so the first step has something to join to. It counts as
  // the first kept read.
  int32_t pair = peaksOf(first, 1, true, nullptr);
  TPeakRange range;
  double s = gainAt(x >> 12);
  UpdatePeakRange(range, -1, 1, static_cast<float>(centre - PeakPairMax(pair) * s),
                  static_cast<float>(centre - PeakPairMin(pair) * s));
  int64_t previousEnd = first + 1;
  // A half step lies across two pixel columns: the passes each column gets are kept until no
  // later step reaches it, then the column is blended in one visit.
  struct TPendingColumn {
    int64_t Column;
    TWaveColumnPass Passes[4];
    int Count;
  };
  TPendingColumn pending[2];
  int pendingCount = 0;
  // Draws the columns left of the given one and moves the remaining entries to the front.
  // INT64_MAX flushes everything.
  auto flushBelow = [&](int64_t column) {
    int kept = 0;
    for (int i = 0; i < pendingCount; ++i) {
      if (pending[i].Column < column)
        DrawWaveColumnPassesAA(dib, static_cast<int>(pending[i].Column), colour, pending[i].Passes, pending[i].Count);
      else
        pending[kept++] = pending[i];
    }
    pendingCount = kept;
  };
  auto emit = [&](int64_t column, int pass) {
    const TWaveColumnPass q{range.PrevTop, range.Top, range.PrevBottom, range.Bottom, row, pass};
    TPendingColumn* at = nullptr;
    for (int i = 0; i < pendingCount; ++i)
      if (pending[i].Column == column) at = &pending[i];
    // The array holds four passes; a full column is drawn and then restarted empty rather than
    // written past its end.
    if (at && at->Count == 4) {
      DrawWaveColumnPassesAA(dib, static_cast<int>(column), colour, at->Passes, at->Count);
      at->Count = 0;
    }
    if (!at) {
      // Only the step's two columns are ever pending: anything else is drawn first.
      if (pendingCount == 2) flushBelow(INT64_MAX);
      at = &pending[pendingCount++];
      at->Column = column;
      at->Count = 0;
    }
    at->Passes[at->Count++] = q;
  };
  // Each turn takes the frames between the previous step's end and the next boundary. Boundaries
  // are rounded from the step counter, not summed up, so rounding errors do not build up across a
  // wide view.
  while (x < end && previousEnd <= frames) {
    ++counter;
    int64_t next = std::llround(counter * framesPerStep - 0.5);
    int64_t start = previousEnd;
    // At least one frame is read, even where the zoom puts several steps within one frame.
    int64_t count = std::max<int64_t>(1, next - previousEnd);
    // The last range is cut to end at the sample's end, and moved back if nothing is left. In a
    // one-frame sample the seed already sets previousEnd to 1, so this gives start 0 and count 1.
    if (start + count > frames) {
      count = std::max<int64_t>(1, frames - previousEnd);
      start = frames - count;
    }
    pair = peaksOf(start, count, rough, level);
    // Reaching the end puts previousEnd one past the frame count, which is what stops the loop;
    // without the extra 1 the last frame would be read again and again until the clip's edge.
    previousEnd = start + count + (start + count >= frames ? 1 : 0);
    // Integer division rounds towards zero, so negative positions are handled apart to round down:
    // x = -2048 gives column -1, not 0.
    const int64_t col = x >= 0 ? x / 4096 : -((-x + 4095) / 4096);
    s = gainAt(col);
    UpdatePeakRange(range, -1, 0, static_cast<float>(centre - PeakPairMax(pair) * s),
                    static_cast<float>(centre - PeakPairMin(pair) * s));
    // Replacing the previous ends by the centre line makes the column fill from the centre to the
    // peaks instead of joining its neighbour.
    if (FillToCentre) {
      range.PrevTop = static_cast<float>(centre);
      range.PrevBottom = static_cast<float>(centre);
    }
    // The part of the opacity that belongs to the column on the right. At opacity 256 a step half
    // a pixel in gives 128 to each column; one exactly on a column gives 0 here and the full 256
    // to its own.
    const int64_t part = (x - col * 4096) * opacity / 4096;
    // Columns left of this step's are complete.
    flushBelow(col);
    if (part > 0) emit(col + 1, CoverageCurves[row][std::min<int64_t>(part, 256)]);
    if (part < opacity) emit(col, CoverageCurves[row][std::min<int64_t>(opacity - part, 256)]);
    x += step;
  }
  // Passes of the last columns are still waiting when the loop ends and would otherwise not
  // appear.
  flushBelow(INT64_MAX);
}

// ---- spectrogram ------------------------------------------------------------------------------

namespace {

// Levels are measured against a full-scale sine at 44.1 kHz through a 1024-point frame.
constexpr double kSpecLevelRef = 172.265625;
// Tilt is unity at this frequency.
constexpr double kSpecTiltHz = 1378.125;
// The row buffer of frequency tracking keeps this many guard rows before row 0.
constexpr int32_t kSpecGuardRows = 4;

inline int32_t SpecRoundUp4(int32_t n) { return (n + 3) & ~3; }

// A bin of magnitude m at fractional row position K + f: K + 1 takes it whole, the rows
// around it its sharply falling share.
inline void SpecSplatPeak(float* rows, int32_t k, float f, float m) {
  // With f = 0 row k gets the full m as well and row k + 2 nothing; at f = 0.5 both get 1/256 of
  // it. Rows k to k + 3 are touched, so the buffer needs room for three rows after k.
  const float a = std::pow(1 - f, 8.0f), b = std::pow(f, 8.0f);
  rows[k] = std::max(rows[k], m * a);
  rows[k + 1] = std::max(rows[k + 1], m);
  rows[k + 2] = std::max(rows[k + 2], m * b);
  rows[k + 3] = std::max(rows[k + 3], 0.0f);
}

}  // namespace

// Ties the transform to the height at one and a half bins per row, up to 2048. A height of 200
// asks for 301, which SetFFTSize rounds up to a 1024-point transform. Outside the spectrum view
// the size is 0 and the bank is freed.
void THQWAVScope::SizeChanged() {
  TCustomWAVScope::SizeChanged();
  SetFFTSize(SpectrumView != 0 ? std::min(2048, (3 * Height() + 3) / 2) : 0, 0);
}

void THQWAVScope::SetSpectrumView(int32_t mode) {
  SpectrumView = mode;
  SizeChanged();
  Refresh(true);
}

// Rebuilds the bank when a size differs, and drops the band table and tilt, as both are laid out
// for the old transform length. The sizes remembered are those asked for, before clamping, so that
// an identical request is recognised. Even then the windows are cleared and the current
// FreqTracking is applied to the bank.
void THQWAVScope::SetFFTSize(int32_t size, int32_t smallest) {
  if (smallest == 0) smallest = size;
  if (size != FFTSize || smallest != FFTSmallest) {
    FFTBank.reset();
    FFTSize = size;
    FFTSmallest = smallest;
    FFTLength = 0;
    if (size != 0) {
      size = std::clamp(size, 8, 65536);
      smallest = std::clamp(smallest, 8, size);
      FFTBank = std::make_unique<TFFTBank>();
      FFTBank->Setup(CeilLog2(static_cast<uint32_t>(2 * size)), CeilLog2(static_cast<uint32_t>(2 * smallest)),
                     kFFTSingle, 1, kFFTNoScaling);
      FFTLength = 1 << FFTBank->Levels[0]->Order;
    }
    // The generation is part of the key of the measured columns, so raising it makes those of the
    // old layout unusable.
    ++BandGeneration;
    BandTable.clear();
    TiltCurve.clear();
  }
  if (FFTBank) {
    // Windows are rebuilt by the next analysis, for the bank's current frame layout.
    FFTBank->ClearWindows();
    FFTBank->SetFrequencyOutput(FreqTracking ? 1 : 0);
  }
}

// The order is that of the transform, twice the size: order 11 passes 1024, for which the bank is
// set up at 2048 points. Zero or less frees the bank.
void THQWAVScope::SetFFTOrder(int32_t order) { SetFFTSize(order >= 1 ? 1 << std::min(order - 1, 17) : 0, 0); }

int32_t THQWAVScope::GetFrameLength() const { return FFTLength + (FreqTracking ? 1 : 0); }

// Gives each display row a range of FFT bins with fractional edges, row 0 being the highest.
// Positions run from 0 to 1, lowest first; without them the rows are evenly spaced. The weights
// add up to 1, so a row shows the mean of its bins.
void THQWAVScope::BuildBandTable(int32_t count, const double* positions) {
  ++BandGeneration;
  TiltCurve.clear();
  if (!FFTBank || count < 1) {
    BandTable.clear();
    return;
  }
  BandTable.assign(static_cast<size_t>(count), TSpecLineProp{});
  const int32_t half = FFTLength / 2;
  FFTBank->ResetBins();
  double h = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A single row spans the whole range up to the top frequency.
    double position = positions ? positions[i] : count > 1 ? static_cast<double>(i) / (count - 1) : 1.0;
    // An axis that gives no frequency, or one below 0 Hz, would index bins before the first.
    if (!(position > 0)) position = 0;
    // The upper edge of the band in bins. With half = 512 and three even rows the edges are 1, 257
    // and 513, so the middle row averages bins 1 to 256. The cap at half + 2 matches the two extra
    // zero bins that SumFrames leaves for the top band.
    const double o = std::min(position * half, half + 1.0) + 1;
    TSpecLineProp& band = BandTable[static_cast<size_t>(count - 1 - i)];
    band.Upper = static_cast<float>(o);
    h = std::min(h, o - 1);  // a band is at least one bin wide
    band.First = static_cast<int32_t>(h);
    band.Last = static_cast<int32_t>(o);
    const double wFirst = 1 - (h - band.First), wLast = o - band.Last;
    band.Middle = std::max(0, band.Last - band.First - 1);
    const double n = 1 / (wFirst + wLast + band.Middle);
    band.MiddleWeight = static_cast<float>(n);
    band.FirstWeight = static_cast<float>(wFirst * n);
    band.LastWeight = static_cast<float>(wLast * n);
    FFTBank->LimitBins(band.First, static_cast<float>(o - h));
    h = o;
  }
  if (Tilt && Sample) {
    // The gain rises in proportion to frequency. At 44100 Hz and 1024 points t is 1/32, so bin 31
    // has gain 1 and bin 63 gain 2. The rate is that of the sample set when the table is built.
    const double t = Sample->SampleRate / (kSpecTiltHz * FFTLength);
    TiltCurve.resize(static_cast<size_t>(half) + 1);
    for (int32_t k = 0; k <= half; ++k) TiltCurve[static_cast<size_t>(k)] = static_cast<float>(t * (k + 1));
  }
}

// The axis is kept by pointer and read again while measuring, so it has to outlive its use here. A
// null axis gives evenly spaced rows.
void THQWAVScope::SetBandCurve(int32_t count, const TFreqScale* axis) {
  BandCurve = axis;
  if (!axis || count < 1) {
    BuildBandTable(count, nullptr);
    return;
  }
  std::vector<double> positions(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    positions[static_cast<size_t>(i)] =
        FreqScaleToHz(*axis, count > 1 ? static_cast<double>(i) / (count - 1) : 1.0) / axis->FreqTop;
  BuildBandTable(count, positions.data());
}

// Takes the top row of the picture, one entry per pixel: the leftmost colour stands for silence
// and the rightmost for the highest level. The picture's width therefore also sets how many levels
// there are. The old palette is gone even if loading fails.
void THQWAVScope::LoadPaletteFromBitmap(const std::string& fileName) {
  Palette.clear();
  TDIBmp picture;
  try {
    picture.LoadFromFile(fileName);
  } catch (...) {
    return;  // no palette: levels are drawn in the line colour
  }
  const int32_t width = picture.GetWidth();
  if (width < 1 || picture.GetHeight() < 1) return;
  Palette.resize(static_cast<size_t>(width));
  const uint8_t* row = picture.GetScanLine(0);
  for (int32_t x = 0; x < width; ++x) {
    uint32_t& c = Palette[static_cast<size_t>(x)];
    if (picture.BitCount() == 32) {
      c = reinterpret_cast<const uint32_t*>(row)[x];
    } else if (picture.BitCount() == 24) {
      const uint8_t* p = row + 3 * x;
      c = 0xFF000000u | p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    } else {
      c = SwapRBOpaque(picture.GetPixelColor(x, 0));
    }
  }
}

// Bit 0 turns the threads on. Turning them on again keeps the jobs already acquired.
void THQWAVScope::SetThreading(uint8_t flags) {
  ThreadFlags = flags;
  // The next paint colours its columns on the threads chosen, not from the kept picture.
  fSpecPicture.Valid = false;
  if (flags & 1) {
    if (!ThreadBank) ThreadBank = AcquireThreadJobs(kThreadBankGUI, ThreadJobs, 0, &THQWAVScope::SpectrumJob, this, 0);
  } else {
    ReleaseThreadJobs(ThreadBank, ThreadJobs);
  }
}

// The clamp needs FFTLength to be at least 16, which the smallest size of 8 in SetFFTSize asks
// for.
void THQWAVScope::PrepareAnalysis(int32_t window, int32_t limit) {
  window = std::clamp(window, 16, FFTLength);
  if (FreqTracking) {
    FFTBank->SetWindow(window, 0, 0.0f);
  } else {
    FFTBank->SetWindow(window, 6, 16.0f);
  }
  FFTBank->SelectLevel(limit);
}

// One allocation holds the three row or bin buffers and the transform's work space. The length
// allows for whichever is greater, a frame or the rows with their guard space. The pointers refer
// into Memory, so copying a worker or resizing that vector would leave them pointing at the wrong
// storage.
void THQWAVScope::AllocColumnBuffers(TColParams& worker, int32_t rows) {
  const int32_t n = SpecRoundUp4(std::max(GetFrameLength() + 8, rows + 12));
  const int32_t work = (FFTBank->GetWorkSize() + 3) / 4;
  worker.Memory.assign(static_cast<size_t>(3 * n + work), 0.0f);
  worker.Frames = worker.Memory.data();
  worker.Sum = worker.Frames + n;
  worker.Scratch = worker.Sum + n;
  worker.Work = worker.Scratch + n;
  worker.View = TWAVMappedView{};
}

// Transforms the frame centred on the position. A result of true marks it as silent, and the
// callers then leave its output out of their sums.
bool THQWAVScope::AnalyseFrame(int64_t position, float* out, TColParams& worker, const TBinGate* gate) {
  const int32_t length = GetFrameLength();
  const int64_t start = position - FFTLength / 2;
  float* frames = worker.Frames;
  if (Sample && Sample->Length > 0) {
    // Frames outside the sample are zero: a range near either end is zero-padded.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min<int64_t>(start + length - 1, Sample->Length - 1);
    if (from > start || to < start + length - 1) std::fill(frames, frames + length, 0.0f);
    if (from <= to)
      ReadFramesMono(*Sample, worker.View, frames + (from - start), static_cast<int32_t>(from),
                     static_cast<int32_t>(to));
  } else {
    std::fill(frames, frames + length, 0.0f);
  }
  // The bank reads its window from the start of what it is given: a window shorter than the
  // frame is centred on the position.
  const int32_t window = std::max(FFTBank->Levels[0]->WindowLength, 0);
  // A window of 256 in a frame of 1024 starts 384 samples in, leaving the same amount on either
  // side.
  return FFTBank->Analyze(frames + (FFTLength - window) / 2, out, worker.Work, gate);
}

// Adds up the bins of several frames around the centre; offsets must hold at least one entry. The
// division by the number of frames is not done here but is contained in the level scale.
bool THQWAVScope::SumFrames(int64_t centre, const std::vector<int32_t>& offsets, TColParams& worker) {
  bool silent = AnalyseFrame(centre + offsets[0], worker.Sum, worker);
  const int32_t bins = FFTLength / 2 + 1;
  for (size_t i = 1; i < offsets.size(); ++i) {
    if (AnalyseFrame(centre + offsets[i], worker.Scratch, worker)) continue;
    for (int32_t k = 0; k < bins; ++k) worker.Sum[k] += worker.Scratch[k];
    silent = false;
  }
  if (silent) return false;
  if (!TiltCurve.empty())
    for (int32_t k = 0; k < bins; ++k) worker.Sum[k] *= TiltCurve[static_cast<size_t>(k)];
  worker.Sum[bins] = worker.Sum[bins + 1] = 0;  // the top band's last bin may lie past the end
  return true;
}

// The two edge bins count by the share of them the band covers and those between count fully, with
// the weights from BuildBandTable.
void THQWAVScope::BandValues(const float* bins, float* values, int32_t firstRow, int32_t lastRow) const {
  for (int32_t r = firstRow; r <= lastRow; ++r) {
    const TSpecLineProp& band = BandTable[static_cast<size_t>(r)];
    float middle = 0;
    for (int32_t k = band.First + 1; k < band.Last; ++k) middle += bins[k];
    values[r] = band.FirstWeight * bins[band.First] + band.MiddleWeight * middle + band.LastWeight * bins[band.Last];
  }
}

// Places each bin at the row of its measured frequency instead of spreading it over fixed bands,
// which gives sharp lines. Rows are collected in Sum behind guard rows that catch splats falling
// outside, and a row keeps the loudest bin that reaches it. Returns false if the frames were all
// silent.
bool THQWAVScope::TrackFrames(int64_t centre, const std::vector<int32_t>& offsets, TColParams& worker, int32_t rows,
                              bool flip, float quiet) {
  const int32_t half = FFTLength / 2;
  std::fill(worker.Sum, worker.Sum + rows + 12, 0.0f);
  // A splat raises rows to at most the bin's power: a quiet bin cannot light a pixel.
  const TBinGate gate{quiet, TiltCurve.empty() ? nullptr : TiltCurve.data()};
  bool any = false;
  for (int32_t offset : offsets) {
    float* bins = worker.Scratch;
    if (AnalyseFrame(centre + offset, bins, worker, quiet > 0 ? &gate : nullptr)) continue;
    any = true;
    if (!TiltCurve.empty())
      for (int32_t k = 0; k <= half; ++k) bins[k] *= TiltCurve[static_cast<size_t>(k)];
    // The loud bins' frequencies side by side; the frames are no longer needed and hold the
    // scratch of the position conversion.
    float* positions = bins + half + 1;
    int32_t loud = 0;
    // Compacts in place: loud stays below k, so nothing still needed is overwritten.
    for (int32_t k = 1; k <= half; ++k)
      if (!(bins[k] < quiet)) positions[loud++] = positions[k];
    HzToFreqScaleArray(*BandCurve, positions, worker.Frames, worker.Frames + half + 1, loud,
                       static_cast<float>(BandCurve->FreqTop / half), static_cast<float>(rows - 1));
    // The index i follows the compacted positions, so this test has to pass exactly the bins the
    // one above passed. Bin 0 is left out of both.
    for (int32_t k = 1, i = 0; k <= half; ++k) {
      if (bins[k] < quiet) continue;
      // Flipped, row 0 is the highest. Of 10 rows, position 3 gives q = 9; the splat puts its full
      // value in buffer row 10, which is row 6 once the guard rows are taken off.
      float q = flip ? static_cast<float>(rows - 1 + 3) - positions[i] : positions[i] + kSpecGuardRows;
      ++i;
      // A NaN would pass through the clamp unchanged, and converting it to an integer is
      // undefined, so it is dropped first.
      if (std::isnan(q)) continue;
      // The largest row is rows + 4 and a splat reaches three further, which stays within the rows
      // + 12 cleared above.
      q = std::clamp(q, 0.0f, static_cast<float>(rows - 1 + 5));
      const int32_t row = static_cast<int32_t>(q);
      SpecSplatPeak(worker.Sum, row, q - row, bins[k]);
    }
  }
  return any;
}

void THQWAVScope::MeasureSpectrumColumn(int64_t index, int32_t* levels, TColParams& w) {
  const TBandSharedParams& sp = *SharedParams;
  // Columns are measured at their middle: with 100 frames per column, column 0 is centred on frame
  // 50.
  const int64_t centre = std::llround((index + 0.5) * sp.FramesPerColumn);
  const int32_t rows = static_cast<int32_t>(BandTable.size());
  // values[r] for band row r (row 0 the highest).
  float* values = w.Scratch;
  bool loud = false;
  if (!sp.Silent && FreqTracking && BandCurve && FFTBank->FrequencyOutput) {
    loud = TrackFrames(centre, sp.Offsets, w, rows, true, sp.QuietBelow);
    if (loud) std::copy(w.Sum + kSpecGuardRows, w.Sum + kSpecGuardRows + rows, values);
  } else if (!sp.Silent) {
    loud = SumFrames(centre, sp.Offsets, w);
    if (loud) BandValues(w.Sum, values, 0, rows - 1);
  }
  for (int32_t r = 0; r < rows; ++r) {
    int32_t level = 0;
    if (loud && !(values[r] < sp.QuietBelow)) {
      const double v = std::max(static_cast<double>(sp.LevelScale) * values[r], 1e-14);
      // With 200 levels over 100 dB the palette scale is 20: v = 1 gives 200 and v = 0.01, which
      // is 20 dB down, gives 160. Levels are held at 0 from below but not capped above, so the
      // drawing code limits them.
      level = std::max(0, static_cast<int32_t>(std::lround(sp.PaletteTop + sp.PaletteScale * std::log10(v))));
    }
    levels[r] = level;
  }
}

// Makes the store cover the columns from..to, carrying over those already measured under the same
// key. Another key discards them all. It replaces the vectors, so it has to run before workers
// write into them.
void THQWAVScope::KeepSpecColumns(const TSpecKey& key, int64_t from, int64_t to) {
  TSpecColumns& c = fSpecColumns;
  const size_t rows = static_cast<size_t>(key.Rows);
  if (!(c.Key == key)) {
    c.Key = key;
    c.Count = 0;
  }
  const int64_t end = c.First + c.Count;
  if (c.Count > 0 && from >= c.First && to <= end) return;
  int64_t first = from, last = to;
  // Overlapping columns stay; the store spans the old and new ones while that is a few views.
  if (c.Count > 0 && std::max(from, c.First) < std::min(to, end) &&
      std::max(to, end) - std::min(from, c.First) <= 4 * (to - from)) {
    first = std::min(from, c.First);
    last = std::max(to, end);
  }
  const int32_t count = static_cast<int32_t>(last - first);
  std::vector<int32_t> levels(static_cast<size_t>(count) * rows);
  // One whole byte per column, so that threads can set the flags of different columns at the same
  // time without touching shared storage.
  std::vector<uint8_t> ready(static_cast<size_t>(count), 0);
  for (int64_t i = std::max(first, c.First); i < std::min(last, end); ++i) {
    const size_t o = static_cast<size_t>(i - c.First), n = static_cast<size_t>(i - first);
    if (!c.Ready[o]) continue;
    std::copy_n(c.Levels.begin() + static_cast<ptrdiff_t>(o * rows), rows,
                levels.begin() + static_cast<ptrdiff_t>(n * rows));
    ready[n] = 1;
  }
  c.First = first;
  c.Count = count;
  c.Levels = std::move(levels);
  c.Ready = std::move(ready);
}

// Handles one column number in one of two modes. With a Measure list the number is an index into
// it and the column is just measured; otherwise the column is measured if needed and drawn.
// Drawing numbers count from the right, so the descending counter paints from left to right.
void THQWAVScope::RenderSpectrumColumn(int32_t column, int32_t worker) {
  TBandSharedParams& sp = *SharedParams;
  TColParams& w = sp.Workers[static_cast<size_t>(worker)];
  if (!sp.Measure.empty()) {
    const int64_t index = sp.Measure[static_cast<size_t>(column)];
    const size_t kept = static_cast<size_t>(index - fSpecColumns.First);
    MeasureSpectrumColumn(index, fSpecColumns.Levels.data() + kept * BandTable.size(), w);
    fSpecColumns.Ready[kept] = 1;
    return;
  }
  const int32_t k = sp.Columns - column - 1;
  const int32_t x = static_cast<int32_t>(sp.FirstX + k);
  const int32_t rows = static_cast<int32_t>(BandTable.size());
  const int32_t first = sp.FirstRow - sp.Top, last = sp.LastRow - sp.Top;
  // Each worker measures columns of its own: the kept ones are written by one thread each.
  const size_t kept = static_cast<size_t>(sp.Skipped + k - fSpecColumns.First);
  int32_t* levels = fSpecColumns.Levels.data() + kept * static_cast<size_t>(rows);
  if (!fSpecColumns.Ready[kept]) {
    if (!sp.MeasureMissing) return;  // left for the timer; the pixels stay as they are
    MeasureSpectrumColumn(sp.Skipped + k, levels, w);
    fSpecColumns.Ready[kept] = 1;
  }
  TDIB& dib = *sp.Target;
  for (int32_t r = first; r <= last; ++r) {
    const int32_t level = levels[r];
    const int32_t y = sp.Top + r;
    if (sp.HasPalette) {
      dib.SetPixel(x, y, Palette[static_cast<size_t>(std::min(level, sp.PaletteTop))]);
    } else {
      // The line colour blended in by the level and brightened by it.
      dib.SetPixel(x, y, ColorScale(ColorBlend(LineColorDIB, dib.GetPixel(x, y), std::min(level, 256)), level + 256));
    }
  }
}

void THQWAVScope::SpectrumJob(void* owner, TThreadJob* job) {
  auto* self = static_cast<THQWAVScope*>(owner);
  // The counter starts at the number of columns, so the values taken run from that number less one
  // down to 0. The atomic decrement gives each column to one worker, and a fast worker simply
  // takes more.
  for (int32_t c; (c = InterlockedDecr(self->SharedParams->Counter)) >= 0;) self->RenderSpectrumColumn(c, job->WorkerIndex);
}

namespace {

template <typename T>
void AppendKeyBytes(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <typename T>
void AppendKeyVector(std::string& key, const std::vector<T>& values) {
  // The length goes in front of the data; otherwise two neighbouring vectors split at another
  // place could give the same bytes.
  AppendKeyBytes(key, values.size());
  if (!values.empty()) key.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

}  // namespace

// Fills in the measuring parameters and a key of what the levels depend on, and sets up the bank's
// window. It returns false without a bank or rows. A new setting that changes the levels must be
// added to the key, or old columns will be reused for it.
bool THQWAVScope::PrepareSpectrum(TBandSharedParams& sp, TSpecKey& key, int32_t rows, double framesPerColumn) {
  if (!FFTBank || rows < 1) return false;
  sp.HasPalette = !Palette.empty();
  sp.PaletteTop = sp.HasPalette ? static_cast<int32_t>(Palette.size()) - 1 : 200;
  sp.PaletteScale = static_cast<float>(sp.PaletteTop * 10.0 / DBRange);
  sp.FramesPerColumn = framesPerColumn;
  const int32_t g = MaxSpread / FFTLength;
  int32_t count = 1;
  // Wide columns are measured by several frames. With 2048 frames per column and 1024 points this
  // gives 7, if MaxSpread allows as many; the offsets then run from -768 to 768 in steps of 256,
  // evenly inside the column.
  if (g > 1)
    count = std::clamp(static_cast<int32_t>(std::lround(framesPerColumn * 3 / FFTLength + 0.5)), 1, g);
  sp.Offsets.clear();
  for (int32_t i = 0; i < count; ++i)
    sp.Offsets.push_back(
        static_cast<int32_t>(std::lround(framesPerColumn / (count + 1) * (i + 1) - framesPerColumn * 0.5)));
  PrepareAnalysis(std::max(2 * FFTSize, static_cast<int32_t>(std::lround(2 * framesPerColumn))),
                  static_cast<int32_t>(std::lround(4 * framesPerColumn)));
  const double rate = Sample ? Sample->SampleRate : 0;
  // Without a sample rate there is no level to measure: every band shows as silent.
  sp.Silent = !(rate > 0);
  // With a Gain of 1, one frame and a rate of 44100 Hz the scale is exactly 1/256. Dividing by
  // count turns the sum of the frames into their mean.
  sp.LevelScale = sp.Silent ? 0.0f : static_cast<float>(Gain * kSpecLevelRef / (count * rate));
  // level = PaletteTop + PaletteScale log10(max(LevelScale v, 1e-14)) rounds to 0 or below for v
  // under the value that gives 0.5, less a margin for rounding; not where the floor lights.
  sp.QuietBelow = 0;
  // With 200 levels over 200 dB the scale is 10 and the floor of 1e-14 itself comes out at level
  // 60, so no threshold is set there. Over 100 dB the floor lies at -80 and quiet bins can be left
  // out.
  if (SkipQuietBins && sp.LevelScale > 0 && sp.PaletteScale > 0 && sp.PaletteTop + sp.PaletteScale * -14.0 < 0.5 - 1e-3)
    sp.QuietBelow = static_cast<float>(std::pow(10.0, (0.5 - sp.PaletteTop) / sp.PaletteScale) / sp.LevelScale * 0.999);
  key = TSpecKey{};
  key.Sample = Sample;
  key.Epoch = PeakEpoch();
  key.Generation = BandGeneration;
  if (Sample) {
    key.Data = Sample->Data;
    key.Length = Sample->Length;
    key.Channels = Sample->Channels;
  }
  key.Rows = rows;
  key.FFTLength = FFTLength;
  key.FFTSize = FFTSize;
  key.FFTSmallest = FFTSmallest;
  key.PaletteTop = sp.PaletteTop;
  key.Rate = rate;
  key.FramesPerColumn = framesPerColumn;
  key.LevelScale = sp.LevelScale;
  key.PaletteScale = sp.PaletteScale;
  key.Tracking = FreqTracking && BandCurve && FFTBank->FrequencyOutput;
  key.Tilt = !TiltCurve.empty();
  key.Silent = sp.Silent;
  key.Offsets = sp.Offsets;
  if (key.Tracking) {
    const TFreqScale& a = *BandCurve;
    key.Curve = BandCurve;
    // The axis values are copied as well as its address, so that an axis changed in place no
    // longer matches.
    key.Axis = {a.FreqLow, a.LinearSplit, a.CurveK, a.CurveLn, a.CurveInvLn, a.CurveRate, a.CurveSlope,
                a.CurveInvK, static_cast<double>(a.ScaleFlags), a.FreqTop, a.FreqHigh, a.InvFreqHigh};
  }
  return true;
}

int64_t THQWAVScope::MissingColumns(const TSpecKey& key, int64_t from, int64_t to) const {
  const TSpecColumns& c = fSpecColumns;
  if (c.Count == 0 || !(c.Key == key)) return to - from;
  int64_t missing = 0;
  for (int64_t i = from; i < to; ++i)
    if (i < c.First || i >= c.First + c.Count || !c.Ready[static_cast<size_t>(i - c.First)]) ++missing;
  return missing;
}

// Measures the columns listed in sp.Measure into the store, which KeepSpecColumns must already
// have made to cover them. Below four columns one worker does it on the calling thread; otherwise
// each has two or more on average, so 10 columns use at most 5 workers.
void THQWAVScope::MeasureColumns(TBandSharedParams& sp) {
  const int32_t rows = static_cast<int32_t>(BandTable.size());
  const int32_t n = static_cast<int32_t>(sp.Measure.size());
  int32_t workers = 1;
  if (ThreadBank && ThreadJobs) workers = std::min(ThreadBank->ThreadCount(), n > 3 ? n / 2 : 1);
  sp.Workers.resize(static_cast<size_t>(workers));
  for (TColParams& w : sp.Workers) AllocColumnBuffers(w, rows);
  TBandSharedParams* const previous = SharedParams;
  SharedParams = &sp;
  if (workers == 1) {
    for (int32_t c = n - 1; c >= 0; --c) RenderSpectrumColumn(c, 0);
  } else {
    ThreadJobs->Count = workers;
    sp.Counter = n;
    RunThreadJobs(ThreadBank, ThreadJobs);
  }
  for (TColParams& w : sp.Workers) ReleaseMappedView(w.View);
  SharedParams = previous;
}

// Measures one batch of the columns put off by PaintSpectrum. True means that nothing is left to
// wait for, also when the request was dropped because its key no longer matches.
bool THQWAVScope::MeasurePendingColumns() {
  if (!fPending.Active) return true;
  TBandSharedParams sp;
  TSpecKey key;
  // Anything the columns depend on that changed since (the sample, the analysis, the bands)
  // drops them: the next paint asks again for what it shows.
  if (static_cast<int32_t>(BandTable.size()) != fPending.Rows ||
      !PrepareSpectrum(sp, key, fPending.Rows, fPending.Key.FramesPerColumn) || !(key == fPending.Key)) {
    fPending.Active = false;
    return true;
  }
  // Another paint may have moved the store since the request, and the indexing below needs it to
  // cover the whole pending range.
  KeepSpecColumns(key, fPending.From, fPending.To);
  const TSpecColumns& c = fSpecColumns;
  const int64_t perColumn = static_cast<int64_t>(sp.Offsets.size()) * FFTLength;
  // The batch is set by the number of frames to transform: a DeferBatch of 65536 with 4 offsets of
  // 1024 points gives 16 columns. At least one is taken, so each tick makes progress.
  const int64_t batch = std::max<int64_t>(1, DeferBatch / std::max<int64_t>(perColumn, 1));
  // Taken by a counting-down counter: listed right to left, measured left to right.
  std::vector<int64_t> next;
  for (int64_t i = fPending.From; i < fPending.To && static_cast<int64_t>(next.size()) < batch; ++i)
    if (!c.Ready[static_cast<size_t>(i - c.First)]) next.push_back(i);
  sp.Measure.assign(next.rbegin(), next.rend());
  if (!sp.Measure.empty()) MeasureColumns(sp);
  if (MissingColumns(key, fPending.From, fPending.To) > 0) return false;
  fPending.Active = false;
  return true;
}

void THQWAVScope::SpecTimerTick(TObject*) {
  if (!MeasurePendingColumns()) return;
  // The timer stops before the owner is told. A handler that paints at once may put off new
  // columns and start the timer again; stopping it afterwards would leave those unmeasured.
  fSpecTimer->SetEnabled(false);
  if (OnSpectrumReady) OnSpectrumReady(this);
}

// Checks which columns are missing, puts them off if there are too many, and otherwise reuses the
// kept picture or measures and colours the visible part. Deferring needs an OnSpectrumReady
// handler, since nothing else would ask for the second paint.
void THQWAVScope::PaintSpectrum(TDIB& dib, int32_t top, int64_t left, double framesPerColumn, int32_t rows,
                                int32_t opacity) {
  TBandSharedParams sp;
  sp.Target = &dib;
  sp.Top = top;
  // A table made by SetBandCurve is used when its row count matches; otherwise it is replaced by
  // evenly spaced rows.
  if (static_cast<int32_t>(BandTable.size()) != rows) BuildBandTable(rows, nullptr);
  TSpecKey key;
  if (!PrepareSpectrum(sp, key, rows, framesPerColumn)) return;
  // Points at a local variable, so each way out below this line sets it back to null.
  SharedParams = &sp;
  const TRect clip = dib.DrawableClip();
  // Columns are numbered from the left edge of the whole spectrum, not of the clip, so scrolling
  // the clip finds the same ones in the store.
  sp.Skipped = clip.Left > left ? clip.Left - left : 0;
  sp.FirstX = left + sp.Skipped;
  sp.FirstRow = std::max(top, clip.Top);
  sp.LastRow = std::min(top + rows - 1, clip.Bottom - 1);
  sp.Columns = static_cast<int32_t>(std::max<int64_t>(0, clip.Right - sp.FirstX));
  if (sp.Columns > 0 && sp.FirstRow <= sp.LastRow) {
    const int64_t from = sp.Skipped, to = sp.Skipped + sp.Columns;
    const int64_t missing = MissingColumns(key, from, to);
    // Columns left for another zoom are not wanted any more.
    if (fPending.Active && !(fPending.Key == key)) fPending.Active = false;
    // Too much to measure now: the timer measures it and the owner paints again.
    if (missing > 0 && DeferAbove > 0 && OnSpectrumReady &&
        missing * static_cast<int64_t>(sp.Offsets.size()) * FFTLength > DeferAbove) {
      sp.MeasureMissing = false;
      fPending.Active = true;
      fPending.Key = key;
      fPending.Rows = rows;
      fPending.From = from;
      fPending.To = to;
      if (!fSpecTimer) {
        fSpecTimer = new TQuickTimer(this);
        fSpecTimer->SetInterval(1);
        fSpecTimer->SetNoOverflow(true);
        fSpecTimer->OnTimer = MakeNotify<&THQWAVScope::SpecTimerTick>(this);
      }
      fSpecTimer->SetEnabled(true);
      // Nothing ready: the picture under the spectrum stays as it is.
      if (missing == to - from) {
        SharedParams = nullptr;
        return;
      }
    }
    // Everything the coloured columns read besides the pixels under them (field by field: the
    // key struct has padding).
    std::string paintKey;
    for (const void* p : {static_cast<const void*>(key.Sample), key.Data, static_cast<const void*>(key.Curve)})
      AppendKeyBytes(paintKey, p);
    for (int32_t i : {static_cast<int32_t>(key.Epoch), static_cast<int32_t>(key.Generation), key.Length, key.Channels,
                      key.Rows, key.FFTLength, key.FFTSize, key.FFTSmallest, key.PaletteTop, top, opacity,
                      static_cast<int32_t>(sp.HasPalette), static_cast<int32_t>(key.Tracking),
                      static_cast<int32_t>(key.Tilt), static_cast<int32_t>(key.Silent)})
      AppendKeyBytes(paintKey, i);
    for (double d : {key.Rate, key.FramesPerColumn}) AppendKeyBytes(paintKey, d);
    for (float f : {key.LevelScale, key.PaletteScale}) AppendKeyBytes(paintKey, f);
    AppendKeyBytes(paintKey, left);
    AppendKeyBytes(paintKey, LineColorDIB);
    AppendKeyVector(paintKey, key.Axis);
    AppendKeyVector(paintKey, key.Offsets);
    AppendKeyVector(paintKey, Palette);
    // A blend reaches the whole clip (pixels with alpha below 255 change even where nothing is painted).
    const TRect box = opacity < 256 ? clip : TRect{clip.Left, sp.FirstRow, clip.Right, sp.LastRow + 1};
    if (sp.MeasureMissing && fSpecPicture.CopyBack(dib, box, std::move(paintKey))) {
      SharedParams = nullptr;
      return;
    }
    // A picture with columns still to come is not kept.
    if (!sp.MeasureMissing) fSpecPicture.Valid = false;
    std::unique_ptr<TDIB> under;
    // Workers draw at full strength; the earlier picture, copied here, is blended back over the
    // result at the end. At opacity 192 it returns with weight 64.
    if (opacity < 256) under = std::make_unique<TDIB>(dib, true);
    KeepSpecColumns(key, from, to);
    int32_t workers = 1;
    if (ThreadBank && ThreadJobs)
      workers = std::min(ThreadBank->ThreadCount(), sp.Columns > 3 ? sp.Columns / 2 : 1);
    sp.Workers.resize(static_cast<size_t>(workers));
    for (TColParams& w : sp.Workers) AllocColumnBuffers(w, rows);
    dib.GetPixels();  // a compressed picture is decoded here, not by the workers
    if (ThreadJobs) ThreadJobs->Count = workers;
    if (workers == 1) {
      for (int32_t c = sp.Columns - 1; c >= 0; --c) RenderSpectrumColumn(c, 0);
    } else {
      sp.Counter = sp.Columns;
      RunThreadJobs(ThreadBank, ThreadJobs);
    }
    for (TColParams& w : sp.Workers) ReleaseMappedView(w.View);
    if (under) under->BlendTo(dib, 0, 0, dib.GetClipRect(), 256 - opacity);
    if (sp.MeasureMissing) fSpecPicture.Keep(dib);
  }
  SharedParams = nullptr;
}

void THQWAVScope::ComputeSpectrum(int32_t first, int32_t last, int32_t minLength, float* out, int32_t count) {
  if (!FFTBank || count < 1) return;
  ResetFPU();
  SetSSEFlushToZero();
  if (static_cast<int32_t>(BandTable.size()) != count) BuildBandTable(count, nullptr);
  TColParams w;
  AllocColumnBuffers(w, count);
  // Counted in 64 bits, because last - first + 1 can exceed a 32-bit integer.
  const int64_t span = static_cast<int64_t>(last) - first + 1;
  if (minLength < 1) minLength = static_cast<int32_t>(std::clamp<int64_t>(span, 1, FFTLength));
  const int32_t limit = std::max(minLength, FFTLength);
  const int64_t centre = first + std::llround(span * 0.5);
  const int32_t g = MaxSpread / FFTLength;
  int32_t frames = 1;
  if (g >= 2) frames = std::clamp(static_cast<int32_t>(std::lround(span * 3.0 / FFTLength - 2)), 1, g);
  std::vector<int32_t> offsets(static_cast<size_t>(frames), 0);
  if (frames > 1) {
    // Spreads the frames so that the outer ones stay within the span. For a span of 4096, 1024
    // points and 8 frames the step is 3072 / 7, about 439, and the offsets run from -1536 to 1536;
    // the first frame then begins right at the start of the span.
    const double step = std::min(static_cast<double>(span) / frames, static_cast<double>(span - FFTLength) / (frames - 1));
    for (int32_t i = 0; i < frames; ++i)
      offsets[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(i * step - (frames - 1) * step * 0.5));
  }
  // The window is at most FFTLength long: a longer span is cut before it can overflow.
  const int64_t window = std::min<int64_t>(std::max<int64_t>(2 * FFTSize, std::llround(2.0 * span)), FFTLength);
  PrepareAnalysis(static_cast<int32_t>(window), limit);
  const double rate = Sample ? Sample->SampleRate : 0;
  const double scale = rate > 0 ? Gain * kSpecLevelRef / (frames * rate) : 0;
  bool loud = false;
  const float* values = nullptr;  // lowest band first
  std::vector<float> ordered;
  if (scale > 0 && FreqTracking && BandCurve && FFTBank->FrequencyOutput) {
    loud = TrackFrames(centre, offsets, w, count, false);
    values = w.Sum + kSpecGuardRows;
  } else if (scale > 0) {
    loud = SumFrames(centre, offsets, w);
    if (loud) {
      BandValues(w.Sum, w.Scratch, 0, count - 1);
      ordered.assign(w.Scratch, w.Scratch + count);
      // BandValues puts the highest band first, so the order is reversed to match what TrackFrames
      // gives without flipping.
      std::reverse(ordered.begin(), ordered.end());
      values = ordered.data();
    }
  }
  for (int32_t i = 0; i < count; ++i)
    out[i] = loud ? static_cast<float>(1 + 10 * std::log10(std::max(scale * values[i], 1e-14)) / DBRange) : 0.0f;
  ReleaseMappedView(w.View);
}

}  // namespace kw
