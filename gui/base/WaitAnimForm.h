// The waiting animation: six coloured dots circling next to the pointer while the program is
// busy, painted on a paint thread of its own so that it keeps moving while the GUI thread is
// blocked. One per user at a time: a lock in the user's private runtime folder keeps a second
// program from showing its own, and goes with the process that took it. Also the program-wide
// nested wait cursor that shows the hourglass cursor or this animation.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/base/LayeredControl.h"

namespace kw {

class TWaitAnimForm : public TThreadedLayeredControl {
 public:
  explicit TWaitAnimForm(TComponent* owner);
  ~TWaitAnimForm() override;

  int32_t FrameCounter = 0;
  int32_t Nesting = 0;
  float DotRadius = 0;

  void ShowAt() override;
  void PaintThreaded() override;
  void Render() override;
};

// The animation while it exists (GUI thread).
TWaitAnimForm* CurrentWaitAnimation();
// A second begin nests; the first one shows the animation unless another program shows one.
void BeginWaitAnimation();
// Below nesting 0 the animation goes and the lock is given back (only a lock this process took).
void EndWaitAnimation();

// The GUI thread's half of the nested wait cursor (core's BeginWaitCursor and EndWaitCursor
// count from any thread): the outermost begin, while the cursor shows, saves it and sets the
// hourglass cursor (213) below animation level 3, else hides it behind the waiting
// animation; every begin counts. The end of the outermost restores what the begin changed.
void WaitCursorBegin();
void WaitCursorEnd();
int32_t WaitCursorNesting();
// Brings the GUI thread's nesting to the level core counts; from another thread the change is
// posted to the GUI thread.
void SyncWaitCursorLevel(int32_t level);

// Whether the active window is one of this program's.
bool IsOwnProcessForeground();

}  // namespace kw
