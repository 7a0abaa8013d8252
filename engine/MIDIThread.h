// MIDI output while the song plays: the queue that holds the MIDI which generators and plugins
// send during rendering until the listener hears the audio that made it, the thread that
// follows the audible play position every millisecond and sends that queue, the master sync
// (MIDI clock with start, stop, continue and song position pointer, or MIDI time code quarter
// frames) to the outputs marked "Sync", and the beat phase that blinks the sync LED.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/LFFIFO.h"

namespace kw {

// One queued MIDI message: due at an engine tick (EngineTick time); the message packs the
// status in bits 0-7, the data bytes in bits 8-15 and 16-23 and the target port in bits 24-31.
class TMIDIBufMsg : public TLFFIFOItem {
 public:
  int32_t DueTick = 0;
  uint32_t Message = 0;
};

// The output queue: many writers, the MIDI thread reads. It exists while the thread runs;
// made, read and freed under MIDIDeviceLock.
extern TLFFIFO_MW* MIDIOutQueue;
constexpr int kMIDIOutQueueItems = 256;
constexpr int kMIDIOutQueueMaxItems = 4096;  // messages that may wait; more are dropped

// Time code kinds ("SyncType"): 0 MIDI clock, then MTC at 24, 25, 30 drop, 30, 29.97 drop and
// 29.97 frames per second.
enum : int32_t { stMIDIClock = 0, stMTC24 = 1, stMTC25 = 2, stMTC30Drop = 3, stMTC30 = 4, stMTC2997Drop = 5,
                 stMTC2997 = 6 };
extern int32_t SyncType;   // "SyncType"; read at the next start
extern int32_t MTCOffset;  // "MTC offset" in seconds

// The tick the listener hears now (EngineTick time), advanced by the thread.
extern std::atomic<int32_t> MIDITickCounter;
// The last song tick the thread handled.
extern std::atomic<int32_t> LastClockTick;
// Ticks per MIDI clock (24 a beat) and per half beat.
extern std::atomic<int32_t> ClockDivisor;
extern std::atomic<int32_t> HalfBeatTicks;
// The half-beat index in the bar (1 while stopped), and what the sync LED shows (-1 stopped).
extern std::atomic<int32_t> SyncBeatPhase;
extern std::atomic<int32_t> SyncLedState;

// Playback started: the queue is made, the thread runs and in clock mode the sync outputs
// get start, stop and the song position. Nothing without an active or a sync output, while
// the thread runs or while rendering to a file.
void StartMIDIThread();
// Playback stopped: the thread ends, the sync outputs get stop (clock mode), everything
// still queued goes out and the queue is freed.
void StopMIDIThread();
bool MIDIThreadRunning();
// The song position was set to position (ticks): the clock counters start again there (the
// listener's tick from the engine tick and the output latency in ticks), so a jump never
// sends a burst of clocks. The song-position setter then sends the position in song mode.
void ResetMIDIClock(int32_t position, int32_t latencyTicks);

// A plugin's or generator's message at the current engine tick: queued for the thread, or
// sent at once when no thread runs. False when it was dropped (the queue is full).
bool QueueMIDIOut(uint32_t message);
// Sends to every active output whose port is bits 24-31 (through its linked surface device
// when it has one). Callers hold MIDIDeviceLock for reading.
void SendToMIDIPort(uint32_t message);
// Sends every queued message due at tick or before, in queue order, stopping at the first
// one not yet due. The caller holds MIDIDeviceLock.
void FlushMIDIOutQueue(int32_t tick);
// In clock mode the sync outputs get the song position in sixteenth notes (0xF2).
void SendSongPositionPointer();
// All notes off (controller 123) on the 16 channels of every open plain MIDI output (a
// surface's output is left alone: its device owns what it shows).
void SendAllNotesOff();

// Tests drive the thread themselves: with this set StartMIDIThread runs no system thread and
// StepMIDIThread runs what one wake-up of the thread does at a play position (ticks,
// negative while precounting; samples from the song's start).
extern bool MIDIThreadStepped;
void StepMIDIThread(double playTicks, double playSamples);

}  // namespace kw
