#include "platform/shared/Elastique/RubberBandAdapter.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kw::elastique {

namespace {

using RB = RubberBand::RubberBandStretcher;

// Frames given to the engine in one process call at most.
constexpr int32_t kMaxChunk = 4096;
// Input asked for ahead of the output position, on top of the start pad and what the engine
// reports it needs: the engine's window must be full before a block of output can leave it.
constexpr int32_t kExtraReserve = 4096;

}  // namespace

float* TRubberBandAdapter::TQueue::Back(size_t n) {
  if (Write + n > Data.size()) {
    if (Read > 0) {
      std::memmove(Data.data(), Data.data() + Read, Size() * sizeof(float));
      Write -= Read;
      Read = 0;
    }
    if (Write + n > Data.size()) Data.resize(std::max(Write + n, Data.size() * 2));
  }
  return Data.data() + Write;
}

void TRubberBandAdapter::TQueue::Pop(size_t n) {
  Read += std::min(n, Size());
  if (Read == Write) Read = Write = 0;
}

bool RubberBandOptionsFor(bool finer, int32_t mode, int32_t& options) {
  options = RB::OptionProcessRealTime | RB::OptionThreadingNever;
  if (finer) {
    options |= RB::OptionEngineFiner;
    switch (mode) {
      case -1:
      case 0: return true;
      case 3: options |= RB::OptionWindowShort | RB::OptionFormantPreserved; return true;
      default: return false;
    }
  }
  options |= RB::OptionEngineFaster;
  switch (mode) {
    case -1:
    case 0: options |= RB::OptionTransientsCrisp; return true;
    case 2:
      options |= RB::OptionTransientsCrisp | RB::OptionDetectorPercussive | RB::OptionWindowShort |
                 RB::OptionPhaseIndependent;
      return true;
    case 4: options |= RB::OptionTransientsMixed | RB::OptionFormantPreserved; return true;
    case 5: options |= RB::OptionTransientsSmooth | RB::OptionDetectorSoft | RB::OptionFormantPreserved; return true;
    default: return false;
  }
}

TRubberBandAdapter::TRubberBandAdapter(int32_t blockSize, int32_t channels, double rate, int32_t options)
    : Rate(static_cast<size_t>(std::lround(rate))), BlockSize(blockSize), Channels(channels) {
  Finer = (options & RB::OptionEngineFiner) != 0;
  PreserveFormants = (options & RB::OptionFormantPreserved) != 0;
  PitchMoves = (options & RB::OptionPitchHighConsistency) != 0;
  MakeEngine(options);
  // Room for the input asked for ahead and a few chunks of output from the start.
  for (int c = 0; c < 2; ++c) {
    In[c].Back(16 * kMaxChunk);
    Out[c].Back(4 * kMaxChunk);
  }
  Silence.assign(kMaxChunk, 0.0f);
  if (Finer) ApplyFormants();
}

void TRubberBandAdapter::MakeEngine(int32_t options) {
  Engine = std::make_unique<RB>(Rate, static_cast<size_t>(Channels), static_cast<RB::Options>(options), 1.0, 1.0);
  Engine->setMaxProcessSize(kMaxChunk);
  EngineOptions = options;
}

TRubberBandAdapter::~TRubberBandAdapter() = default;

void TRubberBandAdapter::Release() { delete this; }

void TRubberBandAdapter::Prime() {
  if (Primed) return;
  Primed = true;
  const int32_t wanted = PitchMoves ? EngineOptions | RB::OptionPitchHighConsistency
                                    : EngineOptions & ~static_cast<int32_t>(RB::OptionPitchHighConsistency);
  if (wanted != EngineOptions) {
    // The option cannot change on a made engine: a new one takes over the settings.
    MakeEngine(wanted);
    Engine->setTimeRatio(Ratio);
    if (Pitch != 1.0) Engine->setPitchScale(Pitch);
    ApplyFormants();
  }
  // A stream starts from the factors set now, not from the ones the engine was made with.
  Engine->reset();
  // The silence the engine wants in front of the stream; its echo is the start delay.
  int32_t pad = static_cast<int32_t>(Engine->getPreferredStartPad());
  DropFrames = static_cast<int32_t>(Engine->getStartDelay());
  Reserve = pad + kExtraReserve;
  const float* zeros[2] = {Silence.data(), Silence.data()};
  while (pad > 0) {
    int32_t k = std::min(pad, kMaxChunk);
    Engine->process(zeros, static_cast<size_t>(k), false);
    pad -= k;
    Collect();
  }
  Reserve += 2 * static_cast<int32_t>(Engine->getSamplesRequired());
}

void TRubberBandAdapter::Feed(int32_t frames, bool final) {
  const float* in[2] = {In[0].Front(), In[Channels - 1].Front()};
  Engine->process(in, static_cast<size_t>(frames), final);
  Expected += frames * Ratio;
  for (int c = 0; c < Channels; ++c) In[c].Pop(static_cast<size_t>(frames));
}

void TRubberBandAdapter::Collect() {
  for (;;) {
    const int a = Engine->available();
    if (a <= 0) return;
    // Taken straight into the back of the output queues.
    const size_t want = static_cast<size_t>(std::min<int32_t>(a, kMaxChunk));
    float* out[2] = {Out[0].Back(want), Out[Channels - 1].Back(want)};
    const int32_t got = static_cast<int32_t>(Engine->retrieve(out, want));
    if (got <= 0) return;
    const int32_t skip = std::min(DropFrames, got);
    DropFrames -= skip;
    for (int c = 0; c < Channels; ++c) {
      if (skip > 0) std::memmove(out[c], out[c] + skip, static_cast<size_t>(got - skip) * sizeof(float));
      Out[c].Commit(static_cast<size_t>(got - skip));
    }
    Produced += got - skip;
  }
}

