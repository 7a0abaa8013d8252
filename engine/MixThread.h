// The mixing engine's render entry and the globals its render advances: one call of
// RenderSongBlock renders the song from the render position up to an end position into the
// master track's output buffer, cut into sub-blocks that never cross a tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace kw {

class TAudioRenderer;
class TLocalRenderer;
class TChannel;

extern int32_t EngineBlockFrames;  // the engine's buffer length in frames
// The render position: frames rendered since the engine started; never reset by song
// jumps (it wraps round as an unsigned number).
extern int32_t SampleCounter;
extern double TickSampleOrigin;    // SampleCounter at which the current song tick began
extern int32_t LoopLengthTicks;    // length of the pattern loop that pattern mode repeats
extern int32_t PrecountTicks;      // precount ticks still to run, -1 when none

// The clock of the current sub-block.
extern int32_t BlockStartPos;      // SampleCounter at the start of the sub-block
extern int32_t BlockFrames;        // frames of the sub-block
extern double PrevTickPos, NextTickPos;  // fractional frame positions of the last and next tick
extern int32_t NextTickFrame;      // NextTickPos rounded (to 8 frames with AlignTickLength)
// +1 at every tick, also while stopped and precounting: the time of queued notes and voices.
extern int32_t EngineTick;
extern bool TickDue;               // the current sub-block starts with a tick
extern bool AlignTickLength;       // ticks start on multiples of 8 frames
extern int32_t MixCapacity;        // frames each track buffer holds: largest sub-block + 32
extern float* MixBufferBase;       // the one allocation of the track buffers; the master output
extern bool ThreadedVoices;        // voices render as jobs on the thread bank (on by default)
extern bool ThreadedMixing;        // mixer tracks run in layers on the thread bank
extern bool MetronomeOn;
extern TChannel* MetronomeChannel;  // engine/MetronomeChannel makes it
// The transport effects the audio thread reads in every block: a timed tempo nudge (the
// catch-up of a resync) and the output's fade back in after a mute.
extern std::atomic<int32_t> TempoNudgeTicks;
extern std::atomic<float> FadeInPos, FadeInStep, MasterFadeFactor;
extern float MasterGainStart, MasterGainStep;  // the master output's ramp of this sub-block
extern float MasterGain;           // the master gain the smoother reached
extern int32_t RenderedBlocks;     // sub-blocks rendered since the engine started

// Creates the mixing engine (pools, buffers, renderers) and frees it. The main window's
// creation calls the first, its shutdown the second.
void CreateMixingEngine();
void FreeMixingEngine();
bool MixingEngineExists();
// The audio thread's renderer: the mixing rate and the scratch memory of the tracks and
// voices processed on the audio thread itself.
TLocalRenderer& MainRenderer();
// The load-time row of the mixing engine: the mixer tracks' creation defaults, and their
// release at unload.
void InitMixThreadUnit();
void DoneMixThreadUnit();
// Sizes the engine's buffers to EngineBlockFrames again (never from the audio thread).
void ResizeEngineBuffers();
// Track buffers for sub-blocks of frames: reallocated, the master's frames kept; the
// master output pointer returns to the start with resetMaster.
void GrowMixBuffers(int32_t frames, bool resetMaster);

// Renders the song from SampleCounter up to endSample and leaves SampleCounter there; the
// frames are in the master track's Buffer from its start. Called inside the mixer lock.
// While rendering offline it returns after the first sub-block that began with a tick.
void RenderSongBlock(int32_t endSample);
// The master track's output hook: the master gain ramp over its buffer.
void MasterPostProcess(int32_t track);
// The same ramp over any buffer of the sub-block (the output pairs' writers).
void MasterPostProcessBuffer(float* buffer);
// Render-load measurement around each output buffer (engine/AudioOutput.cpp).
void BeginRenderTiming();
void MeasureRenderLoad();
// Feeds the master output block to the master meter (clip flags: bit 0 left, bit 1 right)
// and the scope capture.
void UpdateOutputMeters(int32_t frames, int32_t clipFlags = 0);

}  // namespace kw
