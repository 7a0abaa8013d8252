/*
 * Feeds a sample block by block to the library's tempo tracker and turns the beats it returns into
 * a tempo and markers. Analyse runs the tracker and stores the number of beats; Apply reads the
 * beats back from the same tracker, so it has to come after Analyse and while the detector lives.
 * The floating-point state is set again around the library work, before feeding and after the
 * results are taken.
 */
#include "audio/DSP_TempoDetection2.h"

#include <algorithm>
#include <cstdio>

#include "audio/ChannelBlockReader.h"
#include "audio/ElastiqueBindings.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/SysTools.h"

namespace kw {

namespace {

constexpr int32_t kFeedFrames = 16384;

}  // namespace

TTempoDetector::TTempoDetector(TWAVSample* sample) : Source(sample) {
  if (sample) Tracker = CreateAufTaktTracker(RoundClampInt32(sample->SampleRate), sample->Channels);
}

TTempoDetector::~TTempoDetector() {
  if (Tracker) Tracker->Release();
}

void TTempoDetector::Detect(int32_t mode) {
  if (Analyse() > 0) Apply(mode);
}

int32_t TTempoDetector::Analyse() {
  // Cleared first, so that an early return leaves Apply with nothing to write.
  fBeatCount = 0;
  if (!Tracker || !Source) return 0;
  ResetFPU();
  SetSSEFlushToZero();
  Feed();
  Tracker->ComputeBeats(40.0f, 0, 0, 0);
  fBeatCount = std::max(Tracker->GetBeatCount(), 0);
  ResetFPU();
  SetSSEFlushToZero();
  return fBeatCount;
}

void TTempoDetector::Feed() {
  TWAVSample& s = *Source;
  TChannelBlockReader reader(s, kFeedFrames);
  const bool report = static_cast<bool>(ThreadProgress.OnProgress);
  int32_t pos = 0, nextReport = 0;
  int64_t fed = 0;
  bool ready = false;
  while (pos < s.Length) {
    const int32_t n = std::min(s.Length - pos, kFeedFrames);
    float* const* channels = reader.Read(pos, n);
    pos += n;
    Tracker->Process(channels, n);
    if (!ready && Tracker->HasFirstEstimate() != 0) {
      ready = true;
      const double estimate = Tracker->GetFirstEstimate();
      if (estimate != 0 && report) {
        char text[64];
        std::snprintf(text, sizeof text, "First estimation: %.3f BPM", estimate);
        ThreadProgress.Caption = text;
      }
    }
    if (report && pos >= nextReport) {
      // Capped at the length, so the block that ends the sample is reported too.
      nextReport = std::min(nextReport + 131072, s.Length);
      DoProgress(this, pos, s.Length);
    }
    // A short sample goes in again until the tracker has an estimate or a minute has passed.
    if (pos == s.Length && !ready) {
      // With a 20 s sample and no estimate, fed reaches 20 s and 40 s and the sample restarts; at
      // 60 s the test fails, pos stays at the end and the loop stops after three passes.
      fed += pos;
      if (fed < s.MsToSamples(60000)) {
        pos = 0;
        nextReport = 0;
      }
    }
  }
  Tracker->Finish(0);
}

void TTempoDetector::Apply(int32_t mode) {
  const int32_t count = fBeatCount;
  if (!Tracker || !Source || count < 1) return;
  TWAVSample& s = *Source;
  const int32_t downbeat = Tracker->GetDownbeatIndex(4);
  if (mode == 2) s.ClearRegions(kAllButLoop);
  double sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    elastique::TTrackerBeat beat;
    Tracker->GetBeat(beat, i);
    // Added before the range test: a beat outside the sample gets no marker but still counts in
    // the mean, which divides by the full count.
    sum += beat.Tempo;
    if (beat.Position < 0 || beat.Position >= s.Length) continue;
    if (mode == 2 && i >= downbeat) {
      // Beats are numbered from the downbeat in fours: j = 5 gives "002:02", and j = 4 gives
      // "002:01", a bar start.
      const int32_t j = i - downbeat;
      const std::string name = IntToStrPad(j / 4 + 1, 3, '0') + ":" + IntToStrPad(j % 4 + 1, 2, '0');
      const int index = s.AddRegion(name, beat.Position, kRegionNoEnd);
      if (j % 4 == 0) s.Regions[size_t(index)].RegionType = kRegionDownbeat;
    } else if (mode == 3 && i == downbeat) {
      s.SetDownbeat(beat.Position);
    }
  }
  s.Tempo = sum / count;
  s.TempoSync = true;
  s.TempoAuto = false;
  ResetFPU();
  SetSSEFlushToZero();
}

}  // namespace kw
