// Waveform scopes: a windowless control showing a sample, with an optional picture cache
// (a working half above a background half), and the waveform painters the editors call on
// their own bitmaps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/WAVMappedView.h"
#include "core/ThreadJobs.h"

#include "gui/vcl/Graphics.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickControl.h"

namespace kw {

class TDIB;
class TDIBmp;
class TFFTBank;
struct TBinGate;
class TGraphic;
class TQuickTimer;
class TResampler;
class TWAVSample;
struct TFreqScale;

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
  // A cache whose background half holds the graphic at its top-left or, for null, the
  // picture behind the control.
  void SetBackground(const TGraphic* graphic);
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

// One row of a spectrogram: a band of FFT bins. Bins strictly between First and Last count
// whole, the two ends by their weights.
struct TSpecLineProp {
  int32_t First = 0;
  int32_t Last = 0;
  int32_t Middle = 0;         // whole bins between First and Last
  float FirstWeight = 0;
  float LastWeight = 0;
  float MiddleWeight = 0;
  float Upper = 0;            // upper edge, in bins
};

// What one worker of a spectrogram paint owns: its float buffers and its own view of a
// file-mapped sample.
struct TColParams {
  std::vector<float> Memory;  // frames, accumulator, scratch, then the FFT workspace
  float* Frames = nullptr;
  float* Sum = nullptr;
  float* Scratch = nullptr;
  void* Work = nullptr;
  TWAVMappedView View;
};

// The state one spectrogram paint shares with its workers.
struct TBandSharedParams {
  std::atomic<int32_t> Counter{0};  // columns left, counted down
  std::vector<TColParams> Workers;
  TDIB* Target = nullptr;
  std::vector<int32_t> Offsets;     // frame offsets of the frames of a column
  int32_t FirstRow = 0, LastRow = -1;
  int32_t Top = 0;
  int32_t PaletteTop = 0;
  int32_t Columns = 0;
  int64_t FirstX = 0;
  int64_t Skipped = 0;
  double FramesPerColumn = 0;
  float BinsPerRow = 0;
  float LevelScale = 0;
  float PaletteScale = 0;
  bool HasPalette = false;
  bool Silent = false;              // no sample rate to measure levels against
  float QuietBelow = 0;             // band values below this show as level 0 whatever they are
  bool MeasureMissing = true;       // false: columns not kept yet are left as they are
  std::vector<int64_t> Measure;     // columns to measure only (no target): taken by the counter
};

// Colours by region type (loop, region, beat, downbeat, track, index, slice, none); the
// first also marks the sample's loop.
extern const uint32_t RegionColors[8];

class THQWAVScope : public TCustomWAVScope {
 public:
  explicit THQWAVScope(TComponent* owner);
  ~THQWAVScope() override;

  int32_t SpectrumView = 0;       // 1: a spectrogram instead of the waveform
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
  // DrawPeaks keeps the peaks it read for a few samples and zooms and reads them again from
  // there until a sample's peaks change (PeakEpoch) or its length does: a playlist draws many
  // clips of one sample.
  bool KeepPeaks = false;

  // Spectrogram. Set Tilt, FreqTracking, MaxSpread and the palette before SetFFTSize.
  bool Tilt = false;              // levels rise with frequency, unity near 1378 Hz
  bool FreqTracking = false;      // bins splatted at their measured frequency along BandCurve
  int32_t FFTSize = 0;            // 0: no analysis
  int32_t FFTSmallest = 0;
  int32_t MaxSpread = 1024;       // frames per column at most MaxSpread / FFTLength
  int32_t FFTLength = 0;
  float DBRange = 96.0f;
  std::vector<float> TiltCurve;
  std::vector<TSpecLineProp> BandTable;  // row 0 is the highest band
  const TFreqScale* BandCurve = nullptr;  // not owned
  std::unique_ptr<TFFTBank> FFTBank;
  TBandSharedParams* SharedParams = nullptr;  // the paint in progress
  IThreadBank* ThreadBank = nullptr;
  TThreadJobList* ThreadJobs = nullptr;  // its Count: the workers of the last paint
  std::vector<uint32_t> Palette;  // bitmap-order colours by level; empty: levels 0..200
  // Bins and rows too quiet to light a pixel are not measured; off only to compare pictures.
  bool SkipQuietBins = true;
  uint32_t BandGeneration = 0;    // counts the band tables built: kept columns are measured by one
  // For owners that repaint when told (OnSpectrumReady assigned): a paint whose unmeasured
  // columns would take more than DeferAbove frames of analysis (analyses x FFT length) measures
  // none of them and paints the ready ones only; the scope's timer then measures them about
  // DeferBatch frames a step on the GUI thread (the thread bank helping) and raises
  // OnSpectrumReady once the last is in. 0: every paint measures what it shows.
  int64_t DeferAbove = 0;
  int64_t DeferBatch = 1 << 20;
  TNotifyEvent OnSpectrumReady;