int32_t TRubberBandAdapter::Emit(float* const* output, int32_t frames) {
  const int32_t have = std::min(frames, QueuedOutput());
  for (int c = 0; c < Channels; ++c) {
    if (have > 0) std::memcpy(output[c], Out[c].Front(), static_cast<size_t>(have) * sizeof(float));
    std::fill(output[c] + have, output[c] + frames, 0.0f);
    Out[c].Pop(static_cast<size_t>(std::max(have, 0)));
  }
  Emitted += have;
  return have;
}

void TRubberBandAdapter::Process(float* const* input, int32_t inFrames, float* const* output) {
  // The input is queued before anything is written, since output may be the same arrays.
  const size_t n = static_cast<size_t>(std::max(inFrames, 0));
  for (int c = 0; c < Channels; ++c) {
    if (n > 0) std::memcpy(In[c].Back(n), input[c], n * sizeof(float));
    In[c].Commit(n);
  }
  Prime();
  while (QueuedOutput() < BlockSize && QueuedInput() > 0) {
    int32_t k = std::max(static_cast<int32_t>(Engine->getSamplesRequired()), 64);
    Feed(std::min({k, QueuedInput(), kMaxChunk}), false);
    Collect();
  }
  if (QueuedOutput() < BlockSize) {
    ++Shortfalls;
    Reserve *= 2;  // asked for too little: ask further ahead from now on
  }
  Emit(output, BlockSize);
}

int32_t TRubberBandAdapter::InputFramesNeeded() {
  const int32_t missing = BlockSize - QueuedOutput();
  if (missing <= 0) return 0;
  Prime();
  // The engine's window spans more input the more it shrinks time or lowers the pitch.
  const double reach = Reserve * std::max(1.0, 1.0 / Ratio) * std::max(1.0, 1.0 / Pitch);
  const double frames = std::ceil(missing / Ratio) + reach - QueuedInput();
  return frames > 0 ? static_cast<int32_t>(std::min(frames, 1.0e8)) : 0;
}

void TRubberBandAdapter::Reset() {
  Engine->reset();
  for (int c = 0; c < 2; ++c) {
    In[c].Clear();
    Out[c].Clear();
  }
  Primed = Finished = false;
  DropFrames = 0;
  Expected = 0;
  Produced = Emitted = 0;
}

int32_t TRubberBandAdapter::Flush(float* const* output) {
  if (!Finished) {
    Prime();
    Finished = true;
    while (QueuedInput() > 0) {
      Feed(std::min(QueuedInput(), kMaxChunk), false);
      Collect();
    }
    // The engine keeps the last window's worth of output until input after it arrives:
    // silence pushes it out (the finer engine drops it at the final block otherwise).
    for (int guard = 0; Produced < Expected && guard < 1024; ++guard) {
      const int32_t k = std::clamp(static_cast<int32_t>(Engine->getSamplesRequired()), 256, kMaxChunk);
      const float* zeros[2] = {Silence.data(), Silence.data()};
      Engine->process(zeros, static_cast<size_t>(k), false);
      Collect();
    }
  }
  // What lies past the stream's own length is the echo of that silence.
  const int64_t left = std::max<int64_t>(0, std::llround(std::ceil(Expected)) - Emitted);
  return Emit(output, static_cast<int32_t>(std::min<int64_t>({BlockSize, QueuedOutput(), left})));
}

void TRubberBandAdapter::ApplyFormants() {
  // The finer engine's preservation moves each frame's envelope by the formant scale, 1 / pitch
  // when none is set: at pitch 1 that is a gain of exactly 1 per bin, so it is left off there
  // and the output is the same without the envelope analysis of every frame.
  const bool identity = Finer && FormantFactor == 1.0 && Pitch == 1.0;
  const bool preserve = PreserveFormants && !identity;
  Engine->setFormantOption(preserve ? RB::OptionFormantPreserved : RB::OptionFormantShifted);
  if (!Finer) return;
  if (FormantFactor == 1.0) {
    Engine->setFormantScale(0.0);  // the option decides
  } else {
    Engine->setFormantScale(FormantFactor * (PreserveFormants ? 1.0 / Pitch : 1.0));
  }
}

void TRubberBandAdapter::SetFormantFactor(float factor) {
  FormantFactor = factor > 0 && std::isfinite(factor) ? factor : 1.0;
  ApplyFormants();
}

void TRubberBandAdapter::SetFormantOrder(int32_t order) {
  PreserveFormants = order > 0;
  ApplyFormants();
}

void TRubberBandAdapter::SetFactors(float stretch, const float* pitch, int32_t) {
  if (stretch > 0 && std::isfinite(stretch)) {
    Ratio = stretch;
    Engine->setTimeRatio(Ratio);
  }
  if (pitch && *pitch > 0 && std::isfinite(*pitch) && *pitch != Pitch) {
    Pitch = *pitch;
    Engine->setPitchScale(Pitch);
    if (Finer && (FormantFactor != 1.0 || PreserveFormants)) ApplyFormants();
  }
}

void TRubberBandAdapter::SetEnvelopeAbove6(int32_t, int32_t) {}

void TRubberBandAdapter::SetPitchMoves(int32_t moves) { PitchMoves = moves != 0; }

}  // namespace kw::elastique
