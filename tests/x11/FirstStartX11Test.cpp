// The program as a new user starts it on a real display (the test command's Xvfb), driven
// with xdotool: it ends once, with its settings saved, however many termination signals
// arrive.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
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

// Without a sound device the start stops at its error box; a termination request then ends the
// box as cancelled and the program with it, its settings saved, instead of waiting for the user.
TEST_F(X11FirstStart, ATerminationWhileTheStartUpErrorBoxIsOpenEndsTheProgram) {
  test::TRunningProgram program;
  ASSERT_TRUE(program.Launch({}));
  const auto boxShown = [&] { return !WindowsNamed("^Error$", true).empty(); };
  for (int i = 0; i < 1200 && program.Alive() && !boxShown(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!boxShown()) {
    program.Stop(SIGKILL);
    GTEST_SKIP() << "the output device opened: no start-up error box here";
  }
  ASSERT_TRUE(program.Signal(SIGTERM));
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = !program.Alive();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended) << "the box waited for the user";
  EXPECT_EQ(ended ? program.Wait() : program.Stop(SIGKILL), 0) << program.Seen;
  EXPECT_TRUE(WindowsNamed("^Error$", true).empty());
  EXPECT_EQ(program.Seen.find("AddressSanitizer"), std::string::npos) << program.Seen;
  EXPECT_EQ(RunCounterStored(), 1);
}

// A user who chose "(none)" as the audio output starts the program again: no device opens, no
// error box comes, and the start ends with the Settings dialog on its audio page.
TEST_F(X11FirstStart, AStartWithNoAudioOutputChosenEndsOnTheAudioPage) {
  BuildOutputDeviceList();  // the list the program builds on this machine
  const int32_t none = FindOutput(okClosed, "(none)");
  ASSERT_GE(none, 0);
  {
    test::TScopedEnv file("KW_SETTINGS_FILE", RegistryFilePath(TRegRoot::CurrentUser));
    ResetRegistryCache();
    TQuickRegIniFile(SettingsKeyPath).WriteString("Devices\\Audio output", "Device name", OutputDeviceName(none));
    ResetRegistryCache();
  }
  test::TRunningProgram program;
  ASSERT_TRUE(program.Launch({}));
  const auto audioPage = [&] { return !WindowsNamed("^Settings - Audio devices / mixer$", true).empty(); };
  bool errorBox = false;
  for (int i = 0; i < 1200 && program.Alive() && !audioPage(); ++i) {
    errorBox = errorBox || !WindowsNamed("^Error$", true).empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(audioPage()) << program.Seen;
  EXPECT_FALSE(errorBox) << "no device was to be opened";
  EXPECT_EQ(WindowsNamed("Veldane 12", true).size(), 1u) << "over the main window";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Seen;
  EXPECT_EQ(program.Seen.find("AddressSanitizer"), std::string::npos) << program.Seen;
}

}  // namespace
}  // namespace kw
