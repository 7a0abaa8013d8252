// The command-line setup switches of a standalone start.
#pragma once

#include <cstdint>

namespace kw {

// The switches in the order they are tested.
constexpr const char* kSetupSwitches[] = {"/Setup",     "/FullSetup",    "/IconSetup", "/PluginSetup",
                                          "/RemoveDXi", "/RemoveReWire", "/Reset"};
constexpr int32_t kSetupSwitchCount = 7;

// Runs the routine of switch i (index into kSetupSwitches).
void RunSetupSwitch(int32_t index);

}  // namespace kw
