// A holder's thumbnail read from the display: a native plugin's editor drawn by the plugin in
// an editor panel on a form (the panel's X window is the editor's parent), read back through
// the windows' plugin host hooks, at both screen densities.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/ChanList.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginHolderFixture.h"
#include "engine/ThumbnailCheck.h"
#include "gui/controls/VSTPanelControl.h"
#include "platform/WinScreen.h"
#include "ui/main/PluginWindowHooks.h"
#include "x11/X11TestFixture.h"

namespace kw::test {
namespace {

// The mixer's fresh state, as the engine's tests start from.
struct TMixerReset : MixerFixture {
  using MixerFixture::Restore;
};

class EditorThumbnailX11 : public TX11Fixture, public TPluginFolders {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    TMixerReset::Restore();
    SetClock();
    Previous = SetPluginHostHooks(&PluginWindowHooks());
  }
  void TearDown() override {
    SetPluginHostHooks(Previous);
    ChanList().Clear();
    TX11Fixture::TearDown();
  }
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(EditorThumbnailX11, TheEditorsPixelsBecomeTheThumbnailFile) {
  Install("Editor.so", "Generators", "Editor");
  TPublicChannel* channel = AddChannel(-1, 0);
  ASSERT_EQ(channel->LoadPlugin(ID("Editor", pidNativeGenerator)), 0);

  // No panel holds the editor yet: nothing to read, no file.
  const std::string file = ThumbnailFile(*channel);
  EXPECT_FALSE(SaveThumbnail(*channel));
  EXPECT_FALSE(std::filesystem::exists(file));

  TForm* form = ShowForm({200, 150, 700, 500}, clRed);
  TVSTPanelControlFactory factory;
  std::unique_ptr<TVSTPanel> panel = factory.CreatePanel(static_cast<intptr_t>(form->Handle()));
  ASSERT_NE(panel, nullptr);
  panel->SetBounds(16, 24, 240, 120);
  panel->Show();
  channel->SetEditorParent(panel->Window());
  PumpFor(150);

  const TScreenConfig saved = GetScreenConfig();
  for (int32_t ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    // The thumbnail's size follows the editor's, whatever the screen's density.
    TScreenConfig config = saved;
    for (TScreenMonitor& m : config.Monitors) m.DpiX = m.DpiY = ppi;
    config.Density = ppi;
    SetScreenConfig(config);
    TEditorPicture capture;
    ASSERT_TRUE(CaptureEditor(*channel, capture));
    EXPECT_EQ(capture.Width, 240);
    EXPECT_EQ(capture.Height, 120);
    EXPECT_EQ(capture.PixelsPerInch, ppi);

    ExpectThumbnailFile(*channel, 0x2E86C1);
  }
  SetScreenConfig(saved);

  channel->SetEditorParent(0);
  panel.reset();
}

}  // namespace
}  // namespace kw::test
