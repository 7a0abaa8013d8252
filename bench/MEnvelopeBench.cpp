// Curve decimation and playback. The decimation runs on the curve that building a curve from
// a 95 s sample makes before its own decimation (a point per frame: 4,194,304, and 883 more
// for the 20 ms fall after the end),
// at the tolerance the build uses (2^-9), beside boost::geometry::simplify (Douglas-Peucker)
// on the same polyline at the same tolerance; both print the points they keep. Playback is
// the cost of one Advance on looped curves of 4 and 1000 points.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/WAVSample.h"
#include "app/UnitInit.h"

namespace {

using namespace kw;
namespace bg = boost::geometry;
using TXY = bg::model::d2::point_xy<double>;
using TLine = bg::model::linestring<TXY>;

constexpr int32_t kFrames = 4194304;  // 95.1 s at 44.1 kHz
constexpr float kTolerance = 1.0f / 512;

// Notes of a decaying tone every half second with varying strength, over a little noise.
const TMEnvPoints& LevelPoints() {
  static TMEnvPoints points;
  if (points.empty()) {
    TWAVSample sample(1, kSampleFloat32, kFrames, true);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    for (int32_t f = 0; f < kFrames; ++f) {
      const double t = f / 44100.0;
      const int note = static_cast<int>(t * 2);
      const double since = t - note * 0.5;
      const double level = (0.3 + 0.7 * ((note * 37) % 11) / 10.0) * std::exp(-since * 6);
      sample.SetValue(f, 0, static_cast<float>(level * std::sin(2 * 3.14159265358979 * 220 * t)) + noise(rng));
    }
    TCustomMEnvelope e;
    e.ClearPoints();
    e.AppendSampleLevels(sample, 0, 1, 20);
    points = e.Points;
  }
  return points;
}

void Ours_Decimate(benchmark::State& state) {
  const TMEnvPoints& points = LevelPoints();
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<TCustomMEnvelope>();
    e->Points = points;
    state.ResumeTiming();
    e->Decimate(kTolerance, -1, -1);
    state.PauseTiming();
    kept = e->Points.size();
    e.reset();
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points.size());
  state.counters["kept"] = static_cast<double>(kept);
}

void Peer_BoostSimplify(benchmark::State& state) {
  const TMEnvPoints& points = LevelPoints();
  TLine line;
  line.reserve(points.size());
  double t = 0;
  for (const TMEnvPoint& p : points) {
    t += p.TimeOffset;
    line.emplace_back(t, p.Value);
  }
  size_t kept = 0;
  for (auto _ : state) {
    TLine out;
    bg::simplify(line, out, kTolerance);
    kept = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(points.size());
  state.counters["kept"] = static_cast<double>(kept);
}

// A looped curve of n points over one time unit, advanced by 10 ms blocks.
void Ours_AdvanceLooped(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  TCustomMEnvelope e;
  e.Points.clear();
  for (int32_t i = 0; i < n; ++i) e.AddPoint(i == 0 ? 0 : 1.0 / (n - 1), static_cast<float>((i * 7 % 5) / 4.0), 0.3f);
  e.Points.back().Value = e.Points.front().Value;
  e.SetLoop(0, n - 1);
  TMEnvPlayState s;
  e.InitPlayState(s);
  for (auto _ : state) {
    e.Advance(s, 0.01);
    benchmark::DoNotOptimize(s.Value);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(Ours_Decimate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Peer_BoostSimplify)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ours_AdvanceLooped)->Arg(4)->Arg(1000);

int main(int argc, char** argv) {
  kw::InitializeProgramUnits();  // the smoothers' block routines are bound at load
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
