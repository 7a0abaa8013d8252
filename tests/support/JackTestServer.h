// The JACK server of the test run (CTest fixture "jack_kwtest", tests/CMakeLists.txt).
#pragma once

#include <cstdlib>

#include "support/ChildProcess.h"

namespace kw::test {

// Points this process's JACK clients at the fixture's server "kwtest"; false when JACK is
// not installed (the test then skips).
inline bool UseJackTestServer() {
  if (FindProgram("jackd").empty()) return false;
  setenv("JACK_DEFAULT_SERVER", "kwtest", 1);
  return true;
}

}  // namespace kw::test
