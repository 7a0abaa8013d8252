// The skin and the work panel's wallpaper: which skin a start takes and where its files come
// from, the warnings of a skin made for another version and of a palette display; the drawn
// background's pixels at 96 and 144 dpi, a picture's tiling and the fall-back from a picture
// that does not load; the tool bars' lock and hide commands as the keys and the work panel
// reach them (headless standalone starts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/FileLocator.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/MessageBox.h"
#include "platform/WinHeadless.h"
#include "platform/WinScreen.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WorkWallpaper.h"

namespace kw {
namespace {

std::vector<std::string> gBoxes;
int32_t RecordBox(const std::string& caption, const std::string& body, uint32_t) {
  gBoxes.push_back(caption + "|" + body);
  return IDOK;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// The red, green and blue of a bitmap pixel.
struct TRGB {
  int32_t R, G, B;
  bool operator==(const TRGB&) const = default;
};
TRGB PixelRGB(TDIB& dib, int32_t x, int32_t y) {
  const uint32_t p = dib.GetPixel(x, y);
  return {int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF), int32_t(p & 0xFF)};
}
std::ostream& operator<<(std::ostream& out, const TRGB& c) {
  return out << "(" << c.R << ", " << c.G << ", " << c.B << ")";
}

}  // namespace

namespace test {
// A point of the work panel no window of it covers (the panel's own background).
TPoint FreeWorkPanelPoint(TWinControl& panel) {
  for (const TPoint p : {TPoint{panel.Width() - 6, panel.Height() - 6}, TPoint{6, panel.Height() - 6},
                         TPoint{panel.Width() - 6, 6}, TPoint{6, 6}}) {
    bool covered = false;
    for (int32_t i = 0; i < panel.ControlCount(); ++i) {
      TControl* c = panel.Controls(i);
      const TRect r = c->BoundsRect();
      covered |= c->Visible() && p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
    }
    if (!covered) return p;
  }
  return {panel.Width() - 6, panel.Height() - 6};
}
}  // namespace test

namespace {

// A program folder of the test's own with the skins the cases name.
class SkinFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    gBoxes.clear();
    Previous = SetMessageBoxPresenter(&RecordBox);
    Saved = ProgramFolders.Program;
    ProgramFolders.Program = Dir.Path() + "/";
    for (const char* skin : {"Default", "Mine", "Other"})
      std::filesystem::create_directories(Dir.Path() + "/Artwork/Skins/" + skin);
  }
  void TearDown() override {
    ProgramFolders.Program = Saved;
    SetMessageBoxPresenter(Previous);
    Skin = TSkinState();
  }
  std::string SkinFile(const std::string& skin, const std::string& name) {
    return Dir.Path() + "/Artwork/Skins/" + skin + "/" + name;
  }
  test::TTempDir Dir;
  std::string Saved;
  TMessageBoxPresenter Previous = nullptr;
};

TEST_F(SkinFolders, TheStoredSkinIsChosenWhenItIsThereElseDefault) {
  const std::vector<std::string> names = ListSkinNames();
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Mine", "Other"}));
  struct TCase {
    const char* Stored;
    const char* Chosen;
  };
  for (const TCase c : {TCase{"Mine", "Mine"}, TCase{"Gone", "Default"}, TCase{"", "Default"},
                        TCase{"../Skins/Mine", "Default"}, TCase{"..", "Default"}, TCase{"Mine/", "Default"}}) {
    EXPECT_EQ(ChooseSkinName(c.Stored, names), c.Chosen) << c.Stored;
  }
  // Without a "Default" the first one stands in.
  EXPECT_EQ(ChooseSkinName("Gone", {"Alpha", "Beta"}), "Alpha");
}

