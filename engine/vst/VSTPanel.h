// The window a plugin's editor draws into: a native child window placed in one of the
// program's windows. The window layer makes it through this hook (installed by app/); with
// none installed (headless, a test, a wrapper plugin without windows) there is no panel and
// the plugin's editor is never opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kw {

class TVSTPanel {
 public:
  virtual ~TVSTPanel() = default;
  // The native window id handed to the plugin's editor.
  virtual intptr_t Window() const = 0;
  virtual void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetColor(uint32_t color) = 0;
  // Called when the panel's size changes.
  std::function<void()> OnResize;
  // The messages the window holding the editor sends it (its keys as 0xBD00..0xBD09, with the
  // modifier keys held: 1 Shift, 2 Alt, 8 Ctrl): the editor's answer, 0 when it took nothing.
  std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t modifiers)> OnMessage;
  // Hands the messages that arrived since to OnMessage (the plugin's idle calls it).
  virtual void Poll() {}
  // The window the panel was opened in.
  intptr_t ParentWindow = 0;
};

class TVSTPanelFactory {
 public:
  virtual ~TVSTPanelFactory() = default;
  // A new panel placed in the given window; null when there is none to be had.
  virtual std::unique_ptr<TVSTPanel> CreatePanel(intptr_t parentWindow) = 0;
};

// The installed factory, null when none is.
void SetVSTPanelFactory(TVSTPanelFactory* factory);
TVSTPanelFactory* VSTPanelFactory();

}  // namespace kw
