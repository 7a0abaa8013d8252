// The editor of a VST 2 plugin, drawn by the plugin into a panel the window layer provides.
#include "engine/vst/VSTPlugin.h"

namespace kw {

namespace {
TVSTPanelFactory* PanelFactory = nullptr;
}

void SetVSTPanelFactory(TVSTPanelFactory* factory) { PanelFactory = factory; }
TVSTPanelFactory* VSTPanelFactory() { return PanelFactory; }

TVSTPluginEditor::TVSTPluginEditor(TVSTPlugin* plugin) : TBaseAudioPluginEditor(plugin), VST(plugin) {
  Name = "Default";
  EditorFlag = plugin->Effect && (plugin->Effect->flags & effFlagsHasEditor);
}

TVSTPluginEditor::~TVSTPluginEditor() {
  if (IsOpen) Close();
  Panel.reset();
}

void TVSTPluginEditor::Open(intptr_t parent, int32_t x, int32_t y) {
  TBaseAudioPluginEditor::Open(parent, x, y);
  if (IsOpen || !VST->Effect) return;
  Panel.reset();
  // Without a window layer there is nothing the plugin could draw into.
  if (PanelFactory) Panel = PanelFactory->CreatePanel(parent);
  if (!Panel) {
    EditorFlag = false;
    IsOpen = false;
    return;
  }
  Panel->SetColor(0x000000);
  Panel->ParentWindow = parent;
  Panel->OnResize = [this] {
    if (ResizeDepth <= 0) VST->IdleRequested = true;
  };
  if (!(VST->Effect->flags & effFlagsHasEditor)) return;
  VST->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(Panel->Window()));
  UpdateSize();
  if (Width != 0 && Height != 0) {
    ++ResizeDepth;
    Panel->SetBounds(x, y, Width, Height);
    --ResizeDepth;
    Panel->Show();
    EditorFlag = true;
    IsOpen = true;
    VST->Dispatch(effSetEditKnobMode, 0, 2);
  } else {
    // An editor without a size counts as closed; the plugin is told so it frees its window.
    VST->Dispatch(effEditClose);
    EditorFlag = false;
    IsOpen = false;
    Panel.reset();
  }
}

void TVSTPluginEditor::Close() {
  if (!IsOpen) return;
  IsOpen = false;
  if (VST->Effect) {
    if (Panel) Panel->Hide();
    VST->Dispatch(effEditClose);
    Panel.reset();
  }
  TBaseAudioPluginEditor::Close();
}

void TVSTPluginEditor::SetVisible(bool value) {
  TBaseAudioPluginEditor::SetVisible(value);
  if (Panel) {
    if (value) Panel->Show();
    else Panel->Hide();
  }
}

void TVSTPluginEditor::SetPosition(int32_t x, int32_t y) {
  TBaseAudioPluginEditor::SetPosition(x, y);
  if (Panel) {
    ++ResizeDepth;
    Panel->SetBounds(x, y, Width, Height);
    --ResizeDepth;
  } else {
    VST->Dispatch(effSetViewPosition, x, y);
  }
  UpdateSize();
}

void TVSTPluginEditor::ResizePanel(int32_t width, int32_t height) {
  if (!Panel) return;
  ++ResizeDepth;
  Panel->SetBounds(X, Y, width, height);
  --ResizeDepth;
}

void TVSTPluginEditor::UpdateSize() {
  Width = Height = 0;
  ERect* rect = nullptr;
  VST->Dispatch(effEditGetRect, 0, 0, &rect);
  if (rect) {
    Width = rect->right - rect->left;
    Height = rect->bottom - rect->top;
  }
}

void TVSTPluginEditor::Idle() {
  if (IsOpen && VST->Properties[kPropEditorIdle]) VST->Dispatch(effEditIdle);
}

}  // namespace kw
