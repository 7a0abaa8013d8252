// The offline renderer: the song (or the current pattern) rendered as fast as the machine
// allows into a WAV file of the master or one per mixer track, an MP3 file, an Ogg Vorbis
// file and a Standard MIDI File of what plugins send. A thread of its own drives the render
// step with RenderingOffline set; every sub-block reaches the files through the output hook
// of the master and of each track that writes a file. RenderingToFile (core/EngineState) is
// set from the start to the end of a render.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/RenderChoices.h"

namespace kw {

class TDSPPlugin;

// Counters of the running (or last) render.
extern int32_t RenderStartFrame;    // SampleCounter when writing began
extern int32_t RenderedFrames;      // frames written through the master
extern int32_t RenderedSongFrames;  // of those, while the song played
extern int32_t RenderStartTick;     // EngineTick when the render started
extern uint8_t RenderMIDI;          // 0 off, 1 requested, 2 running
extern bool RenderInBackground;
extern bool RenderSliceMarkers;     // "Save slice markers": every voice start marks a slice

struct TSliceMarker {
  uint32_t Position = 0;  // frames from RenderStartFrame
  int32_t Length = -1;    // -1 until the next marker
  std::string Name;
  char Kind[4] = {'b', 'e', 'a', 't'};  // "beat" note starts, "rgn " song markers, "none" removed
  int32_t CueId = 0;
  bool IsKind(const char* kind) const { return Kind[0] == kind[0] && Kind[1] == kind[1] && Kind[2] == kind[2] && Kind[3] == kind[3]; }
};
extern std::vector<TSliceMarker> SliceMarkers;

// Starts the render for the choices: the files opened, the engine prepared, the render
// thread running. False (nothing rendered, the streams closed) when a file or the encoder
// cannot be set up; the reason was shown.
bool StartRender(const TRenderChoices& choices);
// The render thread is running.
bool RenderThreadRunning();
// Ends the render after the current block; the files are finished normally, or with
// discard deleted as a failed render's are (an interrupted program). Any thread.
void AbortRender(bool discard = false);
// On the GUI thread once the render thread ended: the files finished, the engine restored.
// False when a file was not written whole (the reason was shown).
bool FinishRender();
// StartRender, then the GUI queue drained until the thread ends, then FinishRender. False
// when it did not start or a file failed.
bool RunRender(const TRenderChoices& choices);

// When the last render started (StartRender), finished its first block on the render thread
// and ended its loop; the debug log gets the figures at the finish.
struct TRenderTimes {
  std::chrono::steady_clock::time_point Start, FirstBlock, End;
};
const TRenderTimes& LastRenderTimes();

// The render's status on the GUI thread (the refresh kind RenderStatus, asked for at the
// start, a few times a second while it runs and at the end). Until the main window draws its
// caption and progress, the console presenter writes the progress to standard error: the
// percentage and the rendered time against the song's length, one line rewritten in place on
// a terminal, plain lines otherwise, the last one at the end of the render.
using TRenderStatusPresenter = void (*)();
void SetRenderStatusPresenter(TRenderStatusPresenter presenter);  // nullptr: the console one
void ShowRenderStatus();
// The running render's progress: ticks played and the range's length in ticks.
void RenderProgress(int32_t& done, int32_t& total);

// The render step at the range end in pre-roll (and StartRender without wrapping).
void SongEndReached();
// A slice marker at the current frame (note starts "beat", song markers "rgn ").
void AddSliceMarker(const std::string& name, const char* kind);
// Stops every track's recording and frees the MP3, Ogg and MIDI streams (a failed start).
void CloseRenderStreams();

// A plugin's MIDI message (the host object's MIDI output, first in line after the other
// plugins' inputs): while rendering to a file it goes to the sending channel's track of the
// MIDI file at its song tick (from the first tick the file holds), or nowhere. True while
// rendering to a file: the host and the MIDI ports then get nothing.
bool RenderMIDIOut(const TDSPPlugin* sender, uint32_t message);

// Split names: the target without extension + "_" + the track's name as a valid file name,
// made unique (case-blind) among the names already given ("_2", "_3", ...).
std::string SplitTrackFileName(const std::string& base, const std::string& trackName,
                               std::vector<std::string>& taken);

}  // namespace kw
