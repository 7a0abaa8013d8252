// The editor of a VST 2 plugin, drawn by the plugin into a panel the window layer provides.
#include "engine/vst/VSTPlugin.h"

namespace kw {

namespace {
// Hosts the plugin's own editor inside a panel made by a factory shared by the whole program, and
// turns key messages into the plugin interface's terms. Open creates the panel, hands its window
// to the plugin and then asks for the size; Close tells the plugin before the panel goes. Keys the
// panel hears run through EditorMessage and VstKeyOfMessage to Dispatch. ResizeDepth is above zero
// while the editor moves its own panel, so OnResize asks for an idle pass only when the resize
// came from elsewhere.
TVSTPanelFactory* PanelFactory = nullptr;

// The plugin interface's virtual keys by the program's key codes.
struct TVirtualKeyName {
  uint8_t Code;
  uint8_t Vst;
};
constexpr TVirtualKeyName kVirtualKeys[] = {
    {0x08, 1},  {0x09, 2},  {0x0C, 3},  {0x0D, 4},  {0x13, 5},  {0x1B, 6},  {0x20, 7},  {0x22, 16}, {0x23, 9},
    {0x24, 10}, {0x25, 11}, {0x26, 12}, {0x27, 13}, {0x28, 14}, {0x21, 15}, {0x29, 17}, {0x2A, 18}, {0x2C, 20},
    {0x2D, 21}, {0x2E, 22}, {0x2F, 23}, {0x6A, 34}, {0x6B, 35}, {0x6C, 36}, {0x6D, 37}, {0x6E, 38}, {0x6F, 39},
    {0x90, 52}, {0x91, 53}, {0x10, 54}, {0x11, 55}, {0x12, 56}, {0xBB, 57},
};
}  // namespace

// Letters and the main digits give a character, other known keys a virtual key: 0x41 gives 'a',
// 0x62 gives 24 + 2 = 26, 0x71 gives 40 + 1 = 41. For a key message, key and down are overwritten
// even when the result is false.
bool VstKeyOfMessage(uint32_t message, uintptr_t keyCode, int32_t modifiers, TVstKey& key, bool& down) {
  if (message != 0x100 && message != 0x101 && message != 0x104 && message != 0x105) return false;
  down = message == 0x100 || message == 0x104;
  key = TVstKey{};
  key.Modifiers = modifiers & (1 | 2 | 8);
  const uint32_t code = uint32_t(keyCode & 0xFFFF);
  if (code >= 'A' && code <= 'Z') key.Character = int32_t(code - 'A' + 'a');
  else if (code >= '0' && code <= '9') key.Character = int32_t(code);
  else if (code >= 0x60 && code <= 0x69) key.VirtualKey = int32_t(24 + code - 0x60);  // the number pad's digits
  else if (code >= 0x70 && code <= 0x7B) key.VirtualKey = int32_t(40 + code - 0x70);  // F1..F12
  else
    for (const TVirtualKeyName& k : kVirtualKeys)
      if (k.Code == code) key.VirtualKey = k.Vst;
  // Space has both: the table has already set virtual key 7.
  if (code == 0x20) key.Character = ' ';
  return key.Character != 0 || key.VirtualKey != 0;
}

intptr_t TVSTPluginEditor::EditorMessage(uint32_t message, uintptr_t wParam, int32_t modifiers) {
  if (!IsOpen || !VST->Effect || message < 0xBD00 || message > 0xBD09) return 0;
  TVstKey key;
  bool down = false;
  // Taking off 0xBC00 turns 0xBD00 into 0x100 and 0xBD05 into 0x105; numbers in the range that are
  // no press or release, such as 0xBD02, are refused here.
  if (!VstKeyOfMessage(message - 0xBC00, wParam, modifiers, key, down)) return 0;
  return VST->Dispatch(down ? effEditKeyDown : effEditKeyUp, key.Character, key.VirtualKey, nullptr,
                       float(key.Modifiers));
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
  Panel->OnMessage = [this](uint32_t message, uintptr_t wParam, intptr_t, int32_t modifiers) {
    return EditorMessage(message, wParam, modifiers);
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
  // Cleared first, so that a key or idle call arriving while the plugin closes its editor is
  // turned away.
  IsOpen = false;
  if (VST->Effect) {
    if (Panel) Panel->Hide();
    // The plugin's window sits in the panel, so the plugin must let go of it before the panel is
    // destroyed.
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

// Width and Height keep their old values here until the next UpdateSize.
void TVSTPluginEditor::ResizePanel(int32_t width, int32_t height) {
  if (!Panel) return;
  ++ResizeDepth;
  Panel->SetBounds(X, Y, width, height);
  --ResizeDepth;
}

void TVSTPluginEditor::UpdateSize() {
  // Zero stands when the plugin gives no rectangle, which Open takes as an editor without a size.
  // The rectangle stays the plugin's; only the differences are kept.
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
