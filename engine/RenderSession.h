// The offline renderer's own state between its start and its finish: the open streams and
// encoders, the per-track trim and silence counters and what the engine had before. Shared
// by the renderer's start and finish (OfflineRender.cpp), its output hook and thread
// (RenderOutput.cpp) and its WAV chunks (RenderChunks.cpp); no one else reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/LameEnc.h"
#include "audio/mt19937.h"
#include "core/Stream.h"
#include "engine/FXTrack.h"
#include "engine/OfflineRender.h"
#include "engine/RenderChoices.h"
#include "song/MidiStream.h"

namespace kw {

class TDSPPlugin;

// The 16-bit copy's dither of one track: its own generator (tracks run on several workers)
// and, per channel, the last random and the last two quantization errors.
struct TDitherState {
  Tmt19937 Random{1};
  uint32_t Last[2] = {0, 0};
  double Errors[2][2] = {{0, 0}, {0, 0}};
};

struct TRenderTrack {
  bool Writes = false;             // the master, or a track with a recording stream
  int32_t PendingSilence = 0;      // frames before the track first sounded; -1 once writing
  int32_t Skip = 0;                // latency frames still to drop at the start
  int32_t Tail = 0;                // frames still to write after the song stopped
  int32_t Latency = 0;             // the track's trim
  TTrackPostProc DefaultHook = nullptr;
  // The track's own copy of a sub-block (or its silence) and its converted frames: tracks of
  // one mixer layer run their hooks on several workers at once.
  std::vector<float> Scratch;
  std::vector<int16_t> Copy16;    // the 16-bit copy of a sub-block
  std::unique_ptr<TDitherState> Dither;  // with "Dithering" chosen
};

// How "Leave remainder" ended when its voices did not: the master stayed silent, or the
// longest tail passed.
enum class TTailCut { None, Silent, Longest };
// The master's silence that ends a left remainder even while voices still play.
constexpr double kSilentTailMs = 2000;

struct TRenderSession {
  TRenderChoices Choices;
  bool Active = false;             // between a successful start and the finish
  bool Wrapping = false;           // "Wrap remainder": pre-roll until the range end
  std::string MP3FileName;
  std::unique_ptr<TStream> MP3File;
  TLameStream Lame = nullptr;
  uint32_t ChunkValues = 0;        // 16-bit values per encoder chunk
  std::vector<uint8_t> MP3Input, MP3Output;
  uint32_t MP3InputFill = 0;       // bytes
  void* Ogg = nullptr;
  std::unique_ptr<TMidiStream> Midi;
  std::vector<std::pair<const TDSPPlugin*, TMidiTrack*>> MidiTracks;
  int32_t MidiOriginTick = 0;      // EngineTick of the song's first tick in the MIDI file
  TRenderTrack Tracks[kMixerTrackCount];
  int32_t BaseNote = 60;           // the trigger note of the first slice marker
  std::string Failure;             // the first write that failed (render thread)
  int64_t LeftFrames = 0;          // frames written of a left remainder after the song stopped
  int32_t SilentFrames = 0;        // of those, the master's silent frames in a row
  int64_t MaxTailFrames = 0;
  int32_t SilentTailFrames = 0;
  TTailCut TailCut = TTailCut::None;
  std::thread Thread;
  std::atomic<bool> ThreadDone{true};
  std::atomic<bool> AbortRequested{false};  // any thread; the render thread ends its loop
  std::atomic<bool> Discard{false};         // the abort deletes the files
  int32_t RangeTicks = 1;                   // the length the progress counts against
  TRenderTimes Times;                       // FirstBlock and End written by the render thread
  // The engine before the render.
  bool Metronome = false;
  bool AlignTicks = false;
  int32_t SongModeBefore = 0;
  int32_t BlockFramesBefore = 0;
  bool OutputWasOpen = false;
  bool OfflineBefore = false;
  std::vector<int32_t> Polyphony;
  uint8_t QualityBefore = 0;
  std::vector<TDSPPlugin*> ProcessModeHolders;
};

extern TRenderSession Session;

// The output hook of the master and of each track that writes a file.
void WriteRenderOutput(int32_t track);
// Stereo f32 frames to 16-bit with triangular dither from two successive randoms and the
// last two quantization errors fed back, per channel (the session's dither state).
void DitherTo16(TDitherState& state, const float* source, int16_t* target, int32_t frames);
// The render thread's body.
void RenderLoop();
// A write failure of the render thread (the first is kept).
void RenderWriteFailed(const std::string& text);
// The chunks after the audio of a finished track recording.
void WriteRenderChunks(int32_t track, TStream& stream);
// The slice markers' lengths and removals once the render ended; the base note of "tlst".
int32_t SettleSliceMarkers();

}  // namespace kw
