#include "gui/controls/EditorThumbnail.h"

#include <cstring>

#include "gui/base/DispMetrics.h"

namespace kw {

void AddThumbnailShadow(TDIBmp& bitmap) {
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  // A negative radius blurs once with a centred box 2 x radius + 1 wide; no offset, so the
  // shadow surrounds the picture evenly.
  bitmap.AddShadow(-RoundDownSingle(2 * scale), 16, 0, 0);
  bitmap.DrawMode = dmAlphaBlend;
}

std::unique_ptr<TEditorThumbnail> ThumbnailFromPicture(const TEditorPicture& picture) {
  if (picture.Width <= 0 || picture.Height <= 0 ||
      picture.Pixels.size() != static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * 3)
    return nullptr;
  auto thumbnail = std::make_unique<TEditorThumbnail>();
  thumbnail->SetSizeAndDepth(picture.Width, picture.Height, 24);
  for (int y = 0; y < picture.Height; ++y) {
    const uint8_t* from = &picture.Pixels[static_cast<size_t>(y) * picture.Width * 3];
    uint8_t* to = thumbnail->GetScanLine(y);
    for (int x = 0; x < picture.Width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  thumbnail->SetPixelsPerInchValue(picture.PixelsPerInch);
  AddThumbnailShadow(*thumbnail);
  return thumbnail;
}

std::unique_ptr<TEditorThumbnail> ThumbnailFromFile(const std::string& fileName) {
  auto thumbnail = std::make_unique<TEditorThumbnail>();
  try {
    thumbnail->LoadFromFile(fileName);
  } catch (...) {
    return nullptr;  // a damaged or unreadable file shows no thumbnail
  }
  if (thumbnail->GetEmpty()) return nullptr;
  thumbnail->SetPixelsPerInch(MainDispMetrics ? MainDispMetrics->PPI : 96);
  AddThumbnailShadow(*thumbnail);
  return thumbnail;
}

}  // namespace kw
