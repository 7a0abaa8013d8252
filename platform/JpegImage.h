// JPEG pictures through libjpeg: decoded to 8-bit RGB, encoded from it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Graphic.h"

namespace kw {

// Decodes a JPEG held in memory into rows of 8-bit RGB; false for malformed data or a
// picture above maxPixels.
bool JpegDecode(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgb,
                size_t maxPixels);
// Encodes rows of 8-bit RGB at a quality of 1..100.
bool JpegEncode(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>& out);

class TJpegImage : public TGraphic {
 public:
  int GetWidth() const override { return fWidth; }
  int GetHeight() const override { return fHeight; }
  bool GetEmpty() const override { return fWidth == 0 || fHeight == 0; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void Assign(const TGraphic* source) override;
  void LoadFromStream(std::istream& stream) override;
  void SaveToStream(std::ostream& stream) override;
  void DrawTo32(uint8_t* pixels, int width, int height, int stride, int x, int y) const override;

  int CompressionQuality = 90;

 private:
  int fWidth = 0, fHeight = 0;
  std::vector<uint8_t> fRGB;
};

}  // namespace kw
