// Speech samples: a settings file (".speech", an INI file with the section "Speaker
// Settings") holds a text and a voice, and the speech library "Speaker.dll" (Speaker.so over
// espeak-ng) renders it into a 16-bit mono sample. Also the settings dialog's conversions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/shared/Speaker/SpeakerApi.h"

namespace kw {

class TWAVSample;

// The voice settings of a file, as read and written (the text as UTF-8).
struct TSpeechSettings {
  int32_t Style = 2;
  int32_t Personality = 11;
  int32_t Pitch = 65;  // Hz
  int32_t Rate = 138;  // words per minute
  int32_t VoicingMode = 0;
  std::string Text;
};

// The dialog's lists.
constexpr int kSpeechStyles = 4;
extern const char* const SpeechStyleNames[kSpeechStyles];  // "Natural", "Monotone", "Sing", "Random"
extern const char* const SpeechModeNames[3];               // "Normal", "Breathy", "Whispered"

// The settings of the file, with the defaults for keys it lacks; false when it does not exist
// or its text is empty (the settings are then the defaults or what it holds).
bool ReadSpeechSettings(const std::string& fileName, TSpeechSettings& settings);
// Writes the six keys into the file (other content kept); false when it cannot be written.
bool WriteSpeechSettings(const std::string& fileName, const TSpeechSettings& settings);

// Loads the library once and starts the engine; true when it is ready (now or before).
bool LoadSpeaker();
void UnloadSpeaker();
// Renders the file's text; 0 success, 5 failure (no settings or text: the sample untouched;
// a missing or failing engine: the sample cleared).
int RenderSpeech(const std::string& fileName, TWAVSample& sample);
// The personality's default settings from the engine; false when it is not there.
bool GetSpeakerDefaults(TSpeechSettings& settings);

// Style list index and stored style: index k is style k + 1 above 0, style 0 at 0.
int32_t SpeechStyleFromIndex(int32_t index);
int32_t SpeechIndexFromStyle(int32_t style);
// Pitch and the keyboard: key 57 is 440 Hz.
int32_t SpeechPitchToKey(int32_t pitch);
int32_t SpeechKeyToPitch(int32_t key);
// The file name proposed for a text and personality: the text's letters and digits in
// capitalised words (at most 32 characters) in the folder of the current file, or the current
// file's name without extension for an empty text; then "_", the personality and ".speech".
std::string ProposeSpeechFileName(const std::string& text, const std::string& currentFile, int32_t personality);

}  // namespace kw
