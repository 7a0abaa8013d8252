// The program as a new user starts it on a real display (the test command's Xvfb), driven
// with xdotool: it ends once, with its settings saved, however many termination signals
// arrive.
#include <signal.h>

#include <string>

#include "core/QuickRegIniFile.h"
#include "platform/Registry.h"
#include "support/RunningProgram.h"
#include "ui/main/MainSettings.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11FirstStart : public test::TX11MainWindowFixture {
 protected:
  // The launcher's settings go where the user's home has them.
  test::TScopedHome Home;
  test::TScopedEnv NoSettingsFile{"KW_SETTINGS_FILE", nullptr};

  // The run counter the launcher's runs stored in the user's settings.
  int RunCounterStored() {
    const std::string file = RegistryFilePath(TRegRoot::CurrentUser);
    test::TScopedEnv settingsEnv("KW_SETTINGS_FILE", file);
    ResetRegistryCache();
    return TQuickRegIniFile(SettingsKeyPath).ReadInteger("General", "Run counter", -1);
  }
};

// An interrupt and a termination signal straight after it, twenty times: each run ends with
// status 0 and its settings saved (the run counter counts every run).
TEST_F(X11FirstStart, AnInterruptThenATerminationEndTheProgramOnceEveryTime) {
  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE(run);
    test::TRunningProgram program;
    ASSERT_TRUE(StartLauncher(program)) << program.Seen;
    program.Signal(SIGINT);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Seen;
    EXPECT_EQ(program.Seen.find("AddressSanitizer"), std::string::npos) << program.Seen;
    EXPECT_EQ(RunCounterStored(), run);
  }
}

}  // namespace
}  // namespace kw
