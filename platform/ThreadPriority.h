// Scheduling priority of the calling thread, and the signals it takes.
#pragma once

namespace kw {

// One step below normal: background readers that must not compete with the GUI.
void SetCurrentThreadBelowNormal();
// The lowest priority: watchers that only wait for the system and post a message.
void SetCurrentThreadLowest();
// Keeps the process's signals (interrupt, termination) from this thread: a helper thread
// that may start before the program blocks them leaves them to the thread that waits for them.
void BlockProcessSignals();
// For its lifetime the calling thread takes none of those signals either, so the threads it
// starts meanwhile inherit that; the old mask comes back at its end.
class TBlockedSignalsScope {
 public:
  TBlockedSignalsScope();
  ~TBlockedSignalsScope();
  TBlockedSignalsScope(const TBlockedSignalsScope&) = delete;
  TBlockedSignalsScope& operator=(const TBlockedSignalsScope&) = delete;

 private:
  alignas(8) unsigned char fSaved[128];  // the thread's signal mask before
};

}  // namespace kw
