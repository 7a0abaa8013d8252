// The save question before a song is replaced, on a real display in the program's own loop,
// answered as a user answers its window: a project dragged from another program onto the main
// window asks first; Cancel keeps the changed song, No opens the project.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/QuickBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/QuickMemo.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "support/TempDir.h"
#include "ui/main/MainFormDrops.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/ProgramLoopX11Fixture.h"
#include "x11/XdndSource.h"

namespace kw {
namespace {

class X11SaveQuestion : public test::TX11ProgramLoopFixture {
 protected:
  void SetUp() override {
    TX11ProgramLoopFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }
  // A project at the tempo, written by the program's writer.
  std::string ProjectAt(const std::string& name, double bpm) {
    const double kept = SongTempo;
    SetTempo(bpm, false);
    const std::string file = Dir.File(name);
    EXPECT_EQ(KwPSaveToFile(file, kwpProject, nullptr, true), kKwPDone);
    SetTempo(kept, false);
    return file;
  }
  // A point of the main window's own, where no other window of the program lies.
  static TPoint MainWindowPoint() {
    TControl* panel = MainForm->WorkPanel;
    for (int32_t y = panel->Height() - 8; y > 0; y -= 16)
      for (int32_t x = panel->Width() - 8; x > 0; x -= 16) {
        const TPoint p = panel->ClientToScreen({x, y});
        if (TMainDropTarget::FormAt(p) == MainForm) return p;
      }
    return {-1, -1};
  }
  // The button of the box in front with that caption.
  static TControl* BoxButton(const std::string& caption) {
    for (TQuickBtn* b : Box()->Buttons)
      if (b->Caption() == caption) return b;
    return nullptr;
  }
  test::TTempDir Dir;
};

TEST_F(X11SaveQuestion, AProjectDroppedOnTheMainWindowAsksFirst) {
  StartProgram();
  ASSERT_NE(MainForm, nullptr);
  const std::string other = ProjectAt("other.kwp", 99.0);
  // The user's song: changed, not saved.
  SetTempo(123.0, false);
  SetProjectModified(true);
  const TPoint at = MainWindowPoint();
  ASSERT_GE(at.X, 0) << "no part of the work panel is the main window's own";
  std::unique_ptr<test::TXdndSource> drag;
  std::string asked;
  double tempoAfterCancel = 0;
  int32_t markAfterCancel = -1;
  const bool ended = RunProgram({
      [&] {
        drag = std::make_unique<test::TXdndSource>(Display, at, test::UriListOf({other}), "XdndActionCopy");
        return true;
      },
      [&] {
        if (!BoxOnScreen("Confirm")) return false;
        asked = Box()->MsgMemo->Text();
        ClickOn(BoxButton("&Cancel"));
        return true;
      },
      [&] {
        if (Box() || !drag->Ended()) return false;
        tempoAfterCancel = SongTempo;
        markAfterCancel = ProjectModifiedState();
        drag = std::make_unique<test::TXdndSource>(Display, at, test::UriListOf({other}), "XdndActionCopy");
        return true;
      },
      [&] {
        if (!BoxOnScreen("Confirm")) return false;
        ClickOn(BoxButton("&No"));
        return true;
      },
      [&] {
        if (Box() || SongTempo != 99.0) return false;
        // Opened: the close asks nothing.
        return SendCloseRequest(MainWindowId());
      },
  });
  EXPECT_TRUE(ended) << "the close ended the program's loop";
  EXPECT_NE(asked.find("Save changes to"), std::string::npos) << asked;
  EXPECT_EQ(tempoAfterCancel, 123.0) << "Cancel keeps the song";
  EXPECT_EQ(markAfterCancel, 1);
  EXPECT_EQ(SongTempo, 99.0);
  EXPECT_EQ(MainForm->ProjectDisplayName, other);
}

}  // namespace
}  // namespace kw
