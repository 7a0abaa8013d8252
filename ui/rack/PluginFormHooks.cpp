// The holders' side of their windows: what the plugin host hooks ask of a holder's window.
#include "engine/DSPPlugin.h"
#include "platform/WinMessages.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"

namespace kw {

// The thread test comes first, so off the GUI thread no window is created and the caller gets
// false.
bool TPluginWindowHooks::CreateEditor(TDSPPlugin* holder) {
  return IsGUIThread() && CreatePluginForm(holder) != nullptr;
}

void TPluginWindowHooks::RestoreEditorState(TDSPPlugin* holder, int32_t request) {
  if (TPluginForm* f = PluginFormOf(holder)) f->RestoreState(request);
}

void TPluginWindowHooks::SaveEditorState(TDSPPlugin* holder) {
  if (TPluginForm* f = PluginFormOf(holder)) f->SaveState();
}

// Showing may create the window, but hiding a holder that has none does nothing. A window that is
// already visible skips Show and FormShow and is just raised, with its child form activated.
void TPluginWindowHooks::ShowEditorWindow(TDSPPlugin* holder, bool show) {
  if (!IsGUIThread()) return;
  TPluginForm* f = show ? CreatePluginForm(holder) : PluginFormOf(holder);
  if (!f) return;
  if (!show) {
    f->Hide();
    f->FormHide();
    // Hiding stores the state at once, without waiting for DestroyEditor.
    f->SaveState();
    return;
  }
  if (!f->Visible()) {
    f->Show();
    f->FormShow(true);
  }
  f->BringToFront();
  f->ActivateChildForm();
}

// The state is saved while the form is still intact, and only then is the form released. With
// keepForm the object outlives this call, as nothing here deletes it.
void TPluginWindowHooks::DestroyEditor(TDSPPlugin* holder, bool keepForm) {
  TPluginForm* f = PluginFormOf(holder);
  if (!f) return;
  f->SaveState();
  f->Release();
  if (!keepForm) delete f;
}

void TPluginWindowHooks::CompactChanged(TDSPPlugin* holder) {
  if (TPluginForm* f = PluginFormOf(holder)) f->CompactChanged();
}

void TPluginWindowHooks::RefreshEditor(TDSPPlugin* holder) {
  if (TPluginForm* f = PluginFormOf(holder); f && f->Visible()) f->RefreshControls();
}

void TPluginWindowHooks::EditorResized(TDSPPlugin* holder) {
  TPluginForm* f = PluginFormOf(holder);
  if (!f) return;
  // The limits are queried afresh before they are applied; the other way round the window would be
  // held to the old ones.
  f->QueryEditorSizeLimits();
  f->UpdateSizeLimits();
}

void TPluginWindowHooks::CollapseEditor(TDSPPlugin* holder, bool collapse) {
  if (TPluginForm* f = PluginFormOf(holder)) f->SetCaptionized(collapse);
}

void TPluginWindowHooks::BringEditorToFront(TDSPPlugin* holder) {
  if (TPluginForm* f = PluginFormOf(holder)) f->BringToFront();
}

bool TPluginWindowHooks::SetEditorDetached(TDSPPlugin* holder, bool detached) {
  TPluginForm* f = PluginFormOf(holder);
  if (!f) return false;
  f->SetDetached(detached);
  return true;
}

void TPluginWindowHooks::WorkPanelOrigin(int32_t& x, int32_t& y) {
  // Both outputs are cleared first, so a missing main form or work panel yields 0, 0 and not
  // whatever the caller had in them.
  x = y = 0;
  if (!MainForm || !MainForm->WorkPanel) return;
  const TPoint p = MainForm->WorkPanel->ClientToScreen({0, 0});
  x = p.X;
  y = p.Y;
}

void TPluginWindowHooks::ShowPresetButtons(TDSPPlugin* holder, bool visible) {
  TPluginForm* f = PluginFormOf(holder);
  if (!f) return;
  f->PrevPresetBtn->SetVisible(visible);
  f->NextPresetBtn->SetVisible(visible);
}

}  // namespace kw
