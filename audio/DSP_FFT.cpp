/*
 * Turns real samples into packed spectra through the vector library's entry points, and combines
 * several such transforms of halving length into one power spectrum. A plan comes first, then a
 * window fitted to its length; making a new plan discards the window and the buffers. The bank's
 * analysis starts at the shortest window in use and works toward level 0, each level refining the
 * low bins and taking the high ones from the level before. Frequencies come last, from the level 0
 * spectrum still lying in the caller's work memory.
 */
#include "audio/DSP_FFT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>

#include "audio/DSP_IPP.h"
#include "audio/SampleProcs.h"

namespace kw {

namespace {

constexpr size_t kBufferAlign = 64;  // the transforms run fastest on aligned data

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
// bytes become 128. The block is released with std::free.
void* AllocAligned(size_t bytes) {
  return std::aligned_alloc(kBufferAlign, (bytes + kBufferAlign - 1) / kBufferAlign * kBufferAlign);
}

}  // namespace

// ---- TFFT ---------------------------------------------------------------------------------

TFFT::TFFT() { LoadIPPFunctions(); }

TFFT::~TFFT() { TFFT::FreePlan(); }

// Kind tells which type Plan points to, so it must still be the value the plan was made with; Init
// therefore calls this before it changes Kind.
void TFFT::FreePlan() {
  if (Plan) {
    if (Kind == kFFTDouble) {
      if (ippsFFTFree_R_64f) ippsFFTFree_R_64f(static_cast<IppsFFTSpec_R_64f*>(Plan));
    } else if (ippsFFTFree_R_32f) {
      ippsFFTFree_R_32f(static_cast<IppsFFTSpec_R_32f*>(Plan));
    }
    Plan = nullptr;
  }
  // The buffers go with the plan because DataBuffer was sized for its length and precision.
  // Pointers obtained from DefaultBuffer are invalid afterwards.
  std::free(DataBuffer);
  DataBuffer = nullptr;
  std::free(WorkBuffer);
  WorkBuffer = nullptr;
  WorkBufferSize = 0;
}

bool TFFT::Init(int32_t order, uint8_t kind, int32_t hint, int32_t scaling) {
  if (kind != kFFTSingle && kind != kFFTDouble) return false;
  FreePlan();
  // Starts as an error, so a library entry that was not loaded ends in false just like a refused
  // plan.
  IppStatus status = ippStsNullPtrErr;
  const auto h = static_cast<IppHintAlgorithm>(hint);
  void* plan = nullptr;
  if (kind == kFFTSingle && ippsFFTInitAlloc_R_32f) {
    IppsFFTSpec_R_32f* spec = nullptr;
    status = ippsFFTInitAlloc_R_32f(&spec, order, scaling, h);
    plan = spec;
  } else if (kind == kFFTDouble && ippsFFTInitAlloc_R_64f) {
    IppsFFTSpec_R_64f* spec = nullptr;
    status = ippsFFTInitAlloc_R_64f(&spec, order, scaling, h);
    plan = spec;
  }
  if (status != ippStsNoErr || !plan) return false;
  // Order and Kind change only on success; after a failure Length() still reports the former
  // order.
  Plan = plan;
  Order = order;
  Kind = kind;
  return true;
}

namespace {

// One transform through the library's entries of one precision (in place when s == d).
template <class T, class Spec, class F, class FI>
void RunTransform(const void* plan, void* source, void* dest, uint8_t* work, F transform, FI inPlace) {
  auto* spec = static_cast<const Spec*>(plan);
  auto* s = static_cast<T*>(source);
  auto* d = static_cast<T*>(dest);
  if (s == d)
    inPlace(d, spec, work);
  else
    transform(s, d, spec, work);
}

}  // namespace

// With source and destination both null, both become DataBuffer and the transform runs in place.
// WorkBuffer is not sized here: without a buffer of their own, callers first call
// SetWorkBufferSize with GetWorkSize().
void TFFT::Transform(bool forward, const void* source, void* dest, void* buffer) {
  if (!Plan) return;
  void* src = const_cast<void*>(source);
  DefaultBuffer(src);
  DefaultBuffer(dest);
  auto* work = static_cast<uint8_t*>(buffer ? buffer : WorkBuffer);
  if (Kind == kFFTSingle) {
    if (forward)
      RunTransform<float, IppsFFTSpec_R_32f>(Plan, src, dest, work, ippsFFTFwd_RToPack_32f, ippsFFTFwd_RToPack_32f_I);
    else
      RunTransform<float, IppsFFTSpec_R_32f>(Plan, src, dest, work, ippsFFTInv_PackToR_32f, ippsFFTInv_PackToR_32f_I);
  } else if (forward) {
    RunTransform<double, IppsFFTSpec_R_64f>(Plan, src, dest, work, ippsFFTFwd_RToPack_64f, ippsFFTFwd_RToPack_64f_I);
  } else {
    RunTransform<double, IppsFFTSpec_R_64f>(Plan, src, dest, work, ippsFFTInv_PackToR_64f, ippsFFTInv_PackToR_64f_I);
  }
}

void TFFT::Forward(const void* source, void* dest, void* buffer) { Transform(true, source, dest, buffer); }

void TFFT::Inverse(const void* source, void* dest, void* buffer) { Transform(false, source, dest, buffer); }

int32_t TFFT::GetWorkSize() const {
  if (!Plan) return 0;
  int size = 0;
  const IppStatus status = Kind == kFFTDouble
                               ? ippsFFTGetBufSize_R_64f(static_cast<const IppsFFTSpec_R_64f*>(Plan), &size)
                               : ippsFFTGetBufSize_R_32f(static_cast<const IppsFFTSpec_R_32f*>(Plan), &size);
  return status == ippStsNoErr ? size : 0;
}

void TFFT::DefaultBuffer(void*& p) {
  if (p) return;
  if (!DataBuffer) {
    DataBuffer = AllocAligned(size_t(Length()) * ValueSize());
    if (!DataBuffer) throw std::bad_alloc();
  }
  p = DataBuffer;
}

void TFFT::SetWorkBufferSize(int32_t bytes) {
  if (bytes <= WorkBufferSize && WorkBuffer) return;
  std::free(WorkBuffer);
  // At least one byte is requested, so that a null result can only mean a failed allocation, even
  // when the plan needs no work space.
  WorkBuffer = AllocAligned(size_t(std::max(bytes, 1)));
  if (!WorkBuffer) {
    WorkBufferSize = 0;
    throw std::bad_alloc();
  }
  WorkBufferSize = bytes;
}

// Counts up from 1, so 0, 1 and 2 all give 1, while 1000 and 1024 give 10 and 1025 gives 11. The
// 64-bit shift lets n reach 32 for values above 2^31.
int32_t CeilLog2(uint32_t value) {
  int32_t n = 1;
  while (n < 32 && (uint64_t(1) << n) < value) ++n;
  return n;
}

// ---- TFFTBankFFT --------------------------------------------------------------------------

TFFTBankFFT::~TFFTBankFFT() { TFFTBankFFT::FreePlan(); }

// Init reaches this through the virtual call, so a level loses its window whenever it gets a new
// plan and needs SetWindow again.
void TFFTBankFFT::FreePlan() {
  TFFT::FreePlan();
  ClearWindow();
}

void TFFTBankFFT::SetWindow(int32_t length, int32_t windowKind, float parameter) {
  // A window longer than the transform would read past its input buffer.
  WindowLength = std::clamp(length, 0, Length());
  Window.assign(size_t(WindowLength), 0.0f);
  const double sum = WindowLength > 0 ? MakeWindow(Window.data(), WindowLength, windowKind, parameter) : 0;
  // A window that sums to 0 gets scale 0, which makes every power 0 instead of dividing by zero.
  PowerScale = sum != 0 ? 1 / (sum * sum) : 0;
}

void TFFTBankFFT::ClearWindow() {
  Window.clear();
  Window.shrink_to_fit();
  WindowLength = -1;
}

void TFFTBankFFT::WindowedTransform(const float* source, float* dest, float* windowed, void* buffer) {
  const int32_t n = Length();
  for (int32_t i = 0; i < WindowLength; ++i) windowed[i] = Window[i] * source[i];
  // Zero padding up to the transform length. WindowLength must not be -1 here, or the fill would
  // begin before the buffer; both callers return early below 1.
  std::fill(windowed + WindowLength, windowed + n, 0.0f);
  Forward(windowed, dest, buffer);
}

void TFFTBankFFT::Analyze(const float* source, float* power, float* freq, void* work) {
  AnalyzePower(source, power, work);
  if (freq) Frequencies(source, power, freq, work, nullptr);
}

void TFFTBankFFT::AnalyzePower(const float* source, float* power, void* work) {
  const int32_t n = Length();
  const int32_t half = n / 2;
  if (!Plan || Kind != kFFTSingle || WindowLength < 1) {
    std::fill(power, power + half + 1, 0.0f);
    return;
  }
  // Work layout: N floats of spectrum, N floats of windowed input, then the library's own scratch.
  // Frequencies relies on finding the spectrum in the same place.
  auto* a = static_cast<float*>(work);
  float* d = a + n;
  float* e = d + n;
  WindowedTransform(source, a, d, e);
  // The scale is the window length over the squared window sum: four ones give 4/16 = 1/4. With an
  // unscaled forward transform, white noise then reads about the same at each window length, which
  // keeps the bank's levels comparable.
  const float scale = float(WindowLength * PowerScale);
  power[0] = a[0] * a[0] * scale;
  // Bins 0 and N/2 are real and take one value each; bin k between them lies at 2k - 1 and 2k. For
  // N = 8, bin 3 is at 5 and 6 and bin 4 at 7.
  for (int32_t k = 1; k < half; ++k) power[k] = (a[2 * k - 1] * a[2 * k - 1] + a[2 * k] * a[2 * k]) * scale;
  power[half] = a[n - 1] * a[n - 1] * scale;
}

void TFFTBankFFT::Frequencies(const float* source, const float* power, float* freq, void* work,
                              const TBinGate* gate) {
  const int32_t n = Length();
  const int32_t half = n / 2;
  if (!Plan || Kind != kFFTSingle || WindowLength < 1) return;
  auto* a = static_cast<float*>(work);
  float* d = a + n;
  float* e = d + n;
  // Phases are the costly part: a quiet bin gets none, and no bin at all needs no second frame.
  bool any = false;
  for (int32_t k = 1; k < half; ++k) {
    if (gate && gate->Quiet(power, k)) {
      freq[k] = std::numeric_limits<float>::quiet_NaN();
      continue;
    }
    // freq holds the first frame's phase for now, because the second transform overwrites the
    // spectrum.
    freq[k] = std::atan2(a[2 * k], a[2 * k - 1]);
    any = true;
  }
  if (FrameOffset > 0) {
    if (any) WindowedTransform(source + FrameOffset, a, d, e);
    const float r = float(n) / float(FrameOffset);
    const float twoPi = 2 * std::numbers::pi_v<float>;
    for (int32_t k = 1; k < half && any; ++k) {
      if (gate && gate->Quiet(power, k)) continue;
      // Bin k itself turns by k / r of a cycle between the frames. What remains is converted to
      // cycles, wrapped to at most half a cycle either way, and scaled to bins. With N = 8 and
      // offset 1, a tone at 1.5 bins turns 0.1875 cycles; bin 1 expects 0.125, and the excess
      // 0.0625 times 8 gives 1 + 0.5.
      const float delta = std::atan2(a[2 * k], a[2 * k - 1]) - freq[k] - twoPi * float(k) / r;
      float c = delta * 0.15915494f;
      c -= std::nearbyint(c);
      freq[k] = float(k) + c * r;
    }
  } else {
    for (int32_t k = 1; k < half; ++k)
      if (!gate || !gate->Quiet(power, k)) freq[k] = float(k);  // no second frame: the bin centres
  }
  // The two real bins have no usable phase; they get their centres whatever the gate says, so they
  // are never NaN.
  freq[0] = 0;
  freq[half] = float(half);
}

// ---- TFFTBank -----------------------------------------------------------------------------

bool TFFTBank::Setup(int32_t maxOrder, int32_t minOrder, uint8_t kind, int32_t hint, int32_t scaling) {
  Clear();
  if (maxOrder > 0) {
    // Orders below 1 have no bins to combine.
    const int32_t count = std::min(std::max(1, maxOrder - minOrder + 1), maxOrder);
    for (int32_t i = 0; i < count; ++i) {
      auto level = std::make_unique<TFFTBankFFT>();
      level->Init(maxOrder - i, kind, hint, scaling);
      // Set here as well because Init leaves Order alone when it fails; lengths and bin counts
      // then still fit, and AnalyzePower yields zeros for a level without a plan.
      level->Order = maxOrder - i;
      level->BinsUsed = (1 << (level->Order - 1)) + 1;
      Levels.push_back(std::move(level));
    }
    TopLevel = int32_t(Levels.size()) - 1;
    Levels[0]->FrameOffset = FrequencyOutput ? 1 : 0;
  }
  return true;
}

void TFFTBank::Clear() {
  Levels.clear();
  TopLevel = 0;
}

void TFFTBank::ClearWindows() {
  for (auto& level : Levels) level->ClearWindow();
}

void TFFTBank::SetWindow(int32_t length, int32_t windowKind, float parameter) {
  // Only the length is compared: to change the kind or parameter at the same length, call
  // ClearWindows first.
  if (Levels.empty() || Levels[0]->WindowLength == length) return;
  for (size_t i = 0; i < Levels.size(); ++i) Levels[i]->SetWindow(length >> i, windowKind, parameter);
}

void TFFTBank::ResetBins() {
  for (auto& level : Levels) level->BinsUsed = (1 << (level->Order - 1)) + 1;
}

// Only levels still at their full bin count are limited, so ResetBins must come before a new
// limit. Both arguments halve per level: 513 bins and ratio 8 limit level 0 to 513 and level 1 to
// 257, while level 2, at ratio 2, keeps all its bins.
void TFFTBank::LimitBins(int32_t maxBins, float ratio) {
  for (auto& level : Levels) {
    const int32_t standard = (1 << (level->Order - 1)) + 1;
    if (level->BinsUsed == standard && ratio > 3.5f) level->BinsUsed = std::min(standard, maxBins);
    maxBins = int32_t(((uint32_t(maxBins) - 1) >> 1) + 1);
    ratio *= 0.5f;
  }
}

// Analyze starts at TopLevel and goes down to 0, so the levels with shorter windows beyond it take
// no part.
void TFFTBank::SelectLevel(int32_t length) {
  TopLevel = int32_t(Levels.size()) - 1;
  for (size_t i = 0; i < Levels.size(); ++i) {
    if (Levels[i]->WindowLength <= length) {
      TopLevel = int32_t(i);
      return;
    }
  }
}

int32_t TFFTBank::SliceBytes() const {
  if (Levels.empty()) return 0;
  return (Levels[0]->Length() * Levels[0]->ValueSize() + 3) / 4 * 4;
}

int32_t TFFTBank::GetWorkSize() const {
  const int32_t s = SliceBytes();
  int32_t p = 0;
  for (const auto& level : Levels) p = std::max(p, level->GetWorkSize());
  // Analyze uses two slices itself and passes the rest to a level, which uses two more before the
  // library's scratch.
  return std::max(p, s) + 4 * s;
}

void TFFTBank::SetFrequencyOutput(int32_t value) {
  FrequencyOutput = value;
  if (!Levels.empty()) Levels[0]->FrameOffset = value ? 1 : 0;
}

bool TFFTBank::Analyze(const float* source, float* out, void* work, const TBinGate* gate) {
  if (Levels.empty()) return false;
  const TFFTBankFFT& top = *Levels[0];
  const int32_t n0 = top.Length();
  const int32_t l0 = top.WindowLength;
  bool silent = true;
  // Stops at the first audible value. For a silent input only the power is written; the frequency
  // half of `out` stays as it was.
  for (int32_t i = 0; i < l0 && silent; ++i) silent = std::fabs(source[i]) <= 1e-6f;
  if (silent) {
    std::fill(out, out + n0 / 2 + 1, 0.0f);
    return true;
  }
  auto* bytes = static_cast<uint8_t*>(work);
  const int32_t s = SliceBytes();
  auto* a = reinterpret_cast<float*>(bytes);
  auto* c = reinterpret_cast<float*>(bytes + s);
  void* e = bytes + 2 * s;
  bool first = true;
  for (int32_t i = std::min(TopLevel, int32_t(Levels.size()) - 1); i >= 0; --i) {
    TFFTBankFFT& level = *Levels[i];
    const int32_t half = level.Length() / 2;
    float* output = i == 0 ? out : a;
    // All windows share one centre: with 3000 values at level 0, a window of 750 starts at 1125.
    const float* from = source + l0 / 2 - std::max(level.WindowLength, 0) / 2;
    level.AnalyzePower(from, output, e);
    if (!first) {
      // Low bins from this (longer) window, held to twice what the coarser level saw; the
      // high bins from the coarser levels.
      const int32_t u = std::clamp(level.BinsUsed, 0, half + 1);
      // A steady tone gains about twice the power from a window twice as long, so it passes this
      // bound; energy that lies outside the shorter window is held down.
      for (int32_t k = 0; k < u; ++k) output[k] = std::min(output[k], 2 * c[k]);
      for (int32_t k = u; k <= half; ++k) output[k] = c[k];
    }
    first = false;
    if (i != 0) {
      c[0] = output[0];
      // Spreads each bin over the two it covers at the next level's doubled resolution: bin 3
      // fills 5 and 6. Four bins above bin 0 thus give the nine values that level reads.
      for (int32_t k = 1; k <= half; ++k) c[2 * k - 1] = c[2 * k] = output[k];
    } else if (FrequencyOutput) {
      // Gated by the combined power, the one the caller reads.
      level.Frequencies(from, out, out + n0 / 2 + 1, e, gate);
    }
  }
  return false;
}

}  // namespace kw
