// Engine-wide audio settings that everything scales by (mixing rate, pan law, resampling
// quality), constants computed once at load, conversions between frames, milliseconds and
// notes, the pan laws, and the value texts that hints and displays show.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Mixing rate and the factors derived from it (only SetMixingRate changes them).
extern int32_t MixingRate;       // frames per second, 44100
extern float RateScale;          // 44100 / MixingRate
extern float RateScaleMs;        // RateScale * 0.001
extern float RateScaleMs10;      // RateScaleMs * 10
extern float RateScaleMs32768;   // RateScaleMs * 32768
extern int32_t PanLaw;           // 0 circular, 1 triangular; anything else circular
extern uint8_t ResampleQuality;  // 1..10
extern int32_t DefaultKernelSize;

// The level table: the silence/denormal threshold 2^-24, and the declick lengths in
// seconds at the start and at the end of a range.
extern const float LevelTable[3];
inline constexpr float DenormalThreshold = 5.9604644775390625e-8f;  // 2^-24
extern uint32_t DenormalThresholdBits;  // the threshold as a bit pattern

// Constants computed when the module is initialised.
struct TSoundConstants {
  double Ln2 = 0, InvLn2 = 0, Semitone = 0, Cent = 0, LnToSemitones = 0;
  float Ln601 = 0, Ln11 = 0, InvLn11 = 0, Ln3 = 0, DBToLn = 0, Sin45 = 0, InvSin45 = 0;
};
extern TSoundConstants SoundConstants;

// The load-time set-up of the module.
void InitializeSoundProcs();

// A rate below 1 is refused (returns false) and leaves every factor as it was.
bool SetMixingRate(int32_t rate);
void SetResampleQuality(uint8_t quality);
// The resampling kernel's points for a quality 1..10 (outside values are clamped).
int32_t KernelSizeForQuality(int quality);
void SetPanLaw(int32_t law);

uint32_t FramesToMsInt(uint32_t frames);
double FramesToMs(double frames);
uint32_t MsToFramesInt(uint32_t ms);
int32_t MsToFramesSigned(int32_t ms);
double MsToFrames(double ms);
// Note 57 is 440 Hz.
double NoteToFreq(double note);

// Left and right gains of a pan position (-1 full left .. +1 full right) at a volume, by
// the current pan law. Both laws give volume * 0.7071 to each side at the centre.
void PanToGains(float& left, float& right, float pan, float volume);
void PanCircular(float& left, float& right, float pan, float volume);
void PanTriangular(float& left, float& right, float pan, float volume);

std::string PanToText(double x);
std::string StereoSepToText(double x);
std::string GainToDBText(double gain);
std::string DBToText(double dB);
std::string PercentToText(double x);
// unit -1 octave, 0 semitone, 1 cent, 2 Hz.
std::string PitchValueText(int32_t unit, int32_t decimals, float value);

// A number in fixed notation with the given decimals (rounded to nearest, ties to even).
std::string FormatFixed(double value, int decimals);

}  // namespace kw
