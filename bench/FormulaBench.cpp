// Link formulas: "Tension(Input,10)" evaluated through EvaluateFormula (which holds the song
// lock around each evaluation), with the lock free and with another thread taking it in a
// loop, beside muParser on the same curve written out; and one tick of 100 glides. One run
// each; the figures are evaluations (or glide ticks) per second.
#include <benchmark/benchmark.h>

#include <muParser.h>

#include <atomic>
#include <thread>

#include "BenchEngine.h"
#include "core/EngineLocks.h"
#include "midi/FormulaEval.h"
#include "midi/RemoteControlServices.h"

namespace {

constexpr int kEvaluations = 1000000;

void Evaluate(benchmark::State& state, bool contended) {
  kw::TFormulaEval* f = kw::AcquireFormula("Tension(Input,10)");
  std::atomic<bool> stop{false};
  std::thread rival;
  if (contended)
    rival = std::thread([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        kw::TSongLockScope lock;
        benchmark::ClobberMemory();
      }
    });
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < kEvaluations; ++i) sum += kw::EvaluateFormula(f, (i % 1000) * 0.001f);
    benchmark::DoNotOptimize(sum);
  }
  stop = true;
  if (rival.joinable()) rival.join();
  state.counters["evals/s"] = benchmark::Counter(double(kEvaluations), benchmark::Counter::kIsRate);
  kw::ReleaseFormula(f);
}

void BM_TensionFormula(benchmark::State& state) { Evaluate(state, false); }
void BM_TensionFormulaContended(benchmark::State& state) { Evaluate(state, true); }

void BM_MuParserTension(benchmark::State& state) {
  double x = 0;
  mu::Parser p;
  p.DefineVar("x", &x);
  p.SetExpr("(10-(exp(ln(10+1)*(1-x))-1))/10");
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kEvaluations; ++i) {
      x = (i % 1000) * 0.001;
      sum += p.Eval();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["evals/s"] = benchmark::Counter(double(kEvaluations), benchmark::Counter::kIsRate);
}

// Mixer track volumes, each gliding from the bottom to the top at the longest time.
void BM_HundredGlides(benchmark::State& state) {
  kw::bench::StartBenchEngine(44100, 256);
  int64_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kw::EventValueQueue.clear();
    for (int32_t t = 1; t <= 100; ++t) {
      const int32_t id = kw::kMixerIDBase + (t << 22) + 0x1FC0;
      kw::ProcessEventValue(id, 0, kw::REC_Apply | kw::REC_Normalized);
      kw::SetSmoothedEventValue(id, 65536, -1024, 433);
    }
    state.ResumeTiming();
    for (int i = 0; i < 100; ++i) kw::StepControllerGlides();
    ticks += 100;
  }
  state.counters["glides"] = double(kw::EventValueQueue.size());
  state.counters["ticks/s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_TensionFormula)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TensionFormulaContended)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MuParserTension)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HundredGlides)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
