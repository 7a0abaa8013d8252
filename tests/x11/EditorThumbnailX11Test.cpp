// A holder's thumbnail read from the display: a native plugin's editor drawn by the plugin in
// an editor panel on a form (the panel's X window is the editor's parent), read back through
// the windows' plugin host hooks, at both screen densities; and its display copy with the drop
// shadow, made afresh, read back from the file, and dropped when the plugin renames itself or
// goes.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/ChanList.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginHolderFixture.h"
#include "engine/ThumbnailCheck.h"
#include "engine/TarloHost.h"
#include "gui/base/DispMetrics.h"
#include "gui/controls/EditorThumbnail.h"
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

// The name a plugin reports for itself, sent as the plugin sends it.
void ReportName(TExPlugin& holder, const char* name) {
  PluginHost->Api()->Ops->Dispatch(PluginHost->Api(), reinterpret_cast<intptr_t>(&holder), 35, 0,
                                   reinterpret_cast<intptr_t>(name));
}

// A display copy: 32-bit, drawn blended, the editor's colour opaque inside and a partly
// transparent black shadow at the corners.
void ExpectDisplayCopy(TThumbnailBitmap* thumbnail, int width, int height, int radius) {
  auto* bitmap = dynamic_cast<TEditorThumbnail*>(thumbnail);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->BitCount(), 32);
  EXPECT_EQ(bitmap->DrawMode, dmAlphaBlend);
  EXPECT_EQ(bitmap->GetWidth(), width);
  EXPECT_EQ(bitmap->GetHeight(), height);
  auto pixel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, bitmap->GetScanLine(y) + 4 * x, 4);
    return v;
  };
  EXPECT_EQ(pixel(width / 2, height / 2), 0xFF2E86C1u);
  EXPECT_EQ(pixel(radius, radius), 0xFF2E86C1u);
  for (const uint32_t corner : {pixel(0, 0), pixel(width - 1, height - 1)}) {
    EXPECT_EQ(corner & 0xFFFFFF, 0u);
    EXPECT_GT(corner >> 24, 0u);
    EXPECT_LT(corner >> 24, 128u);
  }
}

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
  const int32_t savedPPI = MainDispMetrics->PPI, savedTruePPI = MainDispMetrics->TruePPI;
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

    MainDispMetrics->SetSinglePPI(ppi);
    ExpectThumbnailFile(*channel, 0x2E86C1);
    // The shadow's radius follows the display scale: 2 pixels at 96, 3 at 144, on every side.
    const int r = ppi == 96 ? 2 : 3;
    ExpectDisplayCopy(channel->Thumbnail.get(), 120 + 2 * r, 60 + 2 * r, r);

    // The plugin reports another name: another file, none there yet; then its own name again,
    // and the file is read at the display's density (192 to 96 or 144) with its shadow.
    ReportName(*channel, "Renamed");
    EXPECT_EQ(channel->Thumbnail, nullptr);
    EXPECT_EQ(GetThumbnail(*channel), nullptr);
    ReportName(*channel, "");
    const int w = 120 * ppi / 192, h = 60 * ppi / 192;
    ExpectDisplayCopy(GetThumbnail(*channel), w + 2 * r, h + 2 * r, r);
    EXPECT_EQ(GetThumbnail(*channel), channel->Thumbnail.get());  // read once
  }
  SetScreenConfig(saved);

  // Without the ".png" the ".bmp" of that name is read.
  MainDispMetrics->SetSinglePPI(96);
  ReportName(*channel, "Renamed");
  ReportName(*channel, "");
  const std::string bmp = std::filesystem::path(file).replace_extension(".bmp").string();
  std::filesystem::remove(file);
  {
    TDIB picture(40, 20, 24);
    picture.FillRect({0, 0, 40, 20}, 0x2E86C1, 256);
    picture.SaveToFile(bmp);
  }
  ExpectDisplayCopy(GetThumbnail(*channel), 44, 24, 2);
  MainDispMetrics->SetPPI(savedPPI, savedTruePPI);

  // Another plugin in the channel: the old one's thumbnail goes with it.
  Install("Editor.so", "Generators", "Other Editor");
  ASSERT_EQ(channel->LoadPlugin(ID("Other Editor", pidNativeGenerator)), 0);
  EXPECT_EQ(channel->Thumbnail, nullptr);

  channel->SetEditorParent(0);
  panel.reset();
}

}  // namespace
}  // namespace kw::test
