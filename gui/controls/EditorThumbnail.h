// The display copy of a plugin editor's thumbnail: the picture the holder made, or its file,
// as a 32-bit bitmap with a soft drop shadow at the display's scale, drawn blended.
#pragma once

#include <memory>
#include <string>

#include "engine/PluginHostHooks.h"
#include "gui/base/DIBmp.h"

namespace kw {

class TEditorThumbnail final : public TThumbnailBitmap, public TDIBmp {
 public:
  using TDIB::SetPixelsPerInchValue;
};

// Makes the bitmap 32-bit with the thumbnail's drop shadow (its radius follows the main
// display scale) and lets it draw blended.
void AddThumbnailShadow(TDIBmp& bitmap);
// The picture (keeping its pixel density) with its shadow; null for an empty picture.
std::unique_ptr<TEditorThumbnail> ThumbnailFromPicture(const TEditorPicture& picture);
// The file (".png" or ".bmp") scaled to the main display's density, with its shadow; null
// when it cannot be read.
std::unique_ptr<TEditorThumbnail> ThumbnailFromFile(const std::string& fileName);

}  // namespace kw
