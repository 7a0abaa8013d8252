// The mixing engine's render entry and the globals its render advances. The render itself
// (voices, mixer tracks, routing) fills in RenderSongBlock; until then a block is silence.
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

class TAudioRenderer;

extern int32_t EngineBlockFrames;  // the engine's buffer length in frames
extern int32_t SampleCounter;      // frames rendered since the engine started
extern double TickSampleOrigin;    // SampleCounter at which the current song tick began
extern int32_t LoopLengthTicks;    // length of the pattern loop that pattern mode repeats
extern int32_t PrecountTicks;      // length of the running precount, -1 when none

// Creates the mixing engine (mixer tracks and their buffers) and frees it. The main window's
// creation calls the first, its shutdown the second.
void CreateMixingEngine();
void FreeMixingEngine();
bool MixingEngineExists();
// The engine's main renderer: the mixing rate and the scratch memory of the GUI-time set-ups
// (EQ coefficients, meters) and of the tracks processed on the audio thread itself.
TAudioRenderer& MainRenderer();
// The load-time row of the mixing engine: the mixer tracks' creation defaults, and their
// release at unload.
void InitMixThreadUnit();
void DoneMixThreadUnit();
// Sizes the engine's buffers to EngineBlockFrames again (never from the audio thread).
void ResizeEngineBuffers();

// Renders the song from SampleCounter up to endSample and leaves SampleCounter there.
// Called inside the mixer lock; at most EngineBlockFrames frames at a time.
void RenderSongBlock(int32_t endSample);
// The master track's last processing step: its main volume and the hand-over to the output
// stage. The render core fills this in; until then the output reads the master's buffer
// after the block.
void MasterPostProcess(int32_t track);
// Render-load measurement around a host block.
void BeginRenderTiming();
void MeasureRenderLoad();
// Feeds the master output block to the output meter.
void UpdateOutputMeters(int32_t frames);

}  // namespace kw
