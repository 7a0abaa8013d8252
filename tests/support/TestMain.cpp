// Common main of the unit-test programs: runs the load-time set-up of the program's layer
// and those below once, as the shared object's loader would, before any test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/EnvironmentCheck.h"
#include "support/LayerUnits.h"
#include "support/TempDir.h"
#include "platform/TempFolder.h"

int main(int argc, char** argv) {
  // Tests never reach the desktop they were started from: the window layer stays headless
  // unless a test names the fixture's own X server itself.
  unsetenv("DISPLAY");
  // Each test program has a runtime folder of its own: the per-user locks and the hand-off
  // socket there would otherwise be shared by the programs CTest runs side by side.
  kw::test::TTempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  // And a home of its own: what the program keeps for its user (backups, projects, settings)
  // lands there, never in the home of whoever runs the tests.
  kw::test::TScopedHome home;
  ::testing::InitGoogleTest(&argc, argv);
  if (!kw::test::InitializeLayerUnits()) return 1;
  kw::test::WatchEnvironment();
  int result = RUN_ALL_TESTS();
  kw::test::FinalizeLayerUnits();
  // The disk folder for undo audio lies outside the test's own folders ($TMPDIR or /var/tmp):
  // removed here as the program removes it at shutdown.
  kw::RemoveRunTempFolder();
  return result;
}
