// Waveform scopes: a windowless control showing a sample, with an optional picture cache
// (a working half above a background half), and the waveform painters the editors call on
// their own bitmaps.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/vcl/Graphics.h"
#include "gui/base/QuickControl.h"

namespace kw {

class TDIB;
class TDIBmp;
class TResampler;
class TWAVSample;

class TCustomWAVScope : public TQuickGraphicControl {
 public:
  explicit TCustomWAVScope(TComponent* owner);
  ~TCustomWAVScope() override;

  TNotifyEvent OnPaint;           // replaces the built-in rendering when assigned
  TWAVSample* Sample = nullptr;   // not owned; the owner assigns it and calls Refresh
  TColor BackColor = 0;
  TColor CenterColor = 0x808080;
  TColor LineColors[2][2] = {{0xFFFFFF, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF}};
  TColor& LineColor_Right() { return LineColors[1][0]; }
  TDIBmp* CacheDIB = nullptr;     // owned, made by the first SetBackground...
  int32_t CacheHalfHeight = 0;

  virtual void SetLineColor(TColor colour);
  virtual void SetCacheSize(int32_t width, int32_t halfHeight);
  virtual void SizeChanged();
  virtual void Clear(bool refresh);
  virtual void Render() {}

  void Refresh(bool repaint);
  // A right-angled flag at (x, y) pointing right for size > 0, its mirror for size <= 0.
  void DrawFlag(TDIB& dib, int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t opacity);
  // The sample's regions and loop as flags and lines over rect.
  void DrawRegions(TDIB& dib, const TRect& rect);
  void SetBackgroundColor(bool keep, TColor colour);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

 protected:
  void Paint() override;
  void NeedCache(int bits);
  void RestoreBackground();
  void LimitCacheClip();
  // The bitmap Render draws into: the cache's working half, or the paint bitmap.
  TDIB* RenderTarget() const { return fRenderTarget; }

 private:
  TDIB* fRenderTarget = nullptr;
  void ClearCache();
  void RenderInto(TDIB* target);
};

// Colours by region type (loop, region, beat, downbeat, track, index, slice, none); the
// first also marks the sample's loop.
extern const uint32_t RegionColors[8];

class THQWAVScope : public TCustomWAVScope {
 public:
  explicit THQWAVScope(TComponent* owner);
  ~THQWAVScope() override;

  int32_t SpectrumView = 0;
  float Gain = 1.0f;
  uint32_t LineColorDIB = 0xFFFFFFFF;
  bool SplitStereo = false;
  uint8_t ThreadFlags = 0;
  bool HalfSteps = true;
  bool FillToCentre = false;
  uint8_t CoverageCurve = 1;
  int32_t MipBlock = -96;         // |value| frames per peak block; negative allows whole-block reads
  float CurveThreshold = 0.0f;
  int32_t PeakOpacity = 256;
  std::vector<float> GainCurve;   // optional per-column gain factors


  void SetLineColor(TColor colour) override;
  void Render() override;

  void PaintToDIB(TDIB& dib, const TRect& rect, uint32_t colour);
  // channel 255 combines both channels; left is the x of frame 0.
  void DrawPeaks(TDIB& dib, uint32_t colour, int64_t left, double framesPerPixel, double centre, double halfHeight,
                 int32_t opacity, uint8_t channel);
  // A continuous line through one resampled value per pixel; channel 255 averages both.
  void DrawCurve(TDIB& dib, uint32_t colour, int64_t left, double framesPerPixel, double centre, double halfHeight,
                 int32_t opacity, uint8_t channel);
  // A ring of 0.9-pixel line around each frame's value; channel 255 averages both.
  void DrawSampleRings(TDIB& dib, uint32_t colour, int64_t left, double framesPerPixel, double centre,
                       double halfHeight, double radius, int32_t opacity, uint8_t channel);
  void SetStereo(bool on);
  void SetGainCurve(int32_t count, float value);

 private:
  TResampler* fResampler = nullptr;
  std::vector<float> fCurveFrames;
  // scale times the gain curve's factor at index (clamped to the curve), or scale without one.
  double ColumnScale(double scale, int64_t index) const;
};

}  // namespace kw
