// Thumbnails of a holder's plugin editor: their sizes, and the file written from the editor
// the plugin window captures.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Stream.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginHolderFixture.h"
#include "engine/PublicChannel.h"
#include "platform/PngCodec.h"

namespace kw::test {
namespace {

TEST(HolderThumbnailSize, FollowsTheCapturesSizeAndDensity) {
  struct TCase {
    int32_t Width, Height, PPI, ThumbWidth, ThumbHeight;
  };
  const TCase cases[] = {
      {600, 400, 96, 192, 128}, {600, 400, 144, 134, 89}, {1200, 200, 96, 258, 43},
      {1200, 200, 144, 258, 43}, {240, 120, 96, 120, 60}, {240, 120, 144, 120, 60},
  };
  for (const TCase& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ThumbnailSize(c.Width, c.Height, c.PPI, w, h));
    EXPECT_EQ(w, c.ThumbWidth) << c.Width << "x" << c.Height << " at " << c.PPI;
    EXPECT_EQ(h, c.ThumbHeight) << c.Width << "x" << c.Height << " at " << c.PPI;
  }
  int32_t w = 0, h = 0;
  EXPECT_FALSE(ThumbnailSize(0, 100, 96, w, h));
}

// The plugin window's capture: an editor of one colour, or none.
class TCaptureHooks : public TPluginHostHooks {
 public:
  bool CaptureEditor(TDSPPlugin*, TEditorPicture& out) override {
    if (!HasEditor) return false;
    out.Width = 240;
    out.Height = 120;
    out.PixelsPerInch = PPI;
    out.Pixels.clear();
    for (int i = 0; i < 240 * 120; ++i) out.Pixels.insert(out.Pixels.end(), {0x2E, 0x86, 0xC1});
    return true;
  }
  bool HasEditor = true;
  int32_t PPI = 96;
};

class HolderThumbnails : public PluginHolderFixture {
 protected:
  void SetUp() override {
    PluginHolderFixture::SetUp();
    Install("Sine.so", "Generators", "Sine");
    Channel = AddChannel(-1, 0);
    ASSERT_EQ(Channel->LoadPlugin(ID("Sine", pidNativeGenerator)), 0);
    Previous = SetPluginHostHooks(&Hooks);
  }
  void TearDown() override {
    SetPluginHostHooks(Previous);
    PluginHolderFixture::TearDown();
  }
  TPublicChannel* Channel = nullptr;
  TCaptureHooks Hooks;
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(HolderThumbnails, TheEditorBecomesASmallPngFile) {
  for (int32_t ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    Hooks.PPI = ppi;
    const std::string file = ThumbnailFile(*Channel);
    std::filesystem::remove(file);
    ASSERT_TRUE(SaveThumbnail(*Channel));
    TMemoryStream s;
    ASSERT_TRUE(s.LoadFromFile(file));
    TPngPicture png;
    ASSERT_TRUE(PngDecode(s.Memory(), static_cast<size_t>(s.Size()), png, 1 << 20));
    EXPECT_EQ(png.Width, 120);
    EXPECT_EQ(png.Height, 60);
    EXPECT_EQ(png.PixelsPerMetreX, 7559u);  // 192 per inch
    const size_t centre = (30 * 120 + 60) * 3;
    EXPECT_EQ(png.Pixels[centre] << 16 | png.Pixels[centre + 1] << 8 | png.Pixels[centre + 2], 0x2E86C1);
  }
  // A full screenshot only when its folder exists.
  const std::string shots = ProgramFolders.Program + "System/Config/Screenshots";
  std::filesystem::create_directories(shots);
  ASSERT_TRUE(SaveThumbnail(*Channel));
  EXPECT_TRUE(std::filesystem::exists(shots + "/" + Channel->GetPluginName() + ".png"));
}

TEST_F(HolderThumbnails, NoEditorWindowGivesNoThumbnailAndNoFile) {
  Hooks.HasEditor = false;
  std::filesystem::remove(ThumbnailFile(*Channel));
  TEditorPicture picture;
  EXPECT_FALSE(MakeThumbnail(*Channel, picture));
  EXPECT_FALSE(SaveThumbnail(*Channel));
  EXPECT_FALSE(std::filesystem::exists(ThumbnailFile(*Channel)));
}

}  // namespace
}  // namespace kw::test
