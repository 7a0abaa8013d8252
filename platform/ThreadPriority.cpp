/*
 * Adjusts the nice value and signal mask of the calling thread. The scope object saves the old
 * mask and puts it back on destruction, so it must end on the thread that made it.
 */
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kw {

void SetCurrentThreadBelowNormal() {
  // On Linux the nice value is per thread when set through the thread's id.
  pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 1);
}

void SetCurrentThreadLowest() {
  pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
}

void BlockProcessSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// The header holds the mask as 128 raw bytes; a larger sigset_t would make pthread_sigmask write
// past them.
static_assert(sizeof(sigset_t) <= 128, "the saved mask fits");

TBlockedSignalsScope::TBlockedSignalsScope() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(fSaved));
}

TBlockedSignalsScope::~TBlockedSignalsScope() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(fSaved), nullptr);
}

}  // namespace kw
