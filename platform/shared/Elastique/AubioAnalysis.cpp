#include "platform/shared/Elastique/AubioAnalysis.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace kw::elastique {

namespace {

// The tempo range a beat period is searched in, in beats per minute.
constexpr double kSlowestTempo = 60, kFastestTempo = 200;
// Periods near this tempo are preferred (the spread is in octaves), so that a beat and its
// half or double are told apart.
constexpr double kLikelyTempo = 120, kTempoSpread = 1.0;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The frames of an analysis step at a rate: 256 at 44.1 kHz, doubled above 60 kHz.
int32_t StepFrames(double rate, int32_t base) { return rate > 60000 ? 2 * base : base; }

// The mono mix of a block into the hop buffer, with the running sum of its squares; step runs
// on every full hop.
template <class TStep>
void FeedMono(float* const* channels, int32_t frames, int32_t channelCount, fvec_t* hop, int32_t hopFrames,
              int32_t& fill, double& squares, TStep step) {
  const float scale = 1.0f / float(channelCount);
  for (int32_t i = 0; i < frames; ++i) {
    float v = 0;
    for (int32_t c = 0; c < channelCount; ++c) v += channels[c][i];
    v *= scale;
    hop->data[fill++] = v;
    squares += double(v) * v;
    if (fill == hopFrames) step();
  }
}

}  // namespace

// ---- the tempo and beat tracker --------------------------------------------------------------

struct TAubioTempoTracker::TAubio {
  aubio_onset_t* Onset = nullptr;
  fvec_t* In = nullptr;
  fvec_t* Out = nullptr;
  ~TAubio() {
    if (Onset) del_aubio_onset(Onset);
    if (In) del_fvec(In);
    if (Out) del_fvec(Out);
  }
};

int32_t TAubioTempoTracker::HopFrames(int32_t rate) { return StepFrames(rate, 256); }

TAubioTempoTracker* TAubioTempoTracker::Create(int32_t rate, int32_t channels) {
  if (rate < 1000 || rate > 1000000 || channels < 1 || channels > 8) return nullptr;
  auto* t = new (std::nothrow) TAubioTempoTracker(rate, channels);
  if (t && !t->fAubio) {
    delete t;
    return nullptr;
  }
  return t;
}

TAubioTempoTracker::TAubioTempoTracker(int32_t rate, int32_t channels)
    : fRate(rate), fChannels(channels), fHop(HopFrames(rate)) {
  auto* a = new (std::nothrow) TAubio;
  if (!a) return;
  a->Onset = new_aubio_onset("hfc", uint_t(4 * fHop), uint_t(fHop), uint_t(rate));
  a->In = new_fvec(uint_t(fHop));
  a->Out = new_fvec(1);
  if (!a->Onset || !a->In || !a->Out) {
    delete a;
    return;
  }
  fAubio = a;
}

TAubioTempoTracker::~TAubioTempoTracker() { delete fAubio; }

void TAubioTempoTracker::Process(float* const* channels, int32_t frames) {
  if (fFinished || !channels || frames < 1) return;
  FeedMono(channels, frames, fChannels, fAubio->In, fHop, fFill, fSquares, [this] { Step(); });
}

void TAubioTempoTracker::Step() {
  aubio_onset_do(fAubio->Onset, fAubio->In, fAubio->Out);
  if (fAubio->Out->data[0] != 0) fFound.push_back(int64_t(aubio_onset_get_last(fAubio->Onset)));
  fLevels.push_back(float(std::sqrt(fSquares / fHop)));
  fFed += fFill;
  fFill = 0;
  fSquares = 0;
}

void TAubioTempoTracker::Finish(int32_t) {
  if (fFinished) return;
  if (fFill > 0) {
    std::fill(fAubio->In->data + fFill, fAubio->In->data + fHop, 0.f);
    const int32_t real = fFill;
    fFill = fHop;
    Step();
    fFed -= fHop - real;
  }
  fFinished = true;
}

