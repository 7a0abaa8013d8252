#include "ui/main/MainSettings.h"

#include <cstdint>
#include <exception>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/OutputSettings.h"
#include "gui/base/DispMetrics.h"
#include "platform/WinScreen.h"

namespace kw {

namespace {

constexpr const char* kAudioOutputKey = "Devices\\Audio output";

// The entry the user chose, kept apart from SelectedOutput, which becomes the null device
// when the choice does not open: a device missing for one run is not forgotten.
int32_t gChosenOutput = -1;

// A value of another type in the file counts as missing: the start goes on with the default.
int32_t ReadInteger(const char* ident, int32_t def) {
  if (!SettingsStore) return def;
  try {
    return SettingsStore->ReadInteger(kAudioOutputKey, ident, def);
  } catch (const std::exception&) {
    return def;
  }
}

std::string ReadString(const char* ident) {
  if (!SettingsStore) return std::string();
  try {
    return SettingsStore->ReadString(kAudioOutputKey, ident, std::string());
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace

void LoadAudioOutputSettings() {
  if (Hosted) return;
  const int32_t rate = ReadInteger("Sample rate", 44100);
  if (rate != MixingRate) {
    TMixerLockScope lock;
    SetMixingRate(rate);
  }
  const int32_t length = ReadInteger("Buffer length (DS)", 4096);
  if (length > 0) OutputSettings.BufferFrames = length;
  BuildOutputDeviceList();
  SelectedOutput = gChosenOutput = ChooseOutput(ReadString("Device name"));
  OpenAudioOutputOrNull();
}

void SaveAudioOutputSettings() {
  if (Hosted || !SettingsStore) return;
  try {
    if (gChosenOutput >= 0) SettingsStore->WriteString(kAudioOutputKey, "Device name", OutputDeviceName(gChosenOutput));
    SettingsStore->WriteInteger(kAudioOutputKey, "Sample rate", MixingRate);
    SettingsStore->WriteInteger(kAudioOutputKey, "Buffer length (DS)", OutputSettings.BufferFrames);
  } catch (const std::exception&) {
    // A store that cannot be written keeps its old values; the program still ends.
  }
}

int32_t RunCounter = 0;

void LoadRunCounter() {
  RunCounter = ReadSettingInt("General", "Run counter", 0);
  // A store that refuses writes (a settings file others may change) never stops the start.
  try {
    if (SettingsStore) SettingsStore->WriteInteger("General", "Run counter", RunCounter + 1);
  } catch (const std::exception&) {
  }
}

std::string LayoutKey;

std::string SettingsPrefix() { return Hosted ? "Plugin version specific\\" : ""; }

std::string MakeLayoutKey() {
  LayoutKey = SettingsPrefix() + "Windows\\" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
              std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "x" + std::to_string(MainPPISetting);
  return LayoutKey;
}

}  // namespace kw
