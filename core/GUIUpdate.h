// Deferred refreshes of the GUI: any thread may ask for a refresh kind (0..24); at most one
// request per kind waits in the main thread's queue, and the GUI thread runs it.
#pragma once

#include <atomic>
#include <cstdint>

namespace kw {

constexpr int32_t kGUIUpdateKinds = 25;

// Bit k set: no request of kind k is waiting.
extern std::atomic<uint32_t> GUIUpdateFlags;

// Queues kind for the GUI thread unless one is waiting already.
void RequestGUIUpdate(int32_t kind);
// On the GUI thread runs the kind at once; elsewhere requests it.
void RunOrRequestGUIUpdate(int32_t kind);
// The GUI thread's handler of a kind (the main window's deferred update); runs it and re-arms
// the kind's flag. Without a handler the request is only re-armed.
using TDeferredUpdateHandler = void (*)(int32_t kind);
void SetDeferredUpdateHandler(TDeferredUpdateHandler handler);
void RunDeferredUpdate(int32_t kind);
// True when a request of kind is waiting.
bool GUIUpdatePending(int32_t kind);

}  // namespace kw
