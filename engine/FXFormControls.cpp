/*
 * Builds the value controls of the mixer inspector with their ranges, defaults and hints, as one
 * shared set created when MixerControls is first called.
 */
#include "engine/FXFormControls.h"

namespace kw {

TFXFormControls::TFXFormControls()
    : SlotOn(MakeWheel("OnBtn", 0, 1, 1, "|^b^a^^(ctrl+)0..9 ^Mute / solo")),
      SlotMix(MakeWheel("MixKnob", 0, 12800, 12800, "|^b^aMix level")) {
  static const char* const kBands[kEQBands] = {"EQ band 1 (low shelf)", "EQ band 2 (peaking)",
                                               "EQ band 3 (high shelf)"};
  // By EQBandFrequencyHz these defaults are about 90, 1500 and 8000 Hz.
  static const int32_t kFreq[kEQBands] = {5777, 33145, 55825};
  for (int b = 0; b < kEQBands; ++b) {
    const std::string band = std::string("|^b^a") + kBands[b];
    EQGain[b] = MakeWheel("EQGainSlider", -1800, 1800, 0, band + " level");
    EQFreq[b] = MakeWheel("EQFreqKnob", 0, 65536, kFreq[b], band + " freq");
    EQWidth[b] = MakeWheel("EQWidthKnob", 0, 65536, 17500, band + " width");
  }
}

TFXFormControls& MixerControls() {
  static TFXFormControls controls;
  return controls;
}

}  // namespace kw
