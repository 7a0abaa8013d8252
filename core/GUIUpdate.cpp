#include "core/GUIUpdate.h"

#include "core/LFFIFO.h"
#include "core/RealtimeScope.h"
#include "core/UserQuestions.h"
#include "platform/WinMessages.h"

namespace kw {

std::atomic<uint64_t> GUIUpdateFlags{(uint64_t(1) << kGUIUpdateKinds) - 1};

namespace {
std::atomic<TDeferredUpdateHandler> gHandler{nullptr};
std::atomic<bool> gTickPaused{false};
std::atomic<void (*)()> gTickWaker{nullptr};

bool ValidKind(int32_t kind) { return kind >= 0 && kind < kGUIUpdateKinds; }
uint64_t Bit(int32_t kind) { return uint64_t(1) << kind; }
// The kinds this thread's holds keep back, and those of them taken from the queue meanwhile.
thread_local uint64_t tHeld = 0;
thread_local uint64_t tHeldBack = 0;
}  // namespace

TGUIUpdateHold::TGUIUpdateHold(std::initializer_list<TRefresh> kinds) : fOuter(tHeld) {
  for (TRefresh k : kinds)
    if (ValidKind(static_cast<int32_t>(k))) tHeld |= Bit(static_cast<int32_t>(k));
}

TGUIUpdateHold::~TGUIUpdateHold() {
  tHeld = fOuter;
  const uint64_t due = tHeldBack & ~tHeld;
  tHeldBack &= tHeld;
  for (int32_t kind = 0; kind < kGUIUpdateKinds; ++kind)
    if (due & Bit(kind)) RequestGUIUpdate(static_cast<TRefresh>(kind));
}

void RequestGUIUpdate(TRefresh refresh) {
  const int32_t kind = static_cast<int32_t>(refresh);
  if (!ValidKind(kind)) return;
  // Only the caller that clears the flag posts, so at most one request per kind waits.
  if ((GUIUpdateFlags.fetch_and(~Bit(kind)) & Bit(kind)) == 0) return;
  if (!PostMainThreadMsg(MainThreadMsg::GUIUpdate, kind, 0)) GUIUpdateFlags.fetch_or(Bit(kind));
}

void RequestGUIUpdateNow(TRefresh kind) { RunDeferredUpdate(static_cast<int32_t>(kind)); }

void RunOrRequestGUIUpdate(TRefresh kind) {
  if (IsGUIThread()) RequestGUIUpdateNow(kind);
  else RequestGUIUpdate(kind);
}

void SetDeferredUpdateHandler(TDeferredUpdateHandler handler) { gHandler = handler; }
TDeferredUpdateHandler DeferredUpdateHandler() { return gHandler.load(); }

void RunDeferredUpdate(int32_t kind) {
  if (!ValidKind(kind)) return;
  // Re-armed first: a request made while the kind runs must not be lost.
  GUIUpdateFlags.fetch_or(Bit(kind));
  if (tHeld & Bit(kind)) {
    tHeldBack |= Bit(kind);
    return;
  }
  // The user questions are core's own: they need no window's handler.
  if (kind == static_cast<int32_t>(TRefresh::QueuedQuestions)) {
    ShowQueuedQuestions();
    return;
  }
  if (auto handler = gHandler.load()) handler(static_cast<TRefresh>(kind));
}

bool GUIUpdatePending(TRefresh refresh) {
  const int32_t kind = static_cast<int32_t>(refresh);
  return ValidKind(kind) && (GUIUpdateFlags.load() & Bit(kind)) == 0;
}

void SetRefreshTickWaker(void (*waker)()) { gTickWaker = waker; }
bool RefreshTickWakerSet() { return gTickWaker.load() != nullptr; }

void SetRefreshTickPaused(bool paused) { gTickPaused = paused; }

bool RefreshTickPaused() { return gTickPaused.load(); }

void WakeRefreshTick() {
  if (!gTickPaused.load() || RealtimeScopeDepth() > 0) return;
  // Only the caller that ends the pause tells the GUI thread.
  if (!gTickPaused.exchange(false)) return;
  if (auto waker = gTickWaker.load()) waker();
}

}  // namespace kw
