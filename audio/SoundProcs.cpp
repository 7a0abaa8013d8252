/*
 * Holds the engine-wide rate, pan law and resampling settings, and converts between frames,
 * milliseconds, notes, gains and display texts. InitializeSoundProcs applies the quality and pan
 * law already in the globals and fills SoundConstants, so it has to run before code that reads
 * those constants or DefaultKernelSize. SetMixingRate refreshes the scale factors together, while
 * the frame and millisecond conversions read MixingRate directly at each call.
 */
#include "audio/SoundProcs.h"

#include "audio/DSP_Resample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/MixRoutines.h"
#include "core/AllTools.h"

namespace kw {

int32_t MixingRate = 44100;
// These starting factors equal what SetMixingRate(44100) would compute, so they are usable before
// any call to it.
float RateScale = 1.0f;
float RateScaleMs = 0.001f;
float RateScaleMs10 = 0.01f;
float RateScaleMs32768 = 32.768f;
int32_t PanLaw = 0;
uint8_t ResampleQuality = 4;
int32_t DefaultKernelSize = 0;

const float LevelTable[3] = {DenormalThreshold, 0.005f, 0.04f};
uint32_t DenormalThresholdBits = 0;
TSoundConstants SoundConstants;

namespace {

// Kernel sizes of the resampler for qualities 1..10.
constexpr int32_t kKernelSizes[10] = {1, 3, 8, 12, 16, 32, 64, 128, 256, 256};

// Indexed by unit + 1.
const char* const kPitchUnits[4] = {" octave", " semitone", " cent", " Hz"};

}  // namespace

void InitializeSoundProcs() {
  SetResampleQuality(ResampleQuality);
  std::memcpy(&DenormalThresholdBits, &LevelTable[0], 4);
  TSoundConstants& k = SoundConstants;
  k.Ln2 = std::log(2.0);
  k.InvLn2 = 1 / k.Ln2;
  k.Semitone = k.Ln2 / 12;
  k.Cent = k.Semitone / 100;
  // Turns the natural logarithm of a frequency ratio into semitones: a ratio of 2 gives 12.
  k.LnToSemitones = 12 / k.Ln2;
  k.Ln601 = static_cast<float>(std::log(601.0));
  k.Ln11 = static_cast<float>(std::log(11.0));
  k.InvLn11 = static_cast<float>(1 / std::log(11.0));
  k.Ln3 = static_cast<float>(std::log(3.0));
  // The gain is exp(dB * DBToLn): 20 dB gives exp(ln 10) = 10.
  k.DBToLn = static_cast<float>(std::log(10.0) * 0.05);
  k.Sin45 = static_cast<float>(std::sin(std::numbers::pi / 4));
  k.InvSin45 = static_cast<float>(1 / std::sin(std::numbers::pi / 4));
  SetPanLaw(PanLaw);
  InitMixRoutines();
}

bool SetMixingRate(int32_t rate) {
  // Rates below 1 stop here because the rate is a divisor, both below and in the frame
  // conversions.
  if (rate < 1) return false;
  MixingRate = rate;
  // Larger rates give smaller factors: 88200 makes RateScale 0.5.
  RateScale = static_cast<float>(44100.0 / rate);
  RateScaleMs = RateScale * 0.001f;
  RateScaleMs10 = RateScaleMs * 10;
  RateScaleMs32768 = RateScaleMs * 32768;
  return true;
}

// Quality 4 reads index 3 and gives 12 points; quality 0 is clamped to 1 and gives 1.
int32_t KernelSizeForQuality(int quality) { return kKernelSizes[std::clamp<int>(quality, 1, 10) - 1]; }

void SetResampleQuality(uint8_t quality) {
  ResampleQuality = quality;
  DefaultKernelSize = KernelSizeForQuality(quality);
  // Voices set their kernel on the audio thread: its table is made here, ahead of them.
  SincPhaseTable(DefaultKernelSize, true);
}

void SetPanLaw(int32_t law) { PanLaw = law; }

uint32_t FramesToMsInt(uint32_t frames) {
  // The product needs 64 bits: 5,000,000 frames times 1000 no longer fits in 32. The division
  // rounds down, so 44099 frames at 44100 are 999 ms.
  return static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000 / static_cast<uint32_t>(MixingRate));
}

double FramesToMs(double frames) { return frames * 1000 / MixingRate; }

