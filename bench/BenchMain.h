// The main of a benchmark whose code needs the program's load-time set-up (the renderer, the
// glyph cache, the kernels chosen by processor): run the table, the benchmarks, then undo it.
// Both mains remove the run's private temporary folder at the end, as the program does at
// shutdown: the sox-made inputs there are hundreds of MB per run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/UnitInit.h"
#include "platform/TempFolder.h"

#define KW_BENCHMARK_MAIN_WITH_UNITS()           \
  int main(int argc, char** argv) {              \
    kw::InitializeProgramUnits();                \
    benchmark::Initialize(&argc, argv);          \
    kwbench::AddLoadContext();                   \
    benchmark::RunSpecifiedBenchmarks();         \
    kwbench::PrintLoadAfter();                   \
    benchmark::Shutdown();                       \
    kw::FinalizeProgramUnits();                  \
    kw::RemoveRunTempFolder();                   \
    return 0;                                    \
  }

// The machine's load (the first three fields of /proc/loadavg): the figures of a loaded
// machine are not those of a quiet one, so every run says what it ran beside.
namespace kwbench {
inline std::string LoadAverages() {
  std::string one, five, fifteen;
  std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}
inline void AddLoadContext() { benchmark::AddCustomContext("load_before", kwbench::LoadAverages()); }
inline void PrintLoadAfter() { std::printf("load_after: %s\n", kwbench::LoadAverages().c_str()); }
}  // namespace kwbench

// The same without the program's set-up, for benchmarks of code that needs none.
#define KW_BENCHMARK_MAIN()                      \
  int main(int argc, char** argv) {              \
    benchmark::Initialize(&argc, argv);          \
    kwbench::AddLoadContext();                   \
    benchmark::RunSpecifiedBenchmarks();         \
    kwbench::PrintLoadAfter();                   \
    benchmark::Shutdown();                       \
    kw::RemoveRunTempFolder();                   \
    return 0;                                    \
  }
