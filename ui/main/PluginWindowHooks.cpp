#include "ui/main/PluginWindowHooks.h"

#include "engine/DSPPlugin.h"
#include "gui/controls/VSTPanelControl.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

intptr_t TPluginWindowHooks::MainWindowHandle() {
  return MainForm ? static_cast<intptr_t>(MainForm->Handle()) : 0;
}

bool TPluginWindowHooks::CaptureEditor(TDSPPlugin* holder, TEditorPicture& out) {
  return holder && CaptureEditorPanel(holder->EditorParent, out);
}

TPluginWindowHooks& PluginWindowHooks() {
  static TPluginWindowHooks hooks;
  return hooks;
}

}  // namespace kw
