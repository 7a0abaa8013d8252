// A sound's spectral print: its level in four fixed bands (30..120 Hz, 160..1000 Hz,
// 1..2 kHz, 2..14 kHz), each band two high-pass and two low-pass sections at 44100 Hz; the
// strongest weighted band names the sound "Kick", "Snare", "Perc" or "HiHat". The sample
// editor names regions after the first 200 ms of each.
#pragma once

#include <string>

#include "audio/AudioRenderer.h"
#include "audio/Biquad.h"
#include "audio/WAVSample.h"

namespace kw {

class TSpectralPrint {
 public:
  struct TBand {
    TBiquad Sections[4];  // two high-pass at the lower edge, two low-pass at the upper
    float BandWeight = 1;
  };

  TSpectralPrint();
  virtual ~TSpectralPrint() = default;
  TSpectralPrint(const TSpectralPrint&) = delete;
  TSpectralPrint& operator=(const TSpectralPrint&) = delete;

  // Fills Print from frames first..last of the sample (the sample is only read).
  void Analyze(TWAVSample& sample, int32_t first, int32_t last);
  // The name of the strongest band of Print; band 0 counts only from 0.05 up, and of equal
  // values the lower band stays.
  void Classify(std::string& name) const;

  TBand Bands[4];
  TWAVSample Print;         // 4 mono float frames: frame b holds band b's level
  TAudioRenderer Renderer;  // 44100 Hz: the analysis rate and the filters' angles
};

}  // namespace kw
