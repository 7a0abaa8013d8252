/*
 * Builds each job list as one heap block, a header followed by its jobs, and runs it on a shared
 * thread bank. AcquireThreadJobs gets the bank and builds the list, RunThreadJobs can then run it
 * batch after batch, and ReleaseThreadJobs gives up both. InitThreadJobs signals a failed
 * allocation by leaving the list null, which the acquire step turns into a null bank.
 */
#include "core/ThreadJobs.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/VorirArevUdaruLibrary.h"
#include "platform/EventHandle.h"

namespace kw {

namespace {

constexpr int32_t kJobListFormat = 2;

size_t ListBytes(int32_t count) {
  return sizeof(TThreadJobList) + static_cast<size_t>(count) * sizeof(TThreadJob);
}

}  // namespace

IThreadBank* AcquireThreadJobs(int32_t kind, TThreadJobList*& list, int32_t count, TThreadJobProc callback,
                               void* owner, int32_t firstIndex) {
  IThreadBank* bank = AcquireSharedThreadBank ? AcquireSharedThreadBank(kind) : nullptr;
  if (!bank) return nullptr;
  if (count < 1) count = bank->ThreadCount();
  InitThreadJobs(list, count, firstIndex, callback, owner);
  if (!list) {  // no memory for the list: the caller works on its own thread
    bank->Release();
    return nullptr;
  }
  return bank;
}

void InitThreadJobs(TThreadJobList*& list, int32_t count, int32_t firstIndex, TThreadJobProc callback,
                    void* owner) {
  if (count < 0) count = 0;
  // The list variable must be null or hold a list built here: its event is read at once, and
  // realloc takes the pointer as it is.
  TEventHandle oldEvent = list ? list->Event : kNoEvent;
  CloseHandleNil(oldEvent);  // a rebuilt list gets a new event: the old one is not leaked
  void* block = std::realloc(list, ListBytes(count));
  if (!block) {
    // A failed realloc leaves the old block allocated; its event is already closed, so the list
    // cannot be kept.
    std::free(list);
    list = nullptr;
    return;
  }
  list = static_cast<TThreadJobList*>(block);
  list->Count = count;
  list->Format = kJobListFormat;
  list->Callback = callback;
  list->Owner = owner;
  list->Event = CreateEventHandle();
  list->StayAwakeUs = 0;
  std::memset(list->Reserved, 0, sizeof list->Reserved);
  TThreadJob* jobs = list->Jobs();
  // The jobs point back at their list, and realloc may have moved it, so they are written again on
  // each build. With firstIndex 1 and count 3 the worker indexes are 1, 2 and 3.
  for (int32_t i = 0; i < count; ++i) jobs[i] = TThreadJob{0, firstIndex + i, list, 0};
}

int32_t RunThreadJobs(IThreadBank* bank, TThreadJobList* list) {
  bank->Start(list);
  return bank->Wait(list);
}

void FreeThreadJobs(TThreadJobList*& list) {
  if (!list) return;
  TEventHandle event = list->Event;
  CloseHandleNil(event);
  std::free(list);
  list = nullptr;
}

void ReleaseThreadJobs(IThreadBank*& bank, TThreadJobList*& list) {
  FreeThreadJobs(list);
  if (bank) bank->Release();
  bank = nullptr;
}

}  // namespace kw
