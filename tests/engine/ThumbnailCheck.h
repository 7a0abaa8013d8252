// A holder's thumbnail written afresh and read back: a 120 x 60 PNG file at 192 pixels per
// inch whose centre has the editor's colour.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Stream.h"
#include "engine/HolderThumbnails.h"
#include "platform/PngCodec.h"

namespace kw::test {

inline void ExpectThumbnailFile(TExPlugin& holder, uint32_t colour) {
  const std::string file = ThumbnailFile(holder);
  std::filesystem::remove(file);
  ASSERT_TRUE(SaveThumbnail(holder));
  TMemoryStream s;
  ASSERT_TRUE(s.LoadFromFile(file));
  TPngPicture png;
  ASSERT_TRUE(PngDecode(s.Memory(), static_cast<size_t>(s.Size()), png, 1 << 20));
  EXPECT_EQ(png.Width, 120);
  EXPECT_EQ(png.Height, 60);
  EXPECT_EQ(png.PixelsPerMetreX, 7559u);  // 192 per inch
  ASSERT_EQ(png.Pixels.size(), 120u * 60u * 3u);
  const size_t centre = (30 * 120 + 60) * 3;
  EXPECT_EQ(uint32_t(png.Pixels[centre]) << 16 | uint32_t(png.Pixels[centre + 1]) << 8 | png.Pixels[centre + 2], colour);
}

}  // namespace kw::test
