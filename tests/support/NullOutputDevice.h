// The program's output set to the null device before a start, as on a machine without sound:
// the null device then plays on the real clock, and a tap (support/PlayedBlocks) hears it.
#pragma once

#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"

namespace kw::test {

// False when the output list has no null device.
inline bool ChooseNullOutputDevice() {
  BuildOutputDeviceList();
  const int32_t null = FindOutput(okOwnDevice, "Null device");
  if (null < 0) return false;
  CreateSettingsStore();
  SettingsStore->WriteString("Devices\\Audio output", "Device name", OutputDeviceName(null));
  return true;
}

}  // namespace kw::test
