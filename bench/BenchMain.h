// The main of a benchmark whose code needs the program's load-time set-up (the renderer, the
// glyph cache, the kernels chosen by processor): run the table, the benchmarks, then undo it.
#pragma once

#include <benchmark/benchmark.h>

#include "app/UnitInit.h"

#define KW_BENCHMARK_MAIN_WITH_UNITS()           \
  int main(int argc, char** argv) {              \
    kw::InitializeProgramUnits();                \
    benchmark::Initialize(&argc, argv);          \
    benchmark::RunSpecifiedBenchmarks();         \
    benchmark::Shutdown();                       \
    kw::FinalizeProgramUnits();                  \
    return 0;                                    \
  }
