// The stretcher of Elastique.so over Rubber Band's real-time stretcher.
//
// Rubber Band in real-time mode delays its output and hands it out in amounts of its own. The
// adapter hides both: it pads the start of each stream with the silence Rubber Band prefers,
// drops the frames of its start delay, and keeps an input and an output queue, so that
// output frame 0 lines up with input frame 0 and every Process yields BlockSize frames.
//
// Library modes and the Rubber Band options they map to (every instance is real-time and
// single-threaded; the second generation runs the faster engine, the third the finer one):
//
//   generation  mode     material       transients  detector    window    formants
//   second      -1, 0    generic        crisp       compound    standard  shifted
//   second      2        transients     crisp       percussive  short     shifted (phase independent)
//   second      4        monophonic     mixed       compound    standard  preserved
//   second      5        speech         smooth      soft        standard  preserved
//   third       -1, 0    generic        (the finer engine has no transient options)  standard  shifted
//   third       3        monophonic                                       short     preserved
//
// Other modes are refused. The formant order turns preservation on (above 0) or off; a formant
// factor other than 1 shifts the formants by that factor on top (finer engine only).
//
// A stream announced with a moving pitch runs with the high-consistency pitch option, which keeps
// the engine's resampler in the same place at every pitch, 1 included, so a change never clicks.
// A still pitch goes without it: at pitch 1 the engine then skips resampling altogether. The
// option is fixed when an engine is made, so the adapter makes a new one at a stream's start when
// the announcement differs from the engine it has.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/shared/Elastique/ElastiqueApi.h"

namespace RubberBand {
class RubberBandStretcher;
}

namespace kw::elastique {

// The option set of a library mode; false for a mode the generation does not offer.
bool RubberBandOptionsFor(bool finer, int32_t mode, int32_t& options);

class TRubberBandAdapter final : public TStretcher {
 public:
  TRubberBandAdapter(int32_t blockSize, int32_t channels, double rate, int32_t options);
  ~TRubberBandAdapter();

  void Release() override;
  void Process(float* const* input, int32_t inFrames, float* const* output) override;
  int32_t InputFramesNeeded() override;
  void Reset() override;
  int32_t Flush(float* const* output) override;
  void SetFormantFactor(float factor) override;
  void SetFormantOrder(int32_t order) override;
  void SetFactors(float stretch, const float* pitch, int32_t reserved) override;
  void SetEnvelopeAbove6(int32_t state, int32_t reserved) override;
  void SetPitchMoves(int32_t moves) override;

  // Blocks whose BlockSize frames were not all ready (the gap was silence); for tests.
  int32_t ShortBlocks() const { return Shortfalls; }

 private:
  void MakeEngine(int32_t options);
  void Prime();
  void Feed(int32_t frames, bool final);
  void Collect();
  int32_t Emit(float* const* output, int32_t frames);
  void ApplyFormants();
  int32_t QueuedInput() const { return static_cast<int32_t>(In[0].Size()); }
  int32_t QueuedOutput() const { return static_cast<int32_t>(Out[0].Size()); }

  // One channel's frames waiting to go on. Its storage is kept from block to block: frames are
  // written straight to the back, and the queued ones move to the front only when the back is
  // full, so a long stream neither allocates nor copies once per block.
  class TQueue {
   public:
    size_t Size() const { return Write - Read; }
    const float* Front() const { return Data.data() + Read; }
    // Room for n frames at the back; Commit says how many were written there.
    float* Back(size_t n);
    void Commit(size_t n) { Write += n; }
    void Pop(size_t n);
    void Clear() { Read = Write = 0; }

   private:
    std::vector<float> Data;
    size_t Read = 0, Write = 0;
  };

  std::unique_ptr<RubberBand::RubberBandStretcher> Engine;
  int32_t EngineOptions = 0;  // the options Engine was made with
  bool PitchMoves = false;    // as announced for the coming streams
  size_t Rate;
  int32_t BlockSize;
  int32_t Channels;
  bool Finer;
  double Ratio = 1, Pitch = 1;
  double FormantFactor = 1;
  bool PreserveFormants;
  bool Primed = false;
  bool Finished = false;
  int32_t DropFrames = 0;   // start-delay frames still to drop from the engine's output
  int32_t Reserve = 0;      // input frames asked for ahead of the output position
  int32_t Shortfalls = 0;
  double Expected = 0;      // output frames the input fed so far stands for
  int64_t Produced = 0;     // output frames taken from the engine (start delay dropped)
  int64_t Emitted = 0;      // output frames handed out
  TQueue In[2], Out[2];
  std::vector<float> Silence;  // zeros, never written
};

}  // namespace kw::elastique
