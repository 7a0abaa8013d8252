// The program as a user starts it (the launcher on the test command's Xvfb): once it runs,
// every hook, presenter and seam the windows fill for the layers below holds the program's own
// window or handler, not the headless default, as the start reports it on standard error when
// asked through the environment.
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11ProgramHooks : public test::TX11Fixture {
 protected:
  test::TScopedHome Home;
  test::TScopedEnv SettingsEnv{"KW_SETTINGS_FILE", nullptr};
  test::TScopedEnv Report{"KW_REPORT_HOOKS", "1"};
};

TEST_F(X11ProgramHooks, EveryHookHoldsTheProgramsOwnOnceItRuns) {
  test::TRunningProgram program;
  ASSERT_TRUE(StartLauncher(program)) << program.Seen;
  EXPECT_EQ(program.Stop(SIGTERM), 0);
  std::vector<std::string> own, headless;
  std::istringstream lines(program.Seen);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("hook ", 0) != 0) continue;
    const size_t colon = line.rfind(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    (line.substr(colon + 2) == "program" ? own : headless).push_back(line.substr(5, colon - 5));
  }
  // The windows' questions, dialogs and hooks, the main window's handlers and the editor seams.
  EXPECT_GE(own.size() + headless.size(), 20u) << program.Seen;
  for (const char* name : {"TModelHooks", "TUserQuestions", "TMsgFormPresenter", "TPluginHostHooks", "TTransportHooks",
                           "TLinkDialogPresenter", "TExportScoreFormPresenter", "TVSTPanelFactory",
                           "TDeferredUpdateHandler", "EditorSeams.OpenOptionsMenu"})
    EXPECT_NE(std::find(own.begin(), own.end(), name), own.end()) << name;
  EXPECT_TRUE(headless.empty()) << "left to the headless default: " << ::testing::PrintToString(headless);
}

}  // namespace
}  // namespace kw
