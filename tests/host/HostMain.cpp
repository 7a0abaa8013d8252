// The test program doubles as a plugin shell started with a command line of its own:
// "kwtest_host --host-start <args...>" starts the engine hosted and exits with the result, so
// tests can check what a hosted start does with switches and files on its command line;
// "--host-start-keep" exits without releasing the engine, as a careless host may.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/EnvironmentCheck.h"
#include "support/TestHost.h"

int main(int argc, char** argv) {
  // The engines these tests start, in process or as launched programs, stay headless.
  unsetenv("DISPLAY");
  const bool keep = argc >= 2 && std::strcmp(argv[1], "--host-start-keep") == 0;
  if (keep || (argc >= 2 && std::strcmp(argv[1], "--host-start") == 0)) {
    static kw::test::TTestHost host;  // the engine may still hold it while the process ends
    if (!host.Load()) return 100;
    int32_t result = host.Create(kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound);
    if (result == kTarloStarted && !keep) host.Instance->Release();
    return result;
  }
  ::testing::InitGoogleTest(&argc, argv);
  kw::test::WatchEnvironment();
  return RUN_ALL_TESTS();
}
