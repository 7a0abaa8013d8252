// The interface of the time-stretching library "Elastique.so": the objects its entry points
// create and the entry points' signatures. The engine binds the entries by name at run time
// (audio/ElastiqueBindings) and reaches every object only through these interfaces.
//
// Frames are 32-bit float, one array per channel ("split" buffers). Objects are freed by
// their Release, never by delete.
#pragma once

#include <cstdint>

namespace kw::elastique {

// A time-stretching and pitch-shifting engine for one stream. Output frame 0 lines up with
// input frame 0: the engine's own delay and buffering stay inside.
class TStretcher {
 public:
  virtual void Release() = 0;
  // Consumes inFrames frames of `input` and writes exactly BlockSize frames into `output`.
  // The two may be the same arrays; each holds at least max(inFrames, BlockSize) frames.
  virtual void Process(float* const* input, int32_t inFrames, float* const* output) = 0;
  // Frames the next Process should be given so that its BlockSize frames are ready; 0 when
  // they are ready already.
  virtual int32_t InputFramesNeeded() = 0;
  // Ready for a new stream (factors and formant settings are kept).
  virtual void Reset() = 0;
  // After the last Process: writes up to BlockSize of the remaining frames into `output`
  // and returns their number; 0 when nothing remains.
  virtual int32_t Flush(float* const* output) = 0;
  virtual void SetFormantFactor(float factor) = 0;
  // Above 0 keeps the formants where they are while the pitch moves; 0 lets them move.
  virtual void SetFormantOrder(int32_t order) = 0;
  // Stretch: output length / input length; *pitch: frequency factor. reserved: 0 or -1.
  virtual void SetFactors(float stretch, const float* pitch, int32_t reserved) = 0;
  // state -1 while a stretch envelope runs above 6, 0 when it is back at 6 or below.
  virtual void SetEnvelopeAbove6(int32_t state, int32_t reserved) = 0;
  // Before a stream: nonzero when its pitch factor will change while it runs, 0 (the default)
  // when it holds still. A moving pitch takes a path that keeps every change free of clicks and
  // costs more; a still one is spared it. Kept for the following streams, like the factors.
  virtual void SetPitchMoves(int32_t moves) = 0;

 protected:
  ~TStretcher() = default;
};

// One beat of a tracker's beat list.
struct TTrackerBeat {
  int32_t Position = 0;  // frame of the source
  float Tempo = 0;       // BPM at that beat
  int32_t Reserved[2] = {};
};

// A tempo and beat tracker fed with a whole recording.
class TTempoTracker {
 public:
  virtual void Release() = 0;
  // Consumes 1 .. 16384 frames.
  virtual void Process(float* const* channels, int32_t frames) = 0;
  virtual void Finish(int32_t reserved) = 0;
  virtual int32_t HasFirstEstimate() = 0;
  virtual double GetFirstEstimate() = 0;  // BPM; 0 none
  virtual void ComputeBeats(float threshold, int32_t a, int32_t b, int32_t c) = 0;
  virtual int32_t GetBeatCount() = 0;
  virtual int32_t GetDownbeatIndex(int32_t beatsPerBar) = 0;
  virtual void GetBeat(TTrackerBeat& beat, int32_t index) = 0;

 protected:
  ~TTempoTracker() = default;
};

// The pitch marks a pitch analyser works with.
class TPitchMarks {
 public:
  virtual void Release() = 0;
  virtual void SetBlockSize(int32_t frames) = 0;

 protected:
  ~TPitchMarks() = default;
};

// One pitch segment as the analyser returns it (28 bytes).
#pragma pack(push, 1)
struct TPitchSegment {
  float Pitch = 0;  // semitones on the analyser's note scale
  int32_t Reserved0 = 0;
  int32_t Weight = 0;  // the segment with the largest weight is the main one
  int32_t FirstFrame = 0;
  int32_t LastFrame = 0;
  int32_t Reserved1[2] = {};
};
#pragma pack(pop)
static_assert(sizeof(TPitchSegment) == 28);

class TPitchAnalyser {
 public:
  virtual void Release() = 0;
  // Consumes one block of the pitch marks' block size.
  virtual void Process(float* const* channels, int32_t frames) = 0;
  // 0 when segments are available.
  virtual int32_t Analyse() = 0;
  // Points `segments` at the analyser's own array; returns its length.
  virtual int32_t GetSegments(const TPitchSegment** segments) = 0;
  virtual double GetTuning() = 0;  // semitones

 protected:
  ~TPitchAnalyser() = default;
};

// The entry points, by their export names.
extern "C" {
// "ElPro_CreateInstance": the second generation; null when it refuses.
using TElProCreateInstance = TStretcher* (*)(int32_t blockSize, int32_t channels, float rate, int32_t mode);
// "ElProV3_CreateInstance": the third generation; `fixed` is 0.1.
using TElProV3CreateInstance = TStretcher* (*)(int32_t blockSize, int32_t channels, float rate, int32_t mode,
                                               float fixed);
// "Auftakt_CreateInstance".
using TAuftaktCreateInstance = TTempoTracker* (*)(int32_t rate, int32_t channels);
// "SolPitchAn_CreatePitchMarks" and "SolPitchAn_CreateInstance".
using TSolPitchAnCreatePitchMarks = TPitchMarks* (*)();
using TSolPitchAnCreateInstance = TPitchAnalyser* (*)(TPitchMarks* marks, float rate, int32_t channels);
}

}  // namespace kw::elastique
