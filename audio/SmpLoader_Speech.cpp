/*
 * Reads and writes speech settings files and renders their text into a sample through a speech
 * library bound at run time. RenderSpeech reads the settings, has LoadSpeaker bind and start the
 * engine if needed, and copies the resulting frames into the sample. The file helpers work on a
 * list of lines, so that WriteSpeechSettings can change single keys and keep the rest. Texts are
 * UTF-8 in the settings structure and ANSI in the file and towards the library. The last functions
 * convert between dialog values and stored ones and propose file names.
 */
#include "audio/SmpLoader_Speech.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/FileSearch.h"
#include "core/QmLibrary.h"
#include "core/SysTools.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"

namespace kw {

// Indexed by list position, not by stored style: "Sing" is index 2 but style 3.
const char* const SpeechStyleNames[kSpeechStyles] = {"Natural", "Monotone", "Sing", "Random"};
const char* const SpeechModeNames[3] = {"Normal", "Breathy", "Whispered"};

namespace {

const char* const kSection = "Speaker Settings";

// Non-null after LoadSpeaker returns only if every entry was bound and the engine started;
// otherwise UnloadSpeaker has reset it.
TLibHandle gSpeaker = nullptr;
TZXSpeakInit pZXSpeakInit = nullptr;
TZXSpeakUp pZXSpeakUp = nullptr;
TZXFreeRam pZXFreeRam = nullptr;
TZXSpeakGetDefaults pZXSpeakGetDefaults = nullptr;

template <class F>
bool Bind(F& entry, const char* name) {
  entry = reinterpret_cast<F>(DynLibSymbol(gSpeaker, name));
  return entry != nullptr;
}

void ResetFPUState() {
  ResetFPU();
  SetSSEFlushToZero();
}

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

std::vector<std::string> ReadLines(const std::string& fileName) {
  std::vector<std::string> lines;
  std::ifstream in(fileName, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // getline splits at the line feed only, so the carriage return of a CRLF file is dropped here
    // and both line endings read alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsSection(const std::string& line, std::string* name) {
  const std::string t = Trimmed(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  if (name) *name = t.substr(1, t.size() - 2);
  return true;
}

// The [first, last) lines of the section; first == last == size when it is missing.
void FindSection(const std::vector<std::string>& lines, size_t& first, size_t& last) {
  first = last = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (!IsSection(lines[i], &name)) continue;
    // Once the section is found, the next header of whatever name ends it; without one it runs to
    // the end of the file.
    if (first < lines.size()) {
      last = i;
      return;
    }
    if (UpperCaseAscii(name) == UpperCaseAscii(kSection)) first = i + 1;
  }
}

bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  // Split at the first '=', so a text may contain more of them. The key is trimmed but the value
  // is not, which keeps the blanks around a text.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trimmed(line.substr(0, eq));
  value = line.substr(eq + 1);
  return true;
}

int32_t IntegerOr(const std::string& text, int32_t def) {
  const std::string t = Trimmed(text);
  if (t.empty()) return def;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  // The whole trimmed text has to be a number: " 65 " gives 65, while "65 Hz" and an empty value
  // give the default.
  return end && *end == 0 ? static_cast<int32_t>(v) : def;
}

}  // namespace

bool ReadSpeechSettings(const std::string& fileName, TSpeechSettings& settings) {
  // Reset first, so that a missing file or key leaves defaults and not the caller's earlier
  // values.
  settings = TSpeechSettings{};
  if (!FileExistsQuiet(fileName)) return false;
  const std::vector<std::string> lines = ReadLines(fileName);
  size_t first = 0, last = 0;
  FindSection(lines, first, last);
  for (size_t i = first; i < last; ++i) {
    std::string key, value;
    if (!KeyOf(lines[i], key, value)) continue;
    key = UpperCaseAscii(key);
    if (key == "STYLE") settings.Style = IntegerOr(value, 2);
    else if (key == "PERSONALITY") settings.Personality = IntegerOr(value, 11);
    else if (key == "PITCH") settings.Pitch = IntegerOr(value, 65);
    else if (key == "RATE") settings.Rate = IntegerOr(value, 138);
    else if (key == "VOICINGMODE") settings.VoicingMode = IntegerOr(value, 0);
    else if (key == "TEXT") settings.Text = AnsiToUtf8(value);
  }
  return !settings.Text.empty();
}

bool WriteSpeechSettings(const std::string& fileName, const TSpeechSettings& settings) {
  std::vector<std::string> lines = ReadLines(fileName);
  size_t first = 0, last = 0;
  FindSection(lines, first, last);
  // A new or missing file has no lines, so it also comes here and gets the section header first.
  if (first == lines.size()) {
    lines.push_back(std::string("[") + kSection + "]");
    first = last = lines.size();
  }
  const std::pair<const char*, std::string> values[] = {
      {"Style", std::to_string(settings.Style)},
      {"Personality", std::to_string(settings.Personality)},
      {"Pitch", std::to_string(settings.Pitch)},
      {"Rate", std::to_string(settings.Rate)},
      {"VoicingMode", std::to_string(settings.VoicingMode)},
      // One line per key: line breaks of the text become blanks.
      {"Text", [&] {
         // Only the text is converted; lines already in the file are kept as the bytes they were
         // read as.
         std::string t = Utf8ToAnsi(settings.Text);
         for (char& c : t)
           if (c == '\r' || c == '\n') c = ' ';
         return t;
       }()},
  };
  for (const auto& [key, value] : values) {
    bool found = false;
    for (size_t i = first; i < last && !found; ++i) {
      std::string k, v;
      if (KeyOf(lines[i], k, v) && UpperCaseAscii(k) == UpperCaseAscii(key)) {
        lines[i] = std::string(key) + "=" + value;
        found = true;
      }
    }
    if (!found) {
      // A missing key goes in at the end of the section, before any following header. Moving last
      // along keeps the new line inside the range, so the next missing key lands after it.
      lines.insert(lines.begin() + static_cast<long>(last), std::string(key) + "=" + value);
      ++last;
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return WriteFileReplacing(fileName, text.data(), text.size());
}

bool LoadSpeaker() {
  if (gSpeaker) return true;
  gSpeaker = LoadSharedDll("Speaker.dll");
  if (!gSpeaker) return false;
  bool all = Bind(pZXSpeakInit, "ZXSpeakInit");
  all &= Bind(pZXSpeakUp, "ZXSpeakUp");
  all &= Bind(pZXFreeRam, "ZXFreeRam");
  all &= Bind(pZXSpeakGetDefaults, "ZXSpeakGetDefaults");
  ResetFPUState();
  // The engine is started only when all entries are bound, as the call would otherwise go through
  // a null pointer.
  const bool started = all && pZXSpeakInit() == 0;
  ResetFPUState();
  if (!started) UnloadSpeaker();
  return started;
}

void UnloadSpeaker() {
  // The entries are cleared along with the handle, because they point into the library about to be
  // freed.
  pZXSpeakInit = nullptr;
  pZXSpeakUp = nullptr;
  pZXFreeRam = nullptr;
  pZXSpeakGetDefaults = nullptr;
  if (gSpeaker) DynLibFree(gSpeaker);
  gSpeaker = nullptr;
}

namespace {
// The speech library's voice record of a file's settings.
TZXSpeakVoice VoiceOfSettings(const TSpeechSettings& settings) {
  TZXSpeakVoice voice{};
  voice.Personality = settings.Personality;
  voice.Pitch = settings.Pitch;
  voice.Rate = settings.Rate;
  voice.VoicingMode = settings.VoicingMode;
  voice.Style = settings.Style;
  return voice;
}
}  // namespace

int RenderSpeech(const std::string& fileName, TWAVSample& sample) {
  TSpeechSettings settings;
  // This return comes before the sample is cleared, so unusable settings leave it as it was.
  if (!ReadSpeechSettings(fileName, settings)) return 5;
  const std::string text = Utf8ToAnsi(settings.Text);
  // A dot counts as the start of an extension only after the last slash: "/a.b/c" becomes
  // "/a.b/c.WAV" and "/a/b.speech" becomes "/a/b.WAV".
  const size_t dot = fileName.rfind('.'), slash = fileName.rfind('/');
  const std::string output =
      (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? fileName.substr(0, dot) : fileName) +
      ".WAV";
  TZXSpeakVoice voice = VoiceOfSettings(settings);
  // Only a pointer is stored, so the converted text must stay alive until the library has spoken
  // it.
  voice.Text = text.c_str();
  voice.Ready = voice.Ready2 = 1;
  ResetFPUState();
  int32_t value = 0;
  const bool spoken = LoadSpeaker() && pZXSpeakUp(output.c_str(), &voice, &value) == 0;
  ResetFPUState();
  sample.Clear(false);
  if (!spoken || !voice.Values || voice.Frames < 1 || voice.SampleRate < 1) return 5;
  sample.SetFormatInfo(1, kSampleInt16);
  if (!sample.SetLength(voice.Frames, false)) {
    pZXFreeRam();
    return 5;
  }
  // Copied while the library still holds the frames, ahead of the pZXFreeRam call. The byte count
  // follows the length the sample was just given, at two bytes per mono frame.
  std::memcpy(sample.Data, voice.Values, static_cast<size_t>(sample.Length) * sizeof(int16_t));
  sample.SetSampleRate(0, voice.SampleRate);
  // The sample is named after the settings file, not after the WAV path handed to the library.
  sample.FileName = fileName;
  pZXFreeRam();
  ResetFPUState();
  return 0;
}

bool GetSpeakerDefaults(TSpeechSettings& settings) {
  if (!LoadSpeaker()) return false;
  // The record starts from the caller's settings, which tells the engine the personality. Only
  // pitch, rate, voicing mode and style are taken back; personality and text stay.
  TZXSpeakVoice voice = VoiceOfSettings(settings);
  pZXSpeakGetDefaults(&voice);
  ResetFPUState();
  settings.Pitch = voice.Pitch;
  settings.Rate = voice.Rate;
  settings.VoicingMode = voice.VoicingMode;
  settings.Style = voice.Style;
  return true;
}

// Stored style 1 has no list entry: indices 0, 1, 2, 3 become styles 0, 2, 3, 4. The reverse shows
// style 1 as index 0, so it would come back as 0.
int32_t SpeechStyleFromIndex(int32_t index) { return index > 0 ? index + 1 : 0; }
int32_t SpeechIndexFromStyle(int32_t style) { return style > 0 ? style - 1 : 0; }

int32_t SpeechPitchToKey(int32_t pitch) {
  // The logarithm needs a positive pitch, so zero and below give key 0.
  if (pitch <= 0) return 0;
  // Twelve keys make an octave, a doubling of the pitch: 880 Hz gives 12 + 57 = 69, and the
  // default 65 Hz gives about 23.9, rounded to 24.
  return static_cast<int32_t>(std::lround(std::log(pitch / 440.0) * 12 / std::log(2.0) + 57));
}

int32_t SpeechKeyToPitch(int32_t key) {
  // The inverse of SpeechPitchToKey: key 45 is one octave below 57 and gives 220 Hz. Pitches are
  // rounded to whole Hz.
  return static_cast<int32_t>(std::lround(440 * std::exp((key - 57) * std::log(2.0) / 12)));
}

std::string ProposeSpeechFileName(const std::string& text, const std::string& currentFile, int32_t personality) {
  const size_t slash = currentFile.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : currentFile.substr(0, slash + 1);
  std::string name;
  if (text.empty()) {
    const size_t dot = currentFile.rfind('.');
    // Here the name already includes the folder, so it is not put in front again as it is for a
    // text.
    name = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? currentFile.substr(0, dot)
                                                                                   : currentFile;
  } else {
    std::string t = text;
    t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    for (size_t i = 0; i < t.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      if (std::isalnum(c)) {
        name += t[i];
      } else if ((c == ' ' || c == '_') && i + 1 < t.size()) {
        // The separator itself is dropped and the character after it is raised before the loop
        // reaches it: "hello big_world" becomes "HelloBigWorld".
        t[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + 1])));
      }
    }
    // The limit applies to the words alone, before the folder and the personality suffix are
    // added.
    name = folder + name.substr(0, 32);
  }
  // A personality outside the table falls back to entry 0, which keeps the array access in range.
  const int p = personality >= 0 && personality < kSpeakerPersonalities ? personality : 0;
  return name + "_" + SpeakerPersonalities[p].Name + ".speech";
}

}  // namespace kw
