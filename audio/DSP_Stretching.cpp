/*
 * Stretches a block of audio in time and shifts its pitch by driving an outside library. Init
 * creates the library instance and the split buffers and has to succeed before Stretch can give
 * anything but silence. Stretch then loops: it sets the factors, asks how much input is needed,
 * feeds that much, collects one block, and flushes the library once the input is used up. The
 * split buffers serve as both input and output of each library call. Whatever happens on the way,
 * the output is filled to its full length.
 */
#include "audio/DSP_Stretching.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/ElastiqueBindings.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"

namespace kw {

namespace {

constexpr float kInt16Scale = 1.0f / 32768.0f;
// Library mode value by stretch mode.
constexpr int32_t kLibraryModes[10] = {-1, 0, 3, 0, -1, -1, 0, 2, 4, 5};

}  // namespace

// Modes outside 6..9, unknown ones included, count as generation 3.
int32_t StretchModeGeneration(int32_t mode) { return mode >= 6 && mode <= 9 ? 2 : 3; }

int32_t StretchModeLibraryMode(int32_t mode) { return mode >= 0 && mode <= 9 ? kLibraryModes[mode] : -1; }

// The comparison is exact, so the smallest difference counts as movement. A missing or mono
// envelope, or one of a single block, does not move the pitch.
bool EnvelopeMovesPitch(const TWAVSample* envelope) {
  if (!envelope || envelope->Channels < 2 || envelope->Length < 2) return false;
  const float first = envelope->GetValue(0, 1);
  for (int32_t j = 1; j < envelope->Length; ++j)
    if (envelope->GetValue(j, 1) != first) return true;
  return false;
}

void ClampStretchFactors(double& factor, double& pitch) {
  factor = std::clamp(factor, 0.1, 10.0);
  // Keeps factor * pitch within 0.1..10, which needs the factor clamped first: factor 5 with pitch
  // 4 lowers the pitch to 10 / 5 = 2.
  pitch = std::clamp(pitch, 0.1 / factor, 10 / factor);
  pitch = std::clamp(pitch, 0.25, 4.0);
}

TTimeStretcher::~TTimeStretcher() {
  ReleaseInstances();
  FreeSplitStereo(SplitBuffers);
}

// Both pointers are cleared because Instance() picks whichever is set, V3 first; a stale one would
// be used after a failed Init or a change of generation.
void TTimeStretcher::ReleaseInstances() {
  if (V3Instance) V3Instance->Release();
  if (V2Instance) V2Instance->Release();
  V3Instance = V2Instance = nullptr;
}

int32_t TTimeStretcher::Init(int32_t blockSize, int32_t channels, double sampleRate, int32_t mode) {
  ReleaseInstances();
  const float rate = static_cast<float>(sampleRate);
  const int32_t libraryMode = StretchModeLibraryMode(mode);
  if (StretchModeGeneration(mode) == 2)
    V2Instance = CreateStretcherV2(blockSize, channels, rate, libraryMode);
  else
    V3Instance = CreateStretcherV3(blockSize, channels, rate, libraryMode, 0.1f);
  if (!Instance()) return 1;
  BlockSize = blockSize;
  EnsureBuffers(BlockSize);
  return 0;
}

// Acts on the current instance only, so it belongs after Init, which replaces the instance;
// without one it does nothing.
void TTimeStretcher::SetFormant(int32_t order, double factor) {
  if (auto* s = Instance()) {
    s->SetFormantFactor(static_cast<float>(factor));
    s->SetFormantOrder(order);
  }
}

void TTimeStretcher::EnsureBuffers(int32_t frames) {
  if (frames <= Capacity) return;
  FreeSplitStereo(SplitBuffers);
  // Capacity is 0 while no buffer exists, so a failed allocation cannot leave a size that promises
  // memory. The extra 1024 frames spare a new allocation when the need grows slightly.
  Capacity = 0;
  AllocSplitStereo(SplitBuffers, frames + 1024);
  Capacity = frames + 1024;
}

void TTimeStretcher::FeedBlock(const void* input, int32_t read, int32_t frames, int32_t channels,
                               uint8_t inputType) {
  if (frames <= 0) return;
  if (channels == 1) {
    if (inputType == kSampleFloat32)
      std::memcpy(SplitBuffers.Left, static_cast<const float*>(input) + read, size_t(frames) * sizeof(float));
    else
      Int16ToMono(static_cast<const int16_t*>(input) + read, SplitBuffers.Left, frames, kInt16Scale);
  } else if (inputType == kSampleFloat32) {
    DeinterleaveStereo(static_cast<const float*>(input) + size_t(read) * 2, SplitBuffers, frames);
  } else {
    Int16StereoToSplit(static_cast<const int16_t*>(input) + size_t(read) * 2, SplitBuffers, frames, kInt16Scale);
  }
}

void TTimeStretcher::ApplyEnvelope(int32_t written, double pitch, bool& above6) {
  TWAVSample& e = *FactorEnvelope;
  // The envelope has one entry per output block: with blocks of 512, 1536 written frames select
  // entry 3. Past its end the last entry holds.
  const int32_t b = std::clamp(RoundClampInt32(double(written) / BlockSize), 0, std::max(e.Length - 1, 0));
  const float s = e.GetValue(b, 0);
  const float p = e.Channels > 1 ? e.GetValue(b, 1) : static_cast<float>(pitch);
  if (V3Instance) {
    // The library is told only when the factor crosses 6, not for every block.
    if ((s > 6) != above6) {
      above6 = s > 6;
      V3Instance->SetEnvelopeAbove6(above6 ? -1 : 0, 0);
    }
    V3Instance->SetFactors(s, &p, -1);
  } else {
    V2Instance->SetFactors(std::min(s, 10.0f), &p, 0);
  }
}

void TTimeStretcher::Stretch(const void* input, float* output, int32_t inFrames, int32_t outFrames, double pitch,
                             int32_t channels, uint8_t inputType) {
  elastique::TStretcher* s = Instance();
  int32_t written = 0;
  // Without an instance, or with empty lengths or more than two channels, the whole output falls
  // through to the silence at the end.
  if (s && inFrames > 0 && outFrames > 0 && (channels == 1 || channels == 2)) {
    // Each call is a stream of its own: the library forgets the previous one.
    if (Started) s->Reset();
    Started = true;
    // Only a pitch that changes during the stream needs the library's dearer click-free path.
    s->SetPitchMoves(EnvelopeMovesPitch(FactorEnvelope) ? 1 : 0);
    double f = double(outFrames) / inFrames;
    ClampStretchFactors(f, pitch);
    const float pitchSingle = static_cast<float>(pitch);
    // Without an envelope the factors are set once here; with one, ApplyEnvelope sets them before
    // each block.
    if (!FactorEnvelope) s->SetFactors(static_cast<float>(f), &pitchSingle, V3Instance ? -1 : 0);
    int32_t read = 0;
    bool flushing = false, above6 = false;
    try {
      for (;;) {
        int32_t c;
        if (!flushing) {
          if (FactorEnvelope) ApplyEnvelope(written, pitch, above6);
          // Asked after the factors are set, as the amount needed can depend on them.
          const int32_t n = std::max(s->InputFramesNeeded(), 0);
          EnsureBuffers(n);
          // Taken only after EnsureBuffers, which may have freed the old buffers.
          float* const buffers[2] = {SplitBuffers.Left, SplitBuffers.Right};
          const int32_t e = std::min(inFrames - read, n);
          FeedBlock(input, read, e, channels, inputType);
          // Past the input's end the library is fed silence.
          std::fill(SplitBuffers.Left + e, SplitBuffers.Left + n, 0.0f);
          if (channels == 2) std::fill(SplitBuffers.Right + e, SplitBuffers.Right + n, 0.0f);
          read += e;
          // The block holding the last input still goes through Process below; flushing starts
          // with the next pass.
          if (read >= inFrames) flushing = true;
          s->Process(buffers, n, buffers);
          c = BlockSize;
        } else {
          float* const buffers[2] = {SplitBuffers.Left, SplitBuffers.Right};
          c = s->Flush(buffers);
          if (c <= 0) break;
          c = std::min(c, BlockSize);
        }
        // The last block is cut to fit: with 1000 frames wanted and 512 written, 488 of the next
        // 512 are copied.
        c = std::min(c, outFrames - written);
        if (c > 0) {
          if (channels == 1)
            std::memcpy(output + written, SplitBuffers.Left, size_t(c) * sizeof(float));
          else
            InterleaveStereo(output + size_t(written) * 2, SplitBuffers, c);
          written += c;
          ReportProgress(written);
        }
        if (written >= outFrames) break;
      }
    } catch (...) {
      // The library failed: the stretch ends here and the rest stays silent.
    }
  }
  // Fills what is left after an early end of the flush, an exception or refused arguments.
  if (written < outFrames && outFrames > 0)
    std::fill(output + size_t(written) * channels, output + size_t(outFrames) * channels, 0.0f);
}

// Reports at most once per 8192 frames: with blocks of 512 and no offset, a report at 512 sets the
// mark to 8704 and the next comes at 9216. NextReport is kept between calls, so ProgressOffset can
// join several stretches into one count.
void TTimeStretcher::ReportProgress(int32_t written) {
  if (!ThreadProgress.OnProgress) return;
  const int32_t position = written + ProgressOffset;
  if (position > NextReport) {
    DoProgress(this, std::min(position, ProgressTotal), ProgressTotal);
    NextReport = position + 8192;
  }
}

}  // namespace kw
