// The browser's "Current project" branch on a real display (the test command's Xvfb at 144
// dpi): with the installed three-band equaliser in a mixer slot and a blue thumbnail
// (ImageMagick) at the plugin's thumbnail file, xdotool clicks open "Current project" and then
// "Effects", and the screenshot shows the thumbnail under the plugin's row.
#include <filesystem>
#include <string>

#include "core/HostGlobals.h"
#include "core/Stream.h"
#include "engine/FXTrack.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginRack.h"
#include "engine/PluginScanner.h"
#include "gui/base/DIB.h"
#include "gui/controls/QuickTree.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "ui/browser/BrowserMetrics.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class X11BrowserProjectBranch : public test::TX11MainWindowFixture {
 protected:
  void TearDown() override {
    if (Slot) Slot->UnloadPlugin();
    TX11MainWindowFixture::TearDown();
    if (!SavedProgram.empty()) ProgramFolders.Program = SavedProgram;
  }
  TVirtualNode* Row(TVirtualNode* parent, const std::string& name) {
    for (auto& c : parent->Children)
      if (MainForm->SampleListForm->Model().Info(c.get())->Name == name) return c.get();
    return nullptr;
  }
  void ClickRow(TVirtualNode* node) {
    TQuickTree* tree = MainForm->SampleListForm->SBTree;
    const TRect r = tree->GetDisplayRect(node);
    ASSERT_GT(r.Bottom, r.Top);
    const TPoint at = tree->ClientToScreen({r.Left + 40, r.Top + 6});
    ClickAt(at.X, at.Y);
  }
  test::TTempDir Dir;
  std::string SavedProgram;
  TPluginRack* Slot = nullptr;
};

TEST_F(X11BrowserProjectBranch, TheEffectsRowShowsThePluginsThumbnail) {
  const std::string eq = "/usr/lib/vst/3BandEQ-vst.so";
  if (!fs::exists(eq)) GTEST_SKIP() << "the installed equaliser is missing";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  // The equaliser in the first slot of track 1, as the plugin database's preset loads it.
  TPluginScanResult entry;
  entry.Name = "3BandEQ-vst";
  entry.Kind = pidVSTEffect;
  entry.Files[1] = eq;
  Slot = MixerSlot(1, 0);
  TKwPluginInfo info;
  info.Name = info.Name2 = entry.Name;
  info.Kind = entry.Kind;
  BuildWrapperState(info, entry);
  TMemoryStream preset;
  WritePluginPreset(preset, kwpPluginState, info);
  preset.SetPosition(0);
  ASSERT_EQ(KwPLoadFromStream(preset, kwpPluginState, Slot), kKwPDone);
  ASSERT_TRUE(Slot->IsLoaded());
  // The program's folder (browser roots, thumbnails) is the test's from here on; the wrapper
  // was found in the real one.
  SavedProgram = ProgramFolders.Program;
  ProgramFolders.Program = Dir.Path() + "/";
  fs::create_directories(Dir.File("Data/Patches"));
  const std::string thumbnail = ThumbnailFile(*Slot);
  fs::create_directories(fs::path(thumbnail).parent_path());
  ASSERT_EQ(Tool({"convert", "-size", "40x20", "xc:blue", "PNG32:" + thumbnail}).ExitCode, 0);

  // The first run's arrangement shows the browser.
  ASSERT_TRUE(MainForm->BrowserShown());
  TSampleListForm* browser = MainForm->SampleListForm;
  ASSERT_NE(browser, nullptr);
  PumpFor(300);
  TVirtualNode* root = browser->Model().ProjectRoot();
  ASSERT_NE(root, nullptr);
  ClickRow(root);
  ASSERT_TRUE(root->Expanded);
  TVirtualNode* effects = Row(root, "Effects");
  ASSERT_NE(effects, nullptr);
  ClickRow(effects);
  ASSERT_TRUE(effects->Expanded);
  ASSERT_EQ(effects->ChildCount(), 1u);
  TVirtualNode* plugin = effects->Children[0].get();
  const TSBNodeInfo* row = browser->Model().Info(plugin);
  TDIB* picture = browser->RowPicture(*row);
  ASSERT_NE(picture, nullptr);
  PumpFor(300);

  // The picture stands at the row's text start, under its name, above the shadow.
  const TBrowserMetrics& m = browser->Metrics();
  const TRect r = browser->SBTree->GetDisplayRect(plugin);
  const int32_t x = r.Left + m.LeftGap + BrowserRowIndent(m, true, browser->SBTree->GetNodeLevel(plugin));
  const int32_t y = r.Bottom - picture->GetHeight() - 2 * m.ShadowOffset;
  const TPoint centre = browser->SBTree->ClientToScreen({x + picture->GetWidth() / 2, y + picture->GetHeight() / 2});
  EXPECT_EQ(RootPixel("branch", centre.X, centre.Y), 0x0000FFu);
}

}  // namespace
}  // namespace kw
