// The resampler's kernels by the names users choose them by ("2-point linear", "6-point
// Hermite", "16-point sinc", "24-point sinc (live default)", "32-point sinc (export default)",
// "64-point sinc") beside libsamplerate (SRC_LINEAR, SRC_SINC_FASTEST) and soxr (low and high
// quality) on the same stereo float input: nanoseconds per voice frame (one stereo output frame)
// at speeds 0.5, 1.0 (at a fractional position, so that every frame is interpolated), 1.5 and
// 3.0; the signal-to-noise ratio of 1 kHz and 10 kHz sines resampled from 44100 to 48000 Hz,
// and of 1 kHz and 15 kHz sines at speeds 0.5, 1.5, 2 and 4 (where the sine still fits below the
// output's Nyquist frequency); and the stop band: how far a sine 30 % above the output's Nyquist
// frequency is attenuated at speeds 1.5, 2 and 4. Summary tables end the run, the export
// default's time per voice frame first. The row "64-point sinc, exact" evaluates the same
// windowed sinc with every weight and sum in double precision: the kernel's own figures, which
// no evaluation in single precision can be expected to pass.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "QualityNames.h"
#include "audio/DSP_Resample.h"
#include "audio/WAVSample.h"
#include "app/UnitInit.h"

namespace {

constexpr int kBlock = 512;             // output frames per timed call
constexpr int kSourceFrames = 1 << 16;  // the timed input, looped
const double kSpeeds[] = {0.5, 1.0, 1.5, 3.0};

struct TEngine {
  const char* Name;
  int Points;        // ours: the kernel size; 0 for a peer
  int PeerType;      // libsamplerate converter, or soxr recipe + 100
  bool Direct = false;  // ours with the plain kernels: every weight evaluated per frame
  bool Exact = false;   // ours with ExactSinc
};

// The resampler's windowed sinc (halved weights, stereo float sources) with its weights and
// sums in double precision; the resampler's own cutoff and width.
void ExactSinc(const kw::TResampler& r, float* out, int32_t count) {
  const int n = r.Points;
  for (int32_t i = 0; i < count; ++i) {
    const float* s = reinterpret_cast<const float*>(r.Sources[i]) - 2 * (n - 1);
    double y[2] = {};
    for (int j = 0; j < 2 * n; ++j) {
      const double x = r.Fractions[i] - (j - (n - 1));
      const double w = std::cos(std::numbers::pi * x / n);
      const double h = (x == 0 ? r.Cutoff : std::sin(r.Cutoff * x) / x) / std::numbers::pi * ((0.64 * w + 1) * w + 0.36);
      for (int c = 0; c < 2; ++c) y[c] += h * s[2 * j + c];
    }
    for (int c = 0; c < 2; ++c) out[2 * i + c] = float(0.5 * y[c]);
  }
}
const std::string kNames[] = {kw::bench::KernelSizeName(1),  kw::bench::KernelSizeName(3),  kw::bench::KernelSizeName(8),
                              kw::bench::KernelSizeName(12), kw::bench::KernelSizeName(16), kw::bench::KernelSizeName(32),
                              kw::bench::KernelSizeName(3) + ", direct", kw::bench::KernelSizeName(8) + ", direct",
                              kw::bench::KernelSizeName(32) + ", direct", kw::bench::KernelSizeName(32) + ", exact"};
const TEngine kEngines[] = {
    {kNames[0].c_str(), 1, 0},
    {kNames[1].c_str(), 3, 0},
    {kNames[2].c_str(), 8, 0},
    {kNames[3].c_str(), 12, 0},
    {kNames[4].c_str(), 16, 0},
    {kNames[5].c_str(), 32, 0},
    {kNames[6].c_str(), 3, 0, true},
    {kNames[7].c_str(), 8, 0, true},
    {kNames[8].c_str(), 32, 0, true},
    {kNames[9].c_str(), 32, 0, false, true},
    {"libsamplerate SRC_LINEAR", 0, SRC_LINEAR},
    {"libsamplerate SRC_SINC_FASTEST", 0, SRC_SINC_FASTEST},
    {"soxr LQ", 0, 100 + SOXR_LQ},
    {"soxr HQ", 0, 100 + SOXR_HQ},
};

// Interleaved stereo input, played in a loop by the peers' input callbacks.
struct TLoopInput {
  const std::vector<float>* Frames = nullptr;
  size_t Next = 0;     // frame
  size_t Chunk = 256;  // frames handed out per callback
  const float* Take(size_t& frames) {
    const size_t total = Frames->size() / 2;
    if (Next >= total) Next = 0;
    frames = std::min(Chunk, total - Next);
    const float* p = Frames->data() + 2 * Next;
    Next += frames;
    return p;
  }
};

long SrcInput(void* state, float** data) {
  size_t frames = 0;
  *data = const_cast<float*>(static_cast<TLoopInput*>(state)->Take(frames));
  return long(frames);
}

size_t SoxrInput(void* state, soxr_in_t* data, size_t requested) {
  auto* in = static_cast<TLoopInput*>(state);
  const size_t saved = in->Chunk;
  in->Chunk = std::min(saved, requested);
  size_t frames = 0;
  *data = in->Take(frames);
  in->Chunk = saved;
  return frames;
}

// A stream of output frames at a speed (source frames per output frame) from one engine.
class TStream {
 public:
  TStream(const TEngine& e, const std::vector<float>& input, double speed, bool loop) : Engine(e), Speed(speed) {
    Input.Frames = &input;
    if (e.Points > 0) {
      const int32_t frames = int32_t(input.size() / 2);
      Sample = std::make_unique<kw::TWAVSample>(uint8_t(2), kw::kSampleFloat32, frames, false);
      std::copy(input.begin(), input.end(), reinterpret_cast<float*>(Sample->Data));
      Ours.SetPoints(e.Points);
      Ours.SetSample(Sample.get(), loop);
      Ours.Skip(0.37);  // off the frame grid
      Ours.SetSpeed(speed);
      if (e.Direct || e.Exact) {
        Ours.Kernel = e.Exact ? ExactSinc : kw::ResampleKernelFor(Ours.Points, 2, kw::kSampleFloat32, 0);
        Ours.BlockKernel = nullptr;
      }
    } else if (e.PeerType < 100) {
      int error = 0;
      Src = src_callback_new(SrcInput, e.PeerType, 2, &error, &Input);
    } else {
      soxr_error_t error = nullptr;
      const soxr_quality_spec_t quality = soxr_quality_spec(e.PeerType - 100, 0);
      Soxr = soxr_create(1.0, 1.0 / speed, 2, &error, nullptr, &quality, nullptr);
      soxr_set_input_fn(Soxr, SoxrInput, &Input, 256);
    }
  }
  ~TStream() {
    if (Src) src_delete(Src);
    if (Soxr) soxr_delete(Soxr);
  }
  // Fills out with n stereo frames; returns the frames made.
  long Produce(float* out, int n) {
    if (Engine.Points > 0) return Ours.Read(out, n, true);
    if (Src) return src_callback_read(Src, 1.0 / Speed, n, out);
    return long(soxr_output(Soxr, out, size_t(n)));
  }