TEST_F(SkinFolders, ASkinMadeForAnotherVersionWarnsOnce) {
  struct TCase {
    const char* Config;  // null: no config.txt
    bool Warns;
  };
  for (const TCase c : {TCase{nullptr, false}, TCase{"Version=0\n", false}, TCase{"Version=2\n", true},
                        TCase{"Hint=Mine\nversion=7\n", true}, TCase{"Version=new\n", false}}) {
    SCOPED_TRACE(c.Config ? c.Config : "(none)");
    std::filesystem::remove(SkinFile("Mine", "config.txt"));
    if (c.Config) WriteFile(SkinFile("Mine", "config.txt"), c.Config);
    gBoxes.clear();
    ApplySkin("Mine");
    EXPECT_TRUE(Skin.ConfigRead);
    ASSERT_EQ(gBoxes.size(), c.Warns ? 1u : 0u);
    if (c.Warns) EXPECT_EQ(gBoxes[0], kSkinVersionWarning);
  }
}

TEST_F(SkinFolders, AFileComesFromTheSkinItsAlternateOrDefault) {
  WriteFile(SkinFile("Mine", "config.txt"), "AltSkin=Other\n");
  WriteFile(SkinFile("Mine", "own.png"), "x");
  WriteFile(SkinFile("Other", "own.png"), "x");
  WriteFile(SkinFile("Other", "alt.png"), "x");
  WriteFile(SkinFile("Default", "alt.png"), "x");
  ApplySkin("Mine");
  EXPECT_EQ(FindSkinFile("own.png"), SkinFile("Mine", "own.png"));
  EXPECT_EQ(FindSkinFile("alt.png"), SkinFile("Other", "alt.png"));
  // Neither has it: the default skin's path, whether it is there or not.
  EXPECT_EQ(FindSkinFile("none.png"), SkinFile("Default", "none.png"));
  // A path as the alternate skin is ignored: nothing outside the skins folder is reached.
  WriteFile(Dir.Path() + "/Artwork/x/alt.png", "x");
  for (const char* alt : {"../x", "../../Artwork/x", "/etc", "Other/../../x"}) {
    WriteFile(SkinFile("Mine", "config.txt"), std::string("AltSkin=") + alt + "\n");
    ApplySkin("Mine");
    EXPECT_EQ(Skin.AltFolder, "") << alt;
    EXPECT_EQ(FindSkinFile("alt.png"), SkinFile("Default", "alt.png")) << alt;
  }
  // An unsafe skin name is the default skin.
  ApplySkin("../Mine");
  EXPECT_EQ(Skin.Name, "Default");
}

TEST_F(SkinFolders, TheStateSavePathIsTheProjectsFolderWhenThereIsOne) {
  const std::string saved = ProjectFilePath;
  struct TCase {
    std::string Project, Expected;
  };
  for (const TCase& c : {TCase{"", Dir.Path() + "/Data/Patches/Channel presets/"},
                         TCase{Dir.Path() + "/Songs/My song.kwp", Dir.Path() + "/Data/Patches/Channel presets/"},
                         TCase{Dir.Path() + "/Artwork/My song.kwp", Dir.Path() + "/Artwork/"}}) {
    ProjectFilePath = c.Project;
    EXPECT_EQ(GetStateSavePath("Data/Patches/Channel presets"), c.Expected) << c.Project;
  }
  ProjectFilePath = saved;
}

// The drawn background's pixels, without a caption or version (the rings and the fill).
TEST(DrawnBackground, AWidePanelIsFlatWithRingsAtItsEdge) {
  struct TCase {
    double Scale;
    std::vector<int32_t> Rings;  // what each outline from the edge takes away
  };
  for (const TCase& c : {TCase{1.0, {12, 5, 1}}, TCase{1.5, {12, 7, 3, 1}}}) {
    SCOPED_TRACE(c.Scale);
    TDrawnBackground values;
    values.CaptionText.clear();
    TDIB dib;
    PaintDrawnBackground(dib, 7100, 400, c.Scale, values, true, "");
    ASSERT_EQ(dib.GetWidth(), 7100);
    const TRGB inside{107, 116, 124};
    for (const int32_t x : {500, 3550, 6600}) EXPECT_EQ(PixelRGB(dib, x, 200), inside) << x;
    for (size_t i = 0; i < c.Rings.size(); ++i) {
      const int32_t k = c.Rings[i], at = int32_t(i);
      const TRGB ring{107 - k, 116 - k, 124 - k};
      EXPECT_EQ(PixelRGB(dib, 1000, at), ring) << "top " << i;
      EXPECT_EQ(PixelRGB(dib, at, 200), ring) << "left " << i;
      EXPECT_EQ(PixelRGB(dib, 7099 - at, 200), ring) << "right " << i;
      EXPECT_EQ(PixelRGB(dib, 1000, 399 - at), ring) << "bottom " << i;
    }
    EXPECT_EQ(PixelRGB(dib, 1000, int32_t(c.Rings.size())), inside);
  }
}

