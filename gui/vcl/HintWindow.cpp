/*
 * Measures, shows, hides and paints a hint's popup window. A caller takes a size from
 * CalcHintRect, places it on the screen and passes it to ActivateHint, which makes the handle if
 * needed. fShown records that the window was put up, and ReleaseHint does nothing without it.
 */
#include "gui/vcl/HintWindow.h"

#include <algorithm>

#include "gui/vcl/Application.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {
constexpr int32_t kPadding = 3;
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetColor(clInfoBk);
  Font().SetColor(clInfoText);
  fVisible = false;
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP | WS_BORDER;
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  p.WndParent = Application ? Application->Handle() : 0;
  p.WinClassName = "TKwHintWindow";
}

TRect THintWindow::CalcHintRect(int32_t maxWidth, const std::string& text) {
  const TSize size = Canvas().TextExtent(text);
  TRect frame{0, 0, 0, 0};
  AdjustWindowRectEx(frame, WS_POPUP | WS_BORDER, false, 0);
  // The frame grown from an empty rectangle is the border's thickness alone. A text 100 wide in a
  // border 1 thick gives 100 + 6 + 2 = 108. The floor of 8 comes after the cap, so it wins over a
  // smaller maxWidth.
  const int32_t w = std::min(maxWidth, size.Cx + 2 * kPadding + frame.Width());
  const int32_t h = std::max(1, size.Cy) + 2 * kPadding + frame.Height();
  return {0, 0, std::max(w, 8), h};
}

void THintWindow::ActivateHint(const TRect& rect, const std::string& text) {
  SetText(text);
  SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
  HandleNeeded();
  // Without a handle fShown stays false, so IsHintShowing does not report a hint that never
  // appeared.
  if (!HandleAllocated()) return;
  SetWindowPos(Handle(), HWND_TOPMOST, rect.Left, rect.Top, rect.Width(), rect.Height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  fShown = true;
  Invalidate();
}

void THintWindow::ReleaseHint() {
  if (!fShown) return;
  fShown = false;
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

void THintWindow::Paint() {
  const TRect r = ClientRect();
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(r);
  Canvas().Font().Assign(&Font());
  Canvas().Brush().SetStyle(TBrushStyle::bsClear);
  Canvas().TextOut(kPadding, kPadding, Text());
}

void THintWindow::Dispatch(TMessage& m) {
  // The hint takes no mouse: a click goes to the window below it.
  if (m.Msg == WM_NCHITTEST) {
    m.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::Dispatch(m);
}

}  // namespace kw
