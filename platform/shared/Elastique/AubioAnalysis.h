// The analysis half of Elastique.so over aubio: the tempo and beat tracker and the pitch
// analyser the engine binds by their entry names. Both take the audio block by block as the
// engine feeds it (split channels of 32-bit floats) and analyse its mono mix.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/shared/Elastique/ElastiqueApi.h"

namespace kw::elastique {

// aubio's beat tracker over the fed audio. Beats are frames of the fed stream; those before
// the first beat aubio reports (it needs a few seconds to lock on) are laid back from it at
// the beat period found, so a short loop fed again and again still has its first beats.
class TAubioTempoTracker final : public TTempoTracker {
 public:
  // Null for values aubio cannot run with.
  static TAubioTempoTracker* Create(int32_t rate, int32_t channels);
  ~TAubioTempoTracker();

  void Release() override { delete this; }
  void Process(float* const* channels, int32_t frames) override;
  void Finish(int32_t reserved) override;
  int32_t HasFirstEstimate() override;
  double GetFirstEstimate() override;
  void ComputeBeats(float threshold, int32_t a, int32_t b, int32_t c) override;
  int32_t GetBeatCount() override;
  // The bar's first beat: of the beatsPerBar phases of the beat list, the one whose beats
  // are the loudest.
  int32_t GetDownbeatIndex(int32_t beatsPerBar) override;
  void GetBeat(TTrackerBeat& beat, int32_t index) override;

  // The frames of a hop (the tracker's step) at the rate.
  static int32_t HopFrames(int32_t rate);

 private:
  TAubioTempoTracker(int32_t rate, int32_t channels);
  void Step();
  // The loudest hop around a frame.
  float AccentAt(int64_t frame) const;

  int32_t fRate, fChannels, fHop;
  struct TAubio;
  TAubio* fAubio = nullptr;
  int32_t fFill = 0;
  double fSquares = 0;
  int64_t fFed = 0;
  bool fFinished = false;
  std::vector<int64_t> fFound;   // beats as aubio reported them
  std::vector<float> fLevels;    // RMS level of every hop
  std::vector<TTrackerBeat> fBeats;
};

class TAubioPitchMarks final : public TPitchMarks {
 public:
  void Release() override { delete this; }
  void SetBlockSize(int32_t frames) override { BlockSize = frames; }
  int32_t BlockSize = 8192;
};

// aubio's pitch follower over the fed audio. Its notes are semitones on a scale where MIDI
// note n is n + 12; Analyse cuts the voiced stretches into segments of one note each, weighted
// by their length; the tuning is how far the voiced pitches lie from whole notes, on average.
class TAubioPitchAnalyser final : public TPitchAnalyser {
 public:
  static TAubioPitchAnalyser* Create(float rate, int32_t channels);
  ~TAubioPitchAnalyser();

  void Release() override { delete this; }
  void Process(float* const* channels, int32_t frames) override;
  int32_t Analyse() override;
  int32_t GetSegments(const TPitchSegment** segments) override;
  double GetTuning() override { return fTuning; }

  // The analyser's note of a MIDI note number.
  static constexpr double kScaleOffset = 12;

 private:
  TAubioPitchAnalyser(float rate, int32_t channels);
  void Step();

  int32_t fChannels, fHop, fWindow;
  struct TAubio;
  TAubio* fAubio = nullptr;
  int32_t fFill = 0;
  double fSquares = 0;
  struct THop {
    float Pitch = 0;  // MIDI note, 0 when unvoiced
    float Confidence = 0;
    float Level = 0;  // RMS
  };
  std::vector<THop> fHops;
  std::vector<TPitchSegment> fSegments;
  double fTuning = 0;
};

}  // namespace kw::elastique
