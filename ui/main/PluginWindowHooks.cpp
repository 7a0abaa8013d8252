/*
 * Answers the plugin host's requests with the main window, the audio editor, the picker and the
 * link dialogs. Requests that need the main window test MainForm first; when it is null they fall
 * back to the base class, 0, an empty string, false or no action. One shared object, made on first
 * use, serves the host once SetPluginHostHooks has installed it.
 */
#include "ui/main/PluginWindowHooks.h"

#include <filesystem>

#include "core/EngineState.h"
#include "engine/DSPPlugin.h"
#include "gui/controls/EditorThumbnail.h"
#include "gui/controls/VSTPanelControl.h"
#include "midi/LinkDialogPresenter.h"
#include "ui/browser/PickerForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/sampleeditor/AudioEditorForm.h"

namespace kw {

void TPluginWindowHooks::SetHintBarTextNow(const std::string& text) {
  if (MainForm && IsGUIThread()) MainForm->SetHintBarTextNow(text);
  else TPluginHostHooks::SetHintBarTextNow(text);
}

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

std::string TPluginWindowHooks::ProjectFileTitle() {
  // Only the last extension goes: "Demo.v2.tst" gives "Demo.v2".
  return MainForm ? std::filesystem::path(MainForm->ProjectDisplayName).stem().string() : std::string();
}

void TPluginWindowHooks::OpenRenderDialog(const std::string& name) {
  if (!MainForm || !IsMainWindowFree()) return;
  // The pattern button's release belongs to the drawn transport bar.
  std::filesystem::path file = std::filesystem::path(MainForm->ProjectDisplayName).parent_path() / name;
  // "Mix" becomes "Mix.wav", while "Mix.ogg" keeps its own extension.
  if (!file.has_extension()) file += ".wav";
  MainForm->RenderToFile(file.string(), 0);
}

void TPluginWindowHooks::ShowRemoteControlDialog(int32_t id) { ShowRemoteControlDialogFor(id); }

void TPluginWindowHooks::ShowGenericLinkDialog(int32_t id) { ShowGenericLinkDialogFor(id); }

TPluginWindowHooks::~TPluginWindowHooks() {
  // Hooks installed in place of these stay; otherwise the host would keep a pointer to a destroyed
  // object.
  if (InstalledPluginHostHooks() == this) SetPluginHostHooks(nullptr);
}

TPluginWindowHooks& PluginWindowHooks() {
  static TPluginWindowHooks hooks;
  return hooks;
}

bool TPluginWindowHooks::OpenInAudioEditor(bool reuse, const std::string& fileName) {
  if (!MainForm || !MainForm->WorkPanel || !IsGUIThread()) return false;
  TAudioEditorForm* form = ShowAudioEditor(MainForm->WorkPanel, reuse);
  if (!form) return false;
  if (!fileName.empty()) form->OpenFile(fileName);
  // True means the editor window is there; how OpenFile fared is not reported.
  return true;
}

}  // namespace kw

namespace kw {

// Without the kw:: the name would find this method itself and recurse without end.
void TPluginWindowHooks::ShowPickerList(int32_t mode, int32_t value, int32_t id) { kw::ShowPickerList(mode, value, id); }

}  // namespace kw
