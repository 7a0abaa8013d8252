// The panel a plugin's editor draws into: a child window of one of the program's windows that
// the display backend keeps as a native window of its own (under X11 an X child window of the
// top-level X window, at the child's place), so the plugin's own drawing shows there. Black
// until the plugin draws; without a backend that keeps native windows there is no panel.
#pragma once

#include <memory>

#include "engine/PluginHostHooks.h"
#include "engine/vst/VSTPanel.h"
#include "platform/WinTypes.h"

namespace kw {

class TVSTPanelControl : public TVSTPanel {
 public:
  explicit TVSTPanelControl(HWND parent);
  ~TVSTPanelControl() override;

  intptr_t Window() const override { return Native; }
  void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void Show() override;
  void Hide() override;
  void SetColor(uint32_t color) override { Color = color; }

  HWND Handle() const { return Wnd; }

 private:
  static intptr_t Proc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void Sync();
  HWND Wnd = 0;
  intptr_t Native = 0;
  uint32_t Color = 0;
  int32_t Width = 0, Height = 0;
};

// The pixels of the live editor panel that is the window an editor was given (its native window
// id or its own handle), with its monitor's density; false when no such panel shows.
bool CaptureEditorPanel(intptr_t editorParent, TEditorPicture& out);

// Makes the panels for plugins' editors; installed by the program's start-up.
class TVSTPanelControlFactory : public TVSTPanelFactory {
 public:
  std::unique_ptr<TVSTPanel> CreatePanel(intptr_t parentWindow) override;
};

}  // namespace kw
