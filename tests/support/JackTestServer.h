// The JACK server of the test run (CTest fixture "jack_kwtest", tests/CMakeLists.txt).
#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/ChildProcess.h"

namespace kw::test {

// Points this process's JACK clients at the fixture's server "kwtest"; false when JACK is
// not installed (the test then skips).
inline bool UseJackTestServer() {
  if (FindProgram("jackd").empty()) return false;
  setenv("JACK_DEFAULT_SERVER", "kwtest", 1);
  return true;
}

// Polls until the condition holds; false when ms passed first (the server and its clients
// run on their own threads).
template <class F>
bool WaitFor(F condition, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kw::test
