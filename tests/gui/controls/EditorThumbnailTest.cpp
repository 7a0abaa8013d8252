// The display copy of an editor thumbnail: its shadow's radius follows the main display scale,
// and what cannot be read gives no copy.
#include <gtest/gtest.h>

#include <fstream>

#include "gui/base/DispMetrics.h"
#include "gui/controls/EditorThumbnail.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

TEST(EditorThumbnail, TheShadowRadiusFollowsTheDisplayScale) {
  const int32_t savedPPI = MainDispMetrics->PPI, savedTruePPI = MainDispMetrics->TruePPI;
  struct Case {
    int32_t PPI, Radius;
  };
  // radius = round(2 x scale - 0.49999997)
  for (const Case c : {Case{96, 2}, Case{120, 2}, Case{144, 3}, Case{192, 4}}) {
    MainDispMetrics->SetSinglePPI(c.PPI);
    TEditorPicture picture;
    picture.Width = 30;
    picture.Height = 10;
    picture.PixelsPerInch = 192;
    picture.Pixels.assign(30 * 10 * 3, 0x80);
    const auto thumbnail = ThumbnailFromPicture(picture);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetWidth(), 30 + 2 * c.Radius) << c.PPI;
    EXPECT_EQ(thumbnail->GetHeight(), 10 + 2 * c.Radius) << c.PPI;
    EXPECT_EQ(thumbnail->PixelsPerInch(), 192);  // made at the thumbnail's own density
  }
  MainDispMetrics->SetPPI(savedPPI, savedTruePPI);
}

TEST(EditorThumbnail, NothingToReadGivesNoCopy) {
  TEditorPicture empty;
  EXPECT_EQ(ThumbnailFromPicture(empty), nullptr);
  TEditorPicture shortPicture;
  shortPicture.Width = shortPicture.Height = 4;
  shortPicture.Pixels.assign(10, 0);
  EXPECT_EQ(ThumbnailFromPicture(shortPicture), nullptr);

  TTempDir dir;
  const std::string damaged = dir.Path() + "/Plugin.png";
  std::ofstream(damaged) << "not a picture";
  EXPECT_EQ(ThumbnailFromFile(damaged), nullptr);
  EXPECT_EQ(ThumbnailFromFile(dir.Path() + "/Missing.bmp"), nullptr);
}

}  // namespace
}  // namespace kw::test
