// What the main window's refresh tick keeps between ticks: its counters, derived from the
// animation timer's interval, and the meters' last values.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

struct TGUITickState {
  // Derives the counters' periods from the tick interval in ms (nothing when unchanged).
  void SetInterval(int32_t ms);

  bool Registered = false;  // the tick is a step of the animation timer
  bool Paused = false;      // off the animation timer until woken; a slow timer runs the meters
  int32_t IntervalMs = 0;
  int32_t TickCount = 0;
  int32_t PumpPeriod = 3;       // ticks of 48 ms: paints and the controllers' periodic output
  bool PumpDue = false;
  int32_t MeterCountdown = 0;   // -1: meters off; the period is the CPU meter speed's
  float FallStep = 0.08f;       // how far an activity light falls per tick

  // The song position the tick showed last while playing.
  int32_t PlayPosition = 0;
  // The play state the editors' position lines were last given.
  int32_t LinesPlayState = 0;

  // The memory meter: MB, and its text (the available amount with "Show avail mem").
  int32_t MemTotalMB = -1, MemUsedMB = -1;
  std::string MemText;
  int32_t PlayingVoices = 0;  // the polyphony label
  // The render load of the last meter period (busy / elapsed time, 0 when nothing elapsed)
  // and the engine's totals it was measured from.
  float Load = 0;
  int64_t LastWall = 0, LastBusy = 0;
};

// The gauges' colours (0x00BBGGRR): light grey, turning towards red only above 80 % load, or
// above two thirds of the memory used.
uint32_t CPULoadColour(double load);
uint32_t MemoryUseColour(int32_t usedMB, int32_t totalMB);

// The meters of one meter period: the render load, the voices playing and the memory meter
// (whose text is made only when its amounts changed).
void UpdateMeters(TGUITickState& tick);

}  // namespace kw
