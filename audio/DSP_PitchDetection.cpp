/*
 * Runs a sample through an external pitch analyser and turns the segments it returns into one main
 * pitch and, on request, named regions. The constructor creates the marks and the analyser;
 * Analyse feeds the audio and stores segments and tuning in the object; Apply then reads them.
 * Apply needs a successful Analyse first, or it returns -1 and leaves the sample untouched.
 */
#include "audio/DSP_PitchDetection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/ChannelBlockReader.h"
#include "audio/ElastiqueBindings.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/SysTools.h"

namespace kw {

namespace {

constexpr int32_t kBlockFrames = 8192;

}  // namespace

TPitchDetector::TPitchDetector(TWAVSample* sample) : Source(sample) {
  if (!sample) return;
  PitchMarks = CreatePitchMarks();
  if (!PitchMarks) return;
  PitchMarks->SetBlockSize(kBlockFrames);
  Analyser = CreatePitchAnalyser(PitchMarks, sample->Channels, static_cast<float>(sample->SampleRate));
}

TPitchDetector::~TPitchDetector() {
  // The analyser was created on the marks, so it is released before them.
  if (Analyser) Analyser->Release();
  if (PitchMarks) PitchMarks->Release();
}

void TPitchDetector::Feed() {
  TWAVSample& s = *Source;
  // The last block is given whole: silence after the sample's end, never an older block.
  TChannelBlockReader reader(s, kBlockFrames);
  const bool report = static_cast<bool>(ThreadProgress.OnProgress);
  int32_t pos = 0, nextReport = 0;
  while (pos < s.Length) {
    const int32_t n = std::min(s.Length - pos, kBlockFrames);
    float* const* channels = reader.Read(pos, n);
    pos += n;
    Analyser->Process(channels, kBlockFrames);
    if (report && pos >= nextReport) {
      // Capping at the length makes the final block report too, however short it is.
      nextReport = std::min(nextReport + 65536, s.Length);
      DoProgress(this, pos, s.Length);
    }
  }
}

float TPitchDetector::Detect(int32_t mode) {
  Analyse();
  return Apply(mode);
}

bool TPitchDetector::Analyse() {
  Segments = nullptr;
  SegmentCount = 0;
  fAnalysed = false;
  if (!Analyser || !Source) return false;
  ResetFPU();
  SetSSEFlushToZero();
  Feed();
  ThreadProgress.Caption = "Computing segments...";
  DoProgress(this, 0, 0);
  if (Analyser->Analyse() == 0) {
    fAnalysed = true;
    Tuning = static_cast<float>(Analyser->GetTuning());
    SegmentCount = std::max(Analyser->GetSegments(&Segments), 0);
    // A count without an array becomes 0, so no loop here dereferences null.
    if (!Segments) SegmentCount = 0;
  }
  ResetFPU();
  SetSSEFlushToZero();
  // Same rounding and range as in Apply, so true means Apply will find a usable segment.
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const int32_t note = RoundClampInt32(Segments[i].Pitch);
    if (note >= 0 && note <= 127) return true;
  }
  return false;
}

float TPitchDetector::Apply(int32_t mode) {
  float result = -1.0f;
  if (!fAnalysed || !Source) return result;
  TWAVSample& s = *Source;
  // Old regions go even if no segment qualifies; callers wanting to avoid that check Analyse's
  // result first.
  if (mode == 1) s.ClearRegions(kAllButLoop);
  int32_t bestWeight = -1;
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const elastique::TPitchSegment& segment = Segments[i];
    const int32_t note = RoundClampInt32(segment.Pitch);
    if (note < 0 || note > 127) continue;
    if (mode == 1) {
      // Named as the note the middle note of the segment would be (the analyser's scale is
      // 12 above the note numbers), counted from C of octave -100, whatever tuning the
      // analyser reports.
      const int64_t g = int64_t(RoundClampInt32(segment.Pitch - Tuning)) - 12 + 1200;
      // Floor division, so negative g still gives an index of 0..11: pitch 60 with tuning 0 gives
      // g = 1248, octave 104, index 0, suffix "4".
      const int64_t octave = g >= 0 ? g / 12 : (g - 11) / 12;
      s.AddRegion(std::string(NoteNames[g - octave * 12]) + std::to_string(octave - 100), segment.FirstFrame,
                  segment.LastFrame);
    }
    // Strictly greater: of equal weights the earliest segment wins.
    if (segment.Weight > bestWeight) {
      bestWeight = segment.Weight;
      result = segment.Pitch;
    }
  }
  // Without a usable segment this is -13, still negative.
  return result - 12;
}

}  // namespace kw