 private:
  const TEngine& Engine;
  double Speed;
  TLoopInput Input;
  std::unique_ptr<kw::TWAVSample> Sample;
  kw::TResampler Ours;
  SRC_STATE* Src = nullptr;
  soxr_t Soxr = nullptr;
};

const std::vector<float>& NoiseInput() {
  static const std::vector<float> input = [] {
    std::vector<float> v(2 * kSourceFrames);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (float& x : v) x = d(gen);
    return v;
  }();
  return input;
}

void Throughput(benchmark::State& state, const TEngine* e, double speed) {
  TStream stream(*e, NoiseInput(), speed, true);
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(stream.Produce(out.data(), kBlock));
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Signal-to-noise ratio of a sine of `hz` resampled 44100 -> 48000: the output's best-fitting
// sine at the target frequency (amplitude, phase and offset free, so a delay or a passband
// droop does not count) against what is left over, over the middle of the output.
// The output of a sine of `hz` (source rate 44100) read at a speed: made frames, left channel
// of interleaved stereo in out.
long ResampleSine(const TEngine& e, double hz, double speed, std::vector<float>& out, int& outFrames) {
  const int inFrames = 2 * 44100;
  std::vector<float> input(2 * inFrames);
  for (int i = 0; i < inFrames; ++i) input[2 * i] = input[2 * i + 1] = float(0.5 * std::sin(2 * std::numbers::pi * hz * i / 44100));
  TStream stream(e, input, speed, false);
  outFrames = int(inFrames / speed) - 4000;
  out.assign(2 * size_t(outFrames), 0.0f);
  long made = 0;
  while (made < outFrames) {
    const long n = stream.Produce(out.data() + 2 * made, int(std::min<long>(kBlock, outFrames - made)));
    if (n <= 0) break;
    made += n;
  }
  return made;
}

// Stop-band attenuation at a speed above 1: a sine 30 % above the output's Nyquist frequency
// (in source terms 1.3 x 22050 / speed), the input's power over the output's, in dB.
double StopBand(const TEngine& e, double speed) {
  std::vector<float> out;
  int outFrames = 0;
  const long made = ResampleSine(e, 1.3 * 22050 / speed, speed, out, outFrames);
  double power = 0;
  long n = 0;
  for (long i = 2000; i < made - 2000; ++i, ++n) power += double(out[2 * i]) * out[2 * i];
  return 10 * std::log10(0.125 / std::max(power / std::max<long>(n, 1), 1e-30));
}

double SineSNR(const TEngine& e, double hz, double speed = 44100.0 / 48000) {
  std::vector<float> out;
  int outFrames = 0;
  const long made = ResampleSine(e, hz, speed, out, outFrames);
  // Least squares over y = a sin + b cos + c, left channel, skipping the first and last 4000.
  const double w = 2 * std::numbers::pi * hz * speed / 44100;
  double m[3][3] = {}, v[3] = {};
  const long from = 4000, to = made - 4000;
  for (long i = from; i < to; ++i) {
    const double basis[3] = {std::sin(w * i), std::cos(w * i), 1}, y = out[2 * i];
    for (int r = 0; r < 3; ++r) {
      v[r] += basis[r] * y;
      for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
    }
  }
  // Solve the 3x3 normal equations (Cramer's rule).
  auto det = [](double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double coef[3];
  const double d = det(m);
  for (int k = 0; k < 3; ++k) {
    double t[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) t[r][c] = c == k ? v[r] : m[r][c];
    coef[k] = det(t) / d;
  }
  double signal = 0, noise = 0;
  for (long i = from; i < to; ++i) {
    const double fit = coef[0] * std::sin(w * i) + coef[1] * std::cos(w * i) + coef[2];
    signal += fit * fit;
    noise += (out[2 * i] - fit) * (out[2 * i] - fit);
  }
  return 10 * std::log10(signal / std::max(noise, 1e-30));
}

// Keeps each run's time per frame for the summary.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> NsPerFrame;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0) NsPerFrame[run.benchmark_name()] = run.real_accumulated_time * 1e9 / double(run.iterations) / kBlock;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string RunName(const TEngine& e, double speed) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s/speed:%.1f", e.Name, speed);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  kw::InitializeProgramUnits();  // the kernels are chosen by processor at load
  for (const TEngine& e : kEngines) {
    for (double speed : kSpeeds) {
      benchmark::RegisterBenchmark(RunName(e, speed).c_str(), Throughput, &e, speed)->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The figure to watch: the export default's time per voice frame beside the peers'.
  auto mean = [&](const TEngine& e) {
    double sum = 0;
    int n = 0;
    for (double speed : kSpeeds) {
      const auto it = reporter.NsPerFrame.find(RunName(e, speed));
      if (it != reporter.NsPerFrame.end()) sum += it->second, ++n;
    }
    return n ? sum / n : -1.0;
  };
  std::printf("\nns per voice frame, mean of the four speeds\n");
  for (const TEngine& e : kEngines)
    if ((e.Points == 16 || e.Points == 12 || e.Points == 0) && !e.Direct && !e.Exact && mean(e) >= 0)
      std::printf("%-40s %9.2f\n", e.Name, mean(e));

  std::printf("\n%-40s %9s %9s %9s %9s %10s %10s\n", "ns per voice frame", "x0.5", "x1.0", "x1.5", "x3.0",
              "SNR 1k", "SNR 10k");
  for (const TEngine& e : kEngines) {
    std::printf("%-40s", e.Name);
    for (double speed : kSpeeds) {
      const auto it = reporter.NsPerFrame.find(RunName(e, speed));
      if (it == reporter.NsPerFrame.end()) {
        std::printf(" %9s", "-");
      } else {
        std::printf(" %9.2f", it->second);
      }
    }
    std::printf(" %7.1f dB %7.1f dB\n", SineSNR(e, 1000), SineSNR(e, 10000));
  }
  const double speeds[] = {0.5, 1.5, 2, 4};
  std::printf("\n%-40s", "SNR dB (1k / 15k) at speed");
  for (double speed : speeds) std::printf(" %13.1f", speed);
  std::printf(" %9s %9s %9s\n", "stop 1.5", "stop 2", "stop 4");
  for (const TEngine& e : kEngines) {
    std::printf("%-40s", e.Name);
    for (double speed : speeds) {
      // 15 kHz is above the output's Nyquist frequency from speed 1.47 on: only 1k there.
      const bool high = 15000 * speed < 22050;
      char cell[32];
      if (high) std::snprintf(cell, sizeof cell, "%.1f / %.1f", SineSNR(e, 1000, speed), SineSNR(e, 15000, speed));
      else std::snprintf(cell, sizeof cell, "%.1f / -", SineSNR(e, 1000, speed));
      std::printf(" %13s", cell);
    }
    std::printf(" %9.1f %9.1f %9.1f\n", StopBand(e, 1.5), StopBand(e, 2), StopBand(e, 4));
  }
  return 0;
}
