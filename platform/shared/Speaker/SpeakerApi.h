// The entries of the speech library Speaker.so and the voice record they exchange, as the
// program and the library both declare them; and the table of the program's twenty voice
// personalities as the library speaks them (espeak-ng voice variants).
#pragma once

#include <cstdint>

namespace kw {

struct TZXSpeakVoice {
  int32_t Personality;  // index into the personality table
  int32_t Pitch;        // Hz
  int32_t Rate;         // words per minute
  int32_t VoicingMode;  // 0 normal, 1 breathy, 2 whispered
  int32_t Style;        // intonation style
  const char* Text;     // 8-bit, zero-terminated
  uint8_t Ready;        // set to 1 before rendering
  int16_t* Values;      // out: the rendered mono values, owned by the library until ZXFreeRam
  int32_t Frames;       // out
  int32_t SampleRate;   // out
  uint8_t Ready2;       // set to 1 before rendering
};

// How a personality is spoken: the espeak-ng variant (the language is English), and the
// settings ZXSpeakGetDefaults gives it.
struct TSpeakerPersonality {
  const char* Name;
  const char* Variant;
  int32_t Pitch;  // Hz
  int32_t Rate;   // words per minute
};
constexpr int kSpeakerPersonalities = 20;
inline constexpr TSpeakerPersonality SpeakerPersonalities[kSpeakerPersonalities] = {
    {"Male", "m1", 122, 160},          {"Female", "f1", 210, 160},      {"Large male", "m3", 100, 150},
    {"Child", "f5", 290, 170},         {"Giant male", "m6", 75, 140},   {"Mellow female", "f2", 190, 150},
    {"Mellow male", "m2", 110, 150},   {"Crisp male", "m7", 130, 170},  {"Fly", "Tweaky", 400, 190},
    {"Robotoid", "robosoft", 90, 150}, {"Martian", "klatt3", 150, 160}, {"Colossus", "m4", 65, 138},
    {"Fast zefo", "fast", 160, 240},   {"Old woman", "grandma", 180, 130}, {"Munchkin", "f4", 330, 180},
    {"Troll", "croak", 85, 140},       {"Nerd", "Andy", 140, 180},      {"Milktoast", "m5", 115, 150},
    {"Tipsy", "AnxiousAndy", 120, 120}, {"Choirboy", "f3", 260, 150},
};
// Whispered voicing speaks through these variants instead (the female one for the female and
// child personalities).
inline constexpr const char* kSpeakerWhisper = "whisper";
inline constexpr const char* kSpeakerWhisperFemale = "whisperf";

extern "C" {
// 0 when the engine is ready.
using TZXSpeakInit = int32_t (*)();
// Renders voice->Text into voice->Values; 0 on success. The output file name is not written.
using TZXSpeakUp = int32_t (*)(const char* outputFile, TZXSpeakVoice* voice, int32_t* value);
using TZXFreeRam = void (*)();
// The pitch, rate and voicing of voice->Personality.
using TZXSpeakGetDefaults = void (*)(TZXSpeakVoice* voice);
}

}  // namespace kw
