#include "ui/main/PluginWindowHooks.h"

#include "engine/DSPPlugin.h"
#include "gui/controls/EditorThumbnail.h"
#include "gui/controls/VSTPanelControl.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

intptr_t TPluginWindowHooks::MainWindowHandle() {
  return MainForm ? static_cast<intptr_t>(MainForm->Handle()) : 0;
}

bool TPluginWindowHooks::CaptureEditor(TDSPPlugin* holder, TEditorPicture& out) {
  return holder && CaptureEditorPanel(holder->EditorParent, out);
}

std::unique_ptr<TThumbnailBitmap> TPluginWindowHooks::DisplayThumbnail(const TEditorPicture& picture) {
  return ThumbnailFromPicture(picture);
}

std::unique_ptr<TThumbnailBitmap> TPluginWindowHooks::LoadDisplayThumbnail(const std::string& fileName) {
  return ThumbnailFromFile(fileName);
}

TPluginWindowHooks& PluginWindowHooks() {
  static TPluginWindowHooks hooks;
  return hooks;
}

}  // namespace kw
