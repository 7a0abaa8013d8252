// Scheduling priority of the calling thread.
#pragma once

namespace kw {

// One step below normal: background readers that must not compete with the GUI.
void SetCurrentThreadBelowNormal();

}  // namespace kw
