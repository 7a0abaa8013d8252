// Common main of the unit-test programs: runs the load-time set-up of the program's layer
// and those below once, as the shared object's loader would, before any test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/EnvironmentCheck.h"
#include "support/LayerUnits.h"
#include "support/TempDir.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"

namespace {

// The cases of a suite run one after another in one process: each gets a home and a runtime
// folder of its own and reads the settings afresh, as if it had the process to itself, so what
// one case leaves there (settings, recent files, sockets, locks) never reaches the next.
class TFreshHomePerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    Runtime = std::make_unique<kw::test::TTempDir>();
    RuntimeEnv = std::make_unique<kw::test::TScopedEnv>("XDG_RUNTIME_DIR", Runtime->Path());
    Home = std::make_unique<kw::test::TScopedHome>();
    kw::ResetRegistryCache();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    kw::ResetRegistryCache();
    Home.reset();
    RuntimeEnv.reset();
    Runtime.reset();
  }

  std::unique_ptr<kw::test::TTempDir> Runtime;
  std::unique_ptr<kw::test::TScopedEnv> RuntimeEnv;
  std::unique_ptr<kw::test::TScopedHome> Home;
};

}  // namespace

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
  // Before the environment check, so that it sees each case's own home as the case's start.
  ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshHomePerTest);
  kw::test::WatchEnvironment();
  int result = RUN_ALL_TESTS();
  kw::test::FinalizeLayerUnits();
  // The disk folder for undo audio lies outside the test's own folders ($TMPDIR or /var/tmp):
  // removed here as the program removes it at shutdown.
  kw::RemoveRunTempFolder();
  return result;
}