namespace {

// The onsets as a train of pulses on the hop grid, each as strong as the hop's level.
std::vector<double> PulseTrain(const std::vector<int64_t>& onsets, const std::vector<float>& levels, int32_t hop) {
  std::vector<double> train(levels.size(), 0.0);
  for (int64_t f : onsets) {
    const size_t h = size_t(std::max<int64_t>(f, 0) / hop);
    if (h >= train.size()) continue;
    float peak = 0;
    for (size_t k = h; k < std::min(train.size(), h + 4); ++k) peak = std::max(peak, levels[k]);
    train[h] += peak;
  }
  return train;
}

// The beat period in frames that the onsets repeat at most (0 when they do not repeat):
// the pulses' autocorrelation over the tempo range, weighted towards the likely tempo.
double BeatPeriod(const std::vector<double>& train, int32_t hop, int32_t rate) {
  const double hopsPerMinute = 60.0 * rate / hop;
  const size_t shortest = size_t(std::floor(hopsPerMinute / kFastestTempo));
  const size_t longest = std::min(train.size() / 2, size_t(std::ceil(hopsPerMinute / kSlowestTempo)));
  double best = 0;
  size_t bestLag = 0;
  for (size_t lag = std::max<size_t>(shortest, 1); lag <= longest; ++lag) {
    double sum = 0;
    for (size_t i = 0; i + lag < train.size(); ++i) sum += train[i] * train[i + lag];
    // Neighbouring lags share a pulse that falls between two hops.
    for (size_t i = 0; i + lag + 1 < train.size(); ++i) sum += 0.5 * train[i] * train[i + lag + 1];
    const double octaves = std::log2(hopsPerMinute / double(lag) / kLikelyTempo) / kTempoSpread;
    sum *= std::exp(-0.5 * octaves * octaves);
    if (sum > best) {
      best = sum;
      bestLag = lag;
    }
  }
  return bestLag > 0 ? double(bestLag) * hop : 0.0;
}

}  // namespace

int32_t TAubioTempoTracker::HasFirstEstimate() { return GetFirstEstimate() > 0 ? 1 : 0; }

double TAubioTempoTracker::GetFirstEstimate() {
  // Some bars of onsets before the first figure.
  if (fFound.size() < 8) return 0;
  const double period = BeatPeriod(PulseTrain(fFound, fLevels, fHop), fHop, fRate);
  return period > 0 ? 60.0 * fRate / period : 0.0;
}

void TAubioTempoTracker::ComputeBeats(float, int32_t, int32_t, int32_t) {
  fBeats.clear();
  if (fFound.size() < 2) return;
  std::vector<int64_t> onsets = fFound;
  std::sort(onsets.begin(), onsets.end());
  double period = BeatPeriod(PulseTrain(onsets, fLevels, fHop), fHop, fRate);
  if (period <= 0) return;
  // The grid's phase: of the onsets, the one most others fall on a beat from.
  const double tolerance = 0.12;
  int64_t anchor = onsets.front();
  size_t bestHits = 0;
  for (size_t i = 0; i < std::min<size_t>(onsets.size(), 64); ++i) {
    size_t hits = 0;
    for (int64_t o : onsets) {
      const double beats = double(o - onsets[i]) / period;
      if (std::fabs(beats - std::nearbyint(beats)) < tolerance) ++hits;
    }
    if (hits > bestHits) {
      bestHits = hits;
      anchor = onsets[i];
    }
  }
  // The period measured over the whole stream: a line through the onsets that fall on
  // beats, against their beat numbers.
  {
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (int64_t o : onsets) {
      const double beats = double(o - anchor) / period;
      const double k = std::nearbyint(beats);
      if (std::fabs(beats - k) >= tolerance) continue;
      sx += k, sy += double(o), sxx += k * k, sxy += k * double(o), ++n;
    }
    const double d = n * sxx - sx * sx;
    if (n >= 3 && d > 0) {
      const double slope = (n * sxy - sx * sy) / d;
      if (slope > 0.8 * period && slope < 1.25 * period) {
        period = slope;
        anchor = int64_t(std::llround((sy - slope * sx) / n));
      }
    }
  }
  // Beats from the anchor on follow the onsets near the predicted place, the period easing
  // towards the intervals met (a tempo that drifts); before the anchor they keep its period.
  // A beat that falls a little before the stream's start (onsets are placed a few frames off)
  // is its first frame.
  std::vector<int64_t> beats;
  for (double b = double(anchor) - period; b >= -tolerance * period; b -= period)
    beats.push_back(std::max<int64_t>(std::llround(b), 0));
  std::reverse(beats.begin(), beats.end());
  double p = period, at = double(anchor);
  size_t o = 0;
  while (at < double(fFed)) {
    beats.push_back(std::max<int64_t>(std::llround(at), 0));
    const double predicted = at + p;
    while (o < onsets.size() && double(onsets[o]) < predicted - tolerance * p) ++o;
    double next = predicted;
    if (o < onsets.size() && std::fabs(double(onsets[o]) - predicted) < tolerance * p) {
      next = double(onsets[o]);
      p = std::clamp(0.8 * p + 0.2 * (next - at), 0.8 * period, 1.25 * period);
    }
    at = next;
  }
  for (size_t i = 0; i < beats.size(); ++i) {
    TTrackerBeat beat;
    beat.Position = int32_t(std::min<int64_t>(beats[i], INT32_MAX));
    const int64_t interval = i + 1 < beats.size() ? beats[i + 1] - beats[i] : i > 0 ? beats[i] - beats[i - 1] : 0;
    beat.Tempo = float(interval > 0 ? 60.0 * fRate / double(interval) : 60.0 * fRate / period);
    fBeats.push_back(beat);
  }
}

