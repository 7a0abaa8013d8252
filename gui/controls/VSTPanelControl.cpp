/*
 * Hosts a plugin editor in a child window and tracks the native window behind it. The constructor
 * creates the child and lists the panel; moving, showing and hiding each refresh the native id
 * through Sync. CaptureEditorPanel searches that list to get from an editor's parent id back to a
 * panel and read its pixels.
 */
#include "gui/controls/VSTPanelControl.h"

#include <algorithm>
#include <vector>

#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {
constexpr const char* kClassName = "TVSTPanel";
// The live panels (GUI thread only), so that an editor's parent leads back to its panel.
std::vector<TVSTPanelControl*> LivePanels;
}  // namespace

TVSTPanelControl::TVSTPanelControl(HWND parent) {
  if (!IsWindow(parent)) return;
  TWndClass wc;
  // The window class is shared by all panels, so just the first one registers it.
  if (!GetClassInfo(kClassName, wc)) {
    wc.Proc = &TVSTPanelControl::Proc;
    wc.ClassName = kClassName;
    wc.Background = 0;  // black
    RegisterClass(wc);
  }
  Wnd = CreateWindowEx(0, kClassName, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, parent, 0, nullptr);
  // A failed panel keeps a null Wnd and stays out of LivePanels; the other methods test Wnd for
  // that.
  if (!Wnd) return;
  ParentWindow = static_cast<intptr_t>(parent);
  Sync();
  LivePanels.push_back(this);
}

TVSTPanelControl::~TVSTPanelControl() {
  if (!Wnd) return;
  // Unlisted first, so a search cannot return a panel that is being taken down.
  LivePanels.erase(std::remove(LivePanels.begin(), LivePanels.end(), this), LivePanels.end());
  // Goes before DestroyWindow, while the handle still names a window.
  ReleaseNativeChild(Wnd);
  DestroyWindow(Wnd);
}

void TVSTPanelControl::Sync() { Native = UpdateNativeChild(Wnd); }

void TVSTPanelControl::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Wnd) return;
  SetWindowPos(Wnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  Sync();
  // The stored size starts at 0 by 0, so the first real size counts as a resize; a pure move does
  // not.
  const bool resized = width != Width || height != Height;
  Width = width;
  Height = height;
  if (resized && OnResize) OnResize();
}

void TVSTPanelControl::Show() {
  if (!Wnd) return;
  ShowWindow(Wnd, SW_SHOW);
  Sync();
}

void TVSTPanelControl::Hide() {
  if (!Wnd) return;
  ShowWindow(Wnd, SW_HIDE);
  Sync();
}

intptr_t TVSTPanelControl::Proc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Typed characters belong to the window the editor sits in.
  if (message == WM_CHAR) return SendMessage(GetParent(wnd), message, wParam, lParam);
  return DefWindowProc(wnd, message, wParam, lParam);
}

bool CaptureEditorPanel(intptr_t editorParent, TEditorPicture& out) {
  if (!editorParent) return false;
  auto it = std::find_if(LivePanels.begin(), LivePanels.end(), [&](const TVSTPanelControl* p) {
    // An editor may have been given either id, so both are compared.
    return p->Window() == editorParent || static_cast<intptr_t>(p->Handle()) == editorParent;
  });
  if (it == LivePanels.end()) return false;
  TEditorPicture picture;
  if (!ReadChildPixels((*it)->Handle(), picture.Width, picture.Height, picture.Pixels)) return false;
  uint32_t dpiX = 96, dpiY = 96;
  picture.PixelsPerInch = GetMonitorDpi(MonitorFromWindow((*it)->Handle(), MONITOR_DEFAULTTONEAREST), dpiX, dpiY)
                              ? static_cast<int32_t>(dpiY)
                              : GetScreenDensity();
  // The caller's picture is written only once everything has succeeded.
  out = std::move(picture);
  return true;
}

std::unique_ptr<TVSTPanel> TVSTPanelControlFactory::CreatePanel(intptr_t parentWindow) {
  auto panel = std::make_unique<TVSTPanelControl>(static_cast<HWND>(parentWindow));
  // No native window means nothing could show the plugin's drawing: no panel.
  if (!panel->Window()) return nullptr;
  return panel;
}

}  // namespace kw