// The gradient inside the rings, pixel by pixel: colour 1 at the centre (half the width, half
// the height and 18 scaled pixels down), colour 2 from the radius (the larger half times the
// square root of 2) on, the ramp t bent to t (1 + 0.2 (1 - t)), each channel rounded half up;
// odd and even sizes, and a scale that puts the centre between half pixels.
TEST(DrawnBackground, TheGradientIsTheRampOfEachPixelsDistance) {
  struct TCase {
    int32_t Width, Height;
    double Scale;
  };
  TDrawnBackground values;
  values.CaptionText.clear();
  values.Background1 = 0xFFC08040;
  values.Background2 = 0xFF102030;
  for (const TCase& c : {TCase{301, 200, 1.0}, TCase{300, 201, 1.5}, TCase{257, 143, 1.3}, TCase{1, 9, 1.0}}) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " at " + std::to_string(c.Scale));
    TDIB dib;
    PaintDrawnBackground(dib, c.Width, c.Height, c.Scale, values, true, "");
    const double cx = c.Width / 2.0, cy = c.Height / 2.0 + 18 * c.Scale;
    const double radius = std::sqrt(2.0) * std::max(cx, cy);
    const int32_t rings = int32_t(std::floor(3 * c.Scale));
    int32_t wrong = 0;
    for (int32_t y = rings; y < c.Height - rings; ++y)
      for (int32_t x = rings; x < c.Width - rings; ++x) {
        const double t = std::min(1.0, std::hypot(x - cx, y - cy) / radius), ramp = t * (1.0 + 0.2 * (1.0 - t));
        TRGB expected{};
        int32_t* channels[] = {&expected.B, &expected.G, &expected.R};
        for (int32_t i = 0; i < 3; ++i) {
          const double a = (values.Background1 >> (8 * i)) & 0xFF, b = (values.Background2 >> (8 * i)) & 0xFF;
          *channels[i] = int32_t(std::floor(a + (b - a) * ramp + 0.5));
        }
        if (PixelRGB(dib, x, y) != expected && ++wrong <= 3)
          ADD_FAILURE() << x << ", " << y << ": " << PixelRGB(dib, x, y) << " instead of " << expected;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(DrawnBackground, TheTextFileSetsTheValuesAndKeepsTheRestAtTheirDefaults) {
  test::TTempDir dir;
  const std::string file = dir.Path() + "/bg.txt";
  WriteFile(file, "' a comment\nBackground=$FF102030\nCaption=Hi,40,$FF0000FF\nGrid=12,0.5\n");
  TDrawnBackground v;
  ReadDrawnBackground(file, v);
  EXPECT_EQ(v.Background1, 0xFF102030u);
  EXPECT_EQ(v.Background2, 0xFF102030u - 0x141818u);
  EXPECT_EQ(v.CaptionText, "Hi");
  EXPECT_EQ(v.CaptionSize, 40);
  EXPECT_EQ(v.Caption1, 0xFF0000FFu);
  EXPECT_EQ(v.Grid[0], 12);
  EXPECT_EQ(v.Grid[1], 0.5);
  EXPECT_EQ(v.Grid[2], 1.0);  // twice the second
  EXPECT_EQ(v.Grid[3], 1.0);
  // A missing file: the defaults, no grid.
  ReadDrawnBackground(dir.Path() + "/none.txt", v);
  EXPECT_EQ(v.Background1, 0xFF6B747Cu);
  EXPECT_EQ(v.CaptionText, "O");
  EXPECT_EQ(v.Grid[0], 0);
}

TEST(DrawnBackground, APictureStaysCentredInThePanel) {
  EXPECT_EQ(WallpaperTileOrigin(1000, 600, 300, 200), (TPoint{-250, -200}));
  EXPECT_EQ(WallpaperTileOrigin(300, 200, 300, 200), (TPoint{-300, -200}));
  EXPECT_EQ(WallpaperTileOrigin(100, 100, 300, 200), (TPoint{-100, -50}));
}

// The program as a standalone start makes it, headless.
class SkinStart : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    gBoxes.clear();
    Previous = SetMessageBoxPresenter(&RecordBox);
    SavedProgram = ProgramFolders.Program;
    ProgramFolders.Program = KW_PROGRAM_DIR "/";
    CreateSettingsStore();
  }
  void TearDown() override {
    test::EndMainWindow();
    SetMessageBoxPresenter(Previous);
    TScreenConfig config = GetScreenConfig();
    config.Palettized = false;
    SetScreenConfig(config);
    WallpaperSettings = TWallpaperSettings();
    ProgramFolders.Program = SavedProgram;
  }
  // The panel shows the default drawn background: its pixels are those drawn for its size.
  void ExpectDefaultBackground() {
    TWPControl& panel = *MainForm->WorkPanel;
    ASSERT_EQ(panel.WallPaper().GetWidth(), panel.Width());
    ASSERT_EQ(panel.WallPaper().GetHeight(), panel.Height());
    TDIB reference;
    TDrawnBackground values;
    ReadDrawnBackground(DefaultWallpaperText(), values);
    PaintDrawnBackground(reference, panel.Width(), panel.Height(), 1.0, values, true, "");
    for (const TPoint p : {TPoint{panel.Width() / 4, panel.Height() / 4}, TPoint{0, panel.Height() / 3},
                           TPoint{panel.Width() - 2, 2}})
      EXPECT_EQ(PixelRGB(panel.WallPaper(), p.X, p.Y), PixelRGB(reference, p.X, p.Y)) << p.X << ", " << p.Y;
    // The screen shows it where no window of the panel stands.
    Application->ProcessMessages();
    const TPoint free = test::FreeWorkPanelPoint(panel);
    const TPoint at = panel.ClientToScreen(free);
    EXPECT_EQ(headless::ScreenPixel(at.X, at.Y) & 0xFFFFFF, panel.WallPaper().GetPixel(free.X, free.Y) & 0xFFFFFF);
    // Darker towards the edge.
    EXPECT_LT(PixelRGB(panel.WallPaper(), 0, panel.Height() / 3).R, PixelRGB(reference, panel.Width() / 4, panel.Height() / 4).R);
  }
  std::string SavedProgram;
  void Start() {
    test::StartMainWindowAs(false);
    ASSERT_NE(MainForm, nullptr);
    Application->ProcessMessages();
  }
  void End() {
    test::EndMainWindow();
    CreateSettingsStore();
  }
  test::TScopedSettingsFile Settings;
  test::TScopedHome Home;
  test::TTempDir Dir;
  test::TScriptedMsgBox Boxes;
  TMessageBoxPresenter Previous = nullptr;
};

