// The windows' side of the plugin host's hooks (engine/PluginHostHooks): what a plugin's
// calls ask of the main window. Start-up installs it; what the windows do not offer yet
// keeps the headless answer.
#pragma once

#include "engine/PluginHostHooks.h"

namespace kw {

class TPluginWindowHooks : public TPluginHostHooks {
 public:
  intptr_t MainWindowHandle() override;
  // Reads the editor panel the holder's editor was given as its parent.
  bool CaptureEditor(TDSPPlugin* holder, TEditorPicture& out) override;
  // Thumbnails as the bitmaps the windows draw, with their drop shadow.
  std::unique_ptr<TThumbnailBitmap> DisplayThumbnail(const TEditorPicture& picture) override;
  std::unique_ptr<TThumbnailBitmap> LoadDisplayThumbnail(const std::string& fileName) override;
};

TPluginWindowHooks& PluginWindowHooks();

}  // namespace kw
