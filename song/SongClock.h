// The song clock: the grid (PPQ, steps, beats, bars), tempo, the play position as the
// model sees it, conversions between ticks, samples and milliseconds, the PPQ change that
// re-times the whole song, the main swing and the time display's numbers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "song/RecChannel.h"

namespace kw {

// Grid and tempo.
extern int32_t BeatsPerBar;     // at least 1
extern int32_t StepsPerBeat;    // at least 1
extern int32_t StepsPerBar;     // BeatsPerBar * StepsPerBeat
extern int32_t SongPPQ;         // ticks per quarter note, at least 4
extern int32_t TicksPerStep;    // SongPPQ div 4
extern int32_t TicksPerBeat;    // TicksPerStep * StepsPerBeat
extern int32_t TicksPerBar;     // TicksPerBeat * BeatsPerBar: the bar grid
extern int32_t SongPosUnit;     // the song-position unit; always equal to TicksPerBar
extern float PPQFactor;         // SongPPQ / 768
extern int32_t MinNoteLength;   // max(TicksPerStep div 6, 1)
extern int32_t SongTempoMilli;  // tempo in 1/1000 beat per minute
extern double SongTempo;        // beats per minute, 10..522
extern double SamplesPerTick;   // MixingRate * 15 / (TicksPerStep * quarter notes per minute)
extern int32_t MainSwing;       // 0..255: delay of every second step
extern int32_t MainSwingTicks;  // TicksPerStep * MainSwing >> 8
extern int32_t CurrentPattern;  // the selected pattern slot
extern int32_t ClockMode;       // how GetClockSamples reads the clock
// "Half speed": the song plays at half its tempo (the tempo itself stays); SetTempo reads it.
extern std::atomic<bool> HalfSpeed;

inline constexpr int32_t kMinPPQ = 4;
inline constexpr double kMinTempo = 10.0;
inline constexpr double kMaxTempo = 522.0;

// Position and transport, written by the engine.
extern int32_t SongPosition;       // the tick being played
extern int32_t LastJumpPosition;   // the tick the position was last set to
extern double StoredSongPos;       // the position while stopped
extern double SampleOrigin;        // the sample count at which tick 0 lay
extern int32_t SongMode;           // 1 = the playlist plays; 0 = the current pattern loops
extern int32_t PlayState;          // 0 stopped, 1 playing, 2 precounting
extern int32_t SongStartOffset;    // tick where the song proper begins on the playlist
extern int32_t SongLoopPosition;   // the song's loop marker's tick (0: none), as the playlist sorts them
extern int32_t OldPPQ;             // the PPQ before the last change

// The engine's clock readings behind GetClockSamples.
extern double ClockBlockSamples;   // sample count of the last block
extern uint32_t ClockBlockMs;      // system milliseconds when that block was counted
extern double ClockOffset;         // subtracted from every clock reading
extern double ClockCountedFrames;  // device frames already counted (clock mode 3)
// The system time in ms of the live event being handled, 0 when none: the audible play tick
// is taken back by the time since, so a recorded note lands where it was played.
extern uint32_t LiveInputTime;
extern bool PositionsMayGoBack;

// The tempo-change queue: pending (sample position, tick) pairs the engine appends.
struct TTempoChange {
  double SamplePos;
  int32_t Tick;
};
extern std::vector<TTempoChange> TempoChangeQueue;
extern double TempoSegmentStart;  // sample at which the current tempo segment began
extern int64_t TempoSegmentTicks; // ticks counted up to that segment
extern std::mutex SongClockLock;  // taken after the mixer lock
extern std::mutex TempoListLock;  // taken after the song-clock lock

// Conversions in the current tempo and mixing rate.
int64_t TicksToSamples(double ticks);
double TicksToSamplesF(double ticks);
double SamplesToTicksF(double samples);
double SamplesToSongTicks(double samples);
double BeatsToTicksF(double beats);
double TicksToMs(double ticks);
double MsToTicks(double ms);
int32_t StepShiftToTicks(int32_t x);  // x in 1/48 of a step

// The display's split of a tick into whole units (rounded down, also for negative ticks)
// and the rest within the unit, itself split into steps (or beats, when the time display
// shows beats and useSteps is off) and ticks. Returns the
// rest within the unit. A unit below 1 counts as 1.
int32_t SplitTicks(int32_t tick, int32_t& units, int32_t& steps, bool useSteps, int32_t unit,
                   int32_t& ticks);
struct TSongTimeSplit {
  int32_t Units, Steps, Ticks, Rest;
  int32_t UnitDigits;     // decimal digits of tick div unit + 1, at least 1
  int32_t DivisorDigits;  // decimal digits of the step or beat divisor
};
TSongTimeSplit SplitSongTime(int32_t tick, bool useSteps, int32_t unit);

// Position.
int32_t GetSongPos();
double GetSongPosF();
double GetClockSamples();
double GetTempoSegmentSamples();
// The same for a caller that holds SongClockLock.
double TempoSegmentSamplesLocked();
double GetPlayPosF();
int32_t GetPlayTick();
int32_t GetAudiblePlayTick();
double GetClockMs();

// Sets the song tempo (held to 10..522, NaN counts as 10) and what derives from it (SongTempo,
// SongTempoMilli, SamplesPerTick, which follows the beat's steps, the tempo nudge and HalfSpeed). With notify every channel recomputes its tempo-dependent
// times and the generator plugins are told. With notify, or when the tempo changed, the windows
// that show the tempo are asked to show it again (refresh kind TempoLengths).
void SetTempo(double tempo, bool notify);
// The MIDI file an offline render writes: while it is set, SetTempo also puts its tempo
// into the file's tempo list at the ticks rendered so far (*tick - startTick, not below 0).
// The offline renderer sets it and clears it with null.
class TMidiStream;
void SetRenderTempoTarget(TMidiStream* stream, const int32_t* tick, int32_t startTick);

// Grid and events. A PPQ below 4 is refused (returns false) and changes nothing.
bool SetPPQ(int32_t ppq);
// The time signature; values below 1 are refused (returns false).
bool SetTimeSignature(int32_t beatsPerBar, int32_t stepsPerBeat);
void SetMainSwing(int32_t value);
// Deletes the song's events of the IDs everywhere the song-wide walk reaches; without
// withLinks the remote-control links of the IDs stay.
void DeleteSongEventsOfIds(int32_t idLow, int32_t idHigh, bool withLinks = true);
// The walk routine of SetPPQ: scales positions and lengths by SongPPQ / OldPPQ.
void RetimeEvent(TEventHead* item);

// Time display.
struct TTimeDisplay {
  int32_t Numbers[3];  // minutes, seconds, hundredths; or bar, step, tick (as shown)
  int32_t Tick;        // the displayed tick
  int32_t Ms;          // its milliseconds
  uint32_t StartMs;    // system milliseconds at which playback started
};
extern TTimeDisplay TimeDisplay;
extern bool TimeDisplayMinutes;  // minutes:seconds instead of bars
void SyncTimeDisplay();
void UpdateTimeDisplay();
void RefreshSongPosition();
void RefreshSongPositionAll();

}  // namespace kw