TEST_F(SkinStart, AStoredSkinThatIsGoneStartsInDefaultAndIsStoredSo) {
  SettingsStore->WriteString("General", "Skin", "Removed skin");
  Start();
  EXPECT_EQ(Skin.Name, "Default");
  EXPECT_EQ(Skin.Folder, ProgramFolders.Program + "Artwork/Skins/Default/");
  EXPECT_TRUE(Skin.ConfigRead);
  // The shipped default skin is made for this version: no warning.
  EXPECT_TRUE(std::filesystem::is_regular_file(Skin.Folder + "config.txt"));
  EXPECT_TRUE(gBoxes.empty());
  End();
  EXPECT_EQ(SettingsStore->ReadString("General", "Skin", ""), "Default");
}

TEST_F(SkinStart, APaletteDisplayWarnsWithTheDefaultSkin) {
  TScreenConfig config = GetScreenConfig();
  config.Palettized = true;
  SetScreenConfig(config);
  Start();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], kPalettizedWarning);
}

TEST_F(SkinStart, APictureThatDoesNotLoadGivesTheDefaultDrawnBackground) {
  WriteFile(Dir.Path() + "/broken.png", "not a picture");
  for (const std::string& picture : {Dir.Path() + "/none.png", Dir.Path() + "/broken.png"}) {
    SCOPED_TRACE(picture);
    SettingsStore->WriteString("General", "BackPicFileName", picture);
    SettingsStore->WriteString("General", "BackHTMLFileName", Dir.Path() + "/page.html");
    SettingsStore->WriteInteger("General", "BackMode", 0);
    Start();
    EXPECT_EQ(WallpaperSettings.Mode, 2);
    EXPECT_EQ(WallpaperSettings.HTMLFileName, DefaultWallpaperText());
    ExpectDefaultBackground();
    End();
    EXPECT_EQ(SettingsStore->ReadInteger("General", "BackMode", -1), 2);
    EXPECT_EQ(SettingsStore->ReadString("General", "BackHTMLFileName", ""), DefaultWallpaperText());
    EXPECT_TRUE(gBoxes.empty());
  }
}

