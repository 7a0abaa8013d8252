// The shared thread bank of VorirArevUdaru.so as the program and the library both see it: the
// bank's four operations and the job list the bank runs. The list is one block shared by
// both sides, so its fields keep their order; widths are the natural ones of the platform.
#pragma once

#include <cstddef>
#include <cstdint>

struct TThreadJobList;

// One job of a list: the bank runs each job once, on one of its workers.
struct TThreadJob {
  int32_t State;          // 0 when built; the bank's own afterwards
  int32_t WorkerIndex;    // the list's first index + the job's number
  TThreadJobList* List;   // the list that holds the job
  int32_t Reserved;       // 0
};

// The code a job runs: the list's owner and the job.
typedef void (*TThreadJobProc)(void* owner, TThreadJob* job);

// The head of a job list; Count jobs follow it in the same block (Jobs()).
struct TThreadJobList {
  int32_t Count;          // the jobs the bank runs: at most the jobs built
  int32_t Format;         // always 2
  TThreadJobProc Callback;
  void* Owner;
  intptr_t Event;         // the completion event (platform/EventHandle: descriptor + 1)
  // How long the workers keep spinning for the next list after this one's jobs, in
  // microseconds (0: the bank's own few). A render to a file, whose lists follow each other
  // closely and have no deadline to sleep through, keeps them awake between its batches.
  uint32_t StayAwakeUs;
  alignas(8) uint8_t Reserved[40];  // zeroed by the program; the bank's own

  TThreadJob* Jobs() { return reinterpret_cast<TThreadJob*>(this + 1); }
};
static_assert(offsetof(TThreadJobList, Reserved) + 40 <= sizeof(TThreadJobList));
static_assert(sizeof(TThreadJobList) % alignof(TThreadJob) == 0, "jobs follow the head aligned");

// A bank of worker threads of one kind (0 audio, 1 GUI), shared by every user in the process.
class IThreadBank {
 public:
  // Gives back the caller's reference.
  virtual void Release() = 0;
  // The number of worker threads.
  virtual int32_t ThreadCount() = 0;
  // Begins running the list's first Count jobs on the workers.
  virtual void Start(TThreadJobList* list) = 0;
  // Blocks until every job of the list has run; the number of jobs run.
  virtual int32_t Wait(TThreadJobList* list) = 0;

 protected:
  ~IThreadBank() = default;
};

extern "C" {
// The shared thread bank of a kind (0 audio, 1 GUI); null when unavailable.
typedef IThreadBank* (*TAcquireSharedThreadBank)(int32_t kind);
}
