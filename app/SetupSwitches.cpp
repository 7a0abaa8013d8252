#include "app/SetupSwitches.h"

namespace kw {

// File-type registration, shortcuts and the settings reset come with the desktop
// integration; until then a switch only ends the start.
void RunSetupSwitch(int32_t index) { (void)index; }

}  // namespace kw
