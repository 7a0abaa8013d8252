// Sample DSP hot paths beside their peers, in one run:
// - TFFT (forward then inverse, through the DSP library's entries with their Pack conversion)
//   over FFTW3 (the library dsp_ipp.so is built on) and over KissFFT (kiss_fftr, single
//   precision only in Debian's package), float and double, 2^7 to 2^17 points;
// - TPeakLookahead beside a monotonic-deque sliding-window maximum, windows 441 and 4410;
// - TFFTFilter.Process on 60 s of stereo with a 2 s impulse, in times real time.
// A table of the FFT figures and the faster library per size ends the run.
#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "audio/DSP_FFT.h"
#include "audio/DSP_FFTFilter.h"
#include "audio/DSP_IPP.h"
#include "audio/DSP_Lookahead.h"
#include "audio/WAVSample.h"
#include "app/UnitInit.h"
#include "platform/shared/dsp_ipp/RealFFT.h"

namespace {

// ---- KissFFT as a backend of the library's FFT layer --------------------------------------

struct TKissPlan {
  // A KissFFT configuration serves one direction only, so each size needs this pair. It also holds
  // scratch space, so one plan must not run on two threads at once.
  kiss_fftr_cfg Forward, Inverse;
};

// Plans are made on first request and kept for the life of the process, one per order. Null is the
// answer for double precision or an order out of range.
const void* KissPlan(int order, bool isDouble, int) {
  static std::mutex lock;
  static TKissPlan* plans[kwfft::kMaxOrder + 1] = {};
  // Tested before the table is indexed: an order above kMaxOrder would read past its end.
  if (isDouble || order < 1 || order > kwfft::kMaxOrder) return nullptr;
  // The lock covers both the test and the fill, so two threads asking for the same order cannot
  // each build a plan.
  std::lock_guard<std::mutex> guard(lock);
  if (!plans[order])
    plans[order] = new TKissPlan{kiss_fftr_alloc(1 << order, 0, nullptr, nullptr),
                                 kiss_fftr_alloc(1 << order, 1, nullptr, nullptr)};
  return plans[order];
}

// KissFFT writes n/2 + 1 complex values, so out needs n + 2 floats: 130 for 128 points. The cast
// relies on kiss_fft_cpx being a pair of floats, real part first.
void KissForward(const void* plan, const float* in, float* out) {
  kiss_fftr(static_cast<const TKissPlan*>(plan)->Forward, in, reinterpret_cast<kiss_fft_cpx*>(out));
}

// KissFFT does not scale: without a division elsewhere, forward then inverse returns the input
// times n.
void KissInverse(const void* plan, float* in, float* out) {
  kiss_fftri(static_cast<const TKissPlan*>(plan)->Inverse, reinterpret_cast<const kiss_fft_cpx*>(in), out);
}

const kwfft::TRealFFTBackend kKiss = {"KissFFT", false, KissPlan, KissForward, KissInverse, nullptr, nullptr};

// The routine pointers TFFT calls, bound to the library (FFTW3) or to the KissFFT entries.
struct TFFTEntries {
  // Taking the types from the library's own pointers lets Bind and Bound copy them without casts,
  // and a changed signature shows up as a compile error.
  decltype(kw::ippsFFTInitAlloc_R_32f) InitAlloc32;
  decltype(kw::ippsFFTInitAlloc_R_64f) InitAlloc64;
  decltype(kw::ippsFFTFree_R_32f) Free32;
  decltype(kw::ippsFFTFree_R_64f) Free64;
  decltype(kw::ippsFFTGetBufSize_R_32f) BufSize32;
  decltype(kw::ippsFFTGetBufSize_R_64f) BufSize64;
  decltype(kw::ippsFFTFwd_RToPack_32f_I) Fwd32;
  decltype(kw::ippsFFTInv_PackToR_32f_I) Inv32;
  decltype(kw::ippsFFTFwd_RToPack_64f_I) Fwd64;
  decltype(kw::ippsFFTInv_PackToR_64f_I) Inv64;
};

// Null until main fills it from Bound; FFTRoundTrip puts these entries back after each run.
TFFTEntries gLibrary;

// The initialisers are matched to TFFTEntries by position, so both must keep the same order.
// Lambdas without captures convert to plain function pointers. The transforms pass x as both input
// and output, to work in place like the entries they replace.
const TFFTEntries kKissEntries = {
    [](IppsFFTSpec_R_32f** s, int order, int flag, IppHintAlgorithm hint) {
      return kwfft::Init<float>(s, order, flag, hint, nullptr, kKiss);
    },
    [](IppsFFTSpec_R_64f** s, int order, int flag, IppHintAlgorithm hint) {
      return kwfft::Init<double>(s, order, flag, hint, nullptr, kKiss);
    },
    [](IppsFFTSpec_R_32f* s) { return kwfft::Free<float>(s); },
    [](IppsFFTSpec_R_64f* s) { return kwfft::Free<double>(s); },
    [](const IppsFFTSpec_R_32f* s, int* size) { return kwfft::GetBufSize<float>(s, size); },
    [](const IppsFFTSpec_R_64f* s, int* size) { return kwfft::GetBufSize<double>(s, size); },
    [](float* x, const IppsFFTSpec_R_32f* s, uint8_t* b) { return kwfft::Forward<float>(x, x, s, b, kwfft::slPack); },
    [](float* x, const IppsFFTSpec_R_32f* s, uint8_t* b) { return kwfft::Inverse<float>(x, x, s, b, kwfft::slPack); },
    [](double* x, const IppsFFTSpec_R_64f* s, uint8_t* b) { return kwfft::Forward<double>(x, x, s, b, kwfft::slPack); },
    [](double* x, const IppsFFTSpec_R_64f* s, uint8_t* b) { return kwfft::Inverse<double>(x, x, s, b, kwfft::slPack); },
};

// Changes the pointers for the whole process, so no plan made through one set should still be in
// use when the other is bound.
void Bind(const TFFTEntries& e) {
  kw::ippsFFTInitAlloc_R_32f = e.InitAlloc32;
  kw::ippsFFTInitAlloc_R_64f = e.InitAlloc64;
  kw::ippsFFTFree_R_32f = e.Free32;
  kw::ippsFFTFree_R_64f = e.Free64;
  kw::ippsFFTGetBufSize_R_32f = e.BufSize32;
  kw::ippsFFTGetBufSize_R_64f = e.BufSize64;
  kw::ippsFFTFwd_RToPack_32f_I = e.Fwd32;
  kw::ippsFFTInv_PackToR_32f_I = e.Inv32;
  kw::ippsFFTFwd_RToPack_64f_I = e.Fwd64;
  kw::ippsFFTInv_PackToR_64f_I = e.Inv64;
}

// Lists the pointers in the member order of TFFTEntries; a swap between two of the same type would
// compile unnoticed.
TFFTEntries Bound() {
  return {kw::ippsFFTInitAlloc_R_32f, kw::ippsFFTInitAlloc_R_64f, kw::ippsFFTFree_R_32f, kw::ippsFFTFree_R_64f,
          kw::ippsFFTGetBufSize_R_32f, kw::ippsFFTGetBufSize_R_64f, kw::ippsFFTFwd_RToPack_32f_I,
          kw::ippsFFTInv_PackToR_32f_I, kw::ippsFFTFwd_RToPack_64f_I, kw::ippsFFTInv_PackToR_64f_I};
}

// ---- FFT round trips ----------------------------------------------------------------------

std::map<std::string, double> gNsPerPoint;  // "<library> <kind> <order>"

// Both the collector and the table build their keys here, so a figure is found again under the
// same spelling, such as "FFTW3 float 10".
std::string FFTKey(const char* library, uint8_t kind, int order) {
  return std::string(library) + (kind == kw::kFFTSingle ? " float " : " double ") + std::to_string(order);
}

// The entries are bound before Init, because TFFT calls through the global pointers, and the
// library's are put back on both ways out.
void FFTRoundTrip(benchmark::State& state, const char* library, uint8_t kind, int order) {
  // The std::string makes this a comparison of text; two char pointers would be compared by
  // address.
  Bind(std::string(library) == "KissFFT" ? kKissEntries : gLibrary);
  kw::TFFT fft;
  // Dividing on the inverse keeps the data level, since the loop transforms the same buffer over
  // and over. Undivided, each pass at 128 points would multiply it by 128, and floats would
  // overflow after some 19 passes.
  if (!fft.Init(order, kind, 1, kw::kFFTDivInverse)) {
    state.SkipWithError("no plan of this kind");
    Bind(gLibrary);
    return;
  }
  fft.SetWorkBufferSize(fft.GetWorkSize());
  void* data = nullptr;
  // The pointer comes back through the reference, and the buffer must hold at least 2^order values
  // of the chosen kind.
  fft.DefaultBuffer(data);
  // Seeding with the order gives both libraries the same signal at a given size.
  std::mt19937 rng(order);
  std::uniform_real_distribution<double> d(-1, 1);
  const int n = 1 << order;
  for (int i = 0; i < n; ++i) {
    if (kind == kw::kFFTSingle) static_cast<float*>(data)[i] = float(d(rng));
    else static_cast<double*>(data)[i] = d(rng);
  }
  for (auto _ : state) {
    fft.Forward(nullptr, nullptr);
    fft.Inverse(nullptr, nullptr);
    benchmark::ClobberMemory();
  }
  // Rate and invert together give time divided by points, in seconds: 1000 round trips of 1024
  // points in 2 ms are 0.002 / 1,024,000, about 1.95e-9.
  state.counters["ns/point"] = benchmark::Counter(double(n) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                  benchmark::Counter::kIs1000);
  // Freed while the entries that made the plan are still bound; fft's destructor runs only after
  // the library's are back.
  fft.FreePlan();
  Bind(gLibrary);
}

// ---- window maximum -----------------------------------------------------------------------

// The classic sliding-window maximum: indices of a falling sequence of values in a ring.
class TDequeMax {
 public:
  // Slots are taken modulo Window, so it must be at least 1.
  explicit TDequeMax(int window) : Window(window), Index(window), Value(window) {}
  // Works in place. A sample enters the ring once and is dropped at most once, so the cost per
  // sample hardly depends on the window. Head, Size and Time carry over, making successive calls
  // one stream.
  void Process(float* values, int count) {
    for (int i = 0; i < count; ++i, ++Time) {
      // Stored values not above the new one are dropped from the back: they are older, so they
      // would leave the window first and can no longer be its maximum.
      const float v = values[i];
      while (Size > 0 && Value[Back()] <= v) --Size;
      const int slot = (Head + Size) % Window;
      Index[slot] = Time;
      Value[slot] = v;
      ++Size;
      if (Index[Head] <= Time - Window) Head = (Head + 1) % Window, --Size;
      values[i] = Value[Head];
    }
  }

