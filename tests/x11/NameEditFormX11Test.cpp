// The name dialog on a real display at 144 dpi, asked through the user questions: xdotool types
// a name into it and presses Return while its modal loop runs.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/UserQuestions.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/NameDialogServices.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11NameDialog : public test::TX11Fixture {
 protected:
  void TearDown() override {
    SetUserQuestions(Previous);
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
  TUserQuestions* Previous = nullptr;
};

TEST_F(X11NameDialog, TypedNameAndReturnAcceptTheDialog) {
  if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  Previous = SetUserQuestions(&ControlQuestions());
  // xdotool runs beside the modal loop, which is the one reading the display meanwhile; it
  // types once the dialog is on the screen, however long its start takes.
  std::thread typist([] {
    Tool({"sh", "-c",
          "xdotool search --sync --onlyvisible --name '^Name$' >/dev/null; sleep 0.3; "
          "xdotool type --delay 40 Bass; sleep 0.3; xdotool key Return"},
         "", false, 20000);
  });
  uint32_t colour = 0x3366CC;
  std::string name = "Old";
  const bool accepted = EditNameColor(400, 300, "Name", "", colour, name);
  typist.join();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(name, "Bass");
  EXPECT_EQ(colour, 0x3366CCu);
}

}  // namespace
}  // namespace kw
