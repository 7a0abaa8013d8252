// The work panel's wallpaper: a picture tiled from the panel's centre, or a background drawn
// from a text file's description (a radial gradient, an optional grid of discs, an inner
// shadow, a caption and the version). A web page as wallpaper is drawn as the default text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kw {

class TDIB;

// The stored choice ("BackPicFileName", "BackHTMLFileName", "BackMode" under "General").
struct TWallpaperSettings {
  std::string PicFileName;
  std::string HTMLFileName;  // the page, or the drawn background's text file
  int32_t Mode = 2;          // 0 picture, 1 web page, 2 drawn
};
extern TWallpaperSettings WallpaperSettings;

// The drawn background's values; the defaults stand for lines the file leaves out.
struct TDrawnBackground {
  uint32_t Background1 = 0xFF6B747C, Background2 = 0xFF6B747C - 0x141818;
  std::string CaptionText = "O";
  int32_t CaptionSize = 150;
  uint32_t Caption1 = 0, Caption2 = 0;
  // The cell size (0: no grid) and its five factors.
  double Grid[6] = {0, 2.0 / 3.0, 4.0 / 3.0, 1.0, 1.0, 1.0};
  TDrawnBackground();
};
extern TDrawnBackground DrawnBackground;

// "Artwork/Wallpapers/Default.txt" under the program folder.
std::string DefaultWallpaperText();
// Reads "Background", "Caption" and "Grid" lines of the file into values (from the defaults);
// a missing file leaves the defaults.
void ReadDrawnBackground(const std::string& fileName, TDrawnBackground& values);
// Draws the background into the bitmap, sized width x height at the GUI scale; active: the
// application has the focus.
void PaintDrawnBackground(TDIB& dib, int32_t width, int32_t height, double scale, const TDrawnBackground& values,
                          bool active, const std::string& versionText);
// Where a w x h picture starts so that it stands centred in a W x H panel, repeated.
TPoint WallpaperTileOrigin(int32_t panelWidth, int32_t panelHeight, int32_t width, int32_t height);

// Loads the chosen wallpaper into the main window's work panel (a picture that does not load
// turns the choice into the default drawn background), then lays the panel out again.
void LoadWallpaper();
// Draws the drawn background at the work panel's size (drawn mode only, the window shown).
void DrawWallpaper();
// The work panel's resize: the drawn background again, the tile origin centred.
void WorkPanelResized();

// The View page's "Background" items: the picture (picture true) or the drawn background's
// text file or web page chosen in an open dialog (the main window's "WallpaperDialog")
// becomes the wallpaper. False when the dialog was cancelled.
bool ChooseWallpaperFile(bool picture);

void LoadWallpaperSettings();
void SaveWallpaperSettings();

}  // namespace kw