int32_t TAubioTempoTracker::GetBeatCount() { return int32_t(fBeats.size()); }

float TAubioTempoTracker::AccentAt(int64_t frame) const {
  const int64_t h = frame / fHop;
  float peak = 0;
  for (int64_t k = std::max<int64_t>(h - 1, 0); k < std::min<int64_t>(h + 4, int64_t(fLevels.size())); ++k)
    peak = std::max(peak, fLevels[size_t(k)]);
  return peak;
}

int32_t TAubioTempoTracker::GetDownbeatIndex(int32_t beatsPerBar) {
  if (beatsPerBar < 1 || fBeats.empty()) return 0;
  const int32_t n = std::min<int32_t>(beatsPerBar, int32_t(fBeats.size()));
  int32_t best = 0;
  double bestMean = -1;
  for (int32_t phase = 0; phase < n; ++phase) {
    double sum = 0;
    int32_t count = 0;
    for (size_t i = size_t(phase); i < fBeats.size(); i += size_t(beatsPerBar), ++count)
      sum += AccentAt(fBeats[i].Position);
    const double mean = count ? sum / count : 0;
    // On equal accents the earlier phase stays.
    if (mean > bestMean * 1.0001) {
      bestMean = mean;
      best = phase;
    }
  }
  return best;
}

void TAubioTempoTracker::GetBeat(TTrackerBeat& beat, int32_t index) {
  beat = index >= 0 && size_t(index) < fBeats.size() ? fBeats[size_t(index)] : TTrackerBeat{};
}

// ---- the pitch analyser ----------------------------------------------------------------------

struct TAubioPitchAnalyser::TAubio {
  aubio_pitch_t* Pitch = nullptr;
  fvec_t* In = nullptr;
  fvec_t* Out = nullptr;
  ~TAubio() {
    if (Pitch) del_aubio_pitch(Pitch);
    if (In) del_fvec(In);
    if (Out) del_fvec(Out);
  }
};

namespace {

// A hop counts as voiced from this confidence and level on.
constexpr float kVoicedConfidence = 0.8f, kVoicedLevel = 0.003f;  // about -50 dB
// A segment lasts at least this many hops.
constexpr size_t kShortestSegment = 4;

}  // namespace

TAubioPitchAnalyser* TAubioPitchAnalyser::Create(float rate, int32_t channels) {
  if (!std::isfinite(rate) || rate < 1000 || rate > 1.0e6f || channels < 1 || channels > 8) return nullptr;
  auto* a = new (std::nothrow) TAubioPitchAnalyser(rate, channels);
  if (a && !a->fAubio) {
    delete a;
    return nullptr;
  }
  return a;
}

