/* Preloaded into a test's child process: usleep returns at once. A library that waits for a
   thread it started by polling with usleep gives up before the thread has run, as it does on a
   machine too busy to run the new thread in time. */
#include <unistd.h>

int usleep(useconds_t microseconds) {
  (void)microseconds;
  return 0;
}
