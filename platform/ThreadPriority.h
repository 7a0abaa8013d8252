// Scheduling priority of the calling thread.
#pragma once

namespace kw {

// One step below normal: background readers that must not compete with the GUI.
void SetCurrentThreadBelowNormal();
// The lowest priority: watchers that only wait for the system and post a message.
void SetCurrentThreadLowest();

}  // namespace kw
