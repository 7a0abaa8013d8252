#include "audio/AudioUnits.h"

#include <iterator>

#include "audio/Biquad.h"
#include "audio/DSP_BeatDetection.h"
#include "audio/DSP_IPP.h"
#include "audio/DSP_Resample.h"
#include "audio/DSP_Smoothing.h"
#include "audio/LameEnc.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/SmpLoader_REX.h"
#include "audio/SmpLoader_Speech.h"
#include "audio/SoundProcs.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "audio/WavPackDLL.h"
#include "audio/mt19937.h"

namespace kw {

namespace {

// The codec libraries bound on first use are freed with the REX binding's row.
void DoneSampleLoaders() {
  REXUnloadDLL();
  UnloadOggio();
  UnloadWavPackLibrary();
  UnloadLAME();
  UnloadSpeaker();
}

// Routines chosen by processor (rows 12, 14, 15) come after the processor features of row 1.
const TUnitInitRow kAudioRows[] = {
    {4, "DSP_IPP", InitDSP_IPP, DoneDSP_IPP},
    {10, "DSP_Smoothing", InitDSP_Smoothing, nullptr},
    {11, "WAVFiles", WAVFilesInitialize, nullptr},
    {12, "DSP_Resample", InitDSP_Resample, nullptr},
    {13, "WAV", WAVInitialize, nullptr},
    {14, "biquad filter unit", InitBiquad, nullptr},
    {15, "SoundProcs", InitializeSoundProcs, nullptr},
    {27, "mt19937", InitMT19937, DoneMT19937},
    {28, "envelope unit", nullptr, nullptr},
    {33, "DSP_BeatDetection", InitDSP_BeatDetection, nullptr},
    {36, "REX binding", nullptr, DoneSampleLoaders},
};

}  // namespace

TUnitRows AudioUnitRows() { return {kAudioRows, static_cast<int>(std::size(kAudioRows))}; }

}  // namespace kw
