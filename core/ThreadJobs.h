// Job batches on the shared thread bank: parallel work (voices and mixer-track layers on the
// audio side; waveform drawing, threaded controls and lists on the GUI side) runs on the
// workers of VorirArevUdaru.so's bank. A caller builds a job list once, then per batch sets
// its shared item counter and runs the list; each job's callback takes items by decrementing
// the counter (InterlockedDecr) until it goes negative, so items run from the highest number
// down to 0, each exactly once, on whichever worker is free. Without the library or a bank
// AcquireThreadJobs gives null and the caller does the work on its own thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/shared/VorirArevUdaru/ThreadBankApi.h"

namespace kw {

// Bank kinds.
constexpr int32_t kThreadBankAudio = 0;
constexpr int32_t kThreadBankGUI = 1;

// Asks for the bank of a kind; null (and the list left as it was) when there is none.
// Otherwise builds list with count jobs (a count below 1: one per bank thread) whose worker
// indexes start at firstIndex, and returns the bank.
IThreadBank* AcquireThreadJobs(int32_t kind, TThreadJobList*& list, int32_t count, TThreadJobProc callback,
                               void* owner, int32_t firstIndex);
// Builds (or rebuilds, keeping the block) a list of count jobs: a new completion event, the
// reserved bytes zeroed, job i with worker index firstIndex + i.
void InitThreadJobs(TThreadJobList*& list, int32_t count, int32_t firstIndex, TThreadJobProc callback,
                    void* owner);
// Runs the list's jobs on the bank and returns when all ran; the bank's Wait result.
int32_t RunThreadJobs(IThreadBank* bank, TThreadJobList* list);
// Closes the completion event, frees the list and clears the variable; nothing for null.
void FreeThreadJobs(TThreadJobList*& list);
// FreeThreadJobs, then gives the bank back and clears its variable.
void ReleaseThreadJobs(IThreadBank*& bank, TThreadJobList*& list);

// Takes one from the counter; the new value.
inline int32_t InterlockedDecr(std::atomic<int32_t>& counter) {
  return counter.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

}  // namespace kw
