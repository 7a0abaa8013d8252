// The small picture of a holder's plugin editor that the browser and the plugin picker show,
// made from a capture of the editor window and kept as a PNG file per plugin, and the
// plugin's favourites in the plugin database that carry it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/PluginHostHooks.h"

namespace kw {

class TExPlugin;

// The size of the thumbnail of a capture w x h at ppi; false for an empty capture.
bool ThumbnailSize(int32_t width, int32_t height, int32_t ppi, int32_t& thumbWidth, int32_t& thumbHeight);
// The editor window of the holder's plugin, made visible first; false without a plugin or an
// editor window.
bool CaptureEditor(TExPlugin& holder, TEditorPicture& out);
// The capture resampled to its thumbnail size (pixel density 192); false without a capture.
bool MakeThumbnail(TExPlugin& holder, TEditorPicture& out);
// The user's data folder + "System/Config/Thumbnails/" + the plugin's name + ".png" (empty
// without a data folder): the program folder is only read.
std::string ThumbnailFile(const TExPlugin& holder);
// Writes the thumbnail file of a loaded holder (and a full screenshot when the user's
// "System/Config/Screenshots" folder exists) and makes its display copy anew; false when no
// file was written.
bool SaveThumbnail(TExPlugin& holder);
// The display copy of the holder's thumbnail, read from its file (the ".png", else the ".bmp"
// of that name; the user's, else one of the program folder's "System/Config/Thumbnails/") the
// first time; null when there is none or nothing shows thumbnails.
TThumbnailBitmap* GetThumbnail(TExPlugin& holder);
void DropThumbnail(TExPlugin& holder);
// A picture as a PNG file carrying its pixel density.
bool SavePicturePng(const TEditorPicture& picture, const std::string& fileName);

}  // namespace kw

namespace kw {

// The user's plugin database folder + "Effects" or "Generators".
std::string PluginDatabaseRoot(const TExPlugin& holder);
// The holder's state written to the file, with the thumbnail beside it as a PNG of the same
// name and an ".nfo" naming it; false when the state could not be written.
bool SaveFavorite(TExPlugin& holder, const std::string& fileName, const TEditorPicture* thumbnail);
// Adds the plugin to the chosen subcategories of the plugin database as a favourite.
void AddToPluginDatabase(TExPlugin& holder);

}  // namespace kw
