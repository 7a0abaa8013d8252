// The speech library: the program's speech calls over espeak-ng, rendering synchronously into
// memory. The personality table (SpeakerApi.h) picks the voice variant; the rate is spoken as
// given; the pitch in Hz is mapped onto espeak-ng's pitch scale (0..99, 50 the voice's own),
// 120 Hz giving 50 and each octave 25 steps.
#include <espeak-ng/speak_lib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shared/Speaker/SpeakerApi.h"

using namespace kw;

#define SPEAKER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<int16_t> gRendered;
int gRate = 22050;
int16_t* gHandedOut = nullptr;
bool gStarted = false;  // espeak-ng initialised, and its thread running
pid_t gStartedIn = 0;   // the process that started it: a forked child has no such thread

int SynthCallback(short* wave, int count, espeak_EVENT*) {
  if (wave && count > 0) gRendered.insert(gRendered.end(), wave, wave + count);
  return 0;
}

bool IsFemale(int personality) {
  switch (personality) {
    case 1: case 3: case 5: case 13: case 14: case 19: return true;
    default: return false;
  }
}

int PitchScale(int32_t hz) {
  if (hz <= 0) return 50;
  return static_cast<int>(std::lround(std::fmin(99.0, std::fmax(0.0, 50 + 25 * std::log2(hz / 120.0)))));
}

}  // namespace

SPEAKER_EXPORT int32_t ZXSpeakInit() {
  // A library that could not be unloaded is the same one on the next load: espeak-ng is
  // initialised once, since a second initialisation would start a second thread over the
  // first one's state.
  if (gStarted) return 0;
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  if (rate <= 0) return 1;
  gRate = rate;
  gStarted = true;
  gStartedIn = getpid();
  espeak_SetSynthCallback(SynthCallback);
  return 0;
}

// espeak-ng starts a thread of its own when it is initialised, even for synchronous output.
// It is ended and joined when this library goes (unloaded, or the program ends): left waiting
// on in espeak-ng's memory after that is unmapped, the next wake at the same address would
// run it on whatever took its place.
__attribute__((destructor)) static void EndSpeech() {
  if (!gStarted) return;
  gStarted = false;
  // Joining a thread that only the parent has would wait for ever.
  if (gStartedIn != getpid()) return;
  espeak_Terminate();
  std::free(gHandedOut);
  gHandedOut = nullptr;
}

SPEAKER_EXPORT int32_t ZXSpeakUp(const char*, TZXSpeakVoice* voice, int32_t* value) {
  if (value) *value = 0;
  if (!voice || !voice->Text) return 1;
  const int p = voice->Personality >= 0 && voice->Personality < kSpeakerPersonalities ? voice->Personality : 0;
  const char* variant = voice->VoicingMode == 2 ? (IsFemale(p) ? kSpeakerWhisperFemale : kSpeakerWhisper)
                                                : SpeakerPersonalities[p].Variant;
  const std::string name = std::string("en+") + variant;
  if (espeak_SetVoiceByName(name.c_str()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK) return 2;
  espeak_SetParameter(espeakRATE, voice->Rate > 0 ? voice->Rate : 175, 0);
  espeak_SetParameter(espeakPITCH, PitchScale(voice->Pitch), 0);
  std::free(gHandedOut);
  gHandedOut = nullptr;
  gRendered.clear();
  const size_t size = std::strlen(voice->Text) + 1;
  if (espeak_Synth(voice->Text, size, 0, POS_CHARACTER, 0, espeakCHARS_8BIT, nullptr, nullptr) != EE_OK) return 3;
  espeak_Synchronize();
  if (gRendered.empty()) return 4;
  gHandedOut = static_cast<int16_t*>(std::malloc(gRendered.size() * sizeof(int16_t)));
  if (!gHandedOut) return 5;
  std::memcpy(gHandedOut, gRendered.data(), gRendered.size() * sizeof(int16_t));
  voice->Values = gHandedOut;
  voice->Frames = static_cast<int32_t>(gRendered.size());
  voice->SampleRate = gRate;
  gRendered.clear();
  gRendered.shrink_to_fit();
  return 0;
}

SPEAKER_EXPORT void ZXFreeRam() {
  std::free(gHandedOut);
  gHandedOut = nullptr;
}

SPEAKER_EXPORT void ZXSpeakGetDefaults(TZXSpeakVoice* voice) {
  if (!voice) return;
  const int p = voice->Personality >= 0 && voice->Personality < kSpeakerPersonalities ? voice->Personality : 0;
  voice->Pitch = SpeakerPersonalities[p].Pitch;
  voice->Rate = SpeakerPersonalities[p].Rate;
  voice->VoicingMode = 0;
}