  void SizeChanged() override;
  void SetSpectrumView(int32_t mode);
  // size clamped to 8..65536 (smallest 0: equal to size); FFTLength 2^CeilLog2(2 x size).
  void SetFFTSize(int32_t size, int32_t smallest);
  void SetFFTOrder(int32_t order);
  // The band table from a frequency axis (kept, not owned).
  void SetBandCurve(int32_t count, const TFreqScale* axis);
  // The top row of the bitmap, one colour per pixel; an unreadable or empty file leaves none.
  void LoadPaletteFromBitmap(const std::string& fileName);
  // Bit 0 puts spectrogram columns on the GUI thread bank.
  void SetThreading(uint8_t flags);
  // rows rows from y top, one column per pixel from x left (frame 0's column) to the clip's right,
  // blended over what lies under them at opacity (256: replacing it).
  void PaintSpectrum(TDIB& dib, int32_t top, int64_t left, double framesPerColumn, int32_t rows,
                     int32_t opacity = 256);
  // Levels of frames first..last into out[0..count - 1], lowest band first: 1 at 0 dB, 0 at
  // -DBRange dB, not clamped.
  void ComputeSpectrum(int32_t first, int32_t last, int32_t minLength, float* out, int32_t count);
  int32_t GetFrameLength() const;
  // Columns a deferred paint left unmeasured are still to come.
  bool SpectrumPending() const { return fPending.Active; }
  // One step of them; true when none is left (OnSpectrumReady is raised by the timer's step only).
  bool MeasurePendingColumns();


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
  bool fKernelSet = false;  // its 256 points, set at the first curve
  std::vector<float> fCurveFrames;
  // The peak pairs DrawPeaks read, by step from its first one, for one sample, zoom and start.
  struct TKeptPeaks {
    const TWAVSample* Sample = nullptr;
    uint32_t Epoch = 0;
    int32_t Length = 0, Block = 0;
    double FramesPerStep = 0;
    int64_t FirstStep = 0;
    uint8_t Selector = 0;
    bool Rough = false;
    uint64_t LastUse = 0;
    std::vector<int32_t> Pairs;
  };
  std::vector<TKeptPeaks> fKeptPeaks;
  uint64_t fKeptUse = 0;
  // scale times the gain curve's factor at index (clamped to the curve), or scale without one.
  double ColumnScale(double scale, int64_t index) const;

  // positions: fractions 0..1 of the top frequency, ascending; null: linear.
  void BuildBandTable(int32_t count, const double* positions);
  void PrepareAnalysis(int32_t window, int32_t limit);
  void AllocColumnBuffers(TColParams& worker, int32_t rows);
  // The spectrum of the frames centred on position; true when they are silent.
  bool AnalyseFrame(int64_t position, float* out, TColParams& worker, const TBinGate* gate = nullptr);
  // The summed power spectrum of the frames at centre + offsets; false when all are silent.
  bool SumFrames(int64_t centre, const std::vector<int32_t>& offsets, TColParams& worker);
  // Band values of rows first..last (row 0 the highest) from the summed spectrum into values.
  void BandValues(const float* bins, float* values, int32_t firstRow, int32_t lastRow) const;
  // Frequency tracking: the bins of the frames at centre + offsets splatted onto rows
  // (values[4 + row], row 0 the lowest band unless flip). false when all frames are silent.
  // Bins below quiet cannot raise a row above level 0 and are left out.
  bool TrackFrames(int64_t centre, const std::vector<int32_t>& offsets, TColParams& worker, int32_t rows, bool flip,
                   float quiet = 0);
  // Spectrogram levels kept by column (Rows per column, row 0 the highest), for the analysis
  // they were measured with: a repaint at the same zoom analyses nothing again, a scroll only
  // the columns it brings in.
  struct TSpecKey {
    const TWAVSample* Sample = nullptr;
    const void* Data = nullptr;
    uint32_t Epoch = 0, Generation = 0;
    int32_t Length = 0, Channels = 0, Rows = 0, FFTLength = 0, FFTSize = 0, FFTSmallest = 0, PaletteTop = 0;
    double Rate = 0, FramesPerColumn = 0;
    float LevelScale = 0, PaletteScale = 0;
    bool Tracking = false, Tilt = false, Silent = false;
    const TFreqScale* Curve = nullptr;
    std::vector<double> Axis;         // the frequency axis's fields when tracking along it
    std::vector<int32_t> Offsets;
    bool operator==(const TSpecKey&) const = default;
  };
  struct TSpecColumns {
    TSpecKey Key;
    int64_t First = 0;              // the column (counted from frame 0's) of the first kept one
    int32_t Count = 0;
    std::vector<int32_t> Levels;    // Key.Rows per column
    std::vector<uint8_t> Ready;
  };
  TSpecColumns fSpecColumns;
  // The coloured spectrogram as last painted: a repaint of the same columns over the same
  // pixels copies it back instead of colouring and blending every pixel again.
  TKeptPaint fSpecPicture;
  // Kept columns for key covering columns from..to - 1: those kept outside are dropped once
  // the store would grow past a few views.
  void KeepSpecColumns(const TSpecKey& key, int64_t from, int64_t to);
  // The levels of one column into levels[0..rows - 1].
  void MeasureSpectrumColumn(int64_t index, int32_t* levels, TColParams& w);
  void RenderSpectrumColumn(int32_t column, int32_t worker);
  static void SpectrumJob(void* owner, TThreadJob* job);
  // sp's analysis fields and key for a paint of rows rows at framesPerColumn, the bank set up
  // for it; false without a bank.
  bool PrepareSpectrum(TBandSharedParams& sp, TSpecKey& key, int32_t rows, double framesPerColumn);
  // How many columns of from..to - 1 are not yet measured for key.
  int64_t MissingColumns(const TSpecKey& key, int64_t from, int64_t to) const;
  // Measures the listed columns (sp.Measure) on the bank's workers, or this thread alone.
  void MeasureColumns(TBandSharedParams& sp);
  // What a deferred paint left: the columns from..to - 1 at that zoom.
  struct TSpecPending {
    bool Active = false;
    TSpecKey Key;
    int32_t Rows = 0;
    int64_t From = 0, To = 0;
  };
  TSpecPending fPending;
  TQuickTimer* fSpecTimer = nullptr;
  void SpecTimerTick(TObject*);
};

}  // namespace kw
