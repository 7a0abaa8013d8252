// The one animation timer of the process (handed out by the font-cache library): step
// routines registered with it run on the GUI thread at every tick and advance by the number
// of steps due. Also the tick interval taken from the display and the smoothing coefficient
// derived from it.
#pragma once

#include <cstdint>

#include "gui/vcl/Component.h"
#include "platform/shared/VorirArevUdaru/AnimTimerApi.h"

namespace kw {

extern int32_t AnimTimerInterval;   // ms, as SetAnimTimerInterval set it last
extern float SmoothingCoefficient;  // per tick, from SmoothingFactor and AnimTimerInterval

// Takes the shared timer once and keeps it; false when the library offers none. The first
// call on the GUI thread also sets up how its ticks reach that thread.
bool AcquireAnimTimer();
TSharedAnimTimer* SharedAnimTimer();  // null until acquired
// Adds a step (acquiring the timer first); with runNow the step also runs once at once unless
// it was registered already. False when the timer refused it or there is none.
bool AnimTimerAdd(bool runNow, TObjectProc step);
bool AnimTimerRemove(TObjectProc step);
bool AnimTimerRemoveObject(void* object);
// The steps due at this tick; called from within a step routine.
int32_t AnimTimerPendingSteps();
int32_t GetAnimTimerInterval();
void SetAnimTimerInterval(int32_t ms);
// The per-tick factor of an exponential decay that leaves 1 % after timeMs; 0 for times of 0
// or less.
double AnimDecayFactor(double timeMs);
void AnimTimerKick();
// One display frame (extraFrames more) in ms: positive when taken from the compositor's
// timing, negative when from the display mode or the 60 Hz guess. Callers use its magnitude.
int32_t ComputeAnimInterval(int32_t extraFrames);
// Load-time start: the interval becomes one display frame. End: the ticks stop reaching the
// GUI thread.
void InitAnimTimerUnit();
void DoneAnimTimerUnit();

// Round(x - 0.49999999999999994): x rounded down, ties of the result to even.
int32_t RoundDownDouble(double x);

}  // namespace kw