TAubioPitchAnalyser::TAubioPitchAnalyser(float rate, int32_t channels)
    : fChannels(channels), fHop(StepFrames(rate, 512)), fWindow(4 * StepFrames(rate, 512)) {
  auto* a = new (std::nothrow) TAubio;
  if (!a) return;
  a->Pitch = new_aubio_pitch("yinfast", uint_t(fWindow), uint_t(fHop), uint_t(std::lround(rate)));
  a->In = new_fvec(uint_t(fHop));
  a->Out = new_fvec(1);
  if (!a->Pitch || !a->In || !a->Out) {
    delete a;
    return;
  }
  aubio_pitch_set_unit(a->Pitch, "midi");
  aubio_pitch_set_silence(a->Pitch, -60);
  fAubio = a;
}

TAubioPitchAnalyser::~TAubioPitchAnalyser() { delete fAubio; }

void TAubioPitchAnalyser::Process(float* const* channels, int32_t frames) {
  if (!channels || frames < 1) return;
  FeedMono(channels, frames, fChannels, fAubio->In, fHop, fFill, fSquares, [this] { Step(); });
}

void TAubioPitchAnalyser::Step() {
  aubio_pitch_do(fAubio->Pitch, fAubio->In, fAubio->Out);
  THop h;
  h.Pitch = fAubio->Out->data[0];
  h.Confidence = aubio_pitch_get_confidence(fAubio->Pitch);
  h.Level = float(std::sqrt(fSquares / fHop));
  fHops.push_back(h);
  fFill = 0;
  fSquares = 0;
}

int32_t TAubioPitchAnalyser::Analyse() {
  fSegments.clear();
  fTuning = 0;
  const auto voiced = [](const THop& h) {
    return h.Pitch > 0 && h.Confidence >= kVoicedConfidence && h.Level >= kVoicedLevel;
  };
  // The tuning: how far the voiced pitches lie from whole notes.
  std::vector<double> offsets;
  for (const THop& h : fHops)
    if (voiced(h)) offsets.push_back(h.Pitch - std::nearbyint(h.Pitch));
  if (offsets.empty()) return 1;
  fTuning = Median(offsets);
  // Runs of voiced hops on one note; a single stray hop inside a run does not end it.
  const auto noteOf = [this](const THop& h) { return std::lround(h.Pitch - fTuning); };
  // The analysis window reaches this far before the hop it reports.
  const int64_t lead = fWindow / 2 - fHop;
  size_t i = 0;
  while (i < fHops.size()) {
    if (!voiced(fHops[i])) {
      ++i;
      continue;
    }
    const long note = noteOf(fHops[i]);
    size_t end = i + 1;
    while (end < fHops.size()) {
      if (voiced(fHops[end]) && noteOf(fHops[end]) == note) {
        ++end;
      } else if (end + 1 < fHops.size() && voiced(fHops[end + 1]) && noteOf(fHops[end + 1]) == note) {
        end += 2;
      } else {
        break;
      }
    }
    if (end - i >= kShortestSegment) {
      std::vector<double> pitches;
      for (size_t k = i; k < end; ++k)
        if (voiced(fHops[k]) && noteOf(fHops[k]) == note) pitches.push_back(fHops[k].Pitch);
      TPitchSegment s;
      s.Pitch = float(Median(pitches) + kScaleOffset);
      s.Weight = int32_t(pitches.size());
      s.FirstFrame = int32_t(std::max<int64_t>(int64_t(i) * fHop - lead, 0));
      s.LastFrame = int32_t(std::max<int64_t>(int64_t(end) * fHop - lead - 1, s.FirstFrame));
      fSegments.push_back(s);
    }
    i = end;
  }
  return fSegments.empty() ? 1 : 0;
}

int32_t TAubioPitchAnalyser::GetSegments(const TPitchSegment** segments) {
  if (segments) *segments = fSegments.empty() ? nullptr : fSegments.data();
  return int32_t(fSegments.size());
}

}  // namespace kw::elastique
