// Synthesizes the start-up sound and writes it as a WavPack file: a rising three-note chime of
// soft bell partials, 1.6 s, 16-bit stereo at 44100 Hz, the notes spread a little across the
// stereo field. Deterministic: every build writes the same bytes.
//
//   MakeStartSound OUTPUT.wv
#include <wavpack/wavpack.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr double kSeconds = 1.6;

int WriteBlock(void* id, void* data, int32_t count) {
  return std::fwrite(data, 1, size_t(count), static_cast<FILE*>(id)) == size_t(count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeStartSound OUTPUT.wv\n");
    return 2;
  }
  const int32_t frames = int32_t(kSeconds * kRate);
  std::vector<double> left(size_t(frames), 0.0), right(size_t(frames), 0.0);
  // The notes: start (s), frequency (Hz), pan (-1 left .. 1 right).
  const struct {
    double Start, Freq, Pan;
  } notes[] = {{0.00, 523.25, -0.35}, {0.14, 659.26, 0.0}, {0.28, 783.99, 0.35}, {0.28, 1046.5, 0.1}};
  // Bell partials: ratio to the fundamental, level, decay time constant (s).
  const struct {
    double Ratio, Level, Decay;
  } partials[] = {{1.0, 1.0, 0.55}, {2.0, 0.35, 0.30}, {3.01, 0.15, 0.18}, {4.2, 0.06, 0.10}};
  const double pi = std::numbers::pi;
  for (const auto& n : notes) {
    const int32_t first = int32_t(n.Start * kRate);
    const double gl = std::cos((n.Pan + 1) * pi / 4), gr = std::sin((n.Pan + 1) * pi / 4);
    for (int32_t i = first; i < frames; ++i) {
      const double t = double(i - first) / kRate;
      const double attack = std::min(1.0, t / 0.004);
      double v = 0;
      for (const auto& p : partials) v += p.Level * std::exp(-t / p.Decay) * std::sin(2 * pi * n.Freq * p.Ratio * t);
      v *= attack;
      left[size_t(i)] += v * gl;
      right[size_t(i)] += v * gr;
    }
  }
  double peak = 1e-9;
  for (int32_t i = 0; i < frames; ++i) peak = std::max({peak, std::abs(left[size_t(i)]), std::abs(right[size_t(i)])});
  // The last 50 ms fade to silence, so the file ends without a click.
  const int32_t fade = kRate / 20;
  std::vector<int32_t> interleaved(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    const double g = 0.7 / peak * std::min(1.0, double(frames - 1 - i) / fade);
    interleaved[size_t(i) * 2] = int32_t(std::lround(left[size_t(i)] * g * 32767));
    interleaved[size_t(i) * 2 + 1] = int32_t(std::lround(right[size_t(i)] * g * 32767));
  }

  FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  WavpackContext* wpc = WavpackOpenFileOutput(&WriteBlock, out, nullptr);
  WavpackConfig config{};
  config.bits_per_sample = 16;
  config.bytes_per_sample = 2;
  config.num_channels = 2;
  config.channel_mask = 3;
  config.sample_rate = kRate;
  bool ok = wpc && WavpackSetConfiguration64(wpc, &config, frames, nullptr) && WavpackPackInit(wpc) &&
            WavpackPackSamples(wpc, interleaved.data(), uint32_t(frames)) && WavpackFlushSamples(wpc);
  if (wpc) WavpackCloseFile(wpc);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "MakeStartSound: writing %s failed\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