TEST_F(SkinStart, AWebPageIsDrawnAsTheDefaultText) {
  SettingsStore->WriteString("General", "BackHTMLFileName", Dir.Path() + "/page.html");
  SettingsStore->WriteInteger("General", "BackMode", 1);
  Start();
  EXPECT_EQ(WallpaperSettings.Mode, 1);
  // The page stays the choice.
  EXPECT_EQ(WallpaperSettings.HTMLFileName, Dir.Path() + "/page.html");
  ExpectDefaultBackground();
}

TEST_F(SkinStart, LockTakesTheGripsAndHideTheDocksUntilTheWorkPanelIsPressed) {
  Start();
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.TBLockMenu, nullptr);
  EXPECT_EQ(f.TBLockMenu->Caption(), "Lock");
  EXPECT_EQ(f.TBHideMenu->Caption(), "Hide");
  EXPECT_EQ(f.ViewHintBarMenu->Caption(), "Hint bar");
  // Shift+F11 locks: no grip on any bar; again unlocks: a fifth of the snap panel's height.
  headless::Key(VK_SHIFT, true);
  headless::KeyPress(VK_F11);
  headless::Key(VK_SHIFT, false);
  Application->ProcessMessages();
  EXPECT_TRUE(MainSwitches.LockToolbars);
  for (TQuickToolBar* bar : f.ToolBars) EXPECT_EQ(bar->HandleSize, -1) << bar->Name();
  f.TBLockMenu->Click();
  EXPECT_FALSE(MainSwitches.LockToolbars);
  for (TQuickToolBar* bar : f.ToolBars) EXPECT_EQ(bar->HandleSize, f.RecordToolBar->Height() / 5) << bar->Name();
  // Ctrl+F11 hides both docks; the work panel takes their room.
  const int32_t panelTop = f.WorkPanel->ClientToScreen({0, 0}).Y;
  headless::Key(VK_CONTROL, true);
  headless::KeyPress(VK_F11);
  headless::Key(VK_CONTROL, false);
  Application->ProcessMessages();
  EXPECT_FALSE(f.TopDockSite->Visible());
  EXPECT_FALSE(f.BottomDockSite->Visible());
  EXPECT_LT(f.WorkPanel->ClientToScreen({0, 0}).Y, panelTop);
  // A press on the work panel brings them back.
  const TPoint at = f.WorkPanel->ClientToScreen(test::FreeWorkPanelPoint(*f.WorkPanel));
  headless::Click(at.X, at.Y);
  Application->ProcessMessages();
  EXPECT_TRUE(f.TopDockSite->Visible());
  EXPECT_EQ(f.WorkPanel->ClientToScreen({0, 0}).Y, panelTop);
  // The lock is stored.
  f.TBLockMenu->Click();
  End();
  EXPECT_TRUE(SettingsStore->ReadBool("General\\TarlomixMainForm", "LockToolbars", false));
  Start();
  for (TQuickToolBar* bar : MainForm->ToolBars) EXPECT_EQ(bar->HandleSize, -1) << bar->Name();
}

}  // namespace
}  // namespace kw
