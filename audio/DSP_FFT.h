// Real FFTs through the vector library (TFFT), and on them a multi-resolution spectrum analyser
// (TFFTBank) whose levels are FFTs of halving lengths with their own analysis windows.
//
// Spectra use the packed layout of N real points: Re(0), Re(1), Im(1), .., Re(N/2 - 1),
// Im(N/2 - 1), Re(N/2). Forward: X(k) = sum of x(n) e^(-2 pi i k n / N); inverse the conjugate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kw {

// Value kinds (sample type codes): 1 single, 2 double precision.
enum : uint8_t { kFFTSingle = 1, kFFTDouble = 2 };
// Scaling flags.
enum : int32_t { kFFTDivForward = 1, kFFTDivInverse = 2, kFFTDivBySqrt = 4, kFFTNoScaling = 8 };
// Hints: 0 none, 1 fast, 2 accurate.

class TFFT {
 public:
  // Loads the vector library when it is not loaded yet; no plan.
  TFFT();
  virtual ~TFFT();
  TFFT(const TFFT&) = delete;
  TFFT& operator=(const TFFT&) = delete;

  // Releases the plan and frees the data and work buffers; may be called any number of times.
  virtual void FreePlan();
  // A plan for 2^order points; false for a kind other than 1 or 2 or a plan the library
  // refuses (the previous plan is gone either way).
  bool Init(int32_t order, uint8_t kind, int32_t hint, int32_t scaling);
  // Real data to the packed layout / back. A null source or destination means DataBuffer, a
  // null buffer means WorkBuffer; equal source and destination run in place. Nothing without a
  // plan.
  void Forward(const void* source, void* dest, void* buffer = nullptr);
  void Inverse(const void* source, void* dest, void* buffer = nullptr);
  // Bytes of work buffer the plan needs; 0 on a library error or without a plan.
  int32_t GetWorkSize() const;
  // Replaces a null pointer by DataBuffer, allocated (N values of the kind) on first use.
  void DefaultBuffer(void*& p);
  // Makes WorkBuffer at least `bytes` long (content not kept).
  void SetWorkBufferSize(int32_t bytes);

  int32_t Length() const { return int32_t(1) << Order; }
  int32_t ValueSize() const { return Kind == kFFTDouble ? 8 : 4; }

  int32_t Order = 0;
  uint8_t Kind = 0;  // 0: no plan yet
  void* DataBuffer = nullptr;
  void* Plan = nullptr;
  void* WorkBuffer = nullptr;

 private:
  int32_t WorkBufferSize = 0;
  void Transform(bool forward, const void* source, void* dest, void* buffer);
};

// The order for a wanted length: the smallest n >= 1 with 2^n >= value.
int32_t CeilLog2(uint32_t value);

// Bins whose power times Weights[k] (none: 1) is below MinPower: too quiet to matter to the
// caller, their frequency is not measured.
struct TBinGate {
  float MinPower = 0;
  const float* Weights = nullptr;
  bool Quiet(const float* power, int32_t k) const {
    return (Weights ? power[k] * Weights[k] : power[k]) < MinPower;
  }
};

// One level of the bank: an FFT with its analysis window (single precision).
class TFFTBankFFT : public TFFT {
 public:
  ~TFFTBankFFT() override;
  void FreePlan() override;
  // A window of `length` values (at most N) made by MakeWindow; PowerScale = 1 / sum^2.
  void SetWindow(int32_t length, int32_t windowKind, float parameter);
  void ClearWindow();
  // Power of N/2 + 1 bins into `power`; with `freq`, the instantaneous frequency of each bin
  // (in bins) from the phase change over FrameOffset samples. Work: 2S + GetWorkSize() bytes,
  // S = 4N.
  void Analyze(const float* source, float* power, float* freq, void* work);
  // The power alone; the spectrum stays in `work` for Frequencies.
  void AnalyzePower(const float* source, float* power, void* work);
  // The frequencies of the spectrum AnalyzePower left in `work`, for the bins the gate (none:
  // all) lets through by `power`; the others get NaN.
  void Frequencies(const float* source, const float* power, float* freq, void* work, const TBinGate* gate);

  std::vector<float> Window;
  int32_t WindowLength = -1;  // -1: no window
  double PowerScale = 0;
  int32_t BinsUsed = 0;       // low bins of this level that enter the combined spectrum
  int32_t FrameOffset = 0;    // 1 on level 0 with frequency output, else 0

 private:
  void WindowedTransform(const float* source, float* dest, float* windowed, void* buffer);
};

class TFFTBank {
 public:
  // Levels of orders maxOrder down to minOrder (at least one); always true.
  bool Setup(int32_t maxOrder, int32_t minOrder, uint8_t kind, int32_t hint, int32_t scaling);
  void Clear();
  void ClearWindows();
  // Level i gets a window of length >> i; nothing when level 0 already has this length.
  void SetWindow(int32_t length, int32_t windowKind, float parameter);
  void ResetBins();
  void LimitBins(int32_t maxBins, float ratio);
  // TopLevel = the first level whose window fits in `length`, else the last.
  void SelectLevel(int32_t length);
  int32_t GetWorkSize() const;
  void SetFrequencyOutput(int32_t value);
  // The combined power spectrum of level 0's N/2 + 1 bins into `out`, followed, with
  // FrequencyOutput, by N/2 + 1 frequencies. True (power zeroed) when the input is silent.
  // `source` holds level 0's window length (plus one with frequency output) values; `work`
  // GetWorkSize() bytes. The gate leaves the frequencies of quiet bins (by the combined power)
  // unmeasured, NaN.
  bool Analyze(const float* source, float* out, void* work, const TBinGate* gate = nullptr);

  std::vector<std::unique_ptr<TFFTBankFFT>> Levels;  // level i has order maxOrder - i
  int32_t TopLevel = 0;
  int32_t FrequencyOutput = 0;

 private:
  int32_t SliceBytes() const;
};

}  // namespace kw
