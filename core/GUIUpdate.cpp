#include "core/GUIUpdate.h"

#include "core/LFFIFO.h"
#include "platform/WinMessages.h"

namespace kw {

std::atomic<uint32_t> GUIUpdateFlags{(1u << kGUIUpdateKinds) - 1};

namespace {
std::atomic<TDeferredUpdateHandler> gHandler{nullptr};

bool ValidKind(int32_t kind) { return kind >= 0 && kind < kGUIUpdateKinds; }
}  // namespace

void RequestGUIUpdate(int32_t kind) {
  if (!ValidKind(kind)) return;
  const uint32_t bit = 1u << kind;
  // Only the caller that clears the flag posts, so at most one request per kind waits.
  if ((GUIUpdateFlags.fetch_and(~bit) & bit) == 0) return;
  if (!PostMainThreadMsg(MainThreadMsg::GUIUpdate, kind, 0)) GUIUpdateFlags.fetch_or(bit);
}

void RunOrRequestGUIUpdate(int32_t kind) {
  if (IsGUIThread()) RunDeferredUpdate(kind);
  else RequestGUIUpdate(kind);
}

void SetDeferredUpdateHandler(TDeferredUpdateHandler handler) { gHandler = handler; }

void RunDeferredUpdate(int32_t kind) {
  if (!ValidKind(kind)) return;
  // Re-armed first: a request made while the kind runs must not be lost.
  GUIUpdateFlags.fetch_or(1u << kind);
  if (auto handler = gHandler.load()) handler(kind);
}

bool GUIUpdatePending(int32_t kind) {
  return ValidKind(kind) && (GUIUpdateFlags.load() & (1u << kind)) == 0;
}

}  // namespace kw