 private:
  int Back() const { return (Head + Size - 1) % Window; }
  int Window;
  std::vector<int64_t> Index;
  std::vector<float> Value;
  int Head = 0, Size = 0;
  // Runs on across calls: 32 bits would overflow after about 48,700 blocks of 44,100 samples.
  int64_t Time = 0;
};

// The fixed seed gives both maxima the same input. Values lie between 0 and 2, and the product of
// two draws makes high peaks rare.
std::vector<float> Magnitudes(size_t n) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(0, 1);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = d(rng) * d(rng) * (1 + std::sin(i * 0.001f));  // a slowly moving level
  return v;
}

// Max needs a constructor taking the window and an in-place Process. It is built once, so its
// state carries from one iteration to the next.
template <class Max>
void WindowMax(benchmark::State& state, int window) {
  const std::vector<float> input = Magnitudes(44100);
  std::vector<float> work(input.size());
  Max max(window);
  for (auto _ : state) {
    // Process overwrites its input, so each pass starts from a fresh copy. The copy is timed,
    // equally for both contenders.
    work = input;
    max.Process(work.data(), int(work.size()));
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["ns/sample"] = benchmark::Counter(double(input.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                   benchmark::Counter::kIs1000);
}

// Gives TPeakLookahead the shape WindowMax expects of its Max.
struct TOurMax {
  explicit TOurMax(int window) { Lookahead.SetLength(window); }
  void Process(float* values, int count) { Lookahead.Process(values, count); }
  kw::TPeakLookahead Lookahead;
};

// ---- FFT filter ---------------------------------------------------------------------------

void FilterSixtySeconds(benchmark::State& state) {
  const int32_t rate = 44100, frames = 60 * rate, impulseFrames = 2 * rate;
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0, 0.1f);
  kw::TWAVSample impulse(2, kw::kSampleFloat32, impulseFrames, false);
  for (int32_t f = 0; f < impulseFrames; ++f) {
    // The product with -5.0f comes first, so the division is in floating point. The level falls
    // from 1 to e^-5, about 0.007, at the end.
    const float decay = std::exp(-5.0f * f / impulseFrames);
    impulse.SetValue(f, 0, noise(rng) * decay);
    impulse.SetValue(f, 1, noise(rng) * decay);
  }
  kw::TWAVSample source(2, kw::kSampleFloat32, frames, false);
  for (int32_t f = 0; f < frames; ++f) {
    source.SetValue(f, 0, noise(rng));
    source.SetValue(f, 1, noise(rng));
  }
  kw::TFFTFilter filter;
  // The filter is given the address of source, which is declared earlier and so outlives it.
  filter.SetTarget(&source);
  filter.SetImpulse(impulse, 0);
  for (auto _ : state) {
    // Set anew each pass, so no change to them could carry into the next one.
    int32_t first = 0, last = frames - 1;
    filter.Process(first, last);
    benchmark::DoNotOptimize(filter.Output.Data);
  }
  state.counters["x realtime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void PrintFFTTable() {
  std::printf("\nTFFT forward + inverse, ns per point (the library's entries, Pack conversion included)\n");
  std::printf("%-8s %6s %10s %10s %10s\n", "kind", "order", "FFTW3", "KissFFT", "faster");
  int fftwWins = 0, total = 0;
  for (uint8_t kind : {kw::kFFTSingle, kw::kFFTDouble}) {
    for (int order = 7; order <= 17; ++order) {
      const auto f = gNsPerPoint.find(FFTKey("FFTW3", kind, order));
      const auto k = gNsPerPoint.find(FFTKey("KissFFT", kind, order));
      // A benchmark filter on the command line can leave sizes out; without an FFTW3 figure there
      // is no row.
      if (f == gNsPerPoint.end()) continue;
      const bool haveKiss = k != gNsPerPoint.end();
      // A tie or a missing KissFFT figure counts for FFTW3, so in a full run all 11 double sizes
      // do.
      const bool fftw = !haveKiss || f->second <= k->second;
      fftwWins += fftw;
      ++total;
      char kiss[16] = "-";
      if (haveKiss) std::snprintf(kiss, sizeof kiss, "%.3f", k->second);
      std::printf("%-8s %6d %10.3f %10s %10s\n", kind == kw::kFFTSingle ? "float" : "double", order, f->second, kiss,
                  fftw ? "FFTW3" : "KissFFT");
    }
  }
  std::printf("FFTW3 faster in %d of %d cases (KissFFT: no double precision in Debian's package).\n", fftwWins,
              total);
  std::printf("Chosen: FFTW3; dsp_ipp.so's FFT entries are built on it.\n");
}

// Collects the FFT figures for the table.
class TCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      // The slash matters: it keeps out "TFFTFilter.Process", which has no such figure.
      if (name.rfind("TFFT/", 0) != 0 || r.error_occurred) continue;
      const auto c = r.counters.find("ns/point");
      if (c == r.counters.end()) continue;
      // TFFT/<library>/<kind>/<order>
      std::string rest = name.substr(5);
      // "TFFT/KissFFT/float/10" gives "KissFFT" here, leaves "float/10" below, and ends as order
      // 10.
      const std::string library = rest.substr(0, rest.find('/'));
      rest = rest.substr(rest.find('/') + 1);
      const uint8_t kind = rest.rfind("float", 0) == 0 ? kw::kFFTSingle : kw::kFFTDouble;
      // stoi stops at the first character that is not a digit, so a suffix after the order does no
      // harm.
      const int order = std::stoi(rest.substr(rest.find('/') + 1));
      gNsPerPoint[FFTKey(library.c_str(), kind, order)] = c->second.value * 1e9;  // seconds per point
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  kw::InitializeProgramUnits();
  kw::LoadIPPFunctions();
  // Must follow LoadIPPFunctions and precede the first run, or Bind(gLibrary) would restore
  // pointers that were never loaded.
  gLibrary = Bound();
  for (const char* library : {"FFTW3", "KissFFT"})
    for (uint8_t kind : {kw::kFFTSingle, kw::kFFTDouble})
      for (int order = 7; order <= 17; ++order) {
        if (!kKiss.HasDouble && kind == kw::kFFTDouble && std::string(library) == "KissFFT") continue;
        const std::string name = std::string("TFFT/") + library + (kind == kw::kFFTSingle ? "/float/" : "/double/") +
                                 std::to_string(order);
        // The library pointer is kept until the run, which is fine for a string literal; the name
        // is copied.
        benchmark::RegisterBenchmark(name.c_str(), FFTRoundTrip, library, kind, order)->Unit(benchmark::kMicrosecond);
      }
  for (int window : {441, 4410}) {
    benchmark::RegisterBenchmark(("PeakLookahead/ours/" + std::to_string(window)).c_str(), WindowMax<TOurMax>, window)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PeakLookahead/deque/" + std::to_string(window)).c_str(), WindowMax<TDequeMax>,
                                 window)
        ->Unit(benchmark::kMicrosecond);
  }
  // With a fixed count the benchmark library makes no trial runs, each of which would build the
  // minute of noise again.
  benchmark::RegisterBenchmark("TFFTFilter.Process/60s stereo, 2s impulse", FilterSixtySeconds)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  TCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter fills the figures during the run, so the table can only come after it.
  PrintFFTTable();
  benchmark::Shutdown();
  return 0;
}
