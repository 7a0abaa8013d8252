/*
 * Measures how loud a stretch of sound is in four frequency bands and names it after the
 * strongest. The constructor fixes the filters once; Analyze filters a private copy band by band
 * and stores the weighted levels in Print, which Classify only reads, so Analyze has to come
 * first. The filter states live in the object and change with each analysis.
 */
#include "audio/DSP_SpectralPrint.h"

#include <cmath>

#include "core/AllTools.h"

namespace kw {

namespace {

struct TBandEdges {
  float Lower, Upper, Weight;
};
constexpr TBandEdges kBands[4] = {{30, 120, 1.0f}, {160, 1000, 1.25f}, {1000, 2000, 1.0f}, {2000, 14000, 2.0f}};
// Two second-order sections of different Q (1 / (2k)) per edge.
constexpr double kSectionK[4] = {0.356510361215121, 0.943792598854838, 0.356510361215121, 0.943792598854838};
const char* const kNames[4] = {"Kick", "Snare", "Perc", "HiHat"};

}  // namespace

TSpectralPrint::TSpectralPrint() : Print(1, kSampleFloat32, 4, true) {
  Renderer.SetSampleRate(44100);
  for (int b = 0; b < 4; ++b) {
    Bands[b].BandWeight = kBands[b].Weight;
    for (int s = 0; s < 4; ++s) {
      TBiquad& f = Bands[b].Sections[s];
      f.FilterType = s < 2 ? btHighPass : btLowPass;
      f.Frequency = s < 2 ? kBands[b].Lower : kBands[b].Upper;
      // RadPerFrame depends on the sample rate, which is why the renderer gets its rate before
      // this loop.
      const double w = f.Frequency * Renderer.RadPerFrame;
      SetBiquadCoefs(f, 0, std::sin(w) * kSectionK[s], std::sin(w), std::cos(w));
    }
  }
}

void TSpectralPrint::Analyze(TWAVSample& sample, int32_t first, int32_t last) {
  // Cleared before the early returns, so an empty range leaves no levels of an earlier sound.
  Print.Silence(0, 3);
  TWAVSample copy(sample, false);
  copy.Regions.clear();
  int32_t from = 0, to = last - first;
  if (to < 0) return;
  copy.PasteFrom(sample, first, false, 0, from, to);
  copy.ConvertFormat(1, kSampleFloat32, false, false);
  copy.SetSampleRate(6, Renderer.SampleRate);
  copy.Fade(0, RoundClampInt32(copy.MsToSamples(5)), 0, 4, 1, 0);
  const int32_t n = copy.Length;
  if (n < 1) return;
  TWAVSample work(1, kSampleFloat32, n, false);
  const auto* source = reinterpret_cast<const float*>(copy.Data);
  auto* out = reinterpret_cast<float*>(work.Data);
  for (int b = 0; b < 4; ++b) {
    // The first section reads the untouched copy and the next three work in place on its output,
    // so every band starts from the same source.
    const float* in = source;
    for (TBiquad& section : Bands[b].Sections) {
      section.State = TBiquadState();
      BiquadMono(section, section.State, in, out, n);
      in = out;
    }
    Print.SetValue(b, 0, work.GetRMS(0, n - 1) * Bands[b].BandWeight);
  }
}

// A print of 0.04, 0.03, 0, 0 gives "Snare", as the first band is under its threshold. If no band
// counts, best stays 0 and the name is "Kick".
void TSpectralPrint::Classify(std::string& name) const {
  int best = 0;
  float value = 0;
  for (int i = 0; i < 4; ++i) {
    const float c = Print.GetValue(i, 0);
    if (c > value && (c >= 0.05f || i > 0)) {
      best = i;
      value = c;
    }
  }
  name = kNames[best];
}

}  // namespace kw