uint32_t MsToFramesInt(uint32_t ms) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * static_cast<uint32_t>(MixingRate) / 1000);
}

int32_t MsToFramesSigned(int32_t ms) {
  // Division truncates toward zero, so -1 ms at 44100 gives -44 frames, the mirror of +1 ms.
  return static_cast<int32_t>(static_cast<int64_t>(ms) * MixingRate / 1000);
}

double MsToFrames(double ms) { return MixingRate * ms * 0.001; }

// Each 12 notes double the frequency: note 69 gives 880 Hz.
double NoteToFreq(double note) { return std::exp((note - 57) * std::log(2.0) / 12) * 440; }

namespace {
float ClampPan(float pan) {
  if (!(pan >= -1)) return -1;  // NaN included
  return pan > 1 ? 1 : pan;
}
}  // namespace

// The side panned towards stays at volume * 0.7071 while the other fades linearly to 0: pan 0.5 at
// volume 1 gives right 0.7071 and left 0.3536.
void PanTriangular(float& left, float& right, float pan, float volume) {
  pan = ClampPan(pan);
  float v = volume * static_cast<float>(std::sin(std::numbers::pi / 4));
  if (std::signbit(pan)) {  // -0.0 counts as left
    left = v;
    right = v * (1 + pan);
  } else {
    right = v;
    left = v * (1 - pan);
  }
}

void PanCircular(float& left, float& right, float pan, float volume) {
  pan = ClampPan(pan);
  // Maps pan -1..1 onto an angle of 0 to 90 degrees, so the squares of both gains add up to the
  // squared volume at each position.
  double a = (static_cast<double>(pan) + 1) * (std::numbers::pi / 4);
  left = static_cast<float>(volume * std::cos(a));
  right = static_cast<float>(volume * std::sin(a));
}

void PanToGains(float& left, float& right, float pan, float volume) {
  if (PanLaw == 1)
    PanTriangular(left, right, pan, volume);
  else
    PanCircular(left, right, pan, volume);
}

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  decimals = std::clamp(decimals, 0, 18);
  // The largest double has 309 integer digits; with sign, point and 18 decimals that is 329
  // characters, so the conversion fits.
  char buf[400];
  // Adding 0.0 turns -0.0 into 0.0, which keeps a minus sign off a plain zero.
  auto r = std::to_chars(buf, buf + sizeof(buf), value + 0.0, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string PanToText(double x) {
  int32_t a = RoundClampInt32(x * 100);
  if (a == 0) return "Centered";
  // The absolute value is taken in 64 bits because that of INT32_MIN does not fit in 32.
  return std::to_string(std::abs(static_cast<int64_t>(a))) + "% " + (a < 0 ? "left" : "right");
}

std::string StereoSepToText(double x) {
  int32_t a = RoundClampInt32(x * 100);
  if (a == 0) return "Original";
  return std::to_string(std::abs(static_cast<int64_t>(a))) + "% " + (a > 0 ? "merged" : "separated");
}

std::string GainToDBText(double gain) {
  float g = static_cast<float>(std::fabs(gain));
  // The level ignores the sign of the gain, while the second number keeps it: -0.5 reads "-6.02dB
  // -0.50". Zero has no logarithm and reads "-INFdB  0.00".
  double d = g > 0 ? 20 * std::log10(static_cast<double>(g)) : -INFINITY;
  return FormatFixed(d, 2) + "dB  " + FormatFixed(gain, 2);
}

std::string DBToText(double dB) {
  return FormatFixed(dB, 2) + "dB  " + FormatFixed(std::exp(dB * std::log(10.0) * 0.05), 2);
}

std::string PercentToText(double x) { return std::to_string(RoundClampInt64(x * 100)) + "%"; }

std::string PitchValueText(int32_t unit, int32_t decimals, float value) {
  std::string text = FormatFixed(value, decimals);
  // The unit is checked before it indexes the table; another value adds no unit name.
  if (unit >= -1 && unit <= 2) text += kPitchUnits[unit + 1];
  if (value >= 0) text = "+" + text;
  // Comes after the unit name, as the plural ending belongs to it: 2 in unit 0 without decimals
  // gives "+2 semitones". Hz takes no plural.
  if (std::fabs(value) > 1 && unit < 2) text += "s";
  return text;
}

}  // namespace kw
