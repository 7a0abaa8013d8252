// A new project as the program makes it on a real display (the test command's Xvfb), from the
// empty project the program folder ships: plugin delay compensation works by itself in the
// song the program starts with and in the one File > "&New" opens after a song that had it off,
// and the mixer window's "&Automatic" item shows it checked.
#include <string>

#include "core/HostGlobals.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Menus.h"
#include "song/ProjectSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11NewProject : public test::TX11MainWindowFixture {
 protected:
  void TearDown() override {
    TX11MainWindowFixture::TearDown();
    ProgramFolders.Program = SavedProgram;
  }
  std::string SavedProgram = ProgramFolders.Program;
};

TEST_F(X11NewProject, AutomaticDelayCompensationIsOnInEveryNewProject) {
  // The program folder of the build, as the program's start finds it beside the library.
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  EXPECT_TRUE(ProjectSettings.AutoPDC) << "the song the program starts with";

  // A song that had it off, then File > "&New" (nothing to save).
  ProjectSettings.AutoPDC = false;
  SetProjectModified(false);
  TMenuItem* item = MainForm->FileMenu->Find("&New");
  ASSERT_NE(item, nullptr);
  item->Click();
  PumpFor(300);
  EXPECT_TRUE(ProjectSettings.AutoPDC) << "the new project";

  // F9 shows the mixer; its window menu, as it pops up, shows the switch.
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "F9"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return FXForm && FXForm->Visible(); })) << "F9 shows the mixer";
  ASSERT_NE(FXForm->EffectsMenu, nullptr);
  ASSERT_NE(FXForm->AutoPDCMenu, nullptr);
  FXForm->EffectsMenu->OnPopup(FXForm->EffectsMenu);
  EXPECT_TRUE(FXForm->AutoPDCMenu->Checked());
}

}  // namespace
}  // namespace kw
