// The View page's "Background" items, headless with a scripted open dialog: a picture made by
// ImageMagick becomes the tiled wallpaper, a background text file the drawn one, a web page
// the web-page mode; a cancelled dialog changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/base/DIBmp.h"
#include "gui/base/WPControl.h"
#include "gui/controls/OpenDialog.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "support/ChildProcess.h"
#include "support/ScopeExit.h"
#include "support/TempDir.h"
#include "core/HostGlobals.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WorkWallpaper.h"

namespace kw {
namespace {

class WallpaperMenu : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    MainForm->Show();
    Application->ProcessMessages();
    Saved = WallpaperSettings;
  }
  void TearDown() override {
    headless::ClearScript();
    WallpaperSettings = Saved;
    // The work panel's picture follows the settings put back.
    if (MainForm) LoadWallpaper();
    MainWindowFixture::TearDown();
  }
  // The "Background" item of that caption, clicked with the dialog answering file (empty:
  // cancelled); the filter index the dialog showed.
  int32_t Choose(const std::string& caption, const std::string& file) {
    TMenuItem* back = MainForm->ViewMenu->Find("Background");
    EXPECT_NE(back, nullptr);
    TMenuItem* item = back ? back->Find(caption) : nullptr;
    EXPECT_NE(item, nullptr) << caption;
    if (!item) return -1;
    int32_t shown = -1;
    headless::ClearScript();
    headless::Script([&] {
      auto* dialog = dynamic_cast<TOpenDialog*>(MainForm->FindComponent("WallpaperDialog"));
      ASSERT_TRUE(dialog && dialog->Dialog()) << "the dialog is open";
      shown = dialog->FilterIndex;
      ShownFolder = dialog->InitialDir;
      ShownFile = dialog->FileName;
      if (file.empty()) {
        dialog->Dialog()->ModalResult = mrCancel;
        return;
      }
      dialog->SetFileNameText(file);
      dialog->ClickOK();
    });
    item->Click();
    headless::ClearScript();
    Application->ProcessMessages();
    return shown;
  }
  TWallpaperSettings Saved;
  std::string ShownFolder, ShownFile;
  test::TTempDir Dir;
};

TEST_F(WallpaperMenu, APictureATextFileAndAPageBecomeTheWallpaper) {
  const std::string picture = Dir.File("stripes.png");
  ASSERT_TRUE(test::RunTool("convert", {"-size", "64x48", "xc:#3060A0", picture}));
  EXPECT_EQ(Choose("Set image wallpaper...", picture), 1);
  EXPECT_EQ(WallpaperSettings.Mode, 0);
  EXPECT_EQ(WallpaperSettings.PicFileName, picture);
  EXPECT_EQ(MainForm->WorkPanel->WallPaper().GetWidth(), 64) << "the picture is the panel's tile";
  EXPECT_EQ(MainForm->WorkPanel->WallPaper().GetHeight(), 48);

  const std::string text = Dir.File("Night.TXT");
  std::ofstream(text) << "Background=$101820,$080C10\n";
  EXPECT_EQ(Choose("Set dynamic wallpaper / HTML document...", text), 3) << "all three kinds offered";
  EXPECT_EQ(WallpaperSettings.Mode, 2) << "a text file of any case is a drawn background";
  EXPECT_EQ(WallpaperSettings.HTMLFileName, text);

  const std::string page = Dir.File("page.html");
  std::ofstream(page) << "<html></html>\n";
  Choose("Set dynamic wallpaper / HTML document...", page);
  EXPECT_EQ(WallpaperSettings.Mode, 1);
  EXPECT_EQ(WallpaperSettings.HTMLFileName, page);

  // Cancelled: the choice stays.
  Choose("Set image wallpaper...", "");
  EXPECT_EQ(WallpaperSettings.Mode, 1);
  EXPECT_EQ(WallpaperSettings.PicFileName, picture);
}

// Without a current document the dialog opens in the program's wallpaper folder, which holds
// the drawn background's description, on no file.
TEST_F(WallpaperMenu, TheDocumentDialogStartsInTheWallpaperFolder) {
  // The program's own folder, as the launcher's start sets it.
  const std::string savedProgram = ProgramFolders.Program;
  const test::TScopeExit restore([&] { ProgramFolders.Program = savedProgram; });
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  WallpaperSettings.HTMLFileName = Dir.File("gone.html");
  Choose("Set dynamic wallpaper / HTML document...", "");
  EXPECT_EQ(ShownFolder, ProgramFolders.Program + "Artwork/Wallpapers/");
  EXPECT_EQ(ShownFile, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(ShownFolder + "Default.txt")) << ShownFolder;
  // With a current document, on that document.
  const std::string text = Dir.File("Night.txt");
  std::ofstream(text) << "Background=$101820,$080C10\n";
  WallpaperSettings.HTMLFileName = text;
  Choose("Set dynamic wallpaper / HTML document...", "");
  EXPECT_EQ(ShownFile, text);
  EXPECT_EQ(ShownFolder, Dir.Path());
}

}  // namespace
}  // namespace kw
