// Glides: the event-value queue's records move their IDs toward their targets once per tick.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/EngineLocks.h"
#include "core/LFFIFO.h"
#include "core/RealtimeScope.h"
#include "engine/EngineRest.h"
#include "engine/SongTransport.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

namespace {
// Set when a glide is made, cleared by a step that finds none left.
std::atomic<bool> gGlidesMade{false};
}  // namespace

bool ControllerGlidesPending() { return gGlidesMade.load(std::memory_order_acquire); }

float GlideTimeFactor(int32_t speed) {
  // Damaged files and old projects' converted speeds count as the longest time.
  const int32_t s = std::clamp(speed, -1024, 1024);
  return static_cast<float>(std::exp(std::log(11.0) * static_cast<float>(std::abs(s) * 0.0009765625)) - 1);
}

void SetSmoothedEventValue(int32_t id, int32_t target, int32_t speed, uint32_t mode) {
  TMixerLockScope mixer;
  TSongLockScope song;
  TEventValueRecord* r = FindQueuedEventValue(id);
  if (!r) {
    if (EventValueQueue.size() == EventValueQueue.capacity() && RealtimeScopeDepth() > 0) {
      // The audio thread allocates nothing: without room the value applies at once.
      ProcessEventValue(id, target, (mode & ~0x1Eu) | REC_Normalized | REC_KeepQueued);
      return;
    }
    TEventValueRecord glide;
    glide.ID = id;
    glide.Speed = speed;
    glide.Current = static_cast<int32_t>(std::nearbyint(GetEventValueNorm(id, kNoEvent, false) * 65536));
    const double ticks = GlideTimeFactor(speed) * SongTempo * SongPPQ / 600;
    SetupSmoother(glide.Coefs, speed > 0 ? skThreePoles : skOnePole, ticks, 0.999);
    ResetSmoother(glide.State, glide.Current);
    if (UndoKnobTweaks && RealtimeScopeDepth() == 0) KnobTweakUndo(id);
    EventValueQueue.push_back(glide);
    gGlidesMade.store(true, std::memory_order_release);
    WakeEngine();
    r = &EventValueQueue.back();
  }
  r->Mode = (mode & ~0x1Eu) | REC_Normalized | REC_KeepQueued;
  r->Target = target;
}

void StepControllerGlides() {
  // Without glides the song lock is not taken on every tick.
  if (!gGlidesMade.load(std::memory_order_acquire)) return;
  // The render step holds the mixer lock, which the dispatch below takes again.
  TSongLockScope song;
  if (EventValueQueue.empty()) {
    gGlidesMade.store(false, std::memory_order_release);
    return;
  }
  for (size_t i = EventValueQueue.size(); i-- > 0;) {
    TEventValueRecord& r = EventValueQueue[i];
    const bool down = r.Target < r.Current;
    const double x = SmoothValue(r.Coefs, r.State, r.Target);
    int32_t current = x < 1 ? 0 : x > 65536 ? 65536 : static_cast<int32_t>(std::nearbyint(x));
    const bool done = (r.Target < current) != down || std::abs(current - r.Target) < 65;
    if (done) current = r.Target;
    r.Current = current;
    const int32_t id = r.ID;
    // REC_KeepQueued in the mode keeps this from ending the glide itself.
    ProcessEventValue(id, current, r.Mode);
    if (!RenderingOffline)
      if (TLFMsgHandler_MW* q = MainThreadQueue.load(std::memory_order_acquire))
        q->PostMsgUnique(MainThreadMsg::EventValue, id);
    if (done) EventValueQueue.erase(EventValueQueue.begin() + static_cast<ptrdiff_t>(i));
  }
}

int32_t GetSmoothedEventValue(int32_t id, bool lock) {
  std::optional<TMixerLockScope> mixer;  // first: the dispatch below takes it too
  if (lock) mixer.emplace();
  bool gliding = false;
  int32_t target = 0;
  {
    TSongLockScope song;
    if (const TEventValueRecord* r = FindQueuedEventValue(id)) gliding = true, target = r->Target;
  }
  return gliding ? ProcessEventValue(id, target, REC_Normalized) : ProcessEventValue(id, 0, REC_ReadBack);
}

}  // namespace kw
