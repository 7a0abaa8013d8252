// The mixer tracks' part of a sub-block: one track's processing, the tracks in processing
// order, their buffers and the output hooks the output drivers install.
#pragma once

#include <cstdint>

namespace kw {

class TLocalRenderer;

// One sub-block of track index with a renderer's scratch memory (inside the mixer lock).
void ProcessMixerTrack(TLocalRenderer& renderer, int32_t index);
// Every track of the processing order on one renderer.
void ProcessMixerInOrder(TLocalRenderer& renderer);
// The inserts that produced output in this sub-block get their input zeroed.
void ClearActiveInserts();
// Every sample of frames stereo frames lies within +-1e-6.
bool AllSilent(const float* buffer, int32_t frames);
// Frames of the master's input buffer (the whole output buffer).
int32_t MasterBufferFrames();
void FreeMixBuffers();
// Every renderer of the engine to a capacity (the engine's part of GrowMixBuffers).
void ResizeRenderers(int32_t frames);
// Frames of stereo floats converted to the disk format code: 0 16-bit (4 bytes a frame),
// 1 24-bit saturated (6), 2 float (8), 3 float x 32768 (8). The bytes written.
int64_t ConvertRecordingFrames(const float* src, void* dst, int32_t frames, int32_t format);

// Output hooks: the first track of a hardware output copies into its output buffer; later
// tracks of the same output add into the first one's.
void CopyToOutputBuffer(int32_t track);
void AddToOutputTrack(int32_t track);

}  // namespace kw
