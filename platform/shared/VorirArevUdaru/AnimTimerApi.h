// The process-wide animation timer that VorirArevUdaru.so hands out through
// "AcquireSharedAnimTimer": its operations in the order the program calls them. Shared by the
// library and the program, which are built together (one compiler, one object layout).
#pragma once

#include <cstdint>

// A routine of an object without parameters.
using TAnimRoutine = void (*)(void* object);

class TSharedAnimTimer {
 public:
  // The steps due at the tick being run: 1 plus the ticks that came while the previous one
  // still waited for the GUI thread. Read from within a step routine.
  virtual int32_t PendingSteps() = 0;
  virtual int32_t GetInterval() = 0;
  // The interval of the ticks tick handlers get (the same ticks).
  virtual int32_t GetTickHandlerInterval() = 0;
  virtual void SetInterval(int32_t ms) = 0;
  // Ticks at once.
  virtual void Kick() = 0;
  // Answers 0 when refused (no routine), 1 when added, 2 when it was registered already (it
  // stays once).
  virtual int32_t AddStep(void* object, TAnimRoutine routine) = 0;
  virtual bool RemoveStep(void* object, TAnimRoutine routine) = 0;
  virtual bool RemoveObject(void* object) = 0;
  // Tick handlers run on the timer's own thread at every tick.
  virtual void AddTickHandler(void* object, TAnimRoutine routine) = 0;
  // Returns once no tick is running one of them (a handler may remove its own object).
  virtual void RemoveTickHandlers(void* object) = 0;

  // How the ticks reach the GUI thread: at a tick the timer's thread calls post(context) once
  // and then not again until RunSteps has run, counting the ticks in between as pending
  // steps. The program posts a window message; its handler calls RunSteps on the GUI thread.
  virtual void SetPoster(void (*post)(void* context), void* context) = 0;
  virtual void RunSteps() = 0;
  // With automatic ticking off the timer's thread waits and only Tick ticks, which lets a test
  // step it: a kick meanwhile waits for ticking to resume, so no tick of the thread's races the
  // test's own.
  virtual void SetAutoTick(bool on) = 0;
  virtual void Tick() = 0;

 protected:
  ~TSharedAnimTimer() = default;
};
