// Pictures: the base class of every graphic the toolkit draws or loads (bitmaps, JPEG
// images), and the registry that picks a graphic class by file extension or clipboard
// format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace kw {

// Most pixels an image file may state (width times height); a file stating more is refused
// before anything is allocated.
constexpr int64_t MaxImagePixels = int64_t(1) << 28;

// Raised for a malformed or unsupported picture.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TGraphic {
 public:
  virtual ~TGraphic() = default;

  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual bool GetEmpty() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  // Takes over another picture; a null source empties this one.
  virtual void Assign(const TGraphic* source) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromFile(const std::string& fileName);
  // Writes through a temporary file in the same folder that then replaces the old file.
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromClipboardFormat(uint32_t format, const std::vector<uint8_t>& data);
  virtual void SaveToClipboardFormat(uint32_t& format, std::vector<uint8_t>& data);
  // Draws the picture onto a 32-bit top-down surface (blue in the low byte, alpha in the
  // high byte) with its top-left corner at (x, y), clipped to the surface.
  virtual void DrawTo32(uint8_t* pixels, int width, int height, int stride, int x, int y) const = 0;

  bool Modified = false;
  std::function<void(TGraphic&)> OnChange;  // called on every change of the picture

 protected:
  // Marks the picture modified and notifies OnChange.
  virtual void Changed();
};

// Writes a picture of width x height onto a 32-bit surface at (x, y), clipped to it;
// colourAt(col, row) gives each pixel (blue in the low byte, alpha in the high byte).
template <typename F>
void DrawClipped32(int width, int height, uint8_t* surface, int surfaceWidth, int surfaceHeight, int stride, int x,
                   int y, F colourAt) {
  for (int row = 0; row < height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= surfaceHeight) continue;
    for (int col = 0; col < width; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= surfaceWidth) continue;
      const uint32_t c = colourAt(col, row);
      uint8_t* d = surface + ptrdiff_t(ty) * stride + ptrdiff_t(tx) * 4;
      for (int i = 0; i < 4; ++i) d[i] = uint8_t(c >> (8 * i));
    }
  }
}

// A JPEG picture, held as 8-bit RGB.
class TJpegImage : public TGraphic {
 public:
  int GetWidth() const override { return fWidth; }
  int GetHeight() const override { return fHeight; }
  bool GetEmpty() const override { return fWidth == 0 || fHeight == 0; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void Assign(const TGraphic* source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void DrawTo32(uint8_t* pixels, int width, int height, int stride, int x, int y) const override;

  int CompressionQuality = 90;

 private:
  int fWidth = 0, fHeight = 0;
  std::vector<uint8_t> fRGB;
};

// Picture classes by file extension (without the dot, any case) and by clipboard format.
// The tag names the class so that it can be unregistered as a whole. "jpg" and "jpeg" are
// registered from the start.
using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
void RegisterFileFormat(const std::string& extension, const std::string& description, const std::string& classTag,
                        TGraphicFactory factory);
void RegisterClipboardFormatClass(uint32_t format, const std::string& classTag, TGraphicFactory factory);
void UnregisterGraphicClass(const std::string& classTag);
// The description of a registered extension; empty when none is registered.
std::string FileFormatDescription(const std::string& extension);
// Loads a picture with the class registered for the file's extension; raises
// EInvalidGraphic for an unknown extension.
std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& fileName);
// Makes a picture from clipboard data of a registered format; null when none is registered.
std::unique_ptr<TGraphic> PictureFromClipboardFormat(uint32_t format, const std::vector<uint8_t>& data);

}  // namespace kw
